// The main window on the offscreen platform: the frame (header, panels,
// density, read-only state, saving), the menu commands and the program's start.
#include "window_fixture.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <future>

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fit_data();
    void fit();
    void fit_applies_to_window();
    void construction();
    void tab_follows_the_panels();
    void drawn_in_memory_while_reading();
    void menus();
    void menu_shortcuts_data();
    void menu_shortcuts();
    void density_switches_at_745_or_where_normal_does_not_fit();
    void panels_fit_the_minimum_width_data();
    void panels_fit_the_minimum_width();
    void run_without_lock_shows_read_only();
    void readonly_badge_and_refusal();
    void stand_in_is_never_saved();
    void save_failure_is_reported();
    void busy_cursor_only_while_blocking();
    void user_text_stays_plain();
    void prompter_shows_plain_text();
    void qt_words_in_japanese();
    void self_check_report();
    void self_check_reports_fallbacks();
    void already_running_notice();
    void repr_data();
    void repr();
    void history_commands();
    void history_lines_and_cut_entries();
    void export_commands();
    void export_target_held_by_another_program();
    void export_refused_for_the_stand_in();
    void reload_after_the_lock_was_released();
    void import_and_reload_drop_vanished_people();
    void help_names_real_buttons_and_entries();
    void about_and_data_folder();

private:
    // Holds the data file of the running test. It is handed to start_window_test before, and to
    // end_window_test after, each test function and each data row, so no row sees another's file.
    std::unique_ptr<QTemporaryDir> dir_;
    // Stands in for the user. Its log keeps the kind, title and text of what was asked or told, in
    // order; answers, texts, items and files are queues of replies, and a dialog that finds no
    // queued file or item counts as cancelled.
    std::unique_ptr<ScriptedPrompter> prompter_;
};

void TestMainWindow::initTestCase() {
    // Set once on the application, so windows built later take it. The tests of density and
    // minimum width measure styled widgets and would see other sizes without it.
    qApp->setStyleSheet(mf::theme::style_sheet());
}

void TestMainWindow::init() {
    start_window_test(dir_, prompter_);
}

void TestMainWindow::cleanup() {
    end_window_test(dir_, prompter_);
}

// In the first row 1240 is 1280 less 40 and 660 is 720 less 60; centring gives (1280 - 1240) / 2 =
// 20 and (720 - 660) / 2 = 30. The minimum height equals the height here, so such a window can be
// narrowed but not lowered.
void TestMainWindow::fit_data() {
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QPoint>("top_left");
    QTest::newRow("1280 x 720") << QRect(0, 0, 1280, 720) << QSize(1240, 660) << QSize(1040, 660)
                                << QPoint(20, 30);
    // The screen is smaller than the floor of 640 x 480. The floor wins for both size and minimum,
    // and the corner stays at 0, 0 where plain centring would put it at -20, -40, with the title
    // bar off the screen.
    QTest::newRow("600 x 400") << QRect(0, 0, 600, 400) << QSize(640, 480) << QSize(640, 480) << QPoint(0, 0);
    // The size stops at 1380 x 880 however large the screen is. The screen's own offset counts in
    // the centring: 100 + (1920 - 1380) / 2 = 370 and 50 + (1080 - 880) / 2 = 150.
    QTest::newRow("large, offset") << QRect(100, 50, 1920, 1080) << QSize(1380, 880) << QSize(1040, 660)
                                   << QPoint(370, 150);
    // Plain arithmetic would give -1280 + 20 = -1260. The expected -1259 agrees with QRect's
    // integer centre: (-1280 + -1) / 2 truncates towards zero to -640, and taking off 1239 / 2 =
    // 619 leaves -1259.
    QTest::newRow("second screen left")
        << QRect(-1280, 0, 1280, 720) << QSize(1240, 660) << QSize(1040, 660) << QPoint(-1259, 30);
}

void TestMainWindow::fit() {
    QFETCH(QRect, available);
    QFETCH(QSize, size);
    QFETCH(QSize, minimum);
    QFETCH(QPoint, top_left);
    const gui::ScreenFit f = gui::fit_for(available);
    QCOMPARE(f.size, size);
    QCOMPARE(f.minimum, minimum);
    // A failed QVERIFY leaves the function, so the dereference below is reached only when there is
    // a position.
    QVERIFY(f.top_left.has_value());
    QCOMPARE(*f.top_left, top_left);

    // Decorations: the frame is centred, not the inside.
    const gui::ScreenFit framed = gui::fit_for(available, size + QSize(20, 40));
    QCOMPARE(framed.size, size);
    // Half of the extra 20 x 40 moves the corner, 10 to the left and 20 up: in the first row from
    // 20, 30 to 10, 10. A coordinate already held at the screen's edge cannot move further, so the
    // 600 x 400 row skips both checks.
    if (top_left.x() > available.left())
        QCOMPARE(framed.top_left->x(), top_left.x() - 10);
    if (top_left.y() > available.top())
        QCOMPARE(framed.top_left->y(), top_left.y() - 20);
}

void TestMainWindow::fit_applies_to_window() {
    MainWindow w; // never shown: its frame is its geometry
    w.fit_to(QRect(0, 0, 1280, 720));
    QCOMPARE(w.size(), QSize(1240, 660));
    QCOMPARE(w.minimumSize(), QSize(1040, 660));
    QCOMPARE(w.pos(), QPoint(20, 30));
    // Fitting the same window again to a smaller screen must lower the minimum as well. QWidget
    // bounds a resize by the minimum size, so with 1040 x 660 still in force the window could not
    // become 640 x 480.
    w.fit_to(QRect(0, 0, 600, 400));
    QCOMPARE(w.size(), QSize(640, 480));
    QCOMPARE(w.minimumSize(), QSize(640, 480));
    QCOMPARE(w.pos(), QPoint(0, 0));

    // No screen at all and a rectangle without width are treated alike: the window takes the
    // default size and minimum. The odd position 33, 44 is set first so that any move would show.
    for (const auto& nothing : {std::optional<QRect>(), std::optional<QRect>(QRect(0, 0, 0, 500))}) {
        MainWindow n;
        n.move(33, 44);
        n.fit_to(nothing);
        QCOMPARE(n.size(), QSize(1380, 880));
        QCOMPARE(n.minimumSize(), QSize(1040, 660));
        QCOMPARE(n.pos(), QPoint(33, 44)); // no centring
    }
}

void TestMainWindow::construction() {
    write_doc(five());
    const QByteArray before = file_bytes();
    auto w = open_window();
    QCOMPARE(w->windowTitle(), u"ミルフォナ  MF-72"_s);
    QCOMPARE(child<QLabel>(*w, "lbl_title")->text(), u"ミルフォナ"_s);
    QCOMPARE(child<QLabel>(*w, "lbl_offline")->text(), u"オフライン・保存先はこのアプリの隣"_s);
    // The badge carries its words even while hidden; its visibility alone tells the state, which
    // is why both are checked.
    QCOMPARE(child<QLabel>(*w, "lbl_readonly")->text(), u"読み取り専用（保存できません）"_s);
    QVERIFY(!child<QLabel>(*w, "lbl_readonly")->isVisible());
    QCOMPARE(child<QLabel>(*w, "lbl_path")->text(), u"保存先: "_s + QFileInfo(dir_->path()).fileName());
    QCOMPARE(shown_tip(child<QLabel>(*w, "lbl_path")->toolTip()), data_file());
    QCOMPARE(w->centralWidget(), static_cast<QWidget*>(child<gui::Aurora>(*w, "root")));
    QCOMPARE(child<gui::Aurora>(*w, "root")->objectName(), u"root"_s);
    QCOMPARE(child<QSplitter>(*w, "splitter")->count(), 3);
    QVERIFY(!child<QSplitter>(*w, "splitter")->childrenCollapsible());
    // The splitter sits inside the scroll area, so panels that need more height than the window
    // has can be scrolled to instead of being squeezed below their minimum.
    QCOMPARE(child<QScrollArea>(*w, "panel_scroll")->widget(),
             static_cast<QWidget*>(child<QSplitter>(*w, "splitter")));
    QCOMPARE(panel_layouts(*w).size(), std::size_t(3));
    const QStringList titles = {u"① 登録 / 編集"_s, u"② 保存済みデータ"_s, u"③ 検索・選択・出力"_s};
    const QStringList tones = {u"a"_s, u"b"_s, u"c"_s};
    for (int i = 0; i < 3; ++i) {
        auto* panel = child<QSplitter>(*w, "splitter")->widget(i);
        QCOMPARE(panel->property("cls").toString(), u"panel"_s);
        // Only the third panel is marked as lead. On the other two the property reads as an empty
        // string, which is also what an unset property gives.
        QCOMPARE(panel->property("lead").toString(), i == 2 ? u"true"_s : QString());
        // The heading has to be the first item of the panel's layout. The cast gives null for any
        // other kind of widget, and the QVERIFY stops the test before the pointer is used.
        auto* head = qobject_cast<QLabel*>(panel->layout()->itemAt(0)->widget());
        QVERIFY(head);
        QCOMPARE(head->text(), titles[i]);
        QCOMPARE(head->property("tone").toString(), tones[i]);
    }
    if (auto* logo = w->findChild<QLabel*>(u"lbl_logo"_s)) // absent without the asset
        QCOMPARE(logo->toolTip(), u"ミルフォナ MF-72"_s);
    // The first state of every list, and nothing written by building it.
    QCOMPARE(child<QLabel>(*w, "lbl_saved_count")->text(), u"5 件"_s);
    QCOMPARE(child<QLabel>(*w, "lbl_count")->text(), u"0 件選択中"_s);
    QVERIFY(w->selection().ids().isEmpty());
    QCOMPARE(child<QPlainTextEdit>(*w, "output")->toPlainText(), QString());
    QCOMPARE(child<QPlainTextEdit>(*w, "output")->placeholderText(),
             u"ここに、選んだ相手ぶんの概要欄テキストができます"_s);
    QCOMPARE(child<QLabel>(*w, "lbl_stats")->text(), QString());
    QCOMPARE(file_bytes(), before);
    QVERIFY(prompter_->log.empty());
    // QApplication::focusWidget is null unless a window of the program is active, so the window is
    // activated before the focus is compared.
    QVERIFY(activate(*w));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(child<QLineEdit>(*w, "ed_search")));
}

void TestMainWindow::drawn_in_memory_while_reading() {
    // A window whose data is still being read is drawn into memory first;
    // once shown it is laid out, and fills its lists, as one that was not.
    write_doc(five());
    // What must not depend on when the data arrived: the sizes in both splitters, the window's
    // size and the cards. The defaulted comparison is there for the type as a whole; the test
    // compares member by member, so a failure names the part that differs.
    struct Seen {
        QList<int> panels, lead;
        QSize window;
        std::vector<CardView> saved;
        bool operator==(const Seen&) const = default;
    };
    // Opens one window on the given future and reads it once it has settled. A window that never
    // gets exposed yields an empty Seen, which then fails the check for five cards in the first
    // run or the comparisons in the second.
    const auto seen = [](std::future<mf::document::Document::Loaded> loading) {
        MainWindow w(std::move(loading));
        w.show();
        if (!QTest::qWaitForWindowExposed(&w))
            return Seen{};
        // Runs the event loop for a moment, so that layout and list filling which are still queued
        // after the first exposure are done before anything is read.
        QTest::qWait(50);
        return Seen{child<QSplitter>(w, "splitter")->sizes(), child<QSplitter>(w, "lead_splitter")->sizes(),
                    w.size(), cards_of(child<gui::CardList>(w, "saved_list"))};
    };
    // Started at once and waited for, so this window finds its data ready when it is built. It is
    // the yardstick for the second run.
    auto ready = std::async(std::launch::async, &mf::document::Document::read_loaded);
    ready.wait();
    const Seen plain = seen(std::move(ready));
    QCOMPARE(plain.saved.size(), std::size_t(5));
    // Still to be read when the window has been built: a deferred read.
    const Seen drawn = seen(std::async(std::launch::deferred, &mf::document::Document::read_loaded));
    QCOMPARE(drawn.panels, plain.panels);
    QCOMPARE(drawn.lead, plain.lead);
    QCOMPARE(drawn.window, plain.window);
    QVERIFY(drawn.saved == plain.saved);
}

// Tab walks the window the way it reads: the form, the saved list, then the
// search, the selection and the output.
void TestMainWindow::tab_follows_the_panels() {
    write_doc(five());
    auto w = open_window();
    // Gives each stop a readable name: the object name, else the combo box around an inner edit
    // field, else the button's text, the placeholder or the class. An editable combo box is two
    // stops, which is why cmb_platform is followed by "cmb_platform (field)".
    const auto name = [](const QWidget* x) -> QString {
        if (!x->objectName().isEmpty())
            return x->objectName();
        if (qobject_cast<const QComboBox*>(x->parentWidget()))
            return x->parentWidget()->objectName() + u" (field)"_s;
        if (const auto* b = qobject_cast<const QAbstractButton*>(x))
            return b->text();
        if (const auto* e = qobject_cast<const QLineEdit*>(x))
            return e->placeholderText();
        return QString::fromLatin1(x->metaObject()->className());
    };
    QStringList chain;
    QWidget* x = w.get();
    // The focus chain is a ring that leads back to the window, which ends the walk. The bound of
    // 400 steps ends it too if the window never comes round again.
    for (int guard = 0; guard < 400; ++guard) {
        x = x->nextInFocusChain();
        if (x == w.get())
            break;
        // Only what Tab can really reach counts: focusable by Tab, visible and enabled. Widgets
        // directly inside a profile card are left out, so the expected order does not grow with
        // the number of saved people.
        if ((x->focusPolicy() & Qt::TabFocus) && x->isVisible() && x->isEnabled() &&
            !qobject_cast<ProfileCard*>(x->parentWidget()))
            chain << name(x);
    }
    const QStringList order = {
        u"panel_scroll"_s, u"ed_name"_s, u"ed_reading"_s, u"ed_nick"_s, u"cmb_platform"_s,
        u"cmb_platform (field)"_s, u"ed_stream"_s, u"ed_x"_s, u"btn_add_link"_s, u"btn_save"_s, u"btn_form_clear"_s,
        u"cmb_sort"_s, u"saved_list"_s, u"ed_search"_s, u"btn_search_clear"_s, u"result_list"_s,
        u"btn_select_all"_s, u"btn_deselect_all"_s, u"list_selected"_s, u"cmb_group"_s,
        u"btn_group_save"_s, u"cmb_template"_s, u"btn_edit_template"_s, u"output"_s, u"btn_copy"_s,
    };
    QCOMPARE(chain, order);
}

void TestMainWindow::menus() {
    auto w = open_window();
    const auto menus = w->menuBar()->actions();
    QCOMPARE(menus.size(), 3);
    QCOMPARE(menus[0]->text(), u"ファイル(&F)"_s);
    QCOMPARE(menus[1]->text(), u"編集(&E)"_s); // its entries: test_undo
    QCOMPARE(menus[2]->text(), u"ヘルプ(&H)"_s);
    QStringList file;
    // Each entry becomes its text, a bar and its shortcut, and a separator becomes three dashes,
    // so one comparison covers wording, order, grouping and keys. An entry that ends in a bare bar
    // must have no shortcut.
    for (QAction* a : menus[0]->menu()->actions())
        file << (a->isSeparator() ? u"---"_s : a->text() + u"|"_s + a->shortcut().toString());
    const QStringList want = {u"取り込む（バックアップから戻す）…|Ctrl+I"_s,
                              u"データをもう一度読み込む|F5"_s,
                              u"---"_s,
                              u"バックアップを書き出す（まるごと）…|"_s,
                              u"CSV に書き出す…|"_s,
                              u"---"_s,
                              u"作った概要欄の履歴…|Ctrl+H"_s,
                              u"履歴を全部消す…|"_s,
                              u"データの場所を開く|"_s,
                              u"終了|"_s};
    QCOMPARE(file, want);
    QStringList help;
    for (QAction* a : menus[2]->menu()->actions())
        help << a->text();
    const QStringList want_help = {u"使い方"_s, u"バージョン情報"_s};
    QCOMPARE(help, want_help);

    child<QAction>(*w, "act_quit")->trigger();
    QVERIFY(!w->isVisible());
    QVERIFY(prompter_->log.empty()); // no question and nothing saved at closing
}

void TestMainWindow::menu_shortcuts_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("entry");
    QTest::newRow("F5") << int(Qt::Key_F5) << int(Qt::NoModifier) << u"データをもう一度読み込む"_s;
    QTest::newRow("Ctrl+I") << int(Qt::Key_I) << int(Qt::ControlModifier)
                            << u"取り込む（バックアップから戻す）…"_s;
    QTest::newRow("Ctrl+H") << int(Qt::Key_H) << int(Qt::ControlModifier) << u"作った概要欄の履歴…"_s;
}

void TestMainWindow::menu_shortcuts() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, entry);
    auto w = open_window();
    // Qt delivers a window's shortcuts only while that window is active, so without this the key
    // presses below would trigger nothing.
    QVERIFY(activate(*w));
    QAction* action = nullptr;
    for (QAction* a : w->findChildren<QAction*>())
        if (a->text() == entry)
            action = a;
    QVERIFY(action);
    // Watches the action itself rather than its effect, so the test holds whatever the command
    // then does.
    QSignalSpy spy(action, &QAction::triggered);
    // From wherever the focus is: the search field, then the output box.
    for (QWidget* where : {static_cast<QWidget*>(child<QLineEdit>(*w, "ed_search")),
                           static_cast<QWidget*>(child<QPlainTextEdit>(*w, "output"))}) {
        where->setFocus();
        QTest::keyClick(where, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    }
    // One trigger for each of the two places. A text field that took the key for its own editing
    // would leave the count at 1.
    QCOMPARE(spy.count(), 2);
}

void TestMainWindow::density_switches_at_745_or_where_normal_does_not_fit() {
    auto w = open_window();
    const auto margins_of = [](QLayout* l) { return l->contentsMargins(); };
    // Describes the complete normal state, so that a switch which misses one margin, spacing or
    // minimum height is caught. A failed check leaves only the lambda: the test is marked as
    // failed, yet the steps after the call still run.
    const auto normal = [&] {
        QCOMPARE(w->density(), MainWindow::Density::Normal);
        QCOMPARE(margins_of(child<gui::Aurora>(*w, "root")->layout()), QMargins(14, 10, 14, 12));
        QCOMPARE(child<gui::Aurora>(*w, "root")->layout()->spacing(), 10);
        for (QBoxLayout* l : panel_layouts(*w)) {
            QCOMPARE(margins_of(l), QMargins(12, 10, 12, 12));
            QCOMPARE(l->spacing(), 8);
        }
        QCOMPARE(child<gui::CardList>(*w, "result_list")->minimumHeight(), 96);
        QCOMPARE(child<gui::ReorderList>(*w, "list_selected")->minimumHeight(), 88);
        QCOMPARE(child<QPlainTextEdit>(*w, "output")->minimumHeight(), 120);
        QVERIFY(child<QLabel>(*w, "lbl_search_hint")->isVisible());
    };
    // The dense counterpart. The three minimum heights alone give back 44 + 36 + 44 = 124 px, and
    // the hidden search hint and smaller spacing add to that.
    const auto dense = [&] {
        QCOMPARE(w->density(), MainWindow::Density::Dense);
        QCOMPARE(margins_of(child<gui::Aurora>(*w, "root")->layout()), QMargins(9, 6, 9, 7));
        QCOMPARE(child<gui::Aurora>(*w, "root")->layout()->spacing(), 6);
        for (QBoxLayout* l : panel_layouts(*w)) {
            QCOMPARE(margins_of(l), QMargins(9, 7, 9, 8));
            QCOMPARE(l->spacing(), 4);
        }
        QCOMPARE(child<gui::CardList>(*w, "result_list")->minimumHeight(), 52);
        QCOMPARE(child<gui::ReorderList>(*w, "list_selected")->minimumHeight(), 52);
        QCOMPARE(child<QPlainTextEdit>(*w, "output")->minimumHeight(), 76);
        QVERIFY(!child<QLabel>(*w, "lbl_search_hint")->isVisible());
    };
    w->setMinimumSize(0, 0); // the screen's fit would stop the window at 660 px
    const int chrome = w->height() - child<gui::Aurora>(*w, "root")->height(); // the menu bar
    // Sets the height of the root widget, which the limit is measured on, by adding back what lies
    // outside it. With a menu bar of 22 px, for example, a root of 744 px takes a window of 766
    // px. The comparison is retried because the layout may follow the resize only through the
    // event loop.
    const auto root_height = [&](int h) {
        w->resize(w->width(), h + chrome);
        QTRY_COMPARE(child<gui::Aurora>(*w, "root")->height(), h);
    };
    root_height(1000);
    normal();
    QVERIFY(!child<QScrollArea>(*w, "panel_scroll")->verticalScrollBar()->isVisible());
    // Dense below 745 px, and below the height that the normal spacing needs
    // with these fonts (measured while it applies), so that the panels never
    // scroll in the normal density.
    QTRY_VERIFY(w->normal_need_h() > 0);
    // The switch lies at the larger of the two heights. If the normal spacing needs 700 px the
    // edge is 745; if larger fonts need 790 px it is 790, and a root of 789 px is dense although
    // it is above 745. Reading the need before it was measured would give too low an edge.
    const int edge = std::max(745, w->normal_need_h());
    root_height(edge);
    normal(); // the edge itself is not below
    QVERIFY(!child<QScrollArea>(*w, "panel_scroll")->verticalScrollBar()->isVisible());
    root_height(edge - 1);
    dense();
    // Below the edge whatever the fonts need, so this checks the fixed limit by itself.
    root_height(744);
    dense();
    // Within one density nothing is touched, even a hand-made change.
    child<gui::Aurora>(*w, "root")->layout()->setSpacing(1);
    root_height(600);
    QCOMPARE(child<gui::Aurora>(*w, "root")->layout()->spacing(), 1);
    // Crossing the edge again must write every value anew: the hand-made 1 has to become 10, which
    // normal() checks.
    root_height(edge + 40);
    normal();
}

void TestMainWindow::panels_fit_the_minimum_width_data() {
    QTest::addColumn<int>("height");
    // 660 is the minimum height for fitting and lies below the switch at 745 px; 880 is the full
    // default height. The panels have different margins in the two densities, so the width is
    // checked in both.
    QTest::newRow("dense") << 660;
    QTest::newRow("normal") << 880;
}

// At the smallest width that fitting allows, the three panels sit side by
// side without a sideways scroll bar: long notes break their lines.
void TestMainWindow::panels_fit_the_minimum_width() {
    QFETCH(int, height);
    write_doc(five());
    auto w = open_window();
    w->resize(1040, height);
    QTRY_COMPARE(w->width(), 1040);
    QApplication::processEvents();
    QVERIFY(!child<QScrollArea>(*w, "panel_scroll")->horizontalScrollBar()->isVisible());
    // Equal widths mean that the splitter fills the viewport exactly, with nothing cut off at the
    // side even where no scroll bar would tell.
    QCOMPARE(child<QSplitter>(*w, "splitter")->width(),
             child<QScrollArea>(*w, "panel_scroll")->viewport()->width());
    // A splitter without overflow could still have squeezed one panel, so each must also have at
    // least the width its own content asks for.
    for (int i = 0; i < child<QSplitter>(*w, "splitter")->count(); ++i)
        QVERIFY(child<QSplitter>(*w, "splitter")->widget(i)->width() >=
                child<QSplitter>(*w, "splitter")->widget(i)->minimumSizeHint().width());
}

// A run that could not take the single-instance lock reads but never
// writes: the badge shows from the start, the form cannot save, and a
// refused change says why in the lock's own words.
void TestMainWindow::run_without_lock_shows_read_only() {
    write_doc(five());
    const QByteArray before = file_bytes();
    // Has to come before the window is opened, because the badge and the disabled save button are
    // checked as they stand from the start.
    store::hold_read_only("ほかのミルフォナが動いているかもしれません");
    auto w = open_window();
    // Two separate states: is_readonly reports a data file that could not be read, while a run
    // without the lock reads normally and is only kept from writing. A check of the first alone
    // would let this run save.
    QVERIFY(!store::is_readonly());
    QVERIFY(child<QLabel>(*w, "lbl_readonly")->isVisible());
    QVERIFY(!child<QPushButton>(*w, "btn_save")->isEnabled());
    QCOMPARE(w->document().profiles().size(), five().size()); // read as usual
    child<QComboBox>(*w, "cmb_sort")
        ->setCurrentIndex(child<QComboBox>(*w, "cmb_sort")->findData(u"created"_s));
    QCOMPARE(prompter_->log.back().title, u"いまは保存できません"_s);
    QCOMPARE(prompter_->log.back().text, u"ほかのミルフォナが動いているかもしれません"_s);
    QCOMPARE(file_bytes(), before);
}

void TestMainWindow::readonly_badge_and_refusal() {
    write_doc(five());
    const QByteArray before = file_bytes();
    SleepRecorder sleeps;
    // Declared outside the block that holds the FaultFs, so the same window outlives the read
    // failure and can reload once the file is readable again.
    std::unique_ptr<MainWindow> w;
    {
        FaultFs fs;
        fs.fail(FaultFs::Read, -1, "The process cannot access the file", "data.json");
        // Built directly and not through open_window, because the log has to be looked at between
        // building and showing.
        w = std::make_unique<MainWindow>();
        // The window comes up first; the warning follows.
        QVERIFY(prompter_->log.empty());
        w->show();
        QVERIFY(store::is_readonly());
        QVERIFY(child<QLabel>(*w, "lbl_readonly")->isVisible());
        // The warning comes through the event loop after the window is shown, so the test waits
        // for it instead of reading the log at once.
        QTRY_COMPARE(prompter_->log.size(), std::size_t(1));
        QCOMPARE(prompter_->log[0].kind, u"warning"_s);
        QCOMPARE(prompter_->log[0].title, u"データの読み込み"_s);
        QCOMPARE(prompter_->log[0].text, qs(*store::last_error()));
        QCOMPARE(w->findChild<gui::Toast*>()->text(), u"データの読み込みに問題がありました"_s);
        QCOMPARE(w->findChild<gui::Toast*>()->property("tone").toString(), u"ng"_s);

        // A command that saves is refused; the sort choice still applies.
        child<QComboBox>(*w, "cmb_sort")
            ->setCurrentIndex(child<QComboBox>(*w, "cmb_sort")->findData(u"created"_s));
        QCOMPARE(prompter_->log.size(), std::size_t(2));
        QCOMPARE(prompter_->log[1].kind, u"warning"_s);
        QCOMPARE(prompter_->log[1].title, u"いまは保存できません"_s);
        const QString refusal =
            u"起動したときに data.json を読めなかったため、うっかり\n"
            u"上書きして消してしまわないように保存を止めています。\n\n"
            u"・このアプリを二重に起動していませんか？\n"
            u"・OneDrive の同期やウイルス対策ソフトが終わるのを待ってください。\n\n"
            u"そのあと ファイル →「データをもう一度読み込む」(F5) を押すと再開できます。"_s;
        QCOMPARE(prompter_->log[1].text, refusal);
        // The choice is kept in memory although it was not saved. The unchanged file at the end of
        // the test shows the other half.
        QCOMPARE(w->document().settings()["sortMode"].get<std::string>(), std::string("created"));

        // Saving a group is refused too and stops before its success.
        w->selection().set_ids({u"x"_s});
        // The name the user would type. It is queued before save_group, which asks for it before
        // it tries to save.
        prompter_->texts.push_back(u"木曜"_s);
        selection_panel(*w)->save_group();
        QCOMPARE(prompter_->log.back().title, u"いまは保存できません"_s);
        QVERIFY(w->document().groups().empty()); // taken back: the window shows what data.json holds
        QCOMPARE(child<QComboBox>(*w, "cmb_group")->itemText(0), u"（まだありません）"_s);
        QVERIFY(w->findChild<gui::Toast*>()->text() != u"組み合わせ「木曜」を保存しました"_s);

        // Copying still copies, silently; its history entry is neither
        // written nor kept.
        child<QPlainTextEdit>(*w, "output")->setPlainText(u"読み取り専用でも"_s);
        // Counted after the refusals above, so the comparison below shows that the copy itself
        // added no dialog.
        const std::size_t asked = prompter_->log.size();
        output_panel(*w)->copy_output();
        QCOMPARE(QApplication::clipboard()->text(), u"読み取り専用でも"_s);
        QCOMPARE(w->findChild<gui::Toast*>()->text(), u"コピーしました"_s);
        QCOMPARE(prompter_->log.size(), asked);
        QVERIFY(w->document().history().empty());
    }
    QCOMPARE(file_bytes(), before);
    // Once the file reads again, a reload brings back its order, and the
    // chooser shows that order rather than the refused choice.
    w->reload_data();
    QVERIFY(!store::is_readonly());
    QCOMPARE(child<QComboBox>(*w, "cmb_sort")->currentData().toString(), u"name"_s);
    QCOMPARE(file_bytes(), before);
}

void TestMainWindow::stand_in_is_never_saved() {
    write_doc(five());
    const QByteArray before = file_bytes();
    SleepRecorder sleeps;
    FaultFs fs;
    fs.fail(FaultFs::Read, -1, "The process cannot access the file", "data.json");
    auto w = open_window();
    QVERIFY(w->holds_unread_stand_in());
    // Waits for the start-up warning to be logged, so that it cannot arrive later and be taken for
    // the refusal checked below.
    QTRY_COMPARE(prompter_->log.size(), std::size_t(1));

    // Another load (an export, say) reads the file now and clears the
    // store's read-only state; the window still holds the blank stand-in.
    fs.clear();
    store::load_doc();
    QVERIFY(!store::is_readonly());
    // The refusal has to come from the window's own knowledge of what it holds. The store would
    // accept a save again at this point, and one would replace five people with an empty document.
    QVERIFY(!w->persist());
    QCOMPARE(prompter_->log.back().title, u"いまは保存できません"_s);
    QVERIFY(child<QLabel>(*w, "lbl_readonly")->isVisible());
    child<QComboBox>(*w, "cmb_sort")
        ->setCurrentIndex(child<QComboBox>(*w, "cmb_sort")->findData(u"recent"_s));
    QCOMPARE(prompter_->log.back().title, u"いまは保存できません"_s);
    QCOMPARE(file_bytes(), before);

    // Copying adds its entry to the held stand-in, which is not saved: the
    // entry is dropped again, the file stays as it was, nothing is asked.
    child<QPlainTextEdit>(*w, "output")->setPlainText(u"手で書いた概要欄"_s);
    const std::size_t asked = prompter_->log.size();
    output_panel(*w)->copy_output();
    QCOMPARE(w->findChild<gui::Toast*>()->text(), u"コピーしました"_s);
    QCOMPARE(prompter_->log.size(), asked);
    QVERIFY(w->holds_unread_stand_in());
    QVERIFY(w->document().history().empty());
    QCOMPARE(file_bytes(), before);

    // A reload adopts the real Document; copying and saving resume and keep
    // the people.
    w->reload_data();
    QVERIFY(!w->holds_unread_stand_in());
    QCOMPARE(w->document().profiles().size(), std::size_t(5));
    child<QPlainTextEdit>(*w, "output")->setPlainText(u"手で書いた概要欄"_s);
    output_panel(*w)->copy_output();
    QCOMPARE(on_disk()["history"].size(), std::size_t(1));
    const std::size_t prompts = prompter_->log.size();
    QVERIFY(w->persist());
    QCOMPARE(prompter_->log.size(), prompts);
    QCOMPARE(on_disk()["profiles"].size(), std::size_t(5));
    QCOMPARE(on_disk()["history"].size(), std::size_t(1));
}

void TestMainWindow::save_failure_is_reported() {
    write_doc(five());
    auto w = open_window();
    SleepRecorder sleeps;
    FaultFs fs;
    fs.fail(FaultFs::Write, -1, "No space left on device", "data.json");
    // Checks one logged box, given by its index, so the blocking save and the save in the store's
    // thread are held to the same words. The size is checked first because the index is used right
    // after it.
    const auto told_failure = [&](std::size_t at) {
        QVERIFY(prompter_->log.size() > at);
        const auto& p = prompter_->log[at];
        QCOMPARE(p.kind, u"critical"_s);
        QCOMPARE(p.title, u"保存できませんでした"_s);
        QVERIFY(p.text.startsWith(u"データを保存できませんでした。\n\n"_s));
        QVERIFY(p.text.contains(u"No space left on device"_s));
        // The file is named once, after the store's own words.
        QCOMPARE(p.text.count(u"保存先"_s), 1);
        QVERIFY(p.text.contains(u"保存先: "_s + data_file()));
    };
    QVERIFY(!w->persist());
    QCOMPARE(prompter_->log.size(), std::size_t(1));
    told_failure(0);
    // The wait cursor has to be taken off on the failing path too, or it would stay over the whole
    // program.
    QVERIFY(!QApplication::overrideCursor());

    // A setting chosen in a list is written in the store's thread: its
    // failure is shown in the same words once it comes back, the choice
    // stays held and the badge says so.
    prompter_->log.clear();
    auto* sort = child<QComboBox>(*w, "cmb_sort");
    sort->setCurrentIndex(sort->findData(u"created"_s));
    QTRY_COMPARE(prompter_->log.size(), std::size_t(1));
    told_failure(0);
    // The failed write does not undo the choice. It remains in the document as an unsaved change,
    // which a later save can still write.
    QCOMPARE(w->document().sort_order(), mf::document::SortOrder::Created);
    QVERIFY(child<QLabel>(*w, "lbl_unsaved")->isVisible());
    // While the changes wait to be written, a further failure is no box.
    sort->setCurrentIndex(sort->findData(u"name"_s));
    // finish_saves waits for the writer, but the result reaches the window as a posted call.
    // Delivering that call here makes sure the second failure has arrived before the log is
    // counted; otherwise the count could pass too early.
    w->document().finish_saves();
    QCoreApplication::sendPostedEvents(&w->document(), QEvent::MetaCall);
    QCOMPARE(prompter_->log.size(), std::size_t(1));
    // One still being written when the window closes fails as well: the
    // badge said so already, it is told in passing, and the window asks
    // before it goes (the scripted answer: stay).
    sort->setCurrentIndex(sort->findData(u"recent"_s));
    // close returns false because the scripted reply keeps the window open. The log grows by one,
    // the question, so the failed write added no box of its own.
    QVERIFY(!w->close());
    QCOMPARE(prompter_->log.size(), std::size_t(2));
    QCOMPARE(prompter_->log[1].kind, u"choice"_s);
    QVERIFY(child<QLabel>(*w, "lbl_unsaved")->isVisible());
    // With the fault gone, one save writes what is held by now. Of the three choices made since
    // the first failure only the last, "recent", reaches the file.
    fs.clear();
    w->persist();
    QCOMPARE(on_disk()["settings"]["sortMode"].get<std::string>(), std::string("recent"));
}

void TestMainWindow::busy_cursor_only_while_blocking() {
    write_doc(five());
    auto w = open_window();
    QVERIFY(!QApplication::overrideCursor());
    FaultFs fs;
    QList<int> shapes;
    // Counted in the writer's thread and read in the test's thread, hence atomic.
    std::atomic<int> away{0}; // writes made while the window goes on
    // The writer's thread writes both kinds; while the window waits for
    // it, the window's cursor is read there.
    std::atomic<bool> waiting{false};
    // The hook runs before each write, in the thread that makes it. While waiting is set it notes
    // the cursor shape, with -1 for no cursor so that a missing one fails the comparison; at other
    // times it only counts the write.
    fs.before(FaultFs::Write, [&](const mf::platform::Path&) {
        if (!waiting.load()) {
            ++away;
            return;
        }
        const QCursor* c = QApplication::overrideCursor();
        shapes << (c ? int(c->shape()) : -1);
    });
    // The flag is raised just around persist, so the shapes noted come from the one call during
    // which the window is blocked.
    waiting = true;
    QVERIFY(w->persist());
    waiting = false;
    // Without this the loop below would pass on an empty list if no write had been seen.
    QVERIFY(shapes.size() >= 1);
    for (int s : shapes)
        QCOMPARE(s, int(Qt::WaitCursor));
    // A copy does not wait for its save: no busy cursor, the write is made
    // in the store's thread.
    shapes.clear();
    // Somebody has to be selected so that there is output to copy and hence a history entry to
    // save.
    w->selection().set_selected(u"pA"_s, true);
    output_panel(*w)->copy_output();
    // Looked at before finish_saves, while the write may still be running: the copy has to return
    // without leaving a busy cursor.
    QVERIFY(!QApplication::overrideCursor());
    w->document().finish_saves();
    QVERIFY(shapes.isEmpty());
    QVERIFY(away.load() >= 1);
    QVERIFY(!QApplication::overrideCursor());
}

void TestMainWindow::user_text_stays_plain() {
    // Qt labels and tooltips guess rich text from the content by default, and this name would then
    // be drawn as an image and vanish. Each place that shows a user's text has to show the
    // brackets.
    const QString name = u"<img src=x>"_s;
    const QString group = u"<b>木曜</b>"_s;
    write_doc(Json::array({person("pA", us(name), "タグ")}),
              Json::array({Json{{"id", "g1"}, {"name", us(group)}, {"member_ids", Json::array({"pA"})}}}));
    auto w = open_window();
    ProfileCard* card = card_of(child<gui::CardList>(*w, "saved_list"), "pA");
    QVERIFY(card);
    // Compared through full_text, so the result does not depend on how much of the name fits the
    // card's width.
    QCOMPARE(card->name_label()->full_text(), name);
    QCOMPARE(shown_tip(card->name_label()->toolTip()), name);
    // Acts on the entry the chooser shows, which is the only group in the document.
    selection_panel(*w)->load_group();
    QCOMPARE(w->findChild<gui::Toast*>()->text(), u"「"_s + group + u"」を呼び出しました"_s);
    QCOMPARE(w->findChild<gui::Toast*>()->textFormat(), Qt::PlainText);
    QCOMPARE(rows_of(child<gui::ReorderList>(*w, "list_selected")), QStringList{u"1.  "_s + name});
    QCOMPARE(shown_tip(child<gui::ReorderList>(*w, "list_selected")->item(0)->toolTip()), u"1.  "_s + name);
    QCOMPARE(child<QComboBox>(*w, "cmb_group")->itemText(0), group);
    // Declines the deletion. Only the wording of the question is checked, so the group may stay.
    prompter_->answers.push_back(false);
    selection_panel(*w)->delete_group();
    QCOMPARE(
        prompter_->log.back().text,
        u"組み合わせ「"_s + group +
            u"」を削除しますか？\n（登録した人は消えません）\n\nあとで 編集 →「元に戻す」(Ctrl+Z) で取り消せます。"_s);

    // A data folder whose name looks like markup.
    QTemporaryDir odd;
    // The test only names this folder and never creates it, as Windows does not allow angle
    // brackets in file names. The window must show the path all the same.
    const QString folder = odd.path() + u"/<img src=x>データ"_s;
    store::set_data_dir(mf::platform::to_path(us(folder)));
    // A second window, opened after the data folder was changed, so that its path label is filled
    // from the new folder.
    auto w2 = open_window();
    QCOMPARE(child<QLabel>(*w2, "lbl_path")->text(), u"保存先: <img src=x>データ"_s);
    QCOMPARE(child<QLabel>(*w2, "lbl_path")->textFormat(), Qt::PlainText);
    // The full path, in the system's own separators throughout.
    QCOMPARE(shown_tip(child<QLabel>(*w2, "lbl_path")->toolTip()),
             QDir::toNativeSeparators(folder + u"/data.json"_s));
}

void TestMainWindow::prompter_shows_plain_text() {
    prompter_.reset(); // the real dialogs
    const QString user = u"<img src=x>「<b>木曜</b>」"_s;
    QStringList seen;
    // A real dialog blocks its caller in an event loop of its own, so the look at it is queued
    // first and runs inside that loop. The closing step is copied into the timer's function
    // because inspect has returned by then; seen is held by reference and outlives the dialogs.
    const auto inspect = [&](auto close) {
        QTimer::singleShot(0, [&seen, close] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box) {
                seen << u"no box"_s;
                return;
            }
            // Empty labels and the one that carries the icon's pixmap are passed over, so only
            // labels with words are recorded.
            for (auto* l : box->findChildren<QLabel*>())
                if (!l->text().isEmpty() && l->pixmap().isNull())
                    seen << (l->textFormat() == Qt::PlainText ? u"plain:"_s : u"rich:"_s) + l->text();
            close(box);
        });
    };
    inspect([](QWidget* box) { static_cast<QMessageBox*>(box)->done(QMessageBox::No); });
    QVERIFY(!gui::prompter().question(nullptr, u"削除の確認"_s, user));
    inspect([](QWidget* box) { static_cast<QMessageBox*>(box)->done(QMessageBox::Ok); });
    // The same markup goes in as the main and as the additional text, so this dialog adds two
    // entries. With one each from the question and the text prompt, that makes the four expected
    // below.
    gui::prompter().message(nullptr, gui::Prompter::Icon::Warning, u"題"_s, user, user);
    inspect([](QWidget* box) { static_cast<QDialog*>(box)->reject(); });
    QVERIFY(!gui::prompter().get_text(nullptr, u"題"_s, user));
    const QStringList want = {u"plain:"_s + user, u"plain:"_s + user, u"plain:"_s + user, u"plain:"_s + user};
    QCOMPARE(seen, want);
}

void TestMainWindow::qt_words_in_japanese() {
    QVERIFY(gui::install_qt_translation(*qApp, {dir_->path()}));
    // The translators belong to the application and would outlive this test, changing button texts
    // for those that follow. The guard removes them even when a check ends the function early.
    const auto cleanup = qScopeGuard([] {
        for (QTranslator* t : qApp->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
    });
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"キャンセル"_s);
    QMessageBox box(QMessageBox::Question, u"t"_s, u"x"_s, QMessageBox::Yes | QMessageBox::No);
    // The ampersand only marks the access key, and whether it is there depends on the platform, so
    // it is taken out of both sides.
    QCOMPARE(box.button(QMessageBox::Yes)->text().remove(u'&'), u"はい(Y)"_s.remove(u'&'));
}

void TestMainWindow::self_check_report() {
#if !MF_WITH_TEXT_GENERATION
    QSKIP("needs the built-in templates and link rules of the text-generation components");
#endif
    write_doc(five());
    MainWindow w;
    const gui::CheckReport r = gui::self_check(w);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.lines, QStringList{u"起動できました（データ 5 件 / 書式 12 種類）"_s});
    // The window was never shown by the test, so it is self_check that brings it up and thereby
    // tries the real start.
    QVERIFY(w.isVisible());
}

void TestMainWindow::self_check_reports_fallbacks() {
    // A template component that fails: the facade falls back and says so.
    mf::Component broken;
    broken.module = "features/template";
    broken.entries["render_output"] = [](const Json&) -> Json { throw std::runtime_error("壊れています"); };
    // Only a pointer to the local component is passed on. The guard below is declared after the
    // component and so runs before it is destroyed, which keeps the model from holding a dangling
    // pointer.
    model::set_components(&broken, model::builtin_platform_component());
    const auto restore = qScopeGuard([] {
        model::set_components(model::builtin_template_component(), model::builtin_platform_component());
    });
    MainWindow w;
    const gui::CheckReport r = gui::self_check(w);
    // The program still comes up, so the first line reads like a success. The status of 1 and the
    // added lines are what tell a caller that something fell back.
    QCOMPARE(r.status, 1);
    QVERIFY(r.lines.size() >= 2);
    QVERIFY(r.lines[0].startsWith(u"起動できました（データ 0 件 / 書式 "_s));
    // Read after the check, because building and checking the window is what makes the facade add
    // its notes. The newest note has to be the report's last line.
    const auto notes = model::fallback_notes();
    QVERIFY(!notes.empty());
    QCOMPARE(r.lines.last(), u"  異常: "_s + qs(notes.back()));
}

void TestMainWindow::already_running_notice() {
    QMessageBox box;
    gui::prepare_already_running_notice(box);
    QCOMPARE(box.icon(), QMessageBox::Information);
    QCOMPARE(box.windowTitle(), u"すでに起動しています"_s);
    QCOMPARE(box.text(), u"ミルフォナ はすでに開いています。"_s);
    QCOMPARE(
        box.informativeText(),
        u"タスクバーを見てください。\n\n（同じデータを2つの窓で開くと保存が食い違うため、1つだけ動くようにしています）"_s);
    QCOMPARE(box.standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
    auto* timer = box.findChild<QTimer*>(u"close_timer"_s);
    // Stops here if the timer is missing. Without a running timer the exec further down would have
    // nothing to end it.
    QVERIFY(timer);
    QVERIFY(timer->isSingleShot());
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 15000);
    // The timer closes the box by itself.
    timer->start(20);
    QElapsedTimer clock;
    clock.start();
    box.exec();
    // The bound lies below the original 15000 ms, so the test passes only if the shortened timer
    // closed the box.
    QVERIFY(clock.elapsed() < 14000);
    QVERIFY(!box.isVisible());
}

void TestMainWindow::repr_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // Each line break in the text becomes two characters, a backslash and an n, so several lines
    // fit into one line of a log. The doubled backslashes here are only C++ spelling.
    QTest::newRow("lines") << u"検査 太郎\nYouTube: x\n\n"_s << u"'検査 太郎\\nYouTube: x\\n\\n'"_s;
    // The quote and the backslash are escaped as well, otherwise the closing quote would be
    // ambiguous and a typed backslash followed by t would look like a tab.
    QTest::newRow("quote and backslash") << u"it's a\\b\t"_s << u"'it\\'s a\\\\b\\t'"_s;
    QTest::newRow("empty") << QString() << u"''"_s;
}

void TestMainWindow::repr() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(gui::repr(text), shown);
}

void TestMainWindow::history_commands() {
    write_doc(Json::array({person("a", "山田 太郎")}));
    auto w = open_window();
    // With no history the command opens no list, so the log stays empty.
    w->show_history();
    QVERIFY(prompter_->log.empty());
    w->selection().set_selected(u"a"_s, true);
    output_panel(*w)->copy_output();
    const QString copied = child<QPlainTextEdit>(*w, "output")->toPlainText();
    // Overwrites the output first, so that finding the copied text again proves it came from the
    // history and not from what was still shown.
    child<QPlainTextEdit>(*w, "output")->setPlainText(u"手で書き換えた"_s);
    // Picks the first row, index 0, of the list that show_history opens next.
    prompter_->items.push_back(0);
    w->show_history();
    QCOMPARE(prompter_->log.back().title, u"作った概要欄の履歴"_s);
    // The entry was made with the current time, so only the row number and the first digit of the
    // year can be fixed.
    QVERIFY(prompter_->last_items.at(0).startsWith(u"1) 2"_s));
    QVERIFY(prompter_->last_items.at(0).contains(u"  1人  山田 太郎"_s));
    QCOMPARE(child<QPlainTextEdit>(*w, "output")->toPlainText(), copied);
    QCOMPARE(QApplication::clipboard()->text(), copied);

    {
        // A clearing that cannot be saved is reported and changes nothing.
        SleepRecorder sleeps;
        FaultFs fs;
        fs.fail(FaultFs::Write, -1, "No space left on device", "data.json");
        prompter_->answers.push_back(true);
        w->clear_history();
        QCOMPARE(prompter_->log.back().kind, u"critical"_s);
        QCOMPARE(prompter_->log.back().title, u"消せませんでした"_s);
        QVERIFY(prompter_->log.back().text.contains(u"No space left on device"_s));
    }
    // The entry is still there in memory and on disk, so a failed clearing leaves the two in
    // agreement.
    QCOMPARE(w->document().history().size(), std::size_t(1));
    QCOMPARE(on_disk()["history"].size(), std::size_t(1));

    prompter_->answers.push_back(true);
    w->clear_history();
    // The question is still the last thing logged, so the clearing that worked opened no further
    // box.
    QCOMPARE(prompter_->log.back().text,
             u"作った概要欄の履歴 1 件を全部消しますか？\n（登録した人・組み合わせ・書式は消えません）"_s);
    QVERIFY(on_disk()["history"].empty());
    const auto asked = prompter_->log.size();
    w->clear_history(); // nothing left: no question
    QCOMPARE(prompter_->log.size(), asked);
}

void TestMainWindow::history_lines_and_cut_entries() {
    Json doc = mf::doc_schema::blank_doc();
    // The oldest entry's first line is 23 kana and an emoji with a skin tone
    // (two code points, one character): the list's 24 characters end before it.
    std::string kana;
    for (int i = 0; i < 23; ++i)
        kana += "あ";
    // The array runs from the oldest entry to the newest while the list numbers the newest as 1,
    // so the rows expected below are in reverse order.
    doc["history"] = Json::array(
        {Json{{"at", "2024-04-29T20:00:00"}, {"count", 4}, {"text", kana + "👍🏽です\n二行目"}},
         Json{{"at", "2024-04-30T21:00:00"}, {"count", 2}, {"text", std::string(25000, 'x')}},
         Json{{"at", "2024-05-01T09:30:15"},
              {"count", 3},
              {"text", "\n星野 光 さん\nhttps://www.youtube.com/@hikari\n"}}});
    store::save_doc(doc);
    auto w = open_window();
    const QString before = child<QPlainTextEdit>(*w, "output")->toPlainText();
    w->show_history(); // cancelled
    QCOMPARE(prompter_->log.back().text, u"選ぶと下の欄に出します（そのままコピーできます）:"_s);
    // Row 1 shows that empty leading lines are skipped when the heading is taken. Row 2 is cut at
    // 24 characters and marked as shortened. Row 3 ends after 23 kana, because the next code point
    // would split the emoji from its skin tone.
    QCOMPARE(prompter_->last_items, (QStringList{u"1) 2024-05-01 09:30:15  3人  星野 光 さん"_s,
                                                 u"2) 2024-04-30 21:00:00  2人  "_s + QString(24, u'x') +
                                                     u"（長すぎたため途中まで）"_s,
                                                 u"3) 2024-04-29 20:00:00  4人  "_s + QString(23, u'あ')}));
    QCOMPARE(child<QPlainTextEdit>(*w, "output")->toPlainText(), before);
    QVERIFY(QApplication::clipboard()->text().isEmpty());

    prompter_->items.push_back(1);
    w->show_history();
    // Index 1 is the row numbered 2. Its text was given with 25000 characters and comes back with
    // 20000, the part the history keeps.
    QCOMPARE(child<QPlainTextEdit>(*w, "output")->toPlainText(), QString(20000, u'x'));
    QCOMPARE(w->findChild<gui::Toast*>()->text(), u"履歴から出しました（コピー済み）"_s);
    QCOMPARE(on_disk()["history"].size(), std::size_t(3)); // choosing adds no entry
    // The count is the entry's (nobody is selected), until the output is made again.
    QVERIFY(child<QLabel>(*w, "lbl_stats")->text().startsWith(u"2 人 / "_s));
    // Making the output again drops the entry's count of 2 and goes by the selection, which is
    // empty.
    output_panel(*w)->render();
    QVERIFY(child<QLabel>(*w, "lbl_stats")->text().isEmpty() ||
            child<QLabel>(*w, "lbl_stats")->text().startsWith(u"0 人 / "_s));
}

void TestMainWindow::export_commands() {
    write_doc(Json::array({person("a", "山田 太郎")}));
    auto w = open_window();
    w->export_csv(); // cancelled
    QCOMPARE(prompter_->log.back().kind, u"save"_s);
    // The proposed name, in the folder the dialog starts in.
    QVERIFY(QFileInfo(prompter_->log.back().text).fileName().startsWith(u"ミルフォナ-バックアップ-"_s));
    const QString target = dir_->filePath(u"out.json"_s);
    // The reply to the file dialog that export_backup opens; it is used up by that one call.
    prompter_->files.push_back(target);
    w->export_backup();
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(Json::parse(f.readAll().toStdString())["profiles"][0]["fullName"], Json("山田 太郎"));
    // The data file itself is refused with a message.
    prompter_->files.push_back(data_file());
    w->export_csv();
    QCOMPARE(prompter_->log.back().title, u"書き出せませんでした"_s);
    QCOMPARE(on_disk()["profiles"].size(), std::size_t{1});
}

void TestMainWindow::export_target_held_by_another_program() {
    write_doc(Json::array({person("a", "山田 太郎")}));
    auto w = open_window();
    // The proposed file name contains the date, so the clock is held at 1 May 2024 to give
    // 20240501. set_clock hands back the previous clock, which the guard puts in again.
    const auto clock = calendar::set_clock([] { return calendar::LocalTime{2024, 5, 1, 9, 30, 15}; });
    const auto restore = qScopeGuard([&] { calendar::set_clock(clock); });
    const QString target = dir_->filePath(u"held.json"_s);
    SleepRecorder sleeps;
    FaultFs fs;
    // Only putting the finished file in its place fails, the way it does when another program
    // keeps the target open; reading and the earlier writing go on as usual.
    fs.fail(FaultFs::Replace, -1, "The process cannot access the file", "held.json");
    prompter_->files.push_back(target);
    w->export_backup();
    // The first log entry is the save dialog with the proposed path; the last one is the error.
    QCOMPARE(QFileInfo(prompter_->log[0].text).fileName(), u"ミルフォナ-バックアップ-20240501.json"_s);
    QCOMPARE(prompter_->log.back().kind, u"critical"_s);
    QCOMPARE(prompter_->log.back().title, u"書き出せませんでした"_s);
    const QString shown = prompter_->log.back().text;
    QVERIFY(shown.startsWith(u"The process cannot access the file"_s));
    QVERIFY(
        shown.endsWith(u"\n書き出し先: "_s + qs(mf::platform::path_text(mf::platform::to_path(us(target))))));
    QVERIFY(sleeps.waits.size() >= 2); // retried before giving up
    // A failed export must not leave a partly written file under the chosen name.
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(w->findChild<gui::Toast*>()->text() != u"まるごと書き出しました"_s);
    QCOMPARE(on_disk()["profiles"].size(), std::size_t{1});
}

// While data.json cannot be read, the blank stand-in is never written out as
// the user's data.
void TestMainWindow::export_refused_for_the_stand_in() {
    write_doc(Json::array({person("a", "山田 太郎")}));
    SleepRecorder sleeps;
    FaultFs fs;
    fs.fail(FaultFs::Read, -1, "Permission denied", "data.json");
    auto w = open_window();
    QVERIFY(w->document().holds_stand_in());
    for (const bool csv : {false, true}) {
        const QString target = dir_->filePath(csv ? u"out.csv"_s : u"out.json"_s);
        prompter_->files.push_back(target);
        if (csv)
            w->export_csv();
        else
            w->export_backup();
        QCOMPARE(prompter_->log.back().title, u"書き出せませんでした"_s);
        // Only the beginning is compared, up to the cause in brackets, since more words follow it.
        // The message is printed on failure because a bare false would not show what was said.
        QVERIFY2(prompter_->log.back().text.startsWith(u"data.json を読めませんでした（Permission denied"_s),
                 qPrintable(prompter_->log.back().text));
        QVERIFY(!QFileInfo::exists(target));
    }
    fs.clear();
    QCOMPARE(on_disk()["profiles"].size(), std::size_t{1});
}

void TestMainWindow::reload_after_the_lock_was_released() {
    write_doc(five());
    const QByteArray before = file_bytes();
    SleepRecorder sleeps;
    FaultFs fs;
    fs.fail(FaultFs::Read, -1, "The process cannot access the file", "data.json");
    auto w = open_window();
    QTRY_COMPARE(prompter_->log.size(), std::size_t(1));
    QVERIFY(child<QLabel>(*w, "lbl_readonly")->isVisible());

    // Still held: the badge stays, the problem is shown again.
    w->reload_data();
    QCOMPARE(w->findChild<gui::Toast*>()->text(), u"まだ読み込めていません"_s);
    QCOMPARE(w->findChild<gui::Toast*>()->property("tone").toString(), u"ng"_s);
    QCOMPARE(prompter_->log.back().kind, u"warning"_s);
    QCOMPARE(prompter_->log.back().title, u"データの読み込み"_s);
    QCOMPARE(prompter_->log.back().text, qs(*store::last_error()));
    QVERIFY(child<QLabel>(*w, "lbl_readonly")->isVisible());
    QVERIFY(w->document().profiles().empty());

    // Released: the people come back, the badge goes and saving resumes.
    fs.clear();
    const std::size_t prompts = prompter_->log.size();
    w->reload_data();
    QCOMPARE(prompter_->log.size(), prompts);
    QVERIFY(!child<QLabel>(*w, "lbl_readonly")->isVisible());
    QCOMPARE(w->findChild<gui::Toast*>()->text(), u"読み込み直しました（5 件）"_s);
    QCOMPARE(w->findChild<gui::Toast*>()->property("tone").toString(), u"ok"_s);
    QCOMPARE(child<gui::CardList>(*w, "saved_list")->rows().size(), std::size_t(5));
    // The reload only read. The file is written no earlier than the persist below, which again
    // works on the real five people.
    QCOMPARE(file_bytes(), before);
    QVERIFY(w->persist());
    QCOMPARE(on_disk()["profiles"].size(), std::size_t(5));
}

void TestMainWindow::import_and_reload_drop_vanished_people() {
    write_doc(five());
    auto w = open_window();
    w->selection().set_selected(u"pA"_s, true);
    w->selection().set_selected(u"pC"_s, true);
    w->selection().set_selected(u"pE"_s, true);
    QCOMPARE(w->selection().ids(), (QStringList{u"pA"_s, u"pC"_s, u"pE"_s}));

    // An import that replaced the data: C is gone, F is new.
    mf::gui::set_import_runner([](QWidget* parent, mf::document::Document& doc) {
        Q_ASSERT(parent);
        const Json people = Json::array(
            {person("pA", "青木 空", "そら"), person("pE", "山田 二郎"), person("pF", "新しい 人")});
        doc.apply_import(
            import_data::import_profiles(doc.snapshot(), people, import_data::ImportMode::Replace));
        doc.save();
        return std::optional<QString>(u"3 件を取り込みました"_s);
    });
    w->open_import();
    // The selection is matched by id: A stays although its name changed, C is gone, and the new F
    // is not selected by itself. The order of picking is kept.
    QCOMPARE(w->selection().ids(), (QStringList{u"pA"_s, u"pE"_s}));
    QCOMPARE(rows_of(child<gui::ReorderList>(*w, "list_selected")).size(), 2);
    QCOMPARE(child<gui::CardList>(*w, "saved_list")->rows().size(), std::size_t(3));
    QCOMPARE(w->findChild<gui::Toast*>()->text(), u"3 件を取り込みました"_s);
    QCOMPARE(w->findChild<gui::Toast*>()->property("tone").toString(), u"ok"_s);
    // The output has to be made again from the new selection, or it would still name the person
    // who vanished.
    QVERIFY(child<QPlainTextEdit>(*w, "output")->toPlainText().contains(u"山田 二郎"_s));
    QVERIFY(!child<QPlainTextEdit>(*w, "output")->toPlainText().contains(u"月城 そら"_s));

    // An empty summary gets the plain notice.
    mf::gui::set_import_runner(
        [](QWidget*, mf::document::Document&) { return std::optional<QString>(QString()); });
    w->open_import();
    QCOMPARE(w->findChild<gui::Toast*>()->text(), u"取り込みました"_s);

    // Another program changed the file: the reload drops A from the selection.
    write_doc(Json::array({person("pE", "山田 二郎")}));
    w->reload_data();
    QCOMPARE(w->selection().ids(), QStringList{u"pE"_s});
    QCOMPARE(w->findChild<gui::Toast*>()->text(), u"読み込み直しました（1 件）"_s);

    // Closing the dialog changes nothing.
    mf::gui::set_import_runner([](QWidget*, mf::document::Document&) { return std::optional<QString>(); });
    // The file is emptied before the cancelled import. If the window reloaded after a closed
    // dialog, it would lose its one person, so the two checks below show that it does not.
    write_doc(Json::array());
    w->open_import();
    QCOMPARE(w->selection().ids(), QStringList{u"pE"_s});
    QCOMPARE(w->document().profiles().size(), std::size_t(1));
}

void TestMainWindow::help_names_real_buttons_and_entries() {
    auto w = open_window();
    w->show_help();
    QCOMPARE(prompter_->log.back().kind, u"information"_s);
    QCOMPARE(prompter_->log.back().title, u"使い方"_s);
    // Ten lines of use, then after an empty line the keys.
    const QStringList lines = prompter_->log.back().text.split(QLatin1Char('\n'));
    // Indexes 0 to 9 are the use, with a gap at 5; 10 is the empty line, 11 the heading and 12 to
    // 14 the three lines on keys.
    QCOMPARE(lines.size(), 15);
    QVERIFY(lines[5].isEmpty());
    QVERIFY(lines[10].isEmpty());
    QCOMPARE(lines[11], u"キーボード:"_s);
    // A continuation line begins with an ideographic space and a plain one, which sets it under
    // the text of the line before.
    QVERIFY(lines[2].startsWith(u"\u3000 ニックネーム"_s));
    QVERIFY(lines[9].startsWith(u"\u3000 戻すときは"_s));

    // Every name in brackets is the text of a button, a label or a menu entry.
    QStringList shown;
    for (auto* b : w->findChildren<QAbstractButton*>())
        shown << b->text();
    for (auto* l : w->findChildren<QLabel*>())
        shown << l->text();
    // Menu entries that open a dialog end in an ellipsis, which the help leaves out, so it is
    // taken off before the names are compared.
    for (auto* a : w->findChildren<QAction*>()) {
        QString t = a->text();
        if (t.endsWith(u"…"_s))
            t.chop(1);
        shown << t;
    }
    // Captures what stands between a pair of corner brackets; a closing bracket cannot be part of
    // the name, so two names on one line stay separate.
    static const QRegularExpression quoted(u"「([^」]+)」"_s);
    int names = 0;
    for (auto it = quoted.globalMatch(prompter_->log.back().text); it.hasNext(); ++names) {
        const QString name = it.next().captured(1);
        // A panel title may add its hint in brackets: "選択済み（…）".
        const bool found = std::any_of(shown.cbegin(), shown.cend(), [&](const QString& t) {
            return t == name || t.startsWith(name + u"（"_s);
        });
        QVERIFY2(found, qPrintable(name));
    }
    // Makes sure that names were found at all, since a help text without brackets would pass the
    // loop unchecked. The number has to be changed together with the help text.
    QCOMPARE(names, 7);
}

void TestMainWindow::about_and_data_folder() {
    auto w = open_window();
    w->show_about();
    QCOMPARE(prompter_->log.back().title, u"バージョン情報"_s);
    const QStringList lines = prompter_->log.back().text.split(QLatin1Char('\n'));
    const QStringList expected = {u"ミルフォナ MF-72  v1.0"_s,
                                  QString(),
                                  u"オフラインで動きます。データはこのアプリの隣に保存されます。"_s,
                                  data_file(),
                                  QString(),
                                  u"使っている部品:"_s,
                                  u"  Qt — LGPLv3"_s,
                                  u"詳しくは同梱の THIRD-PARTY.txt をご覧ください。"_s};
    QCOMPARE(lines, expected);

    // The folder goes to the desktop's handler.
    const std::size_t prompts = prompter_->log.size();
    w->open_data_dir();
    // Opening the folder goes through the prompter like a dialog, so the test sees the request
    // without starting a file manager.
    QCOMPARE(prompter_->log.size(), prompts + 1);
    QCOMPARE(prompter_->log.back().kind, u"folder"_s);
    QCOMPARE(prompter_->log.back().text, qs(mf::platform::path_text(store::app_dir())));
}

// Supplies a main with a QApplication, which widgets need, and runs the private slots in the order
// they are declared. The include below it is required because the class with Q_OBJECT stands in a
// source file and not in a header.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
