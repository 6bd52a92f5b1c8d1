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
#include <pthread.h>
#include <system_error>

namespace mf::platform {

namespace {

[[noreturn]] void fail(int err, const Path& path) {
    throw AccessError(std::generic_category().message(err) + ": " + path_text(path));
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
        f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (f.fd < 0)
            fail(errno, path);
        struct stat st {};
        if (::fstat(f.fd, &st) != 0)
            fail(errno, path);
        if (S_ISDIR(st.st_mode))
            fail(EISDIR, path);
        std::string out;
        const auto want = static_cast<std::uint64_t>(st.st_size);
        out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(want, limit) + 1));
        char buf[65536];
        while (out.size() <= limit) {
            const ssize_t n = ::read(f.fd, buf, sizeof buf);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                fail(errno, path);
            }
            if (n == 0)
                break;
            out.append(buf, static_cast<std::size_t>(n));
        }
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
        return ::stat(path.c_str(), &st) == 0;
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

    void write_flushed(const Path& path, std::string_view bytes) override {
        Fd f;
        f.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (f.fd < 0)
            fail(errno, path);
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

bool try_lock_instance(const Path& lock_file) {
#ifdef F_OFD_SETLK
    std::error_code ec;
    std::filesystem::create_directories(lock_file.parent_path(), ec);
    // Appending, so that nothing could ever truncate it.
    const int fd = ::open(lock_file.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return true;
    // An open-file-description lock: a plain F_SETLK lock belongs to the
    // process and vanishes as soon as any other descriptor of the same file
    // is closed in it.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    fl.l_pid = 0;
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0)
        return true; // the descriptor stays open for the life of the process
    const int err = errno;
    ::close(fd);
    return !(err == EAGAIN || err == EACCES);
#else
    (void)lock_file;
    return true; // no such lock here: run unlocked
#endif
}

void use_parent_console() {}

} // namespace mf::platform
