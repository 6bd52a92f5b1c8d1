#pragma once
// A Document as a row of top-level parts, each an immutable value shared by
// every Snapshot that holds it. Copying a Snapshot copies pointers, and a
// change makes a new value for the one part it touches, so a Snapshot handed
// to another thread (the writer, a render) stays what it was while the
// window goes on changing its own.
#include "base/json.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mf::document {

using SharedPart = std::shared_ptr<const Json>;

class Snapshot {
public:
    Snapshot() = default;
    // The parts of a map, in its key order; anything else gives no parts.
    static Snapshot of(Json whole);

    // The part of that key, or null when there is none.
    const Json& operator[](std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    const SharedPart* find(std::string_view key) const;

    // A new value for one part; a new key goes at the end.
    void set(std::string_view key, Json value);
    void set(std::string_view key, SharedPart value);

    // The lists (an empty list when absent or no list) and the settings (an
    // empty map when absent or no map).
    const Json& profiles() const;
    const Json& groups() const;
    const Json& templates() const;
    const Json& history() const;
    const Json& settings() const;

    // The whole Document as one value: a copy of every part.
    Json whole() const;

    // Whether both hold the very same value for `key` (or neither has it).
    bool shares(const Snapshot& other, std::string_view key) const;
    // Whether both hold an equal value for `key` (or neither has it): the
    // same shared value at once, else compared.
    bool same(const Snapshot& other, std::string_view key) const;
    // Whether both have the same keys in the same order with equal values.
    bool equals(const Snapshot& other) const;
    // Whether both have the same keys and share every part but `except`.
    bool shares_all_but(const Snapshot& other, std::string_view except) const;

    const std::vector<std::pair<std::string, SharedPart>>& parts() const { return parts_; }

private:
    const Json& list(std::string_view key) const;
    std::vector<std::pair<std::string, SharedPart>> parts_;
};

} // namespace mf::document
