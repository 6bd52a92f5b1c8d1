#pragma once
// The operating-system services the storage layer needs, behind one small
// interface so that tests can make any single operation fail.
#include "core/errors.h"

#include <cstddef>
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

// The texts of the two refusals that are the program's own, not the system's.
inline constexpr std::string_view NOT_A_FILE_TEXT =
    "普通のファイルではないので読みません（名前付きパイプや装置など）: ";
inline constexpr std::string_view READ_ONLY_FILE_TEXT =
    "読み取り専用のファイルなので上書きしません（書き込みを許可すれば保存できます）: ";

// A read of something that is not a plain file (a named pipe, a device, a
// socket): trying again changes nothing, so readers give up at once.
struct NotAFileError : AccessError {
    using AccessError::AccessError;
};

// The single-instance lock's outcome.
enum class InstanceLock {
    Taken,         // this process holds it until it ends
    HeldElsewhere, // another copy holds it
    Unavailable,   // it could not be taken: the folder or the lock file is unusable
};

// Every operation throws mf::AccessError with the system's error text when
// the system refuses or fails it.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    // The whole content. Reads at most `limit` bytes and reports the full
    // size, so that an oversized file is refused without holding all of it.
    // Only plain files are read: anything else (opened without waiting, so a
    // named pipe cannot hang the program) throws NotAFileError.
    virtual std::string read_file(const Path& path, std::uint64_t limit, std::uint64_t& size) = 0;
    virtual std::uint64_t file_size(const Path& path) = 0;
    // False only when the system says there is nothing of that name; when it
    // cannot tell (no permission, an I/O error, a sharing violation) throws.
    virtual bool exists(const Path& path) = 0;
    // When the file's content last changed (through symbolic links).
    virtual std::filesystem::file_time_type modified(const Path& path) = 0;
    // True for a plain file (through symbolic links).
    virtual bool is_file(const Path& path) = 0;
    virtual void make_dirs(const Path& folder) = 0;
    // Creates or truncates the file, writes the bytes, forces them to the
    // storage device and closes it. When `like` names an existing file, the
    // new file takes its permissions; a `like` that is marked read-only is
    // refused before anything is written, rather than silently replaced by a
    // writable file.
    virtual void write_flushed(const Path& path, std::string_view bytes, const Path& like) = 0;
    // The file that a write to `path` replaces: the final target when `path`
    // is a symbolic link (which may not exist yet), else `path` itself.
    virtual Path link_target(const Path& path) = 0;
    // Puts `from` in place of `to` in one step, replacing an existing `to`,
    // and makes the rename itself durable.
    virtual void replace(const Path& from, const Path& to) = 0;
    virtual void remove(const Path& path) = 0;
    // Names (not paths) of the entries of a folder that start with `prefix`
    // and end with `suffix`; a missing folder has none.
    virtual std::vector<std::string> list(const Path& folder, std::string_view prefix,
                                          std::string_view suffix) = 0;
    // Opens the lock file (created when missing, never truncated or written)
    // and locks its first byte, exclusively and without waiting. Taken or
    // HeldElsewhere; Unavailable when the system cannot lock that file;
    // throws AccessError when the file cannot be opened. A lock taken is held
    // until the process ends.
    virtual InstanceLock lock_file(const Path& lock_file) = 0;
    // Whether some open handle holds the lock of lock_file() on this file,
    // asked through a read-only open; throws AccessError when it cannot be
    // asked.
    virtual bool lock_held(const Path& lock_file) = 0;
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
// exclusively and without waiting. HeldElsewhere only when another open
// handle holds that lock, also one of this process. A lock file that cannot
// be opened (left by another user, say) is replaced by a fresh one, unless
// a running copy holds a lock on it (HeldElsewhere) or that cannot be asked
// (Unavailable); when the folder or the file still cannot be used,
// Unavailable. Where the system
// offers no such lock at all, Taken: the program then runs unlocked.
InstanceLock lock_instance(const Path& lock_file);
// The same as a yes or no: false only for HeldElsewhere.
bool try_lock_instance(const Path& lock_file);

// A windowed program started from a console has no standard output there
// unless it was redirected; this connects it to the console it came from.
// Nothing to do where programs always inherit it.
void use_parent_console();

// Writes lines of UTF-8 text to standard output, each ended with the
// platform's line end (CR LF on Windows). A console gets them through the
// console's own wide-character call, so that they read right whatever its
// code page; a file or a pipe gets the UTF-8 bytes.
void write_output_lines(const std::vector<std::string>& lines);
namespace detail {
// What write_output_lines asks of the system: the seam for tests.
class OutputSink {
public:
    virtual ~OutputSink() = default;
    virtual bool is_console() = 0;
    virtual void write_console(std::u16string_view text) = 0;
    virtual void write_bytes(std::string_view bytes) = 0;
};
void write_output_lines(OutputSink& sink, const std::vector<std::string>& lines, std::string_view line_end);
} // namespace detail

// The folder of the system's fonts for a font database that reads font
// files from one folder (Qt's offscreen platform on Windows); empty where
// fonts are found otherwise.
Path system_fonts_dir();

// The user's own folder for the data of programs on this computer
// (%LOCALAPPDATA% on Windows); empty where there is none to offer.
Path local_app_data_dir();

// Whether a new file can be made in `folder` (tried with a file of its own
// that goes again at once).
bool folder_writable(const Path& folder);

// Asks the system for the dark title bar on a top-level window, given by
// its native handle (Windows 10 1809 and later); nothing elsewhere.
void use_dark_title_bar(std::uintptr_t native_window);

} // namespace mf::platform
