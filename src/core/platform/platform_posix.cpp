// POSIX implementation: open/read, write + fsync of the file, rename, and an
// fsync of the folder so that the rename survives a power loss.
#include "core/errors.h"
#include "core/platform/platform.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <pthread.h>
#include <system_error>

namespace mf::platform {

namespace {

// The one byte of the lock file that the single-instance lock covers, as a
// write lock to take or to ask about.
[[maybe_unused]] struct flock first_byte_lock() {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    fl.l_pid = 0;
    return fl;
}

SaveProblem problem_of(int err) {
    switch (err) {
    case EACCES:
    case EPERM:
        return SaveProblem::NoPermission;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return SaveProblem::NoSpace;
    case EROFS:
        return SaveProblem::ReadOnlyMedium;
    case EISDIR:
        return SaveProblem::FolderInTheWay;
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:
        return SaveProblem::HeldByOtherProgram;
    default:
        return SaveProblem::Other;
    }
}

[[noreturn]] void fail(int err, const Path& path) {
    throw AccessError(std::generic_category().message(err) + ": " + path_text(path), problem_of(err));
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

void fsync_folder(const Path& folder) {
    const Path dir = folder.empty() ? Path(".") : folder;
    Fd d;
    d.fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d.fd < 0)
        return; // some file systems do not let a folder be opened; the rename stands
    ::fsync(d.fd);
}

class PosixFileSystem final : public FileSystem {
public:
    std::string read_file(const Path& path, std::uint64_t limit, std::uint64_t& size) override {
        Fd f;
        // Without waiting: opening a named pipe for reading would otherwise
        // block until something writes to it, that is for ever.
        f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (f.fd < 0)
            fail(errno, path);
        struct stat st {};
        if (::fstat(f.fd, &st) != 0)
            fail(errno, path);
        if (S_ISDIR(st.st_mode))
            fail(EISDIR, path);
        if (!S_ISREG(st.st_mode))
            throw NotAFileError(std::string(NOT_A_FILE_TEXT) + path_text(path), SaveProblem::NotAFile);
        // A plain file is read in the ordinary blocking way.
        if (const int flags = ::fcntl(f.fd, F_GETFL); flags >= 0)
            ::fcntl(f.fd, F_SETFL, flags & ~O_NONBLOCK);
        std::string out;
        const auto want = static_cast<std::uint64_t>(st.st_size);
        // Read straight into the text, which grows when the file does.
        std::size_t have = 0;
        out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(want, limit) + 1));
        while (have <= limit) {
            if (have == out.size())
                out.resize(std::min<std::size_t>(std::max<std::size_t>(out.size() * 2, 65536),
                                                 static_cast<std::size_t>(limit) + 1));
            const ssize_t n = ::read(f.fd, out.data() + have, out.size() - have);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                fail(errno, path);
            }
            if (n == 0)
                break;
            have += static_cast<std::size_t>(n);
        }
        out.resize(have);
        size = out.size() > limit ? std::max<std::uint64_t>(out.size(), want) : out.size();
        return out;
    }

    std::uint64_t file_size(const Path& path) override {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            fail(errno, path);
        return static_cast<std::uint64_t>(st.st_size);
    }

    bool exists(const Path& path) override {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0)
            return true;
        const int err = errno;
        // A dangling symbolic link counts as absent: a write creates its target.
        if (err == ENOENT || err == ENOTDIR)
            return false;
        fail(err, path);
    }

    std::filesystem::file_time_type modified(const Path& path) override {
        std::error_code ec;
        const auto t = std::filesystem::last_write_time(path, ec);
        if (ec)
            throw AccessError(ec.message() + ": " + path_text(path));
        return t;
    }

    bool is_file(const Path& path) override {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }

    void make_dirs(const Path& folder) override {
        if (folder.empty())
            return;
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec)
            throw AccessError(ec.message() + ": " + path_text(folder));
    }

    void write_flushed(const Path& path, std::string_view bytes, const Path& like) override {
        mode_t mode = 0644;
        if (!like.empty()) {
            struct stat st {};
            if (::stat(like.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                // Checked on the bits, not by access(): an administrator may
                // write anything, yet a file marked read-only stays so.
                if (!(st.st_mode & S_IWUSR))
                    throw AccessError(std::string(READ_ONLY_FILE_TEXT) + path_text(like),
                                      SaveProblem::NoPermission);
                mode = st.st_mode & 07777;
            }
        }
        Fd f;
        f.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
        if (f.fd < 0)
            fail(errno, path);
        // Keeping the bits is best effort: a file system without them (FAT
        // through FUSE) refuses fchmod, and the content matters more.
        if (mode != 0644)
            (void)::fchmod(f.fd, mode);
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(f.fd, bytes.data() + done, bytes.size() - done);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                fail(errno, path);
            }
            done += static_cast<std::size_t>(n);
        }
        if (::fsync(f.fd) != 0)
            fail(errno, path);
        const int fd = f.fd;
        f.fd = -1;
        if (::close(fd) != 0)
            fail(errno, path);
    }

    void replace(const Path& from, const Path& to) override {
        if (::rename(from.c_str(), to.c_str()) != 0)
            fail(errno, to);
        fsync_folder(to.parent_path());
    }

    Path link_target(const Path& path) override {
        Path at = path;
        // A chain of links ends within the system's own limit of 40.
        for (int hop = 0; hop < 40; ++hop) {
            struct stat st {};
            if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
                return at;
            std::error_code ec;
            const Path next = std::filesystem::read_symlink(at, ec);
            if (ec)
                throw AccessError(ec.message() + ": " + path_text(at));
            at = next.is_absolute() ? next : at.parent_path() / next;
        }
        fail(ELOOP, path);
    }

    void remove(const Path& path) override {
        if (::unlink(path.c_str()) != 0)
            fail(errno, path);
    }

    std::vector<std::string> list(const Path& folder, std::string_view prefix,
                                  std::string_view suffix) override {
        std::vector<std::string> names;
        const Path dir = folder.empty() ? Path(".") : folder;
        DIR* d = ::opendir(dir.c_str());
        if (!d)
            return names;
        while (const dirent* e = ::readdir(d)) {
            const std::string_view name(e->d_name);
            if (name == "." || name == "..")
                continue;
            if (name.size() >= prefix.size() + suffix.size() && name.starts_with(prefix) &&
                name.ends_with(suffix))
                names.emplace_back(name);
        }
        ::closedir(d);
        return names;
    }

    InstanceLock lock_file(const Path& lock_file) override {
#ifdef F_OFD_SETLK
        // Appending, so that nothing could ever truncate it.
        const int fd = ::open(lock_file.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd < 0)
            fail(errno, lock_file);
        // An open-file-description lock: a plain F_SETLK lock belongs to the
        // process and vanishes as soon as any other descriptor of the same
        // file is closed in it.
        struct flock fl = first_byte_lock();
        if (::fcntl(fd, F_OFD_SETLK, &fl) == 0)
            return InstanceLock::Taken; // the descriptor stays open for the life of the process
        const int err = errno;
        ::close(fd);
        return err == EAGAIN || err == EACCES ? InstanceLock::HeldElsewhere : InstanceLock::Unavailable;
#else
        (void)lock_file;
        return InstanceLock::Taken; // no such lock here: run unlocked
#endif
    }

    bool lock_held(const Path& lock_file) override {
#ifdef F_OFD_GETLK
        // Asking needs no right to write: a lock file of another account
        // that may be read tells whether a running copy holds it.
        Fd f;
        f.fd = ::open(lock_file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (f.fd < 0)
            fail(errno, lock_file);
        struct flock fl = first_byte_lock();
        if (::fcntl(f.fd, F_OFD_GETLK, &fl) != 0)
            fail(errno, lock_file);
        return fl.l_type != F_UNLCK;
#else
        (void)lock_file;
        return false;
#endif
    }
};

} // namespace

FileSystem& real_file_system() {
    static PosixFileSystem fs;
    return fs;
}

std::int64_t process_id() {
    return static_cast<std::int64_t>(::getpid());
}

std::uint64_t thread_id() {
#ifdef SYS_gettid
    return static_cast<std::uint64_t>(::syscall(SYS_gettid));
#else
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pthread_self()));
#endif
}

std::tm local_time(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

Path executable_dir() {
    std::error_code ec;
    Path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::filesystem::current_path(ec);
    return exe.parent_path();
}

void use_parent_console() {}

namespace {
class StdoutSink final : public detail::OutputSink {
public:
    bool is_console() override { return false; } // a terminal takes UTF-8 bytes
    void write_console(std::u16string_view) override {}
    void write_bytes(std::string_view bytes) override {
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        std::fflush(stdout);
    }
};
} // namespace

void write_output_lines(const std::vector<std::string>& lines) {
    StdoutSink sink;
    detail::write_output_lines(sink, lines, "\n");
}

Path system_fonts_dir() {
    return {};
}

Path local_app_data_dir() {
    return {};
}

bool folder_writable(const Path& folder) {
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

void use_dark_title_bar(std::uintptr_t) {}

} // namespace mf::platform
