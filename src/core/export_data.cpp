// Export as JSON and CSV.
#include "core/export_data.h"

#include "core/calendar.h"
#include "core/csv.h"
#include "core/doc_schema.h"
#include "core/errors.h"
#include "core/safeio.h"

#include <filesystem>
#include <system_error>

namespace mf::export_data {

// Turns a snapshot into the two export texts and writes such texts to disk. Building and writing
// are separate steps: a caller makes the text, checks the chosen target with refuse_own_file, and
// then calls the matching writer, because the writers make no such check themselves.
std::string export_json(const document::Snapshot& doc) {
    // As a load gives it: what the session changed is in its stored form.
    return doc_schema::dump_doc(doc_schema::normalize_doc(doc.whole()));
}

std::string export_csv(const document::Snapshot& doc) {
    return csv::csv_of(doc.profiles());
}

void refuse_own_file(const Path& path, const std::vector<Path>& own) {
    std::error_code ec;
    // weakly_canonical accepts a target that does not exist yet and resolves links and dots, so
    // two spellings of one file compare equal.
    const Path target = std::filesystem::weakly_canonical(path, ec);
    if (ec)
        return;
    for (const Path& p : own) {
        std::error_code ec2;
        if (std::filesystem::weakly_canonical(p, ec2) == target && !ec2)
            throw AccessError("保存中のデータ（" + platform::path_text(p.filename()) +
                              "）には書き出せません。別の名前か場所を選んでください。");
    }
}

void write_json(const Path& path, std::string_view text) {
    safeio::atomic_write(path, text, safeio::Encoding::Utf8, safeio::Newline::Keep, safeio::OnFail::Cleanup);
}

void write_csv(const Path& path, std::string_view text) {
    safeio::atomic_write(path, text, safeio::Encoding::Utf8Sig, safeio::Newline::Keep,
                         safeio::OnFail::Cleanup);
}

std::string suggested_filename(std::string_view kind) {
    return "ミルフォナ-バックアップ-" + calendar::date_stamp(calendar::now()) + "." + std::string(kind);
}

} // namespace mf::export_data
