#pragma once
// The user's commands, one function each: ask what is to be asked, run the
// Document operation, save, keep the step for 元に戻す and tell the user.
// The panels only ask (their signals); the Document tells every panel what
// changed, so no command refills a panel itself.
#include "base/json.h"
#include "core/document.h"
#include "gui/widgets.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace mf::document {
class Selection;
}

namespace mf::gui {

class SaveWatch;
class UndoHistory;

using Notify = std::function<void(const QString& text, Tone tone)>;

// What every command works on: the widget its boxes open over, the
// Document, the selection, the undo history, and where notices go.
struct CommandContext {
    QWidget* parent;
    document::Document& doc;
    document::Selection& selection;
    UndoHistory& undo;
    Notify notify;
    // Where a failed save goes: the changes then stay held and are tried
    // again. Without it a command takes back a change it could not save.
    SaveWatch* saves = nullptr;
};

namespace commands {

// Saves the held Document; false after a refusal (read-only) or a failure,
// both already shown.
bool persist(const CommandContext& ctx);
// The same, but true also when the save failed and the change stays held,
// to be written again by itself (there is a SaveWatch).
bool persist_or_hold(const CommandContext& ctx);
// Saves without waiting for the write: a refusal is shown at once, a
// failure when it comes back. For changes nothing else hangs on.
void persist_later(const CommandContext& ctx);
// Shows why a save failed, with the file it was for.
void show_save_failure(QWidget* parent, const QString& why);
namespace detail {
// A path cut in its middle to at most `max` characters, its end (the file's
// name) kept, so that a box with a very long folder path fits the screen.
QString elided_path(const QString& path, int max = 80);
} // namespace detail

// ---- people ---------------------------------------------------------------------
// The form's profile, over the person `editing_id` names (or a new one):
// checked, confirmed when it looks like someone saved already, saved.
// Whether it was saved.
bool save_profile(const CommandContext& ctx, const Json& profile, const QString& editing_id);
// Asks, then deletes the person; whether they were deleted.
bool delete_profile(const CommandContext& ctx, const QString& id);

// ---- the selection --------------------------------------------------------------
// Enter in the search field: the people whose nickname equals the query, or
// the only hit. Whether anyone was found (the search is then done with).
bool select_entered(const CommandContext& ctx, const QString& query);
void select_all(const CommandContext& ctx, const QString& query);
void deselect_all(const CommandContext& ctx);
void remove_selected(const CommandContext& ctx, const QString& id);
void move_selected(const CommandContext& ctx, int from, int to);

// ---- groups ----------------------------------------------------------------------
void load_group(const CommandContext& ctx, const QString& id);
// Asks for a name; the stored group's name when it was saved.
std::optional<QString> save_group(const CommandContext& ctx);
void delete_group(const CommandContext& ctx, const QString& id);

// ---- settings, templates, the output ---------------------------------------------
void choose_sort(const CommandContext& ctx, document::SortOrder order);
void choose_template(const CommandContext& ctx, const QString& id);
// Opens the template editor over `tmpl` and stores what it returns.
void edit_template(const CommandContext& ctx, const Json& tmpl);
void store_template(const CommandContext& ctx, const Json& result);
// Puts the text on the clipboard and keeps it in the history.
void copy_output(const CommandContext& ctx, const QString& text, long long people);

} // namespace commands

} // namespace mf::gui
