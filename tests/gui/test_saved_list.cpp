// The saved list and the search with its results: the card lists.
#include "window_fixture.h"

#include <QScrollBar>

// Checks that the saved list and the search results show what the document holds: the right
// people, order, warnings, marks and notes, on cards that are reused while scrolling. Tests that
// need people write a document to disk before opening a window, because the window loads it at
// opening. They then act through widgets or the document and compare the lists with literal values
// or with the model's own answers. Calling the search panel's refresh() directly skips the typing
// delay; tests that type instead wait for the timer. The fixture steps in init() and cleanup()
// surround each test function and each data row, so no test builds on another.
class TestSavedList : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void card_limit_with_250_people();
    void cards_only_in_view();
    void empty_and_not_found_texts();
    // Qt Test pairs this with search_waits_for_typing() by the _data suffix, so the two must be
    // renamed together.
    void search_waits_for_typing_data();
    void search_waits_for_typing();
    void duplicate_warnings();
    void sort_mode_survives_restart();
    void unknown_sort_mode();
    void reused_cards_match_a_rebuild();

private:
    // Both are empty until init() runs. The fixture functions take these owners by reference,
    // since a unique_ptr cannot be copied, and fill them there.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<ScriptedPrompter> prompter_;
};

// Runs once before the first test, so that the card positions and sizes measured later are those
// of the styled widgets.
void TestSavedList::initTestCase() {
    qApp->setStyleSheet(mf::theme::style_sheet());
}

void TestSavedList::init() {
    start_window_test(dir_, prompter_);
}

void TestSavedList::cleanup() {
    end_window_test(dir_, prompter_);
}

// With 250 people and a limit of 200 cards, the note must count the 50 left out, while the label
// above still gives the full 250.
void TestSavedList::card_limit_with_250_people() {
    write_doc(many(250));
    auto w = open_window();
    QCOMPARE(child<QLabel>(*w, "lbl_saved_count")->text(), u"250 件"_s);
    const auto cards = cards_of(child<gui::CardList>(*w, "saved_list"));
    QCOMPARE(cards.size(), std::size_t(200));
    QCOMPARE(notes_of(child<gui::CardList>(*w, "saved_list")),
             QStringList{u"…ほか 50 件（上の検索で絞ると出ます）"_s});
    // The note comes after the cards.
    gui::CardList* list = child<gui::CardList>(*w, "saved_list");
    // Row 199 is the last of the 200. It has to be scrolled to first, because a row out of view
    // may have no card to measure.
    const QRect last = list->show_row(199)->geometry();
    const auto notes = list->widget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    QCOMPARE(notes.size(), 1);
    QVERIFY(!notes.front()->isHidden());
    QVERIFY(notes.front()->geometry().top() > last.bottom());
    QCOMPARE(notes.front()->text(), u"…ほか 50 件（上の検索で絞ると出ます）"_s);
    QCOMPARE(cards.front().name, u"配信者 000"_s);
    QCOMPARE(cards.back().name, u"配信者 199"_s);

    // The same limit for the search results.
    child<QLineEdit>(*w, "ed_search")->setText(u"配信者"_s);
    search_panel(*w)->refresh();
    QCOMPARE(cards_of(child<gui::CardList>(*w, "result_list")).size(), std::size_t(200));
    QCOMPARE(notes_of(child<gui::CardList>(*w, "result_list")),
             QStringList{u"…ほか 50 件（上の検索で絞ると出ます）"_s});
}

void TestSavedList::cards_only_in_view() {
    write_doc(many(250));
    auto w = open_window();
    QVERIFY(activate(*w));
    gui::CardList* list = child<gui::CardList>(*w, "saved_list");
    QCOMPARE(list->rows().size(), std::size_t(200));
    // Cards are built for the view and a margin around it, and handed on
    // while scrolling instead of built anew.
    const auto built = [&] { return list->cards().size() + static_cast<qsizetype>(list->spares().size()); };
    // Without this check an empty list would pass the upper bound below. With a limit of 200,
    // fewer than 50 cards may exist, counting both those in use and the spares.
    QVERIFY(!list->cards().isEmpty());
    QVERIFY(built() < gui::CARD_LIMIT / 4);
    const auto all = cards_of(list);
    // cards_of() reports all 200 rows although few have a card. The bound is checked again
    // afterwards because reading the rows must not leave a card built for each of them.
    QCOMPARE(ids_of(all), by_name(w->document().profiles()).mid(0, gui::CARD_LIMIT));
    QVERIFY(built() < gui::CARD_LIMIT / 4);

    // Tab walks from one row's card to the next one's, whichever cards the
    // rows were given.
    ProfileCard* upper = list->show_row(150);
    ProfileCard* lower = list->show_row(151);
    // Bringing row 151 into view must not have taken row 150's card away, or the two pointers
    // would no longer stand for neighbouring rows.
    QCOMPARE(list->show_row(150), upper);
    // The delete button is the last stop in a card and the select button the first, so one Tab
    // from here has to cross into the next row.
    upper->delete_button()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(upper->delete_button(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(lower->select_button()));

    // Scrolling away leaves the focus where it was, and the view where it
    // was scrolled to.
    ProfileCard* far = list->show_row(180);
    QVERIFY(far);
    // Row 151 is now 29 rows away, yet its card holds the focus, so it must not be handed to
    // another row.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(lower->select_button()));
    QVERIFY(list->viewport()->rect().contains(far->mapTo(list->viewport(), QPoint(6, 6))));

    // A card far down answers for its row; its mark survives scrolling away
    // and back.
    QTest::mouseClick(far, Qt::LeftButton, {}, QPoint(6, 6));
    const QString id = list->rows()[180].id;
    QCOMPARE(w->selection().ids(), QStringList{id});
    // A refill, as after a save, leaves the view where it was.
    const int scrolled = list->verticalScrollBar()->value();
    // At the top of the list the comparison after the refill would hold even if the refill reset
    // the view, so the list must really be scrolled.
    QVERIFY(scrolled > 0);
    // Replacing the data with itself triggers a refill in which nothing differs, so any jump of
    // the view or change of card comes from the refill alone.
    w->document().replace(w->document().data());
    QCOMPARE(list->verticalScrollBar()->value(), scrolled);
    QCOMPARE(list->show_row(180), far);

    // Reads the mark of each row, not just of those with a card: only row 180 may be marked, so no
    // mark has travelled along with a reused card.
    const auto again = cards_of(list);
    for (std::size_t i = 0; i < again.size(); ++i)
        QCOMPARE(again[i].sel, i == 180);
}

void TestSavedList::empty_and_not_found_texts() {
    auto w = open_window();
    QCOMPARE(notes_of(child<gui::CardList>(*w, "saved_list")),
             QStringList{u"保存したデータはここに並びます。左の欄から登録してください。"_s});
    QCOMPARE(child<QLabel>(*w, "lbl_saved_count")->text(), u"0 件"_s);
    const QStringList idle = {u"検索していません。上の欄に名前かニックネームを入れてください。"_s};
    QCOMPARE(notes_of(child<gui::CardList>(*w, "result_list")), idle);
    mf::test::compose(child<QLineEdit>(*w, "ed_search"), u"だれか"_s);
    // Retries because the search runs only after the typing delay.
    QTRY_COMPARE(notes_of(child<gui::CardList>(*w, "result_list")), QStringList{u"見つかりませんでした。"_s});
    // Blank is not searching.
    child<QLineEdit>(*w, "ed_search")->setText(u"\u3000 "_s);
    search_panel(*w)->refresh();
    QCOMPARE(notes_of(child<gui::CardList>(*w, "result_list")), idle);
}

// The expected ids are written in sorted order, since the test sorts what it finds before
// comparing. Names match in part but nicknames only as a whole: "hikari" finds pB, "hika" finds
// nobody.
void TestSavedList::search_waits_for_typing_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("ids");
    QTest::newRow("part of a full name") << u"星野"_s << QStringList{u"pB"_s};
    QTest::newRow("whole nickname") << u"hikari"_s << QStringList{u"pB"_s};
    QTest::newRow("part of a nickname") << u"hika"_s << QStringList{};
    QTest::newRow("nickname or part of a name") << u"そら"_s << QStringList{u"pA"_s, u"pC"_s};
    QTest::newRow("full-width and case") << u"ＨＩＫＡＲＩ"_s << QStringList{u"pB"_s};
    QTest::newRow("two of one family") << u"山田"_s << QStringList{u"pD"_s, u"pE"_s};
}

void TestSavedList::search_waits_for_typing() {
    QFETCH(QString, query);
    QFETCH(QStringList, ids);
    write_doc(five());
    auto w = open_window();
    // Taken before typing, so that the check made while the timer runs can show that the results
    // have not moved yet.
    const QStringList before = notes_of(child<gui::CardList>(*w, "result_list"));
    mf::test::compose(child<QLineEdit>(*w, "ed_search"), query);
    // Nothing happens while the user may still be typing.
    QVERIFY(child<QTimer>(*w, "search_timer")->isActive());
    QCOMPARE(child<QTimer>(*w, "search_timer")->interval(), 160);
    QCOMPARE(notes_of(child<gui::CardList>(*w, "result_list")), before);
    QTRY_VERIFY(!child<QTimer>(*w, "search_timer")->isActive());
    const QStringList shown = ids_of(cards_of(child<gui::CardList>(*w, "result_list")));
    QCOMPARE(sorted(shown), ids);
    // The check above ignores order; this one compares the order shown with the model's hits
    // sorted by name.
    QCOMPARE(shown, by_name(model::search(w->document().profiles(),
                                          us(query)))); // by name, whatever the saved order
    if (ids.isEmpty())
        QCOMPARE(notes_of(child<gui::CardList>(*w, "result_list")), QStringList{u"見つかりませんでした。"_s});
    QCOMPARE(child<gui::CardList>(*w, "result_list")->rows().size(), std::size_t(ids.size()));

    // The clear button empties the field and refreshes at once; the
    // field's own clear icon goes with the text.
    auto* icon = child<QLineEdit>(*w, "ed_search")->findChild<QToolButton*>();
    QVERIFY(icon);
    // The icon fades, so its opacity is polled. It has to be fully visible first, or the later
    // wait for 0.0 could succeed without any change.
    QTRY_COMPARE(icon->property("opacity").toReal(), 1.0);
    QTest::mouseClick(child<QPushButton>(*w, "btn_search_clear"), Qt::LeftButton);
    QVERIFY(child<QLineEdit>(*w, "ed_search")->text().isEmpty());
    // No delayed search may be left pending once the button has refreshed the results itself.
    QVERIFY(!child<QTimer>(*w, "search_timer")->isActive());
    QTRY_COMPARE(icon->property("opacity").toReal(), 0.0);
    QCOMPARE(notes_of(child<gui::CardList>(*w, "result_list")),
             QStringList{u"検索していません。上の欄に名前かニックネームを入れてください。"_s});
}

void TestSavedList::duplicate_warnings() {
    // p1 and p2 share only the address, p3 and p4 only the name, so each pair can be warned for
    // just one reason.
    write_doc(Json::array({person("p1", "星野 光", "", "https://www.youtube.com/@same"),
                           person("p2", "月城 空", "", "https://www.youtube.com/@same"),
                           person("p3", "青木 海", "うみ"), person("p4", "青木 海", "かい")}));
    auto w = open_window();
    // Looks the card up afresh at each call, because an edit may give a person another card. A
    // missing card or label yields an empty string.
    const auto warn_of = [&](const char* id) {
        ProfileCard* c = card_of(child<gui::CardList>(*w, "saved_list"), id);
        return c && c->warn_label() ? c->warn_label()->full_text() : QString();
    };
    QCOMPARE(warn_of("p1"), dup_warning("同じ配信URL"));
    QCOMPARE(warn_of("p2"), dup_warning("同じ配信URL"));
    QCOMPARE(warn_of("p3"), dup_warning("同じ名前"));
    QCOMPARE(warn_of("p4"), dup_warning("同じ名前"));
    // Results carry the same warnings.
    child<QLineEdit>(*w, "ed_search")->setText(u"星野"_s);
    search_panel(*w)->refresh();
    ProfileCard* r = card_of(child<gui::CardList>(*w, "result_list"), "p1");
    QVERIFY(r && r->warn_label());
    QCOMPARE(r->warn_label()->full_text(), dup_warning("同じ配信URL"));
    // A person of their own has none.
    edit_held(*w, [](Json& d) { d["profiles"][1]["streamUrl"] = "https://www.twitch.tv/other"; });
    QCOMPARE(warn_of("p1"), QString());
    QCOMPARE(warn_of("p2"), QString());
}

void TestSavedList::sort_mode_survives_restart() {
    write_doc(
        Json::array({person("pW", "渡辺 わたる"), person("pA", "阿部 あや"), person("pK", "加藤 かい")}));
    // Hides the fixture's by_name() helper for the rest of this function.
    QStringList by_name;
    {
        auto w = open_window();
        by_name = ids_of(cards_of(child<gui::CardList>(*w, "saved_list")));
        QCOMPARE(child<QComboBox>(*w, "cmb_sort")->currentData().toString(), u"name"_s);
        const QStringList modes = {u"五十音順"_s, u"登録順"_s, u"新しい順"_s};
        QCOMPARE(combo_texts(child<QComboBox>(*w, "cmb_sort")), modes);
        child<QComboBox>(*w, "cmb_sort")
            ->setCurrentIndex(child<QComboBox>(*w, "cmb_sort")->findData(u"recent"_s));
        // The file holds pW, pA, pK, so newest first is exactly the reverse, and the order of
        // registration further down is the file's own.
        QCOMPARE(ids_of(cards_of(child<gui::CardList>(*w, "saved_list"))),
                 (QStringList{u"pK"_s, u"pA"_s, u"pW"_s}));
        child<QComboBox>(*w, "cmb_sort")
            ->setCurrentIndex(child<QComboBox>(*w, "cmb_sort")->findData(u"created"_s));
        QCOMPARE(ids_of(cards_of(child<gui::CardList>(*w, "saved_list"))),
                 (QStringList{u"pW"_s, u"pA"_s, u"pK"_s}));
        QVERIFY(prompter_->log.empty());
    }
    QCOMPARE(on_disk()["settings"]["sortMode"].get<std::string>(), std::string("created"));
    auto again = open_window();
    QCOMPARE(child<QComboBox>(*again, "cmb_sort")->currentData().toString(), u"created"_s);
    QCOMPARE(ids_of(cards_of(child<gui::CardList>(*again, "saved_list"))),
             (QStringList{u"pW"_s, u"pA"_s, u"pK"_s}));
    // Shows that the restored order differs from the one used by default, so a setting that was
    // lost would be noticed.
    QVERIFY(by_name != ids_of(cards_of(child<gui::CardList>(*again, "saved_list"))));
}

void TestSavedList::unknown_sort_mode() {
    write_doc(Json::array({person("pW", "わたなべ わたる"), person("pA", "あべ あや")}), Json::array(),
              Json{{"sortMode", "zzz"}});
    // Read before the window exists, so that any write made while opening it shows up as a
    // difference.
    const QByteArray before = file_bytes();
    auto w = open_window();
    QCOMPARE(child<QComboBox>(*w, "cmb_sort")->currentIndex(), 0);
    // An unknown mode falls back to the first entry, order by name, which puts pA before pW
    // although the file has them the other way round.
    QCOMPARE(ids_of(cards_of(child<gui::CardList>(*w, "saved_list"))), (QStringList{u"pA"_s, u"pW"_s}));
    QCOMPARE(file_bytes(), before); // setting the chooser at build time saves nothing
}

void TestSavedList::reused_cards_match_a_rebuild() {
    write_doc(many(40));
    auto w = open_window();
    // Works out from the model alone what each card should say and compares it with the list.
    // Duplicates are searched among all people, not just those shown, and only the first reason
    // found appears on the card.
    const auto expect = [&](gui::CardList* list, const Json& shown) {
        std::vector<CardView> want;
        const Json& all = w->document().profiles();
        for (std::size_t i = 0; i < std::min<std::size_t>(shown.size(), gui::CARD_LIMIT); ++i) {
            const Json& p = shown[i];
            const auto hits = model::duplicate_hits(p, all, p["id"].get<std::string>()); // no index
            want.push_back({qs(p["id"].get<std::string>()), qs(model::display_name(p)),
                            qs(model::summary_line(p)),
                            hits.empty() ? QString() : dup_warning(hits.front().reason.c_str()),
                            w->selection().ids().contains(qs(p["id"].get<std::string>()))});
        }
        QCOMPARE(cards_of(list), want);
        QCOMPARE(list->rows().size(), want.size());
        // The map's key is the id the list believes a card shows; a card reused without being
        // refilled would still carry its former id.
        for (auto it = list->cards().cbegin(); it != list->cards().cend(); ++it) {
            QCOMPARE(it.value()->profile_id(), it.key());
            QVERIFY(!it.value()->isHidden());
        }
        // Spares are hidden and answer for nobody shown.
        for (ProfileCard* spare : list->spares()) {
            QVERIFY(spare->isHidden());
            QVERIFY(!list->cards().values().contains(spare));
        }
    };
    // The saved list follows the current sort mode, while the results are by name in every mode,
    // so the two need separate expectations.
    const auto check_both = [&] {
        const std::string mode = w->document().settings()["sortMode"].get<std::string>();
        expect(child<gui::CardList>(*w, "saved_list"),
               model::sorted_profiles(w->document().profiles(), mode));
        expect(child<gui::CardList>(*w, "result_list"),
               model::sorted_profiles(
                   model::search(w->document().profiles(), us(child<QLineEdit>(*w, "ed_search")->text())),
                   "name"));
    };

    w->selection().set_selected(u"p0000003"_s, true);
    // Finds the ten names 010 to 019 out of 40. The later queries find 38, then 2, then 38 again,
    // so the result list has to give up cards and take them back.
    child<QLineEdit>(*w, "ed_search")->setText(u"配信者 01"_s);
    search_panel(*w)->refresh();
    check_both();

    // Renamed, removed, added, new duplicates, new order, another query.
    edit_held(*w, [](Json& d) {
        // The edits by index come before the removal, and all lie below index 10, so neither the
        // removal nor the addition at the end shifts them.
        Json& people = d["profiles"];
        people[3]["fullName"] = "改名 さん";
        people[5]["streamUrl"] = people[7]["streamUrl"];
        people.erase(people.begin() + 10);
        people.push_back(person("pNEW", "新人 さん", "しんじん"));
    });
    w->document().set_sort_order(mf::document::SortOrder::Recent);
    w->selection().set_selected(u"p0000007"_s, true);
    child<QLineEdit>(*w, "ed_search")->setText(u"配信者 0"_s);
    search_panel(*w)->refresh();
    check_both();
    child<QLineEdit>(*w, "ed_search")->setText(u"さん"_s);
    search_panel(*w)->refresh();
    check_both();
    child<QLineEdit>(*w, "ed_search")->setText(u"配信者"_s);
    search_panel(*w)->refresh();
    check_both();

    // A reused card answers for the person it shows now.
    const auto shown = cards_of(child<gui::CardList>(*w, "result_list"));
    // cards_of() and show_row() count rows alike, so shown[4] is the person this card must answer
    // for.
    auto* card = child<gui::CardList>(*w, "result_list")->show_row(4);
    QCOMPARE(card->profile_id(), shown[4].id);
    // The click is delivered to a real widget position, so the window has to be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(6, 6));
    QVERIFY(w->selection().ids().contains(shown[4].id));
    QCOMPARE(card->property("sel").toString(), u"true"_s);
}

// Supplies main() with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestSavedList)
#include "test_saved_list.moc"
