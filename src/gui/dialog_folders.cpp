/*
 * Turns the folder kept in the Document's settings into a starting folder or a full proposed path,
 * and writes a newly chosen one back. A lookup goes through setting and existing before the
 * fallbacks, so a remembered folder that has vanished is passed over.
 */
#include "gui/dialog_folders.h"

#include "base/text.h"
#include "core/document.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace mf::gui::dialog_folders {

namespace {

QString setting(const document::Document* doc, const char* key) {
    if (!doc)
        return {};
    const Json& settings = doc->settings();
    const auto it = settings.find(key);
    // An absent key and a value of another type, such as a number, both read as no folder.
    if (it == settings.end() || !it->is_string())
        return {};
    return text::qs(it->get<std::string>());
}

// A remembered folder that is gone (a removed stick, a renamed folder)
// counts as none.
QString existing(const QString& folder) {
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

} // namespace

QString start_folder(const document::Document* doc, Kind kind) {
    QString folder = existing(setting(doc, kind == Kind::Export ? EXPORT_KEY : IMPORT_KEY));
    if (folder.isEmpty() && kind == Kind::Import)
        folder = existing(setting(doc, EXPORT_KEY));
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return folder;
}

QString start_path(const document::Document* doc, Kind kind, const QString& file_name) {
    const QString folder = start_folder(doc, kind);
    // writableLocation can return an empty string; the bare name then leaves the folder to the
    // dialog.
    return folder.isEmpty() ? file_name : QDir(folder).filePath(file_name);
}

void remember(document::Document* doc, Kind kind, const QString& chosen_file) {
    if (!doc || chosen_file.isEmpty())
        return;
    Json values = Json::object();
    values[kind == Kind::Export ? EXPORT_KEY : IMPORT_KEY] =
        text::us(QDir::toNativeSeparators(QFileInfo(chosen_file).absolutePath()));
    // The values are in the Document by now, so leaving here skips only the save.
    if (doc->put_settings(values).empty() || doc->saving() != document::Saving::Allowed)
        return;
    try {
        doc->save_later();
    } catch (const std::exception&) {
        // Refused: the folder is kept for this run.
    }
}

} // namespace mf::gui::dialog_folders
