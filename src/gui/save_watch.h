#pragma once
// What the window knows about changes it holds that are not in data.json:
// a save failed, the changes stay held (never taken back for that), and they
// are written again by themselves, at the next change (every save writes the
// whole Document), every few seconds while another program holds the file,
// when the window is activated again and when it closes. Once a save goes
// through, the user is told so once.
#include "core/document.h"
#include "core/errors.h"
#include "gui/widgets.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>

class QTimer;

namespace mf::gui {

// How often a held file is tried again, and how often the window looks
// whether a save made meanwhile went through.
inline constexpr int RETRY_HELD_MS = 5000;
inline constexpr int UNSAVED_POLL_MS = 1000;

// The texts of the header's badge and of the notice once all is written.
inline const QString UNSAVED_BADGE = QStringLiteral("未保存の変更あり（保存できていません）");
inline const QString UNSAVED_BADGE_RETRYING = QStringLiteral("未保存の変更あり（自動でやり直し中）");
inline const QString SAVED_AGAIN =
    QStringLiteral("保存できました（さっき保存できなかった変更も data.json に入りました）");

class SaveWatch : public QObject {
    Q_OBJECT
public:
    using Notify = std::function<void(const QString& text, Tone tone)>;
    SaveWatch(document::Document& doc, Notify notify, QObject* parent = nullptr);

    // A save of the held Document failed for `problem`. True when it is the
    // first failure since the last save went through (the caller shows its
    // box only then; later ones go to the toast).
    bool failed(SaveProblem problem);
    // A save of the held Document went through.
    void written();
    // Looks whether what was handed to the writer meanwhile is written.
    void check();
    // Hands the held Document to the writer again now (nothing while saving
    // is not allowed).
    void try_again();
    // Whether a failure that came back now was of such an attempt (told by
    // the badge alone); asked once per failure.
    bool take_attempt();

    // Whether the held Document has changes that no save put on disk.
    bool holds_unsaved() const;
    std::optional<SaveProblem> problem() const { return problem_; }
    // Whether it tries again by itself every few seconds.
    bool retrying() const { return problem_ == SaveProblem::HeldByOtherProgram; }
    // The badge's text for the state now ("" while all is written).
    QString badge_text() const;
    // What the badge's tooltip and the closing question say about the cause.
    QString cause_text() const;

signals:
    // holds_unsaved() turned to `unsaved`, or its cause changed.
    void state_changed(bool unsaved);

private:
    void tick();

    document::Document& doc_;
    Notify notify_;
    std::optional<SaveProblem> problem_;
    QTimer* poll_ = nullptr;
    int since_try_ms_ = 0;
    bool attempting_ = false;
};

// Writes the held Document beside data.json under a name that says what it
// is (data.保存できなかった変更-<stamp>.json) and answers that name. Throws
// SaveFailed when it cannot be written.
std::string keep_unsaved_aside(const document::Document& doc);

} // namespace mf::gui
