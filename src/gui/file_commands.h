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

class PanelHost;

// Runs the import dialog over a parent: the summary when it imported into
// the Document (applied and saved), nothing when it was closed. Tests
// install their own in place of the modal dialog.
using ImportRunner = std::function<std::optional<QString>(QWidget* parent, document::Document& doc)>;
ImportRunner set_import_runner(ImportRunner runner); // empty restores the dialog; returns the previous
std::optional<QString> run_import(QWidget* parent, document::Document& doc);

enum class ExportFormat { Backup, Csv };
// Asks where to, then writes the held Document there; tells how it went.
// Refuses while the Document stands in for a data.json that could not be
// read, unless data.json reads now (the window then adopts it).
void export_data(QWidget* parent, const document::Document& doc, PanelHost& host, ExportFormat format);

// An entry of the history brought back: its text and how many people it
// was for.
struct HistoryPick {
    QString text;
    std::optional<long long> count;
};
// Lists the entries newest first and hands back the one chosen.
std::optional<HistoryPick> pick_history(QWidget* parent, const document::Document& doc, PanelHost& host);
// Asks, then empties the history and saves; nothing changes when the save
// fails.
void clear_history(QWidget* parent, document::Document& doc, PanelHost& host);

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
