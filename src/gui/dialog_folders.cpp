#include "gui/dialog_folders.h"

#include "base/text.h"
#include "core/document.h"
#include "gui/app_gui.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWidget>

namespace mf::gui::dialog_folders {

namespace {

document::Document* document_of(QWidget* parent) {
    for (QWidget* w = parent; w; w = w->parentWidget())
        if (auto* window = qobject_cast<MainWindow*>(w))
            return &window->document();
    return nullptr;
}

QString setting(const document::Document* doc, const char* key) {
    if (!doc)
        return {};
    const Json& settings = doc->settings();
    const auto it = settings.find(key);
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

QString start_folder(QWidget* parent, Kind kind) {
    const document::Document* doc = document_of(parent);
    QString folder = existing(setting(doc, kind == Kind::Export ? EXPORT_KEY : IMPORT_KEY));
    if (folder.isEmpty() && kind == Kind::Import)
        folder = existing(setting(doc, EXPORT_KEY));
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return folder;
}

QString start_path(QWidget* parent, Kind kind, const QString& file_name) {
    const QString folder = start_folder(parent, kind);
    return folder.isEmpty() ? file_name : QDir(folder).filePath(file_name);
}

void remember(QWidget* parent, Kind kind, const QString& chosen_file) {
    document::Document* doc = document_of(parent);
    if (!doc || chosen_file.isEmpty())
        return;
    Json values = Json::object();
    values[kind == Kind::Export ? EXPORT_KEY : IMPORT_KEY] =
        text::us(QDir::toNativeSeparators(QFileInfo(chosen_file).absolutePath()));
    if (doc->put_settings(values).empty() || doc->saving() != document::Saving::Allowed)
        return;
    try {
        doc->save_later();
    } catch (const std::exception&) {
        // Refused: the folder is kept for this run.
    }
}

} // namespace mf::gui::dialog_folders
