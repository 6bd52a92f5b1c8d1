#pragma once
// Undo and redo for the window: the changes the user made to the Document
// and to the selection, newest last, kept while the program runs. Each
// document step is saved like any other change, so a read-only run refuses
// it and the held Document stays what the file holds; a failed write leaves
// it held, to be written again (the window's SaveWatch).
#include "core/document.h"
#include "gui/widgets.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QAction;
class QUndoStack;

namespace mf::document {
class Selection;
}

namespace mf::gui {

namespace detail {
// What a step reports back to its history: a command cannot fail inside the
// stack, so it says here whether its save went through.
struct StepState {
    bool quiet = false; // the step is done already (a push) or was taken back (a refusal)
    bool ok = true;
};
} // namespace detail

inline constexpr int UNDO_LIMIT = 50;

class UndoHistory : public QObject {
    Q_OBJECT
public:
    // Saves the held Document with its refusals and failures shown; whether
    // it was written.
    using Persist = std::function<bool()>;
    using Notify = std::function<void(const QString& text, Tone tone)>;

    // The panels follow a step through the Document's and the selection's
    // own signals.
    UndoHistory(document::Document& doc, document::Selection& selection, Persist persist, Notify notify,
                QObject* parent = nullptr);
    ~UndoHistory() override;

    // Records a change of the Document that has been saved; `what` names it
    // for the notices, such as "「山田 太郎」の削除". With the selection as
    // it was before the change, the people the change took out of it come
    // back to their places when the step is undone.
    void record(const document::Change& change, const QString& what,
                const std::optional<QStringList>& selected_before = std::nullopt);
    // Records a change of the selection from `before` to what it is now.
    void record_selection(const QStringList& before, const QString& what);
    // Forgets every step (the Document was read again and may differ).
    void clear();
    // A change from outside was folded into the Document: from now on the
    // steps are made on the Document as it is (Document::patch), so that
    // undo never takes that change back.
    void follow_outside();
    bool rebased() const { return rebased_; }

    bool can_undo() const;
    bool can_redo() const;
    QString undo_text() const;
    QString redo_text() const;
    int count() const;

    // One step back or forward; false when there was none or its save was
    // refused or failed (the step then stays where it was).
    bool undo();
    bool redo();

    // The menu entries: enabled only while there is a step to take.
    QAction* undo_action() const { return act_undo_; }
    QAction* redo_action() const { return act_redo_; }

    // The parts that the steps reach.
    document::Document& doc() { return doc_; }
    document::Selection& selection() { return selection_; }
    bool persist() { return persist_(); }

protected:
    // A text field keeps its own Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y while it
    // has a step of its own to take; otherwise the keys step the window.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool step(bool back);

    document::Document& doc_;
    document::Selection& selection_;
    Persist persist_;
    Notify notify_;
    detail::StepState state_;
    bool rebased_ = false;
    QUndoStack* stack_ = nullptr;
    QAction* act_undo_ = nullptr;
    QAction* act_redo_ = nullptr;
};

} // namespace mf::gui
