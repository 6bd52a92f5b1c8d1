#pragma once
// The identity query of the app_name tool over the generated identity.
#include "mf_identity.h"

#include <optional>
#include <string_view>

namespace mf::app {

// The value of an identity key ("APP_NAME", "MODEL", "EXE_NAME", "VERSION"),
// or nothing for any other key.
std::optional<std::string_view> identity_value(std::string_view key);

} // namespace mf::app
