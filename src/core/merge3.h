#pragma once
// Three-way merge of two Documents that both came from one earlier version:
// what this run holds and what someone else put into data.json meanwhile (a
// sync client bringing a change made on another computer). People, groups
// and templates are matched by id; a record changed on one side takes that
// change, one deleted on one side and unchanged on the other goes, and one
// changed on both sides stays in both versions, the outside one added
// beside it and marked. Settings take the outside value unless this side
// changed it; the history keeps the entries of both sides.
#include "base/json.h"
#include "core/snapshot.h"

#include <string>
#include <string_view>
#include <vector>

namespace mf::document {

// The key that marks the outside version of a person changed on both sides:
// its value is the id of the version kept in its place.
inline constexpr std::string_view CONFLICT_MARK_KEY = "outsideVersionOf";
// What the name of the outside version of a group or a template ends with.
inline constexpr std::string_view CONFLICT_NAME_TAIL = "（外で変更された版）";

// What came in from the outside side, by kind of record.
struct MergeCounts3 {
    long long added = 0;
    long long changed = 0;
    long long removed = 0;
    long long both_changed = 0; // kept in both versions
    bool any() const { return added || changed || removed || both_changed; }
};
struct MergeReport {
    MergeCounts3 profiles;
    MergeCounts3 groups;
    MergeCounts3 templates;
    bool settings = false; // some setting took the outside value
    bool history = false;  // outside entries were added
    // The names of the records kept in both versions, for the message.
    std::vector<std::string> both_changed_names;
    bool any() const;
    void add(const MergeReport& other);
    // "人物 2 人を追加・1 人を変更、書式 1 件を追加"; "" when no record came in.
    std::string counts_text() const;
    // One message for the window ("別の場所で変更された data.json を取り込みました。…"),
    // "" when nothing came in.
    std::string message() const;
};

struct Merged {
    Snapshot doc;
    MergeReport report;
};

// `ours` and `theirs` both descend from `base`. Parts that neither side
// changed are shared with `ours`.
Merged merge3(const Snapshot& base, const Snapshot& ours, const Snapshot& theirs);

namespace detail {
// One list of records by id: the list in `ours`'s order with the changes of
// `theirs` applied, outside additions appended in their order.
Json merge_records(const Json& base, const Json& ours, const Json& theirs, std::string_view kind,
                   MergeCounts3& counts, std::vector<std::string>& both_named);
} // namespace detail

} // namespace mf::document
