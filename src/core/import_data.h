#pragma once
// Import: finding a list of people in any text (a backup, an older file, a
// paste with other text around it), and planning how incoming data merges
// into the held Document by identifier and by name. A plan changes nothing:
// the dialog shows it, and the Document applies it (apply_import).
#include "base/json.h"
#include "core/platform/platform.h"
#include "core/snapshot.h"

#include <array>
#include <optional>
#include <set>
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

// How an import meets the stored Document: merged into it, or in its place.
enum class ImportMode { Merge, Replace };
// What to do with an incoming person whose name is already stored.
enum class NameConflict { Skip, Overwrite, Add };

// The conflict modes with the keys that settings and tests name them by and
// the texts that the import dialog shows.
struct ConflictMode {
    NameConflict conflict;
    std::string_view key;
    std::string_view label;
};
inline constexpr std::array<ConflictMode, 3> CONFLICT_MODES = {{
    {NameConflict::Skip, "skip", "同じ名前は足さない（おすすめ）"},
    {NameConflict::Overwrite, "overwrite", "同じ名前は取り込んだ内容で上書きする"},
    {NameConflict::Add, "add", "同じ名前でも別の人として足す"},
}};
// Any key but "skip" and "overwrite" acts as "add".
NameConflict name_conflict_of(std::string_view key);
// Any key but "replace" merges.
ImportMode import_mode_of(std::string_view key);

// A stored person whom the import replaces, and what of theirs goes with it.
struct Replacement {
    Json stored;                      // the record as it is stored now
    Json incoming;                    // the record that takes its place
    std::vector<std::string> emptied; // fields and links that become empty, as the user knows them
    // Other stored people of the same name: the preview then tells which
    // one is meant.
    long long namesakes = 0;
};

// What an incoming record has at all, even empty, by the keys of a
// normalised record ("fullName" for a "name", "otherLinks" for "links"):
// an overwrite replaces these and keeps the rest of the stored record.
// Normalising fills every core field, so this is taken from the record as
// it came.
struct Said {
    std::set<std::string, std::less<>> keys;
    bool extras = false; // every key beyond the core ones but the reading (a table's extra_json column)
};

// Groups or templates of a whole Document, by name.
struct RestoredRecord {
    std::string name;
    long long absent_members = 0; // groups: member ids that no person of the result has
};
struct RestoredPart {
    std::vector<RestoredRecord> added;    // new ids, appended
    std::vector<RestoredRecord> replaced; // same id, other content, replaced (mode "overwrite")
    std::vector<RestoredRecord> kept;     // same id, other content, the stored one stays
    long long count() const { return static_cast<long long>(added.size() + replaced.size()); }
};

struct ImportResult {
    long long total = 0;
    long long added = 0;
    long long updated = 0;
    long long skipped = 0;
    std::vector<std::pair<Json, Json>> conflicts; // (incoming, existing)
    std::vector<std::string> warnings;
    std::optional<std::string> error;
    Json profiles = Json::array();

    // Who is replaced, in every mode (only "overwrite" replaces anyone), and
    // whose stored record stays although the incoming one with the same id
    // differs (counted in `skipped`): pairs (incoming, stored).
    std::vector<Replacement> replaced;
    std::vector<std::pair<Json, Json>> kept;

    // A whole Document also brings its groups and templates, and its history
    // and settings where the stored Document has none of its own.
    bool whole = false;
    RestoredPart groups;
    RestoredPart templates;
    long long history_taken = 0;
    bool settings_taken = false;

    // What applying the import gives: the top-level parts it changes with
    // their new values; for ImportMode::Replace the whole new Document
    // (`replaces`).
    Json parts = Json::object();
    bool replaces = false;

    bool ok() const { return !error.has_value(); }
    // The report of an import made (Done) or of its preview, which says
    // what an import would bring back.
    enum class Tense { Done, Preview };
    std::string summary(Tense tense = Tense::Done) const;
    // "組み合わせ 2 件・書式 1 件も戻しました" (a preview: "…も戻します"), or
    // "" when nothing came back besides people.
    std::string restored_text(Tense tense = Tense::Done) const;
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

// A map with groups, templates, settings or history: more than people.
bool is_whole_document(const Json& value);
// The parsed value when the text as a whole is such a Document with its
// people under `profiles`, as the full backup holds them; else nothing.
std::optional<Json> whole_document(std::string_view text);

// ---- planning an import -------------------------------------------------------

// Plans against `held` (the Document as it is held). Only
// NameConflict::Overwrite replaces what is held: a person, group or template
// with the id of an incoming one that differs stays as it is in the other
// modes. Problems of the input end in `error`.
using document::Snapshot;
ImportResult import_doc_obj(const Snapshot& held, const Json& value, ImportMode mode = ImportMode::Merge,
                            NameConflict name_conflict = NameConflict::Skip);
ImportResult import_profiles(const Snapshot& held, const Json& profiles, ImportMode mode = ImportMode::Merge,
                             NameConflict name_conflict = NameConflict::Skip);
ImportResult import_json(const Snapshot& held, std::string_view text, ImportMode mode = ImportMode::Merge,
                         NameConflict name_conflict = NameConflict::Skip);
ImportResult import_csv(const Snapshot& held, std::string_view text, ImportMode mode = ImportMode::Merge,
                        NameConflict name_conflict = NameConflict::Skip);
ImportResult import_file(const Snapshot& held, const Path& path, ImportMode mode = ImportMode::Merge,
                         NameConflict name_conflict = NameConflict::Skip);
inline ImportResult import_any_file(const Snapshot& held, const Path& path,
                                    ImportMode mode = ImportMode::Merge,
                                    NameConflict name_conflict = NameConflict::Skip) {
    return import_file(held, path, mode, name_conflict);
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
    std::vector<Replacement> replaced;
    std::vector<std::pair<Json, Json>> kept;
    // Incoming ids of people found under a stored person's name, with that
    // person's id: an incoming group's members follow them there.
    std::vector<std::pair<std::string, std::string>> moved_ids;
};
namespace detail {
// `said`, when given, holds one entry for each incoming record; without it
// an overwrite takes the incoming record whole.
Json merge_profiles(const Json& current, const Json& incoming, NameConflict name_conflict,
                    MergeCounts& counts, const std::vector<Said>* said = nullptr);
// What a record as it came speaks of.
Said said_of(const Json& raw);
// The stored record with what the incoming one says put over it.
Json overlay(const Json& stored, const Json& incoming, const Said& said);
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

namespace detail {
// What of `stored` becomes empty when `replacement` takes its place: the
// fields, links and own keys that held something and hold nothing after.
std::vector<std::string> emptied_fields(const Json& stored, const Json& replacement);
} // namespace detail

} // namespace mf::import_data
