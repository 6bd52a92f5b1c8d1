#pragma once
// Which folder holds the data when no variable names one: the program's own
// folder, as a portable program keeps it, unless that folder cannot be
// written and holds no data yet (a program unpacked into Program Files):
// then a folder of the user's own, which a later copy without data of its
// own also finds.
#include "core/platform/platform.h"

#include <string_view>

namespace mf::store {

// The file that holds the Document, in the data folder.
inline constexpr std::string_view DATA_NAME = "data.json";

// The folder under the user's local program data that takes the data then.
inline constexpr std::string_view USER_DATA_FOLDER = "Mirufona";

struct ProgramFolder {
    platform::Path dir;
    bool has_data = false; // data.json is there
    bool writable = false;
};

// The program's folder when it holds data.json; else the program's folder
// of its own in `user_dir` when data.json is there (`user_has_data`) or the
// program's folder cannot be written; the program's folder otherwise, and
// always when there is no user folder to go to (`user_dir` empty).
platform::Path choose_data_dir(const ProgramFolder& program, const platform::Path& user_dir,
                               bool user_has_data);

// choose_data_dir for the running program and this user, worked out once.
platform::Path default_data_dir();

// Whether the data folder is the program's own folder and it cannot be
// written: a protected folder, where saving is refused.
bool in_protected_program_folder(const platform::Path& data_dir);

} // namespace mf::store
