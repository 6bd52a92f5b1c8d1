// The window's part in keeping the user's changes: the badge of changes not
// on disk, the question at closing, what a failed write or a sync client
// left behind at start, changes from outside when the window comes to the
// front again, and the end of the desktop session.
#include "base/text.h"
#include "core/store.h"
#include "gui/app_gui.h"
#include "gui/file_commands.h"
#include "gui/prompter.h"
#include "gui/save_watch.h"
#include "gui/undo_history.h"
#include "gui/widgets.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#ifndef QT_NO_SESSIONMANAGER
#include <QSessionManager>
#endif

using namespace Qt::Literals::StringLiterals;

namespace mf::gui {

using text::qs;
using text::us;

namespace {

const QString CLOSE_TITLE = u"保存できていない変更があります"_s;
const QStringList CLOSE_ANSWERS = {u"保存して閉じる"_s, u"保存しないで閉じる（変更はファイルに残す）"_s,
                                   u"閉じない"_s};
enum CloseAnswer { SaveAndClose = 0, CloseKeepingAside = 1, Stay = 2 };

QString kept_aside_text(const QString& name) {
    return u"保存できなかった変更は、データのフォルダに「%1」として残しました。\n\n"
           u"あとで ファイル →「取り込む」でこのファイルを選ぶと、中身を見比べて取り込めます。"_s.arg(name);
}

} // namespace

void MainWindow::take_save_failure(const std::string& why, bool refused, SaveProblem problem) {
    if (refused) {
        commands::show_save_failure(this, qs(why));
        return;
    }
    // The change stays held (a chooser's setting, say) and is tried again.
    // An attempt of the window's own that failed again is told by the badge.
    const bool own_attempt = saves_->take_attempt();
    if (saves_->failed(problem) && !own_attempt)
        commands::show_save_failure(this, qs(why));
    else if (!own_attempt)
        notify(u"まだ保存できていません（変更は画面に残っています）"_s, Tone::Ng);
}

void MainWindow::update_unsaved_badge() {
    const bool unsaved = saves_->holds_unsaved();
    lbl_unsaved_->setText(saves_->badge_text().isEmpty() ? UNSAVED_BADGE : saves_->badge_text());
    lbl_unsaved_->setToolTip(plain_tip(saves_->cause_text()));
    lbl_unsaved_->setVisible(unsaved);
}

bool MainWindow::settle_before_close() {
    if (session_ended_ || !saves_->holds_unsaved())
        return true;
    const QString text = u"まだ data.json に入っていない変更があります。\n\n%1\n\n"
                         u"・保存して閉じる: もう一度保存してみます（保存できなければ閉じません）\n"
                         u"・保存しないで閉じる: 変更はデータのフォルダに別のファイルとして残します\n"
                         u"・閉じない: このまま作業を続けます"_s.arg(saves_->cause_text());
    const int answer = prompter().choose(this, Prompter::Icon::Warning, CLOSE_TITLE, text, CLOSE_ANSWERS,
                                         SaveAndClose, Stay);
    if (answer == SaveAndClose)
        // A failure has been shown (or told in passing): the window stays.
        return commands::persist(context()) || !saves_->holds_unsaved();
    if (answer == CloseKeepingAside) {
        try {
            const std::string name = keep_unsaved_aside(doc_);
            prompter().message(this, Prompter::Icon::Information, u"変更を残しました"_s,
                               kept_aside_text(qs(name)));
            return true;
        } catch (const std::exception& e) {
            prompter().message(this, Prompter::Icon::Critical, u"変更を残せませんでした"_s,
                               u"変更を別のファイルにも書き込めませんでした。窓は閉じずにおきます。\n\n"_s +
                                   qs(e.what()));
            return false;
        }
    }
    return false;
}

// ---- at start --------------------------------------------------------------

void MainWindow::offer_at_start() {
    if (doc_.saving() != document::Saving::Allowed)
        return; // another copy may be at work, or data.json did not read
    bool restored = false;
    for (const store::KeptSave& kept : store::kept_saves()) {
        QString text = u"前回、保存が終わらなかった変更が「%1」に残っています。\n\n"
                       u"保存した日時: %2\n人数: %3 人"_s.arg(qs(kept.name), qs(kept.saved_at),
                                                              QString::number(kept.people));
        if (!kept.summary.empty())
            text += u"\ndata.json との違い: "_s + qs(kept.summary);
        text += u"\n\nこの内容に戻しますか？（いまの data.json はバックアップに残ります）\n"
                u"戻さないときも消さずに、名前を付けてデータのフォルダに残します。"_s;
        const int answer = restored ? 1
                                    : prompter().choose(this, Prompter::Icon::Warning,
                                                        u"保存できなかった変更が見つかりました"_s, text,
                                                        {u"この内容に戻す"_s, u"名前を付けて残す"_s}, 0, 1);
        try {
            if (answer == 0) {
                store::restore_kept(kept);
                restored = true; // the older ones are kept aside without asking
                load_doc();
                undo_->clear();
                notify(u"保存できなかった変更を元に戻しました"_s, Tone::Ok);
            } else {
                const std::string name = store::keep_kept_aside(kept);
                prompter().message(this, Prompter::Icon::Information, u"変更を残しました"_s,
                                   kept_aside_text(qs(name)));
            }
        } catch (const std::exception& e) {
            prompter().message(this, Prompter::Icon::Critical, u"元に戻せませんでした"_s,
                               u"ファイル「%1」はそのまま残しています。\n\n"_s.arg(qs(kept.name)) +
                                   qs(e.what()));
        }
    }
    offer_conflict_copies();
}

void MainWindow::offer_conflict_copies() {
    if (doc_.saving() != document::Saving::Allowed)
        return;
    for (const store::ConflictCopy& copy : store::conflict_copies(doc_.settings())) {
        // Offered once: the mark is kept whatever the answer.
        if (!doc_.mark_offered(copy).empty())
            commands::persist_later(context());
        const QString text =
            u"%1 が data.json "
            u"の食い違ったコピー「%2」を残しています（別のパソコンや同期の途中の変更です）。\n\n"
            u"取り込みの画面で中身を見比べて、足りない人や変更を取り込みますか？\n"
            u"（いまのデータは、取り込むまで何も変わりません）"_s.arg(qs(copy.client), qs(copy.name));
        if (!prompter().question(this, u"同期ソフトが残したコピーがあります"_s, text))
            continue;
        import_people(context(), qs(platform::path_text(copy.path)));
    }
}

// ---- changes from outside ------------------------------------------------------

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        // After the activation is done with: a message box opened inside
        // it would take the activation away again.
        QTimer::singleShot(0, this, &MainWindow::check_outside);
}

void MainWindow::check_outside() {
    if (checking_outside_ || session_ended_ || doc_.saving() != document::Saving::Allowed)
        return;
    checking_outside_ = true;
    // The user may have freed the disk or closed the other program.
    if (saves_->holds_unsaved())
        saves_->try_again();
    // Told through outside_merged, as a merge found by a save is.
    doc_.check_outside();
    checking_outside_ = false;
}

void MainWindow::tell_outside(const document::Incoming& incoming) {
    // The steps to undo go on around what came in.
    undo_->follow_outside();
    if (incoming.message.empty())
        return;
    const QString text = qs(incoming.message);
    QPointer<MainWindow> self(this);
    QTimer::singleShot(0, this, [self, text] {
        if (!self)
            return;
        self->notify(u"ほかの場所での変更を取り込みました"_s, Tone::Info);
        prompter().message(self, Prompter::Icon::Information, u"ほかの場所での変更を取り込みました"_s, text);
    });
}

// ---- the end of the session --------------------------------------------------

void MainWindow::end_of_session() {
    if (session_ended_)
        return;
    session_ended_ = true;
    doc_.finish_saves();
    QCoreApplication::sendPostedEvents(&doc_, QEvent::MetaCall);
    if (!saves_->holds_unsaved())
        return;
    // No time to ask: written if it can be, else kept aside in a file.
    try {
        if (doc_.saving() == document::Saving::Allowed) {
            doc_.save();
            saves_->written();
            return;
        }
    } catch (const std::exception&) {
    }
    try {
        keep_unsaved_aside(doc_);
    } catch (const std::exception&) {
        // Nothing more can be done while the session ends.
    }
}

void MainWindow::follow_session_end() {
#ifndef QT_NO_SESSIONMANAGER
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { end_of_session(); });
#endif
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MainWindow::end_of_session);
    QPointer<MainWindow> self(this);
    store::finish_writes_on_termination([self] {
        if (self) {
            self->end_of_session();
            self->close();
        }
    });
}

} // namespace mf::gui
