/*
 * Renders a list of person profiles through a user's template into one text, checks templates for
 * mistakes, and offers all this to callers by name through a component table. A text is split into
 * lines and tokenised into plain text, placeholders and optional groups, then filled from a map of
 * values. render fills header and footer from values about the whole list and the block once per
 * person, after rendering that person's links with the link format. Empty values remove the group
 * or line they stand in. The checks read keys with the same tokenizer as rendering, and the
 * component is built once, on first use.
 */
#include "features/template/template.h"

#include "base/text.h"
#include "features/platforms/platforms.h"
#include "features/template/sites.h"

#include <QDate>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <unordered_set>

namespace mf::tpl {

namespace {

// Stands in for values that are not a map, so that lookups find no key and placeholders are
// printed in braces. It is static because callers keep a reference to it.
const Json& empty_object() {
    static const Json obj = Json::object();
    return obj;
}

// Person values are used as they stand (the profile normaliser already
// trimmed them); only values of another kind go through text_of.
std::string value_text(const Json& v) {
    if (v.is_string())
        return v.get<std::string>();
    return text::text_of(v);
}

// Lone CRs count as line ends for rendering, so old Mac text still splits.
// The views point into `s`.
std::vector<std::string_view> split_lines(std::string_view s, bool lone_cr_breaks) {
    // Line ends are dropped from the views. A text with n breaks gives n + 1 lines, so an empty
    // text gives one empty line and a final newline gives an empty last line.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\n') {
            lines.push_back(s.substr(start, i - start));
            start = i + 1;
        } else if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
            lines.push_back(s.substr(start, i - start));
            // Skips the newline of the pair. The CRLF test must stay ahead of the lone CR test, or
            // each CRLF would yield an extra empty line.
            start = ++i + 1;
        } else if (s[i] == '\r' && lone_cr_breaks) {
            lines.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    lines.push_back(s.substr(start));
    return lines;
}

// Values of one rendering; `links` overrides the value of {links} while a
// line is repeated per link.
struct Lookup {
    // Holds a reference and a pointer only; both targets must outlive the rendering of the line.
    const Json& values;
    const std::string* links = nullptr;
};

// Appends to `out` and only ever raises `saw_empty`, so the caller must start it at false. What an
// empty value removes is decided by the caller: put_line drops the line, the group case below
// drops the group.
void render_tokens(const std::vector<Token>& tokens, const Lookup& lk, std::string& out, bool& saw_empty) {
    for (const Token& t : tokens) {
        switch (t.kind) {
        case Token::Text:
            out += t.text;
            break;
        case Token::Ph: {
            // The override comes before the map, because the map's own "links" holds all links
            // joined together.
            if (lk.links && t.text == "links") {
                out += *lk.links;
                saw_empty = saw_empty || lk.links->empty();
                break;
            }
            const auto it = lk.values.find(t.text);
            // An unknown key does not count as empty, so its line or group stays visible.
            if (it == lk.values.end()) {
                // Unknown keys go out as typed so the user sees the mistake.
                out += '{';
                out += t.text;
                out += '}';
                break;
            }
            const std::string v = value_text(*it);
            saw_empty = saw_empty || v.empty();
            out += v;
            break;
        }
        case Token::Group: {
            // A group is rendered into its own buffer, since text before the empty value may
            // already have been written. Its flag stays local: "{fullName}[ ({nickname})]" without
            // a nickname still prints the name.
            std::string inner;
            bool inner_empty = false;
            render_tokens(t.inner, lk, inner, inner_empty);
            if (!inner_empty)
                out += inner;
            break;
        }
        }
    }
}

// Looks inside groups as well, so a line whose {links} stands in a group is also repeated per
// link.
bool uses_key(const std::vector<Token>& tokens, std::string_view key) {
    for (const Token& t : tokens) {
        if (t.kind == Token::Ph && t.text == key)
            return true;
        if (t.kind == Token::Group && uses_key(t.inner, key))
            return true;
    }
    return false;
}

// Keys keep the order of their first use. `seen` is shared with the recursive calls, so a key used
// both inside and outside a group is listed once.
void collect_keys(const std::vector<Token>& tokens, std::vector<std::string>& keys,
                  std::unordered_set<std::string>& seen) {
    for (const Token& t : tokens) {
        if (t.kind == Token::Ph && seen.insert(t.text).second)
            keys.push_back(t.text);
        else if (t.kind == Token::Group)
            collect_keys(t.inner, keys, seen);
    }
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += sep;
        out += parts[i];
    }
    return out;
}

// Takes links that are already rendered, which lets render compile the link format once for all
// people.
Json person_values_with(const Json& profile, int index, const std::vector<std::string>& links) {
    Json v = Json::object();
    // Each key goes into the map for every person, because render_tokens prints an absent key in
    // braces, whereas an empty value removes its line or group.
    for (const char* key : {"fullName", "nickname", "platform", "streamUrl", "xUrl"})
        v[key] = text::field_raw(profile, key);
    // get_ref needs these two entries to hold strings already, so the loop above has to run first.
    v["xHandle"] = platforms::handle_of(v["xUrl"].get_ref<const std::string&>());
    v["youtubeHandle"] = platforms::youtube_handle_of(v["streamUrl"].get_ref<const std::string&>());
    v["links"] = join(links, "\n");
    v["index"] = std::to_string(index);
    return v;
}

// The texts as given, with no defaults filled in. render replaces an empty block and link format,
// while check_template wants to see them empty.
struct Fields {
    std::string header, block, footer, link_format;
};

// A bare text is the block of an otherwise empty template; anything that is
// neither a text nor a map counts as absent.
Fields fields_of(const Json& tmpl) {
    Fields f;
    if (tmpl.is_string()) {
        f.block = tmpl.get<std::string>();
    } else if (tmpl.is_object()) {
        f.header = text::field_raw(tmpl, "header");
        f.block = text::field_raw(tmpl, "block");
        f.footer = text::field_raw(tmpl, "footer");
        f.link_format = text::field_raw(tmpl, "link_format");
    }
    return f;
}

// The counts are taken after doubled brackets have been removed, so escapes do not show up in the
// numbers.
std::string count_message(std::string_view label, std::string_view name, char open, std::size_t n_open,
                          char close, std::size_t n_close) {
    std::string m(label);
    m += "：";
    m += name;
    m += " の数が合いません（";
    m += open;
    m += " が " + std::to_string(n_open) + " 個、";
    m += close;
    m += " が " + std::to_string(n_close) + " 個）。閉じ忘れていませんか。";
    return m;
}

// Pairs characters from the left, as tokenize does: of "{{{" the first two go and one "{" remains.
std::string drop_doubles(std::string_view s, char c) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == c && i + 1 < s.size() && s[i + 1] == c)
            ++i;
        else
            out += s[i];
    }
    return out;
}

} // namespace

// Returns a position in `s` itself, not relative to `start`, or -1 if there is none or it does not
// fit an int. In "a}}b}" the search from 0 passes the pair at 1 and 2 and returns 4.
int detail::find_close(std::string_view s, std::size_t start, char closer) {
    for (std::size_t i = start; i < s.size(); ++i) {
        if (s[i] != closer)
            continue;
        if (i + 1 < s.size() && s[i + 1] == closer) {
            ++i; // a doubled closer is an escape, never a closer
            continue;
        }
        return i > static_cast<std::size_t>(INT_MAX) ? -1 : static_cast<int>(i);
    }
    return -1;
}

// Cuts one line into tokens. "{fullName}[ / {nickname}]" becomes a placeholder and a group holding
// the text " / " and a second placeholder. Groups do not nest: their content is tokenised with
// `groups_allowed` false, where "[" is plain text.
std::vector<Token> detail::tokenize(std::string_view line, bool groups_allowed) {
    std::vector<Token> out;
    std::string buf;
    auto flush = [&] {
        if (!buf.empty()) {
            out.push_back(Token{Token::Text, std::move(buf), {}});
            // A moved-from string has no specified content, so it is cleared before it is filled
            // again.
            buf.clear();
        }
    };
    // Once the search for a closer from some opener fails, it fails from every
    // later opener of the same kind too (the later search walks a suffix of the
    // same path), so remembering it keeps a long line of openers linear.
    bool brace_hopeless = false;
    bool bracket_hopeless = false;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        const bool special = c == '{' || c == '}' || c == '[' || c == ']';
        // Must come before the opener tests. "{{name}}" thereby turns into the plain text "{name}"
        // and not into a placeholder.
        if (special && i + 1 < line.size() && line[i + 1] == c) {
            buf += c;
            i += 2;
            continue;
        }
        if (c == '{' && !brace_hopeless) {
            const int close = detail::find_close(line, i + 1, '}');
            if (close < 0) {
                // No `continue` here: control falls to the end of the loop, where the opener is
                // added as ordinary text.
                brace_hopeless = true;
            } else {
                flush();
                const auto end = static_cast<std::size_t>(close);
                // The key is the trimmed text between the braces, so "{ fullName }" and
                // "{fullName}" mean the same.
                out.push_back(Token{Token::Ph, text::trim(line.substr(i + 1, end - i - 1)), {}});
                i = end + 1;
                continue;
            }
        } else if (c == '[' && groups_allowed && !bracket_hopeless) {
            // This search looks for "]" alone and knows nothing of braces, so a single "]" inside
            // a placeholder would also end the group.
            const int close = detail::find_close(line, i + 1, ']');
            if (close < 0) {
                bracket_hopeless = true;
            } else {
                flush();
                const auto end = static_cast<std::size_t>(close);
                out.push_back(
                    Token{Token::Group, {}, detail::tokenize(line.substr(i + 1, end - i - 1), false)});
                i = end + 1;
                continue;
            }
        }
        buf += c;
        ++i;
    }
    // Text after the last placeholder or group is still in the buffer.
    flush();
    return out;
}

namespace {

// A text cut into lines and tokens once, for rendering many times: a render
// fills the same block for every person and the same link format per link.
struct Compiled {
    // The two vectors run in parallel: uses_links[i] belongs to lines[i].
    std::vector<std::vector<Token>> lines;
    std::vector<bool> uses_links;
};

Compiled compile(std::string_view text) {
    Compiled c;
    for (const std::string_view line : split_lines(text, true)) {
        // Lines are tokenised one by one, so a placeholder or group cannot reach across a line
        // end.
        c.lines.push_back(detail::tokenize(line));
        c.uses_links.push_back(uses_key(c.lines.back(), "links"));
    }
    return c;
}

// With `links` null, {links} is looked up in the values like any other key. Otherwise a line that
// uses it is written once per link.
std::string render_compiled(const Compiled& c, const Json& values, const std::vector<std::string>* links) {
    const Json& vals = values.is_object() ? values : empty_object();
    std::string out;
    std::string line_out;
    bool first = true;
    auto put_line = [&](const Lookup& lk, const std::vector<Token>& tokens) {
        line_out.clear();
        bool saw_empty = false;
        render_tokens(tokens, lk, line_out, saw_empty);
        // A dropped line leaves no gap, because the newline is written ahead of the next kept
        // line. Of the lines "{fullName}", "{nickname}" and "{index}" with no nickname, "A" and
        // "1" remain with one newline between them.
        if (saw_empty)
            return;
        // `first` is tested and not out.empty(), since a blank first line is kept and must still
        // be followed by its newline.
        if (!first)
            out += '\n';
        out += line_out;
        first = false;
    };
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
        if (links && c.uses_links[i]) {
            // With an empty list the line disappears, together with any fixed text on it.
            for (const std::string& link : *links)
                put_line(Lookup{vals, &link}, c.lines[i]);
        } else {
            put_line(Lookup{vals}, c.lines[i]);
        }
    }
    return out;
}

// Each entry of the profile's link list is rendered on its own with just `label` and `url` as
// values. A profile that is not a map, or has no such list, gives no links.
std::vector<std::string> link_list_compiled(const Json& profile, const Compiled& format) {
    std::vector<std::string> out;
    if (!profile.is_object())
        return out;
    const auto it = profile.find("otherLinks");
    if (it == profile.end() || !it->is_array())
        return out;
    for (const Json& link : *it) {
        Json values = Json::object();
        values["label"] = text::field_raw(link, "label");
        values["url"] = text::field_raw(link, "url");
        std::string line = render_compiled(format, values, nullptr);
        // If the format needs a value the link lacks, its line is dropped and the result is empty.
        // Skipping it here spares the block a line without content.
        if (!line.empty())
            out.push_back(std::move(line));
    }
    return out;
}

} // namespace

// No list and an empty list differ: without a list {links} is an ordinary key, with an empty one
// the lines that use it vanish.
std::string render_text(std::string_view text, const Json& values,
                        const std::optional<std::vector<std::string>>& links) {
    return render_compiled(compile(text), values, links ? &*links : nullptr);
}

std::vector<std::string> link_list(const Json& profile, std::string_view link_format) {
    return link_list_compiled(profile, compile(link_format.empty() ? DEFAULT_LINK_FORMAT : link_format));
}

// Without links the result is empty.
std::string link_lines(const Json& profile, std::string_view link_format) {
    return join(link_list(profile, link_format), "\n");
}

// `index` is written out as given; render numbers people from 1.
Json person_values(const Json& profile, int index, std::string_view link_format) {
    return person_values_with(profile, index, link_list(profile, link_format));
}

// `count` covers all entries, `names` only those with a name: three profiles, one of them unnamed,
// give "3" and two names.
Json global_values(const Json& profiles, std::optional<Date> today) {
    std::vector<std::string> names;
    std::size_t count = 0;
    if (profiles.is_array()) {
        count = profiles.size();
        for (const Json& p : profiles) {
            std::string name = text::field_raw(p, "fullName");
            if (!name.empty())
                names.push_back(std::move(name));
        }
    }
    Json v = Json::object();
    // Nobody gives an empty text and not "0", so a line with {count} is dropped.
    v["count"] = count ? std::to_string(count) : std::string();
    v["names"] = join(names, "、");
    v["date"] = format_date(today ? *today : local_today());
    return v;
}

// Header, blocks and footer are joined with nothing between them, so line breaks must come from
// the texts themselves. The block "{index}. {fullName}" followed by a newline gives "1. A" and "2.
// B", each with its own line end, since the empty last line of the block is kept.
std::string render(const Json& profiles, const Json& tmpl, std::optional<Date> today) {
    Fields f = fields_of(tmpl);
    if (f.block.empty())
        f.block = STANDARD_BLOCK;
    if (f.link_format.empty())
        f.link_format = DEFAULT_LINK_FORMAT;
    // Without people the result is empty, even if the template has a header or footer.
    if (!profiles.is_array() || profiles.empty())
        return {};

    // Computed once, so header and footer show the same date even if midnight passes during
    // rendering.
    const Json globals = global_values(profiles, today);
    std::string out;
    if (!f.header.empty())
        out += render_text(f.header, globals);
    // Block and link format are tokenised before the loop, so the cost of parsing does not grow
    // with the number of people.
    const Compiled block = compile(f.block);
    const Compiled link_format = compile(f.link_format);
    int index = 0;
    for (const Json& p : profiles) {
        // Counts each entry of the list, including those that turn out to render to nothing, so
        // numbers match positions in the list.
        ++index;
        const std::vector<std::string> links = link_list_compiled(p, link_format);
        const Json values = person_values_with(p, index, links);
        out += render_compiled(block, values, &links);
    }
    if (!f.footer.empty())
        out += render_text(f.footer, globals);
    // A result of nothing but white space is returned as empty, so callers can test for "no
    // output" with empty().
    return text::is_blank(out) ? std::string() : out;
}

Stats stats(std::string_view text, int limit) {
    Stats s;
    s.chars = text::char_count(text);
    // Counts newlines plus one: "a" followed by a newline has 2 lines, an empty text has 0. A lone
    // CR does not add a line.
    s.lines = text.empty() ? 0 : static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    s.limit = limit;
    // Compared as signed numbers, because a negative limit turned into an unsigned one would
    // become huge and nothing would be over it.
    s.over = static_cast<long long>(s.chars) > limit;
    return s;
}

// The warning names the limit passed in, so it also fits a caller's own limit.
std::string stats_text(std::string_view text, int limit) {
    const Stats s = stats(text, limit);
    std::string out = std::to_string(s.chars) + " 文字";
    if (s.over)
        out += "\u3000⚠ YouTube の上限 " + std::to_string(limit) + " 文字を超えています";
    return out;
}

// Returns each key once, in order of first use over all lines, keys inside groups included.
// Escaped braces yield none, as tokenize has turned them into text.
std::vector<std::string> tokens_in(std::string_view text) {
    std::vector<std::string> keys;
    std::unordered_set<std::string> seen;
    for (const std::string_view line : split_lines(text, false))
        collect_keys(detail::tokenize(line), keys, seen);
    return keys;
}

// Keeps the order of tokens_in. Keys are compared exactly, so a difference in case makes a key
// unknown.
std::vector<std::string> unknown_keys(std::string_view text, const std::vector<std::string>& allowed) {
    const std::unordered_set<std::string> ok(allowed.begin(), allowed.end());
    std::vector<std::string> out;
    // The list is a temporary that lives until the loop ends, so its strings can be moved out.
    for (std::string& key : tokens_in(text))
        if (!ok.count(key))
            out.push_back(std::move(key));
    return out;
}

// Compares how many openers and closers remain in the whole text, not line by line, and gives at
// most one message per kind of bracket. In "{{x}} {y" the doubled ones go, leaving one "{" against
// no "}".
std::vector<std::string> unbalanced(std::string_view label, std::string_view text) {
    struct Pair {
        char open, close;
        std::string_view name;
    };
    static constexpr Pair pairs[] = {{'{', '}', "波かっこ"}, {'[', ']', "角かっこ"}};
    std::vector<std::string> out;
    for (const Pair& p : pairs) {
        const std::string rest = drop_doubles(drop_doubles(text, p.open), p.close);
        const auto n_open = static_cast<std::size_t>(std::count(rest.begin(), rest.end(), p.open));
        const auto n_close = static_cast<std::size_t>(std::count(rest.begin(), rest.end(), p.close));
        if (n_open != n_close)
            out.push_back(count_message(label, p.name, p.open, n_open, p.close, n_close));
    }
    return out;
}

// Returns messages for the user, and an empty list when it has none. Nothing here stops a template
// from being rendered.
std::vector<std::string> check_template(const Json& tmpl) {
    const Fields f = fields_of(tmpl);
    std::vector<std::string> out;
    // Only the block is required; an empty header, footer or link format is accepted without a
    // message.
    if (text::is_blank(f.block))
        out.emplace_back("本文が空です。1人ぶんの書き方を入れてください。");
    // The rows refer to the strings in `f` and to the key lists without copying, so `f` must live
    // as long as the table. Their order is the order of the messages.
    const struct {
        std::string_view label;
        const std::string& text;
        const std::vector<std::string>& allowed;
    } checks[] = {
        {"本文", f.block, PERSON_KEYS},
        {"見出し", f.header, GLOBAL_KEYS},
        {"締め", f.footer, GLOBAL_KEYS},
        {"リンクの書き方", f.link_format, LINK_KEYS},
    };
    for (const auto& c : checks) {
        // Each text is checked against the keys of its own kind, so {fullName} is fine in the
        // block but reported in the header if GLOBAL_KEYS lacks it.
        for (const std::string& key : unknown_keys(c.text, c.allowed))
            out.push_back(std::string(c.label) + "：{" + key + "} は使えません（そのまま出力されます）");
        for (std::string& m : unbalanced(c.label, c.text))
            out.push_back(std::move(m));
    }
    return out;
}

// Pads with zeros to a fixed width: year 7, month 3, day 5 gives "0007/03/05".
std::string format_date(Date d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d/%02u/%02u", static_cast<int>(d.year()),
                  static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
    return buf;
}

// The date in the computer's local time zone, so it changes at local midnight.
Date local_today() {
    const QDate d = QDate::currentDate();
    return Date{std::chrono::year{d.year()}, std::chrono::month{static_cast<unsigned>(d.month())},
                std::chrono::day{static_cast<unsigned>(d.day())}};
}

// ---- component table ----

namespace {

// A missing argument reads as null, which lets entries be called with fewer arguments than they
// know. The reference points into `args` or to the static null, so it must not outlive `args`.
const Json& arg(const Json& args, std::size_t i) {
    static const Json absent;
    return args.is_array() && i < args.size() ? args[i] : absent;
}

std::string arg_text(const Json& v) {
    return value_text(v);
}

// A value that is not a number, a text such as "5" included, gives the fallback. Large numbers are
// held to the range of int.
int arg_int(const Json& v, int fallback) {
    if (v.is_number_integer()) {
        const auto n = v.get<long long>();
        return static_cast<int>(std::clamp<long long>(n, INT_MIN, INT_MAX));
    }
    if (v.is_number_unsigned())
        return static_cast<int>(std::min<unsigned long long>(v.get<unsigned long long>(), INT_MAX));
    // Clamped before the cast, because converting a double outside the range of int is undefined.
    // isfinite keeps out NaN, which clamp would let through. Fractions are cut off: 2.9 gives 2.
    if (v.is_number_float() && std::isfinite(v.get<double>()))
        return static_cast<int>(std::clamp(v.get<double>(), double(INT_MIN), double(INT_MAX)));
    return fallback;
}

// "YYYY-MM-DD" (or with slashes); anything else means "use the local date",
// so a bad date never costs the user the whole rendering.
std::optional<Date> arg_date(const Json& v) {
    if (!v.is_string())
        return std::nullopt;
    const std::string& s = v.get_ref<const std::string&>();
    int y = 0;
    unsigned m = 0, d = 0;
    const char* p = s.data();
    const char* end = s.data() + s.size();
    // from_chars skips no white space, so a leading space already makes the date unusable. The end
    // is tested before each separator is read, as `r.ptr` may then point past the text.
    auto r = std::from_chars(p, end, y);
    if (r.ec != std::errc() || r.ptr == end || (*r.ptr != '-' && *r.ptr != '/'))
        return std::nullopt;
    r = std::from_chars(r.ptr + 1, end, m);
    if (r.ec != std::errc() || r.ptr == end || (*r.ptr != '-' && *r.ptr != '/'))
        return std::nullopt;
    r = std::from_chars(r.ptr + 1, end, d);
    // The day must reach the end of the text, so a date with a time behind it is not accepted.
    if (r.ec != std::errc() || r.ptr != end)
        return std::nullopt;
    const Date date{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
    // Rejects days that do not exist, such as 30 February.
    return date.ok() ? std::optional<Date>(date) : std::nullopt;
}

// A value that is not an array gives an empty list. For "unknown_keys" this means that no key is
// allowed and each one found is reported.
std::vector<std::string> arg_texts(const Json& v) {
    std::vector<std::string> out;
    if (v.is_array())
        for (const Json& x : v)
            out.push_back(value_text(x));
    return out;
}

// Results may end up in a JSON writer, which refuses broken UTF-8; inputs
// from C++ callers can carry stray bytes, so texts are made valid here.
Json clean(Json v) {
    // Works down through arrays and the values of maps, replacing each text in place. Numbers,
    // booleans and null come back as they are.
    if (v.is_string())
        return text::sanitize_utf8(v.get_ref<const std::string&>());
    if (v.is_array() || v.is_object())
        for (Json& x : v)
            x = clean(std::move(x));
    return v;
}

Json texts(const std::vector<std::string>& v) {
    Json out = Json::array();
    for (const std::string& s : v)
        out.push_back(s);
    return out;
}

// Each row becomes an array of two, placeholder first, in the order of the source table.
Json help_table(const std::vector<HelpRow>& rows) {
    Json out = Json::array();
    for (const auto& [ph, explanation] : rows)
        out.push_back(Json::array({ph, explanation}));
    return out;
}

Json stats_json(const Stats& s) {
    Json out = Json::object();
    out["chars"] = s.chars;
    out["lines"] = s.lines;
    out["limit"] = s.limit;
    out["over"] = s.over;
    return out;
}

// Builds the table through which other code calls this module by name. An entry receives one array
// of arguments by position, and the lambdas turn them into typed values with the helpers above.
Component make_component() {
    Component c;
    c.module = "features/template";
    auto add = [&c](const char* name, std::function<Json(const Json&)> fn) {
        // Each result passes through `clean` here, so an entry added later gets valid UTF-8
        // without doing anything for it. `fn` is moved into the stored function because the
        // parameter is gone once `add` returns.
        c.entries[name] = [fn = std::move(fn)](const Json& args) { return clean(fn(args)); };
    };
    // Arguments are the profiles, the template and an optional date. The same function serves two
    // names, so they cannot drift apart.
    auto render_entry = [](const Json& a) { return Json(render(arg(a, 0), arg(a, 1), arg_date(arg(a, 2)))); };
    add("render", render_entry);
    add("render_output", render_entry);
    add("render_text", [](const Json& a) {
        std::optional<std::vector<std::string>> links;
        // Only an array sets the list. Null or a missing argument leaves it unset, which
        // render_text treats differently from an empty one.
        if (arg(a, 2).is_array())
            links = arg_texts(arg(a, 2));
        return Json(render_text(arg_text(arg(a, 0)), arg(a, 1), links));
    });
    add("link_list", [](const Json& a) { return texts(link_list(arg(a, 0), arg_text(arg(a, 1)))); });
    add("link_lines", [](const Json& a) { return Json(link_lines(arg(a, 0), arg_text(arg(a, 1)))); });
    // Without a usable index the person is number 1.
    add("person_values",
        [](const Json& a) { return person_values(arg(a, 0), arg_int(arg(a, 1), 1), arg_text(arg(a, 2))); });
    add("global_values", [](const Json& a) { return global_values(arg(a, 0), arg_date(arg(a, 1))); });
    // The limit may be left out, and YOUTUBE_LIMIT then applies, here and in "stats_text".
    add("stats", [](const Json& a) {
        return stats_json(stats(arg_text(arg(a, 0)), arg_int(arg(a, 1), YOUTUBE_LIMIT)));
    });
    add("stats_text", [](const Json& a) {
        return Json(stats_text(arg_text(arg(a, 0)), arg_int(arg(a, 1), YOUTUBE_LIMIT)));
    });
    add("site_stats_text",
        [](const Json& a) { return Json(site_stats_text(arg_text(arg(a, 0)), arg_text(arg(a, 1)))); });
    add("site_over", [](const Json& a) { return Json(site_over(arg_text(arg(a, 0)), arg_text(arg(a, 1)))); });
    add("tokens_in", [](const Json& a) { return texts(tokens_in(arg_text(arg(a, 0)))); });
    add("unknown_keys",
        [](const Json& a) { return texts(unknown_keys(arg_text(arg(a, 0)), arg_texts(arg(a, 1)))); });
    add("unbalanced",
        [](const Json& a) { return texts(unbalanced(arg_text(arg(a, 0)), arg_text(arg(a, 1)))); });
    add("check_template", [](const Json& a) { return texts(check_template(arg(a, 0))); });
    add("all_builtins", [](const Json&) { return all_builtins(); });
    add("all_presets", [](const Json&) { return all_presets(); });
    add("builtin_copy", [](const Json& a) { return builtin_copy(arg_text(arg(a, 0))); });
    add("default_template", [](const Json&) { return default_template(); });
    add("is_standard", [](const Json& a) { return Json(is_standard(arg(a, 0))); });
    add("describe", [](const Json& a) { return Json(describe(arg(a, 0))); });
    add("sample_profiles", [](const Json&) { return sample_profiles(); });

    // Constants for callers that cannot see the C++ headers. They are stored as they are and do
    // not pass through `clean`, which wraps the entries only. "BUILTIN" and "PRESETS" carry the
    // same data.
    c.tables["BUILTIN"] = BUILTIN;
    c.tables["PRESETS"] = BUILTIN;
    c.tables["BUILTIN_IDS"] = texts(BUILTIN_IDS);
    c.tables["DEFAULT_TEMPLATE_ID"] = std::string(DEFAULT_TEMPLATE_ID);
    c.tables["DEFAULT_LINK_FORMAT"] = std::string(DEFAULT_LINK_FORMAT);
    c.tables["STANDARD_BLOCK"] = std::string(STANDARD_BLOCK);
    c.tables["YOUTUBE_LIMIT"] = YOUTUBE_LIMIT;
    c.tables["PERSON_KEYS"] = texts(PERSON_KEYS);
    c.tables["GLOBAL_KEYS"] = texts(GLOBAL_KEYS);
    c.tables["LINK_KEYS"] = texts(LINK_KEYS);
    c.tables["PLACEHOLDER_HELP"] = help_table(PLACEHOLDER_HELP);
    c.tables["PLACEHOLDER_HELP_GLOBAL"] = help_table(PLACEHOLDER_HELP_GLOBAL);
    c.tables["PLACEHOLDER_HELP_LINK"] = help_table(PLACEHOLDER_HELP_LINK);
    return c;
}

} // namespace

const Component& component() {
    // Built on the first call, which the language makes safe across threads, and shared by all
    // callers until the program ends.
    static const Component c = make_component();
    return c;
}

} // namespace mf::tpl
