// Profile and Link records: one normalisation for every way in.
#include "base/text.h"
#include "core/model.h"

#include <algorithm>
#include <functional>
#include <random>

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

const std::vector<std::string>& PROFILE_HINT_KEYS() {
    // Built once, on first use. The single letters are left out, so a key of that kind alone does
    // not count as a hint.
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        for (const auto& [field, sources] : detail::aliases())
            for (const auto& s : sources)
                if (s != "x" && s != "X")
                    k.push_back(s);
        // unique only removes neighbours, so the sort has to come first. The two link keys are
        // appended afterwards, which means the list as a whole is not sorted.
        std::sort(k.begin(), k.end()); // UTF-8 byte order is code point order
        k.erase(std::unique(k.begin(), k.end()), k.end());
        k.push_back("otherLinks");
        k.push_back("links");
        return k;
    }();
    return keys;
}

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

// First non-empty value among the keys, as text.
std::string first_text(const Json& map, std::initializer_list<std::string_view> keys) {
    for (auto k : keys) {
        auto it = map.find(k);
        if (it != map.end() && !detail::is_empty_value(*it))
            return detail::text(*it);
    }
    return {};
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

// Accepts an object, a pair [label, url] or a bare URL. The result has both label and url filled,
// or is an empty object when there is no URL; normalize_links relies on that to drop the entry.
Json normalize_link(const Json& raw) {
    std::string label;
    std::string url;
    if (raw.is_object()) {
        label = first_text(raw, {"label", "name", "title"});
        url = first_text(raw, {"url", "href", "link"});
    } else if (raw.is_array() && raw.size() >= 2) {
        label = detail::text(raw[0]);
        url = detail::text(raw[1]);
    } else {
        url = detail::text(raw);
    }
    if (url.empty())
        return Json::object();
    // A missing label is derived from the URL, and a fixed word stands in when that gives nothing,
    // so a link never ends up without a name.
    if (label.empty()) {
        label = label_for(url);
        if (label.empty())
            label = "リンク";
    }
    Json link = Json::object();
    link.get_ref<Json::object_t&>().reserve(2);
    link["label"] = std::move(label);
    link["url"] = std::move(url);
    return link;
}

// Takes a list, a single text or an object, and gives an array of complete links in the same
// order. Other types, null among them, give an empty array.
Json normalize_links(const Json& raw) {
    Json out = Json::array();
    auto add = [&out](const Json& item) {
        Json link = normalize_link(item);
        if (!link.empty())
            out.push_back(std::move(link));
    };
    if (raw.is_object()) {
        for (auto it = raw.begin(); it != raw.end(); ++it)
            add(Json::array({it.key(), it.value()}));
    } else if (raw.is_string()) {
        if (!text::is_blank(raw.get_ref<const std::string&>()))
            add(raw);
    } else if (raw.is_array()) {
        for (const Json& item : raw) // read in place: a list is not copied first
            add(item);
    }
    return out;
}

// Builds a record in which the core fields come first and are always present, followed by the
// unknown keys of the source. in_use is only read: a caller that handles several records must add
// each id itself, as normalize_profiles_each does.
Json normalize_profile(const Json& raw, const IdSet& in_use) {
    // A record is read in place; only another value is wrapped first.
    Json wrapped;
    if (!raw.is_object())
        wrapped = Json{{"fullName", detail::text(raw)}};
    const Json& source = raw.is_object() ? raw : wrapped;
    // Points into source, so nothing is copied. A null otherLinks falls back to links, but an
    // empty list there is an answer and wins.
    const Json* links = nullptr;
    if (auto it = source.find("otherLinks"); it != source.end() && !it->is_null())
        links = &*it;
    else if (auto it2 = source.find("links"); it2 != source.end())
        links = &*it2;

    std::string id;
    if (auto it = source.find("id"); it != source.end())
        id = detail::text(*it);
    // An id that is missing, empty or already taken is replaced; the first record to use an id
    // keeps it.
    if (id.empty() || in_use.count(id))
        id = new_id(in_use, "p");

    Json p = Json::object();
    p.get_ref<Json::object_t&>().reserve(CORE_KEYS.size());
    p["id"] = id;
    for (const char* field : {"fullName", "nickname", "platform", "streamUrl", "xUrl"})
        p[field] = detail::pick(source, field);
    // Filled here for every record, which is why is_empty leaves the platform out of account.
    if (p["platform"].get_ref<const std::string&>().empty())
        p["platform"] = "YouTube";
    p["otherLinks"] = links ? normalize_links(*links) : Json::array();

    // Other spellings whose content has already moved into a core field. Without this list they
    // would be copied below as if they were unknown keys.
    static const std::set<std::string, std::less<>> dropped = {"links", "full_name", "stream_url", "x_url",
                                                               "hiddenNickname"};
    // Keys already set are skipped, so the raw value cannot overwrite the normalised one.
    for (auto it = source.begin(); it != source.end(); ++it) {
        if (p.contains(it.key()) || dropped.count(it.key()))
            continue;
        p[it.key()] = it.value();
    }
    return p;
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

// Hands over the records one at a time, so a caller need not hold the whole list. each gets a
// reference it may move from. Anything but an array yields nothing, not even a warning.
void normalize_profiles_each(const Json& raw, const std::function<void(Json&)>& each,
                             std::vector<std::string>* warnings) {
    if (!raw.is_array())
        return;
    IdSet given;
    int skipped = 0;
    int renumbered = 0;
    for (const Json& item : raw) {
        // The id as it came in, kept to tell a replaced id from one that was never given. With ids
        // "a", "a" and none, the second and third both get new ones, but only the second counts as
        // renumbered.
        std::string noted;
        if (item.is_object())
            if (auto it = item.find("id"); it != item.end())
                noted = detail::text(*it);
        Json p = normalize_profile(item, given);
        // Tested before the id is recorded, so a skipped row does not reserve its id and a later
        // record may still keep it.
        if (is_empty(p)) {
            ++skipped;
            continue;
        }
        const std::string& id = p["id"].get_ref<const std::string&>();
        if (!noted.empty() && noted != id)
            ++renumbered;
        // Must come before each(p): id refers into p, and the callback may move p away, as
        // normalize_profiles does.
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

Json normalize_profiles(const Json& raw, std::vector<std::string>* warnings) {
    Json out = Json::array();
    normalize_profiles_each(
        raw, [&out](Json& p) { out.push_back(std::move(p)); }, warnings);
    return out;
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

// Joins the parts that exist with a bullet: nickname, platform, one URL and the number of further
// links. The platform is always there, as "-" when empty, so the line is never blank. The xUrl
// appears only when there is no streamUrl.
std::string summary_line(const Json& profile) {
    std::vector<std::string> parts;
    if (auto nick = field_text(profile, "nickname"); !nick.empty())
        parts.push_back("［" + nick + "］");
    std::string plat = field_text(profile, "platform");
    parts.push_back(plat.empty() ? "-" : plat);
    std::string url = field_text(profile, "streamUrl");
    if (url.empty())
        url = field_text(profile, "xUrl");
    if (!url.empty())
        parts.push_back(url);
    std::size_t links = 0;
    if (profile.is_object())
        if (auto it = profile.find("otherLinks"); it != profile.end() && it->is_array())
            links = it->size();
    if (links)
        parts.push_back("＋" + std::to_string(links) + "件");
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The separator goes before every part but the first, so none is left at the end.
        if (i)
            out += "  •  ";
        out += parts[i];
    }
    return out;
}

} // namespace mf::model
