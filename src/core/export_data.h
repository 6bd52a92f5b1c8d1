#pragma once
// The two exports of the File menu, made from a snapshot of the held
// Document: a full backup as JSON and the profiles as a CSV table (the
// format is the csv unit's). The command writes the text it gets.
#include "core/platform/platform.h"
#include "core/snapshot.h"

#include <string>
#include <string_view>
#include <vector>

namespace mf::export_data {

using platform::Path;

// The whole Document as JSON text, every top-level key included.
std::string export_json(const document::Snapshot& doc);
// The CSV table (without byte order mark) of its profiles.
std::string export_csv(const document::Snapshot& doc);

// Throws AccessError when `target` is one of `own` (the files that hold the
// user's data): an export never replaces what it was made from.
void refuse_own_file(const Path& target, const std::vector<Path>& own);

// Writes an export's text through atomic_write: the backup as UTF-8, the
// table as UTF-8 with byte order mark. Throws AccessError.
void write_json(const Path& path, std::string_view text);
void write_csv(const Path& path, std::string_view text);

// "ミルフォナ-バックアップ-YYYYMMDD.<kind>" with today's local date.
std::string suggested_filename(std::string_view kind = "json");

} // namespace mf::export_data
