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

// The member of a map when it is a list, else an empty list.
inline const Json& list_member(const Json& map, std::string_view key) {
    static const Json empty = Json::array();
    const Json& v = member(map, key);
    return v.is_array() ? v : empty;
}
} // namespace mf
