#include "fault_fs.h"

#include "core/store.h"

namespace mf::test {

namespace {
const char* op_name(FaultFs::Op op) {
    static const char* names[] = {"read",   "exists", "is_file", "make_dirs", "write",     "replace",
                                  "remove", "list",   "size",    "lock",      "lock_query"};
    return names[op];
}
} // namespace

namespace {
// The writes asked for before go through the file system they were asked
// under: the store's thread is done with them first.
platform::FileSystem* install(platform::FileSystem* fs) {
    store::finish_writes();
    return platform::set_file_system(fs);
}
} // namespace

FaultFs::FaultFs() : previous_(install(this)) {}

FaultFs::~FaultFs() {
    // A write the store's thread is still making finishes through this one.
    store::finish_writes();
    platform::set_file_system(previous_);
}

void FaultFs::fail(Op op, int times, std::string message, std::string path_part, int skip) {
    rules_.push_back({op, times, std::move(message), std::move(path_part), skip});
}

void FaultFs::before(Op op, std::function<void(const platform::Path&)> hook) {
    hooks_[op] = std::move(hook);
}

void FaultFs::clear() {
    rules_.clear();
    hooks_.clear();
}

int FaultFs::calls(Op op) const {
    auto it = calls_.find(op);
    return it == calls_.end() ? 0 : it->second;
}

void FaultFs::check(Op op, const platform::Path& path) {
    ++calls_[op];
    const std::string p = platform::path_text(path);
    log.push_back(std::string(op_name(op)) + " " + p);
    if (auto h = hooks_.find(op); h != hooks_.end() && h->second)
        h->second(path);
    for (Rule& r : rules_) {
        if (r.op != op || r.times == 0 || (!r.path_part.empty() && p.find(r.path_part) == std::string::npos))
            continue;
        if (r.skip > 0) {
            --r.skip;
            continue;
        }
        if (r.times > 0)
            --r.times;
        throw AccessError(r.message + ": " + p);
    }
}

std::string FaultFs::read_file(const platform::Path& path, std::uint64_t limit, std::uint64_t& size) {
    check(Read, path);
    return platform::real_file_system().read_file(path, limit, size);
}

std::uint64_t FaultFs::file_size(const platform::Path& path) {
    check(Size, path);
    return platform::real_file_system().file_size(path);
}

bool FaultFs::exists(const platform::Path& path) {
    check(Exists, path);
    return platform::real_file_system().exists(path);
}

// Not a fault point: only the start-up tidying asks it.
std::filesystem::file_time_type FaultFs::modified(const platform::Path& path) {
    return platform::real_file_system().modified(path);
}

bool FaultFs::is_file(const platform::Path& path) {
    check(IsFile, path);
    return platform::real_file_system().is_file(path);
}

void FaultFs::make_dirs(const platform::Path& folder) {
    check(MakeDirs, folder);
    platform::real_file_system().make_dirs(folder);
}

void FaultFs::write_flushed(const platform::Path& path, std::string_view bytes, const platform::Path& like) {
    check(Write, path);
    platform::real_file_system().write_flushed(path, bytes, like);
}

// Not a fault point: it only reads where a link leads.
platform::Path FaultFs::link_target(const platform::Path& path) {
    return platform::real_file_system().link_target(path);
}

void FaultFs::replace(const platform::Path& from, const platform::Path& to) {
    check(Replace, to);
    platform::real_file_system().replace(from, to);
}

void FaultFs::remove(const platform::Path& path) {
    check(Remove, path);
    platform::real_file_system().remove(path);
}

std::vector<std::string> FaultFs::list(const platform::Path& folder, std::string_view prefix,
                                       std::string_view suffix) {
    check(List, folder);
    return platform::real_file_system().list(folder, prefix, suffix);
}

platform::InstanceLock FaultFs::lock_file(const platform::Path& lock_file) {
    check(Lock, lock_file);
    return platform::real_file_system().lock_file(lock_file);
}

bool FaultFs::lock_held(const platform::Path& lock_file) {
    check(LockQuery, lock_file);
    return platform::real_file_system().lock_held(lock_file);
}

SleepRecorder::SleepRecorder()
    : previous_((store::finish_writes(), safeio::set_sleeper([this](safeio::Wait w) {
                     waits.push_back(std::chrono::duration<double>(w).count());
                 }))) {}

SleepRecorder::~SleepRecorder() {
    store::finish_writes(); // a write's retries still go through this one
    safeio::set_sleeper(std::move(previous_));
}

} // namespace mf::test
