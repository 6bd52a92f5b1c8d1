#pragma once
// The CSV table of profiles, defined here once: written for spreadsheet
// programs on Windows, and read back so that every field, link and extra
// key of a profile survives the way out and in.
#include "base/json.h"
#include "core/doc_schema.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mf::csv {

inline constexpr std::array<std::string_view, 6> CSV_BASE_COLUMNS = {"id",       "fullName",  "nickname",
                                                                     "platform", "streamUrl", "xUrl"};
inline constexpr std::string_view CSV_EXTRA_COLUMN = "extra_json";
// Columns read as a person's reading, the first non-empty one counting; the
// table written has the first, after the base columns, when anyone has a
// reading.
inline constexpr std::array<std::string_view, 5> READING_COLUMNS = {"reading", "ふりがな", "フリガナ",
                                                                    "よみがな", "furigana"};

// The reader refuses a cell longer than this many characters: far beyond any
// real profile, and what an unclosed quotation mark running to the end of a
// large file looks like.
inline constexpr std::size_t CSV_FIELD_MAX = 1048576;

// A JSON cell holds a profile's extra keys (or its links), which a Document
// keeps two levels below its root; deeper cells could not be loaded again.
inline constexpr int CELL_JSON_DEPTH = doc_schema::MAX_JSON_DEPTH - 2;

// The table of any profile list, CR LF line ends, without byte order mark.
std::string csv_of(const Json& profiles);

// What a table's header speaks of, by the keys of a normalised record: the
// base columns it has, "reading" and "otherLinks" when it has a column of
// theirs, and `extras` when it has the extra_json column (which holds all of
// a person's other keys). A field without a column is not in the table at
// all, which is not the same as an empty cell.
struct TableKeys {
    std::vector<std::string> keys;
    bool extras = false;
};

// Raw profile records of a CSV text (still to be normalised). Throws
// ContentError with the reader's reason when the text is no usable CSV.
// `header`, when given, gets what the table's columns speak of.
Json parse_csv_rows(std::string_view text, TableKeys* header = nullptr);
// The same rows normalised.
Json parse_csv_text(std::string_view text);

// Internals, exposed for tests.
namespace detail {
std::string one_line_json(const Json& value); // ", " and ": " between members, non-ASCII as is
std::vector<std::vector<std::string>> read_csv(std::string_view text); // records of cells
} // namespace detail

} // namespace mf::csv
