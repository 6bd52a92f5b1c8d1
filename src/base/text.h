#pragma once
// Unicode rules of the program, in one place: trimming, folding, lower-casing,
// counting characters and the text form of a JSON value. Everything that
// compares or trims text goes through these helpers.
#include "base/json.h"

#include <QString>

#include <string>
#include <string_view>

namespace mf::text {

// True for the characters with the Unicode White_Space property
// (U+3000 and U+00A0 included; U+200B and U+FEFF excluded).
bool is_space(char32_t c);

// Trims Unicode white space at both ends of a UTF-8 text.
std::string trim(std::string_view s);
std::string trim_left(std::string_view s);
std::string trim_right(std::string_view s);
bool is_blank(std::string_view s); // empty or white space only
// trim(s) as a part of `s`, without copying it; walks only the white space.
std::string_view trim_view(std::string_view s);
// Whether trim(s) == s, told without building the trimmed copy.
bool is_trimmed(std::string_view s);

// NFKC followed by full Unicode case folding ("Straße" -> "strasse").
std::string nfkc_casefold(std::string_view s);
// The comparison form: trimmed, NFKC, case folded.
std::string fold(std::string_view s);
// Full lower-case mapping in the root locale.
std::string lower(std::string_view s);
// ASCII-only lower-casing, for protocol texts such as schemes and hosts.
std::string ascii_lower(std::string_view s);

// Number of Unicode code points (not UTF-16 units, not bytes).
std::size_t char_count(std::string_view s);

// UTF-8 <-> UTF-32; invalid bytes decode to U+FFFD.
std::u32string to_u32(std::string_view s);
std::string to_utf8(std::u32string_view s);
std::string to_utf8(char32_t c);
// Replaces each invalid UTF-8 sequence (its maximal valid prefix) by U+FFFD,
// so the text can go into Json.
std::string sanitize_utf8(std::string_view s);
// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view s);

// Line breaks as the program keeps them: CR LF and a lone CR become LF.
std::string lf_breaks(std::string_view s);

// The text of a value: null -> "", text trimmed, numbers in shortest
// round-trip form ("42", "1.5", "2.0"), booleans "True"/"False", an empty
// list or map "", any other list or map its compact JSON text.
std::string text_of(const Json& v);
// A text kept as written (templates, outputs): a text as it stands, any other
// value by text_of.
std::string raw_text(const Json& v);
// The text_of of a record's member; "" when the record is not a map or has no
// such member.
std::string field_text(const Json& record, std::string_view key);
// The raw_text of a record's member, "" when absent.
std::string field_raw(const Json& record, std::string_view key);

// The value of one hexadecimal digit, -1 for any other character.
int hex_value(char c);

// Gui boundary.
QString qs(std::string_view s);
std::string us(const QString& s);

} // namespace mf::text
