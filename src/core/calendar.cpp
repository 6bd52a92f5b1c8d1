/*
 * Gives the current local time, from a replaceable clock or from the system, and formats times as
 * stamp texts. One mutex guards the held clock, which set_clock swaps and now copies. An empty
 * clock means system time.
 */
#include "core/calendar.h"

#include "core/platform/platform.h"

#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>

namespace mf::calendar {

namespace {

std::mutex& clock_mutex() {
    static std::mutex lock;
    return lock;
}

Clock& held_clock() {
    static Clock clock;
    return clock;
}

LocalTime system_now() {
    const std::tm tm = platform::local_time(std::time(nullptr));
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::string fmt(const char* pattern, const LocalTime& t) {
    char buf[64];
    std::snprintf(buf, sizeof buf, pattern, t.year, t.month, t.day, t.hour, t.minute, t.second);
    return buf;
}

} // namespace

Clock set_clock(Clock clock) {
    const std::lock_guard hold(clock_mutex());
    Clock previous = std::move(held_clock());
    held_clock() = std::move(clock);
    return previous;
}

LocalTime now() {
    Clock clock;
    {
        const std::lock_guard hold(clock_mutex());
        // Only the copy is made under the lock. The clock is called after the lock is let go, so
        // one that itself calls set_clock or now does not deadlock.
        clock = held_clock();
    }
    return clock ? clock() : system_now();
}

std::string iso_time(const LocalTime& t) {
    return fmt("%04d-%02d-%02dT%02d:%02d:%02d", t);
}
std::string file_stamp(const LocalTime& t) {
    return fmt("%04d%02d%02d-%02d%02d%02d", t);
}
std::string date_stamp(const LocalTime& t) {
    return fmt("%04d%02d%02d", t);
}

} // namespace mf::calendar
