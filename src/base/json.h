#pragma once
// The program's data are JSON-shaped values that keep their key order.
#include <nlohmann/json.hpp>

namespace mf {
using Json = nlohmann::ordered_json;
} // namespace mf
