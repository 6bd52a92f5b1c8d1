#include "core/platform/platform.h"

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

} // namespace mf::platform
