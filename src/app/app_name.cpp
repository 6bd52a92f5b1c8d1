#include "app/app_name.h"

namespace mf::app {

std::optional<std::string_view> identity_value(std::string_view key) {
    if (key == "APP_NAME")
        return identity::APP_NAME;
    if (key == "MODEL")
        return identity::MODEL;
    if (key == "EXE_NAME")
        return identity::EXE_NAME;
    if (key == "VERSION")
        return identity::VERSION;
    return std::nullopt;
}

} // namespace mf::app
