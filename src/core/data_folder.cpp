#include "core/data_folder.h"

#include "core/store.h"

namespace mf::store {

platform::Path choose_data_dir(const ProgramFolder& program, const platform::Path& user_dir) {
    if (program.has_data || program.writable || user_dir.empty())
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
        try {
            program.has_data = platform::file_system().exists(program.dir / platform::to_path(DATA_NAME));
        } catch (const AccessError&) {
            program.has_data = true; // there but unreadable: the load tells why
        }
        program.writable = program.has_data || platform::folder_writable(program.dir);
        return choose_data_dir(program, user);
    }();
    return chosen;
}

bool in_protected_program_folder(const platform::Path& data_dir) {
    return data_dir == platform::executable_dir() && !platform::folder_writable(data_dir);
}

} // namespace mf::store
