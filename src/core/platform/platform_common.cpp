#include "core/platform/platform.h"

#include <QString>

namespace mf::platform {

namespace {
FileSystem* g_installed = nullptr;
} // namespace

Path to_path(std::string_view utf8) {
    std::u8string u(utf8.begin(), utf8.end());
    return Path(u);
}

std::string path_text(const Path& p) {
    // One kind of separator, the system's own: a folder given as C:/x and
    // joined with a name reads C:\x\name, not C:/x\name.
    Path native = p;
    native.make_preferred();
    const std::u8string u = native.u8string();
    return std::string(u.begin(), u.end());
}

FileSystem& file_system() {
    return g_installed ? *g_installed : real_file_system();
}

FileSystem* set_file_system(FileSystem* fs) {
    FileSystem* previous = g_installed;
    g_installed = fs;
    return previous;
}

InstanceLock lock_instance(const Path& lock_file) {
    FileSystem& fs = file_system();
    try {
        fs.make_dirs(lock_file.parent_path());
        return fs.lock_file(lock_file);
    } catch (const AccessError&) {
        // Fall through: perhaps a lock file that this user may not open.
    }
    // A lock file left by another user (a run as administrator, a copy from
    // another machine) would otherwise switch the lock off for good. It holds
    // nothing, so a fresh one takes its place, put there in one rename.
    try {
        if (!fs.exists(lock_file))
            return InstanceLock::Unavailable;
        // A copy of another account that is still running holds it: this
        // one gives way rather than starting beside it.
        if (fs.lock_held(lock_file))
            return InstanceLock::HeldElsewhere;
        Path fresh = lock_file;
        fresh += to_path(".new-" + std::to_string(process_id()) + "-" + std::to_string(thread_id()));
        fs.write_flushed(fresh, {}, {});
        try {
            fs.replace(fresh, lock_file);
        } catch (const AccessError&) {
            try {
                fs.remove(fresh);
            } catch (const AccessError&) {
                // Left behind, it is removed as a leftover at the next start;
                // the lock is reported unavailable all the same.
            }
            return InstanceLock::Unavailable;
        }
        return fs.lock_file(lock_file);
    } catch (const AccessError&) {
        return InstanceLock::Unavailable;
    }
}

bool try_lock_instance(const Path& lock_file) {
    return lock_instance(lock_file) != InstanceLock::HeldElsewhere;
}

void detail::write_output_lines(OutputSink& sink, const std::vector<std::string>& lines,
                                std::string_view line_end) {
    std::string all;
    for (const std::string& line : lines) {
        all += line;
        all += line_end;
    }
    if (all.empty())
        return;
    if (sink.is_console()) {
        const std::u16string wide =
            QString::fromUtf8(all.data(), static_cast<qsizetype>(all.size())).toStdU16String();
        sink.write_console(wide);
    } else {
        sink.write_bytes(all);
    }
}

} // namespace mf::platform
