#pragma once
// A component is a table of named entry points that take and return Json.
// The output facade reaches the optional text-generation units only through
// such tables, so a unit may be missing, incomplete or misbehaving without the
// rest of the program noticing more than a fallback.
#include "base/json.h"

#include <functional>
#include <map>
#include <string>

namespace mf {

// Arguments arrive as a JSON array in the documented order; a missing trailing
// argument means "absent". An entry reports failure by throwing.
using Entry = std::function<Json(const Json& args)>;

struct Component {
    std::string module; // "features/template"
    std::map<std::string, Entry, std::less<>> entries;
    std::map<std::string, Json, std::less<>> tables;

    const Entry* entry(std::string_view name) const {
        auto it = entries.find(name);
        return it == entries.end() || !it->second ? nullptr : &it->second;
    }
    const Json* table(std::string_view name) const {
        auto it = tables.find(name);
        return it == tables.end() ? nullptr : &it->second;
    }
};

} // namespace mf
