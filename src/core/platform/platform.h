#pragma once
// The operating-system services the storage layer needs, behind one small
// interface so that tests can make any single operation fail.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace mf::platform {

using Path = std::filesystem::path;

// Paths travel through the program as UTF-8 text. path_text writes the
// system's own separator throughout, as paths are shown to people.
Path to_path(std::string_view utf8);
std::string path_text(const Path& p);

// Every operation throws mf::AccessError with the system's error text when
// the system refuses or fails it.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    // The whole content. Reads at most `limit` bytes and reports the full
    // size, so that an oversized file is refused without holding all of it.
    virtual std::string read_file(const Path& path, std::uint64_t limit, std::uint64_t& size) = 0;
    virtual std::uint64_t file_size(const Path& path) = 0;
    virtual bool exists(const Path& path) = 0;
    virtual bool is_file(const Path& path) = 0;
    virtual void make_dirs(const Path& folder) = 0;
    // Creates or truncates the file, writes the bytes, forces them to the
    // storage device and closes it.
    virtual void write_flushed(const Path& path, std::string_view bytes) = 0;
    // Puts `from` in place of `to` in one step, replacing an existing `to`,
    // and makes the rename itself durable.
    virtual void replace(const Path& from, const Path& to) = 0;
    virtual void remove(const Path& path) = 0;
    // Names (not paths) of the entries of a folder that start with `prefix`
    // and end with `suffix`; a missing folder has none.
    virtual std::vector<std::string> list(const Path& folder, std::string_view prefix,
                                          std::string_view suffix) = 0;
};

FileSystem& real_file_system();
// The file system in use: the real one unless a test installed another.
FileSystem& file_system();
// Installs a file system (null restores the real one); returns the previous.
FileSystem* set_file_system(FileSystem* fs);

std::int64_t process_id();
std::uint64_t thread_id();

// The broken-down local time of `t` (thread-safe).
std::tm local_time(std::time_t t);

// Folder of the running executable.
Path executable_dir();

// The single-instance lock: creates the folder of `lock_file` and the file
// when missing (never truncating or writing it) and locks its first byte,
// exclusively and without waiting. False only when another open handle holds
// that lock, also one of this process; when the system cannot lock, or the
// file cannot be opened, true: the program then runs unlocked rather than not
// at all. A lock taken is held until the process ends.
bool try_lock_instance(const Path& lock_file);

// A windowed program started from a console has no standard output there
// unless it was redirected; this connects it to the console it came from.
// Nothing to do where programs always inherit it.
void use_parent_console();

} // namespace mf::platform
