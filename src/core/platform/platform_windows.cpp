// Windows implementation: CreateFileW/ReadFile, WriteFile + FlushFileBuffers,
// MoveFileExW with replace-existing and write-through.
//
// Long paths: the program's manifest declares longPathAware, which Windows
// honours only where the registry allows it (LongPathsEnabled under
// HKLM\SYSTEM\CurrentControlSet\Control\FileSystem, off by default). So
// every call here that takes a path is given it in the \\?\ form once the
// path is long enough to need it: that form has no MAX_PATH limit anywhere.
#include "core/errors.h"
#include "core/platform/platform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <system_error>

namespace mf::platform {

namespace {

// Shorter paths than this go to the system as they are. CreateDirectoryW
// allows MAX_PATH less the 12 characters of an 8.3 name.
constexpr std::size_t PLAIN_PATH_MAX = MAX_PATH - 12;

// The path in the form a Win32 call takes at any length: absolute, with
// backslashes, "." and ".." resolved, and the \\?\ prefix (\\?\UNC\ for a
// share) when it is long.
std::wstring sys(const Path& path) {
    std::wstring w = path.native();
    if (w.size() < PLAIN_PATH_MAX || w.starts_with(L"\\\\?\\"))
        return w;
    std::error_code ec;
    Path full = std::filesystem::absolute(path, ec);
    if (ec)
        return w;
    full = full.lexically_normal();
    full.make_preferred();
    w = full.native();
    if (w.starts_with(L"\\\\?\\"))
        return w;
    if (w.starts_with(L"\\\\"))
        return L"\\\\?\\UNC\\" + w.substr(2);
    return L"\\\\?\\" + w;
}

// Turns a system error code into UTF-8 text without a trailing line break. A code the system has
// no text for becomes "error " and its number, so that fail always has something to put before the
// path.
std::string system_text(DWORD err) {
    wchar_t* buf = nullptr;
    // With the allocate flag the system points buf at memory it allocated, which is why the
    // address of buf is passed under a cast and LocalFree follows once the text is copied. Inserts
    // are ignored because no arguments are given for placeholders such as %1.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, err, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::wstring w = n && buf ? std::wstring(buf, n) : L"error " + std::to_wstring(err);
    if (buf)
        LocalFree(buf);
    while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' '))
        w.pop_back();
    // The first call only measures. An explicit length is passed, so no terminating zero is
    // counted and out gets exactly len bytes; an empty text gives 0 and skips the second call.
    const int len =
        WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(std::max(len, 0)), '\0');
    if (len > 0)
        WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), len, nullptr,
                            nullptr);
    return out;
}

SaveProblem problem_of(DWORD err) {
    switch (err) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
        return SaveProblem::HeldByOtherProgram;
    case ERROR_ACCESS_DENIED:
        return SaveProblem::NoPermission;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return SaveProblem::NoSpace;
    case ERROR_WRITE_PROTECT:
        return SaveProblem::ReadOnlyMedium;
    case ERROR_DIRECTORY:
        return SaveProblem::FolderInTheWay;
    default:
        return SaveProblem::Other;
    }
}

[[noreturn]] void fail(DWORD err, const Path& path) {
    throw AccessError(system_text(err) + ": " + path_text(path), problem_of(err));
}

// Closes the handle on every way out of a scope, including the exception from fail.
// INVALID_HANDLE_VALUE means that nothing is owned.
struct Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    ~Handle() {
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
};

class WindowsFileSystem final : public FileSystem {
public:
    std::string read_file(const Path& path, std::uint64_t limit, std::uint64_t& size) override {
        Handle f;
        f.h = CreateFileW(sys(path).c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f.h == INVALID_HANDLE_VALUE) {
            const DWORD err = GetLastError();
            // A folder does not open as a file: said at once, not retried.
            const DWORD a = GetFileAttributesW(sys(path).c_str());
            if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY))
                fail(ERROR_DIRECTORY, path);
            fail(err, path);
        }
        // A reserved device name (CON, NUL, COM1 and the like) or a pipe
        // opens as something else than a file on a disk; reading it could
        // wait for ever or never end.
        if (GetFileType(f.h) != FILE_TYPE_DISK)
            throw NotAFileError(std::string(NOT_A_FILE_TEXT) + path_text(path), SaveProblem::NotAFile);
        LARGE_INTEGER li{};
        if (!GetFileSizeEx(f.h, &li))
            fail(GetLastError(), path);
        const auto want = static_cast<std::uint64_t>(li.QuadPart);
        std::string out;
        out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(want, limit) + 1));
        char buf[65536];
        while (out.size() <= limit) {
            DWORD n = 0;
            if (!ReadFile(f.h, buf, sizeof buf, &n, nullptr))
                fail(GetLastError(), path);
            if (n == 0)
                break;
            out.append(buf, n);
        }
        size = out.size() > limit ? std::max<std::uint64_t>(out.size(), want) : out.size();
        return out;
    }

    std::uint64_t file_size(const Path& path) override {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!GetFileAttributesExW(sys(path).c_str(), GetFileExInfoStandard, &data))
            fail(GetLastError(), path);
        return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }

    bool exists(const Path& path) override {
        if (GetFileAttributesW(sys(path).c_str()) != INVALID_FILE_ATTRIBUTES)
            return true;
        const DWORD err = GetLastError();
        switch (err) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return false;
        default:
            // No permission, a sharing violation, a drive that is not ready:
            // the system cannot tell, which is not the same as absent.
            fail(err, path);
        }
    }

    std::filesystem::file_time_type modified(const Path& path) override {
        // Opened without access rights, through symbolic links.
        Handle f;
        f.h = CreateFileW(sys(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (f.h == INVALID_HANDLE_VALUE)
            fail(GetLastError(), path);
        FILETIME written{};
        if (!GetFileTime(f.h, nullptr, nullptr, &written))
            fail(GetLastError(), path);
        // 100 ns steps since 1601, the system clock's since 1970.
        constexpr std::int64_t FROM_1601_TO_1970 = 116444736000000000LL;
        const auto ticks =
            static_cast<std::int64_t>((static_cast<std::uint64_t>(written.dwHighDateTime) << 32) |
                                      written.dwLowDateTime) -
            FROM_1601_TO_1970;
        const std::chrono::system_clock::time_point at(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>(ticks)));
        return std::chrono::file_clock::from_sys(at);
    }

    bool is_file(const Path& path) override {
        const DWORD a = GetFileAttributesW(sys(path).c_str());
        return a != INVALID_FILE_ATTRIBUTES && !(a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
    }

    void make_dirs(const Path& folder) override {
        if (folder.empty())
            return;
        const DWORD a = GetFileAttributesW(sys(folder).c_str());
        if (a != INVALID_FILE_ATTRIBUTES) {
            if (a & FILE_ATTRIBUTE_DIRECTORY)
                return;
            fail(ERROR_ALREADY_EXISTS, folder);
        }
        // The folders above first; a drive or share root is there or not.
        const Path parent = folder.parent_path();
        if (!parent.empty() && parent != folder && parent != folder.root_path())
            make_dirs(parent);
        if (!CreateDirectoryW(sys(folder).c_str(), nullptr)) {
            const DWORD err = GetLastError();
            if (err != ERROR_ALREADY_EXISTS)
                fail(err, folder);
        }
    }

    void write_flushed(const Path& path, std::string_view bytes, const Path& like) override {
        if (!like.empty()) {
            // A file marked read-only is reported, not silently replaced by
            // a writable one (a rename over it would fail anyway, ten times).
            const DWORD a = GetFileAttributesW(sys(like).c_str());
            if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY))
                throw AccessError(std::string(READ_ONLY_FILE_TEXT) + path_text(like),
                                  SaveProblem::NoPermission);
        }
        Handle f;
        f.h = CreateFileW(sys(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
        if (f.h == INVALID_HANDLE_VALUE)
            fail(GetLastError(), path);
        std::size_t done = 0;
        while (done < bytes.size()) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
            DWORD n = 0;
            if (!WriteFile(f.h, bytes.data() + done, chunk, &n, nullptr))
                fail(GetLastError(), path);
            done += n;
        }
        if (!FlushFileBuffers(f.h))
            fail(GetLastError(), path);
        const HANDLE h = f.h;
        f.h = INVALID_HANDLE_VALUE;
        if (!CloseHandle(h))
            fail(GetLastError(), path);
    }

    void replace(const Path& from, const Path& to) override {
        if (!MoveFileExW(sys(from).c_str(), sys(to).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            const DWORD err = GetLastError();
            if (err == ERROR_ACCESS_DENIED) {
                // A rename over a file that another program holds open is
                // refused as "access denied": asked again for the right to
                // delete it, the system tells a sharing violation apart.
                const HANDLE h = CreateFileW(sys(to).c_str(), DELETE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
                const DWORD probe = h == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
                if (h != INVALID_HANDLE_VALUE)
                    CloseHandle(h);
                if (probe == ERROR_SHARING_VIOLATION)
                    throw AccessError(system_text(err) + ": " + path_text(to),
                                      SaveProblem::HeldByOtherProgram);
            }
            fail(err, to);
        }
    }

    Path link_target(const Path& path) override {
        const DWORD a = GetFileAttributesW(sys(path).c_str());
        if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_REPARSE_POINT))
            return path;
        // The system resolves the whole chain of links; a dangling one is
        // written in place, as before.
        Handle f;
        f.h = CreateFileW(sys(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (f.h == INVALID_HANDLE_VALUE)
            return path;
        std::wstring buf(32768, L'\0');
        const DWORD n =
            GetFinalPathNameByHandleW(f.h, buf.data(), static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED);
        if (n == 0 || n >= buf.size())
            return path;
        buf.resize(n);
        if (buf.starts_with(L"\\\\?\\UNC\\"))
            buf = L"\\\\" + buf.substr(8);
        else if (buf.starts_with(L"\\\\?\\"))
            buf = buf.substr(4);
        return Path(buf);
    }

    void remove(const Path& path) override {
        if (!DeleteFileW(sys(path).c_str()))
            fail(GetLastError(), path);
    }

    std::vector<std::string> list(const Path& folder, std::string_view prefix,
                                  std::string_view suffix) override {
        std::vector<std::string> names;
        const Path pattern = (folder.empty() ? Path(L".") : folder) / L"*";
        WIN32_FIND_DATAW fd{};
        HANDLE h = FindFirstFileW(sys(pattern).c_str(), &fd);
        if (h == INVALID_HANDLE_VALUE)
            return names;
        do {
            const std::string name = path_text(Path(fd.cFileName));
            if (name == "." || name == "..")
                continue;
            if (name.size() >= prefix.size() + suffix.size() && name.starts_with(prefix) &&
                name.ends_with(suffix))
                names.push_back(name);
        } while (FindNextFileW(h, &fd));
        FindClose(h);
        return names;
    }

    InstanceLock lock_file(const Path& lock_file) override {
        // Read and append only: the file is created when missing and never
        // truncated or written.
        const HANDLE h = CreateFileW(sys(lock_file).c_str(), GENERIC_READ | FILE_APPEND_DATA,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            fail(GetLastError(), lock_file);
        OVERLAPPED at{}; // offset 0
        if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
            return InstanceLock::Taken; // the handle stays open for the life of the process
        const DWORD err = GetLastError();
        CloseHandle(h);
        return err == ERROR_LOCK_VIOLATION ? InstanceLock::HeldElsewhere : InstanceLock::Unavailable;
    }

    bool lock_held(const Path& lock_file) override {
        // Read access is enough to try the lock; taken, it is let go at once.
        const HANDLE h = CreateFileW(sys(lock_file).c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            fail(GetLastError(), lock_file);
        OVERLAPPED at{};
        if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
            UnlockFileEx(h, 0, 1, 0, &at);
            CloseHandle(h);
            return false;
        }
        const DWORD err = GetLastError();
        CloseHandle(h);
        if (err == ERROR_LOCK_VIOLATION)
            return true;
        fail(err, lock_file);
    }
};

} // namespace

FileSystem& real_file_system() {
    static WindowsFileSystem fs;
    return fs;
}

std::int64_t process_id() {
    return static_cast<std::int64_t>(GetCurrentProcessId());
}

std::uint64_t thread_id() {
    return static_cast<std::uint64_t>(GetCurrentThreadId());
}

std::tm local_time(std::time_t t) {
    std::tm tm{};
    localtime_s(&tm, &t);
    return tm;
}

Path executable_dir() {
    // 32768 characters hold the longest path Windows can express; resizing to n cuts the unused
    // zeros, which would otherwise become part of the path.
    std::wstring buf(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    buf.resize(n);
    return Path(buf).parent_path();
}

// Lets a program without a console of its own print to the one it was started from. Only stdout is
// rebound, and nothing changes when the parent has no console.
void use_parent_console() {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out != nullptr && out != INVALID_HANDLE_VALUE)
        return; // redirected to a file or a pipe: that is where it goes
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    FILE* stream = nullptr;
    freopen_s(&stream, "CONOUT$", "w", stdout);
}

namespace {

// Standard output as the process has it: a console (its own, or the one
// use_parent_console attached to), else a file or a pipe.
class StdoutSink final : public detail::OutputSink {
public:
    StdoutSink() {
        out_ = GetStdHandle(STD_OUTPUT_HANDLE);
        if (out_ == nullptr || out_ == INVALID_HANDLE_VALUE) {
            // Attached to a console after the start: its screen buffer is
            // not the standard handle yet.
            own_.h = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
            out_ = own_.h;
        }
    }
    bool is_console() override {
        DWORD mode = 0;
        return out_ != INVALID_HANDLE_VALUE && GetConsoleMode(out_, &mode);
    }
    void write_console(std::u16string_view text) override {
        std::size_t done = 0;
        while (done < text.size()) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 8192));
            DWORD n = 0;
            if (!WriteConsoleW(out_, text.data() + done, chunk, &n, nullptr) || n == 0)
                return;
            done += n;
        }
    }
    void write_bytes(std::string_view bytes) override {
        if (out_ == nullptr || out_ == INVALID_HANDLE_VALUE)
            return;
        std::size_t done = 0;
        while (done < bytes.size()) {
            DWORD n = 0;
            if (!WriteFile(out_, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n, nullptr) ||
                n == 0)
                return;
            done += n;
        }
    }

private:
    HANDLE out_ = INVALID_HANDLE_VALUE;
    Handle own_;
};

} // namespace

void write_output_lines(const std::vector<std::string>& lines) {
    std::fflush(stdout);
    StdoutSink sink;
    detail::write_output_lines(sink, lines, "\r\n");
}

Path system_fonts_dir() {
    std::wstring buf(MAX_PATH, L'\0');
    const UINT n = GetWindowsDirectoryW(buf.data(), static_cast<UINT>(buf.size()));
    if (n == 0 || n >= buf.size())
        return {};
    buf.resize(n);
    return Path(buf) / L"Fonts";
}

Path local_app_data_dir() {
    const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
    if (n == 0)
        return {};
    std::wstring buf(n, L'\0');
    const DWORD got = GetEnvironmentVariableW(L"LOCALAPPDATA", buf.data(), n);
    if (got == 0 || got >= n)
        return {};
    buf.resize(got);
    return Path(buf);
}

bool folder_writable(const Path& folder) {
    const Path probe = folder / (L".write-test-" + std::to_wstring(GetCurrentProcessId()));
    const HANDLE h =
        CreateFileW(sys(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_EXISTS; // a probe of another copy was made there
    CloseHandle(h);
    return true;
}

void use_dark_title_bar(std::uintptr_t native_window) {
    // Windows 10 20H1 and later know the attribute as 20, the builds from
    // 1809 on as 19; other systems refuse both, and nothing changes.
    constexpr DWORD IMMERSIVE_DARK_MODE = 20;
    constexpr DWORD IMMERSIVE_DARK_MODE_BEFORE_20H1 = 19;
    using SetAttribute = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
    static const SetAttribute set_attribute = [] {
        const HMODULE dwm = LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        return dwm ? reinterpret_cast<SetAttribute>(
                         reinterpret_cast<void (*)()>(GetProcAddress(dwm, "DwmSetWindowAttribute")))
                   : nullptr;
    }();
    const auto window = reinterpret_cast<HWND>(native_window);
    if (!set_attribute || !window)
        return;
    const BOOL dark = TRUE;
    if (FAILED(set_attribute(window, IMMERSIVE_DARK_MODE, &dark, sizeof dark)))
        set_attribute(window, IMMERSIVE_DARK_MODE_BEFORE_20H1, &dark, sizeof dark);
}

} // namespace mf::platform
