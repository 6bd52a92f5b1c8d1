/*
 * Merges two descendants of one base Document part by part. merge3 starts from our side, looks at
 * each outside part that differs from the base and from ours, and takes it whole where ours still
 * equals the base. Where both sides moved, people, groups and templates go record by record
 * through merge_records, settings key by key and history entry by entry. The helpers fill a
 * MergeReport as they go, and its message turns the counts and names into text for the window. The
 * inputs are not modified: changes go into the copy in the result.
 */
#include "core/merge3.h"

#include "base/text.h"
#include "core/doc_schema.h"
#include "core/model.h"

#include <algorithm>
#include <map>

namespace mf::document {

namespace {

std::string id_of(const Json& record) {
    return text::field_text(record, "id");
}

// The first record of each id.
std::map<std::string, const Json*, std::less<>> by_id(const Json& list) {
    // The map points into the list instead of copying records, so the list must outlive the map
    // and stay unchanged. emplace keeps the entry already there, which is why the first record
    // wins over later ones with the same id; records without an id are left out.
    std::map<std::string, const Json*, std::less<>> out;
    if (list.is_array())
        for (const Json& r : list)
            if (std::string id = id_of(r); !id.empty())
                out.emplace(std::move(id), &r);
    return out;
}

const Json* find(const std::map<std::string, const Json*, std::less<>>& index, std::string_view id) {
    const auto it = index.find(id);
    return it == index.end() ? nullptr : it->second;
}

std::string prefix_of(std::string_view kind) {
    if (kind == "groups")
        return "g";
    if (kind == "templates")
        return "t";
    return "p";
}

// Falls back from the trimmed name to the nickname, for profiles only, and then to the id, so that
// a nameless record can still be pointed out in the message.
std::string display_name(const Json& record, std::string_view kind) {
    const std::string key = kind == "profiles" ? "fullName" : "name";
    std::string name = text::trim(text::field_text(record, key));
    if (name.empty() && kind == "profiles")
        name = text::trim(text::field_text(record, "nickname"));
    return name.empty() ? id_of(record) : name;
}

// The outside version of a record that both sides changed, under a new id
// and marked.
Json outside_version(Json record, std::string_view kind, model::IdSet& taken) {
    const std::string original = id_of(record);
    // `taken` must already hold the ids of all three lists, or the new id could meet a record of
    // any of them. Inserting it at once keeps the next outside version from getting the same one.
    const std::string id = model::new_id(taken, prefix_of(kind));
    taken.insert(id);
    record["id"] = id;
    if (kind == "profiles") {
        record[std::string(CONFLICT_MARK_KEY)] = original;
    } else {
        const std::string name = text::field_text(record, "name");
        // A name that already ends with the tail, from an earlier conflict, does not get it twice.
        if (!name.ends_with(CONFLICT_NAME_TAIL))
            record["name"] = name + std::string(CONFLICT_NAME_TAIL);
    }
    return record;
}

// Starts from our settings and moves only keys that we left as in the base. With base {a:1, b:1},
// ours {a:2, b:1} and theirs {a:3}, `a` stays 2 because we changed it, and `b` is erased because
// only the outside side dropped it: the result is {a:2} with `taken` set.
Json merge_settings(const Json& base, const Json& ours, const Json& theirs, bool& taken) {
    const Json empty = Json::object();
    const Json& b = base.is_object() ? base : empty;
    const Json& o = ours.is_object() ? ours : empty;
    const Json& t = theirs.is_object() ? theirs : empty;
    Json out = o;
    auto value = [](const Json& map, const std::string& key) -> const Json* {
        const auto it = map.find(key);
        return it == map.end() ? nullptr : &*it;
    };
    // Null pointers stand for an absent key: two absent ones are equal, while an absent key and a
    // key holding a JSON null differ. Deletions are therefore seen as changes.
    auto same = [](const Json* x, const Json* y) { return (!x && !y) || (x && y && *x == *y); };
    // Keys found only in the base are not collected: both sides dropped them, so they stay gone.
    std::vector<std::string> keys;
    for (auto it = o.begin(); it != o.end(); ++it)
        keys.push_back(it.key());
    for (auto it = t.begin(); it != t.end(); ++it)
        if (!o.contains(it.key()))
            keys.push_back(it.key());
    for (const std::string& key : keys) {
        const Json* bv = value(b, key);
        const Json* ov = value(o, key);
        const Json* tv = value(t, key);
        if (!same(ov, bv) || same(ov, tv))
            continue; // changed here, or the same on both sides
        taken = true;
        if (tv)
            out[key] = *tv;
        else
            out.erase(key);
    }
    return out;
}

Json merge_history(const Json& base, const Json& ours, const Json& theirs, bool& taken) {
    // When only one side moved, its list is taken as it stands, so a history cleared on that side
    // ends up cleared here too.
    if (ours == base) {
        taken = theirs != ours;
        return theirs;
    }
    if (theirs == base)
        return ours;
    // Both sides added entries (or one cleared them): the entries of both,
    // by time, without repeats.
    Json out = ours.is_array() ? ours : Json::array();
    if (theirs.is_array())
        for (const Json& e : theirs) {
            // An outside entry that the base also has is either in our list already or was removed
            // here, so adding it would undo that removal.
            const bool in_base = base.is_array() && std::find(base.begin(), base.end(), e) != base.end();
            if (!in_base && std::find(out.begin(), out.end(), e) == out.end()) {
                out.push_back(e);
                taken = true;
            }
        }
    // The times are compared as text, so the order is right only for a format whose text order is
    // its time order. The sort is stable: at equal times our entries stay before the outside ones.
    std::stable_sort(out.begin(), out.end(), [](const Json& a, const Json& b) {
        return text::field_text(a, "at") < text::field_text(b, "at");
    });
    // After the sort the front holds the smallest times, so the oldest entries are the ones to go.
    while (out.size() > doc_schema::HISTORY_MAX)
        out.erase(out.begin());
    return out;
}

void add_counts(std::string& out, std::string_view what, std::string_view unit, const MergeCounts3& c) {
    std::vector<std::string> bits;
    if (c.added)
        bits.push_back(std::to_string(c.added) + " " + std::string(unit) + "を追加");
    if (c.changed)
        bits.push_back(std::to_string(c.changed) + " " + std::string(unit) + "を変更");
    if (c.removed)
        bits.push_back(std::to_string(c.removed) + " " + std::string(unit) + "を削除");
    if (bits.empty())
        return;
    // The separator depends on what earlier calls wrote, so a kind without changes leaves no stray
    // mark between its neighbours.
    if (!out.empty())
        out += "、";
    out += std::string(what) + " ";
    for (std::size_t i = 0; i < bits.size(); ++i)
        out += (i ? "・" : "") + bits[i];
}

} // namespace

bool MergeReport::any() const {
    return profiles.any() || groups.any() || templates.any() || settings || history;
}

void MergeReport::add(const MergeReport& o) {
    for (auto [mine, theirs] : {std::pair{&profiles, &o.profiles}, std::pair{&groups, &o.groups},
                                std::pair{&templates, &o.templates}}) {
        mine->added += theirs->added;
        mine->changed += theirs->changed;
        mine->removed += theirs->removed;
        mine->both_changed += theirs->both_changed;
    }
    settings = settings || o.settings;
    history = history || o.history;
    both_changed_names.insert(both_changed_names.end(), o.both_changed_names.begin(),
                              o.both_changed_names.end());
}

std::string MergeReport::counts_text() const {
    std::string counts;
    add_counts(counts, "人物", "人", profiles);
    add_counts(counts, "組み合わせ", "件", groups);
    add_counts(counts, "書式", "件", templates);
    return counts;
}

std::string MergeReport::message() const {
    if (!any())
        return {};
    const std::string counts = counts_text();
    std::string out = "別の場所（同期やもう一台のパソコン）で変更された data.json を取り込みました。";
    if (!counts.empty())
        out += "\n取り込んだ変更: " + counts + "。";
    else if (settings || history)
        out += "\n取り込んだのは設定と履歴の変更です。";
    const long long both = profiles.both_changed + groups.both_changed + templates.both_changed;
    if (both > 0) {
        out += "\nこちらとあちらの両方で変わっていた " + std::to_string(both) +
               " 件は、両方の版を残しました（あちらの版は「外で変更された版」として並んでいます）。";
        std::string names;
        // At most five names are listed; a sixth or later one shows only as the closing word for
        // "and others".
        for (std::size_t i = 0; i < both_changed_names.size() && i < 5; ++i)
            names += (i ? "、" : "") + both_changed_names[i];
        if (!names.empty())
            out += "\n対象: " + names + (both_changed_names.size() > 5 ? " ほか" : "");
    }
    return out;
}

// Two passes. The first walks our list and settles each id we hold against the base and the
// outside record; the second walks the outside list for ids we do not hold. Our order is kept,
// then come outside additions, then the outside versions of records changed on both sides.
Json detail::merge_records(const Json& base, const Json& ours, const Json& theirs, std::string_view kind,
                           MergeCounts3& counts, std::vector<std::string>& both_named) {
    const auto b = by_id(base);
    const auto o = by_id(ours);
    const auto t = by_id(theirs);
    model::IdSet taken;
    for (const auto* index : {&b, &o, &t})
        for (const auto& [id, record] : *index)
            taken.insert(id);

    Json out = Json::array();
    std::vector<Json> both;
    if (ours.is_array())
        for (const Json& mine : ours) {
            const std::string id = id_of(mine);
            const Json* was = find(b, id);
            const Json* other = find(t, id);
            // Compares addresses, not contents: only the record that the index points at is
            // merged, so a later one with the same id, even an identical one, passes through
            // untouched.
            if (id.empty() || &mine != find(o, id)) {
                out.push_back(mine); // a repeat of an id: stays as it is
                continue;
            }
            if (!other) {
                // Being absent outside means deleted there only if the base had the record; an
                // unchanged one then goes. One edited here survives, so an edit wins over a
                // deletion.
                if (was && *was == mine) {
                    ++counts.removed; // deleted there, unchanged here
                    continue;
                }
                out.push_back(mine); // new here, or changed here and deleted there: kept
                continue;
            }
            // Either both sides agree, or the outside record is still the base one and the change
            // is ours alone. Nothing came in, so nothing is counted.
            if (*other == mine || (was && *other == *was)) {
                out.push_back(mine);
                continue;
            }
            if (was && *was == mine) {
                out.push_back(*other); // changed there only
                ++counts.changed;
                continue;
            }
            // Changed on both sides (or added on both under one id).
            out.push_back(mine);
            // Held back until both passes are done, so that a new id never lands among the records
            // being matched.
            both.push_back(outside_version(*other, kind, taken));
            ++counts.both_changed;
            both_named.push_back(display_name(mine, kind));
        }
    if (theirs.is_array())
        for (const Json& other : theirs) {
            const std::string id = id_of(other);
            // Ids that we hold were settled in the first pass. Outside records without an id, and
            // repeats of one, are not added.
            if (id.empty() || &other != find(t, id) || find(o, id))
                continue;
            const Json* was = find(b, id);
            if (was && *was == other)
                continue; // deleted here, unchanged there
            out.push_back(other);
            if (was)
                ++counts.changed; // changed there, deleted here: it comes back
            else
                ++counts.added;
        }
    for (Json& v : both)
        out.push_back(std::move(v));
    return out;
}

Merged merge3(const Snapshot& base, const Snapshot& ours, const Snapshot& theirs) {
    Merged m;
    m.doc = ours;
    MergeReport& r = m.report;
    for (const auto& [key, value] : theirs.parts()) {
        if (theirs.same(base, key) || theirs.same(ours, key))
            continue; // nothing came in for this part
        if (ours.same(base, key)) {
            // Changed there only: taken as it is.
            m.doc.set(key, value);
            if (key == "profiles" || key == "groups" || key == "templates") {
                MergeCounts3& c = key == "profiles" ? r.profiles : key == "groups" ? r.groups : r.templates;
                std::vector<std::string> unused;
                // Run only for its counts: the merged list is dropped, since the outside part has
                // already been taken whole. `unused` just fills the parameter for names.
                detail::merge_records(base[key], ours[key], theirs[key], key, c, unused);
            } else if (key == "settings") {
                r.settings = true;
            } else if (key == "history") {
                r.history = true;
            }
            continue;
        }
        if (key == "profiles" || key == "groups" || key == "templates") {
            MergeCounts3& c = key == "profiles" ? r.profiles : key == "groups" ? r.groups : r.templates;
            m.doc.set(key,
                      detail::merge_records(base[key], ours[key], theirs[key], key, c, r.both_changed_names));
        } else if (key == "settings") {
            m.doc.set(key, merge_settings(base[key], ours[key], theirs[key], r.settings));
        } else if (key == "history") {
            m.doc.set(key, merge_history(base[key], ours[key], theirs[key], r.history));
        }
        // Any other key changed on both sides keeps this side's value.
    }
    // A part that the outside side dropped while this side left it alone.
    for (const auto& [key, value] : ours.parts())
        if (!theirs.contains(key) && base.contains(key) && ours.same(base, key) && key != "schema" &&
            key != "app" && key != "savedAt") {
            // The part is removed by copying the others into a new Snapshot. The outer loop walks
            // `ours`, not m.doc, so replacing m.doc here does not disturb it, and several dropped
            // parts go one after another.
            Snapshot rebuilt;
            for (const auto& [k, v] : m.doc.parts())
                if (k != key)
                    rebuilt.set(k, v);
            m.doc = rebuilt;
        }
    return m;
}

} // namespace mf::document
