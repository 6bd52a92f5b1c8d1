#pragma once
// A data folder of its own for each test case of the storage tests, with the
// store's clock fixed and its waits recorded.
#include "../support/fault_fs.h"
#include "../support/files.h"
#include "base/text.h"
#include "core/calendar.h"
#include "core/platform/platform.h"
#include "core/store.h"

#include <QTemporaryDir>

#include <optional>
#include <string_view>

namespace mf::test {

// The store pointed at a fresh temporary folder, its clock reading `time`
// (tests move it on), waits recorded instead of slept. On the way out the
// store gets its own clock and folder back and forgets any read-only state.
class StoreFolder {
public:
    explicit StoreFolder(calendar::LocalTime start) : time(start) {
        store::set_data_dir(folder);
        calendar::set_clock([this] { return time; });
    }
    ~StoreFolder() {
        calendar::set_clock({});
        store::hold_read_only(std::nullopt);
        store::set_data_dir(std::nullopt);
        store::load_doc();
    }
    StoreFolder(const StoreFolder&) = delete;
    StoreFolder& operator=(const StoreFolder&) = delete;

    platform::Path in(std::string_view name) const { return folder / platform::to_path(name); }

    QTemporaryDir dir;
    const platform::Path folder = platform::to_path(text::us(dir.path()));
    calendar::LocalTime time;
    SleepRecorder sleeps;
};

} // namespace mf::test
