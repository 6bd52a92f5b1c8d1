/*
 * Measures a text by the rules of X and of Bluesky and words the result as a Japanese count line.
 * x_count normalises the text, cuts it into code points, has detail::x_links mark the links, and
 * then walks the text once, adding a weight for each link, emoji sequence or single code point.
 * Link spans are positions in code points while ICU counts in UTF-16 units, so that walk carries
 * both. bluesky_count measures the text as given, without normalising. site_stats_text and
 * site_over pick the counter by site name and hand any other name to stats_text and stats.
 */
#include "features/template/sites.h"

#include "base/text.h"
#include "features/template/template.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>

namespace mf::tpl {

namespace {

// Ill-formed UTF-8 comes out as U+FFFD, so the later steps have well-formed UTF-16 to walk.
icu::UnicodeString to_icu(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

// Composes letters with their marks, which changes the weight: か followed by U+3099 would weigh 2
// + 2, the composed が weighs 2. If ICU fails, the text is returned as it came and still gets
// counted. The normaliser belongs to ICU and must not be deleted.
icu::UnicodeString nfc(const icu::UnicodeString& u) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return u;
    icu::UnicodeString out = n->normalize(u, status);
    return U_SUCCESS(status) ? out : u;
}

std::u32string code_points(const icu::UnicodeString& u) {
    std::u32string out;
    // The UTF-16 length is an upper bound, as a code point takes one or two units.
    out.reserve(static_cast<std::size_t>(u.length()));
    for (int32_t i = 0; i < u.length();) {
        const UChar32 c = u.char32At(i);
        out.push_back(static_cast<char32_t>(c));
        i += U16_LENGTH(c);
    }
    return out;
}

// The iterator keeps a reference to `u` and does not copy it, so the caller must keep `u` alive
// and unchanged while using the iterator. The root locale makes the boundaries independent of the
// user's settings. Callers must expect nullptr when ICU cannot supply one.
std::unique_ptr<icu::BreakIterator> graphemes_of(const icu::UnicodeString& u) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status))
        return nullptr;
    it->setText(u);
    return it;
}

// The weight of one code point outside links and emoji: 1 in the ranges X
// names, 2 everywhere else (kana, kanji, U+3000, most symbols).
int weight_of(char32_t c) {
    // Examples: é (U+00E9) weighs 1, the zero width joiner U+200D weighs 1, the ellipsis U+2026
    // falls between the ranges and weighs 2.
    return (c <= 0x10FF || (c >= 0x2000 && c <= 0x200D) || (c >= 0x2010 && c <= 0x201F) ||
            (c >= 0x2032 && c <= 0x2037))
               ? 1
               : 2;
}

bool x_invalid(char32_t c) {
    return c == 0xFFFE || c == 0xFEFF || c == 0xFFFF;
}

// ---- Links ---------------------------------------------------------------

bool ascii_alnum(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
// Latin letters with accents count as letters of a domain name and a path.
bool latin_accent(char32_t c) {
    // U+00D7 and U+00F7 are the multiplication and division signs, which sit among the accented
    // letters.
    return (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x1E00 && c <= 0x1EFF);
}
// Kana and kanji are not included, so Japanese text right after a domain ends it: in
// "example.comです" the domain stops after "com".
bool domain_char(char32_t c) {
    return ascii_alnum(c) || latin_accent(c) || c == '-' || c == '_';
}
bool cyrillic_or_mark(char32_t c) {
    return (c >= 0x400 && c <= 0x527) || (c >= 0x2DE0 && c <= 0x2DFF) || (c >= 0xA640 && c <= 0xA69F) ||
           (c >= 0x300 && c <= 0x36F);
}
bool path_letter(char32_t c) {
    return ascii_alnum(c) || latin_accent(c) || cyrillic_or_mark(c);
}
bool path_char(char32_t c) {
    if (path_letter(c))
        return true;
    // Parentheses are left out on purpose of this list, because path_end accepts them only as a
    // closed pair.
    static constexpr std::u32string_view PUNCT = U"!*';:=+,.$/%#[]-_~&|@\u2013";
    return PUNCT.find(c) != std::u32string_view::npos;
}
// A subset of path_char. Other punctuation belongs to a path only when one of these characters or
// a closed pair of parentheses follows it.
bool path_end_char(char32_t c) {
    return path_letter(c) || c == '+' || c == '-' || c == '=' || c == '_' || c == '#' || c == '/';
}
// Unlike a path, a query takes only ASCII letters, and parentheses are ordinary characters in it.
bool query_char(char32_t c) {
    static constexpr std::u32string_view PUNCT = U"!?*'@();:&=+$/%#[]-_.,~|";
    return ascii_alnum(c) || PUNCT.find(c) != std::u32string_view::npos;
}
bool query_end_char(char32_t c) {
    return ascii_alnum(c) || c == '-' || c == '_' || c == '&' || c == '=' || c == '#' || c == '/';
}
// What may stand just before a link: not a letter or digit, "@", "$", "#"
// (their full-width forms too) or a direction mark.
bool bad_before(char32_t c) {
    return ascii_alnum(c) || c == '@' || c == 0xFF20 || c == '$' || c == '#' || c == 0xFF03 ||
           (c >= 0x202A && c <= 0x202E);
}

// A single non-ASCII character makes the whole result empty, which is_tld reads as "not a
// top-level domain".
std::string lower_ascii(std::u32string_view s) {
    std::string out;
    for (char32_t c : s) {
        if (c >= 0x80)
            return {};
        out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    }
    return out;
}

const std::set<std::string, std::less<>>& cc_tlds() {
    static const std::set<std::string, std::less<>> s = [] {
        static constexpr std::string_view ALL =
            "ac ad ae af ag ai al am ao aq ar as at au aw ax az ba bb bd be bf bg bh bi bj bl bm bn bo bq br "
            "bs bt bv bw by bz ca cc cd cf cg ch ci ck cl cm cn co cr cu cv cw cx cy cz de dj dk dm do dz ec "
            "ee eg eh er es et eu fi fj fk fm fo fr ga gb gd ge gf gg gh gi gl gm gn gp gq gr gs gt gu gw gy "
            "hk hm hn hr ht hu id ie il im in io iq ir is it je jm jo jp ke kg kh ki km kn kp kr kw ky kz la "
            "lb lc li lk lr ls lt lu lv ly ma mc md me mf mg mh mk ml mm mn mo mp mq mr ms mt mu mv mw mx my "
            "mz na nc ne nf ng ni nl no np nr nu nz om pa pe pf pg ph pk pl pm pn pr ps pt pw py qa re ro rs "
            "ru rw sa sb sc sd se sg sh si sj sk sl sm sn so sr ss st su sv sx sy sz tc td tf tg th tj tk tl "
            "tm tn to tp tr tt tv tw tz ua ug uk um us uy uz va vc ve vg vi vn vu wf ws ye yt za zm zw";
        std::set<std::string, std::less<>> out;
        // Steps by three: two letters and a space. An entry of another length, or a missing space
        // between the pieces, would shift all the codes after it.
        for (std::size_t i = 0; i < ALL.size(); i += 3)
            out.emplace(ALL.substr(i, 2));
        return out;
    }();
    return s;
}

// The generic top-level domains that links in descriptions and posts use.
const std::set<std::string, std::less<>>& g_tlds() {
    // Two-letter entries such as "io" and "gg" are in cc_tlds as well. x_links asks cc_tlds about
    // bare names, so being listed here does not make "name.io" alone a link.
    static const std::set<std::string, std::less<>> s{
        "com",      "net",     "org",     "edu",     "gov",     "mil",    "int",   "info",    "biz",
        "name",     "pro",     "mobi",    "asia",    "tel",     "travel", "jobs",  "aero",    "coop",
        "museum",   "cat",     "post",    "xxx",     "app",     "dev",    "page",  "blog",    "shop",
        "store",    "online",  "site",    "tech",    "xyz",     "club",   "live",  "stream",  "link",
        "art",      "design",  "games",   "game",    "fun",     "moe",    "tokyo", "osaka",   "nagoya",
        "yokohama", "kyoto",   "jpn",     "top",     "vip",     "work",   "world", "space",   "studio",
        "media",    "news",    "video",   "music",   "band",    "fan",    "fans",  "social",  "chat",
        "email",    "cloud",   "website", "network", "digital", "today",  "life",  "love",    "cafe",
        "bar",      "gallery", "photo",   "photos",  "pics",    "tube",   "show",  "events",  "ink",
        "wiki",     "zone",    "one",     "global",  "inc",     "ltd",    "co",    "icu",     "mov",
        "bio",      "gay",     "lol",     "wtf",     "ninja",   "rocks",  "cool",  "company", "agency",
        "academy",  "school",  "fm",      "radio",   "tv",      "ai",     "io",    "gg",      "me",
        "so",       "ly"};
    return s;
}

bool is_tld(std::u32string_view label) {
    const std::string l = lower_ascii(label);
    if (l.empty())
        return false;
    // Punycode labels are accepted by their prefix alone, provided something follows it.
    if (l.starts_with("xn--") && l.size() > 4)
        return true;
    return g_tlds().count(l) || cc_tlds().count(l);
}

// Both positions index the whole text handed to domain_at, not the part after the start.
struct Domain {
    std::size_t end = 0;
    int labels = 0;
    std::size_t last_label = 0; // start of the top-level label
};

// The longest run of dot-separated labels from `i` that ends in a known
// top-level domain not followed by a letter, digit or "@".
std::optional<Domain> domain_at(std::u32string_view s, std::size_t i) {
    // Keeps the last label that qualified and reads on, so a later one can replace it.
    // "example.co.jp" first yields "example.co", then the whole with 3 labels and last_label 11.
    // In "example.com.foo" the last label is unknown, so the result stays at "example.com".
    std::optional<Domain> best;
    std::size_t pos = i;
    int labels = 0;
    while (pos < s.size() && domain_char(s[pos])) {
        const std::size_t start = pos;
        while (pos < s.size() && domain_char(s[pos]))
            ++pos;
        ++labels;
        const std::u32string_view label = s.substr(start, pos - start);
        const bool ends_ok = pos == s.size() || !(ascii_alnum(s[pos]) || s[pos] == '@');
        if (labels >= 2 && ends_ok && is_tld(label) && label.front() != '-' && label.back() != '-')
            best = Domain{pos, labels, start};
        // A dot is passed only when another label follows, so the full stop after "example.com."
        // stays outside.
        if (pos < s.size() && s[pos] == '.' && pos + 1 < s.size() && domain_char(s[pos + 1]))
            ++pos;
        else
            break;
    }
    return best;
}

// `pos` is just after the slash, and is returned unchanged if nothing after it may end a path. For
// "A_(b)." the closed pair moves the end to 5, and the final dot is read but left out.
std::size_t path_end(std::u32string_view s, std::size_t pos) {
    std::size_t end = pos; // just after the last character that may end it
    std::size_t i = pos;
    while (i < s.size()) {
        const char32_t c = s[i];
        if (c == '(') {
            // A balanced pair of parentheses, as in wiki links.
            std::size_t j = i + 1;
            while (j < s.size() && path_char(s[j]) && s[j] != '(' && s[j] != ')')
                ++j;
            if (j < s.size() && s[j] == ')') {
                i = j + 1;
                end = i;
                continue;
            }
            // An opening parenthesis without its partner, or with another one nested inside, ends
            // the path before it.
            break;
        }
        if (!path_char(c))
            break;
        ++i;
        if (path_end_char(c))
            end = i;
    }
    return end;
}

// Returns `pos` itself when no character may end a query, which tells x_links to leave the "?"
// out.
std::size_t query_end(std::u32string_view s, std::size_t pos) {
    std::size_t end = pos;
    for (std::size_t i = pos; i < s.size() && query_char(s[i]); ++i)
        if (query_end_char(s[i]))
            end = i + 1;
    return end;
}

// Ignores the case of ASCII letters. `len` is written only when the result is true, and `i` must
// not exceed the size of `s`, since the size check subtracts it.
bool starts_with_scheme(std::u32string_view s, std::size_t i, std::size_t& len) {
    for (std::u32string_view scheme : {std::u32string_view(U"https://"), std::u32string_view(U"http://")}) {
        if (s.size() - i < scheme.size())
            continue;
        bool same = true;
        for (std::size_t k = 0; k < scheme.size() && same; ++k) {
            char32_t c = s[i + k];
            if (c >= 'A' && c <= 'Z')
                c += 32;
            same = c == scheme[k];
        }
        if (same) {
            len = scheme.size();
            return true;
        }
    }
    return false;
}

} // namespace

// Scans from left to right and continues after each link, so spans come out sorted, non-empty and
// without overlap. x_count relies on that, as it moves through them with a single index.
std::vector<detail::Span> detail::x_links(std::u32string_view s) {
    std::vector<Span> out;
    std::size_t i = 0;
    while (i < s.size()) {
        const char32_t before = i ? s[i - 1] : U' ';
        std::size_t scheme = 0;
        const bool has_scheme = starts_with_scheme(s, i, scheme);
        // A link may begin only at the start of a word. Without the look at the character before,
        // a name rejected at its first letter would be tried again from its second.
        if (!(has_scheme || domain_char(s[i])) || (i && (bad_before(before) || domain_char(before)))) {
            ++i;
            continue;
        }
        if (!has_scheme && (before == '.' || before == '/' || before == '-' || before == '_')) {
            ++i;
            continue;
        }
        const auto domain = domain_at(s, i + scheme);
        if (!domain) {
            i += has_scheme ? scheme : 1;
            continue;
        }
        std::size_t end = domain->end;
        // A colon counts as the start of a port only with a digit after it, so the colon in
        // "example.com: text" stays outside.
        if (end + 1 < s.size() && s[end] == ':' && s[end + 1] >= '0' && s[end + 1] <= '9') {
            std::size_t p = end + 1;
            while (p < s.size() && s[p] >= '0' && s[p] <= '9')
                ++p;
            end = p;
        }
        bool has_path = false;
        if (end < s.size() && s[end] == '/') {
            has_path = true;
            // The slash itself belongs to the link even when nothing usable follows it.
            end = std::max(end + 1, path_end(s, end + 1));
        }
        if (end < s.size() && s[end] == '?') {
            const std::size_t q = query_end(s, end + 1);
            // A bare "?" is left to the sentence, as in "Have you seen example.com?".
            if (q > end + 1)
                end = q;
        }
        if (!has_scheme && !has_path && domain->labels == 2) {
            // "name.jp" alone is not taken for a link; ".co" and ".tv" are.
            const std::string tld =
                lower_ascii(s.substr(domain->last_label, domain->end - domain->last_label));
            if (cc_tlds().count(tld) && tld != "co" && tld != "tv") {
                i = domain->end;
                continue;
            }
        }
        out.push_back({i, end});
        i = end;
    }
    return out;
}

XCount x_count(std::string_view text) {
    XCount count;
    // Both the code points and the grapheme iterator must come from this one normalised string, or
    // the two offsets would drift apart.
    const icu::UnicodeString u = nfc(to_icu(text));
    const std::u32string cps = code_points(u);
    const auto links = detail::x_links(cps);
    const auto breaks = graphemes_of(u);
    std::size_t next_link = 0;
    int32_t unit = 0; // UTF-16 offset of code point i
    std::size_t weighted = 0;
    for (std::size_t i = 0; i < cps.size();) {
        if (x_invalid(cps[i]))
            count.invalid_chars = true;
        if (next_link < links.size() && links[next_link].begin == i) {
            weighted += X_LINK_WEIGHT;
            ++count.links;
            // The characters of a link add no weight of their own, but their UTF-16 lengths are
            // still needed to keep `unit` right.
            for (; i < links[next_link].end; ++i)
                unit += U16_LENGTH(cps[i]);
            ++next_link;
            continue;
        }
        // An emoji sequence weighs 2 as a whole: the longest run from here,
        // within this grapheme, that is an emoji as Unicode lists them.
        std::size_t taken = 0;
        // Digits, "#" and "*" have the emoji property too, since they begin keycap sequences. A
        // plain digit gets in here, matches nothing below and is weighed as an ordinary character.
        // Without an iterator every code point outside links is weighed alone.
        if (breaks && (u_hasBinaryProperty(static_cast<UChar32>(cps[i]), UCHAR_EMOJI) ||
                       u_hasBinaryProperty(static_cast<UChar32>(cps[i]), UCHAR_REGIONAL_INDICATOR))) {
            const int32_t cluster_end = breaks->following(unit);
            for (int32_t end = cluster_end; end > unit && !taken;) {
                const icu::UnicodeString part = u.tempSubStringBetween(unit, end);
                if (u_stringHasBinaryProperty(part.getBuffer(), part.length(), UCHAR_RGI_EMOJI)) {
                    taken = static_cast<std::size_t>(part.countChar32());
                    break;
                }
                // Shortens the candidate by one whole code point, never by half a surrogate pair.
                // A family of man, woman and girl matches at once with 5 code points and weighs 2,
                // where its parts would add up to 2 + 1 + 2 + 1 + 2 = 8.
                end = u.moveIndex32(end, -1);
            }
        }
        if (taken) {
            weighted += 2;
            for (std::size_t k = 0; k < taken; ++k, ++i) {
                count.invalid_chars = count.invalid_chars || x_invalid(cps[i]);
                unit += U16_LENGTH(cps[i]);
            }
            continue;
        }
        weighted += static_cast<std::size_t>(weight_of(cps[i]));
        unit += U16_LENGTH(cps[i]);
        ++i;
    }
    count.weighted = weighted;
    // Exactly 280 still fits.
    count.over = weighted > static_cast<std::size_t>(X_LIMIT);
    return count;
}

// Bytes are those of the text as passed in. Without an iterator code points stand in for
// graphemes, which can make the count too high but never too low.
BlueskyCount bluesky_count(std::string_view text) {
    BlueskyCount count;
    count.bytes = text.size();
    const icu::UnicodeString u = to_icu(text);
    if (u.isEmpty())
        return count;
    const auto breaks = graphemes_of(u);
    if (!breaks) {
        count.graphemes = static_cast<std::size_t>(u.countChar32());
        return count;
    }
    // first() is the start of the text, and each later boundary closes one grapheme. The family
    // emoji above is 1 grapheme but 18 bytes, so 200 of them pass the grapheme limit and exceed
    // the byte limit with 3600.
    for (int32_t b = breaks->first(); (b = breaks->next()) != icu::BreakIterator::DONE;)
        ++count.graphemes;
    return count;
}

std::string site_stats_text(std::string_view text, std::string_view site) {
    if (site == SITE_X) {
        const XCount c = x_count(text);
        std::string out = "X: " + std::to_string(c.weighted) + " / " + std::to_string(X_LIMIT) + "（全角 " +
                          std::to_string(c.full_width()) + " / " + std::to_string(X_LIMIT / 2) + " 字）";
        if (c.over)
            out += "\u3000⚠ X の上限 " + std::to_string(X_LIMIT) + "（全角 " + std::to_string(X_LIMIT / 2) +
                   " 字）を超えています";
        return out;
    }
    if (site == SITE_BLUESKY) {
        const BlueskyCount c = bluesky_count(text);
        std::string out =
            "Bluesky: " + std::to_string(c.graphemes) + " / " + std::to_string(BLUESKY_LIMIT) + " 字";
        // Bytes appear only when they are over the limit. If both limits are exceeded, the byte
        // count is still shown but the warning speaks of graphemes only.
        if (c.over_bytes())
            out += "（" + std::to_string(c.bytes) + " / " + std::to_string(BLUESKY_BYTE_LIMIT) + " バイト）";
        if (c.over_graphemes())
            out += "\u3000⚠ Bluesky の上限 " + std::to_string(BLUESKY_LIMIT) + " 字を超えています";
        else if (c.over_bytes())
            out += "\u3000⚠ Bluesky の上限 " + std::to_string(BLUESKY_BYTE_LIMIT) + " バイトを超えています";
        return out;
    }
    return stats_text(text);
}

// Must choose by the same names as site_stats_text, so that the flag and the warning agree.
// Characters that X refuses do not count as over.
bool site_over(std::string_view text, std::string_view site) {
    if (site == SITE_X)
        return x_count(text).over;
    if (site == SITE_BLUESKY)
        return bluesky_count(text).over();
    return stats(text).over;
}

} // namespace mf::tpl
