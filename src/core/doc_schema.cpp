// The Document format: reading JSON text with its tolerances, finding the
// profiles in any shape of input, normalising each record, and writing.
#include "core/doc_schema.h"

#include "base/text.h"
#include "core/errors.h"
#include "core/model.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace mf::doc_schema {

namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";
constexpr std::string_view UNNAMED = "名称未設定";
constexpr std::string_view OLD_STORAGE_KEYS[] = {"collabProfiles.v2", "collabProfiles"};

bool has_member(const Json& map, std::string_view key) {
    return map.is_object() && map.find(key) != map.end();
}

// Template texts and copied outputs keep their white space: a block usually
// ends with line breaks that matter.
std::string raw_text(const Json& v) {
    return v.is_string() ? v.get<std::string>() : model::detail::text(v);
}

bool starts_with_bom(std::string_view s) {
    return s.substr(0, BOM.size()) == BOM;
}

// Empty for the reader: nothing but white space and byte order marks.
bool only_space_and_boms(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const std::size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        const std::u32string c = text::to_u32(s.substr(i, len));
        if (c.size() != 1 || !(text::is_space(c[0]) || c[0] == U'\uFEFF'))
            return false;
        i += len;
    }
    return true;
}

// Where the string whose opening quote is at `open` ends: the first quote
// after it that follows an even run of backslashes (an odd run escapes it).
// npos when it stays open to the end.
std::size_t string_end(std::string_view s, std::size_t open) {
    std::size_t close = open;
    for (;;) {
        const void* q = std::memchr(s.data() + close + 1, '"', s.size() - close - 1);
        if (!q)
            return std::string_view::npos;
        close = static_cast<std::size_t>(static_cast<const char*>(q) - s.data());
        std::size_t run = 0;
        while (s[close - 1 - run] == '\\')
            ++run;
        if (run % 2 == 0)
            return close;
    }
}

// The parser itself does not recurse, but everything that later copies,
// compares, writes or walks the value does. So the text is measured first,
// in one pass that skips over strings, and refused before anything is built.
void check_depth(std::string_view s, int max_depth) {
    const std::size_t first = s.find_first_not_of(" \t\r\n");
    const int limit = first != std::string_view::npos && s[first] == '[' ? max_depth - 1 : max_depth;
    int depth = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"') {
            i = string_end(s, i);
            if (i == std::string_view::npos)
                return; // an open string to the end: nothing more to count
        } else if (c == '[' || c == '{') {
            if (++depth > limit) {
                // The place is worked out only for the message.
                const std::size_t line =
                    1 + static_cast<std::size_t>(std::count(s.begin(), s.begin() + i, '\n'));
                const std::size_t nl = s.rfind('\n', i);
                const std::size_t line_start = nl == std::string_view::npos ? 0 : nl + 1;
                throw ContentError(std::to_string(line) + " 行目 " + std::to_string(i - line_start + 1) +
                                   " 桁目あたり: 入れ子が深すぎます（" + std::to_string(limit) + " 段まで）");
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
}

} // namespace

namespace {

// The number that follows `key` in `text`, if any.
std::optional<std::size_t> number_after(std::string_view text, std::string_view key) {
    const auto at = text.find(key);
    if (at == std::string_view::npos)
        return std::nullopt;
    const char* first = text.data() + at + key.size();
    std::size_t n = 0;
    const auto [end, ec] = std::from_chars(first, text.data() + text.size(), n);
    if (ec != std::errc() || end == first)
        return std::nullopt;
    return n;
}

// Where the reader stopped and why, in the user's words. The reader says it
// in English ("parse error at line 3, column 7: syntax error while parsing
// object - unexpected ']'; expected string literal"); its place is kept (the
// column counts bytes, hence "あたり"), its cause told in a short phrase.
std::string reader_text(const Json::exception& e) {
    const std::string_view what = e.what();
    static const std::pair<std::string_view, std::string_view> causes[] = {
        {"unexpected end of input", "途中で終わっています"},
        {"expected end of input", "値のあとに余計なものがあります"},
        {"missing closing quote", "文字列の引用符 \" が閉じられていません"},
        {"ill-formed UTF-8", "UTF-8 として読めない文字があります"},
        {"control character", "文字列の中に改行などの制御文字がそのまま入っています"},
        {"surrogate", "\\u で書かれた文字が壊れています"},
        {"invalid string", "文字列の書き方が違います"},
        {"invalid number", "数の書き方が違います"},
        {"number overflow", "数が大きすぎます"},
        {"invalid BOM", "先頭の BOM（文字コードの印）が壊れています"},
        {"invalid literal", "JSON では使えない語があります（文字列は \" で囲みます）"},
    };
    std::string cause;
    for (const auto& [english, words] : causes) {
        if (what.find(english) != std::string_view::npos) {
            cause = words;
            break;
        }
    }
    if (cause.empty()) {
        // "unexpected ']'": a sign the reader did not expect there.
        constexpr std::string_view mark = "unexpected '";
        const auto at = what.find(mark);
        const auto from = at == std::string_view::npos ? at : at + mark.size();
        const auto close = from == std::string_view::npos ? from : what.find('\'', from);
        if (close != std::string_view::npos && close > from)
            cause = "ここに「" + text::sanitize_utf8(what.substr(from, close - from)) + "」は来られません";
        else
            cause = "JSON の書き方が違います";
    }
    const auto line = number_after(what, "at line ");
    const auto column = number_after(what, ", column ");
    if (!line || !column)
        return cause;
    return std::to_string(*line) + " 行目 " + std::to_string(*column) + " 桁目あたり: " + cause;
}

std::optional<Json> parse_or_absent(const std::string& s) {
    try {
        return detail::parse_json(text::trim(s));
    } catch (const ContentError&) {
        return std::nullopt;
    }
}

void warn(std::vector<std::string>* warnings, std::string text) {
    if (warnings)
        warnings->push_back(std::move(text));
}

std::string taken_or_new(std::string id, model::IdSet& taken, std::string_view prefix) {
    if (id.empty() || taken.count(id))
        id = model::new_id(taken, prefix);
    taken.insert(id);
    return id;
}

// A count is kept only when its text is plain decimal digits.
Json count_of(const Json& v) {
    const std::string s = model::detail::text(v);
    if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || end != s.data() + s.size())
        return 0; // beyond any real count
    return n;
}

std::string cut_to_chars(const std::string& s, std::size_t max_chars) {
    std::u32string u = text::to_u32(s);
    u.resize(max_chars);
    return text::to_utf8(u);
}

} // namespace

Json default_settings() {
    Json s = Json::object();
    s["activeTemplateId"] = model::detail::text(member(model::default_template(), "id"));
    s["sortMode"] = "name";
    return s;
}

Json blank_doc() {
    Json doc = Json::object();
    doc["schema"] = SCHEMA;
    doc["app"] = std::string(APP_TITLE);
    doc["savedAt"] = "";
    doc["profiles"] = Json::array();
    doc["groups"] = Json::array();
    doc["templates"] = Json::array();
    doc["settings"] = default_settings();
    doc["history"] = Json::array();
    return doc;
}

bool looks_like_profiles(const Json& value) {
    if (!value.is_array())
        return false;
    if (value.empty())
        return true;
    const auto& hints = model::PROFILE_HINT_KEYS;
    for (const Json& item : value) {
        if (!item.is_object())
            continue;
        for (const std::string& key : hints)
            if (item.find(key) != item.end())
                return true;
    }
    return false;
}

Json detail::parse_json(std::string_view text, int max_depth) {
    check_depth(text, max_depth);
    try {
        return Json::parse(text.data(), text.data() + text.size());
    } catch (const Json::exception& e) {
        // Syntax errors, and numbers beyond the range of a double (1e400),
        // which JSON cannot write back.
        throw ContentError(reader_text(e));
    }
}

Json decode_json(std::string_view input) {
    // A document starts and ends with a bracket: then there is nothing to
    // trim, and the text is read where it is instead of being copied.
    std::string trimmed;
    std::string_view text = input;
    if (input.empty() || (input.front() != '{' && input.front() != '[') ||
        (input.back() != '}' && input.back() != ']')) {
        trimmed = text::trim(input);
        text = trimmed;
    }
    std::string_view rest = text;
    while (starts_with_bom(rest))
        rest.remove_prefix(BOM.size());
    if (only_space_and_boms(rest))
        throw ContentError("中身が空です");
    Json value = detail::parse_json(rest);
    if (value.is_string()) {
        // A Document kept as a JSON string inside JSON; one level only.
        value = detail::parse_json(text::trim(value.get_ref<const std::string&>()));
    }
    return value;
}

namespace {

// Where the profiles of a value are: in the value itself (`in`), or in a
// list parsed from one of its texts (`parsed`); neither when there are none.
struct FoundProfiles {
    const Json* in = nullptr;
    std::optional<Json> parsed;
    explicit operator bool() const { return in || parsed; }
    const Json& list() const { return in ? *in : *parsed; }
};

FoundProfiles find_profiles(const Json& value, std::vector<std::string>* warnings) {
    FoundProfiles out;
    if (looks_like_profiles(value)) {
        out.in = &value;
        return out;
    }
    if (!value.is_object())
        return out;

    if (const Json& p = member(value, "profiles"); looks_like_profiles(p)) {
        out.in = &p;
        return out;
    }

    for (std::string_view key : {"collabProfiles.v2", "collabProfiles", "data", "items", "list"}) {
        auto it = value.find(key);
        if (it == value.end())
            continue;
        if (it->is_string()) {
            if (auto parsed = parse_or_absent(it->get_ref<const std::string&>());
                parsed && looks_like_profiles(*parsed)) {
                out.parsed = std::move(parsed);
                return out;
            }
        } else if (looks_like_profiles(*it)) {
            out.in = &*it;
            return out;
        }
    }

    for (auto it = value.begin(); it != value.end(); ++it) {
        auto note = [&] { return "「" + it.key() + "」の中からデータを取り出しました"; };
        if (it->is_string()) {
            const std::string trimmed = text::trim(it->get_ref<const std::string&>());
            if (trimmed.empty() || trimmed.front() != '[')
                continue;
            auto parsed = parse_or_absent(trimmed);
            if (parsed && looks_like_profiles(*parsed)) {
                warn(warnings, note());
                out.parsed = std::move(parsed);
                return out;
            }
        } else if (looks_like_profiles(*it)) {
            warn(warnings, note());
            out.in = &*it;
            return out;
        }
    }
    return out;
}

} // namespace

std::optional<Json> extract_profiles(const Json& value, std::vector<std::string>* warnings) {
    FoundProfiles found = find_profiles(value, warnings);
    if (found.parsed)
        return std::move(found.parsed);
    if (found.in)
        return *found.in;
    return std::nullopt;
}

Json norm_groups(const Json& raw, [[maybe_unused]] std::vector<std::string>* warnings) {
    Json out = Json::array();
    if (!raw.is_array())
        return out;
    model::IdSet taken;
    for (const Json& item : raw) {
        if (!item.is_object())
            continue;
        const std::string name = model::detail::text(member(item, "name"));
        const Json* ids = &member(item, "member_ids");
        if (ids->is_null())
            ids = &member(item, "memberIds");
        Json members = Json::array();
        model::IdSet seen;
        if (ids->is_array()) {
            for (const Json& e : *ids) {
                std::string id = model::detail::text(e);
                if (id.empty() || !seen.insert(id).second)
                    continue;
                members.push_back(std::move(id));
            }
        }
        if (name.empty() && members.empty())
            continue;
        Json g = Json::object();
        g["id"] = taken_or_new(model::detail::text(member(item, "id")), taken, "g");
        g["name"] = name.empty() ? std::string(UNNAMED) : name;
        g["member_ids"] = std::move(members);
        out.push_back(std::move(g));
    }
    return out;
}

Json norm_templates(const Json& raw, [[maybe_unused]] std::vector<std::string>* warnings) {
    Json out = Json::array();
    if (!raw.is_array())
        return out;
    std::string default_format = raw_text(member(model::default_template(), "link_format"));
    if (default_format.empty())
        default_format = "{label}: {url}";
    model::IdSet taken;
    for (const Json& item : raw) {
        if (!item.is_object())
            continue;
        const Json* block = &member(item, "block");
        if (block->is_null())
            block = &member(item, "body");
        if (block->is_null())
            continue;
        std::string name = raw_text(member(item, "name"));
        std::string link_format = raw_text(member(item, "link_format"));
        Json t = Json::object();
        t["id"] = taken_or_new(model::detail::text(member(item, "id")), taken, "t");
        t["name"] = name.empty() ? std::string(UNNAMED) : std::move(name);
        t["header"] = raw_text(member(item, "header"));
        t["block"] = raw_text(*block);
        t["footer"] = raw_text(member(item, "footer"));
        t["link_format"] = link_format.empty() ? default_format : std::move(link_format);
        // Where the text is pasted: kept only when it is not the YouTube
        // description that every template without it means.
        if (const model::Site site = model::site_of(item); site != model::Site::YouTube)
            t[std::string(model::TARGET_KEY)] = std::string(model::site_key(site));
        out.push_back(std::move(t));
    }
    return out;
}

namespace {

// One walk for both: the texts of a history that is let go are taken, not
// copied (an entry may hold 20 000 characters).
template <class List> Json norm_history_of(List& raw) {
    Json out = Json::array();
    if (!raw.is_array())
        return out;
    std::deque<Json> kept;
    for (auto& item : raw) {
        if (!item.is_object())
            continue;
        std::string text;
        if constexpr (std::is_const_v<List>) {
            text = raw_text(member(item, "text"));
        } else {
            auto it = item.find("text");
            if (it != item.end())
                text = it->is_string() ? std::move(it->template get_ref<std::string&>()) : raw_text(*it);
        }
        if (text.empty())
            continue;
        const bool cut = text::char_count(text) > HISTORY_TEXT_MAX;
        if (cut)
            text = cut_to_chars(text, HISTORY_TEXT_MAX);
        Json e = Json::object();
        e["at"] = model::detail::text(member(item, "at"));
        e["count"] = count_of(member(item, "count"));
        e["text"] = std::move(text);
        if (cut || member(item, "truncated") == true)
            e["truncated"] = true;
        kept.push_back(std::move(e));
        if (kept.size() > HISTORY_MAX)
            kept.pop_front();
    }
    for (Json& e : kept)
        out.push_back(std::move(e));
    return out;
}

} // namespace

Json norm_history(const Json& raw) {
    return norm_history_of(raw);
}

Json norm_history(Json&& raw) {
    return norm_history_of(raw);
}

namespace {

// Everything of a normalised Document but its profiles, which stay empty.
// A value that is let go gives its settings, history and other keys to the
// Document instead of copying them.
template <class Value> Json normalize_parts(Value& value) {
    constexpr bool TAKE = !std::is_const_v<Value>;
    Json doc = blank_doc();
    if (!value.is_object())
        return doc;
    doc["groups"] = norm_groups(member(value, "groups"));
    doc["templates"] = norm_templates(member(value, "templates"));
    if constexpr (TAKE) {
        if (auto it = value.find("history"); it != value.end())
            doc["history"] = norm_history(std::move(*it));
        else
            doc["history"] = norm_history(Json());
    } else {
        doc["history"] = norm_history(member(value, "history"));
    }
    if (auto settings = value.find("settings"); settings != value.end() && settings->is_object()) {
        Json s = default_settings();
        for (auto it = settings->begin(); it != settings->end(); ++it) {
            if constexpr (TAKE)
                s[it.key()] = std::move(it.value());
            else
                s[it.key()] = it.value();
        }
        doc["settings"] = std::move(s);
    }
    for (auto it = value.begin(); it != value.end(); ++it) {
        const std::string& key = it.key();
        if (has_member(doc, key) || key == OLD_STORAGE_KEYS[0] || key == OLD_STORAGE_KEYS[1])
            continue;
        if constexpr (TAKE)
            doc[key] = std::move(it.value());
        else
            doc[key] = it.value();
    }
    return doc;
}

const Json& no_profiles() {
    static const Json none = Json::array();
    return none;
}

} // namespace

Json normalize_doc(const Json& value, std::vector<std::string>* warnings) {
    const FoundProfiles found = find_profiles(value, warnings);
    if (!found)
        warn(warnings, "プロフィールの配列が見つかりませんでした");
    Json profiles = model::normalize_profiles(found ? found.list() : no_profiles(), warnings);
    Json doc = normalize_parts(value);
    doc["profiles"] = std::move(profiles);
    return doc;
}

Json normalize_doc(Json&& value, std::vector<std::string>* warnings) {
    FoundProfiles found = find_profiles(value, warnings);
    if (!found)
        warn(warnings, "プロフィールの配列が見つかりませんでした");
    // The list is taken when the rest of the Document leaves its place
    // unread: the value itself, or its "profiles" or old storage keys. A
    // list found under any other key is kept there as well, so it is copied.
    bool take = found.parsed || found.in == &value;
    if (found.in && value.is_object())
        for (std::string_view key : {std::string_view("profiles"), OLD_STORAGE_KEYS[0], OLD_STORAGE_KEYS[1]})
            if (auto it = value.find(key); it != value.end() && &*it == found.in)
                take = true;
    Json profiles;
    if (!found)
        profiles = Json::array();
    else if (!take)
        profiles = model::normalize_profiles(found.list(), warnings);
    else if (found.parsed)
        profiles = model::normalize_profiles(std::move(*found.parsed), warnings);
    else
        profiles = model::normalize_profiles(std::move(*const_cast<Json*>(found.in)), warnings);
    Json doc = normalize_parts(value); // a list taken from the value itself left null: a blank Document

    doc["profiles"] = std::move(profiles);
    return doc;
}

namespace {

// The text of the normalised parts of `value` but its profiles, with
// `list` written in the profiles' place: record by record, each normalised
// first unless `normalised` says the list is so already. `*clean` tells
// whether normalising changed nothing (always true for a list taken as it is).
std::string dump_with_list(const Json& value, const Json& list, bool normalised, const Json& overrides,
                           std::size_t* people, bool* clean) {
    Json doc = normalize_parts(value);
    if (overrides.is_object())
        for (auto it = overrides.begin(); it != overrides.end(); ++it)
            doc[it.key()] = it.value();
    const std::string rest = dump_doc(doc);
    // The keys before the profiles hold one-line values, so the first such
    // line is the profiles' own.
    constexpr std::string_view slot = "\n  \"profiles\": []";
    const std::size_t at = rest.find(slot);
    if (at == std::string::npos) { // cannot be; written the plain way then
        doc["profiles"] = normalised ? list : model::normalize_profiles(list);
        if (people)
            *people = doc["profiles"].size();
        if (clean)
            *clean = false;
        return dump_doc(doc);
    }
    // Each profile is written in turn, indented as dump_doc indents it
    // inside the Document.
    std::string text;
    text.reserve(rest.size() + 512 * list.size());
    text.append(rest, 0, at + slot.size() - 2);
    std::size_t count = 0;
    const auto write = [&](const Json& p) {
        text.append(count++ ? ",\n    " : "[\n    ");
        nlohmann::detail::serializer<Json> writer(nlohmann::detail::output_adapter<char>(text), ' ',
                                                  Json::error_handler_t::replace);
        writer.dump(p, true, false, 2, 4);
    };
    bool same = true;
    if (normalised && list.is_array()) {
        for (const Json& p : list)
            write(p);
    } else {
        // Normalised one by one and let go.
        model::normalize_profiles_each(list, [&](Json& p) {
            if (same && (count >= list.size() || list[count] != p))
                same = false;
            write(p);
        });
        same = same && list.is_array() && count == list.size();
    }
    text.append(count ? "\n  ]" : "[]");
    text.append(rest, at + slot.size(), std::string::npos);
    if (people)
        *people = count;
    if (clean)
        *clean = same;
    return text;
}

} // namespace

std::string dump_normalized(const Json& value, const Json& overrides, std::size_t* people) {
    const FoundProfiles found = find_profiles(value, nullptr);
    return dump_with_list(value, found ? found.list() : no_profiles(), false, overrides, people, nullptr);
}

std::string dump_parts(const Json& rest, const Json& profiles, bool normalised, const Json& overrides,
                       std::size_t* people, bool* clean) {
    return dump_with_list(rest, profiles, normalised, overrides, people, clean);
}

std::string dump_doc(const Json& doc) {
    // Broken UTF-8 can only come from inside the program; it is written as
    // U+FFFD rather than refusing the whole save.
    return doc.dump(2, ' ', false, Json::error_handler_t::replace);
}

} // namespace mf::doc_schema
