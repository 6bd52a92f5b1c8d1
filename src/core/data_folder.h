#pragma once
// Which folder holds the data when no variable names one: the program's own
// folder, as a portable program keeps it, unless that folder cannot be
// written and holds no data yet (a program unpacked into Program Files).
#include "core/platform/platform.h"

#include <string_view>

namespace mf::store {

// The folder under the user's local program data that takes the data then.
inline constexpr std::string_view USER_DATA_FOLDER = "Mirufona";

struct ProgramFolder {
    platform::Path dir;
    bool has_data = false; // data.json is there
    bool writable = false;
};

// The program's folder when it holds data.json or can be written, or when
// there is no user folder to go to (`user_dir` empty); else the program's
// folder of its own in `user_dir`.
platform::Path choose_data_dir(const ProgramFolder& program, const platform::Path& user_dir);

// choose_data_dir for the running program and this user, worked out once.
platform::Path default_data_dir();

// Whether the data folder is the program's own folder and it cannot be
// written: a protected folder, where saving is refused.
bool in_protected_program_folder(const platform::Path& data_dir);

} // namespace mf::store
