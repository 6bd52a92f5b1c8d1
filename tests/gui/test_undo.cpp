// 元に戻す / やり直す over the window's changes, the questions that guard
// against losing a group or the wrong person, the output box's hand edits,
// and the window following a load that can read data.json again.
#include "window_fixture.h"

#include "gui/output_panel.h"
#include "gui/profile_form.h"
#include "gui/selection_panel.h"
#include "gui/undo_history.h"

#include <functional>

using mf::gui::UndoHistory;

namespace {

// What an undo must put back in data.json.
Json stored_parts(const Json& doc) {
    // A missing key becomes null instead of being skipped, so two snapshots still compare equal
    // when both lack it. Other top-level keys of data.json take no part in the comparison.
    Json out = Json::object();
    for (const char* key : {"profiles", "groups", "templates", "settings"})
        out[key] = doc.contains(key) ? doc[key] : Json();
    return out;
}

// Finds the notice by type alone and uses the pointer unchecked, so the window must already own a
// Toast when this is called.
QString toast_text(const MainWindow& w) {
    return w.findChild<gui::Toast*>()->text();
}

using Action = std::function<void(MainWindow&, ScriptedPrompter&)>;

} // namespace

class TestUndo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void steps_data();
    void steps();
    void selection_steps();
    void menu_entries_and_limit();
    void refused_or_failed_step_stays();
    void keys_reach_the_last_change_data();
    void keys_reach_the_last_change();
    void deleted_people_return_to_their_places();
    void text_fields_keep_their_own_undo_data();
    void text_fields_keep_their_own_undo();
    void output_hand_edits_are_undoable();
    void delete_question_tells_namesakes_apart();
    void load_after_read_only_start_data();
    void load_after_read_only_start();

private:
    // Also receives the file that the export row of load_after_read_only_start() writes.
    std::unique_ptr<QTemporaryDir> dir_;
    // Answers, texts and file names are queued here before the call that asks for them; the
    // questions asked are read back from its log.
    std::unique_ptr<ScriptedPrompter> prompter_;
};

void TestUndo::initTestCase() {
    qApp->setStyleSheet(mf::theme::style_sheet());
}

void TestUndo::init() {
    start_window_test(dir_, prompter_);
}

void TestUndo::cleanup() {
    end_window_test(dir_, prompter_);
}

// Every undoable change: undo puts data.json and the window back, redo does
// the change again, each saved and named in the notice.
void TestUndo::steps_data() {
    // An index into the actions vector of steps(): the numbers here and the order of the lambdas
    // there must be changed together.
    QTest::addColumn<int>("action");
    // The phrase undo_text() must give; the expected undo and redo notices are built by appending
    // their endings to it.
    QTest::addColumn<QString>("what");
    QTest::newRow("new person") << 0 << u"「新しい 人」の登録"_s;
    QTest::newRow("edited person") << 1 << u"「青木 みどり」の更新"_s;
    QTest::newRow("deleted person") << 2 << u"「山田 一郎」の削除"_s;
    QTest::newRow("new group") << 3 << u"組み合わせ「週末」の保存"_s;
    QTest::newRow("overwritten group") << 4 << u"組み合わせ「木曜コラボ」の上書き"_s;
    QTest::newRow("deleted group") << 5 << u"組み合わせ「木曜コラボ」の削除"_s;
    QTest::newRow("stored template") << 6 << u"書式「C」の保存"_s;
    QTest::newRow("import") << 7 << u"取り込み"_s;
    QTest::newRow("deleted template") << 8 << u"書式「自分用」の削除"_s;
}

void TestUndo::steps() {
    QFETCH(int, action);
    QFETCH(QString, what);
    const std::vector<Action> actions = {
        [](MainWindow& w, ScriptedPrompter&) {
            child<QLineEdit>(w, "ed_name")->setText(u"新しい 人"_s);
            profile_form(w)->save_profile();
        },
        [](MainWindow& w, ScriptedPrompter&) {
            profile_form(w)->start_edit(u"pA"_s);
            child<QLineEdit>(w, "ed_name")->setText(u"青木 みどり"_s);
            profile_form(w)->save_profile();
        },
        [](MainWindow& w, ScriptedPrompter& p) {
            p.answers.push_back(true);
            profile_form(w)->delete_profile(u"pD"_s);
        },
        [](MainWindow& w, ScriptedPrompter& p) {
            w.selection().set_selected(u"pB"_s, true);
            p.texts.push_back(u"週末"_s);
            selection_panel(w)->save_group();
        },
        [](MainWindow& w, ScriptedPrompter& p) {
            w.selection().set_selected(u"pB"_s, true);
            p.texts.push_back(u"木曜コラボ"_s);
            p.answers.push_back(true);
            selection_panel(w)->save_group();
        },
        [](MainWindow& w, ScriptedPrompter& p) {
            p.answers.push_back(true);
            selection_panel(w)->delete_group();
        },
        [](MainWindow& w, ScriptedPrompter&) {
            // The editor hands back the full list of the user's templates.
            Json edited = Json::parse(R"({"id":"t9","name":"C","block":"{index}"})");
            edited["_templates"] = w.document().user_templates();
            w.store_template(edited);
        },
        [](MainWindow& w, ScriptedPrompter&) {
            mf::gui::set_import_runner([](QWidget*, mf::document::Document& doc) {
                const auto r = import_data::import_profiles(doc.snapshot(),
                                                            Json::array({person("pN", "取り込んだ 人")}));
                doc.apply_import(r);
                doc.save();
                return std::optional<QString>(qs(r.summary()));
            });
            w.open_import();
        },
        [](MainWindow& w, ScriptedPrompter&) {
            // The editor hands back its list without the deleted one.
            Json edited = Json::parse(R"({"id":"t9","name":"C","block":"{index}"})");
            edited["_templates"] = Json::array({edited});
            w.store_template(edited);
        },
    };

    write_doc(
        five(), Json::array({Json{{"id", "g0000001"}, {"name", "木曜コラボ"}, {"member_ids", {"pE", "pA"}}}}),
        Json::object(), Json::array({Json{{"id", "tmine01"}, {"name", "自分用"}, {"block", "{fullName}"}}}));
    auto w = open_window();
    UndoHistory& history = w->undo_history();
    QAction* undo = history.undo_action();
    QAction* redo = history.redo_action();
    QVERIFY(!undo->isEnabled());
    QVERIFY(!redo->isEnabled());

    const Json before = stored_parts(on_disk());
    actions[static_cast<std::size_t>(action)](*w, *prompter_);
    const Json after = stored_parts(on_disk());
    QVERIFY(after != before);
    QVERIFY(undo->isEnabled());
    QCOMPARE(history.undo_text(), what);

    undo->trigger();
    QCOMPARE(stored_parts(on_disk()), before);
    QCOMPARE(stored_parts(w->document().data()), before);
    QCOMPARE(toast_text(*w), what + u"を取り消しました"_s);
    QCOMPARE(child<gui::CardList>(*w, "saved_list")->cards().size(),
             static_cast<int>(before["profiles"].size()));
    QCOMPARE(child<QComboBox>(*w, "cmb_group")->count(), std::max<int>(1, int(before["groups"].size())));
    QVERIFY(!undo->isEnabled());
    QVERIFY(redo->isEnabled());

    redo->trigger();
    QCOMPARE(stored_parts(on_disk()), after);
    QCOMPARE(toast_text(*w), what + u"をやり直しました"_s);
    QCOMPARE(child<gui::CardList>(*w, "saved_list")->cards().size(),
             static_cast<int>(after["profiles"].size()));
    QVERIFY(undo->isEnabled());
    QVERIFY(!redo->isEnabled());
}

// The selection is the window's own: its steps put the list back without
// touching data.json, and mix with the document's steps in one history.
void TestUndo::selection_steps() {
    write_doc(five());
    auto w = open_window();
    mf::document::Selection* sel = &w->selection();
    for (const QString& id : {u"pA"_s, u"pB"_s, u"pC"_s})
        sel->set_selected(id, true);
    const QByteArray stored = file_bytes();
    UndoHistory& history = w->undo_history();
    QVERIFY(!history.can_undo()); // picking people is no step

    selection_panel(*w)->move_selected(0, 2);
    QCOMPARE(sel->ids(), (QStringList{u"pB"_s, u"pC"_s, u"pA"_s}));
    w->deselect_all();
    QVERIFY(sel->ids().isEmpty());

    history.undo();
    QCOMPARE(toast_text(*w), u"選択の解除を取り消しました"_s);
    QCOMPARE(sel->ids(), (QStringList{u"pB"_s, u"pC"_s, u"pA"_s}));
    QCOMPARE(rows_of(child<gui::ReorderList>(*w, "list_selected")).size(), 3);
    QVERIFY(child<QPlainTextEdit>(*w, "output")->toPlainText().contains(u"星野 光"_s));
    history.undo();
    QCOMPARE(toast_text(*w), u"選択の並べ替えを取り消しました"_s);
    QCOMPARE(sel->ids(), (QStringList{u"pA"_s, u"pB"_s, u"pC"_s}));
    history.redo();
    QCOMPARE(sel->ids(), (QStringList{u"pB"_s, u"pC"_s, u"pA"_s}));
    QCOMPARE(toast_text(*w), u"選択の並べ替えをやり直しました"_s);
    QCOMPARE(file_bytes(), stored);

    // A person deleted meanwhile does not come back into the selection.
    prompter_->answers.push_back(true);
    profile_form(*w)->delete_profile(u"pC"_s);
    w->deselect_all();
    history.undo();
    QCOMPARE(sel->ids(), (QStringList{u"pB"_s, u"pA"_s}));
}

void TestUndo::menu_entries_and_limit() {
    write_doc(five());
    auto w = open_window();
    QStringList menus;
    for (QAction* a : w->menuBar()->actions())
        menus << a->text();
    QCOMPARE(menus, (QStringList{u"ファイル(&F)"_s, u"編集(&E)"_s, u"ヘルプ(&H)"_s}));
    QMenu* edit = w->menuBar()->actions()[1]->menu();
    QStringList entries;
    for (QAction* a : edit->actions())
        entries << a->text() + u' ' + QKeySequence::listToString(a->shortcuts(), QKeySequence::PortableText);
    QCOMPARE(entries, (QStringList{u"元に戻す Ctrl+Z"_s, u"やり直す Ctrl+Shift+Z; Ctrl+Y"_s}));

    // At least 20 steps are kept; beyond the limit the oldest go.
    QVERIFY(mf::gui::UNDO_LIMIT >= 20);
    mf::document::Selection* sel = &w->selection();
    sel->set_selected(u"pA"_s, true);
    sel->set_selected(u"pB"_s, true);
    for (int i = 0; i < mf::gui::UNDO_LIMIT + 5; ++i)
        selection_panel(*w)->move_selected(0, 1);
    QCOMPARE(w->undo_history().count(), mf::gui::UNDO_LIMIT);
    int undone = 0;
    while (w->undo_history().undo())
        ++undone;
    QCOMPARE(undone, mf::gui::UNDO_LIMIT);
    QVERIFY(!w->undo_history().undo_action()->isEnabled());
}

// A step that may not be saved changes nothing: the held Document stays what
// data.json holds, the user is told, and the step can be tried again. One
// whose write fails stays made and held, to be written by the next save.
void TestUndo::refused_or_failed_step_stays() {
    write_doc(five());
    auto w = open_window();
    prompter_->answers.push_back(true);
    profile_form(*w)->delete_profile(u"pD"_s);
    const QByteArray stored = file_bytes();
    UndoHistory& history = w->undo_history();

    store::hold_read_only("ほかのミルフォナが動いているかもしれません");
    QVERIFY(!history.undo());
    QCOMPARE(prompter_->log.back().title, u"いまは保存できません"_s);
    QCOMPARE(prompter_->log.back().text, u"ほかのミルフォナが動いているかもしれません"_s);
    QCOMPARE(file_bytes(), stored);
    QCOMPARE(w->document().profiles().size(), std::size_t(4));
    QVERIFY(history.can_undo());
    QVERIFY(!history.can_redo());
    store::hold_read_only(std::nullopt);

    {
        // A failed write keeps the step made: the window holds it, the
        // badge says so, and the next save writes it.
        FaultFs fs;
        fs.fail(FaultFs::Replace, -1, "disk full");
        QVERIFY(history.undo());
        QCOMPARE(prompter_->log.back().title, u"保存できませんでした"_s);
        QCOMPARE(w->document().profiles().size(), std::size_t(5));
        QCOMPARE(child<gui::CardList>(*w, "saved_list")->cards().size(), 5);
        QVERIFY(child<QLabel>(*w, "lbl_unsaved")->isVisible());
        QVERIFY(history.can_redo());
    }
    QCOMPARE(file_bytes(), stored);

    QVERIFY(history.redo());
    QCOMPARE(on_disk()["profiles"].size(), std::size_t(4));
    QCOMPARE(w->document().profiles().size(), std::size_t(4));
    QVERIFY(!child<QLabel>(*w, "lbl_unsaved")->isVisible());
}

// Ctrl+Z and the redo keys in a text field are the field's: the document's
// step stays. Elsewhere in the window they undo the document.
// After the commonest actions the focus is where the next Ctrl+Z takes the
// window's last change back, not a field's own typing.
void TestUndo::keys_reach_the_last_change_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("save") << u"save"_s;
    QTest::newRow("delete from a search card") << u"delete"_s;
    QTest::newRow("deselect all") << u"deselect"_s;
    QTest::newRow("select all, then the menu's undo") << u"select all"_s;
}

void TestUndo::keys_reach_the_last_change() {
    QFETCH(QString, action);
    write_doc(five());
    auto w = open_window();
    QVERIFY(activate(*w));
    UndoHistory& history = w->undo_history();
    auto* search = child<QLineEdit>(*w, "ed_search");
    const auto press_undo = [] {
        QWidget* at = QApplication::focusWidget();
        QVERIFY(at);
        QTest::keyClick(at, Qt::Key_Z, Qt::ControlModifier);
    };
    if (action == u"save"_s) {
        auto* name = child<QLineEdit>(*w, "ed_name");
        name->setFocus();
        mf::test::type(name, u"新しい 人"_s);
        QTest::keyClick(name, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(on_disk()["profiles"].size(), std::size_t(6));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(name));
        press_undo();
        QCOMPARE(on_disk()["profiles"].size(), std::size_t(5));
        QCOMPARE(name->text(), QString()); // the saved name does not come back into the field
    } else if (action == u"delete"_s) {
        search->setFocus();
        mf::test::type(search, u"山田"_s);
        QTRY_VERIFY(card_of(child<gui::CardList>(*w, "result_list"), "pD"));
        prompter_->answers.push_back(true);
        QTest::mouseClick(card_of(child<gui::CardList>(*w, "result_list"), "pD")->delete_button(),
                          Qt::LeftButton);
        QCOMPARE(on_disk()["profiles"].size(), std::size_t(4));
        QCOMPARE(w->undo_history().undo_action()->text(), u"元に戻す：「山田 一郎」の削除"_s);
        press_undo();
        QCOMPARE(on_disk()["profiles"].size(), std::size_t(5));
        QCOMPARE(search->text(), u"山田"_s); // the search stays as typed
        QCOMPARE(w->undo_history().redo_action()->text(), u"やり直す：「山田 一郎」の削除"_s);
    } else {
        w->selection().set_selected(u"pB"_s, true);
        w->selection().set_selected(u"pA"_s, true);
        selection_panel(*w)->move_selected(0, 1); // a step to take back
        search->setFocus();
        mf::test::type(search, u"山田"_s);
        const char* button = action == u"deselect"_s ? "btn_deselect_all" : "btn_select_all";
        QTest::mouseClick(child<QPushButton>(*w, button), Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(search));
        if (action == u"deselect"_s) {
            press_undo();
            QCOMPARE(w->selection().ids(), (QStringList{u"pA"_s, u"pB"_s}));
        } else {
            QCOMPARE(w->selection().ids().size(), 4);
            history.undo_action()->trigger(); // from the menu: the focus stays
            QCOMPARE(w->selection().ids().mid(0, 2), (QStringList{u"pB"_s, u"pA"_s}));
            QTest::keyClick(w.get(), Qt::Key_Y, Qt::ControlModifier);
            QCOMPARE(w->selection().ids().mid(0, 2), (QStringList{u"pA"_s, u"pB"_s}));
        }
    }
    QCOMPARE(history.can_redo(), action != u"select all"_s);
}

// Undoing a deletion, or redoing a registration, puts the person back in
// the selection at the place they had.
void TestUndo::deleted_people_return_to_their_places() {
    write_doc(five());
    auto w = open_window();
    mf::document::Selection& sel = w->selection();
    UndoHistory& history = w->undo_history();
    sel.set_ids({u"pA"_s, u"pD"_s, u"pB"_s});
    prompter_->answers.push_back(true);
    profile_form(*w)->delete_profile(u"pD"_s);
    QCOMPARE(sel.ids(), (QStringList{u"pA"_s, u"pB"_s}));
    QVERIFY(history.undo());
    QCOMPARE(sel.ids(), (QStringList{u"pA"_s, u"pD"_s, u"pB"_s}));
    QCOMPARE(rows_of(child<gui::ReorderList>(*w, "list_selected")).size(), 3);
    QVERIFY(history.redo());
    QCOMPARE(sel.ids(), (QStringList{u"pA"_s, u"pB"_s}));

    // A registration taken back and done again.
    profile_form(*w)->clear_form(true);
    child<QLineEdit>(*w, "ed_name")->setText(u"新しい 人"_s);
    profile_form(*w)->save_profile();
    const QString id = qs(on_disk()["profiles"].back()["id"].get<std::string>());
    sel.set_ids({u"pA"_s, id, u"pB"_s});
    QVERIFY(history.undo());
    QCOMPARE(sel.ids(), (QStringList{u"pA"_s, u"pB"_s}));
    QVERIFY(history.redo());
    QCOMPARE(sel.ids(), (QStringList{u"pA"_s, id, u"pB"_s}));
}

// Ctrl+Z and the redo keys in a text field are the field's: the document's
// step stays. Elsewhere in the window they undo the document.
void TestUndo::text_fields_keep_their_own_undo_data() {
    QTest::addColumn<QString>("field");
    QTest::newRow("line edit") << u"ed_name"_s;
    QTest::newRow("search") << u"ed_search"_s;
    QTest::newRow("output box") << u"output"_s;
}

void TestUndo::text_fields_keep_their_own_undo() {
    QFETCH(QString, field);
    write_doc(five());
    auto w = open_window();
    QVERIFY(activate(*w));
    // A step to undo and one to redo, so that either key would show.
    prompter_->answers = {true, true};
    profile_form(*w)->delete_profile(u"pD"_s);
    profile_form(*w)->delete_profile(u"pE"_s);
    UndoHistory& history = w->undo_history();
    QVERIFY(history.undo());
    const QByteArray stored = file_bytes();

    auto* box = w->findChild<QWidget*>(field);
    QVERIFY(box);
    const auto text = [box] {
        if (auto* line = qobject_cast<QLineEdit*>(box))
            return line->text();
        return qobject_cast<QPlainTextEdit*>(box)->toPlainText();
    };
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    QTest::keyClicks(box, u"abc"_s);
    QVERIFY(text().endsWith(u"abc"_s));
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(!text().contains(u"abc"_s));
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(text().endsWith(u"abc"_s));
    QVERIFY(history.can_undo());
    QVERIFY(history.can_redo());
    QCOMPARE(file_bytes(), stored);
    // The field has nothing more to redo: the key goes to the window.
    QTest::keyClick(box, Qt::Key_Y, Qt::ControlModifier);
    QVERIFY(!history.can_redo());
    QCOMPARE(on_disk()["profiles"].size(), std::size_t(3));

    // Focus on a button: the same keys step through the document.
    auto* button = child<QPushButton>(*w, "btn_copy");
    button->setFocus();
    QTRY_VERIFY(button->hasFocus());
    QTest::keyClick(button, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(on_disk()["profiles"].size(), std::size_t(4));
    QTest::keyClick(button, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(on_disk()["profiles"].size(), std::size_t(5));
    QTest::keyClick(button, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(on_disk()["profiles"].size(), std::size_t(4));
    QTest::keyClick(button, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(on_disk()["profiles"].size(), std::size_t(3));
}

// A re-made text replaces hand edits through the box's own undo, and says so.
void TestUndo::output_hand_edits_are_undoable() {
    write_doc(five());
    auto w = open_window();
    auto* box = child<QPlainTextEdit>(*w, "output");
    auto* note = child<QLabel>(*w, "lbl_remade");
    w->selection().set_selected(u"pA"_s, true);
    QVERIFY(note->isHidden()); // nothing was edited by hand
    const QString made = box->toPlainText();
    QVERIFY(made.contains(u"青木 空"_s));

    QTextCursor end(box->document());
    end.movePosition(QTextCursor::End);
    end.insertText(u"\n手で足した一行"_s);
    const QString edited = box->toPlainText();
    w->selection().set_selected(u"pB"_s, true);
    QVERIFY(!box->toPlainText().contains(u"手で足した一行"_s));
    QVERIFY(box->toPlainText().contains(u"星野 光"_s));
    QVERIFY(!note->isHidden());
    QVERIFY(note->text().contains(u"Ctrl+Z"_s));

    box->undo();
    QCOMPARE(box->toPlainText(), edited);

    // The text brought back counts as a hand edit; made again with no hand
    // edit since, the note goes.
    w->selection().set_selected(u"pB"_s, false);
    QVERIFY(!note->isHidden());
    QCOMPARE(box->toPlainText(), made);
    w->selection().set_selected(u"pC"_s, true);
    QVERIFY(note->isHidden());
    box->undo();
    QCOMPARE(box->toPlainText(), made);
}

void TestUndo::delete_question_tells_namesakes_apart() {
    Json a = person("y1", "山田 太郎", "たろう", "https://www.youtube.com/@taro1");
    Json b = person("y2", "山田 太郎", "", "", "https://x.com/taro2");
    b["platform"] = "Twitch";
    write_doc(Json::array({a, b}));
    auto w = open_window();
    profile_form(*w)->delete_profile(u"y1"_s);
    profile_form(*w)->delete_profile(u"y2"_s);
    QCOMPARE(prompter_->log.size(), std::size_t(2));
    const QString first = prompter_->log[0].text;
    const QString second = prompter_->log[1].text;
    QCOMPARE(first.section(u'\n', 0, 0), u"「山田 太郎」を削除しますか？"_s);
    QCOMPARE(first.section(u'\n', 1, 1), u"［たろう］  •  YouTube  •  https://www.youtube.com/@taro1"_s);
    QCOMPARE(second.section(u'\n', 1, 1), u"https://x.com/taro2"_s); // no stream link: no site
    QCOMPARE(on_disk()["profiles"].size(), std::size_t(2));          // No by default
}

// After a start that could not read data.json, any load of the window that
// reads it again brings the badge, the save button and the lists along.
void TestUndo::load_after_read_only_start_data() {
    QTest::addColumn<QString>("load");
    QTest::newRow("import") << u"import"_s;
    QTest::newRow("export") << u"export"_s;
}

void TestUndo::load_after_read_only_start() {
    QFETCH(QString, load);
    write_doc(five());
    SleepRecorder sleeps;
    FaultFs fs;
    fs.fail(FaultFs::Read, -1, "The process cannot access the file", "data.json");
    auto w = open_window();
    QTRY_COMPARE(prompter_->log.size(), std::size_t(1));
    QVERIFY(child<QLabel>(*w, "lbl_readonly")->isVisible());
    QVERIFY(!child<QPushButton>(*w, "btn_save")->isEnabled());
    QCOMPARE(child<gui::CardList>(*w, "saved_list")->cards().size(), 0);

    fs.clear();
    if (load == u"import") {
        mf::gui::set_import_runner(
            [](QWidget*, mf::document::Document&) { return std::optional<QString>(u"取り込みました"_s); });
        w->open_import();
    } else {
        prompter_->files.push_back(dir_->filePath(u"out.json"_s));
        w->export_backup();
    }
    QVERIFY(!child<QLabel>(*w, "lbl_readonly")->isVisible());
    QVERIFY(child<QPushButton>(*w, "btn_save")->isEnabled());
    QCOMPARE(child<gui::CardList>(*w, "saved_list")->cards().size(), 5);
    QVERIFY(w->persist());
}

QTEST_MAIN(TestUndo)
#include "test_undo.moc"
