#pragma once
// The local clock as the stored data stamp it, with a seam through which
// tests walk through days without waiting.
#include <functional>
#include <string>

namespace mf::calendar {

// Local calendar time to the second.
struct LocalTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
using Clock = std::function<LocalTime()>;
// Empty restores the system clock; returns the previous one. Any thread may
// read the clock meanwhile (the writer stamps what it writes).
Clock set_clock(Clock clock);
LocalTime now();
std::string iso_time(const LocalTime& t);   // 2024-05-01T09:30:15
std::string file_stamp(const LocalTime& t); // 20240501-093015
std::string date_stamp(const LocalTime& t); // 20240501

} // namespace mf::calendar
