#pragma once
// The Document: the one JSON object that holds all of the user's data. Turns
// any JSON value that might hold such data (a Document, a bare list of
// profiles, an older export, a Document wrapped in a string) into a
// well-formed Document, and writes a Document's JSON text.
#include "base/json.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mf::doc_schema {

inline constexpr int SCHEMA = 1;
inline constexpr std::string_view APP_TITLE = "ミルフォナ";
inline constexpr std::size_t HISTORY_MAX = 50;
inline constexpr std::size_t HISTORY_TEXT_MAX = 20000;

// Deepest nesting of lists and maps the reader accepts. Far beyond any real
// data, and shallow enough that copying, writing and comparing values, which
// recurse, stay well within the stack of every platform.
inline constexpr int MAX_JSON_DEPTH = 512;

// activeTemplateId = the default template's id, sortMode = "name".
Json default_settings();

Json blank_doc();
bool looks_like_profiles(const Json& value);

// Strict JSON: white space around the value only, the last of repeated keys
// wins. Refuses nesting deeper than max_depth, where a list at the root counts
// one level more (it may become the profiles of a Document). Throws
// mf::ContentError with the reader's error text.
namespace detail {
Json parse_json(std::string_view text, int max_depth = MAX_JSON_DEPTH);
} // namespace detail

// The parsed value of a text: trimmed, byte order marks dropped, and a
// Document stored as a JSON string unwrapped once. Throws mf::ContentError
// ("中身が空です" or the reader's error text).
Json decode_json(std::string_view text);

// The list in which the value keeps its profiles, or nothing.
std::optional<Json> extract_profiles(const Json& value, std::vector<std::string>* warnings = nullptr);

Json norm_groups(const Json& raw, std::vector<std::string>* warnings = nullptr);
Json norm_templates(const Json& raw, std::vector<std::string>* warnings = nullptr);
Json norm_history(const Json& raw);
Json norm_history(Json&& raw);

// A new normalised Document built from any parsed value; never fails. A
// value that is let go is normalised in place where it can be, which keeps a
// load close to the cost of its parse.
Json normalize_doc(const Json& value, std::vector<std::string>* warnings = nullptr);
Json normalize_doc(Json&& value, std::vector<std::string>* warnings = nullptr);

// The JSON text of a Document as every file of the program holds it: two
// spaces per level, non-ASCII as itself, no final line break.
std::string dump_doc(const Json& doc);

// dump_doc of normalize_doc(value) with the top-level keys of `overrides`
// set, written without holding the normalised profiles all at once; their
// number goes to `people`.
std::string dump_normalized(const Json& value, const Json& overrides, std::size_t* people = nullptr);

// The same for a Document given as its other parts (`rest`, whose own
// profiles are not looked at) and its list of profiles, which is written as
// it is when `normalised` says that it is so already, and else normalised
// record by record; `*clean` then tells whether that changed nothing, so
// that the list can be written as it is the next time.
std::string dump_parts(const Json& rest, const Json& profiles, bool normalised, const Json& overrides,
                       std::size_t* people = nullptr, bool* clean = nullptr);

} // namespace mf::doc_schema
