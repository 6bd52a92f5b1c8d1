// Changes the window holds that are not on disk: a failed save keeps them
// held with a badge, they are written again by themselves, closing asks,
// the end of the session keeps them in a file, and the messages of a failed
// save name the file once and fit the screen.
#include "window_fixture.h"

#include "core/document.h"
#include "gui/commands.h"
#include "gui/import_dialog.h"
#include "gui/save_watch.h"
#include "gui/undo_history.h"

#include <QWheelEvent>

#include <atomic>

class TestUnsaved : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void failed_save_stays_held_until_the_next_change();
    void held_file_is_tried_again_by_itself();
    void closing_with_unsaved_changes_data();
    void closing_with_unsaved_changes();
    void end_of_session_keeps_changes_aside();
    void outside_change_is_told_once_and_not_undone();
    void failure_box_names_the_file_once_data();
    void failure_box_names_the_file_once();
    void chooser_wheel_keeps_the_focus_data();
    void chooser_wheel_keeps_the_focus();
    void a_copy_opens_in_the_import_preview();
    void kept_save_is_offered_at_start_data();
    void kept_save_is_offered_at_start();
    void conflict_copy_is_offered_once();

private:
    // A registration through the form while every write of data.json fails.
    void register_while_failing(MainWindow& w, FaultFs& fs, const QString& name);
    QStringList kept_aside_files() const;

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<ScriptedPrompter> prompter_;
};

void TestUnsaved::initTestCase() {
    qApp->setStyleSheet(mf::theme::style_sheet());
}

void TestUnsaved::init() {
    start_window_test(dir_, prompter_);
}

void TestUnsaved::cleanup() {
    end_window_test(dir_, prompter_);
}

void TestUnsaved::register_while_failing(MainWindow& w, FaultFs& fs, const QString& name) {
    fs.fail(FaultFs::Write, -1, "No space left on device", "data.json");
    child<QLineEdit>(w, "ed_name")->setText(name);
    profile_form(w)->save_profile();
}

QStringList TestUnsaved::kept_aside_files() const {
    return QDir(dir_->path()).entryList({u"data.保存できなかった変更-*.json"_s}, QDir::Files);
}

void TestUnsaved::failed_save_stays_held_until_the_next_change() {
    write_doc(five());
    auto w = open_window();
    SleepRecorder sleeps;
    auto* badge = child<QLabel>(*w, "lbl_unsaved");
    QVERIFY(!badge->isVisible());
    {
        FaultFs fs;
        register_while_failing(*w, fs, u"新しい人"_s);
        // Told once in a box; the person stays held, the badge says so.
        QCOMPARE(prompter_->log.size(), std::size_t(1));
        QCOMPARE(prompter_->log[0].title, u"保存できませんでした"_s);
        QCOMPARE(w->document().profiles().size(), std::size_t(6));
        QCOMPARE(on_disk()["profiles"].size(), std::size_t(5));
        QVERIFY(badge->isVisible());
        QVERIFY(w->save_watch().holds_unsaved());
        QCOMPARE(w->undo_history().undo_text(), u"「新しい人」の登録"_s);

        // The next change fails too: no second box, a word in passing.
        prompter_->answers.push_back(true);
        profile_form(*w)->delete_profile(u"pE"_s);
        QCOMPARE(prompter_->log.size(), std::size_t(2)); // the delete question only
        QCOMPARE(prompter_->log[1].kind, u"question"_s);
        QCOMPARE(w->findChild<gui::Toast*>()->text(),
                 u"まだ保存できていません（変更は画面に残っています）"_s);
        QCOMPARE(w->document().profiles().size(), std::size_t(5));
        QVERIFY(badge->isVisible());
    }
    QCOMPARE(on_disk()["profiles"].size(), std::size_t(5));
    QCOMPARE(on_disk()["profiles"][4]["id"], Json("pE"));

    // The change after the trouble writes everything held, and says so once.
    prompter_->answers.push_back(true);
    profile_form(*w)->delete_profile(u"pD"_s);
    const Json saved = on_disk()["profiles"];
    QCOMPARE(saved.size(), std::size_t(4));
    QCOMPARE(saved[3]["fullName"], Json("新しい人"));
    QVERIFY(!badge->isVisible());
    QVERIFY(!w->save_watch().holds_unsaved());
    QTRY_COMPARE(w->findChild<gui::Toast*>()->text(), gui::SAVED_AGAIN);
    QCOMPARE(prompter_->log.size(), std::size_t(3)); // no box for the success

    // Undo goes on over what was held: back to the file's three steps.
    QVERIFY(w->undo_history().undo());
    QCOMPARE(on_disk()["profiles"].size(), std::size_t(5));
}

void TestUnsaved::held_file_is_tried_again_by_itself() {
    write_doc(five());
    auto w = open_window();
    SleepRecorder sleeps;
    auto* badge = child<QLabel>(*w, "lbl_unsaved");
    FaultFs fs;
    // Another program (a sync client) holds data.json until it lets go.
    std::atomic<bool> held{true};
    std::atomic<int> attempts{0};
    fs.before(FaultFs::Write, [&](const mf::platform::Path& path) {
        if (held && mf::platform::path_text(path).find("data.json") != std::string::npos) {
            ++attempts;
            throw mf::AccessError("Resource busy", mf::SaveProblem::HeldByOtherProgram);
        }
    });
    child<QLineEdit>(*w, "ed_name")->setText(u"新しい人"_s);
    profile_form(*w)->save_profile();
    QCOMPARE(prompter_->log.size(), std::size_t(1));
    // The badge says that it tries again, and it does, without a word.
    QVERIFY(badge->isVisible());
    QCOMPARE(badge->text(), gui::UNSAVED_BADGE_RETRYING);
    QVERIFY(badge->toolTip().contains(u"自動で"_s));
    const int before = attempts;
    QTRY_VERIFY_WITH_TIMEOUT(attempts > before, gui::RETRY_HELD_MS + 3000);
    w->document().finish_saves();
    QTest::qWait(50);
    QVERIFY(badge->isVisible());
    QCOMPARE(prompter_->log.size(), std::size_t(1));
    // Let go: the next attempt goes through, and that is told once.
    held = false;
    QTRY_VERIFY_WITH_TIMEOUT(!badge->isVisible(), gui::RETRY_HELD_MS + 3000);
    QCOMPARE(on_disk()["profiles"].size(), std::size_t(6));
    QTRY_COMPARE(w->findChild<gui::Toast*>()->text(), gui::SAVED_AGAIN);
    QCOMPARE(prompter_->log.size(), std::size_t(1));
}

void TestUnsaved::closing_with_unsaved_changes_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("fs_lets_go"); // the write works again before the answer
    QTest::addColumn<bool>("closes");
    QTest::addColumn<int>("people");      // in data.json after
    QTest::addColumn<bool>("kept_aside"); // a named file holds the changes
    QTest::newRow("save and close") << 0 << true << true << 6 << false;
    QTest::newRow("save fails again: stays") << 0 << false << false << 5 << false;
    QTest::newRow("close, kept aside") << 1 << false << true << 5 << true;
    QTest::newRow("stay") << 2 << false << false << 5 << false;
}

void TestUnsaved::closing_with_unsaved_changes() {
    QFETCH(int, answer);
    QFETCH(bool, fs_lets_go);
    QFETCH(bool, closes);
    QFETCH(int, people);
    QFETCH(bool, kept_aside);
    write_doc(five());
    auto w = open_window();
    SleepRecorder sleeps;
    const QByteArray before = file_bytes();
    {
        FaultFs fs;
        register_while_failing(*w, fs, u"まだ保存していない人"_s);
        if (fs_lets_go)
            fs.clear();
        prompter_->log.clear();
        prompter_->choices.push_back(answer);
        QCOMPARE(w->close(), closes);
        QVERIFY(!prompter_->log.empty());
        QCOMPARE(prompter_->log[0].kind, u"choice"_s);
        QCOMPARE(prompter_->log[0].title, u"保存できていない変更があります"_s);
        QCOMPARE(prompter_->last_preferred, 0); // the safe answer: save and close
        QCOMPARE(prompter_->last_answers.size(), 3);
    }
    QCOMPARE(on_disk()["profiles"].size(), std::size_t(people));
    if (people == 5)
        QCOMPARE(file_bytes(), before); // not even the layout was written
    const QStringList aside = kept_aside_files();
    QCOMPARE(aside.size(), kept_aside ? 1 : 0);
    if (kept_aside) {
        // The user is told the file's name; it holds the whole Document.
        QCOMPARE(prompter_->log.back().kind, u"information"_s);
        QVERIFY(prompter_->log.back().text.contains(aside[0]));
        QVERIFY(!prompter_->log.back().text.contains(u"名前を変え"_s)); // no renaming by hand
        QFile f(dir_->path() + u"/"_s + aside[0]);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const Json kept = Json::parse(f.readAll().toStdString());
        QCOMPARE(kept["profiles"].size(), std::size_t(6));
        QCOMPARE(kept["profiles"][5]["fullName"], Json("まだ保存していない人"));
    }
    if (!closes) {
        QVERIFY(w->isVisible());
        QVERIFY(child<QLabel>(*w, "lbl_unsaved")->isVisible());
    }
}

void TestUnsaved::end_of_session_keeps_changes_aside() {
    write_doc(five());
    auto w = open_window();
    SleepRecorder sleeps;
    FaultFs fs;
    register_while_failing(*w, fs, u"まだ保存していない人"_s);
    // A setting still on its way when the session ends is waited for.
    auto* sort = child<QComboBox>(*w, "cmb_sort");
    sort->setCurrentIndex(sort->findData(u"created"_s));
    prompter_->log.clear();
    w->end_of_session();
    QVERIFY(prompter_->log.empty()); // nothing asked: there is no time
    QCOMPARE(kept_aside_files().size(), 1);
    // Closing after it does not ask either, and does not keep it twice.
    QVERIFY(w->close());
    QVERIFY(prompter_->log.empty());
    QCOMPARE(kept_aside_files().size(), 1);
    fs.clear();
    QCOMPARE(on_disk()["profiles"].size(), std::size_t(5));

    // With nothing held, the end of the session leaves no file.
    write_doc(five());
    for (const QString& f : kept_aside_files())
        QFile::remove(dir_->path() + u"/"_s + f);
    auto calm = open_window();
    calm->end_of_session();
    QVERIFY(kept_aside_files().isEmpty());
}

void TestUnsaved::outside_change_is_told_once_and_not_undone() {
    write_doc(five());
    auto w = open_window();
    prompter_->answers.push_back(true);
    profile_form(*w)->delete_profile(u"pE"_s);
    gui::UndoHistory& history = w->undo_history();
    QVERIFY(!history.rebased());

    mf::document::Incoming nothing;
    emit w->document().outside_merged(nothing);
    QTest::qWait(10);
    QCOMPARE(prompter_->log.size(), std::size_t(1)); // nothing to tell

    mf::document::Incoming came;
    came.message = "別の場所（同期やもう一台のパソコン）で変更された data.json を取り込みました。";
    emit w->document().outside_merged(came);
    QTRY_COMPARE(prompter_->log.size(), std::size_t(2));
    QCOMPARE(prompter_->log[1].kind, u"information"_s);
    QCOMPARE(prompter_->log[1].text, qs(came.message));
    // The steps go on around what came in.
    QVERIFY(history.rebased());
    QVERIFY(history.undo());
    QCOMPARE(on_disk()["profiles"].size(), std::size_t(5));
    history.clear();
    QVERIFY(!history.rebased());
}

void TestUnsaved::failure_box_names_the_file_once_data() {
    QTest::addColumn<int>("depth"); // folders below the data folder
    QTest::addColumn<bool>("store_names_it");
    QTest::newRow("short path, named by the store") << 0 << true;
    QTest::newRow("short path, named here") << 0 << false;
    QTest::newRow("very long path, named by the store") << 40 << true;
    QTest::newRow("very long path, named here") << 40 << false;
}

void TestUnsaved::failure_box_names_the_file_once() {
    QFETCH(int, depth);
    QFETCH(bool, store_names_it);
    QString folder = dir_->path();
    for (int i = 0; i < depth; ++i)
        folder += u"/とても長い名前のフォルダ%1"_s.arg(i);
    store::set_data_dir(mf::platform::to_path(us(folder)));
    const QString path = data_file();
    const QString why = store_names_it ? u"ディスクの空きが足りません。\n保存先: "_s + path
                                       : u"ディスクの空きが足りません。"_s;
    QWidget parent;
    gui::commands::show_save_failure(&parent, why);
    QCOMPARE(prompter_->log.size(), std::size_t(1));
    const QString text = prompter_->log[0].text;
    QCOMPARE(text.count(u"保存先"_s), 1);
    QVERIFY(text.contains(u"ディスクの空きが足りません。"_s));
    for (const QString& line : text.split(u'\n'))
        QVERIFY2(line.size() <= 100, qPrintable(line));
    QVERIFY(text.trimmed().endsWith(u"data.json"_s)); // the file's own name stays
    QCOMPARE(text.contains(path), depth == 0);
}

void TestUnsaved::chooser_wheel_keeps_the_focus_data() {
    QTest::addColumn<QString>("chooser");
    QTest::newRow("sort") << u"cmb_sort"_s;
    QTest::newRow("template") << u"cmb_template"_s;
}

void TestUnsaved::chooser_wheel_keeps_the_focus() {
    QFETCH(QString, chooser);
    write_doc(five());
    auto w = open_window();
    QVERIFY(activate(*w));
    auto* search = child<QLineEdit>(*w, "ed_search");
    search->setFocus();
    QTRY_VERIFY(search->hasFocus());
    auto* combo = w->findChild<QComboBox*>(chooser);
    QVERIFY(combo);
    const QPoint at = combo->rect().center();
    QWheelEvent wheel(at, combo->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(combo, &wheel);
    QVERIFY(search->hasFocus());
    QVERIFY(!combo->hasFocus());
}

void TestUnsaved::a_copy_opens_in_the_import_preview() {
    write_doc(five());
    // A copy of the kind a sync client leaves: a whole Document with one
    // more person.
    Json copy = mf::doc_schema::blank_doc();
    copy["profiles"] = five();
    copy["profiles"].push_back(person("pF", "ノートで足した人"));
    const QString path = dir_->path() + u"/data (1).json"_s;
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(copy.dump()));
    }
    mf::document::Document doc;
    doc.load();
    gui::ImportDialog dialog(doc);
    dialog.open_path(path);
    QCOMPARE(dialog.pending(), gui::ImportDialog::Pending::List);
    QVERIFY(dialog.holds_document());
    QCOMPARE(dialog.source(), QDir::toNativeSeparators(path));
    // Merged with what is held: nothing of it replaces the Document.
    const auto plan = dialog.plan();
    QVERIFY(plan.ok());
    QVERIFY(!plan.replaces);
    QCOMPARE(plan.profiles.size(), std::size_t(6));
    QCOMPARE(doc.profiles().size(), std::size_t(5)); // a preview changes nothing
}

// A temporary data.json that a failed write left, newer by its own stamp.
static void leave_kept_save(const QString& folder) {
    Json kept = mf::doc_schema::blank_doc();
    kept["savedAt"] = "2999-01-01T00:00:00";
    kept["profiles"] = five();
    kept["profiles"].push_back(person("pF", "保存が途中だった人"));
    QFile f(folder + u"/data.json.tmp-999999-1"_s);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromStdString(kept.dump()));
}

void TestUnsaved::kept_save_is_offered_at_start_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("people"); // in data.json after
    QTest::newRow("restored") << 0 << 6;
    QTest::newRow("kept aside") << 1 << 5;
}

void TestUnsaved::kept_save_is_offered_at_start() {
    QFETCH(int, answer);
    QFETCH(int, people);
    write_doc(five());
    leave_kept_save(dir_->path());
    prompter_->choices.push_back(answer);
    auto w = open_window();
    QTRY_VERIFY(!prompter_->log.empty());
    QCOMPARE(prompter_->log[0].kind, u"choice"_s);
    // What it holds, so that the user can decide.
    QVERIFY(prompter_->log[0].text.contains(u"6 人"_s));
    QVERIFY(prompter_->log[0].text.contains(u"2999"_s));
    QTRY_COMPARE(w->document().profiles().size(), std::size_t(people));
    QCOMPARE(on_disk()["profiles"].size(), std::size_t(people));
    // Never removed without a trace: in data.json, or under a clear name.
    QVERIFY(!QFile::exists(dir_->path() + u"/data.json.tmp-999999-1"_s));
    QCOMPARE(kept_aside_files().size(), answer == 1 ? 1 : 0);
    if (answer == 1)
        QTRY_VERIFY(prompter_->log.back().text.contains(kept_aside_files().value(0)));
    QVERIFY(!w->undo_history().can_undo());
}

void TestUnsaved::conflict_copy_is_offered_once() {
    write_doc(five());
    Json copy = mf::doc_schema::blank_doc();
    copy["profiles"] = five();
    copy["profiles"].push_back(person("pF", "ノートで足した人"));
    {
        QFile f(dir_->path() + u"/data.sync-conflict-20240501-093015-ABCDEFG.json"_s);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(copy.dump()));
    }
    QStringList opened;
    const auto previous =
        gui::set_file_import_runner([&opened](QWidget*, mf::document::Document&, const QString& path) {
            opened << path;
            return std::optional<QString>();
        });
    const auto restore = qScopeGuard([&] { gui::set_file_import_runner(previous); });
    prompter_->answers.push_back(true);
    {
        auto w = open_window();
        QTRY_COMPARE(opened.size(), 1);
        QVERIFY(opened[0].endsWith(u"data.sync-conflict-20240501-093015-ABCDEFG.json"_s));
        QCOMPARE(prompter_->log[0].kind, u"question"_s);
        QVERIFY(prompter_->log[0].text.contains(u"Syncthing"_s));
        w->document().finish_saves();
    }
    // The next start does not ask again about the same file.
    prompter_->log.clear();
    auto again = open_window();
    QTest::qWait(gui::START_WARNING_DELAY_MS + 200);
    QVERIFY(prompter_->log.empty());
    QCOMPARE(opened.size(), 1);
}

QTEST_MAIN(TestUnsaved)
#include "test_unsaved.moc"
