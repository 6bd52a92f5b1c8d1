#pragma once
// The two exports of the File menu, a full backup as JSON and the profiles
// as a CSV table for spreadsheet programs, and the reader that brings such a
// table back. The CSV format is defined here once.
#include "base/json.h"
#include "core/doc_schema.h"
#include "core/errors.h"
#include "core/platform/platform.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mf::export_data {

using platform::Path;

inline constexpr std::array<std::string_view, 6> CSV_BASE_COLUMNS = {"id",       "fullName",  "nickname",
                                                                     "platform", "streamUrl", "xUrl"};
inline constexpr std::string_view CSV_EXTRA_COLUMN = "extra_json";

// The reader refuses a cell longer than this many characters: far beyond any
// real profile, and what an unclosed quotation mark running to the end of a
// large file looks like.
inline constexpr std::size_t CSV_FIELD_MAX = 1048576;

// A JSON cell holds a profile's extra keys (or its links), which a Document
// keeps two levels below its root; deeper cells could not be loaded again.
inline constexpr int CELL_JSON_DEPTH = doc_schema::MAX_JSON_DEPTH - 2;

// The whole Document of a load at this moment, as JSON text.
std::string export_json();
// The CSV table (without byte order mark) of the profiles of a load.
std::string export_csv();

// Both write through atomic_write and throw AccessError; they also refuse
// (AccessError with the load's message) when data.json could not be read, so
// that an empty stand-in never passes for a backup.
void write_json(const Path& path);
void write_csv(const Path& path);

// Raw profile records of a CSV text (still to be normalised). Throws
// ContentError with the reader's reason when the text is no usable CSV.
Json parse_csv_rows(std::string_view text);
// The same rows normalised.
Json parse_csv_text(std::string_view text);

// "ミルフォナ-バックアップ-YYYYMMDD.<kind>" with today's local date.
std::string suggested_filename(std::string_view kind = "json");

// Internals, exposed for tests.
namespace detail {
std::string csv_of(const Json& profiles);     // the CSV table of any profile list
std::string one_line_json(const Json& value); // ", " and ": " between members, non-ASCII as is
std::vector<std::vector<std::string>> read_csv(std::string_view text); // records of cells
} // namespace detail

} // namespace mf::export_data
