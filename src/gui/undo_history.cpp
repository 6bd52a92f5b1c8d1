#include "gui/undo_history.h"

#include "base/text.h"
#include "core/selection.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>
#include <QUndoCommand>
#include <QUndoStack>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace mf::gui {

namespace {

using detail::StepState;

// The selected ids that a change took out of the selection, with the place
// each had, so that the opposite change can put them back where they were.
using Parked = QList<std::pair<qsizetype, QString>>;

Parked parked_between(const QStringList& before, const QStringList& after) {
    Parked out;
    for (qsizetype i = 0; i < before.size(); ++i)
        if (!after.contains(before[i]))
            out.push_back({i, before[i]});
    return out;
}

void unpark(document::Selection& selection, const document::Document& doc, const Parked& parked) {
    if (parked.isEmpty())
        return;
    QStringList ids = selection.ids();
    for (const auto& [at, id] : parked) // in rising order of place
        if (!ids.contains(id) && doc.position_of(text::us(id)).has_value())
            ids.insert(std::min(at, ids.size()), id);
    selection.set_ids(ids);
}

class DocumentStep : public QUndoCommand {
public:
    DocumentStep(UndoHistory& history, StepState& state, document::Change change, const QString& what,
                 Parked parked_by_redo)
        : history_(history), state_(state), change_(std::move(change)),
          parked_by_redo_(std::move(parked_by_redo)) {
        setText(what);
    }
    void undo() override { run(change_.inverse(), parked_by_undo_, parked_by_redo_); }
    void redo() override { run(change_, parked_by_redo_, parked_by_undo_); }

private:
    void run(const document::Change& change, Parked& parks, const Parked& returns) {
        if (state_.quiet)
            return;
        document::Document& doc = history_.doc();
        if (doc.saving() != document::Saving::Allowed) {
            // Shows why and changes nothing: the held Document stays what
            // data.json holds.
            state_.ok = history_.persist();
            return;
        }
        document::Selection& selection = history_.selection();
        const QStringList selected = selection.ids();
        // Once a change from outside came in, a step is made record by
        // record on the Document as it is, so that it is not taken back.
        const auto take = [&doc, this](const document::Change& c) {
            history_.rebased() ? doc.patch(c) : doc.apply(c);
        };
        take(change);
        state_.ok = history_.persist();
        if (!state_.ok) {
            take(change.inverse());
            return;
        }
        // People this change removed leave the selection; those the other
        // direction removed come back to their places in it.
        selection.drop_missing(doc);
        parks = parked_between(selected, selection.ids());
        unpark(selection, doc, returns);
    }

    UndoHistory& history_;
    StepState& state_;
    document::Change change_;
    Parked parked_by_redo_;
    Parked parked_by_undo_;
};

class SelectionStep : public QUndoCommand {
public:
    SelectionStep(UndoHistory& history, StepState& state, QStringList before, QStringList after,
                  const QString& what)
        : history_(history), state_(state), before_(std::move(before)), after_(std::move(after)) {
        setText(what);
    }
    void undo() override { run(before_); }
    void redo() override { run(after_); }

private:
    void run(const QStringList& ids) {
        if (state_.quiet)
            return;
        document::Selection& selection = history_.selection();
        selection.set_ids(ids);
        selection.drop_missing(history_.doc());
        state_.ok = true;
    }

    UndoHistory& history_;
    StepState& state_;
    QStringList before_;
    QStringList after_;
};

// Whether a text field has a step of its own to take back (or forward).
bool field_has_step(const QObject* object, bool back) {
    if (const auto* line = qobject_cast<const QLineEdit*>(object))
        return !line->isReadOnly() && (back ? line->isUndoAvailable() : line->isRedoAvailable());
    const QTextDocument* text = nullptr;
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(object)) {
        if (!plain->isReadOnly())
            text = plain->document();
    } else if (const auto* rich = qobject_cast<const QTextEdit*>(object)) {
        if (!rich->isReadOnly())
            text = rich->document();
    }
    return text && (back ? text->isUndoAvailable() : text->isRedoAvailable());
}

bool is_text_field(const QObject* object) {
    return qobject_cast<const QLineEdit*>(object) || qobject_cast<const QPlainTextEdit*>(object) ||
           qobject_cast<const QTextEdit*>(object);
}

// A menu entry that names its step: "元に戻す：「山田 太郎」の削除".
QString entry_text(const QString& verb, const QString& what) {
    return what.isEmpty() ? verb : verb + u"："_s + what;
}

} // namespace

UndoHistory::UndoHistory(document::Document& doc, document::Selection& selection, Persist persist,
                         Notify notify, QObject* parent)
    : QObject(parent), doc_(doc), selection_(selection), persist_(std::move(persist)),
      notify_(std::move(notify)) {
    stack_ = new QUndoStack(this);
    stack_->setUndoLimit(UNDO_LIMIT);

    act_undo_ = new QAction(u"元に戻す"_s, this);
    act_undo_->setObjectName(u"act_undo"_s);
    act_undo_->setShortcut(QKeySequence(u"Ctrl+Z"_s));
    act_redo_ = new QAction(u"やり直す"_s, this);
    act_redo_->setObjectName(u"act_redo"_s);
    act_redo_->setShortcuts({QKeySequence(u"Ctrl+Shift+Z"_s), QKeySequence(u"Ctrl+Y"_s)});
    act_undo_->setEnabled(false);
    act_redo_->setEnabled(false);
    connect(stack_, &QUndoStack::canUndoChanged, act_undo_, &QAction::setEnabled);
    connect(stack_, &QUndoStack::canRedoChanged, act_redo_, &QAction::setEnabled);
    connect(stack_, &QUndoStack::undoTextChanged, act_undo_,
            [this](const QString& what) { act_undo_->setText(entry_text(u"元に戻す"_s, what)); });
    connect(stack_, &QUndoStack::redoTextChanged, act_redo_,
            [this](const QString& what) { act_redo_->setText(entry_text(u"やり直す"_s, what)); });
    connect(act_undo_, &QAction::triggered, this, [this] { undo(); });
    connect(act_redo_, &QAction::triggered, this, [this] { redo(); });
    qApp->installEventFilter(this);
}

UndoHistory::~UndoHistory() {
    // The stack goes first, while the history it tells about is still whole:
    // emptying itself, it names its last step to the menu entries once more.
    delete stack_;
    stack_ = nullptr;
}

void UndoHistory::record(const document::Change& change, const QString& what,
                         const std::optional<QStringList>& selected_before) {
    if (change.empty())
        return;
    StepState& state = state_;
    state.quiet = true; // the push does the step, which is done already
    stack_->push(
        new DocumentStep(*this, state, change, what,
                         selected_before ? parked_between(*selected_before, selection_.ids()) : Parked{}));
    state.quiet = false;
}

void UndoHistory::record_selection(const QStringList& before, const QString& what) {
    const QStringList after = selection_.ids();
    if (before == after)
        return;
    StepState& state = state_;
    state.quiet = true;
    stack_->push(new SelectionStep(*this, state, before, after, what));
    state.quiet = false;
}

void UndoHistory::clear() {
    stack_->clear();
    rebased_ = false;
}

void UndoHistory::follow_outside() {
    if (stack_->count() > 0)
        rebased_ = true;
}

bool UndoHistory::can_undo() const {
    return stack_->canUndo();
}
bool UndoHistory::can_redo() const {
    return stack_->canRedo();
}
QString UndoHistory::undo_text() const {
    return stack_->undoText();
}
QString UndoHistory::redo_text() const {
    return stack_->redoText();
}
int UndoHistory::count() const {
    return stack_->count();
}

bool UndoHistory::undo() {
    return step(true);
}
bool UndoHistory::redo() {
    return step(false);
}

bool UndoHistory::step(bool back) {
    if (back ? !stack_->canUndo() : !stack_->canRedo())
        return false;
    const QString what = back ? stack_->undoText() : stack_->redoText();
    StepState& state = state_;
    state.ok = true;
    back ? stack_->undo() : stack_->redo();
    if (!state.ok) {
        // Refused or failed, already shown and taken back: the stack's
        // position returns to the step, which stays to be tried again.
        state.quiet = true;
        back ? stack_->redo() : stack_->undo();
        state.quiet = false;
        return false;
    }
    notify_(back ? u"%1を取り消しました"_s.arg(what) : u"%1をやり直しました"_s.arg(what), Tone::Ok);
    return true;
}

bool UndoHistory::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride || !is_text_field(watched))
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const QKeySequence pressed(key->keyCombination());
    for (const QAction* action : {act_undo_, act_redo_})
        for (const QKeySequence& keys : action->shortcuts())
            if (keys.matches(pressed) == QKeySequence::ExactMatch) {
                if (field_has_step(watched, action == act_undo_)) {
                    // Taken by the field as a key press, not by the menu.
                    event->accept();
                    return false;
                }
                // Nothing of its own to take back: the window's step is
                // taken, as from the menu.
                event->ignore();
                return true;
            }
    return false;
}

} // namespace mf::gui
