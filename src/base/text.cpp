#include "base/text.h"

#include "base/icu_shared.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace mf::text {

namespace {

// Decodes one code point at s[i], advancing i. An invalid sequence gives
// U+FFFD and consumes its maximal valid prefix (at least one byte), the
// usual practice for substitution.
char32_t next_cp(std::string_view s, std::size_t& i, bool* bad = nullptr) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = 0;
    char32_t cp = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
        if (b0 == 0xE0)
            lo = 0xA0;
        else if (b0 == 0xED)
            hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
        if (b0 == 0xF0)
            lo = 0x90;
        else if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        ++i;
        if (bad)
            *bad = true;
        return 0xFFFD;
    }
    std::size_t k = 1;
    for (; k < static_cast<std::size_t>(len); ++k) {
        if (i + k >= s.size())
            break;
        const auto b = static_cast<unsigned char>(s[i + k]);
        if (b < lo || b > hi)
            break;
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
    }
    i += k;
    if (k < static_cast<std::size_t>(len)) {
        if (bad)
            *bad = true;
        return 0xFFFD;
    }
    return cp;
}

icu::UnicodeString to_icu(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string from_icu(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}

} // namespace

bool is_space(char32_t c) {
    switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

namespace {

// How many bytes of white space the text starts with.
std::size_t leading_space(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t j = i;
        if (!is_space(next_cp(s, j)))
            break;
        i = j;
    }
    return i;
}

// Where the last character starts, as trim_right's forward walk sees it (it
// starts a character at every byte that is not a continuation byte, so at
// most three back), and whether it is white space that reaches the end;
// trailing bytes that do not are each U+FFFD, no space.
bool ends_in_space(std::string_view s, std::size_t& start) {
    start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
        --start;
    std::size_t end = start;
    const char32_t c = next_cp(s, end);
    return end == s.size() && is_space(c);
}

} // namespace

std::string trim_left(std::string_view s) {
    return std::string(s.substr(leading_space(s)));
}

std::string trim_right(std::string_view s) {
    // Walk forward, remembering where the last non-space character ended.
    std::size_t i = 0;
    std::size_t end = 0;
    while (i < s.size()) {
        const char32_t c = next_cp(s, i);
        if (!is_space(c))
            end = i;
    }
    return std::string(s.substr(0, end));
}

std::string trim(std::string_view s) {
    // Most texts start and end with a visible ASCII character: nothing to do.
    if (!s.empty()) {
        const auto first = static_cast<unsigned char>(s.front());
        const auto last = static_cast<unsigned char>(s.back());
        if (first > 0x20 && first < 0x7F && last > 0x20 && last < 0x7F)
            return std::string(s);
    }
    return std::string(trim_view(s));
}

bool is_blank(std::string_view s) {
    return leading_space(s) == s.size();
}

std::string_view trim_view(std::string_view s) {
    s.remove_prefix(leading_space(s));
    for (std::size_t start = 0; !s.empty() && ends_in_space(s, start);)
        s.remove_suffix(s.size() - start);
    return s;
}

bool is_trimmed(std::string_view s) {
    if (s.empty())
        return true;
    const auto first = static_cast<unsigned char>(s.front());
    const auto last = static_cast<unsigned char>(s.back());
    if (first > 0x20 && first < 0x7F && last > 0x20 && last < 0x7F)
        return true;
    std::size_t start = 0;
    return leading_space(s) == 0 && !ends_in_space(s, start);
}

std::string nfkc_casefold(std::string_view s) {
    const icu::Normalizer2* nfkc = text::nfkc();
    if (nfkc == nullptr)
        return std::string(s);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString u = nfkc->normalize(to_icu(s), status);
    if (U_FAILURE(status))
        return std::string(s);
    u.foldCase(U_FOLD_CASE_DEFAULT);
    return from_icu(u);
}

namespace {
bool is_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}
} // namespace

std::string fold(std::string_view s) {
    // ASCII is its own NFKC form and folds by A-Z alone: URLs and most
    // handles skip ICU.
    if (is_ascii(s)) {
        std::string t = trim(s);
        for (char& c : t)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return t;
    }
    return nfkc_casefold(trim(s));
}

std::string lower(std::string_view s) {
    icu::UnicodeString u = to_icu(s);
    u.toLower(root_locale());
    return from_icu(u);
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::size_t char_count(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size();) {
        next_cp(s, i);
        ++n;
    }
    return n;
}

std::u32string to_u32(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();)
        out.push_back(next_cp(s, i));
    return out;
}

std::string to_utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return out;
}

std::string to_utf8(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) {
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        out += to_utf8(c);
    }
    return out;
}

std::string sanitize_utf8(std::string_view s) {
    if (is_valid_utf8(s))
        return std::string(s);
    return to_utf8(to_u32(s));
}

bool is_valid_utf8(std::string_view s) {
    bool bad = false;
    std::size_t i = 0;
    while (i < s.size() && !bad) {
        // Runs of ASCII, most of a data file, are passed eight bytes at a time.
        std::uint64_t word = 0;
        while (i + sizeof word <= s.size()) {
            std::memcpy(&word, s.data() + i, sizeof word);
            if (word & 0x8080808080808080ull)
                break;
            i += sizeof word;
        }
        if (i < s.size())
            next_cp(s, i, &bad);
    }
    return !bad;
}

std::string lf_breaks(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\r')
            out += s[i];
        else if (i + 1 >= s.size() || s[i + 1] != '\n')
            out += '\n';
    }
    return out;
}

std::string text_of(const Json& v) {
    switch (v.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return {};
    case Json::value_t::string:
        return trim(v.get_ref<const std::string&>());
    case Json::value_t::boolean:
        return v.get<bool>() ? "True" : "False";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return v.dump();
    default:
        // An empty list or map has nothing to say as text.
        if (v.empty())
            return {};
        return trim(v.dump(-1, ' ', false, Json::error_handler_t::replace));
    }
}

std::string raw_text(const Json& v) {
    return v.is_string() ? v.get<std::string>() : text_of(v);
}

std::string field_text(const Json& record, std::string_view key) {
    if (!record.is_object())
        return {};
    const auto it = record.find(key);
    return it == record.end() ? std::string() : text_of(*it);
}

std::string field_raw(const Json& record, std::string_view key) {
    if (!record.is_object())
        return {};
    const auto it = record.find(key);
    return it == record.end() ? std::string() : raw_text(*it);
}

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

QString qs(std::string_view s) {
    // Ids, links and numbers are mostly plain ASCII, the same bytes in both
    // encodings: widened at once, without setting up a decoder.
    if (!s.empty() &&
        std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
    // A leading U+FEFF is text here, not a byte order mark to swallow.
    QStringDecoder decode(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decode(QByteArrayView(s.data(), static_cast<qsizetype>(s.size())));
}

std::string us(const QString& s) {
    return s.toStdString();
}

} // namespace mf::text
