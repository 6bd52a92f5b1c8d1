/*
 * Cleans pasted links, splits them into their parts and finds the service behind a host in an
 * ordered table of domain suffixes. Raw text passes through normalize_url, which trims it, adds a
 * missing scheme and drops tracking parameters; detect and the two handle functions then read that
 * result through split_url and host_of. The platform, label and field functions are thin layers
 * over detect. Input that can't be used comes back as an empty string or nullopt, and the tables
 * are constant. At the end, component() publishes the functions and tables under names, with JSON
 * in and out.
 */
#include "features/platforms/platforms.h"

#include "base/text.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace mf::platforms {

namespace {

// A failed find gives npos, and substr takes npos as a length to mean "up to the end".
// before_first and the loops over '&' and '/' depend on this for their last piece.
constexpr auto npos = std::string_view::npos;

// X's own domains; they also decide when the X-only parameters go.
const std::vector<std::string>& x_suffixes() {
    // A function-local static is built on the first call, so RULES can use the list while RULES
    // itself is being initialised.
    static const std::vector<std::string> suffixes = {"x.com", "twitter.com"};
    return suffixes;
}

// Plain range tests instead of the locale functions: bytes of a multi-byte character fall outside
// both ranges, whether char is signed or not.
bool is_ascii_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
    // Only the text is lowered, so the prefix must be passed in lower case.
    return s.size() >= prefix.size() && text::ascii_lower(s.substr(0, prefix.size())) == prefix;
}

// The first code point of a text; a code point takes at most four bytes.
char32_t first_cp(std::string_view s) {
    // Zero is neither a letter nor a digit, so an empty text fails both tests below.
    if (s.empty())
        return 0;
    // The cut at four bytes may split the second character, which does no harm because only the
    // first one is read.
    return text::to_u32(s.substr(0, std::min<std::size_t>(s.size(), 4))).front();
}

bool is_letter(char32_t c) {
    // Letters of any script count, so a host ending in a Japanese label can pass looks_like_host.
    return u_isalpha(static_cast<UChar32>(c)) != 0;
}
bool is_digit(char32_t c) {
    return u_isdigit(static_cast<UChar32>(c)) != 0;
}

// Dotted quad, decimal, no leading zeros (they would read as octal elsewhere).
bool valid_ipv4(std::string_view s) {
    int parts = 0;
    std::size_t i = 0;
    // Each round reads one number and then needs a dot or the end. A trailing dot as in "1.2.3."
    // leads to a round with no digits, which fails.
    while (true) {
        std::size_t j = i;
        int value = 0;
        // The limit of four digits lets the check below see that a number is too long, and keeps
        // value at 9999 or less, so it can't overflow.
        while (j < s.size() && is_ascii_digit(s[j]) && j - i < 4) {
            value = value * 10 + (s[j] - '0');
            ++j;
        }
        const std::size_t len = j - i;
        // "0" and "255" pass, while "256", "01" and an empty part fail.
        if (len == 0 || len > 3 || value > 255 || (len > 1 && s[i] == '0'))
            return false;
        ++parts;
        if (j == s.size())
            break;
        // With four parts read and text left over, as in "1.2.3.4.5", the address is refused at
        // the fourth dot.
        if (s[j] != '.' || parts == 4)
            return false;
        i = j + 1;
    }
    return parts == 4;
}

// RFC 4291 text form: eight groups of up to four hex digits, one "::" for a
// run of zero groups, an IPv4 tail; an RFC 4007 zone ("%eth0") may follow.
bool valid_ipv6(std::string_view s) {
    // The zone is checked and cut off first, so "fe80::1%eth0" goes on as "fe80::1". An empty zone
    // or a second '%' is refused.
    if (const auto pct = s.find('%'); pct != npos) {
        const auto zone = s.substr(pct + 1);
        if (zone.empty() || zone.find('%') != npos)
            return false;
        s = s.substr(0, pct);
    }
    if (s.empty())
        return false;
    int groups = 0;
    bool elided = false;
    std::size_t i = 0;
    // A leading "::" is handled ahead of the loop, because the loop expects every round to start
    // with a group. "::" alone is complete; a single leading colon never is.
    if (s.substr(0, 2) == "::") {
        elided = true;
        i = 2;
        if (i == s.size())
            return true;
    } else if (s[0] == ':') {
        return false;
    }
    while (true) {
        std::size_t j = i;
        while (j < s.size() && text::hex_value(s[j]) >= 0)
            ++j;
        if (j < s.size() && s[j] == '.') {
            // An IPv4 tail ends the address and fills two groups.
            if (!valid_ipv4(s.substr(i)))
                return false;
            groups += 2;
            break;
        }
        // No hex digit at this place means an empty group or a foreign character; "12345" is one
        // digit too long.
        if (j == i || j - i > 4)
            return false;
        ++groups;
        i = j;
        if (i == s.size())
            break;
        if (s[i] != ':')
            return false;
        // After a colon there are three cases: a second colon is the one permitted "::", the end
        // of the text is a dangling colon and fails, and anything else starts the next group.
        ++i;
        if (i < s.size() && s[i] == ':') {
            if (elided)
                return false;
            elided = true;
            ++i;
            if (i == s.size())
                break;
        } else if (i == s.size()) {
            return false;
        }
        // Ends the loop early on long input; the exact count is judged after the loop.
        if (groups > 8)
            return false;
    }
    // "::" stands for at least one group.
    return elided ? groups <= 7 : groups == 8;
}

// Percent escapes become bytes, which are then read as UTF-8; ICU replaces
// each maximal invalid subsequence by one U+FFFD.
std::string form_decode(std::string_view s) {
    std::string bytes;
    bytes.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '+') {
            // An escape that is cut short or has no hex digits, such as the end of "100%", stays
            // as typed.
            bytes.push_back(' ');
        } else if (c == '%' && i + 2 < s.size() && text::hex_value(s[i + 1]) >= 0 &&
                   text::hex_value(s[i + 2]) >= 0) {
            // "%E3" gives 14 * 16 + 3 = 227, one byte of a UTF-8 sequence. That is why decoding to
            // text waits until all the bytes are collected.
            bytes.push_back(static_cast<char>(text::hex_value(s[i + 1]) * 16 + text::hex_value(s[i + 2])));
            i += 2;
        } else {
            bytes.push_back(c);
        }
    }
    // ICU takes the length as a 32-bit signed number, so longer input must not reach the cast
    // below.
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX))
        return text::sanitize_utf8(bytes);
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size())))
        .toUTF8String(out);
    return out;
}

// Counterpart of form_decode, working byte by byte: a space becomes '+', a literal '+' becomes
// "%2B", and "あ" becomes "%E3%81%82". Decoding the result gives the same text again.
std::string form_encode(std::string_view s) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (const char c : s) {
        // The shift needs an unsigned value: with a signed char, a byte above 0x7F would be
        // negative and index outside HEX. 0xE3 gives HEX[14] and HEX[3], so "E3".
        const auto b = static_cast<unsigned char>(c);
        if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '_' || c == '.' || c == '-' || c == '~') {
            out.push_back(c);
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(HEX[b >> 4]);
            out.push_back(HEX[b & 0x0F]);
        }
    }
    return out;
}

bool matches_any(std::string_view host, const std::vector<std::string>& suffixes) {
    return std::any_of(suffixes.begin(), suffixes.end(),
                       [host](const std::string& suffix) { return detail::matches(host, suffix); });
}

// Gives the whole text when the character is absent, so the calls can be nested without checks.
std::string_view before_first(std::string_view s, char c) {
    return s.substr(0, s.find(c));
}

} // namespace

// Narrow domains must stand above the wider ones that contain them: "live.nicovideo.jp" also ends
// in "nicovideo.jp", and "ci-en.dlsite.com" in "dlsite.com". With the rows swapped, the wider row
// would take these links.
const std::vector<Rule> RULES = {
    {{"live.nicovideo.jp"}, "ニコニコ生放送", std::string(KIND_STREAM)},
    {{"youtube.com", "youtu.be", "youtube-nocookie.com"}, "YouTube", std::string(KIND_STREAM)},
    {{"twitch.tv"}, "Twitch", std::string(KIND_STREAM)},
    {{"twitcasting.tv"}, "ツイキャス", std::string(KIND_STREAM)},
    {{"openrec.tv"}, "OPENREC", std::string(KIND_STREAM)},
    {{"showroom-live.com"}, "SHOWROOM", std::string(KIND_STREAM)},
    {{"whowatch.tv"}, "ふわっち", std::string(KIND_STREAM)},
    {{"mixch.tv"}, "ミクチャ", std::string(KIND_STREAM)},
    {{"kick.com"}, "Kick", std::string(KIND_STREAM)},
    {{"bilibili.com"}, "bilibili", std::string(KIND_STREAM)},
    {{"nicovideo.jp", "nico.ms"}, "ニコニコ", std::string(KIND_STREAM)},
    {x_suffixes(), "X", std::string(KIND_X)},
    {{"tiktok.com"}, "TikTok", std::string(KIND_SOCIAL)},
    {{"instagram.com", "instagr.am"}, "Instagram", std::string(KIND_SOCIAL)},
    {{"discord.gg", "discord.com", "discordapp.com"}, "Discord", std::string(KIND_SOCIAL)},
    {{"bsky.app"}, "Bluesky", std::string(KIND_SOCIAL)},
    {{"misskey.io"}, "Misskey", std::string(KIND_SOCIAL)},
    {{"threads.net", "threads.com"}, "Threads", std::string(KIND_SOCIAL)},
    {{"facebook.com"}, "Facebook", std::string(KIND_SOCIAL)},
    {{"ci-en.dlsite.com", "ci-en.net"}, "Ci-en", std::string(KIND_OTHER)},
    {{"note.com"}, "note", std::string(KIND_OTHER)},
    {{"booth.pm"}, "BOOTH", std::string(KIND_OTHER)},
    {{"fanbox.cc"}, "pixivFANBOX", std::string(KIND_OTHER)},
    {{"pixiv.net"}, "pixiv", std::string(KIND_OTHER)},
    {{"dlsite.com"}, "DLsite", std::string(KIND_OTHER)},
    {{"suzuri.jp"}, "SUZURI", std::string(KIND_OTHER)},
    {{"skeb.jp"}, "Skeb", std::string(KIND_OTHER)},
    {{"marshmallow-qa.com"}, "マシュマロ", std::string(KIND_OTHER)},
    {{"odaibako.net"}, "お題箱", std::string(KIND_OTHER)},
    {{"peing.net"}, "質問箱", std::string(KIND_OTHER)},
    {{"odysee.com"}, "Odysee", std::string(KIND_OTHER)},
    {{"amazon.co.jp", "amazon.jp", "amzn.to", "amzn.asia"}, "ほしい物リスト", std::string(KIND_OTHER)},
    {{"lit.link", "linktr.ee", "potofu.me", "profcard.info", "bio.link"},
     "リンク集",
     std::string(KIND_OTHER)},
    {{"steamcommunity.com", "store.steampowered.com"}, "Steam", std::string(KIND_OTHER)},
    {{"github.com"}, "GitHub", std::string(KIND_OTHER)},
    {{"patreon.com"}, "Patreon", std::string(KIND_OTHER)},
    {{"ko-fi.com", "doneru.jp"}, "投げ銭", std::string(KIND_OTHER)},
};

std::optional<UrlParts> detail::split_url(std::string_view url) {
    UrlParts parts;
    std::string_view rest = url;

    const auto colon = url.find(':');
    if (colon != npos && colon > 0 && is_ascii_alpha(url[0])) {
        const auto scheme = url.substr(0, colon);
        const bool ok = std::all_of(scheme.begin(), scheme.end(), [](char c) {
            return is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.';
        });
        if (ok) {
            parts.scheme = std::string(scheme);
            rest = url.substr(colon + 1);
        }
    }

    // Without "//" there is no authority: "mailto:a@b" leaves "a@b" as the path, and host_of finds
    // nothing.
    if (rest.substr(0, 2) == "//") {
        const auto end = rest.find_first_of("/?#", 2);
        const auto authority = rest.substr(2, end == npos ? npos : end - 2);
        // Square brackets enclose an IPv6 address. One without the other, or a pair around
        // something else, makes the whole split fail.
        const bool open = authority.find('[') != npos;
        const bool close = authority.find(']') != npos;
        if (open != close)
            return std::nullopt;
        if (open) {
            auto inner = authority.substr(authority.find('[') + 1);
            inner = before_first(inner, ']');
            if (!valid_ipv6(inner))
                return std::nullopt;
        }
        parts.has_authority = true;
        parts.authority = std::string(authority);
        rest = end == npos ? std::string_view() : rest.substr(end);
    }

    // The fragment has to go before the query is looked for, because a '?' after '#' belongs to
    // the fragment: "a#b?c" has no query.
    if (const auto hash = rest.find('#'); hash != npos) {
        parts.has_fragment = true;
        parts.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (const auto q = rest.find('?'); q != npos) {
        parts.has_query = true;
        parts.query = std::string(rest.substr(q + 1));
        rest = rest.substr(0, q);
    }
    parts.path = std::string(rest);
    return parts;
}

std::string detail::host_of(std::string_view url) {
    const auto parts = detail::split_url(url);
    if (!parts)
        return {};
    std::string_view host = parts->authority;
    // The last '@' ends the user part, so an earlier one stays within it and is dropped too.
    if (const auto at = host.rfind('@'); at != npos)
        host = host.substr(at + 1);
    // The colons of an IPv6 address are not a port mark. "[::1]:80" is cut after the bracket and
    // gives "[::1]".
    if (!host.empty() && host.front() == '[') {
        if (const auto close = host.find(']'); close != npos)
            host = host.substr(0, close + 1);
    } else {
        host = before_first(host, ':');
    }
    std::string h = text::lower(host);
    // Outer dots go, so "youtube.com." equals "youtube.com". A host that is empty or made of dots
    // alone ends here, before the subtraction below could use npos.
    const auto first = h.find_first_not_of('.');
    if (first == npos)
        return {};
    h = h.substr(first, h.find_last_not_of('.') - first + 1);
    for (const std::string_view prefix : {"www.", "m.", "mobile.", "ja."}) {
        if (std::string_view(h).substr(0, prefix.size()) == prefix)
            h.erase(0, prefix.size());
    }
    return h;
}

// A suffix counts only at a label boundary: "music.youtube.com" matches "youtube.com", but
// "notx.com" does not match "x.com", since a 't' stands before it. The size test comes first and
// keeps the index of that character from going below zero.
bool detail::matches(std::string_view host, std::string_view suffix) {
    if (host == suffix)
        return true;
    return host.size() > suffix.size() && host.substr(host.size() - suffix.size()) == suffix &&
           host[host.size() - suffix.size() - 1] == '.';
}

// Tells a scheme from a host with a port. A dot before the colon speaks for a host, and so does a
// digit after it: "mailto:a" has a scheme, "localhost:8080" has none.
bool detail::has_scheme(std::string_view head) {
    const auto colon = head.find(':');
    if (colon == npos)
        return false;
    const auto name = head.substr(0, colon);
    if (name.empty() || name.find('.') != npos || !is_letter(first_cp(name)))
        return false;
    const auto after = head.substr(colon + 1);
    return after.empty() || !is_digit(first_cp(after));
}

bool detail::looks_like_host(std::string_view text) {
    const auto head = before_first(before_first(before_first(text, '/'), '?'), '#');
    // The dot test comes first for a reason: an empty head fails it, so front() is never called on
    // an empty view.
    if (head.find('.') == npos || head.find(' ') != npos || head.front() == '.')
        return false;
    if (detail::has_scheme(head))
        return false;
    const auto host = before_first(head, ':');
    const auto dot = host.rfind('.');
    // The dot found earlier may have stood after the colon, as in "a:8.b", where the host is just
    // "a".
    if (dot == npos)
        return false;
    const std::u32string label = text::to_u32(host.substr(dot + 1));
    return label.size() >= 2 && std::all_of(label.begin(), label.end(), is_letter);
}

std::string normalize_url(std::string_view url) {
    if (url.empty())
        return {};
    std::string s = text::trim(text::sanitize_utf8(url));

    // The text is valid UTF-8 here, so "long enough for both" means at least
    // two characters, and an opener at the start never overlaps a closer at
    // the end.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> PAIRS = {{
        {"<", ">"},
        {"\"", "\""},
        {"'", "'"},
        {"(", ")"},
        {"「", "」"},
        {"【", "】"},
    }};
    // Each pair is tried once, in table order, so quotes inside angle brackets both go, but angle
    // brackets inside quotes survive.
    for (const auto& [open, close] : PAIRS) {
        const std::string_view v = s;
        if (v.size() >= open.size() + close.size() && v.starts_with(open) && v.ends_with(close))
            s = text::trim(v.substr(open.size(), v.size() - open.size() - close.size()));
    }
    if (s.empty())
        return s;

    if (!starts_with_nocase(s, "http://") && !starts_with_nocase(s, "https://")) {
        if (s.starts_with("//") && detail::looks_like_host(std::string_view(s).substr(2)))
            s = "https:" + s;
        else if (s.find("://") != npos)
            return s;
        else if (detail::looks_like_host(s))
            s = "https://" + s;
        else
            return s;
    }

    const auto parts = detail::split_url(s);
    if (!parts || parts->query.empty())
        return s;

    const bool on_x = matches_any(detail::host_of(s), x_suffixes());
    std::vector<std::pair<std::string, std::string>> kept;
    bool removed = false;
    std::string_view query = parts->query;
    while (true) {
        const auto amp = query.find('&');
        // For the last field amp is npos, so the view runs to the end. Empty fields, as in
        // "a=1&&b=2", are skipped and vanish if the query is rewritten.
        const auto field = query.substr(0, amp);
        if (!field.empty()) {
            const auto eq = field.find('=');
            // A field without '=' is all name and has an empty value; a rewrite therefore turns
            // "flag" into "flag=".
            std::string name = form_decode(field.substr(0, eq));
            std::string value = eq == npos ? std::string() : form_decode(field.substr(eq + 1));
            // The lowered copy serves only the lookup: "UTM_Source" is removed, while a kept
            // parameter keeps its own case. Decoding comes first, so an escaped name is recognised
            // as well.
            const std::string key = text::lower(name);
            if (TRACKING_PARAMS.count(key) || (on_x && TRACKING_PARAMS_X.count(key)))
                removed = true;
            else
                kept.emplace_back(std::move(name), std::move(value));
        }
        if (amp == npos)
            break;
        query = query.substr(amp + 1);
    }
    // Untouched queries stay exactly as typed; only a real removal rewrites.
    if (!removed)
        return s;

    std::string out = text::ascii_lower(parts->scheme) + "://" + parts->authority + parts->path;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        // The '?' is written with the first kept field, so a query that was all tracking leaves no
        // bare '?' behind.
        out += i == 0 ? '?' : '&';
        out += form_encode(kept[i].first);
        out += '=';
        out += form_encode(kept[i].second);
    }
    if (!parts->fragment.empty())
        out += '#' + parts->fragment;
    return out;
}

std::optional<Service> detect(std::string_view url) {
    if (url.empty())
        return std::nullopt;
    const std::string host = detail::host_of(normalize_url(url));
    if (host.empty())
        return std::nullopt;
    for (const Rule& rule : RULES) {
        if (matches_any(host, rule.suffixes))
            return Service{rule.name, rule.kind};
    }
    return std::nullopt;
}

std::string detect_platform(std::string_view url) {
    const auto service = detect(url);
    return service ? service->name : std::string();
}

std::string label_for(std::string_view url) {
    return detect_platform(url);
}

// Gives one of three answers; social links, the table's other services and unknown hosts all end
// in "other".
std::string suggest_field(std::string_view url) {
    const auto service = detect(url);
    if (service && service->kind == KIND_STREAM)
        return std::string(KIND_STREAM);
    if (service && service->kind == KIND_X)
        return std::string(KIND_X);
    return "other";
}

std::vector<std::string> stream_platforms() {
    // These two lead the list although other rows stand above them in RULES. The find below then
    // keeps them, and any name used by two rows, from appearing twice.
    std::vector<std::string> names = {"YouTube", "Twitch"};
    for (const Rule& rule : RULES) {
        if (rule.kind == KIND_STREAM && std::find(names.begin(), names.end(), rule.name) == names.end())
            names.push_back(rule.name);
    }
    names.emplace_back("その他");
    return names;
}

std::string handle_of(std::string_view url) {
    if (url.empty())
        return {};
    const auto parts = detail::split_url(normalize_url(url));
    if (!parts)
        return {};

    // The segments are views into parts->path, so parts has to outlive them. Empty ones are left
    // out, which makes doubled slashes harmless.
    std::vector<std::string_view> segments;
    std::string_view path = parts->path;
    while (true) {
        const auto slash = path.find('/');
        if (const auto seg = path.substr(0, slash); !seg.empty())
            segments.push_back(seg);
        if (slash == npos)
            break;
        path = path.substr(slash + 1);
    }
    if (segments.empty())
        return {};

    // Words that name a page rather than an account.
    static const std::set<std::string, std::less<>> NOT_A_NAME = {
        "channel", "watch",  "c",      "user", "playlist", "shorts",
        "live",    "videos", "intent", "i",    "home",     "status",
    };
    std::string_view segment = segments.front();
    const std::string first = text::lower(segment);
    if (NOT_A_NAME.count(first)) {
        // Only "user" may be followed by the name: "/user/abc" gives "@abc", while "/watch" and a
        // lone "/user" give nothing.
        if (first != "user" || segments.size() < 2)
            return {};
        segment = segments[1];
    }
    // All leading '@' go, so that exactly one is put back. For a segment of nothing but '@' the
    // find gives npos, and min limits that to the length.
    segment.remove_prefix(std::min(segment.size(), segment.find_first_not_of('@')));
    if (segment.empty())
        return {};
    return "@" + std::string(segment);
}

// Stricter than handle_of: the host must belong to youtube.com, so youtu.be links give nothing,
// and the first segment must itself start with '@'.
std::string youtube_handle_of(std::string_view url) {
    if (url.empty())
        return {};
    const std::string clean = normalize_url(url);
    const auto parts = detail::split_url(clean);
    if (!parts || !detail::matches(detail::host_of(clean), "youtube.com"))
        return {};
    std::string_view path = parts->path;
    while (path.starts_with('/'))
        path.remove_prefix(1);
    const std::string_view segment = path.substr(0, path.find('/'));
    if (segment.size() < 2 || segment.front() != '@')
        return {};
    // Handles may be written in any script, percent-escaped in the link.
    std::string bytes;
    // Works like form_decode except that '+' stays, since in a path it doesn't mean a space.
    // "@%E3%81%82" becomes "@あ".
    for (std::size_t i = 0; i < segment.size(); ++i) {
        if (segment[i] == '%' && i + 2 < segment.size() && text::hex_value(segment[i + 1]) >= 0 &&
            text::hex_value(segment[i + 2]) >= 0) {
            bytes.push_back(
                static_cast<char>(text::hex_value(segment[i + 1]) * 16 + text::hex_value(segment[i + 2])));
            i += 2;
        } else {
            bytes.push_back(segment[i]);
        }
    }
    // Escapes can spell bytes that are not UTF-8, so the cleaning has to follow the decoding.
    return text::sanitize_utf8(bytes);
}

namespace {

// The first argument as text: missing or null is empty, other values count by their text.
std::string arg_text(const Json& args) {
    if (!args.is_array() || args.empty())
        return {};
    const Json& v = args.front();
    return v.is_string() ? v.get<std::string>() : text::text_of(v);
}

Json names_of(const std::set<std::string>& names) {
    // A std::set is sorted, so the list comes out in the same order on each run.
    return Json(std::vector<std::string>(names.begin(), names.end()));
}

} // namespace

const Component& component() {
    // Built by the lambda on the first call and shared afterwards. RULES is copied into it, so the
    // first call must come after the namespace-scope tables have been initialised.
    static const Component comp = [] {
        Component c;
        c.module = "features/platforms";
        c.entries["normalize_url"] = [](const Json& args) { return Json(normalize_url(arg_text(args))); };
        c.entries["detect"] = [](const Json& args) {
            const auto service = detect(arg_text(args));
            // An unknown service is JSON null rather than an object with empty fields.
            if (!service)
                return Json();
            Json out = Json::object();
            out["name"] = service->name;
            out["kind"] = service->kind;
            return out;
        };
        c.entries["detect_platform"] = [](const Json& args) { return Json(detect_platform(arg_text(args))); };
        c.entries["label_for"] = [](const Json& args) { return Json(label_for(arg_text(args))); };
        c.entries["suggest_field"] = [](const Json& args) { return Json(suggest_field(arg_text(args))); };
        c.entries["stream_platforms"] = [](const Json&) { return Json(stream_platforms()); };
        c.entries["handle_of"] = [](const Json& args) { return Json(handle_of(arg_text(args))); };
        c.entries["youtube_handle_of"] = [](const Json& args) {
            return Json(youtube_handle_of(arg_text(args)));
        };

        Json rules = Json::array();
        for (const Rule& rule : RULES) {
            Json row = Json::object();
            row["suffixes"] = rule.suffixes;
            row["name"] = rule.name;
            row["kind"] = rule.kind;
            rules.push_back(std::move(row));
        }
        c.tables["RULES"] = std::move(rules);
        c.tables["TRACKING_PARAMS"] = names_of(TRACKING_PARAMS);
        c.tables["TRACKING_PARAMS_X"] = names_of(TRACKING_PARAMS_X);
        c.tables["KIND_STREAM"] = std::string(KIND_STREAM);
        c.tables["KIND_X"] = std::string(KIND_X);
        c.tables["KIND_SOCIAL"] = std::string(KIND_SOCIAL);
        c.tables["KIND_OTHER"] = std::string(KIND_OTHER);
        return c;
    }();
    return comp;
}

} // namespace mf::platforms
