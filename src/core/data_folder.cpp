/*
 * Decides which folder holds the data. choose_data_dir only weighs facts handed to it, while
 * default_data_dir gathers them from the platform and keeps the first answer for the whole run.
 * in_protected_program_folder tests writability again on each call.
 */
#include "core/data_folder.h"

#include "core/errors.h"

namespace mf::store {

platform::Path choose_data_dir(const ProgramFolder& program, const platform::Path& user_dir,
                               bool user_has_data) {
    // Data beside the program wins even if that folder is read-only. A writable folder without
    // data still yields to the user's folder when that one holds data.
    if (program.has_data || user_dir.empty() || (program.writable && !user_has_data))
        return program.dir;
    return user_dir / platform::to_path(USER_DATA_FOLDER);
}

platform::Path default_data_dir() {
    static const platform::Path chosen = [] {
        ProgramFolder program;
        program.dir = platform::executable_dir();
        const platform::Path user = platform::local_app_data_dir();
        if (user.empty())
            return program.dir; // nowhere else to go: nothing to ask
        // A name the system cannot tell about counts as there: the load
        // then says why it cannot be read.
        const auto holds_data = [](const platform::Path& folder) {
            try {
                return platform::file_system().exists(folder / platform::to_path(DATA_NAME));
            } catch (const AccessError&) {
                return true;
            }
        };
        program.has_data = holds_data(program.dir);
        if (program.has_data)
            return program.dir;
        // Reached only when the program's folder holds no data, since otherwise writability cannot
        // change the choice.
        program.writable = platform::folder_writable(program.dir);
        return choose_data_dir(program, user, holds_data(user / platform::to_path(USER_DATA_FOLDER)));
    }();
    return chosen;
}

bool in_protected_program_folder(const platform::Path& data_dir) {
    return data_dir == platform::executable_dir() && !platform::folder_writable(data_dir);
}

} // namespace mf::store
