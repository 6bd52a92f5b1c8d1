// The main window on the screens and keyboards its users have: it fits
// small and scaled screens, remembers its layout, answers the usual keys,
// and never leaves the user without an answer when the data folder cannot
// be opened.
#include "../support/screens.h"
#include "window_fixture.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>

class TestScreens : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void remembered_place_data();
    void split_for_data();
    void split_for();
    void remembered_place();
    void layout_is_remembered();
    void place_off_every_screen_is_not_used();
    void layout_is_not_written_when_saving_is_off();
    void keyboard();
    void focus_starts_where_the_work_is_data();
    void focus_starts_where_the_work_is();
    void ctrl_s_respects_read_only();
    void data_folder_path_when_nothing_opens_it();
    void path_box_copies_the_path();
    void help_lists_keys_and_keeps_its_lines();
    void cards_show_what_matters();

    void fits_the_screen_data();
    void fits_the_screen();
    void on_this_screen();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<ScriptedPrompter> prompter_;
};

void TestScreens::initTestCase() {
    QApplication::setFont(QFont(QString(mf::theme::UI_FONT), 10));
    mf::gui::apply_theme(*qApp);
}

void TestScreens::init() {
    start_window_test(dir_, prompter_);
}

void TestScreens::cleanup() {
    end_window_test(dir_, prompter_);
}

namespace {

// Whether `w` lies whole inside the visible part of its window.
QString outside_window(const QWidget* w) {
    const QWidget* top = w->window();
    const QRect in_top(w->mapTo(top, QPoint(0, 0)), w->size());
    // (A glow draws beyond the widget: only its own rectangle counts.)
    if (!w->isVisible() || w->width() < w->minimumSizeHint().width() || !top->rect().contains(in_top) ||
        w->visibleRegion().intersected(w->rect()) != QRegion(w->rect()))
        return u"%1 at %2,%3 %4x%5 in %6x%7, visible %8x%9"_s.arg(w->objectName())
            .arg(in_top.x())
            .arg(in_top.y())
            .arg(in_top.width())
            .arg(in_top.height())
            .arg(top->width())
            .arg(top->height())
            .arg(w->visibleRegion().intersected(w->rect()).boundingRect().width())
            .arg(w->visibleRegion().intersected(w->rect()).boundingRect().height());
    return {};
}

// How many whole rows of the list are in view.
int whole_rows(const QListWidget* list) {
    int n = 0;
    for (int i = 0; i < list->count(); ++i)
        if (list->viewport()->rect().contains(list->visualItemRect(list->item(i))))
            ++n;
    return n;
}

QRect in_window(const QWidget* w) {
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

// A modal dialog's contents, read (and closed by `close`) once it shows.
template <typename Close> void when_modal(Close close) {
    QTimer::singleShot(0, [close] {
        QWidget* box = QApplication::activeModalWidget();
        if (box)
            close(box);
    });
}

Json six_people() {
    Json list = Json::array();
    const char* names[] = {"星野 ひかり", "月城 そら", "桜井 みなと",
                           "雨宮 こはる", "白石 れん", "藤原 ゆずき"};
    for (int i = 0; i < 6; ++i)
        list.push_back(
            person("p" + std::to_string(1000000 + i), names[i], "",
                   "https://www.youtube.com/@someone_with_a_long_channel_name_" + std::to_string(i)));
    return list;
}

} // namespace

// ---- remembering ----------------------------------------------------------------

void TestScreens::remembered_place_data() {
    QTest::addColumn<QRect>("saved");
    QTest::addColumn<QRect>("expected"); // an invalid rectangle: not used
    QTest::addColumn<QMargins>("frame"); // the decorations around the window
    QTest::newRow("on the screen") << QRect(100, 50, 1200, 800) << QRect(100, 50, 1200, 800) << QMargins();
    QTest::newRow("on the second screen, pulled up into it")
        << QRect(2000, 100, 1000, 700) << QRect(2000, 68, 1000, 700) << QMargins();
    QTest::newRow("hanging over the right edge: pulled in")
        << QRect(1200, 100, 1000, 700) << QRect(920, 100, 1000, 700) << QMargins();
    QTest::newRow("larger than its screen: made to fit")
        << QRect(0, 0, 2400, 1400) << QRect(0, 0, 1920, 1040) << QMargins();
    // With a title bar of 31 px and borders of 8: the whole frame inside.
    QTest::newRow("framed, at the top edge: down by the title bar")
        << QRect(100, 0, 1000, 700) << QRect(100, 31, 1000, 700) << QMargins(8, 31, 8, 8);
    QTest::newRow("framed, remembered on a big screen, opened on a small one")
        << QRect(1930, 20, 1700, 1000) << QRect(1928, 31, 1350, 729) << QMargins(8, 31, 8, 8);
    QTest::newRow("framed, its bottom below the screen: pulled up whole")
        << QRect(2000, 100, 1000, 700) << QRect(2000, 60, 1000, 700) << QMargins(8, 31, 8, 8);
    QTest::newRow("left of every screen") << QRect(-3000, 100, 1000, 700) << QRect() << QMargins();
    QTest::newRow("below every screen") << QRect(100, 2000, 1000, 700) << QRect() << QMargins();
    QTest::newRow("title bar above the screen") << QRect(100, -400, 1000, 700) << QRect() << QMargins();
}

void TestScreens::remembered_place() {
    QFETCH(QRect, saved);
    QFETCH(QRect, expected);
    QFETCH(QMargins, frame);
    // A full-HD screen with its task bar, and a smaller one to its right.
    const std::vector<QRect> screens = {QRect(0, 0, 1920, 1040), QRect(1920, 0, 1366, 768)};
    const auto place = gui::remembered_place(saved, screens, frame);
    if (!expected.isValid()) {
        QVERIFY(!place);
        return;
    }
    QVERIFY(place);
    QCOMPARE(*place, expected);
}

void TestScreens::split_for_data() {
    QTest::addColumn<QList<int>>("wanted");
    QTest::addColumn<QList<int>>("least");
    QTest::addColumn<int>("total");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("as remembered, where it fits")
        << QList<int>{100, 200, 400} << QList<int>{80, 90, 100} << 700 << QList<int>{100, 200, 400};
    QTest::newRow("a big screen's split on a small one: the least first")
        << QList<int>{300, 150, 650} << QList<int>{120, 130, 100} << 400 << QList<int>{132, 131, 137};
    QTest::newRow("more room: by the wish beyond the least")
        << QList<int>{100, 100, 100} << QList<int>{50, 50, 50} << 450 << QList<int>{150, 150, 150};
    QTest::newRow("the least do not fit: the least")
        << QList<int>{300, 300, 300} << QList<int>{200, 200, 200} << 500 << QList<int>{200, 200, 200};
    QTest::newRow("no wish beyond the least: shared evenly")
        << QList<int>{10, 10, 10} << QList<int>{50, 50, 50} << 180 << QList<int>{60, 60, 60};
}

void TestScreens::split_for() {
    QFETCH(QList<int>, wanted);
    QFETCH(QList<int>, least);
    QFETCH(int, total);
    QFETCH(QList<int>, expected);
    const QList<int> sizes = gui::split_for(wanted, least, total);
    QCOMPARE(sizes, expected);
    int sum = 0;
    for (int i = 0; i < sizes.size(); ++i) {
        QVERIFY(sizes[i] >= least[i]);
        sum += sizes[i];
    }
    if (total >= 3 * 50)
        QVERIFY(sum == total || sum == least[0] + least[1] + least[2]);
}

void TestScreens::layout_is_remembered() {
    write_doc(five(), Json::array(), Json{{"sortMode", "created"}, {"ownKey", "kept"}});
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QList<int> panels;
    QList<int> lead;
    QRect place;
    {
        auto w = open_window();
        w->setMinimumSize(0, 0);
        w->setGeometry(area.left() + 20, area.top() + 30, area.width() - 30, area.height() - 100);
        QTRY_COMPARE(w->geometry().topLeft(), QPoint(area.left() + 20, area.top() + 30));
        auto* split = child<QSplitter>(*w, "splitter");
        auto* lead_split = child<QSplitter>(*w, "lead_splitter");
        split->setSizes({300, 500, 700});
        lead_split->setSizes({100, 200, 400});
        QApplication::processEvents();
        panels = split->sizes();
        lead = lead_split->sizes();
        place = w->geometry();
        QVERIFY(w->close());
    }
    const Json settings = on_disk()["settings"];
    QCOMPARE(settings["sortMode"], Json("created"));
    QCOMPARE(settings["ownKey"], Json("kept")); // a key the program does not know stays
    QCOMPARE(settings["windowMaximized"], Json(false));

    auto w = open_window();
    QCOMPARE(w->geometry(), place);
    QCOMPARE(child<QSplitter>(*w, "splitter")->sizes(), panels);
    QCOMPARE(child<QSplitter>(*w, "lead_splitter")->sizes(), lead);
    QVERIFY(!w->isMaximized());

    // Maximised, with the size to return to.
    w->showMaximized();
    QTRY_VERIFY(w->isMaximized());
    QVERIFY(w->close());
    QCOMPARE(on_disk()["settings"]["windowMaximized"], Json(true));
    auto again = open_window();
    QVERIFY(again->isMaximized());
}

void TestScreens::place_off_every_screen_is_not_used() {
    write_doc(five(), Json::array(),
              Json{{"windowGeometry", {{"x", -5000}, {"y", 40}, {"width", 700}, {"height", 500}}},
                   {"panelSizes", {1, -2, 3}},
                   {"leadSizes", "broken"}});
    auto w = open_window();
    // The remembered size, centred on the primary screen.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(w->size(), QSize(700, 500).expandedTo(w->minimumSize()).boundedTo(area.size()));
    QVERIFY(area.contains(w->frameGeometry().center(), true));
    QVERIFY(std::abs(w->frameGeometry().center().x() - area.center().x()) <=
            4); // the frame is known once shown
    // Sizes that make no sense are left alone.
    QVERIFY(!child<QSplitter>(*w, "splitter")->sizes().contains(-2));
}

void TestScreens::layout_is_not_written_when_saving_is_off() {
    write_doc(five());
    store::hold_read_only("ロック");
    const QByteArray before = file_bytes();
    auto w = open_window();
    QVERIFY(w->close());
    QCOMPARE(file_bytes(), before);
    QVERIFY(prompter_->log.empty()); // no word about it at closing
}

// ---- keyboard -----------------------------------------------------------------------

void TestScreens::keyboard() {
    write_doc(five());
    auto w = open_window();
    QVERIFY(activate(*w));
    auto* search = child<QLineEdit>(*w, "ed_search");
    // Ctrl+F from anywhere goes to the search with its text selected.
    search->setText(u"そら"_s);
    child<QPlainTextEdit>(*w, "output")->setFocus();
    QTest::keyClick(w.get(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(search));
    QCOMPARE(search->selectedText(), u"そら"_s);
    // Esc empties it and the results at once.
    QTest::keyClick(search, Qt::Key_Escape);
    QCOMPARE(search->text(), QString());
    QCOMPARE(notes_of(child<gui::CardList>(*w, "result_list")),
             QStringList{u"検索していません。上の欄に名前かニックネームを入れてください。"_s});

    // Ctrl+S saves the form as its button does.
    auto* name = child<QLineEdit>(*w, "ed_name");
    name->setFocus();
    name->setText(u"新しい 人"_s);
    QTest::keyClick(w.get(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(on_disk()["profiles"].size(), std::size_t(6));
    QCOMPARE(name->text(), QString());
    QCOMPARE(w->findChild<gui::Toast*>()->text(), u"保存しました"_s);
}

void TestScreens::focus_starts_where_the_work_is_data() {
    QTest::addColumn<bool>("people");
    QTest::addColumn<QString>("field");
    QTest::newRow("no people yet: the first name") << false << u"ed_name"_s;
    QTest::newRow("people saved: the search") << true << u"ed_search"_s;
}

void TestScreens::focus_starts_where_the_work_is() {
    QFETCH(bool, people);
    QFETCH(QString, field);
    write_doc(people ? five() : Json::array());
    auto w = open_window();
    QVERIFY(activate(*w));
    QCOMPARE(QApplication::focusWidget(), child<QWidget>(*w, field.toLatin1().constData()));
}

void TestScreens::ctrl_s_respects_read_only() {
    write_doc(five());
    store::hold_read_only("ロック");
    const QByteArray before = file_bytes();
    auto w = open_window();
    QVERIFY(activate(*w));
    auto* name = child<QLineEdit>(*w, "ed_name");
    name->setFocus();
    name->setText(u"新しい 人"_s);
    QTest::keyClick(w.get(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(file_bytes(), before);
    QCOMPARE(name->text(), u"新しい 人"_s); // the form keeps what was typed
    QVERIFY(prompter_->log.empty());
}

// ---- the data folder ------------------------------------------------------------------

void TestScreens::data_folder_path_when_nothing_opens_it() {
    auto w = open_window();
    const QString folder = qs(mf::platform::path_text(store::app_dir()));
    w->open_data_dir();
    QCOMPARE(prompter_->log.size(), std::size_t(1)); // opened: nothing more
    QCOMPARE(prompter_->log.back().kind, u"folder"_s);

    prompter_->folder_opens = false;
    w->open_data_dir();
    QCOMPARE(prompter_->log.size(), std::size_t(3));
    QCOMPARE(prompter_->log.back().kind, u"path"_s);
    QCOMPARE(prompter_->log.back().title, u"データの場所"_s);
    QVERIFY(prompter_->log.back().text.endsWith(u'\n' + folder));
}

void TestScreens::path_box_copies_the_path() {
    prompter_.reset(); // the real dialog
    const QString path = u"C:/Users/配信者/<ツール>/ミルフォナ"_s;
    QString shown;
    QString copied;
    QString button_after;
    when_modal([&](QWidget* box) {
        auto* field = box->findChild<QLineEdit*>(u"ed_path"_s);
        auto* copy = box->findChild<QPushButton*>(u"btn_copy_path"_s);
        if (!field || !copy)
            return static_cast<QDialog*>(box)->reject();
        shown = field->text();
        QVERIFY(field->isReadOnly());
        copy->click();
        copied = QApplication::clipboard()->text();
        button_after = copy->text();
        QVERIFY(box->isVisible()); // copying does not close the box
        box->findChild<QPushButton*>(u"btn_close"_s)->click();
    });
    gui::prompter().show_path(nullptr, u"データの場所"_s, u"開けませんでした"_s, path);
    QCOMPARE(shown, path);
    QCOMPARE(copied, path);
    QCOMPARE(button_after, gui::PATH_COPIED);
}

// ---- help -------------------------------------------------------------------------------

void TestScreens::help_lists_keys_and_keeps_its_lines() {
    auto w = open_window();
    w->show_help();
    const QString text = prompter_->log.back().text;
    for (const char* key :
         {"Ctrl+F", "Esc", "Ctrl+S", "Ctrl+Shift+C", "Ctrl+Z", "Ctrl+Shift+Z", "Ctrl+I", "F5", "Ctrl+H"})
        QVERIFY2(text.contains(QString::fromLatin1(key) + u' '), key);
    // The keys named are the keys that work.
    QCOMPARE(child<QShortcut>(*w, "key_find")->key(), QKeySequence(u"Ctrl+F"_s));
    QCOMPARE(child<QShortcut>(*w, "key_save")->key(), QKeySequence(u"Ctrl+S"_s));

    // In the real box every line stays one line: Japanese is never broken
    // inside a word.
    prompter_.reset();
    int label_h = 0;
    int line_h = 0;
    bool wraps = true;
    QRect box_rect;
    when_modal([&](QWidget* box) {
        auto* label = box->findChild<QLabel*>(u"qt_msgbox_label"_s);
        if (label) {
            label_h = label->height();
            line_h = label->fontMetrics().lineSpacing();
            wraps = label->wordWrap();
        }
        box_rect = box->frameGeometry();
        static_cast<QMessageBox*>(box)->done(QMessageBox::Ok);
    });
    w->show_help();
    QVERIFY(!wraps);
    const int lines = static_cast<int>(text.count(u'\n')) + 1;
    // A laid-out line may take one pixel more than the font's line spacing
    // (rounding, a fallback font); a line more would take a whole one.
    QVERIFY2(label_h <= lines * (line_h + 1) + 4,
             qPrintable(u"%1 for %2 lines of %3"_s.arg(label_h).arg(lines).arg(line_h)));
    QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(box_rect.topLeft()));

    // A text too wide for the screen still breaks as before.
    const QString wide = QString(u'あ').repeated(400);
    when_modal([&](QWidget* box) {
        auto* label = box->findChild<QLabel*>(u"qt_msgbox_label"_s);
        wraps = label && label->wordWrap();
        static_cast<QMessageBox*>(box)->done(QMessageBox::Ok);
    });
    gui::prompter().message(nullptr, gui::Prompter::Icon::Information, u"題"_s, wide);
    QVERIFY(wraps);
}

// ---- cards ------------------------------------------------------------------------------

// A card shows the reason of its warning and the count of further links,
// which come at the ends of long lines.
void TestScreens::cards_show_what_matters() {
    Json a = person("pA", "九条 さくら", "さくら", "https://www.youtube.com/@kujo_sakura_official_channel");
    a["otherLinks"] = Json::array({Json{{"label", "note"}, {"url", "https://note.com/sakura"}},
                                   Json{{"label", "BOOTH"}, {"url", "https://sakura.booth.pm/"}}});
    const Json b =
        person("pB", "九条 さくら（サブ）", "", "https://www.youtube.com/@kujo_sakura_official_channel");
    write_doc(Json::array({a, b}));
    auto w = open_window();
    w->resize(1240, 660);
    QApplication::processEvents();
    ProfileCard* card = card_of(child<gui::CardList>(*w, "saved_list"), "pA");
    QVERIFY(card);
    QCOMPARE(card->warn_label()->text(), card->warn_label()->full_text()); // whole, reason and all
    QVERIFY(card->sub_label()->text().endsWith(u"＋2件"_s));
    QVERIFY(card->sub_label()->text() != card->sub_label()->full_text()); // the link is what gave way

    // The name of a further link shows its whole hint.
    gui::LinkRow* row = profile_form(*w)->add_link_row();
    QApplication::processEvents();
    QLineEdit* field = row->label_field();
    QVERIFY2(field->width() >= field->minimumSizeHint().width() &&
                 field->width() >= field->fontMetrics().horizontalAdvance(field->placeholderText()),
             qPrintable(u"%1 < %2"_s.arg(field->width())
                            .arg(field->fontMetrics().horizontalAdvance(field->placeholderText()))));
}

// ---- small and scaled screens ---------------------------------------------------------

// The window as it opens on the screens users have. Each runs in a child
// process of its own, on an offscreen screen of that size and scale.
void TestScreens::fits_the_screen_data() {
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<double>("scale");
    QTest::newRow("1280 x 720") << QSize(1280, 720) << 1.0;
    QTest::newRow("1366 x 768") << QSize(1366, 768) << 1.0;
    QTest::newRow("1920 x 1080 at 150 %") << QSize(1920, 1080) << 1.5;
    QTest::newRow("1920 x 1080: the window's own size") << QSize(1920, 1080) << 1.0;
}

void TestScreens::fits_the_screen() {
    MF_SKIP_WITHOUT_CHILD_PROCESSES();
    QFETCH(QSize, pixels);
    QFETCH(double, scale);
    const mf::test::ScreenRun run = mf::test::run_on_screen("on_this_screen", pixels, scale);
    QVERIFY2(run.code == 0, run.output.constData());
    QVERIFY2(run.output.contains("PASS   : TestScreens::on_this_screen()"), run.output.constData());
}

void TestScreens::on_this_screen() {
    const mf::test::AskedScreen asked = mf::test::asked_screen();
    if (asked.pixels.isEmpty())
        QSKIP("run by fits_the_screen on a screen of its own");
    const QScreen* screen = QGuiApplication::primaryScreen();
    QCOMPARE(screen->geometry().size(), (QSizeF(asked.pixels) / asked.scale).toSize());

    write_doc(six_people());
    auto w = open_window();
    QVERIFY(screen->availableGeometry().contains(w->frameGeometry()));
    w->select_all_results(); // all six
    QApplication::processEvents();
    QCOMPARE(w->selection().ids().size(), 6);

    // What the user presses and reads last is in view.
    for (const char* name :
         {"btn_copy", "lbl_stats", "output", "list_selected", "btn_save", "ed_search", "btn_group_load",
          "btn_group_save", "btn_group_delete", "btn_edit_template", "btn_remove_one"})
        QVERIFY2(outside_window(child<QWidget>(*w, name)).isEmpty(),
                 qPrintable(outside_window(child<QWidget>(*w, name))));
    auto* list = child<gui::ReorderList>(*w, "list_selected");
    QVERIFY2(whole_rows(list) >= 4,
             qPrintable(u"%1 rows in %2 px"_s.arg(whole_rows(list)).arg(list->height())));
    auto* out = child<QPlainTextEdit>(*w, "output");
    const int lines = out->viewport()->height() / out->fontMetrics().lineSpacing();
    if (w->size() == QSize(gui::WANT_W, gui::WANT_H))
        QVERIFY2(lines >= 10, qPrintable(u"%1 lines"_s.arg(lines)));
    QVERIFY2(lines >= 5, qPrintable(u"%1 lines in %2 px"_s.arg(lines).arg(out->viewport()->height())));
    // The output starts at its top.
    QCOMPARE(out->verticalScrollBar()->value(), 0);

    // A notice covers neither the copy button nor the count beside it.
    w->notify(u"コピーしました"_s, gui::Tone::Ok);
    auto* toast = w->findChild<gui::Toast*>();
    QVERIFY(toast->isVisible());
    const QRect t(toast->mapTo(w.get(), QPoint(0, 0)), toast->size());
    QVERIFY(w->rect().contains(t));
    for (const char* name : {"btn_copy", "lbl_stats", "btn_save", "ed_search"})
        QVERIFY2(!t.intersects(in_window(child<QWidget>(*w, name))), name);
    toast->hide();

    // A search shows at least one whole card with its buttons, from a
    // screen of 768 px up (below, the selection and the output come first).
    if (screen->geometry().height() >= 768) {
        auto* search = child<QLineEdit>(*w, "ed_search");
        search->setText(u"ひかり"_s);
        auto* results = child<gui::CardList>(*w, "result_list");
        QTRY_VERIFY(card_of(results, "p1000000"));
        QApplication::processEvents();
        ProfileCard* hit = card_of(results, "p1000000");
        for (QWidget* part : std::initializer_list<QWidget*>{hit, hit->select_button(), hit->edit_button(),
                                                             hit->delete_button()}) {
            const QRect in_view(part->mapTo(results->viewport(), QPoint(0, 0)), part->size());
            QVERIFY2(results->viewport()->rect().contains(in_view),
                     qPrintable(u"%1,%2 %3x%4 in a view of %5 px"_s.arg(in_view.x())
                                    .arg(in_view.y())
                                    .arg(in_view.width())
                                    .arg(in_view.height())
                                    .arg(results->viewport()->height())));
        }
        search->clear();
    }

    // A layout remembered on a big screen: the whole window on this one,
    // and every part of the lead panel at least at its least height.
    w.reset();
    write_doc(six_people(), Json::array(),
              Json{{"windowGeometry", {{"x", 40}, {"y", 20}, {"width", 1700}, {"height", 1000}}},
                   {"leadSizes", {600, 120, 700}}});
    w = open_window();
    QApplication::processEvents();
    QVERIFY(screen->availableGeometry().contains(w->frameGeometry()));
    auto* lead = child<QSplitter>(*w, "lead_splitter");
    for (int i = 0; i < lead->count(); ++i)
        QVERIFY2(lead->sizes()[i] >= lead->widget(i)->minimumSizeHint().height(),
                 qPrintable(u"part %1: %2 < %3"_s.arg(i)
                                .arg(lead->sizes()[i])
                                .arg(lead->widget(i)->minimumSizeHint().height())));
}

QTEST_MAIN(TestScreens)
#include "test_screens.moc"
