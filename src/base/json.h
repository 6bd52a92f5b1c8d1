#pragma once
// The program's data are JSON-shaped values that keep their key order.
#include <nlohmann/json.hpp>

#include <string_view>

namespace mf {
using Json = nlohmann::ordered_json;

// The member of a map, or null when the value is no map or lacks the key.
inline const Json& member(const Json& map, std::string_view key) {
    static const Json null;
    if (!map.is_object())
        return null;
    auto it = map.find(key);
    return it == map.end() ? null : *it;
}
} // namespace mf
