// Search, the three orders of the saved list, and duplicate detection.
#include "base/in_parts.h"
#include "base/text.h"
#include "core/model.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>

namespace mf::model {

namespace {

// Folding costs a normalisation and a case folding per call, and the saved
// list folds the same few thousand names on every keystroke. The memo is keyed
// by the text itself, so results are exactly those of the pure function. A
// small front table remembers where a text lived last time: the profiles of
// the open document keep their strings in place between keystrokes, so most
// lookups end after one comparison of the text instead of hashing it.
class TextMemo {
public:
    // Looks in the front table first, then in the map, and computes only when both miss. The
    // returned reference points into the map, whose entries stay put while it grows, so it holds
    // until a later call finds the map full and empties it. A caller that needs two results at
    // once, or one across many calls, must copy.
    template <class F> const std::string& get(std::string_view s, F compute) {
        Slot& slot = slots_[slot_of(s.data())];
        // The address alone proves nothing: the same memory may hold another text by now, so the
        // remembered key is compared as well.
        if (slot.ptr == s.data() && slot.key && std::string_view(*slot.key) == s)
            return *slot.value;
        auto it = map_.find(s);
        if (it == map_.end()) {
            if (map_.size() >= LIMIT) {
                map_.clear();
                std::fill(slots_.begin(), slots_.end(), Slot{});
            }
            // Reached with the map already emptied if it was full. The slots are wiped with it,
            // since their key and value pointers lead into the entries that went away.
            it = map_.emplace(std::string(s), compute(s)).first;
        }
        slot = {s.data(), &it->first, &it->second};
        return it->second;
    }

    // Entries that can be added before the memo empties itself.
    std::size_t room() const { return LIMIT - map_.size(); }

private:
    // The transparent hash, with std::equal_to<>, lets the map be searched by a string_view
    // without building a std::string for each lookup.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    struct Slot {
        const char* ptr = nullptr;
        const std::string* key = nullptr;
        const std::string* value = nullptr;
    };
    static constexpr std::size_t LIMIT = 1 << 18;
    static constexpr int SLOT_BITS = 17;
    static std::size_t slot_of(const char* p) {
        // The multiplication spreads nearby addresses and the shift keeps the top 17 bits, so the
        // result is below 131072, the length of slots_. Two texts that share a slot only displace
        // each other there; the map still has both.
        return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(p) * 0x9E3779B97F4A7C15ull) >>
                                        (64 - SLOT_BITS));
    }
    std::unordered_map<std::string, std::string, Hash, std::equal_to<>> map_;
    std::vector<Slot> slots_ = std::vector<Slot>(std::size_t{1} << SLOT_BITS);
};

// What the functions returning references give for a missing field or an empty text, so that no
// reference to a local is handed out.
const std::string EMPTY;

// Empty values give no text, but an empty array or object still goes through detail::text.
std::string fold_text_of(const Json& v) {
    if (detail::is_empty_value(v) && !v.is_array() && !v.is_object())
        return {};
    return detail::text(v);
}

// Returns the profile's own string where there is one, and otherwise a text made in `scratch`. The
// result therefore lives no longer than the profile or `scratch`, and the next call with the same
// `scratch` may overwrite it.
const std::string& field_ref(const Json& profile, const std::string& key, std::string& scratch) {
    if (profile.is_object()) {
        auto it = profile.find(key);
        if (it != profile.end()) {
            if (it->is_string())
                return it->get_ref<const std::string&>();
            scratch = fold_text_of(*it);
            return scratch;
        }
    }
    return EMPTY;
}

// The local scratch may end here because the result refers to the memo's copy or to EMPTY, not to
// the text that was folded.
const std::string& folded_field(const Json& profile, const std::string& key) {
    std::string scratch;
    return detail::fold(field_ref(profile, key, scratch));
}

} // namespace

// Each thread has a memo of its own, so no lock is taken. The reference lasts until a later fold
// on the same thread empties the memo.
const std::string& detail::fold(std::string_view s) {
    thread_local TextMemo memo;
    if (s.empty())
        return EMPTY;
    return memo.get(s, [](std::string_view t) { return text::fold(t); });
}

std::string detail::fold(const Json& v) {
    return detail::fold(std::string_view(fold_text_of(v)));
}

// Moves katakana to the hiragana 0x60 below, U+30A1 to U+3041 and U+30F6 to U+3096; other
// characters come back unchanged.
char32_t detail::kata(char32_t c) {
    return (c >= 0x30A1 && c <= 0x30F6) ? c - 0x60 : c;
}

// The order carries meaning: a profile that matches in several fields is reported with the first
// one's reason, and ProfileIndex uses places 0 and 1 as the full name and the nickname when it
// searches.
const std::vector<DupField>& detail::dup_fields() {
    static const std::vector<DupField> fields = {{"fullName", "同じ名前"},
                                                 {"nickname", "同じニックネーム"},
                                                 {"streamUrl", "同じ配信URL"},
                                                 {"xUrl", "同じXのURL"}};
    return fields;
}

// `folded_query` must already be folded. It may occur anywhere in the full name but must equal the
// whole nickname, so part of a nickname finds nothing. An empty query matches nobody, although an
// empty text would be found in every name.
bool matches(const Json& profile, std::string_view folded_query) {
    if (folded_query.empty())
        return false;
    static const std::string FULL = "fullName";
    static const std::string NICK = "nickname";
    if (folded_field(profile, FULL).find(folded_query) != std::string::npos)
        return true;
    const std::string& nick = folded_field(profile, NICK);
    return !nick.empty() && nick == folded_query;
}

Json search(const Json& profiles, std::string_view query) {
    Json out = Json::array();
    // A copy, not a reference: folding the profiles below could empty the memo that holds the
    // folded query.
    const std::string q = detail::fold(query);
    if (q.empty() || !profiles.is_array())
        return out;
    for (const Json& p : profiles)
        if (matches(p, q))
            out.push_back(p);
    return out;
}

Json match_nickname_exact(const Json& profiles, std::string_view query) {
    Json out = Json::array();
    const std::string q = detail::fold(query);
    if (q.empty() || !profiles.is_array())
        return out;
    static const std::string NICK = "nickname";
    for (const Json& p : profiles) {
        const std::string& nick = folded_field(p, NICK);
        if (!nick.empty() && nick == q)
            out.push_back(p);
    }
    return out;
}

namespace {

bool is_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Normalisation comes first because the kana step knows only the full-width range: half-width
// U+FF71 becomes U+30A2 under NFKC and only then U+3042. Names that differ just in width, kana or
// case thus get the same reading and sort together.
std::string reading_of(std::string_view name) {
    // ASCII is its own NFKC form, has no katakana and lowers by A-Z alone.
    if (is_ascii(name))
        return text::ascii_lower(name);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
    if (U_SUCCESS(status))
        u = nfkc->normalize(u, status);
    // Katakana to hiragana; the whole range is in the BMP, so UTF-16 units do.
    for (int32_t i = 0; i < u.length(); ++i) {
        // One unit replaces one unit, so the length the loop runs over does not change.
        const char16_t c = u.charAt(i);
        if (c >= 0x30A1 && c <= 0x30F6)
            u.setCharAt(i, static_cast<char16_t>(c - 0x60));
    }
    // The root locale keeps the order independent of the user's language; under Turkish rules "I"
    // would not lower to "i".
    u.toLower(icu::Locale::getRoot());
    std::string first;
    u.toUTF8String(first);
    return first;
}

// Kept apart from the memo in detail::fold, because the same name has a different result there and
// the text is the only key.
TextMemo& reading_memo() {
    thread_local TextMemo memo;
    return memo;
}

// The reading key's first element, remembered like folded texts.
const std::string& reading(std::string_view name) {
    if (name.empty())
        return EMPTY;
    return reading_memo().get(name, reading_of);
}

// Accepts a whole profile or a bare name. An object without fullName and a null both give the
// empty name, which has an empty reading and so sorts first.
std::string name_of(const Json& profile_or_name) {
    if (profile_or_name.is_object()) {
        auto it = profile_or_name.find("fullName");
        if (it != profile_or_name.end())
            return it->is_string() ? it->get<std::string>() : detail::text(*it);
        return {};
    }
    if (profile_or_name.is_string())
        return profile_or_name.get<std::string>();
    return profile_or_name.is_null() ? std::string() : detail::text(profile_or_name);
}

} // namespace

// The reading decides and the name as written breaks ties. `reading` is copied into `first` at
// once, so the pair does not depend on the memo.
std::pair<std::string, std::string> sort_key(const Json& profile_or_name) {
    std::string name = name_of(profile_or_name);
    std::string first = reading(name);
    return {std::move(first), std::move(name)};
}

// Any mode other than "created" and "recent" sorts by name. The list's own order counts as the
// order of creation, and "recent" is that order backwards.
Json sorted_profiles(const Json& profiles, std::string_view mode) {
    if (!profiles.is_array())
        return Json::array();
    if (mode == "created")
        return profiles;
    if (mode == "recent") {
        Json out = Json::array();
        for (auto it = profiles.rbegin(); it != profiles.rend(); ++it)
            out.push_back(*it);
        return out;
    }
    // Keys point at the names in the list and at the memo's readings; the
    // memo is copied from only when it could empty itself on the way.
    struct Keyed {
        const std::string* first;
        std::string_view name;
        std::size_t index;
    };
    const std::size_t n = profiles.size();
    // The memo empties itself only when a new text arrives while it is full, so with room for more
    // than n entries the loop below cannot trigger that. With 262000 entries there is room for
    // 144: a list of 100 keeps pointers into the memo, one of 200 copies its readings.
    const bool copy_readings = reading_memo().room() <= n;
    std::vector<std::string> readings(copy_readings ? n : 0);
    // Both vectors get their full length before the loop, because `keyed` holds pointers and views
    // into their strings; growing them on the way would leave those dangling.
    std::vector<std::string> made_names(n); // names that are not texts in place
    std::vector<Keyed> keyed;
    keyed.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Json& p = profiles[i];
        std::string_view name;
        if (p.is_string()) {
            name = p.get_ref<const std::string&>();
        } else if (auto it = p.find("fullName"); it != p.end() && it->is_string()) {
            name = it->get_ref<const std::string&>();
        } else {
            made_names[i] = name_of(p);
            name = made_names[i];
        }
        const std::string* first = &reading(name);
        if (copy_readings) {
            readings[i] = *first;
            first = &readings[i];
        }
        keyed.push_back({first, name, i});
    }
    // Compares the UTF-8 bytes of the reading, then of the name. Profiles equal in both keep their
    // order in the list.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (const int c = a.first->compare(*b.first); c != 0)
            return c < 0;
        return a.name < b.name;
    });
    Json out = Json::array();
    out.get_ref<Json::array_t&>().reserve(n);
    for (const auto& k : keyed)
        out.push_back(profiles[k.index]);
    return out;
}

// The NUL marks where the field name ends, so a field and value cannot run together into the key
// of another pair.
std::string DuplicateIndex::key(std::string_view field, std::string_view value) {
    std::string k(field);
    k.push_back('\0');
    k.append(value);
    return k;
}

// Positions are entered in ascending order under each key. Empty values are not entered, so two
// profiles that both lack a nickname are no duplicates of each other.
DuplicateIndex duplicate_index(const Json& profiles) {
    DuplicateIndex index;
    if (!profiles.is_array())
        return index;
    for (std::size_t i = 0; i < profiles.size(); ++i)
        for (const auto& f : detail::dup_fields()) {
            const std::string& v = folded_field(profiles[i], f.field);
            if (!v.empty())
                index.entries[DuplicateIndex::key(f.field, v)].push_back(i);
        }
    return index;
}

namespace {
// Only an id that is a string can match, and an empty `leave_out` leaves nobody out.
bool left_out(const Json& other, std::string_view leave_out) {
    if (leave_out.empty() || !other.is_object())
        return false;
    auto it = other.find("id");
    return it != other.end() && it->is_string() && it->get_ref<const std::string&>() == leave_out;
}
} // namespace

// Compares against every profile in turn, without an index. The profile itself is recognised by
// its address, which works only when `profile` is an element of `profiles`; for an edited copy the
// caller passes its id as `leave_out`. The hits point into `profiles` and last only as long as its
// elements stay where they are.
std::vector<DuplicateHit> detail::scan_duplicates(const Json& profile, const Json& profiles,
                                                  std::string_view leave_out) {
    std::vector<DuplicateHit> hits;
    if (!profiles.is_array())
        return hits;
    // Copies, because folding the other profiles may empty the memo these came from.
    std::vector<std::string> mine;
    for (const auto& f : detail::dup_fields())
        mine.push_back(folded_field(profile, f.field));
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        const Json& other = profiles[i];
        if (&other == &profile || left_out(other, leave_out))
            continue;
        for (std::size_t k = 0; k < detail::dup_fields().size(); ++k) {
            if (!mine[k].empty() && mine[k] == folded_field(other, detail::dup_fields()[k].field)) {
                hits.push_back({i, &other, detail::dup_fields()[k].reason});
                // One hit per profile, with the first matching field's reason.
                break;
            }
        }
    }
    return hits;
}

// Gives the same hits in the same order as the scan, provided the index was built from this list
// as it stands now.
std::vector<DuplicateHit> duplicate_hits(const Json& profile, const Json& profiles,
                                         std::string_view leave_out, const DuplicateIndex* index) {
    if (!index)
        return detail::scan_duplicates(profile, profiles, leave_out);
    std::vector<DuplicateHit> hits;
    if (!profiles.is_array())
        return hits;
    // Each other profile once, with the first field that finds it; the
    // matches are few, so they are gathered and sorted rather than marked
    // in a table as long as the list.
    struct Found {
        std::size_t position;
        std::size_t field;
    };
    std::vector<Found> found;
    const auto& fields = detail::dup_fields();
    for (std::size_t f = 0; f < fields.size(); ++f) {
        const std::string& v = folded_field(profile, fields[f].field);
        if (v.empty())
            continue;
        auto it = index->entries.find(DuplicateIndex::key(fields[f].field, v));
        if (it == index->entries.end())
            continue;
        for (std::size_t pos : it->second) {
            // A position past the end can come from an index made when the list was longer.
            if (pos >= profiles.size())
                continue;
            const Json& other = profiles[pos];
            if (&other == &profile || left_out(other, leave_out))
                continue;
            found.push_back({pos, f});
        }
    }
    // `found` is filled field by field, and the stable sort keeps that order within a position. If
    // field 0 finds position 7 and field 1 finds 3 and 7, the sorted pairs are (3,1), (7,0),
    // (7,1): position 3 is reported for field 1, and 7 once, for field 0.
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.position < b.position; });
    for (std::size_t i = 0; i < found.size(); ++i)
        if (i == 0 || found[i].position != found[i - 1].position)
            hits.push_back({found[i].position, &profiles[found[i].position], fields[found[i].field].reason});
    return hits;
}

} // namespace mf::model

namespace mf::model {

// ---- ProfileIndex -------------------------------------------------------------

namespace {

// text::fold and reading_of of a name that needs no trimming (as every
// stored name), from one NFKC pass instead of two. False, with nothing
// made, where that does not hold or ICU fails; the two are then made apart.
bool name_keys(const std::string& name, std::string& folded, std::string& reading) {
    // ASCII names are turned away too, since their reading needs no normalisation at all.
    if (name.empty() || is_ascii(name) || !text::is_trimmed(name))
        return false;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status))
        return false;
    icu::UnicodeString u = nfkc->normalize(
        icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size()))),
        status);
    if (U_FAILURE(status))
        return false;
    // A copy, since the loop below rewrites u for the reading, while the folded form must keep its
    // katakana.
    icu::UnicodeString f = u;
    f.foldCase(U_FOLD_CASE_DEFAULT);
    f.toUTF8String(folded);
    for (int32_t i = 0; i < u.length(); ++i) {
        const char16_t c = u.charAt(i);
        if (c >= 0x30A1 && c <= 0x30F6)
            u.setCharAt(i, static_cast<char16_t>(c - 0x60));
    }
    u.toLower(icu::Locale::getRoot());
    u.toUTF8String(reading);
    return true;
}

} // namespace

// Reads one profile and touches none of the index's tables, which is what lets `build` call it
// from several threads.
ProfileIndex::Keys ProfileIndex::keys_of(const Json& profile) {
    Keys k;
    std::string scratch;
    const auto& fields = detail::dup_fields();
    // A name that is a text gives its folded form and its reading together.
    bool named = false;
    if (auto it = profile.find("fullName"); it != profile.end() && it->is_string()) {
        named = true;
        k.name = it->get<std::string>();
        // On false both outputs are still untouched, so they are made separately here.
        if (!k.name.empty() && !name_keys(k.name, k.dup[0], k.reading)) {
            k.dup[0] = text::fold(k.name);
            k.reading = reading_of(k.name);
        }
    }
    // Place 0 is already filled when the name is a text; otherwise the full name goes through
    // field_ref like the other fields.
    for (std::size_t f = named ? 1 : 0; f < k.dup.size(); ++f) {
        // Folded once here, outside the memo: the index is what remembers them.
        const std::string& t = field_ref(profile, fields[f].field, scratch);
        if (!t.empty())
            k.dup[f] = text::fold(t);
    }
    if (!named) {
        k.name = name_of(profile);
        if (!k.name.empty())
            k.reading = reading_of(k.name);
    }
    if (profile.is_object())
        if (auto it = profile.find("id"); it != profile.end() && !it->is_null()) {
            // An id of another type is kept as text for lookups, but the flag stops left_out from
            // matching it, as in the version that reads the JSON.
            k.id_is_text = it->is_string();
            k.id = k.id_is_text ? it->get<std::string>() : text::text_of(*it);
        }
    return k;
}

// The field's place becomes one leading digit, so no separator is needed: place 1 with "abc" gives
// "1abc".
std::string ProfileIndex::table_key(std::size_t field, std::string_view value) {
    std::string key(1, static_cast<char>('0' + field));
    key.append(value);
    return key;
}

// Appends to the end of each list, so positions must be entered in ascending order; `replace` and
// first_duplicate_reason rely on sorted lists.
void ProfileIndex::enter(std::size_t position) {
    const Keys& k = keys_[position];
    for (std::size_t f = 0; f < k.dup.size(); ++f)
        if (!k.dup[f].empty())
            dup_[table_key(f, k.dup[f])].push_back(position);
    // try_emplace leaves an id that is already known alone, so `first` is the lowest position with
    // the same id. For ids a, b, a the values are 0, 1, 0.
    keys_[position].first = ids_.try_emplace(k.id, position).first->second;
}

void ProfileIndex::rebuild_tables() {
    dup_.clear();
    ids_.clear();
    for (std::size_t i = 0; i < keys_.size(); ++i)
        enter(i);
}

void ProfileIndex::clear() {
    forget_order();
    keys_.clear();
    dup_.clear();
    ids_.clear();
}

// The keys are made in parts, but the shared tables are filled afterwards by a single loop, which
// also gives the ascending order `enter` needs.
void ProfileIndex::build(const Json& profiles) {
    clear();
    if (!profiles.is_array())
        return;
    // The keys of each profile are made apart from the others' (folding and
    // readings, most of the work): for many people, by parts in threads.
    const std::size_t n = profiles.size();
    // Sized beforehand so that each part writes only its own elements and nothing moves in memory.
    keys_.resize(n);
    const auto make = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            keys_[i] = keys_of(profiles[i]);
    };
    const std::size_t parts = n < PARALLEL_KEYS_FROM ? 1 : thread_parts();
    // Rounded up so that the parts cover everyone. For 5 profiles in 4 parts the share is 2 and
    // the ranges are 0-2, 2-4, 4-5 and 5-5; the std::min calls keep the last ones inside the list.
    const std::size_t share = (n + parts - 1) / parts;
    try {
        run_in_parts(parts, [&](std::size_t t) { make(std::min(n, t * share), std::min(n, (t + 1) * share)); });
    } catch (...) {
        // An index with only some of its keys made would give wrong answers, so it is left empty.
        clear();
        throw;
    }
    dup_.reserve(keys_.size() * 3);
    ids_.reserve(keys_.size());
    for (std::size_t i = 0; i < keys_.size(); ++i)
        enter(i);
}

// The new profile must be the last of the list: it takes the highest position, which keeps the
// lists ascending.
void ProfileIndex::append(const Json& profile) {
    forget_order();
    keys_.push_back(keys_of(profile));
    enter(keys_.size() - 1);
}

void ProfileIndex::replace(std::size_t position, const Json& profile) {
    if (position >= keys_.size())
        return;
    forget_order();
    // Made before the tables change, so that an exception here leaves them matching the old keys.
    Keys fresh = keys_of(profile);
    Keys& old = keys_[position];
    // Other profiles may share the old or the new id, and then their `first` changes as well;
    // everything is entered anew instead of being patched.
    if (fresh.id != old.id) {
        old = std::move(fresh);
        rebuild_tables();
        return;
    }
    for (std::size_t f = 0; f < old.dup.size(); ++f) {
        if (old.dup[f] == fresh.dup[f])
            continue;
        if (!old.dup[f].empty()) {
            const auto it = dup_.find(table_key(f, old.dup[f]));
            if (it != dup_.end()) {
                auto& list = it->second;
                list.erase(std::remove(list.begin(), list.end(), position), list.end());
                if (list.empty())
                    dup_.erase(it);
            }
        }
        if (!fresh.dup[f].empty()) {
            auto& list = dup_[table_key(f, fresh.dup[f])];
            // Inserted in its sorted place: position 5 put into {2, 9} gives {2, 5, 9}.
            list.insert(std::lower_bound(list.begin(), list.end(), position), position);
        }
    }
    fresh.first = old.first; // the same id in the same place
    old = std::move(fresh);
}

// `positions` must be ascending and without repeats, because the walk compares each key only with
// the next one to drop. Erasing {1, 3} from five keeps 0, 2 and 4, which become 0, 1 and 2.
void ProfileIndex::erase(const std::vector<std::size_t>& positions) {
    if (positions.empty())
        return;
    forget_order();
    std::vector<Keys> kept;
    kept.reserve(keys_.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        if (next < positions.size() && positions[next] == i) {
            ++next;
            continue;
        }
        kept.push_back(std::move(keys_[i]));
    }
    keys_ = std::move(kept);
    // Every position after an erased one has shifted, so no list in the tables can be kept.
    rebuild_tables();
}

std::vector<std::size_t> ProfileIndex::search(std::string_view query) const {
    std::vector<std::size_t> out;
    // A reference is enough here: nothing is folded in the loop, so the memo cannot empty itself
    // meanwhile.
    const std::string& q = detail::fold(query);
    if (q.empty())
        return out;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        const Keys& k = keys_[i];
        // The same rule as in `matches`: part of the full name, or the whole nickname.
        if (k.dup[0].find(q) != std::string::npos || (!k.dup[1].empty() && k.dup[1] == q))
            out.push_back(i);
    }
    return out;
}

std::vector<std::size_t> ProfileIndex::match_nickname_exact(std::string_view query) const {
    std::vector<std::size_t> out;
    const std::string& q = detail::fold(query);
    if (q.empty())
        return out;
    for (std::size_t i = 0; i < keys_.size(); ++i)
        if (!keys_[i].dup[1].empty() && keys_[i].dup[1] == q)
            out.push_back(i);
    return out;
}

// `positions` should come in ascending order, as `search` returns them: "created" hands them back
// as they are, and "recent" merely reverses them.
std::vector<std::size_t> ProfileIndex::sorted(std::vector<std::size_t> positions,
                                              std::string_view mode) const {
    if (mode == "created")
        return positions;
    if (mode == "recent") {
        std::reverse(positions.begin(), positions.end());
        return positions;
    }
    if (!name_rank_.empty()) {
        // Ranks differ from each other and follow the stable order of the
        // texts over ascending positions: the same order as sorting these.
        std::sort(positions.begin(), positions.end(),
                  [this](std::size_t a, std::size_t b) { return name_rank_[a] < name_rank_[b]; });
        return positions;
    }
    // Without ranks the texts are compared directly, and equal ones keep the order they came in.
    std::stable_sort(positions.begin(), positions.end(),
                     [this](std::size_t a, std::size_t b) { return name_before(a, b); });
    return positions;
}

// Sorting everyone by name also fills the ranks, so later calls of `sorted` compare numbers
// instead of texts.
std::vector<std::size_t> ProfileIndex::all_sorted(std::string_view mode) const {
    if (mode != "created" && mode != "recent")
        return name_order();
    std::vector<std::size_t> all(keys_.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = i;
    return sorted(std::move(all), mode);
}

// The same order as sorted_profiles: reading first, then the name as written.
bool ProfileIndex::name_before(std::size_t a, std::size_t b) const {
    const Keys& ka = keys_[a];
    const Keys& kb = keys_[b];
    if (const int c = ka.reading.compare(kb.reading); c != 0)
        return c < 0;
    return ka.name < kb.name;
}

// Computed on first use and kept until forget_order. Although const, it writes the cached vectors
// without a lock, so calls from several threads must be kept apart by the caller.
const std::vector<std::size_t>& ProfileIndex::name_order() const {
    if (name_order_.size() != keys_.size()) {
        std::vector<std::size_t> order(keys_.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [this](std::size_t a, std::size_t b) { return name_before(a, b); });
        // The inverse of `order`: for {2, 0, 1} the ranks are {1, 2, 0}, so profile 2 comes first.
        std::vector<std::size_t> rank(order.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            rank[order[i]] = i;
        name_order_ = std::move(order);
        name_rank_ = std::move(rank);
    }
    return name_order_;
}

// Each change to the keys has to call this. `replace` leaves their number as it was, so the size
// check in name_order would not notice a changed name.
void ProfileIndex::forget_order() const {
    name_order_.clear();
    name_rank_.clear();
}

// When several profiles share an id, this gives the lowest position.
std::optional<std::size_t> ProfileIndex::position_of(std::string_view id) const {
    const auto it = ids_.find(std::string(id));
    if (it == ids_.end())
        return std::nullopt;
    return it->second;
}

bool ProfileIndex::left_out(std::size_t position, std::string_view leave_out) const {
    const Keys& k = keys_[position];
    return !leave_out.empty() && k.id_is_text && k.id == leave_out;
}

// `profiles` must be the list the index describes; one of another length gives no hits. The
// profile itself is skipped by position rather than by address.
std::vector<DuplicateHit> ProfileIndex::duplicate_hits(std::size_t position, const Json& profiles,
                                                       std::string_view leave_out) const {
    std::vector<DuplicateHit> hits;
    if (position >= keys_.size() || !profiles.is_array() || profiles.size() != keys_.size())
        return hits;
    struct Found {
        std::size_t position;
        std::size_t field;
    };
    std::vector<Found> found;
    const Keys& mine = keys_[position];
    for (std::size_t f = 0; f < mine.dup.size(); ++f) {
        if (mine.dup[f].empty())
            continue;
        const auto it = dup_.find(table_key(f, mine.dup[f]));
        if (it == dup_.end())
            continue;
        for (std::size_t pos : it->second)
            if (pos != position && !left_out(pos, leave_out))
                found.push_back({pos, f});
    }
    // Each other profile once, with the first field in table order.
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.position < b.position; });
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (i > 0 && found[i].position == found[i - 1].position)
            continue;
        hits.push_back(
            {found[i].position, &profiles[found[i].position], detail::dup_fields()[found[i].field].reason});
    }
    return hits;
}

// Gives the reason of the first hit duplicate_hits would return, without gathering the others.
std::string ProfileIndex::first_duplicate_reason(std::size_t position, std::string_view leave_out) const {
    if (position >= keys_.size())
        return {};
    // The first hit is the lowest position among the fields' first entries;
    // of fields that share it, the first in table order gives the reason.
    const Keys& mine = keys_[position];
    std::optional<std::size_t> best;
    std::size_t best_field = 0;
    for (std::size_t f = 0; f < mine.dup.size(); ++f) {
        if (mine.dup[f].empty())
            continue;
        const auto it = dup_.find(table_key(f, mine.dup[f]));
        if (it == dup_.end())
            continue;
        for (std::size_t pos : it->second) {
            if (pos == position || left_out(pos, leave_out))
                continue;
            // Strictly less, so the earlier field wins a tie. For position 5 with lists {5, 8},
            // {2, 5} and {2, 5} in fields 0 to 2, the best goes from 8 to 2 at field 1 and stays
            // there.
            if (!best || pos < *best) {
                best = pos;
                best_field = f;
            }
            // The list is ascending, so the first position that counts is this field's lowest.
            break;
        }
    }
    return best ? detail::dup_fields()[best_field].reason : std::string();
}

} // namespace mf::model
