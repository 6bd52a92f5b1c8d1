#pragma once
// The program's identity, fixed at build time.
#include <optional>
#include <string_view>

namespace mf::app {

inline constexpr std::string_view APP_NAME = "ミルフォナ";
inline constexpr std::string_view MODEL = "MF-72";
inline constexpr std::string_view EXE_NAME = "Mirufona";
inline constexpr std::string_view VERSION = "1.0";

// The value of an identity key ("APP_NAME", "MODEL", "EXE_NAME", "VERSION"),
// or nothing for any other key.
std::optional<std::string_view> identity_value(std::string_view key);

} // namespace mf::app
