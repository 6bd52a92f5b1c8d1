#pragma once
// Where the file dialogs start: the folder last chosen for that kind of file,
// kept in the Document's settings; an import that has none starts where the
// last export went; the first export proposes the user's documents folder.
#include <QString>

namespace mf::document {
class Document;
}

namespace mf::gui::dialog_folders {

enum class Kind { Export, Import };

// The settings that keep the folders.
inline constexpr const char* EXPORT_KEY = "exportFolder";
inline constexpr const char* IMPORT_KEY = "importFolder";

// The folder a dialog of `kind` starts in, by the settings of `doc`;
// without a Document the documents folder.
QString start_folder(const document::Document* doc, Kind kind);
// The same with the proposed file name in it.
QString start_path(const document::Document* doc, Kind kind, const QString& file_name);
// Keeps the folder of `chosen_file` for the next dialog of `kind`: saved with
// the settings, quietly (a save that is refused or fails keeps it for this
// run only).
void remember(document::Document* doc, Kind kind, const QString& chosen_file);

} // namespace mf::gui::dialog_folders
