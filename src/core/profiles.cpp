// Profile and Link records: one normalisation for every way in.
#include "base/text.h"
#include "core/model.h"

#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <type_traits>

namespace mf::model {

// Maps each core field to the keys it may arrive under, in order of preference: the canonical name
// stands first and wins when several are filled. The table lives as long as the process, so
// pointers into it stay valid.
const std::vector<std::pair<std::string, std::vector<std::string>>>& detail::aliases() {
    static const std::vector<std::pair<std::string, std::vector<std::string>>> aliases = {
        {"fullName", {"fullName", "full_name", "name", "表示名", "なまえ", "名前"}},
        {"nickname", {"nickname", "hiddenNickname", "nick", "handle", "よみ", "ニックネーム"}},
        {"platform", {"platform", "site", "service", "配信サイト"}},
        {"streamUrl", {"streamUrl", "stream_url", "url", "channel", "配信URL"}},
        {"xUrl", {"xUrl", "x_url", "twitter", "x", "X"}},
    };
    return aliases;
}

const std::vector<std::string> PROFILE_HINT_KEYS = [] {
    std::vector<std::string> k;
    for (const auto& [field, sources] : detail::aliases())
        for (const auto& s : sources)
            if (s != "x" && s != "X")
                k.push_back(s);
    std::sort(k.begin(), k.end()); // UTF-8 byte order is code point order
    k.erase(std::unique(k.begin(), k.end()), k.end());
    k.push_back("otherLinks");
    k.push_back("links");
    return k;
}();

// Texts from outside keep the program's line breaks (LF), so that a value
// that came with CR LF survives a CSV export and import unchanged.
std::string detail::text(const Json& v) {
    std::string t = text::text_of(v);
    return t.find('\r') == std::string::npos ? t : text::lf_breaks(t);
}

// Decides whether a value counts as not given, so that pick and first_text move on to the next
// key. Besides null and empty texts or containers, false and 0 count as empty; a text of blanks
// does not.
bool detail::is_empty_value(const Json& v) {
    switch (v.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return true;
    case Json::value_t::string:
        return v.get_ref<const std::string&>().empty();
    case Json::value_t::boolean:
        return !v.get<bool>();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return v == 0;
    case Json::value_t::array:
    case Json::value_t::object:
        return v.empty();
    default:
        return false;
    }
}

namespace {

// Null means that the field has no aliases; otherwise the pointer leads into the static table.
const std::vector<std::string>* sources_of(std::string_view field) {
    for (const auto& [f, sources] : detail::aliases())
        if (f == field)
            return &sources;
    return nullptr;
}

// One generator per thread, seeded on first use, so drawing needs no lock.
std::mt19937& rng() {
    thread_local std::mt19937 gen{std::random_device{}()};
    return gen;
}

std::string draw(std::string_view prefix, int n) {
    // Both bounds are inclusive, hence size() - 1.
    std::uniform_int_distribution<std::size_t> pick(0, detail::ID_CHARS.size() - 1);
    std::string id(prefix);
    for (int i = 0; i < n; ++i)
        id.push_back(detail::ID_CHARS[pick(rng())]);
    return id;
}

// Draws 7 characters until contains says the id is free. After 2000 collisions it falls back to 14
// characters, and that last id is not checked against the ones in use.
template <class Contains> std::string new_id_impl(Contains contains, std::string_view prefix) {
    for (int attempt = 0; attempt < 2000; ++attempt) {
        std::string id = draw(prefix, 7);
        if (!contains(id))
            return id;
    }
    return draw(prefix, 14);
}

// Blank as text: nothing but white space. Most texts start with a visible
// ASCII character, which settles it without looking further.
bool blank(std::string_view s) {
    // A front byte from 0x21 to 0x7E is visible ASCII. Spaces, control characters and the lead
    // bytes of longer UTF-8 sequences, such as those of a full-width space, go on to the full
    // test.
    if (!s.empty() && static_cast<unsigned char>(s.front()) > 0x20 &&
        static_cast<unsigned char>(s.front()) < 0x7F)
        return false;
    return text::is_blank(s);
}

} // namespace

// An empty value does not end the search: {"fullName": "", "name": "A"} gives "A". A field without
// aliases is looked up under its own name, and a value that is no object gives an empty text.
std::string detail::pick(const Json& map, std::string_view field) {
    if (!map.is_object())
        return {};
    const auto* sources = sources_of(field);
    if (!sources) {
        auto it = map.find(field);
        return it != map.end() && !detail::is_empty_value(*it) ? detail::text(*it) : std::string();
    }
    for (const auto& key : *sources) {
        auto it = map.find(key);
        if (it != map.end() && !detail::is_empty_value(*it))
            return detail::text(*it);
    }
    return {};
}

std::string new_id(const IdSet& in_use, std::string_view prefix) {
    return new_id_impl([&](const std::string& id) { return in_use.count(id) != 0; }, prefix);
}

// Builds a set on each call, so a caller that needs many ids does better to keep an IdSet and use
// the other overload.
std::string new_id(const std::vector<std::string>& in_use, std::string_view prefix) {
    const IdSet set(in_use.begin(), in_use.end());
    return new_id(set, prefix);
}

namespace {

// The n-th member of a map in its order (ordered_map keeps them in a vector
// but answers [] with keys).
template <class Map> auto& nth(Map& map, std::size_t n) {
    return *(map.begin() + static_cast<std::ptrdiff_t>(n));
}

// A value that is already its own text (trimmed, LF breaks only), so that
// normalising keeps it as it is.
bool is_own_text(const Json& v) {
    if (!v.is_string())
        return false;
    const auto& s = v.get_ref<const std::string&>();
    return s.find('\r') == std::string::npos && text::is_trimmed(s);
}

bool is_own_nonempty_text(const Json& v) {
    return is_own_text(v) && !v.get_ref<const std::string&>().empty();
}

// detail::text of a value that is let go afterwards: its string is taken
// instead of copied when it is already its own text.
std::string take_text(Json& v) {
    if (is_own_text(v))
        return std::move(v.get_ref<std::string&>());
    return detail::text(v);
}

// First non-empty value among the keys, as text, taken from the map.
std::string take_first_text(Json& map, std::initializer_list<std::string_view> keys) {
    for (auto k : keys) {
        auto it = map.find(k);
        if (it != map.end() && !detail::is_empty_value(*it))
            return take_text(*it);
    }
    return {};
}

} // namespace

Json normalize_link(Json&& raw) {
    std::string label;
    std::string url;
    if (raw.is_object()) {
        // A stored link is already in shape and stays where it is.
        const auto& map = raw.get_ref<const Json::object_t&>();
        if (map.size() == 2 && nth(map, 0).first == "label" && nth(map, 1).first == "url" &&
            is_own_nonempty_text(nth(map, 0).second) && is_own_nonempty_text(nth(map, 1).second))
            return std::move(raw);
        label = take_first_text(raw, {"label", "name", "title"});
        url = take_first_text(raw, {"url", "href", "link"});
    } else if (raw.is_array() && raw.size() >= 2) {
        label = take_text(raw[0]);
        url = take_text(raw[1]);
    } else {
        url = take_text(raw);
    }
    if (url.empty())
        return Json::object();
    if (label.empty()) {
        label = label_for(url);
        if (label.empty())
            label = "リンク";
    }
    Json link = Json::object();
    auto& map = link.get_ref<Json::object_t&>();
    map.reserve(2);
    map.emplace_back("label", std::move(label));
    map.emplace_back("url", std::move(url));
    return link;
}

Json normalize_link(const Json& raw) {
    return normalize_link(Json(raw));
}

Json normalize_links(Json&& raw) {
    if (raw.is_array()) {
        // Kept links are moved down over the dropped ones, in place.
        auto& items = raw.get_ref<Json::array_t&>();
        std::size_t kept = 0;
        for (Json& item : items) {
            Json link = normalize_link(std::move(item));
            if (!link.empty())
                items[kept++] = std::move(link);
        }
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(kept), items.end());
        return std::move(raw);
    }
    Json out = Json::array();
    auto add = [&out](Json&& item) {
        Json link = normalize_link(std::move(item));
        if (!link.empty())
            out.push_back(std::move(link));
    };
    if (raw.is_object()) {
        for (auto it = raw.begin(); it != raw.end(); ++it) {
            Json pair = Json::array();
            pair.push_back(it.key());
            pair.push_back(std::move(it.value()));
            add(std::move(pair));
        }
    } else if (raw.is_string()) {
        if (!text::is_blank(raw.get_ref<const std::string&>()))
            add(std::move(raw));
    }
    return out;
}

Json normalize_links(const Json& raw) {
    return normalize_links(Json(raw));
}

namespace {

const std::set<std::string, std::less<>>& dropped_keys() {
    static const std::set<std::string, std::less<>> dropped = {"links", "full_name", "stream_url", "x_url",
                                                               "hiddenNickname"};
    return dropped;
}

constexpr std::array<const char*, 5> TEXT_FIELDS = {"fullName", "nickname", "platform", "streamUrl", "xUrl"};

bool is_reading_alias(std::string_view key) {
    return std::find(READING_ALIASES.begin(), READING_ALIASES.end(), key) != READING_ALIASES.end();
}

// A record as normalising leaves it: the core keys first and in order, each
// already its own text, and nothing to drop or to rename. Such a record (any
// record the program wrote) is kept as it is.
bool is_normal(const Json& p, const IdSet& in_use) {
    const auto& map = p.get_ref<const Json::object_t&>();
    if (map.size() < CORE_KEYS.size())
        return false;
    for (std::size_t i = 0; i < CORE_KEYS.size(); ++i)
        if (nth(map, i).first != CORE_KEYS[i])
            return false;
    const Json& id = nth(map, 0).second;
    if (!is_own_nonempty_text(id) || in_use.count(id.get_ref<const std::string&>()))
        return false;
    for (std::size_t f = 0; f < TEXT_FIELDS.size(); ++f) {
        const Json& v = nth(map, 1 + f).second;
        if (!is_own_text(v))
            return false;
        // An empty field is filled from its other source keys, if any.
        if (v.get_ref<const std::string&>().empty() && !detail::pick(p, TEXT_FIELDS[f]).empty())
            return false;
    }
    if (nth(map, 3).second.get_ref<const std::string&>().empty()) // the platform falls back to YouTube
        return false;
    const Json& links = nth(map, 6).second;
    if (!links.is_array())
        return false;
    for (const Json& l : links) {
        if (!l.is_object())
            return false;
        const auto& link = l.get_ref<const Json::object_t&>();
        if (link.size() != 2 || nth(link, 0).first != "label" || nth(link, 1).first != "url" ||
            !is_own_nonempty_text(nth(link, 0).second) || !is_own_nonempty_text(nth(link, 1).second))
            return false;
    }
    bool reading = false;
    bool alias = false;
    for (std::size_t i = CORE_KEYS.size(); i < map.size(); ++i) {
        const auto& [key, value] = nth(map, i);
        if (dropped_keys().count(key) || (key == READING_KEY && !is_own_text(value)))
            return false;
        reading = reading || key == READING_KEY;
        alias = alias || (is_reading_alias(key) && !detail::is_empty_value(value));
    }
    // A reading under another name is still to be taken as the reading.
    return reading || !alias;
}

bool is_core_key(std::string_view key) {
    return std::find(CORE_KEYS.begin(), CORE_KEYS.end(), key) != CORE_KEYS.end();
}

} // namespace

Json normalize_profile(Json&& raw, const IdSet& in_use) {
    if (!raw.is_object()) {
        Json wrapped = Json::object();
        wrapped["fullName"] = detail::text(raw);
        raw = std::move(wrapped);
    } else if (is_normal(raw, in_use)) {
        return std::move(raw);
    }
    auto& source = raw.get_ref<Json::object_t&>();
    Json* links = nullptr;
    if (auto it = raw.find("otherLinks"); it != raw.end() && !it->is_null())
        links = &*it;
    else if (auto it2 = raw.find("links"); it2 != raw.end())
        links = &*it2;

    // A value goes over to the new record unless its key stays as well: an
    // alias such as "name" is kept beside the field it fills.
    auto take = [](const std::string& key, Json& v) {
        return is_core_key(key) || dropped_keys().count(key) ? take_text(v) : detail::text(v);
    };

    std::string id;
    if (auto it = raw.find("id"); it != raw.end())
        id = take_text(*it);
    if (id.empty() || in_use.count(id))
        id = new_id(in_use, "p");

    Json p = Json::object();
    auto& out = p.get_ref<Json::object_t&>();
    std::size_t extras = 0;
    for (const auto& [key, value] : source)
        extras += !is_core_key(key) && !dropped_keys().count(key);
    out.reserve(CORE_KEYS.size() + extras);
    out.emplace_back("id", std::move(id));
    for (const char* field : TEXT_FIELDS) {
        std::string t;
        for (const auto& key : *sources_of(field)) {
            auto it =
                std::find_if(source.begin(), source.end(), [&](const auto& e) { return e.first == key; });
            if (it != source.end() && !detail::is_empty_value(it->second)) {
                t = take(key, it->second);
                break;
            }
        }
        if (t.empty() && std::string_view(field) == "platform")
            t = "YouTube";
        out.emplace_back(field, std::move(t));
    }
    out.emplace_back("otherLinks", links ? normalize_links(std::move(*links)) : Json::array());
    // A record without a reading of its own takes the first of its other
    // names that holds one; the key it came from stays beside it, as other
    // aliases do.
    bool has_reading =
        std::any_of(source.begin(), source.end(), [](const auto& e) { return e.first == READING_KEY; });
    for (auto& [key, value] : source) {
        if (is_core_key(key) || dropped_keys().count(key))
            continue;
        // The reading is a text like the core fields, in the source's place.
        if (key == READING_KEY) {
            out.emplace_back(key, take_text(value));
            continue;
        }
        if (!has_reading && is_reading_alias(key) && !detail::is_empty_value(value)) {
            out.emplace_back(std::string(READING_KEY), text::trim(detail::text(value)));
            has_reading = true;
        }
        out.emplace_back(key, std::move(value));
    }
    return p;
}

Json normalize_profile(const Json& raw, const IdSet& in_use) {
    return normalize_profile(Json(raw), in_use);
}

// True when neither names, URLs nor links hold anything. An id, a platform or an extra key alone
// does not make a profile worth keeping.
bool is_empty(const Json& profile) {
    if (!profile.is_object())
        return true;
    for (const char* field : {"fullName", "nickname", "streamUrl", "xUrl"}) {
        auto it = profile.find(field);
        if (it == profile.end())
            continue;
        // A text is empty as text when it is blank; other values are told.
        if (it->is_string() ? !blank(it->get_ref<const std::string&>()) : !detail::text(*it).empty())
            return false;
    }
    auto links = profile.find("otherLinks");
    return links == profile.end() || detail::is_empty_value(*links);
}

namespace {

// One walk for both kinds of list: a list that is let go gives its records
// to the result instead of copying them.
template <class List, class Each>
void normalize_each(List& raw, Each&& each, std::vector<std::string>* warnings) {
    IdSet given;
    int skipped = 0;
    int renumbered = 0;
    for (auto& item : raw) {
        std::string noted;
        if (item.is_object())
            if (auto it = item.find("id"); it != item.end())
                noted = detail::text(*it);
        Json p;
        if constexpr (std::is_const_v<List>)
            p = normalize_profile(item, given);
        else
            p = normalize_profile(std::move(item), given);
        if (is_empty(p)) {
            ++skipped;
            continue;
        }
        const std::string& id = p["id"].template get_ref<const std::string&>();
        if (!noted.empty() && noted != id)
            ++renumbered;
        given.insert(id);
        each(p);
    }
    if (warnings) {
        if (skipped)
            warnings->push_back("中身が空の行を " + std::to_string(skipped) + " 件飛ばしました");
        if (renumbered)
            warnings->push_back("ID が重なっていた " + std::to_string(renumbered) +
                                " 件に新しい ID を振り直しました");
    }
}

} // namespace

void normalize_profiles_each(const Json& raw, const std::function<void(Json&)>& each,
                             std::vector<std::string>* warnings) {
    if (raw.is_array())
        normalize_each(raw, each, warnings);
}

Json normalize_profiles(const Json& raw, std::vector<std::string>* warnings) {
    Json out = Json::array();
    if (raw.is_array()) {
        out.get_ref<Json::array_t&>().reserve(raw.size());
        normalize_each(
            raw, [&out](Json& p) { out.push_back(std::move(p)); }, warnings);
    }
    return out;
}

Json normalize_profiles(Json&& raw, std::vector<std::string>* warnings) {
    if (!raw.is_array())
        return Json::array();
    // Each kept record moves down into the next free place of the same list.
    auto& items = raw.get_ref<Json::array_t&>();
    std::size_t kept = 0;
    normalize_each(
        items, [&](Json& p) { items[kept++] = std::move(p); }, warnings);
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(kept), items.end());
    return std::move(raw);
}

// Builds a profile from typed input, trimmed and with normalised URLs. The id is taken as given:
// an empty one stays empty and is not checked against others, unlike in normalize_profile.
Json make_profile(std::string_view full_name, std::string_view nickname, std::string_view platform,
                  std::string_view stream_url, std::string_view x_url, const Json& other_links,
                  std::string_view profile_id) {
    std::string plat = text::trim(platform);
    if (plat.empty())
        plat = "YouTube";
    Json p = Json::object();
    p["id"] = text::trim(profile_id);
    p["fullName"] = text::trim(full_name);
    p["nickname"] = text::trim(nickname);
    p["platform"] = plat;
    p["streamUrl"] = normalize_url(std::string(stream_url));
    p["xUrl"] = normalize_url(std::string(x_url));
    p["otherLinks"] = normalize_links(other_links);
    return p;
}

void set_reading(Json& profile, std::string_view reading) {
    if (!profile.is_object())
        return;
    std::string r = text::trim(reading);
    if (r.empty())
        profile.erase(std::string(READING_KEY));
    else
        profile[std::string(READING_KEY)] = std::move(r);
}

std::string profile_reading(const Json& profile) {
    if (!profile.is_object())
        return {};
    auto it = profile.find(std::string(READING_KEY));
    if (it == profile.end())
        return {};
    return it->is_string() ? text::trim(it->get_ref<const std::string&>()) : detail::text(*it);
}

// Returns the messages to show; an empty list means that the profile can be accepted.
std::vector<std::string> validate(const Json& profile) {
    std::vector<std::string> problems;
    if (!profile.is_object())
        return {"フルネームは必須です"};
    if (detail::text(profile.value("fullName", Json())).empty())
        problems.emplace_back("フルネームは必須です");
    if (auto links = profile.find("otherLinks"); links != profile.end() && links->is_array()) {
        for (const Json& l : *links) {
            if (!l.is_object())
                continue;
            if (!detail::text(l.value("url", Json())).empty() &&
                detail::text(l.value("label", Json())).empty()) {
                problems.emplace_back("その他リンクにリンク名がありません");
                // One message is enough, however many links lack a name.
                break;
            }
        }
    }
    return problems;
}

// Searches from the front and compares ids as texts only, so a numeric id does not match. The
// pointer leads into profiles and holds only until that array is changed.
const Json* find(const Json& profiles, std::string_view id) {
    if (!profiles.is_array())
        return nullptr;
    for (const Json& p : profiles)
        if (p.is_object())
            if (auto it = p.find("id");
                it != p.end() && it->is_string() && it->get_ref<const std::string&>() == id)
                return &p;
    return nullptr;
}

namespace {
// Reads one field for display without failing: a value that is no object, or a missing key, gives
// an empty text.
std::string field_text(const Json& profile, const char* key) {
    if (!profile.is_object())
        return {};
    auto it = profile.find(key);
    return it == profile.end() ? std::string() : detail::text(*it);
}
} // namespace

std::string display_name(const Json& profile) {
    std::string name = field_text(profile, "fullName");
    return name.empty() ? "(名前なし)" : name;
}

std::string summary_line(const Json& profile) {
    std::vector<std::string> parts;
    if (auto nick = field_text(profile, "nickname"); !nick.empty())
        parts.push_back("［" + nick + "］");
    // The site names where the stream is: without a stream link it is only
    // the stored default and is not shown.
    std::string url = field_text(profile, "streamUrl");
    if (!url.empty()) {
        const std::string plat = field_text(profile, "platform");
        parts.push_back(plat.empty() ? "-" : plat);
    } else {
        url = field_text(profile, "xUrl");
    }
    if (!url.empty())
        parts.push_back(url);
    std::size_t links = 0;
    if (profile.is_object())
        if (auto it = profile.find("otherLinks"); it != profile.end() && it->is_array())
            links = it->size();
    if (links)
        parts.push_back("＋" + std::to_string(links) + "件");
    if (parts.empty())
        return "-";
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += "  •  ";
        out += parts[i];
    }
    return out;
}

} // namespace mf::model
