#pragma once
// Test seams: a file system that fails chosen operations, and a sleeper that
// records waits instead of sleeping. Both install themselves for their
// lifetime and restore the previous ones after.
#include "core/errors.h"
#include "core/platform/platform.h"
#include "core/safeio.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace mf::test {

class FaultFs final : public platform::FileSystem {
public:
    enum Op { Read, Exists, IsFile, MakeDirs, Write, Replace, Remove, List, Size, Lock, LockQuery };

    FaultFs();
    ~FaultFs() override;
    FaultFs(const FaultFs&) = delete;
    FaultFs& operator=(const FaultFs&) = delete;

    // The next `times` calls of `op` whose path contains `path_part` (after
    // `skip` such calls went through) throw AccessError(message). times < 0
    // means for ever.
    void fail(Op op, int times, std::string message = "Permission denied", std::string path_part = {},
              int skip = 0);
    // Runs `hook` before every call of `op` (to simulate a crash mid-way, say).
    void before(Op op, std::function<void(const platform::Path&)> hook);
    void clear();

    int calls(Op op) const;
    std::vector<std::string> log; // "op path" per call, in order

    std::string read_file(const platform::Path& path, std::uint64_t limit, std::uint64_t& size) override;
    std::uint64_t file_size(const platform::Path& path) override;
    bool exists(const platform::Path& path) override;
    bool is_file(const platform::Path& path) override;
    std::filesystem::file_time_type modified(const platform::Path& path) override;
    void make_dirs(const platform::Path& folder) override;
    void write_flushed(const platform::Path& path, std::string_view bytes,
                       const platform::Path& like) override;
    platform::Path link_target(const platform::Path& path) override;
    void replace(const platform::Path& from, const platform::Path& to) override;
    void remove(const platform::Path& path) override;
    std::vector<std::string> list(const platform::Path& folder, std::string_view prefix,
                                  std::string_view suffix) override;
    platform::InstanceLock lock_file(const platform::Path& lock_file) override;
    bool lock_held(const platform::Path& lock_file) override;

private:
    struct Rule {
        Op op;
        int times;
        std::string message;
        std::string path_part;
        int skip;
    };
    void check(Op op, const platform::Path& path);

    std::vector<Rule> rules_;
    std::map<Op, std::function<void(const platform::Path&)>> hooks_;
    std::map<Op, int> calls_;
    platform::FileSystem* previous_;
};

class SleepRecorder {
public:
    SleepRecorder();
    ~SleepRecorder();
    SleepRecorder(const SleepRecorder&) = delete;
    SleepRecorder& operator=(const SleepRecorder&) = delete;
    std::vector<double> waits; // in seconds

private:
    safeio::Sleeper previous_;
};

} // namespace mf::test
