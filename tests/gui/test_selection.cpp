// The selection: cards, the selected list, Enter in the search, "全選択",
// "選択解除" and groups.
#include "window_fixture.h"

// Drives the main window through its widgets and checks that the card lists, the numbered list,
// the output text and the saved file agree about one shared selection. A test writes its document
// first, opens a window on it, changes the selection by mouse, key, signal or direct call, and
// reads the outcome back from widgets found by object name. Questions are answered from prompter_:
// replies are queued before the action that asks, and its log then shows what was asked. The tests
// ending in _data supply rows for the test named before the suffix.
class TestSelection : public QObject {
    Q_OBJECT
private slots:
    // Qt Test finds the private slots by itself. This one runs once before the tests, while init
    // and cleanup run around each test and around each row of a table.
    void initTestCase();
    void init();
    void cleanup();

    void card_click_toggles();
    void reorder_by_keys();
    void reorder_by_drag();
    void remove_by_delete_and_double_click();
    void remove_current_needs_a_row();
    void search_enter_data();
    void search_enter();
    void select_all_data();
    void select_all();
    void select_all_with_a_shared_id();
    void deselect_all();
    void groups_save_and_overwrite();
    void group_with_deleted_member();
    void group_delete();
    void no_groups();
    void selection_empty_after_restart();

private:
    // Handed to both start_window_test and end_window_test, so set-up and tear-down work on the
    // same directory.
    std::unique_ptr<QTemporaryDir> dir_;
    // Replies wait in texts and answers, and log gathers what was asked. The log grows over a
    // whole test, so the checks count every prompt since the test began.
    std::unique_ptr<ScriptedPrompter> prompter_;
};

void TestSelection::initTestCase() {
    qApp->setStyleSheet(mf::theme::style_sheet());
}

// For a test with a table this runs before every row, so the six rows of search_enter each begin
// with their own set-up.
void TestSelection::init() {
    start_window_test(dir_, prompter_);
}

void TestSelection::cleanup() {
    end_window_test(dir_, prompter_);
}

// pB has two cards, one in the saved list and one among the results. A click on either must change
// both, since both show the same selection.
void TestSelection::card_click_toggles() {
    write_doc(five());
    auto w = open_window();
    // The search runs at once through refresh(), so that pB has a result card when card_of looks
    // for it.
    child<QLineEdit>(*w, "ed_search")->setText(u"星野"_s);
    search_panel(*w)->refresh();
    ProfileCard* saved = card_of(child<gui::CardList>(*w, "saved_list"), "pB");
    ProfileCard* result = card_of(child<gui::CardList>(*w, "result_list"), "pB");
    QVERIFY(saved && result);
    // The point lies near the card's corner, away from the select button, which gets a click of
    // its own further down.
    QTest::mouseClick(saved, Qt::LeftButton, {}, QPoint(6, 6));
    QCOMPARE(w->selection().ids(), QStringList{u"pB"_s});
    QCOMPARE(saved->property("sel").toString(), u"true"_s);
    QCOMPARE(result->property("sel").toString(), u"true"_s);
    QCOMPARE(child<QLabel>(*w, "lbl_count")->text(), u"1 件選択中"_s);
    QVERIFY(child<QPlainTextEdit>(*w, "output")->toPlainText().startsWith(u"星野 光\n"_s));
    QVERIFY(child<QPushButton>(*w, "btn_remove_one")->isEnabled());
    // The select button of the result card toggles back.
    QTest::mouseClick(result->select_button(), Qt::LeftButton);
    QVERIFY(w->selection().ids().isEmpty());
    QCOMPARE(saved->property("sel").toString(), u"false"_s);
    // With nobody selected the output is an empty text, with no header or footer left over.
    QCOMPARE(child<QPlainTextEdit>(*w, "output")->toPlainText(), QString());
    // Selecting twice changes nothing.
    w->selection().set_selected(u"pA"_s, true);
    // The repeated call must not append pA again: ids() stays a list of one.
    w->selection().set_selected(u"pA"_s, true);
    QCOMPARE(w->selection().ids(), QStringList{u"pA"_s});
    QVERIFY(prompter_->log.empty());
}

// Ctrl+Up and Ctrl+Down move the current row, and the numbers, the selection order and the output
// have to follow.
void TestSelection::reorder_by_keys() {
    write_doc(five());
    auto w = open_window();
    for (const char* id : {"pA", "pB", "pC"})
        w->selection().set_selected(QString::fromLatin1(id), true);
    // setFocus takes effect only in an active window, so the activation is checked before the keys
    // are sent.
    QVERIFY(activate(*w));
    child<gui::ReorderList>(*w, "list_selected")->setFocus();
    child<gui::ReorderList>(*w, "list_selected")->setCurrentRow(2);
    QTest::keyClick(child<gui::ReorderList>(*w, "list_selected"), Qt::Key_Up, Qt::ControlModifier);
    // The moved row must stay current after the first key, or this one would move somebody else.
    // pA pB pC becomes pA pC pB, then pC pA pB.
    QTest::keyClick(child<gui::ReorderList>(*w, "list_selected"), Qt::Key_Up, Qt::ControlModifier);
    const QStringList rows = {u"1.  月城 そら"_s, u"2.  青木 空"_s, u"3.  星野 光"_s};
    QCOMPARE(rows_of(child<gui::ReorderList>(*w, "list_selected")), rows);
    QCOMPARE(w->selection().ids(), (QStringList{u"pC"_s, u"pA"_s, u"pB"_s}));
    QCOMPARE(child<gui::ReorderList>(*w, "list_selected")->currentRow(), 0);
    const QString out = child<QPlainTextEdit>(*w, "output")->toPlainText();
    // The output lists people in selection order, which is checked by where each name is found in
    // the text.
    QVERIFY(out.indexOf(u"月城 そら"_s) < out.indexOf(u"青木 空"_s));
    QVERIFY(out.indexOf(u"青木 空"_s) < out.indexOf(u"星野 光"_s));
    // No move past either end.
    QTest::keyClick(child<gui::ReorderList>(*w, "list_selected"), Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(w->selection().ids(), (QStringList{u"pC"_s, u"pA"_s, u"pB"_s}));
    child<gui::ReorderList>(*w, "list_selected")->setCurrentRow(2);
    QTest::keyClick(child<gui::ReorderList>(*w, "list_selected"), Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(w->selection().ids(), (QStringList{u"pC"_s, u"pA"_s, u"pB"_s}));
    QTest::keyClick(child<gui::ReorderList>(*w, "list_selected"), Qt::Key_Up, Qt::ControlModifier);
    // Row 2 was current, so pA and pB change places and the current row follows pB to 1.
    QCOMPARE(w->selection().ids(), (QStringList{u"pC"_s, u"pB"_s, u"pA"_s}));
    QCOMPARE(child<gui::ReorderList>(*w, "list_selected")->currentRow(), 1);
    // Out-of-range moves from outside are clamped or ignored.
    selection_panel(*w)->move_selected(0, 99);
    // Target 99 is clamped to the last row, 2: pC leaves row 0 and lands behind pA.
    QCOMPARE(w->selection().ids(), (QStringList{u"pB"_s, u"pA"_s, u"pC"_s}));
    selection_panel(*w)->move_selected(7, 0);
    // Row 7 does not exist in a list of three, so there is nothing to move and the order stays.
    QCOMPARE(w->selection().ids(), (QStringList{u"pB"_s, u"pA"_s, u"pC"_s}));
}

void TestSelection::reorder_by_drag() {
    write_doc(five());
    auto w = open_window();
    for (const char* id : {"pA", "pB", "pC"})
        w->selection().set_selected(QString::fromLatin1(id), true);
    child<gui::ReorderList>(*w, "list_selected")->setCurrentRow(2);
    // Qt hands a drop only to the widget that took the drag's entry, which a
    // synthetic drag never is; the list's own drop handling is tested with
    // the kit, and here the window answers the move it reports.
    emit child<gui::ReorderList>(*w, "list_selected")->reordered(2, 0);
    // The signal carries the old row and then the new one: pC goes from row 2 to row 0.
    QCOMPARE(w->selection().ids(), (QStringList{u"pC"_s, u"pA"_s, u"pB"_s}));
    QCOMPARE(rows_of(child<gui::ReorderList>(*w, "list_selected")),
             (QStringList{u"1.  月城 そら"_s, u"2.  青木 空"_s, u"3.  星野 光"_s}));
    QCOMPARE(child<gui::ReorderList>(*w, "list_selected")->currentRow(), 0);
    const QString out = child<QPlainTextEdit>(*w, "output")->toPlainText();
    QVERIFY(out.indexOf(u"月城 そら"_s) < out.indexOf(u"青木 空"_s));
    emit child<gui::ReorderList>(*w, "list_selected")->reordered(0, 2);
    // The second number is the row where the item ends up, not a gap between rows. From pC pA pB,
    // a move from 0 to 2 puts pC last.
    QCOMPARE(w->selection().ids(), (QStringList{u"pA"_s, u"pB"_s, u"pC"_s}));
    QCOMPARE(child<gui::ReorderList>(*w, "list_selected")->currentRow(), 2);
}

// Delete and a double click both take a person out of the selection. The cards in both lists must
// lose their mark as well.
void TestSelection::remove_by_delete_and_double_click() {
    write_doc(five());
    auto w = open_window();
    // This search gives pA and pC a result card each, which the checks on result_list below need.
    child<QLineEdit>(*w, "ed_search")->setText(u"そら"_s);
    search_panel(*w)->refresh();
    for (const char* id : {"pA", "pB", "pC"})
        w->selection().set_selected(QString::fromLatin1(id), true);
    QVERIFY(activate(*w));
    child<gui::ReorderList>(*w, "list_selected")->setFocus();
    child<gui::ReorderList>(*w, "list_selected")->setCurrentRow(0);
    QTest::keyClick(child<gui::ReorderList>(*w, "list_selected"), Qt::Key_Delete);
    QCOMPARE(w->selection().ids(), (QStringList{u"pB"_s, u"pC"_s}));
    QCOMPARE(card_of(child<gui::CardList>(*w, "saved_list"), "pA")->property("sel").toString(), u"false"_s);
    QCOMPARE(card_of(child<gui::CardList>(*w, "result_list"), "pA")->property("sel").toString(), u"false"_s);
    // The rows are numbered anew from 1 after the removal, so pB moves up from 2 to 1.
    QCOMPARE(rows_of(child<gui::ReorderList>(*w, "list_selected")),
             (QStringList{u"1.  星野 光"_s, u"2.  月城 そら"_s}));

    // The click point is taken from the row's rectangle, which is of no use until the rebuilt list
    // has been laid out. The check is therefore repeated until the row has a height.
    QTRY_VERIFY(child<gui::ReorderList>(*w, "list_selected")
                    ->visualItemRect(child<gui::ReorderList>(*w, "list_selected")->item(1))
                    .height() > 0);
    child<gui::ReorderList>(*w, "list_selected")
        ->scrollToItem(child<gui::ReorderList>(*w, "list_selected")->item(1));
    const QRect second = child<gui::ReorderList>(*w, "list_selected")
                             ->visualItemRect(child<gui::ReorderList>(*w, "list_selected")->item(1));
    QTest::mouseClick(child<gui::ReorderList>(*w, "list_selected")->viewport(), Qt::LeftButton, {},
                      second.center()); // as a hand does
    QTest::mouseDClick(child<gui::ReorderList>(*w, "list_selected")->viewport(), Qt::LeftButton, {},
                       second.center());
    // Row 1 was pC, since pA had already gone, so pB alone is left.
    QCOMPARE(w->selection().ids(), QStringList{u"pB"_s});
    QCOMPARE(card_of(child<gui::CardList>(*w, "result_list"), "pC")->property("sel").toString(), u"false"_s);
}

// The button depends on whether anybody is selected, not on whether a row is current. The click
// itself has to deal with a missing current row.
void TestSelection::remove_current_needs_a_row() {
    write_doc(five());
    auto w = open_window();
    QVERIFY(!child<QPushButton>(*w, "btn_remove_one")->isEnabled());
    w->selection().set_selected(u"pA"_s, true);
    w->selection().set_selected(u"pB"_s, true);
    QVERIFY(child<QPushButton>(*w, "btn_remove_one")->isEnabled());
    // Row -1 leaves the list without a current row while two people are still selected, so the
    // button stays on and the click answers with a message.
    child<gui::ReorderList>(*w, "list_selected")->setCurrentRow(-1);
    QTest::mouseClick(child<QPushButton>(*w, "btn_remove_one"), Qt::LeftButton);
    QCOMPARE(w->findChild<gui::Toast*>()->text(), u"外したい人を選択済みの一覧で選んでください"_s);
    QCOMPARE(w->findChild<gui::Toast*>()->property("tone").toString(), u"ng"_s);
    QCOMPARE(w->selection().ids().size(), 2);
    child<gui::ReorderList>(*w, "list_selected")->setCurrentRow(1);
    QTest::mouseClick(child<QPushButton>(*w, "btn_remove_one"), Qt::LeftButton);
    QCOMPARE(w->selection().ids(), QStringList{u"pA"_s});
}

// `before` is selected ahead of the search and `after` is the full expected order. `field` is what
// the search box holds after Enter: empty when the query found its person, the query itself when
// it did not, so it can be corrected.
void TestSelection::search_enter_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<QString>("tone");
    QTest::addColumn<QString>("field");
    // pA and pC share the nickname, and Enter selects both instead of asking which one is meant.
    QTest::newRow("shared nickname, document order")
        << u"そら"_s << QStringList{} << QStringList{u"pA"_s, u"pC"_s} << u"2 件を自動選択しました"_s
        << u"ok"_s << QString();
    // Full-width capitals with spaces around them must match the same person as the plain "hikari"
    // of the last row.
    QTest::newRow("nickname after folding") << u" ＨＩＫＡＲＩ "_s << QStringList{} << QStringList{u"pB"_s}
                                            << u"1 件を自動選択しました"_s << u"ok"_s << QString();
    // No nickname equals the query, but one person's full name contains it. pB is added behind pD,
    // who was chosen before.
    QTest::newRow("one full name, no nickname")
        << u"星野"_s << QStringList{u"pD"_s} << QStringList{u"pD"_s, u"pB"_s} << u"1 件を自動選択しました"_s
        << u"ok"_s << QString();
    // Two people match by full name, and without an exact nickname neither is picked.
    QTest::newRow("two full names") << u"山田"_s << QStringList{} << QStringList{}
                                    << u"ニックネームの完全一致が見つかりませんでした"_s << u"ng"_s
                                    << u"山田"_s;
    QTest::newRow("nothing at all") << u"だれも"_s << QStringList{} << QStringList{}
                                    << u"ニックネームの完全一致が見つかりませんでした"_s << u"ng"_s
                                    << u"だれも"_s;
    // A match that adds nobody is not an error: the tone is info and the search is still cleared.
    QTest::newRow("already selected") << u"hikari"_s << QStringList{u"pB"_s} << QStringList{u"pB"_s}
                                      << u"すでに選ばれています"_s << u"info"_s << QString();
}

void TestSelection::search_enter() {
    QFETCH(QString, query);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(QString, toast);
    QFETCH(QString, tone);
    QFETCH(QString, field);
    write_doc(five());
    auto w = open_window();
    for (const QString& id : before)
        w->selection().set_selected(id, true);
    QVERIFY(activate(*w));
    child<QLineEdit>(*w, "ed_search")->setFocus();
    mf::test::compose(child<QLineEdit>(*w, "ed_search"), query);
    QTest::keyClick(child<QLineEdit>(*w, "ed_search"), Qt::Key_Return);
    QCOMPARE(w->selection().ids(), after);
    QCOMPARE(w->findChild<gui::Toast*>()->text(), toast);
    QCOMPARE(w->findChild<gui::Toast*>()->property("tone").toString(), tone);
    QCOMPARE(child<QLineEdit>(*w, "ed_search")->text(), field);
    // The focus stays in the search box, so the next name can be typed straight away.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(child<QLineEdit>(*w, "ed_search")));
    for (const QString& id : after)
        QCOMPARE(card_of(child<gui::CardList>(*w, "saved_list"), id)->property("sel").toString(), u"true"_s);
    // The numbered list has one row per selected person, so a match selected twice would show up
    // here.
    QCOMPARE(child<gui::ReorderList>(*w, "list_selected")->count(), after.size());
    if (field.isEmpty()) // the search was cleared and refreshed at once
        QCOMPARE(notes_of(child<gui::CardList>(*w, "result_list")),
                 QStringList{u"検索していません。上の欄に名前かニックネームを入れてください。"_s});
}

void TestSelection::select_all_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("toast");
    // `after` lists who is selected; the new ones follow in name order.
    QTest::newRow("everyone after those chosen")
        << QString() << QStringList{u"pB"_s} << QStringList{u"pB"_s, u"pA"_s, u"pC"_s, u"pD"_s, u"pE"_s}
        << u"4 人を選びました"_s;
    // With a query in the box the button takes only the people it finds, here pD and pE.
    QTest::newRow("the hits only") << u"山田"_s << QStringList{} << QStringList{u"pD"_s, u"pE"_s}
                                   << u"2 人を選びました"_s;
    // The only hit is already selected, so the order stays and the message says that nothing was
    // added.
    QTest::newRow("nothing new") << u"星野"_s << QStringList{u"pB"_s} << QStringList{u"pB"_s}
                                 << u"追加はありません"_s;
}

void TestSelection::select_all() {
    QFETCH(QString, query);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(QString, toast);
    write_doc(five());
    auto w = open_window();
    for (const QString& id : before)
        w->selection().set_selected(id, true);
    // No refresh() follows, so the button has to work from the text just set, whether or not the
    // result list has caught up.
    child<QLineEdit>(*w, "ed_search")->setText(query);
    QTest::mouseClick(child<QPushButton>(*w, "btn_select_all"), Qt::LeftButton);
    // The expected order is worked out here: those chosen before keep their places, then the new
    // ones follow as by_name gives them. In the first row pB stays in front and the other four
    // come after.
    QStringList want = before;
    for (const QString& id : by_name(w->document().profiles()))
        if (after.contains(id) && !want.contains(id))
            want << id;
    QCOMPARE(w->selection().ids(), want);
    // want can only gain ids that the document has, so the sizes differ if a row names somebody
    // who is not in it.
    QCOMPARE(w->selection().ids().size(), after.size());
    QCOMPARE(w->findChild<gui::Toast*>()->text(), toast);
    QCOMPARE(w->findChild<gui::Toast*>()->property("tone").toString(), u"info"_s);
    QVERIFY(child<QLineEdit>(*w, "ed_search")->text().isEmpty());
    for (const QString& id : after)
        QCOMPARE(card_of(child<gui::CardList>(*w, "saved_list"), id)->property("sel").toString(), u"true"_s);
}

// Of two records with one id the first counts, also where the other comes
// first by name: the list and the output show the first record.
void TestSelection::select_all_with_a_shared_id() {
    // A load gives the second record an id of its own: held as it is here.
    write_doc(five());
    auto w = open_window();
    // A copy of the data is changed and handed back through replace(), which gets the second pA
    // into the open document without a load.
    Json doc = w->document().data();
    doc["profiles"].push_back(person("pA", "あいかわ 二人目"));
    w->document().replace(doc);
    w->select_all_results();
    const QStringList ids = w->selection().ids();
    // Six records carry five different ids, and the shared one is selected once.
    QCOMPARE(ids.size(), 5);
    QCOMPARE(ids.front(), u"pA"_s); // by the name that comes first
    const QString out = child<QPlainTextEdit>(*w, "output")->toPlainText();
    QVERIFY(!out.contains(u"二人目"_s));
    // The expected text is rendered from the records that the document finds for these ids, with
    // the template active in the output panel.
    QCOMPARE(out, qs(mf::model::render_output(w->document().selected_profiles([&] {
                 std::vector<std::string> v;
                 for (const QString& id : ids)
                     v.push_back(us(id));
                 return v;
             }()),
                                              output_panel(*w)->active_template())));
    // The same positions as a selection built one by one.
    const std::vector<std::size_t> at = w->selection().positions(w->document());
    // The same ids are selected again one at a time. Equal positions show that both ways settle on
    // the same record for pA.
    w->deselect_all();
    for (const QString& id : ids)
        w->selection().set_selected(id, true);
    QCOMPARE(w->selection().positions(w->document()), at);
}

void TestSelection::deselect_all() {
    write_doc(five());
    auto w = open_window();
    w->selection().set_selected(u"pA"_s, true);
    w->selection().set_selected(u"pB"_s, true);
    // A search is left in place to show that the button clears it together with the selection.
    child<QLineEdit>(*w, "ed_search")->setText(u"青木"_s);
    search_panel(*w)->refresh();
    QTest::mouseClick(child<QPushButton>(*w, "btn_deselect_all"), Qt::LeftButton);
    QVERIFY(w->selection().ids().isEmpty());
    QVERIFY(child<QLineEdit>(*w, "ed_search")->text().isEmpty());
    QCOMPARE(w->findChild<gui::Toast*>()->text(), u"選択を解除しました"_s);
    QCOMPARE(child<gui::ReorderList>(*w, "list_selected")->count(), 0);
    QCOMPARE(child<QPlainTextEdit>(*w, "output")->toPlainText(), QString());
    // Goes through every saved card, so a mark left on somebody who was selected is noticed.
    for (const CardView& c : cards_of(child<gui::CardList>(*w, "saved_list")))
        QVERIFY(!c.sel);
}

void TestSelection::groups_save_and_overwrite() {
    write_doc(five(),
              Json::array({Json{{"id", "g0000001"}, {"name", "木曜コラボ"}, {"member_ids", {"pE"}}}}));
    auto w = open_window();
    // Nothing selected: no question at all.
    QTest::mouseClick(child<QPushButton>(*w, "btn_group_save"), Qt::LeftButton);
    QCOMPARE(w->findChild<gui::Toast*>()->text(), u"先に人を選んでください"_s);
    QVERIFY(prompter_->log.empty());

    w->selection().set_selected(u"pC"_s, true);
    w->selection().set_selected(u"pA"_s, true);
    // A stored name is overwritten only after a Yes; No is the default and
    // leaves the group as it was.
    const QByteArray stored = file_bytes();
    // The spaces around the name, one of them ideographic, are trimmed away. It then equals the
    // stored name, which is what brings up the question.
    prompter_->texts.push_back(u"  木曜コラボ\u3000"_s);
    QTest::mouseClick(child<QPushButton>(*w, "btn_group_save"), Qt::LeftButton);
    // One text prompt and one question. No answer was queued, so the question counts as answered
    // No.
    QCOMPARE(prompter_->log.size(), std::size_t(2));
    QCOMPARE(prompter_->log[0].kind, u"text"_s);
    QCOMPARE(prompter_->log[0].title, u"組み合わせを保存"_s);
    QCOMPARE(prompter_->log[0].text, u"名前を付けてください（例：木曜コラボ）:"_s);
    QCOMPARE(prompter_->log[1].kind, u"question"_s);
    QCOMPARE(prompter_->log[1].title, u"組み合わせの上書き"_s);
    QCOMPARE(prompter_->log[1].text,
             u"組み合わせ「木曜コラボ」を上書きしますか？\n（いまの選択の 2 人に置き換わります）"_s);
    // The file is compared byte by byte, so a refused overwrite must leave no trace on disk.
    QCOMPARE(file_bytes(), stored);
    QCOMPARE(w->document().groups()[0]["member_ids"], Json::array({"pE"}));

    prompter_->texts.push_back(u"  木曜コラボ\u3000"_s);
    prompter_->answers.push_back(true);
    QTest::mouseClick(child<QPushButton>(*w, "btn_group_save"), Qt::LeftButton);
    QCOMPARE(prompter_->log.size(), std::size_t(4));
    Json groups = on_disk()["groups"];
    QCOMPARE(groups.size(), std::size_t(1));
    // The members are replaced, not merged: pE is gone, and pC stands before pA as in the
    // selection.
    QCOMPARE(groups[0]["member_ids"], Json::array({"pC", "pA"}));
    QCOMPARE(w->findChild<gui::Toast*>()->text(), u"組み合わせ「木曜コラボ」を保存しました"_s);

    // This name is not taken, so only the text prompt appears and the log grows to five.
    prompter_->texts.push_back(u"週末"_s);
    QTest::mouseClick(child<QPushButton>(*w, "btn_group_save"), Qt::LeftButton);
    groups = on_disk()["groups"];
    QCOMPARE(groups.size(), std::size_t(2));
    QCOMPARE(groups[1]["name"].get<std::string>(), std::string("週末"));
    const std::string id = groups[1]["id"].get<std::string>();
    // A new id is 'g' and seven more characters, and must differ from the one already stored.
    QVERIFY(id.size() == 8 && id[0] == 'g' && id != "g0000001");
    QCOMPARE(combo_texts(child<QComboBox>(*w, "cmb_group")), (QStringList{u"木曜コラボ"_s, u"週末"_s}));
    QCOMPARE(child<QComboBox>(*w, "cmb_group")->currentText(), u"週末"_s);

    // Cancelled or blank: nothing.
    prompter_->texts.push_back(std::nullopt);
    // Only white space is left here, so after trimming there is no name to save under.
    prompter_->texts.push_back(u" \u3000"_s);
    const QByteArray before = file_bytes();
    selection_panel(*w)->save_group();
    selection_panel(*w)->save_group();
    QCOMPARE(file_bytes(), before);
    // Five prompts before and two text prompts now: neither a cancelled nor a blank name leads to
    // a question.
    QCOMPARE(prompter_->log.size(), std::size_t(7));
}

// A group may name somebody who has since been deleted. Loading skips that id and reports it,
// without repairing the stored group.
void TestSelection::group_with_deleted_member() {
    write_doc(
        five(),
        Json::array({Json{{"id", "g1"}, {"name", "木曜コラボ"}, {"member_ids", {"pC", "pGone", "pA"}}}}));
    auto w = open_window();
    w->selection().set_selected(u"pE"_s, true);
    QVERIFY(child<QPushButton>(*w, "btn_group_load")->isEnabled());
    QTest::mouseClick(child<QPushButton>(*w, "btn_group_load"), Qt::LeftButton);
    // Loading replaces the selection, so pE drops out, and the remaining members keep the group's
    // order.
    QCOMPARE(w->selection().ids(), (QStringList{u"pC"_s, u"pA"_s}));
    QCOMPARE(w->findChild<gui::Toast*>()->text(),
             u"「木曜コラボ」を呼び出しました（消された人 1 件は飛ばしました）"_s);
    QCOMPARE(w->findChild<gui::Toast*>()->property("tone").toString(), u"ok"_s);
    QCOMPARE(card_of(child<gui::CardList>(*w, "saved_list"), "pE")->property("sel").toString(), u"false"_s);
    QCOMPARE(card_of(child<gui::CardList>(*w, "saved_list"), "pC")->property("sel").toString(), u"true"_s);
    QCOMPARE(on_disk()["groups"][0]["member_ids"].size(), std::size_t(3)); // the group is kept as it was
    QVERIFY(prompter_->log.empty());
}

void TestSelection::group_delete() {
    write_doc(five(), Json::array({Json{{"id", "g1"}, {"name", "木曜コラボ"}, {"member_ids", {"pA"}}},
                                   Json{{"id", "g2"}, {"name", "週末"}, {"member_ids", {"pB"}}}}));
    auto w = open_window();
    // The second group is chosen on purpose: a refill that fell back to the first entry would be
    // noticed.
    child<QComboBox>(*w, "cmb_group")->setCurrentIndex(1);
    // Deleting a person refills the chooser: the chosen group stays chosen.
    prompter_->answers.push_back(true);
    profile_form(*w)->delete_profile(u"pE"_s);
    QCOMPARE(on_disk()["profiles"].size(), std::size_t{4});
    QCOMPARE(child<QComboBox>(*w, "cmb_group")->currentText(), u"週末"_s);
    QTest::mouseClick(child<QPushButton>(*w, "btn_group_load"), Qt::LeftButton);
    // Loading gives the member of g2, so the chooser still points at the right group and does not
    // merely show its name.
    QCOMPARE(w->selection().ids(), QStringList{u"pB"_s});

    prompter_->answers.push_back(false);
    QTest::mouseClick(child<QPushButton>(*w, "btn_group_delete"), Qt::LeftButton);
    QCOMPARE(prompter_->log.back().kind, u"question"_s);
    QCOMPARE(prompter_->log.back().title, u"削除の確認"_s);
    QCOMPARE(prompter_->log.back().text, u"組み合わせ「週末」を削除しますか？\n（登録した人は消えません）\n\n"
                                         u"あとで 編集 →「元に戻す」(Ctrl+Z) で取り消せます。"_s);
    // No keeps both groups in the file. The same click with a Yes below removes only the chosen
    // one.
    QCOMPARE(on_disk()["groups"].size(), std::size_t(2));
    prompter_->answers.push_back(true);
    QTest::mouseClick(child<QPushButton>(*w, "btn_group_delete"), Qt::LeftButton);
    QCOMPARE(on_disk()["groups"].size(), std::size_t(1));
    QCOMPARE(combo_texts(child<QComboBox>(*w, "cmb_group")), QStringList{u"木曜コラボ"_s});
    QCOMPARE(w->findChild<gui::Toast*>()->text(), u"組み合わせを削除しました"_s);
}

void TestSelection::no_groups() {
    write_doc(five());
    auto w = open_window();
    // The chooser shows a note in place of an entry. It is not a group, so there is nothing to
    // load or delete.
    QCOMPARE(combo_texts(child<QComboBox>(*w, "cmb_group")), QStringList{u"（まだありません）"_s});
    QVERIFY(!child<QPushButton>(*w, "btn_group_load")->isEnabled());
    QVERIFY(!child<QPushButton>(*w, "btn_group_delete")->isEnabled());
    // Saving stays possible without groups and without a selection; a click then answers with a
    // message, as groups_save_and_overwrite shows.
    QVERIFY(child<QPushButton>(*w, "btn_group_save")->isEnabled());
    // Called directly, past the buttons that are off: both steps must themselves do nothing
    // without a group.
    selection_panel(*w)->load_group();
    selection_panel(*w)->delete_group();
    QVERIFY(w->selection().ids().isEmpty());
    QVERIFY(prompter_->log.empty());
}

// Groups and the active template are kept over a restart, the selection is not.
void TestSelection::selection_empty_after_restart() {
#if !MF_WITH_TEXT_GENERATION
    QSKIP("needs the built-in templates and link rules of the text-generation components");
#endif
    write_doc(five(), Json::array({Json{{"id", "g1"}, {"name", "木曜コラボ"}, {"member_ids", {"pA"}}}}),
              Json{{"activeTemplateId", model::builtin_templates()[3]["id"]}});
    {
        auto w = open_window();
        w->selection().set_selected(u"pA"_s, true);
        w->selection().set_selected(u"pB"_s, true);
        // Saving must succeed while two people are selected, or the empty selection below would
        // prove nothing. The block then ends the first window's scope before the second is opened.
        QVERIFY(w->persist());
    }
    auto w = open_window();
    QVERIFY(w->selection().ids().isEmpty());
    QCOMPARE(child<QComboBox>(*w, "cmb_group")->currentText(), u"木曜コラボ"_s);
    // The document names the fourth built-in by its id, and the chooser finds it again at index 3.
    QCOMPARE(child<QComboBox>(*w, "cmb_template")->currentIndex(), 3);
}

// The class is declared in a .cpp file, so its moc output has to be included at the end for
// Q_OBJECT to link.
QTEST_MAIN(TestSelection)
#include "test_selection.moc"
