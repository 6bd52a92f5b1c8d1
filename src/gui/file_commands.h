#pragma once
// The commands of the File and Help menus that need no panel: import,
// the two exports, the history of copied descriptions, the data folder,
// usage help and the About box. Each takes the widget its dialogs open over.
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace mf::document {
class Document;
}

namespace mf::gui {

struct CommandContext;

// Runs the import dialog over a parent: the summary when it imported into
// the Document (applied and saved), nothing when it was closed. Tests
// install their own in place of the modal dialog.
using ImportRunner = std::function<std::optional<QString>(QWidget* parent, document::Document& doc)>;
ImportRunner set_import_runner(ImportRunner runner); // empty restores the dialog; returns the previous
std::optional<QString> run_import(QWidget* parent, document::Document& doc);
// The same with the file at `path` already read into the preview (a copy
// that a sync client left), merged with what is held unless the user
// chooses otherwise. Tests install their own in place of the dialog.
using FileImportRunner =
    std::function<std::optional<QString>(QWidget* parent, document::Document& doc, const QString& path)>;
FileImportRunner set_file_import_runner(FileImportRunner runner);
std::optional<QString> import_file(QWidget* parent, document::Document& doc, const QString& path);

// The import command: the dialog over the window's Document, the parts it
// changed kept as one step for 元に戻す, and the outcome told.
// With a path, the dialog opens with that file already read.
void import_people(const CommandContext& ctx, const QString& path = {});

enum class ExportFormat { Backup, Csv };
// Asks where to, then writes the held Document there; tells how it went.
// Refuses while the Document stands in for a data.json that could not be
// read, unless data.json reads now (the Document then holds it).
void export_data(const CommandContext& ctx, ExportFormat format);

// An entry of the history brought back: its text and how many people it
// was for.
struct HistoryPick {
    QString text;
    std::optional<long long> count;
};
// Lists the entries newest first and hands back the one chosen.
std::optional<HistoryPick> pick_history(const CommandContext& ctx);
// The same, with the chosen text put on the clipboard; the caller shows it.
std::optional<HistoryPick> bring_back_history(const CommandContext& ctx);
// Reads data.json again; the steps to undo go when it held other contents.
void reload(const CommandContext& ctx);
// Asks, then empties the history and saves; nothing changes when the save
// fails.
void clear_history(const CommandContext& ctx);

// Opens the data folder in the file manager, or shows its path.
void open_data_dir(QWidget* parent);
void show_help(QWidget* parent);
void show_about(QWidget* parent);

namespace detail {
// The first line of a text, at most `max` characters (code points), never
// cut inside what a reader sees as one character.
QString first_line(const QString& text, int max);
} // namespace detail

} // namespace mf::gui
