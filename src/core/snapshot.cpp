/*
 * Stores a document as an ordered row of keys with shared values, and reads, replaces and compares
 * them one part at a time. Look-ups by key scan the row through `find`; the accessors built on it
 * return a static null or empty value when nothing suitable is held. Comparisons try pointer
 * identity first, so parts left untouched between two Snapshots need no deep comparison.
 */
#include "core/snapshot.h"

namespace mf::document {

Snapshot Snapshot::of(Json whole) {
    Snapshot out;
    if (!whole.is_object())
        return out;
    out.parts_.reserve(whole.size());
    // Each value is moved out of `whole`, so large lists are not copied.
    for (auto it = whole.begin(); it != whole.end(); ++it)
        out.parts_.emplace_back(it.key(), std::make_shared<const Json>(std::move(it.value())));
    return out;
}

// The result points into `parts_`; a later `set` with a new key may reallocate the row and leave
// it dangling.
const SharedPart* Snapshot::find(std::string_view key) const {
    for (const auto& [name, value] : parts_)
        if (name == key)
            return &value;
    return nullptr;
}

const Json& Snapshot::operator[](std::string_view key) const {
    static const Json null;
    const SharedPart* p = find(key);
    // A key held with an empty pointer reads as null, just like an absent key.
    return p && *p ? **p : null;
}

void Snapshot::set(std::string_view key, Json value) {
    set(key, std::make_shared<const Json>(std::move(value)));
}

void Snapshot::set(std::string_view key, SharedPart value) {
    for (auto& [name, held] : parts_)
        if (name == key) {
            // Only this Snapshot's pointer changes; others holding the earlier value keep it
            // alive.
            held = std::move(value);
            return;
        }
    parts_.emplace_back(std::string(key), std::move(value));
}

const Json& Snapshot::list(std::string_view key) const {
    static const Json empty = Json::array();
    const Json& v = (*this)[key];
    return v.is_array() ? v : empty;
}

const Json& Snapshot::profiles() const {
    return list("profiles");
}
const Json& Snapshot::groups() const {
    return list("groups");
}
const Json& Snapshot::templates() const {
    return list("templates");
}
const Json& Snapshot::history() const {
    return list("history");
}
const Json& Snapshot::settings() const {
    static const Json empty = Json::object();
    const Json& s = (*this)["settings"];
    return s.is_object() ? s : empty;
}

Json Snapshot::whole() const {
    Json out = Json::object();
    for (const auto& [name, value] : parts_)
        out[name] = value ? *value : Json();
    return out;
}

bool Snapshot::shares(const Snapshot& other, std::string_view key) const {
    const SharedPart* a = find(key);
    const SharedPart* b = other.find(key);
    if (!a || !b)
        return !a && !b;
    // Compares addresses, so equal values built separately are not shared.
    return *a == *b;
}

bool Snapshot::same(const Snapshot& other, std::string_view key) const {
    return shares(other, key) || (*this)[key] == other[key];
}

bool Snapshot::equals(const Snapshot& other) const {
    if (parts_.size() != other.parts_.size())
        return false;
    // Keys are compared by place, so a, b and b, a differ even with equal values.
    for (std::size_t i = 0; i < parts_.size(); ++i)
        if (parts_[i].first != other.parts_[i].first || !same(other, parts_[i].first))
            return false;
    return true;
}

bool Snapshot::shares_all_but(const Snapshot& other, std::string_view except) const {
    if (parts_.size() != other.parts_.size())
        return false;
    // `shares` searches by name, so the order of keys does not matter here, unlike in `equals`.
    for (const auto& [name, value] : parts_)
        if (name != except && !shares(other, name))
            return false;
    return true;
}

} // namespace mf::document
