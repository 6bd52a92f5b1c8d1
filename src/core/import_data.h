#pragma once
// Import: finding a list of people in any text (a backup, an older file, a
// paste with other text around it), and merging incoming data into the stored
// Document by identifier and by name, as a preview or for real.
#include "base/json.h"
#include "core/platform/platform.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mf::import_data {

using platform::Path;

namespace detail {
inline constexpr std::string_view OLD_KEY = "collabProfiles.v2";
} // namespace detail

// Deepest step at which digging into a parsed value still finds a list.
namespace detail {
inline constexpr int DIG_DEPTH = 6;
} // namespace detail

// What to do with an incoming person whose name is already stored; any other
// key acts as "add". The texts are what the import dialog shows.
struct ConflictMode {
    std::string_view key;
    std::string_view label;
};
inline constexpr std::array<ConflictMode, 3> CONFLICT_MODES = {{
    {"skip", "同じ名前は足さない（おすすめ）"},
    {"overwrite", "同じ名前は取り込んだ内容で上書きする"},
    {"add", "同じ名前でも別の人として足す"},
}};

struct ImportResult {
    long long total = 0;
    long long added = 0;
    long long updated = 0;
    long long skipped = 0;
    std::vector<std::pair<Json, Json>> conflicts; // (incoming, existing)
    std::vector<std::string> warnings;
    std::optional<std::string> error;
    Json profiles = Json::array();

    bool ok() const { return !error.has_value(); }
    std::string summary() const;
};

// ---- finding people in text -------------------------------------------------

// A non-empty list of maps, at least one of which has fullName, full_name or
// name.
bool looks_like_profiles(const Json& value);
// The largest list of people found in the text (the first of equal ones);
// empty when there is none. A Document's groups and templates carry names
// too but are no people: a list of only those does not count. Records are
// raw, not yet normalised.
Json extract_profiles(std::string_view text);

// ---- the store's import operations ------------------------------------------

// mode "merge" (default) or "replace"; name_conflict "skip" (default),
// "overwrite" or "add". Problems of the input end in `error`; with apply the
// save's SaveRefused or SaveFailed passes to the caller.
ImportResult import_doc_obj(const Json& value, std::string_view mode = "merge",
                            std::string_view name_conflict = "skip", bool apply = true);
ImportResult import_profiles(const Json& profiles, std::string_view mode = "merge",
                             std::string_view name_conflict = "skip", bool apply = true);
ImportResult import_json(std::string_view text, std::string_view mode = "merge",
                         std::string_view name_conflict = "skip", bool apply = true);
ImportResult import_csv(std::string_view text, std::string_view mode = "merge",
                        std::string_view name_conflict = "skip", bool apply = true);
ImportResult import_file(const Path& path, std::string_view mode = "merge",
                         std::string_view name_conflict = "skip", bool apply = true);
inline ImportResult import_any_file(const Path& path, std::string_view mode = "merge",
                                    std::string_view name_conflict = "skip", bool apply = true) {
    return import_file(path, mode, name_conflict, apply);
}

// ---- internals, exposed for tests --------------------------------------------

// Folded full name without any white space; "" never matches.
namespace detail {
std::string name_key(const Json& profile);
} // namespace detail

struct MergeCounts {
    long long added = 0;
    long long updated = 0;
    long long skipped = 0;
    std::vector<std::pair<Json, Json>> conflicts;
};
namespace detail {
Json merge_profiles(const Json& current, const Json& incoming, std::string_view name_conflict,
                    MergeCounts& counts);
} // namespace detail

// The scan of a text that is not JSON as a whole: every "[" that starts a
// list of people, with its length, in text order. `end` is the position just
// after the list.
struct ScanHit {
    std::size_t start;
    std::size_t end;
    std::size_t count;
};
namespace detail {
std::vector<ScanHit> scan_lists(std::string_view text);
} // namespace detail

} // namespace mf::import_data
