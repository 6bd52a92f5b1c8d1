#include "gui/save_watch.h"

#include "base/text.h"
#include "core/doc_schema.h"
#include "core/safeio.h"
#include "core/store.h"

#include <QTimer>

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace mf::gui {

SaveWatch::SaveWatch(document::Document& doc, Notify notify, QObject* parent)
    : QObject(parent), doc_(doc), notify_(std::move(notify)) {
    poll_ = new QTimer(this);
    poll_->setInterval(UNSAVED_POLL_MS);
    connect(poll_, &QTimer::timeout, this, &SaveWatch::tick);
    // A load replaces what was held: what it read is what data.json holds.
    connect(&doc_, &document::Document::changed, this, [this](document::Parts parts) {
        if (problem_ && (parts & document::Part::Whole) && doc_.written())
            written();
    });
    connect(&doc_, &document::Document::unsaved_changed, this, [this](bool unsaved) {
        if (!unsaved)
            check();
    });
}

bool SaveWatch::failed(SaveProblem problem) {
    // A save of what data.json holds already lost nothing: told, not held.
    if (doc_.written() && !problem_)
        return true;
    const bool first = !problem_;
    problem_ = problem;
    since_try_ms_ = 0;
    poll_->start();
    emit state_changed(true);
    return first;
}

void SaveWatch::written() {
    attempting_ = false;
    if (!problem_)
        return;
    problem_.reset();
    poll_->stop();
    emit state_changed(false);
    // After the notice of the command whose save this was.
    QTimer::singleShot(0, this, [this] { notify_(SAVED_AGAIN, Tone::Ok); });
}

void SaveWatch::check() {
    if (problem_ && doc_.written())
        written();
}

void SaveWatch::try_again() {
    if (!problem_ || doc_.written() || doc_.saving() != document::Saving::Allowed)
        return;
    since_try_ms_ = 0;
    try {
        // Its failure comes back through Document::save_failed, as every
        // background save's does; take_attempt() tells it apart.
        doc_.save_later();
        attempting_ = true;
    } catch (const std::exception&) {
        // Refused (the Document became a stand-in): nothing to try again.
    }
}

bool SaveWatch::take_attempt() {
    return std::exchange(attempting_, false);
}

void SaveWatch::tick() {
    check();
    if (!problem_)
        return;
    since_try_ms_ += UNSAVED_POLL_MS;
    if (retrying() && since_try_ms_ >= RETRY_HELD_MS)
        try_again();
}

bool SaveWatch::holds_unsaved() const {
    return (problem_ && !doc_.written()) || (doc_.unsaved() && doc_.last_problem());
}

QString SaveWatch::badge_text() const {
    if (!problem_)
        return {};
    return retrying() ? UNSAVED_BADGE_RETRYING : UNSAVED_BADGE;
}

QString SaveWatch::cause_text() const {
    switch (problem_.value_or(SaveProblem::Other)) {
    case SaveProblem::HeldByOtherProgram:
        return u"data.json をほかのプログラム（OneDrive "
               u"などの同期ソフトやウイルス対策ソフト）が使っているため、"
               u"保存できていません。数秒ごとに自動でもう一度保存します。"_s;
    case SaveProblem::NoSpace:
        return u"ディスクの空きが足りないため、保存できていません。空きを作ると、次の変更のときに保存します。"_s;
    case SaveProblem::NoPermission:
        return u"データのフォルダに書き込む権限がないため、保存できていません。"_s;
    case SaveProblem::ReadOnlyMedium:
        return u"データのある場所が書き込めない装置（読み取り専用）のため、保存できていません。"_s;
    case SaveProblem::FolderInTheWay:
        return u"data.json の場所にフォルダがあるため、保存できていません。"_s;
    case SaveProblem::MissingFolder:
        return u"data.json の行き先のフォルダが見つからない（USB "
               u"メモリや共有フォルダがつながっていない）ため、"
               u"保存できていません。"_s;
    default:
        break;
    }
    return u"保存に失敗したため、画面の変更がまだ data.json に入っていません。次の変更のときにもう一度保存します。"_s;
}

std::string keep_unsaved_aside(const document::Document& doc) {
    try {
        return doc.keep_aside();
    } catch (const std::exception&) {
        // Written here as well, through the safe write: a store that could
        // not keep it aside must not make the changes go.
    }
    const platform::Path folder = store::data_path().parent_path();
    const platform::Path path = store::detail::unique_path(folder, store::KEPT_ASIDE_PREFIX);
    try {
        safeio::atomic_write(path, doc_schema::dump_doc(doc.data()), safeio::Encoding::Utf8,
                             safeio::Newline::Keep, safeio::OnFail::Cleanup);
    } catch (const std::exception& e) {
        throw SaveFailed(e.what());
    }
    return platform::path_text(path.filename());
}

} // namespace mf::gui
