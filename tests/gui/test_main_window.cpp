// The main window on the offscreen platform: frame, saved list and search,
// selection, groups and output. Every test has its own data folder and
// answers dialogs through the scripted prompter.
#include "../support/fault_fs.h"
#include "../support/scripted_prompter.h"
#include "../support/window_parts.h"
#include "base/text.h"
#include "core/doc_schema.h"
#include "core/model.h"
#include "core/store.h"
#include "gui/app_gui.h"
#include "gui/app_start.h"
#include "gui/aurora.h"
#include "gui/card_list.h"
#include "gui/prompter.h"
#include "gui/template_commands.h"
#include "gui/theme.h"
#include "gui/widgets.h"
#include "mf_config.h"

#if MF_WITH_TEMPLATE_EDITOR && MF_WITH_TEXT_GENERATION
#include "gui/features/template_dialog.h"
#include "gui/features/template_editor.h"
#endif

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using mf::Json;
using mf::gui::MainWindow;
using mf::gui::ProfileCard;
using mf::test::child;
using mf::test::FaultFs;
using mf::test::profile_form;
using mf::test::ScriptedPrompter;
using mf::test::SleepRecorder;
using mf::text::qs;
using mf::text::us;
namespace gui = mf::gui;
namespace model = mf::model;
namespace store = mf::store;

namespace {

Json person(const std::string& id, const std::string& name, const std::string& nick = "",
            const std::string& stream = "", const std::string& x = "") {
    return model::make_profile(name, nick, "YouTube", stream, x, Json::array(), id);
}

Json many(int n) {
    Json list = Json::array();
    for (int i = 0; i < n; ++i) {
        char id[16];
        char name[32];
        std::snprintf(id, sizeof id, "p%07d", i);
        std::snprintf(name, sizeof name, "配信者 %03d", i);
        list.push_back(person(id, name, "", "https://www.youtube.com/@someone" + std::to_string(i)));
    }
    return list;
}

void write_doc(const Json& profiles, const Json& groups = Json::array(),
               const Json& settings = Json::object(), const Json& templates = Json::array()) {
    Json doc = mf::doc_schema::blank_doc();
    doc["profiles"] = profiles;
    doc["groups"] = groups;
    doc["templates"] = templates;
    for (auto it = settings.begin(); it != settings.end(); ++it)
        doc["settings"][it.key()] = it.value();
    store::save_doc(doc);
}

// Changes the window's Document in memory only, as a command would before
// saving, with nothing saved and nothing refreshed.
template <typename Edit> void edit_held(MainWindow& w, Edit edit) {
    Json held = w.doc.data();
    edit(held);
    w.doc.replace(std::move(held));
}

QString data_file() {
    return qs(mf::platform::path_text(store::data_path()));
}

QByteArray file_bytes() {
    QFile f(data_file());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

Json on_disk() {
    return Json::parse(file_bytes().toStdString());
}

std::unique_ptr<MainWindow> open_window() {
    auto w = std::make_unique<MainWindow>();
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        qWarning("window not exposed");
    return w;
}

bool activate(MainWindow& w) {
    w.activateWindow();
    return QTest::qWaitForWindowActive(&w);
}

struct CardView {
    QString id;
    QString name;
    QString sub;
    QString warn;
    bool sel;
    bool operator==(const CardView&) const = default;
};

// The visible cards of a list, top to bottom, and its notes.
std::vector<CardView> cards_of(const gui::CardList* list) {
    std::vector<CardView> out;
    for (int i = 0; i < list->widget()->layout()->count(); ++i) {
        auto* card = qobject_cast<ProfileCard*>(list->widget()->layout()->itemAt(i)->widget());
        if (!card)
            continue;
        out.push_back({card->profile_id, card->lbl_name->full_text(), card->lbl_sub->full_text(),
                       card->lbl_warn ? card->lbl_warn->full_text() : QString(),
                       card->property("sel").toString() == u"true"_s});
    }
    return out;
}

QStringList notes_of(const gui::CardList* list) {
    QStringList out;
    for (int i = 0; i < list->widget()->layout()->count(); ++i)
        if (auto* l = qobject_cast<QLabel*>(list->widget()->layout()->itemAt(i)->widget()))
            out << l->text();
    return out;
}

// The order the name sort gives, as ids.
QStringList by_name(const Json& people) {
    QStringList out;
    for (const Json& p : model::sorted_profiles(people, "name"))
        out << qs(p["id"].get<std::string>());
    return out;
}

QStringList sorted(QStringList l) {
    l.sort();
    return l;
}

// Types as a user would: Latin-1 text as key presses, anything else as the
// input method's committed text, one character at a time.
void type(QWidget* w, const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClicks(w, QString(c));
        } else {
            QInputMethodEvent e;
            e.setCommitString(QString(c));
            QApplication::sendEvent(w, &e);
        }
    }
}

QStringList ids_of(const std::vector<CardView>& cards) {
    QStringList out;
    for (const auto& c : cards)
        out << c.id;
    return out;
}

QStringList rows_of(const gui::ReorderList* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

QStringList combo_texts(const QComboBox* c) {
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

// What a tooltip shows: rich text when it looks like markup.
QString shown_tip(const QString& tip) {
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument d;
    d.setHtml(tip);
    return d.toPlainText();
}

QString dup_warning(const char* reason) {
    return u"⚠ 同じ人がもう1件あります（"_s + QString::fromUtf8(reason) + u"）"_s;
}

ProfileCard* card_of(const gui::CardList* list, const char* id) {
    return list->cards().value(QString::fromLatin1(id));
}

// Five people; A and C share the nickname "そら", D and E share a family
// name and have no nickname.
Json five() {
    return Json::array({person("pA", "青木 空", "そら"), person("pB", "星野 光", "Hikari"),
                        person("pC", "月城 そら", "そら"), person("pD", "山田 一郎"),
                        person("pE", "山田 二郎")});
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    // profile form and the commands of the File menu and the templates
    void form_enter_chain();
    void form_platform_chooser();
    void edit_state_of_a_long_name();
    void form_save_new_edit_delete();
    void form_stream_link_sorting();
    void form_duplicate_question();
    void history_commands();
    void history_lines_and_cut_entries();
    void export_commands();
    void export_target_held_by_another_program();
    void reload_after_the_lock_was_released();
    void import_and_reload_drop_vanished_people();
    void help_names_real_buttons_and_entries();
    void about_and_data_folder();
    void template_bundle_and_chooser();
    void simple_editor_data();
    void simple_editor();
    void editor_opens_over_the_selection();

    void initTestCase();
    void init();
    void cleanup();

    // frame
    void fit_data();
    void fit();
    void fit_applies_to_window();
    void construction();
    void menus();
    void menu_shortcuts_data();
    void menu_shortcuts();
    void density_switches_at_745_or_where_normal_does_not_fit();
    void panels_fit_the_minimum_width_data();
    void panels_fit_the_minimum_width();
    void readonly_badge_and_refusal();
    void run_without_lock_shows_read_only();
    void stand_in_is_never_saved();
    void save_failure_is_reported();
    void failed_save_of_a_new_person_can_be_retried();
    void busy_cursor_only_while_blocking();
    void user_text_stays_plain();
    void prompter_shows_plain_text();

    // saved list and search
    void card_limit_with_250_people();
    void empty_and_not_found_texts();
    void search_waits_for_typing_data();
    void search_waits_for_typing();
    void duplicate_warnings();
    void sort_mode_survives_restart();
    void unknown_sort_mode();
    void reused_cards_match_a_rebuild();

    // selection and output
    void card_click_toggles();
    void reorder_by_keys();
    void reorder_by_drag();
    void remove_by_delete_and_double_click();
    void remove_current_needs_a_row();
    void search_enter_data();
    void search_enter();
    void select_all_data();
    void select_all();
    void deselect_all();
    void output_and_statistics();
    void copy_twice_gives_one_history_entry();
    void groups_save_and_overwrite();
    void group_with_deleted_member();
    void group_delete();
    void no_groups();
    void templates_with_builtin_override();
    void active_template_fallbacks();
    void selection_empty_after_restart();

    // program start
    void self_check_report();
    void qt_words_in_japanese();
    void self_check_reports_fallbacks();
    void already_running_notice();
    void repr_data();
    void repr();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<ScriptedPrompter> prompter_;
};

void TestMainWindow::initTestCase() {
    qApp->setStyleSheet(mf::theme::QSS());
}

void TestMainWindow::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    store::set_data_dir(mf::platform::to_path(us(dir_->path())));
    store::load_doc(); // forget the read-only state of an earlier test
    prompter_ = std::make_unique<ScriptedPrompter>();
    QApplication::clipboard()->clear();
    mf::gui::set_import_runner([](QWidget*) { return std::optional<QString>(); }); // closed without importing
}

void TestMainWindow::cleanup() {
    mf::gui::set_import_runner({});
    prompter_.reset();
    store::hold_read_only(std::nullopt);
    store::set_data_dir(std::nullopt);
    store::load_doc();
    dir_.reset();
}

// ---- frame ---------------------------------------------------------------------

void TestMainWindow::fit_data() {
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QPoint>("top_left");
    QTest::newRow("1280 x 720") << QRect(0, 0, 1280, 720) << QSize(1240, 660) << QSize(1040, 660)
                                << QPoint(20, 30);
    QTest::newRow("600 x 400") << QRect(0, 0, 600, 400) << QSize(640, 480) << QSize(640, 480) << QPoint(0, 0);
    QTest::newRow("large, offset") << QRect(100, 50, 1920, 1080) << QSize(1380, 880) << QSize(1040, 660)
                                   << QPoint(370, 150);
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
    QVERIFY(f.top_left.has_value());
    QCOMPARE(*f.top_left, top_left);

    // Decorations: the frame is centred, not the inside.
    const gui::ScreenFit framed = gui::fit_for(available, size + QSize(20, 40));
    QCOMPARE(framed.size, size);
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
    w.fit_to(QRect(0, 0, 600, 400));
    QCOMPARE(w.size(), QSize(640, 480));
    QCOMPARE(w.minimumSize(), QSize(640, 480));
    QCOMPARE(w.pos(), QPoint(0, 0));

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
    QCOMPARE(w->lbl_title->text(), u"ミルフォナ"_s);
    QCOMPARE(w->lbl_offline->text(), u"オフライン・保存先はこのアプリの隣"_s);
    QCOMPARE(w->lbl_readonly->text(), u"読み取り専用（保存できません）"_s);
    QVERIFY(!w->lbl_readonly->isVisible());
    QCOMPARE(w->lbl_path->text(), u"保存先: "_s + QFileInfo(dir_->path()).fileName());
    QCOMPARE(shown_tip(w->lbl_path->toolTip()), data_file());
    QCOMPARE(w->centralWidget(), static_cast<QWidget*>(w->root));
    QCOMPARE(w->root->objectName(), u"root"_s);
    QCOMPARE(w->splitter->count(), 3);
    QVERIFY(!w->splitter->childrenCollapsible());
    QCOMPARE(w->panel_scroll->widget(), static_cast<QWidget*>(w->splitter));
    QCOMPARE(w->panel_layouts.size(), std::size_t(3));
    const QStringList titles = {u"① 登録 / 編集"_s, u"② 保存済みデータ"_s, u"③ 検索・選択・出力"_s};
    const QStringList tones = {u"a"_s, u"b"_s, u"c"_s};
    for (int i = 0; i < 3; ++i) {
        auto* panel = w->splitter->widget(i);
        QCOMPARE(panel->property("cls").toString(), u"panel"_s);
        QCOMPARE(panel->property("lead").toString(), i == 2 ? u"true"_s : QString());
        auto* head = qobject_cast<QLabel*>(panel->layout()->itemAt(0)->widget());
        QVERIFY(head);
        QCOMPARE(head->text(), titles[i]);
        QCOMPARE(head->property("tone").toString(), tones[i]);
    }
    if (w->lbl_logo)
        QCOMPARE(w->lbl_logo->toolTip(), u"ミルフォナ MF-72"_s);
    // The first state of every list, and nothing written by building it.
    QCOMPARE(w->lbl_saved_count->text(), u"5 件"_s);
    QCOMPARE(w->lbl_count->text(), u"0 件選択中"_s);
    QVERIFY(w->selected_ids.isEmpty());
    QCOMPARE(w->output->toPlainText(), QString());
    QCOMPARE(w->output->placeholderText(), u"ここに、選んだ相手ぶんの概要欄テキストができます"_s);
    QCOMPARE(w->lbl_stats->text(), QString());
    QCOMPARE(file_bytes(), before);
    QVERIFY(prompter_->log.empty());
    QVERIFY(activate(*w));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->ed_search));
}

void TestMainWindow::menus() {
    auto w = open_window();
    const auto menus = w->menuBar()->actions();
    QCOMPARE(menus.size(), 2);
    QCOMPARE(menus[0]->text(), u"ファイル(&F)"_s);
    QCOMPARE(menus[1]->text(), u"ヘルプ(&H)"_s);
    QStringList file;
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
    for (QAction* a : menus[1]->menu()->actions())
        help << a->text();
    const QStringList want_help = {u"使い方"_s, u"バージョン情報"_s};
    QCOMPARE(help, want_help);

    w->act_quit->trigger();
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
    QVERIFY(activate(*w));
    QAction* action = nullptr;
    for (QAction* a : w->findChildren<QAction*>())
        if (a->text() == entry)
            action = a;
    QVERIFY(action);
    QSignalSpy spy(action, &QAction::triggered);
    // From wherever the focus is: the search field, then the output box.
    for (QWidget* where : {static_cast<QWidget*>(w->ed_search), static_cast<QWidget*>(w->output)}) {
        where->setFocus();
        QTest::keyClick(where, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    }
    QCOMPARE(spy.count(), 2);
}

void TestMainWindow::density_switches_at_745_or_where_normal_does_not_fit() {
    auto w = open_window();
    const auto margins_of = [](QLayout* l) { return l->contentsMargins(); };
    const auto normal = [&] {
        QCOMPARE(w->density, MainWindow::Density::Normal);
        QCOMPARE(margins_of(w->outer_layout), QMargins(14, 10, 14, 12));
        QCOMPARE(w->outer_layout->spacing(), 10);
        for (QBoxLayout* l : w->panel_layouts) {
            QCOMPARE(margins_of(l), QMargins(12, 10, 12, 12));
            QCOMPARE(l->spacing(), 8);
        }
        QCOMPARE(w->result_list->minimumHeight(), 96);
        QCOMPARE(w->list_selected->minimumHeight(), 88);
        QCOMPARE(w->output->minimumHeight(), 120);
        QVERIFY(w->lbl_search_hint->isVisible());
    };
    const auto dense = [&] {
        QCOMPARE(w->density, MainWindow::Density::Dense);
        QCOMPARE(margins_of(w->outer_layout), QMargins(9, 6, 9, 7));
        QCOMPARE(w->outer_layout->spacing(), 6);
        for (QBoxLayout* l : w->panel_layouts) {
            QCOMPARE(margins_of(l), QMargins(9, 7, 9, 8));
            QCOMPARE(l->spacing(), 4);
        }
        QCOMPARE(w->result_list->minimumHeight(), 52);
        QCOMPARE(w->list_selected->minimumHeight(), 52);
        QCOMPARE(w->output->minimumHeight(), 76);
        QVERIFY(!w->lbl_search_hint->isVisible());
    };
    w->setMinimumSize(0, 0);                            // the screen's fit would stop the window at 660 px
    const int chrome = w->height() - w->root->height(); // the menu bar
    const auto root_height = [&](int h) {
        w->resize(w->width(), h + chrome);
        QTRY_COMPARE(w->root->height(), h);
    };
    root_height(1000);
    normal();
    QVERIFY(!w->panel_scroll->verticalScrollBar()->isVisible());
    // Dense below 745 px, and below the height that the normal spacing needs
    // with these fonts (measured while it applies), so that the panels never
    // scroll in the normal density.
    QTRY_VERIFY(w->normal_need_h > 0);
    const int edge = std::max(745, w->normal_need_h);
    root_height(edge);
    normal(); // the edge itself is not below
    QVERIFY(!w->panel_scroll->verticalScrollBar()->isVisible());
    root_height(edge - 1);
    dense();
    root_height(744);
    dense();
    // Within one density nothing is touched, even a hand-made change.
    w->outer_layout->setSpacing(1);
    root_height(600);
    QCOMPARE(w->outer_layout->spacing(), 1);
    root_height(edge + 40);
    normal();
}

void TestMainWindow::panels_fit_the_minimum_width_data() {
    QTest::addColumn<int>("height");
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
    QVERIFY(!w->panel_scroll->horizontalScrollBar()->isVisible());
    QCOMPARE(w->splitter->width(), w->panel_scroll->viewport()->width());
    for (int i = 0; i < w->splitter->count(); ++i)
        QVERIFY(w->splitter->widget(i)->width() >= w->splitter->widget(i)->minimumSizeHint().width());
}

// A run that could not take the single-instance lock reads but never
// writes: the badge shows from the start, the form cannot save, and a
// refused change says why in the lock's own words.
void TestMainWindow::run_without_lock_shows_read_only() {
    write_doc(five());
    const QByteArray before = file_bytes();
    store::hold_read_only("ほかのミルフォナが動いているかもしれません");
    auto w = open_window();
    QVERIFY(!store::is_readonly());
    QVERIFY(w->lbl_readonly->isVisible());
    QVERIFY(!child<QPushButton>(*w, "btn_save")->isEnabled());
    QCOMPARE(w->profiles().size(), five().size()); // read as usual
    w->cmb_sort->setCurrentIndex(w->cmb_sort->findData(u"created"_s));
    QCOMPARE(prompter_->log.back().title, u"いまは保存できません"_s);
    QCOMPARE(prompter_->log.back().text, u"ほかのミルフォナが動いているかもしれません"_s);
    QCOMPARE(file_bytes(), before);
}

void TestMainWindow::readonly_badge_and_refusal() {
    write_doc(five());
    const QByteArray before = file_bytes();
    SleepRecorder sleeps;
    std::unique_ptr<MainWindow> w;
    {
        FaultFs fs;
        fs.fail(FaultFs::Read, -1, "The process cannot access the file", "data.json");
        w = std::make_unique<MainWindow>();
        // The window comes up first; the warning follows.
        QVERIFY(prompter_->log.empty());
        w->show();
        QVERIFY(store::is_readonly());
        QVERIFY(w->lbl_readonly->isVisible());
        QTRY_COMPARE(prompter_->log.size(), std::size_t(1));
        QCOMPARE(prompter_->log[0].kind, u"warning"_s);
        QCOMPARE(prompter_->log[0].title, u"データの読み込み"_s);
        QCOMPARE(prompter_->log[0].text, qs(*store::last_error()));
        QCOMPARE(w->toast->text(), u"データの読み込みに問題がありました"_s);
        QCOMPARE(w->toast->property("tone").toString(), u"ng"_s);

        // A command that saves is refused; the sort choice still applies.
        w->cmb_sort->setCurrentIndex(w->cmb_sort->findData(u"created"_s));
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
        QCOMPARE(w->settings()["sortMode"].get<std::string>(), std::string("created"));

        // Saving a group is refused too and stops before its success.
        w->selected_ids = {u"x"_s};
        prompter_->texts.push_back(u"木曜"_s);
        w->save_group();
        QCOMPARE(prompter_->log.back().title, u"いまは保存できません"_s);
        QCOMPARE(w->groups().size(), std::size_t(1)); // the change stays in memory
        QCOMPARE(w->cmb_group->itemText(0), u"（まだありません）"_s);
        QVERIFY(w->toast->text() != u"組み合わせ「木曜」を保存しました"_s);

        // Copying still copies, silently; its history entry is neither
        // written nor kept.
        w->output->setPlainText(u"読み取り専用でも"_s);
        const std::size_t asked = prompter_->log.size();
        w->copy_output();
        QCOMPARE(QApplication::clipboard()->text(), u"読み取り専用でも"_s);
        QCOMPARE(w->toast->text(), u"コピーしました"_s);
        QCOMPARE(prompter_->log.size(), asked);
        QVERIFY(w->doc.history().empty());
    }
    QCOMPARE(file_bytes(), before);
    // Once the file reads again, a reload brings back its order, and the
    // chooser shows that order rather than the refused choice.
    w->reload_data();
    QVERIFY(!store::is_readonly());
    QCOMPARE(w->cmb_sort->currentData().toString(), u"name"_s);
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
    QTRY_COMPARE(prompter_->log.size(), std::size_t(1));

    // Another load (an export, say) reads the file now and clears the
    // store's read-only state; the window still holds the blank stand-in.
    fs.clear();
    store::load_doc();
    QVERIFY(!store::is_readonly());
    QVERIFY(!w->persist());
    QCOMPARE(prompter_->log.back().title, u"いまは保存できません"_s);
    QVERIFY(w->lbl_readonly->isVisible());
    w->cmb_sort->setCurrentIndex(w->cmb_sort->findData(u"recent"_s));
    QCOMPARE(prompter_->log.back().title, u"いまは保存できません"_s);
    QCOMPARE(file_bytes(), before);

    // Copying adds its entry to the held stand-in, which is not saved: the
    // entry is dropped again, the file stays as it was, nothing is asked.
    w->output->setPlainText(u"手で書いた概要欄"_s);
    const std::size_t asked = prompter_->log.size();
    w->copy_output();
    QCOMPARE(w->toast->text(), u"コピーしました"_s);
    QCOMPARE(prompter_->log.size(), asked);
    QVERIFY(w->holds_unread_stand_in());
    QVERIFY(w->doc.history().empty());
    QCOMPARE(file_bytes(), before);

    // A reload adopts the real Document; copying and saving resume and keep
    // the people.
    w->reload_data();
    QVERIFY(!w->holds_unread_stand_in());
    QCOMPARE(w->profiles().size(), std::size_t(5));
    w->output->setPlainText(u"手で書いた概要欄"_s);
    w->copy_output();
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
    QVERIFY(!w->persist());
    QCOMPARE(prompter_->log.size(), std::size_t(1));
    const auto& p = prompter_->log[0];
    QCOMPARE(p.kind, u"critical"_s);
    QCOMPARE(p.title, u"保存できませんでした"_s);
    QVERIFY(p.text.startsWith(u"データを保存できませんでした。\n\n"_s));
    QVERIFY(p.text.contains(u"No space left on device"_s));
    QVERIFY(p.text.endsWith(u"\n\n保存先: "_s + data_file()));
    QVERIFY(!QApplication::overrideCursor());
}

void TestMainWindow::failed_save_of_a_new_person_can_be_retried() {
    write_doc(five());
    auto w = open_window();
    SleepRecorder sleeps;
    child<QLineEdit>(*w, "ed_name")->setText(u"新しい人"_s);
    {
        FaultFs fs;
        fs.fail(FaultFs::Write, -1, "No space left on device", "data.json");
        profile_form(*w)->save_profile();
    }
    QCOMPARE(prompter_->log.back().title, u"保存できませんでした"_s);
    QCOMPARE(child<QLineEdit>(*w, "ed_name")->text(), u"新しい人"_s); // the form keeps the person
    QCOMPARE(w->profiles().size(), std::size_t{5});
    QCOMPARE(on_disk()["profiles"].size(), std::size_t{5});
    // Saving again adds the person once, without asking whether it is a
    // duplicate of itself.
    const std::size_t prompts = prompter_->log.size();
    profile_form(*w)->save_profile();
    QCOMPARE(prompter_->log.size(), prompts);
    const Json saved = on_disk()["profiles"];
    QCOMPARE(saved.size(), std::size_t{6});
    QCOMPARE(saved[5]["fullName"], Json("新しい人"));
    QCOMPARE(w->toast->text(), u"保存しました"_s);
}

void TestMainWindow::busy_cursor_only_while_blocking() {
    write_doc(five());
    auto w = open_window();
    QVERIFY(!QApplication::overrideCursor());
    FaultFs fs;
    QList<int> shapes;
    fs.before(FaultFs::Write, [&](const mf::platform::Path&) {
        const QCursor* c = QApplication::overrideCursor();
        shapes << (c ? int(c->shape()) : -1);
    });
    QVERIFY(w->persist());
    w->set_selected(u"pA"_s, true);
    w->copy_output();
    QVERIFY(shapes.size() >= 2);
    for (int s : shapes)
        QCOMPARE(s, int(Qt::WaitCursor));
    QVERIFY(!QApplication::overrideCursor());
}

void TestMainWindow::user_text_stays_plain() {
    const QString name = u"<img src=x>"_s;
    const QString group = u"<b>木曜</b>"_s;
    write_doc(Json::array({person("pA", us(name), "タグ")}),
              Json::array({Json{{"id", "g1"}, {"name", us(group)}, {"member_ids", Json::array({"pA"})}}}));
    auto w = open_window();
    ProfileCard* card = card_of(w->saved_list, "pA");
    QVERIFY(card);
    QCOMPARE(card->lbl_name->full_text(), name);
    QCOMPARE(shown_tip(card->lbl_name->toolTip()), name);
    w->load_group();
    QCOMPARE(w->toast->text(), u"「"_s + group + u"」を呼び出しました"_s);
    QCOMPARE(w->toast->textFormat(), Qt::PlainText);
    QCOMPARE(rows_of(w->list_selected), QStringList{u"1.  "_s + name});
    QCOMPARE(shown_tip(w->list_selected->item(0)->toolTip()), u"1.  "_s + name);
    QCOMPARE(w->cmb_group->itemText(0), group);
    prompter_->answers.push_back(false);
    w->delete_group();
    QCOMPARE(prompter_->log.back().text,
             u"組み合わせ「"_s + group + u"」を削除しますか？\n（登録した人は消えません）"_s);

    // A data folder whose name looks like markup.
    QTemporaryDir odd;
    const QString folder = odd.path() + u"/<img src=x>データ"_s;
    store::set_data_dir(mf::platform::to_path(us(folder)));
    auto w2 = open_window();
    QCOMPARE(w2->lbl_path->text(), u"保存先: <img src=x>データ"_s);
    QCOMPARE(w2->lbl_path->textFormat(), Qt::PlainText);
    // The full path, in the system's own separators throughout.
    QCOMPARE(shown_tip(w2->lbl_path->toolTip()), QDir::toNativeSeparators(folder + u"/data.json"_s));
}

void TestMainWindow::prompter_shows_plain_text() {
    prompter_.reset(); // the real dialogs
    const QString user = u"<img src=x>「<b>木曜</b>」"_s;
    QStringList seen;
    const auto inspect = [&](auto close) {
        QTimer::singleShot(0, [&seen, close] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box) {
                seen << u"no box"_s;
                return;
            }
            for (auto* l : box->findChildren<QLabel*>())
                if (!l->text().isEmpty() && l->pixmap().isNull())
                    seen << (l->textFormat() == Qt::PlainText ? u"plain:"_s : u"rich:"_s) + l->text();
            close(box);
        });
    };
    inspect([](QWidget* box) { static_cast<QMessageBox*>(box)->done(QMessageBox::No); });
    QVERIFY(!gui::prompter().question(nullptr, u"削除の確認"_s, user));
    inspect([](QWidget* box) { static_cast<QMessageBox*>(box)->done(QMessageBox::Ok); });
    gui::prompter().message(nullptr, gui::Prompter::Icon::Warning, u"題"_s, user, user);
    inspect([](QWidget* box) { static_cast<QDialog*>(box)->reject(); });
    QVERIFY(!gui::prompter().get_text(nullptr, u"題"_s, user));
    const QStringList want = {u"plain:"_s + user, u"plain:"_s + user, u"plain:"_s + user, u"plain:"_s + user};
    QCOMPARE(seen, want);
}

// ---- saved list and search -------------------------------------------------------

void TestMainWindow::card_limit_with_250_people() {
    write_doc(many(250));
    auto w = open_window();
    QCOMPARE(w->lbl_saved_count->text(), u"250 件"_s);
    const auto cards = cards_of(w->saved_list);
    QCOMPARE(cards.size(), std::size_t(200));
    QCOMPARE(w->saved_list->cards().size(), 200);
    QCOMPARE(notes_of(w->saved_list), QStringList{u"…ほか 50 件（上の検索で絞ると出ます）"_s});
    // The note comes after the cards, and the stretch stays last.
    auto* lay = w->saved_list->widget()->layout();
    QVERIFY(qobject_cast<QLabel*>(lay->itemAt(200)->widget()));
    QVERIFY(lay->itemAt(201)->spacerItem());
    QCOMPARE(lay->count(), 202);
    QCOMPARE(cards.front().name, u"配信者 000"_s);
    QCOMPARE(cards.back().name, u"配信者 199"_s);

    // The same limit for the search results.
    w->ed_search->setText(u"配信者"_s);
    w->refresh_results();
    QCOMPARE(cards_of(w->result_list).size(), std::size_t(200));
    QCOMPARE(notes_of(w->result_list), QStringList{u"…ほか 50 件（上の検索で絞ると出ます）"_s});
}

void TestMainWindow::empty_and_not_found_texts() {
    auto w = open_window();
    QCOMPARE(notes_of(w->saved_list),
             QStringList{u"保存したデータはここに並びます。左の欄から登録してください。"_s});
    QCOMPARE(w->lbl_saved_count->text(), u"0 件"_s);
    const QStringList idle = {u"検索していません。上の欄に名前かニックネームを入れてください。"_s};
    QCOMPARE(notes_of(w->result_list), idle);
    type(w->ed_search, u"だれか"_s);
    QTRY_COMPARE(notes_of(w->result_list), QStringList{u"見つかりませんでした。"_s});
    // Blank is not searching.
    w->ed_search->setText(u"\u3000 "_s);
    w->refresh_results();
    QCOMPARE(notes_of(w->result_list), idle);
}

void TestMainWindow::search_waits_for_typing_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("ids");
    QTest::newRow("part of a full name") << u"星野"_s << QStringList{u"pB"_s};
    QTest::newRow("whole nickname") << u"hikari"_s << QStringList{u"pB"_s};
    QTest::newRow("part of a nickname") << u"hika"_s << QStringList{};
    QTest::newRow("nickname or part of a name") << u"そら"_s << QStringList{u"pA"_s, u"pC"_s};
    QTest::newRow("full-width and case") << u"ＨＩＫＡＲＩ"_s << QStringList{u"pB"_s};
    QTest::newRow("two of one family") << u"山田"_s << QStringList{u"pD"_s, u"pE"_s};
}

void TestMainWindow::search_waits_for_typing() {
    QFETCH(QString, query);
    QFETCH(QStringList, ids);
    write_doc(five());
    auto w = open_window();
    const QStringList before = notes_of(w->result_list);
    type(w->ed_search, query);
    // Nothing happens while the user may still be typing.
    QVERIFY(w->search_timer->isActive());
    QCOMPARE(w->search_timer->interval(), 160);
    QCOMPARE(notes_of(w->result_list), before);
    QTRY_VERIFY(!w->search_timer->isActive());
    const QStringList shown = ids_of(cards_of(w->result_list));
    QCOMPARE(sorted(shown), ids);
    QCOMPARE(shown, by_name(model::search(w->profiles(), us(query)))); // by name, whatever the saved order
    if (ids.isEmpty())
        QCOMPARE(notes_of(w->result_list), QStringList{u"見つかりませんでした。"_s});
    QCOMPARE(w->result_list->cards().size(), ids.size());

    // The clear button empties the field and refreshes at once; the
    // field's own clear icon goes with the text.
    auto* icon = w->ed_search->findChild<QToolButton*>();
    QVERIFY(icon);
    QTRY_COMPARE(icon->property("opacity").toReal(), 1.0);
    QTest::mouseClick(w->btn_search_clear, Qt::LeftButton);
    QVERIFY(w->ed_search->text().isEmpty());
    QVERIFY(!w->search_timer->isActive());
    QTRY_COMPARE(icon->property("opacity").toReal(), 0.0);
    QCOMPARE(notes_of(w->result_list),
             QStringList{u"検索していません。上の欄に名前かニックネームを入れてください。"_s});
}

void TestMainWindow::duplicate_warnings() {
    write_doc(Json::array({person("p1", "星野 光", "", "https://www.youtube.com/@same"),
                           person("p2", "月城 空", "", "https://www.youtube.com/@same"),
                           person("p3", "青木 海", "うみ"), person("p4", "青木 海", "かい")}));
    auto w = open_window();
    const auto warn_of = [&](const char* id) {
        ProfileCard* c = card_of(w->saved_list, id);
        return c && c->lbl_warn ? c->lbl_warn->full_text() : QString();
    };
    QCOMPARE(warn_of("p1"), dup_warning("同じ配信URL"));
    QCOMPARE(warn_of("p2"), dup_warning("同じ配信URL"));
    QCOMPARE(warn_of("p3"), dup_warning("同じ名前"));
    QCOMPARE(warn_of("p4"), dup_warning("同じ名前"));
    // Results carry the same warnings.
    w->ed_search->setText(u"星野"_s);
    w->refresh_results();
    ProfileCard* r = card_of(w->result_list, "p1");
    QVERIFY(r && r->lbl_warn);
    QCOMPARE(r->lbl_warn->full_text(), dup_warning("同じ配信URL"));
    // A person of their own has none.
    edit_held(*w, [](Json& d) { d["profiles"][1]["streamUrl"] = "https://www.twitch.tv/other"; });
    w->refresh_all();
    QCOMPARE(warn_of("p1"), QString());
    QCOMPARE(warn_of("p2"), QString());
}

void TestMainWindow::sort_mode_survives_restart() {
    write_doc(
        Json::array({person("pW", "渡辺 わたる"), person("pA", "阿部 あや"), person("pK", "加藤 かい")}));
    QStringList by_name;
    {
        auto w = open_window();
        by_name = ids_of(cards_of(w->saved_list));
        QCOMPARE(w->cmb_sort->currentData().toString(), u"name"_s);
        const QStringList modes = {u"五十音順"_s, u"登録順"_s, u"新しい順"_s};
        QCOMPARE(combo_texts(w->cmb_sort), modes);
        w->cmb_sort->setCurrentIndex(w->cmb_sort->findData(u"recent"_s));
        QCOMPARE(ids_of(cards_of(w->saved_list)), (QStringList{u"pK"_s, u"pA"_s, u"pW"_s}));
        w->cmb_sort->setCurrentIndex(w->cmb_sort->findData(u"created"_s));
        QCOMPARE(ids_of(cards_of(w->saved_list)), (QStringList{u"pW"_s, u"pA"_s, u"pK"_s}));
        QVERIFY(prompter_->log.empty());
    }
    QCOMPARE(on_disk()["settings"]["sortMode"].get<std::string>(), std::string("created"));
    auto again = open_window();
    QCOMPARE(again->cmb_sort->currentData().toString(), u"created"_s);
    QCOMPARE(ids_of(cards_of(again->saved_list)), (QStringList{u"pW"_s, u"pA"_s, u"pK"_s}));
    QVERIFY(by_name != ids_of(cards_of(again->saved_list)));
}

void TestMainWindow::unknown_sort_mode() {
    write_doc(Json::array({person("pW", "わたなべ わたる"), person("pA", "あべ あや")}), Json::array(),
              Json{{"sortMode", "zzz"}});
    const QByteArray before = file_bytes();
    auto w = open_window();
    QCOMPARE(w->cmb_sort->currentIndex(), 0);
    QCOMPARE(ids_of(cards_of(w->saved_list)), (QStringList{u"pA"_s, u"pW"_s}));
    QCOMPARE(file_bytes(), before); // setting the chooser at build time saves nothing
}

void TestMainWindow::reused_cards_match_a_rebuild() {
    write_doc(many(40));
    auto w = open_window();
    const auto expect = [&](const gui::CardList* list, const Json& shown) {
        std::vector<CardView> want;
        const Json& all = w->profiles();
        for (std::size_t i = 0; i < std::min<std::size_t>(shown.size(), gui::CARD_LIMIT); ++i) {
            const Json& p = shown[i];
            const auto hits = model::duplicate_hits(p, all, p["id"].get<std::string>()); // no index
            want.push_back({qs(p["id"].get<std::string>()), qs(model::display_name(p)),
                            qs(model::summary_line(p)),
                            hits.empty() ? QString() : dup_warning(hits.front().reason.c_str()),
                            w->selected_ids.contains(qs(p["id"].get<std::string>()))});
        }
        QCOMPARE(cards_of(list), want);
        QCOMPARE(list->cards().size(), qsizetype(want.size()));
        for (const CardView& c : want)
            QCOMPARE(list->cards().value(c.id)->profile_id, c.id);
        // Every card in the layout is shown; spares are hidden and unlisted.
        for (ProfileCard* spare : list->spares()) {
            QVERIFY(spare->isHidden());
            QVERIFY(list->widget()->layout()->indexOf(spare) < 0);
        }
    };
    const auto check_both = [&] {
        const std::string mode = w->settings()["sortMode"].get<std::string>();
        expect(w->saved_list, model::sorted_profiles(w->profiles(), mode));
        expect(w->result_list,
               model::sorted_profiles(model::search(w->profiles(), us(w->ed_search->text())), "name"));
    };

    w->set_selected(u"p0000003"_s, true);
    w->ed_search->setText(u"配信者 01"_s);
    w->refresh_results();
    check_both();

    // Renamed, removed, added, new duplicates, new order, another query.
    edit_held(*w, [](Json& d) {
        Json& people = d["profiles"];
        people[3]["fullName"] = "改名 さん";
        people[5]["streamUrl"] = people[7]["streamUrl"];
        people.erase(people.begin() + 10);
        people.push_back(person("pNEW", "新人 さん", "しんじん"));
    });
    w->doc.set_sort_order(mf::document::SortOrder::Recent);
    w->set_selected(u"p0000007"_s, true);
    w->ed_search->setText(u"配信者 0"_s);
    w->refresh_all();
    check_both();
    w->ed_search->setText(u"さん"_s);
    w->refresh_results();
    check_both();
    w->ed_search->setText(u"配信者"_s);
    w->refresh_results();
    check_both();

    // A reused card answers for the person it shows now.
    const auto shown = cards_of(w->result_list);
    auto* card = w->result_list->cards().value(shown[4].id);
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(6, 6));
    QVERIFY(w->selected_ids.contains(shown[4].id));
    QCOMPARE(card->property("sel").toString(), u"true"_s);
}

// ---- selection and output ---------------------------------------------------------

void TestMainWindow::card_click_toggles() {
    write_doc(five());
    auto w = open_window();
    w->ed_search->setText(u"星野"_s);
    w->refresh_results();
    ProfileCard* saved = card_of(w->saved_list, "pB");
    ProfileCard* result = card_of(w->result_list, "pB");
    QVERIFY(saved && result);
    QTest::mouseClick(saved, Qt::LeftButton, {}, QPoint(6, 6));
    QCOMPARE(w->selected_ids, QStringList{u"pB"_s});
    QCOMPARE(saved->property("sel").toString(), u"true"_s);
    QCOMPARE(result->property("sel").toString(), u"true"_s);
    QCOMPARE(w->lbl_count->text(), u"1 件選択中"_s);
    QVERIFY(w->output->toPlainText().startsWith(u"星野 光\n"_s));
    QVERIFY(w->btn_remove_one->isEnabled());
    // The select button of the result card toggles back.
    QTest::mouseClick(result->btn_sel, Qt::LeftButton);
    QVERIFY(w->selected_ids.isEmpty());
    QCOMPARE(saved->property("sel").toString(), u"false"_s);
    QCOMPARE(w->output->toPlainText(), QString());
    // Selecting twice changes nothing.
    w->set_selected(u"pA"_s, true);
    w->set_selected(u"pA"_s, true);
    QCOMPARE(w->selected_ids, QStringList{u"pA"_s});
    QVERIFY(prompter_->log.empty());
}

void TestMainWindow::reorder_by_keys() {
    write_doc(five());
    auto w = open_window();
    for (const char* id : {"pA", "pB", "pC"})
        w->set_selected(QString::fromLatin1(id), true);
    QVERIFY(activate(*w));
    w->list_selected->setFocus();
    w->list_selected->setCurrentRow(2);
    QTest::keyClick(w->list_selected, Qt::Key_Up, Qt::ControlModifier);
    QTest::keyClick(w->list_selected, Qt::Key_Up, Qt::ControlModifier);
    const QStringList rows = {u"1.  月城 そら"_s, u"2.  青木 空"_s, u"3.  星野 光"_s};
    QCOMPARE(rows_of(w->list_selected), rows);
    QCOMPARE(w->selected_ids, (QStringList{u"pC"_s, u"pA"_s, u"pB"_s}));
    QCOMPARE(w->list_selected->currentRow(), 0);
    const QString out = w->output->toPlainText();
    QVERIFY(out.indexOf(u"月城 そら"_s) < out.indexOf(u"青木 空"_s));
    QVERIFY(out.indexOf(u"青木 空"_s) < out.indexOf(u"星野 光"_s));
    // No move past either end.
    QTest::keyClick(w->list_selected, Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(w->selected_ids, (QStringList{u"pC"_s, u"pA"_s, u"pB"_s}));
    w->list_selected->setCurrentRow(2);
    QTest::keyClick(w->list_selected, Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(w->selected_ids, (QStringList{u"pC"_s, u"pA"_s, u"pB"_s}));
    QTest::keyClick(w->list_selected, Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(w->selected_ids, (QStringList{u"pC"_s, u"pB"_s, u"pA"_s}));
    QCOMPARE(w->list_selected->currentRow(), 1);
    // Out-of-range moves from outside are clamped or ignored.
    w->move_selected(0, 99);
    QCOMPARE(w->selected_ids, (QStringList{u"pB"_s, u"pA"_s, u"pC"_s}));
    w->move_selected(7, 0);
    QCOMPARE(w->selected_ids, (QStringList{u"pB"_s, u"pA"_s, u"pC"_s}));
}

void TestMainWindow::reorder_by_drag() {
    write_doc(five());
    auto w = open_window();
    for (const char* id : {"pA", "pB", "pC"})
        w->set_selected(QString::fromLatin1(id), true);
    w->list_selected->setCurrentRow(2);
    // Qt hands a drop only to the widget that took the drag's entry, which a
    // synthetic drag never is; the list's own drop handling is tested with
    // the kit, and here the window answers the move it reports.
    emit w->list_selected->reordered(2, 0);
    QCOMPARE(w->selected_ids, (QStringList{u"pC"_s, u"pA"_s, u"pB"_s}));
    QCOMPARE(rows_of(w->list_selected),
             (QStringList{u"1.  月城 そら"_s, u"2.  青木 空"_s, u"3.  星野 光"_s}));
    QCOMPARE(w->list_selected->currentRow(), 0);
    const QString out = w->output->toPlainText();
    QVERIFY(out.indexOf(u"月城 そら"_s) < out.indexOf(u"青木 空"_s));
    emit w->list_selected->reordered(0, 2);
    QCOMPARE(w->selected_ids, (QStringList{u"pA"_s, u"pB"_s, u"pC"_s}));
    QCOMPARE(w->list_selected->currentRow(), 2);
}

void TestMainWindow::remove_by_delete_and_double_click() {
    write_doc(five());
    auto w = open_window();
    w->ed_search->setText(u"そら"_s);
    w->refresh_results();
    for (const char* id : {"pA", "pB", "pC"})
        w->set_selected(QString::fromLatin1(id), true);
    QVERIFY(activate(*w));
    w->list_selected->setFocus();
    w->list_selected->setCurrentRow(0);
    QTest::keyClick(w->list_selected, Qt::Key_Delete);
    QCOMPARE(w->selected_ids, (QStringList{u"pB"_s, u"pC"_s}));
    QCOMPARE(card_of(w->saved_list, "pA")->property("sel").toString(), u"false"_s);
    QCOMPARE(card_of(w->result_list, "pA")->property("sel").toString(), u"false"_s);
    QCOMPARE(rows_of(w->list_selected), (QStringList{u"1.  星野 光"_s, u"2.  月城 そら"_s}));

    QTRY_VERIFY(w->list_selected->visualItemRect(w->list_selected->item(1)).height() > 0);
    w->list_selected->scrollToItem(w->list_selected->item(1));
    const QRect second = w->list_selected->visualItemRect(w->list_selected->item(1));
    QTest::mouseClick(w->list_selected->viewport(), Qt::LeftButton, {}, second.center()); // as a hand does
    QTest::mouseDClick(w->list_selected->viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(w->selected_ids, QStringList{u"pB"_s});
    QCOMPARE(card_of(w->result_list, "pC")->property("sel").toString(), u"false"_s);
}

void TestMainWindow::remove_current_needs_a_row() {
    write_doc(five());
    auto w = open_window();
    QVERIFY(!w->btn_remove_one->isEnabled());
    w->set_selected(u"pA"_s, true);
    w->set_selected(u"pB"_s, true);
    QVERIFY(w->btn_remove_one->isEnabled());
    w->list_selected->setCurrentRow(-1);
    QTest::mouseClick(w->btn_remove_one, Qt::LeftButton);
    QCOMPARE(w->toast->text(), u"外したい人を選択済みの一覧で選んでください"_s);
    QCOMPARE(w->toast->property("tone").toString(), u"ng"_s);
    QCOMPARE(w->selected_ids.size(), 2);
    w->list_selected->setCurrentRow(1);
    QTest::mouseClick(w->btn_remove_one, Qt::LeftButton);
    QCOMPARE(w->selected_ids, QStringList{u"pA"_s});
}

void TestMainWindow::search_enter_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<QString>("tone");
    QTest::addColumn<QString>("field");
    QTest::newRow("shared nickname, document order")
        << u"そら"_s << QStringList{} << QStringList{u"pA"_s, u"pC"_s} << u"2 件を自動選択しました"_s
        << u"ok"_s << QString();
    QTest::newRow("nickname after folding") << u" ＨＩＫＡＲＩ "_s << QStringList{} << QStringList{u"pB"_s}
                                            << u"1 件を自動選択しました"_s << u"ok"_s << QString();
    QTest::newRow("one full name, no nickname")
        << u"星野"_s << QStringList{u"pD"_s} << QStringList{u"pD"_s, u"pB"_s} << u"1 件を自動選択しました"_s
        << u"ok"_s << QString();
    QTest::newRow("two full names") << u"山田"_s << QStringList{} << QStringList{}
                                    << u"ニックネームの完全一致が見つかりませんでした"_s << u"ng"_s
                                    << u"山田"_s;
    QTest::newRow("nothing at all") << u"だれも"_s << QStringList{} << QStringList{}
                                    << u"ニックネームの完全一致が見つかりませんでした"_s << u"ng"_s
                                    << u"だれも"_s;
    QTest::newRow("already selected") << u"hikari"_s << QStringList{u"pB"_s} << QStringList{u"pB"_s}
                                      << u"すでに選ばれています"_s << u"info"_s << QString();
}

void TestMainWindow::search_enter() {
    QFETCH(QString, query);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(QString, toast);
    QFETCH(QString, tone);
    QFETCH(QString, field);
    write_doc(five());
    auto w = open_window();
    for (const QString& id : before)
        w->set_selected(id, true);
    QVERIFY(activate(*w));
    w->ed_search->setFocus();
    type(w->ed_search, query);
    QTest::keyClick(w->ed_search, Qt::Key_Return);
    QCOMPARE(w->selected_ids, after);
    QCOMPARE(w->toast->text(), toast);
    QCOMPARE(w->toast->property("tone").toString(), tone);
    QCOMPARE(w->ed_search->text(), field);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->ed_search));
    for (const QString& id : after)
        QCOMPARE(w->saved_list->cards().value(id)->property("sel").toString(), u"true"_s);
    QCOMPARE(w->list_selected->count(), after.size());
    if (field.isEmpty()) // the search was cleared and refreshed at once
        QCOMPARE(notes_of(w->result_list),
                 QStringList{u"検索していません。上の欄に名前かニックネームを入れてください。"_s});
}

void TestMainWindow::select_all_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("toast");
    // `after` lists who is selected; the new ones follow in name order.
    QTest::newRow("everyone after those chosen")
        << QString() << QStringList{u"pB"_s} << QStringList{u"pB"_s, u"pA"_s, u"pC"_s, u"pD"_s, u"pE"_s}
        << u"4 人を選びました"_s;
    QTest::newRow("the hits only") << u"山田"_s << QStringList{} << QStringList{u"pD"_s, u"pE"_s}
                                   << u"2 人を選びました"_s;
    QTest::newRow("nothing new") << u"星野"_s << QStringList{u"pB"_s} << QStringList{u"pB"_s}
                                 << u"追加はありません"_s;
}

void TestMainWindow::select_all() {
    QFETCH(QString, query);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(QString, toast);
    write_doc(five());
    auto w = open_window();
    for (const QString& id : before)
        w->set_selected(id, true);
    w->ed_search->setText(query);
    QTest::mouseClick(w->btn_select_all, Qt::LeftButton);
    QStringList want = before;
    for (const QString& id : by_name(w->profiles()))
        if (after.contains(id) && !want.contains(id))
            want << id;
    QCOMPARE(w->selected_ids, want);
    QCOMPARE(w->selected_ids.size(), after.size());
    QCOMPARE(w->toast->text(), toast);
    QCOMPARE(w->toast->property("tone").toString(), u"info"_s);
    QVERIFY(w->ed_search->text().isEmpty());
    for (const QString& id : after)
        QCOMPARE(w->saved_list->cards().value(id)->property("sel").toString(), u"true"_s);
}

void TestMainWindow::deselect_all() {
    write_doc(five());
    auto w = open_window();
    w->set_selected(u"pA"_s, true);
    w->set_selected(u"pB"_s, true);
    w->ed_search->setText(u"青木"_s);
    w->refresh_results();
    QTest::mouseClick(w->btn_deselect_all, Qt::LeftButton);
    QVERIFY(w->selected_ids.isEmpty());
    QVERIFY(w->ed_search->text().isEmpty());
    QCOMPARE(w->toast->text(), u"選択を解除しました"_s);
    QCOMPARE(w->list_selected->count(), 0);
    QCOMPARE(w->output->toPlainText(), QString());
    for (ProfileCard* c : w->saved_list->cards())
        QCOMPARE(c->property("sel").toString(), u"false"_s);
}

void TestMainWindow::output_and_statistics() {
    write_doc(five());
    auto w = open_window();
    QCOMPARE(w->lbl_stats->text(), QString());
    w->set_selected(u"pB"_s, true);
    const QString rendered = w->output->toPlainText();
    QCOMPARE(rendered, qs(model::render_output(Json::array({w->profiles()[1]}), w->active_template())));
    QCOMPARE(w->lbl_stats->text(), u"1 人 / "_s + qs(model::output_stats(us(rendered))));
    // The user's own touch-ups are counted...
    QVERIFY(activate(*w));
    w->output->setFocus();
    w->output->moveCursor(QTextCursor::End);
    type(w->output, u"追記"_s);
    QCOMPARE(w->lbl_stats->text(), u"1 人 / "_s + qs(model::output_stats(us(rendered + u"追記"_s))));
    // ...and replaced by the next render.
    w->set_selected(u"pA"_s, true);
    QVERIFY(!w->output->toPlainText().contains(u"追記"_s));
    QVERIFY(w->lbl_stats->text().startsWith(u"2 人 / "_s));
    // Past the site's limit the statistics say so.
    const QString long_text(5001, u'あ');
    QWidget* panel = w->output->parentWidget();
    QApplication::processEvents();
    const int panel_min = panel->minimumSizeHint().width();
    w->output->setPlainText(long_text);
    QCOMPARE(w->lbl_stats->text(), u"2 人 / "_s + qs(model::output_stats(us(long_text))));
    QVERIFY(model::output_stats(us(long_text)) != model::output_stats("あ"));
    // The long note wraps beside the copy button; the panel keeps its width.
    QApplication::processEvents(); // nested layouts measure again on their layout request
    QCOMPARE(panel->minimumSizeHint().width(), panel_min);
    w->deselect_all();
    QCOMPARE(w->output->toPlainText(), QString());
    QCOMPARE(w->lbl_stats->text(), QString());
    QVERIFY(!w->btn_remove_one->isEnabled());
}

void TestMainWindow::copy_twice_gives_one_history_entry() {
    write_doc(five());
    auto w = open_window();
    // Nothing to copy: the clipboard stays as it was.
    QApplication::clipboard()->setText(u"前の内容"_s);
    w->copy_output();
    QCOMPARE(w->toast->text(), u"コピーする内容がありません"_s);
    QCOMPARE(w->toast->property("tone").toString(), u"ng"_s);
    QCOMPARE(QApplication::clipboard()->text(), u"前の内容"_s);

    w->set_selected(u"pA"_s, true);
    w->set_selected(u"pB"_s, true);
    const QString text = w->output->toPlainText();
    QVERIFY(activate(*w));
    QTest::keyClick(w.get(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE(QApplication::clipboard()->text(), text); // a shortcut clicks the button animated
    QCOMPARE(w->toast->text(), u"コピーしました"_s);
    QCOMPARE(w->toast->property("tone").toString(), u"ok"_s);
    w->toast->hide();
    QTest::mouseClick(w->btn_copy, Qt::LeftButton);
    QCOMPARE(w->toast->text(), u"コピーしました"_s);
    QVERIFY(w->toast->isVisible());
    const Json history = on_disk()["history"];
    QCOMPARE(history.size(), std::size_t(1));
    QCOMPARE(qs(history[0]["text"].get<std::string>()), text);
    QCOMPARE(history[0]["count"].get<long long>(), 2LL);
    // The window holds the entry, so its next save keeps it.
    QCOMPARE(w->doc.history().size(), std::size_t(1));
    QVERIFY(w->persist());
    QCOMPARE(on_disk()["history"].size(), std::size_t(1));
    QVERIFY(prompter_->log.empty());
}

void TestMainWindow::groups_save_and_overwrite() {
    write_doc(five(),
              Json::array({Json{{"id", "g0000001"}, {"name", "木曜コラボ"}, {"member_ids", {"pE"}}}}));
    auto w = open_window();
    // Nothing selected: no question at all.
    QTest::mouseClick(w->btn_group_save, Qt::LeftButton);
    QCOMPARE(w->toast->text(), u"先に人を選んでください"_s);
    QVERIFY(prompter_->log.empty());

    w->set_selected(u"pC"_s, true);
    w->set_selected(u"pA"_s, true);
    prompter_->texts.push_back(u"  木曜コラボ\u3000"_s);
    QTest::mouseClick(w->btn_group_save, Qt::LeftButton);
    QCOMPARE(prompter_->log.size(), std::size_t(1));
    QCOMPARE(prompter_->log[0].kind, u"text"_s);
    QCOMPARE(prompter_->log[0].title, u"組み合わせを保存"_s);
    QCOMPARE(prompter_->log[0].text, u"名前を付けてください（例：木曜コラボ）:"_s);
    Json groups = on_disk()["groups"];
    QCOMPARE(groups.size(), std::size_t(1));
    QCOMPARE(groups[0]["member_ids"], Json::array({"pC", "pA"}));
    QCOMPARE(w->toast->text(), u"組み合わせ「木曜コラボ」を保存しました"_s);

    prompter_->texts.push_back(u"週末"_s);
    QTest::mouseClick(w->btn_group_save, Qt::LeftButton);
    groups = on_disk()["groups"];
    QCOMPARE(groups.size(), std::size_t(2));
    QCOMPARE(groups[1]["name"].get<std::string>(), std::string("週末"));
    const std::string id = groups[1]["id"].get<std::string>();
    QVERIFY(id.size() == 8 && id[0] == 'g' && id != "g0000001");
    QCOMPARE(combo_texts(w->cmb_group), (QStringList{u"木曜コラボ"_s, u"週末"_s}));
    QCOMPARE(w->cmb_group->currentText(), u"週末"_s);

    // Cancelled or blank: nothing.
    prompter_->texts.push_back(std::nullopt);
    prompter_->texts.push_back(u" \u3000"_s);
    const QByteArray before = file_bytes();
    w->save_group();
    w->save_group();
    QCOMPARE(file_bytes(), before);
    QCOMPARE(prompter_->log.size(), std::size_t(4));
}

void TestMainWindow::group_with_deleted_member() {
    write_doc(
        five(),
        Json::array({Json{{"id", "g1"}, {"name", "木曜コラボ"}, {"member_ids", {"pC", "pGone", "pA"}}}}));
    auto w = open_window();
    w->set_selected(u"pE"_s, true);
    QVERIFY(w->btn_group_load->isEnabled());
    QTest::mouseClick(w->btn_group_load, Qt::LeftButton);
    QCOMPARE(w->selected_ids, (QStringList{u"pC"_s, u"pA"_s}));
    QCOMPARE(w->toast->text(), u"「木曜コラボ」を呼び出しました（消された人 1 件は飛ばしました）"_s);
    QCOMPARE(w->toast->property("tone").toString(), u"ok"_s);
    QCOMPARE(card_of(w->saved_list, "pE")->property("sel").toString(), u"false"_s);
    QCOMPARE(card_of(w->saved_list, "pC")->property("sel").toString(), u"true"_s);
    QCOMPARE(on_disk()["groups"][0]["member_ids"].size(), std::size_t(3)); // the group is kept as it was
    QVERIFY(prompter_->log.empty());
}

void TestMainWindow::group_delete() {
    write_doc(five(), Json::array({Json{{"id", "g1"}, {"name", "木曜コラボ"}, {"member_ids", {"pA"}}},
                                   Json{{"id", "g2"}, {"name", "週末"}, {"member_ids", {"pB"}}}}));
    auto w = open_window();
    w->cmb_group->setCurrentIndex(1);
    // Deleting a person refills the chooser: the chosen group stays chosen.
    prompter_->answers.push_back(true);
    profile_form(*w)->delete_profile(u"pE"_s);
    QCOMPARE(on_disk()["profiles"].size(), std::size_t{4});
    QCOMPARE(w->cmb_group->currentText(), u"週末"_s);
    QTest::mouseClick(w->btn_group_load, Qt::LeftButton);
    QCOMPARE(w->selected_ids, QStringList{u"pB"_s});

    prompter_->answers.push_back(false);
    QTest::mouseClick(w->btn_group_delete, Qt::LeftButton);
    QCOMPARE(prompter_->log.back().kind, u"question"_s);
    QCOMPARE(prompter_->log.back().title, u"削除の確認"_s);
    QCOMPARE(prompter_->log.back().text, u"組み合わせ「週末」を削除しますか？\n（登録した人は消えません）"_s);
    QCOMPARE(on_disk()["groups"].size(), std::size_t(2));
    prompter_->answers.push_back(true);
    QTest::mouseClick(w->btn_group_delete, Qt::LeftButton);
    QCOMPARE(on_disk()["groups"].size(), std::size_t(1));
    QCOMPARE(combo_texts(w->cmb_group), QStringList{u"木曜コラボ"_s});
    QCOMPARE(w->toast->text(), u"組み合わせを削除しました"_s);
}

void TestMainWindow::no_groups() {
    write_doc(five());
    auto w = open_window();
    QCOMPARE(combo_texts(w->cmb_group), QStringList{u"（まだありません）"_s});
    QVERIFY(!w->btn_group_load->isEnabled());
    QVERIFY(!w->btn_group_delete->isEnabled());
    QVERIFY(w->btn_group_save->isEnabled());
    w->load_group();
    w->delete_group();
    QVERIFY(w->selected_ids.isEmpty());
    QVERIFY(prompter_->log.empty());
}

void TestMainWindow::templates_with_builtin_override() {
#if !MF_WITH_TEXT_GENERATION
    QSKIP("needs the built-in templates and link rules of the text-generation components");
#endif
    const Json builtins = model::builtin_templates();
    QCOMPARE(builtins.size(), std::size_t(12));
    const std::string default_id = model::DEFAULT_TEMPLATE()["id"].get<std::string>();
    const std::string second_id = builtins[1]["id"].get<std::string>();
    {
        write_doc(five());
        auto w = open_window();
        QStringList names;
        for (const Json& t : builtins)
            names << qs(t["name"].get<std::string>());
        QCOMPARE(combo_texts(w->cmb_template), names);
        QCOMPARE(w->cmb_template->currentData().toString(), qs(default_id));
    }
    Json mine = {{"id", second_id},           {"name", "私の書式"}, {"header", ""},
                 {"block", "{nickname}!!\n"}, {"footer", ""},       {"link_format", "{label}: {url}"}};
    Json other = {{"id", "t0000001"},        {"name", "自作"}, {"header", ""},
                  {"block", "{fullName}\n"}, {"footer", ""},   {"link_format", "{label}: {url}"}};
    write_doc(five(), Json::array(), Json{{"activeTemplateId", second_id}}, Json::array({other, mine}));
    auto w = open_window();
    QCOMPARE(w->cmb_template->count(), 13);
    QCOMPARE(w->cmb_template->itemText(1), u"私の書式"_s);
    QCOMPARE(w->cmb_template->itemText(12), u"自作"_s);
    QCOMPARE(w->cmb_template->currentIndex(), 1);
    w->set_selected(u"pB"_s, true);
    QCOMPARE(w->output->toPlainText(), u"Hikari!!\n"_s);
    QCOMPARE(w->user_templates().size(), std::size_t(2));

    // Held in memory only: a template without an id is left out, a later one
    // with an id already listed takes its place.
    Json unnamed = other;
    unnamed.erase("id");
    Json again = other;
    again["name"] = "";
    edit_held(*w, [&](Json& d) { d["templates"] = Json::array({other, unnamed, again, mine}); });
    w->refresh_templates();
    QCOMPARE(w->cmb_template->count(), 13);
    QCOMPARE(w->cmb_template->itemText(12), u"名称未設定"_s);
    QCOMPARE(w->user_templates().size(), std::size_t(3));
}

void TestMainWindow::active_template_fallbacks() {
#if !MF_WITH_TEXT_GENERATION
    QSKIP("needs the built-in templates and link rules of the text-generation components");
#endif
    write_doc(five(), Json::array(), Json{{"activeTemplateId", "t-gone"}});
    const QByteArray before = file_bytes();
    auto w = open_window();
    QCOMPARE(w->cmb_template->currentIndex(), 0);
    QCOMPARE(w->active_template()["id"], model::builtin_templates()[0]["id"]);
    QCOMPARE(file_bytes(), before); // refilling never saves
    // Without any setting the default template is chosen.
    edit_held(*w, [](Json& d) { d["settings"].erase("activeTemplateId"); });
    w->refresh_templates();
    QCOMPARE(w->cmb_template->currentData().toString(),
             qs(model::DEFAULT_TEMPLATE()["id"].get<std::string>()));
    // With an empty chooser the setting decides, and an unknown one gives the default.
    w->cmb_template->clear();
    w->doc.set_active_template(model::builtin_templates()[2]["id"].get<std::string>());
    QCOMPARE(w->active_template()["id"], model::builtin_templates()[2]["id"]);
    w->doc.set_active_template("t-gone");
    QCOMPARE(w->active_template(), model::DEFAULT_TEMPLATE());
}

void TestMainWindow::selection_empty_after_restart() {
#if !MF_WITH_TEXT_GENERATION
    QSKIP("needs the built-in templates and link rules of the text-generation components");
#endif
    write_doc(five(), Json::array({Json{{"id", "g1"}, {"name", "木曜コラボ"}, {"member_ids", {"pA"}}}}),
              Json{{"activeTemplateId", model::builtin_templates()[3]["id"]}});
    {
        auto w = open_window();
        w->set_selected(u"pA"_s, true);
        w->set_selected(u"pB"_s, true);
        QVERIFY(w->persist());
    }
    auto w = open_window();
    QVERIFY(w->selected_ids.isEmpty());
    QCOMPARE(w->cmb_group->currentText(), u"木曜コラボ"_s);
    QCOMPARE(w->cmb_template->currentIndex(), 3);
}

// ---- program start -------------------------------------------------------------------

void TestMainWindow::qt_words_in_japanese() {
    QVERIFY(gui::install_qt_translation(*qApp, {dir_->path()}));
    const auto cleanup = qScopeGuard([] {
        for (QTranslator* t : qApp->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
    });
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"キャンセル"_s);
    QMessageBox box(QMessageBox::Question, u"t"_s, u"x"_s, QMessageBox::Yes | QMessageBox::No);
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
    QVERIFY(w.isVisible());
}

void TestMainWindow::self_check_reports_fallbacks() {
    // A template component that fails: the facade falls back and says so.
    mf::Component broken;
    broken.module = "features/template";
    broken.entries["render_output"] = [](const Json&) -> Json { throw std::runtime_error("壊れています"); };
    model::set_components(&broken, model::builtin_platform_component());
    const auto restore = qScopeGuard([] {
        model::set_components(model::builtin_template_component(), model::builtin_platform_component());
    });
    MainWindow w;
    const gui::CheckReport r = gui::self_check(w);
    QCOMPARE(r.status, 1);
    QVERIFY(r.lines.size() >= 2);
    QVERIFY(r.lines[0].startsWith(u"起動できました（データ 0 件 / 書式 "_s));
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
    QVERIFY(timer);
    QVERIFY(timer->isSingleShot());
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 15000);
    // The timer closes the box by itself.
    timer->start(20);
    QElapsedTimer clock;
    clock.start();
    box.exec();
    QVERIFY(clock.elapsed() < 14000);
    QVERIFY(!box.isVisible());
}

void TestMainWindow::repr_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("lines") << u"検査 太郎\nYouTube: x\n\n"_s << u"'検査 太郎\\nYouTube: x\\n\\n'"_s;
    QTest::newRow("quote and backslash") << u"it's a\\b\t"_s << u"'it\\'s a\\\\b\\t'"_s;
    QTest::newRow("empty") << QString() << u"''"_s;
}

void TestMainWindow::repr() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(gui::repr(text), shown);
}

// ---- profile form and commands ----------------------------------------------------

void TestMainWindow::form_enter_chain() {
    auto w = open_window();
    QVERIFY(activate(*w));
    child<QLineEdit>(*w, "ed_name")->setFocus();
    child<QLineEdit>(*w, "ed_nick")->setText(u"タロウ"_s);
    QTest::keyClick(child<QLineEdit>(*w, "ed_name"), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(child<QLineEdit>(*w, "ed_nick")));
    QCOMPARE(child<QLineEdit>(*w, "ed_nick")->selectedText(), u"タロウ"_s);
    // Enter in the X field saves when there are no link rows: nothing to save yet.
    QTest::keyClick(child<QLineEdit>(*w, "ed_x"), Qt::Key_Return);
    QCOMPARE(prompter_->log.back().title, u"保存できません"_s);
    QCOMPARE(prompter_->log.back().text, u"フルネームは必須です"_s);
    // With two link rows the X field moves on, and the last URL field saves.
    profile_form(*w)->add_link_row();
    profile_form(*w)->add_link_row();
    QTest::keyClick(child<QLineEdit>(*w, "ed_x"), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(profile_form(*w)->link_rows()[0]->ed_label));
    child<QLineEdit>(*w, "ed_name")->setText(u"山田 太郎"_s);
    // Saving by Enter cleans the link as leaving the field would.
    const QString pasted = u" <https://taro.booth.pm/?utm_source=x> "_s;
    profile_form(*w)->link_rows()[1]->ed_url->setText(pasted);
    QTest::keyClick(profile_form(*w)->link_rows()[1]->ed_url, Qt::Key_Return);
    const Json saved = on_disk()["profiles"];
    QCOMPARE(saved.size(), std::size_t{1});
    QCOMPARE(saved[0]["otherLinks"].size(), std::size_t{1}); // the row without a URL is gone
    const std::string cleaned = model::normalize_url(Json(us(pasted)));
    QCOMPARE(saved[0]["otherLinks"][0]["url"].get<std::string>(), cleaned);
    if (const std::string site = model::label_for(Json(cleaned)); !site.empty())
        QCOMPARE(saved[0]["otherLinks"][0]["label"].get<std::string>(), site);
    QVERIFY(profile_form(*w)->link_rows().empty());
}

void TestMainWindow::form_platform_chooser() {
    auto w = open_window();
    QVERIFY(activate(*w));
    QLineEdit* edit = child<QComboBox>(*w, "cmb_platform")->lineEdit();
    const QStringList listed = combo_texts(child<QComboBox>(*w, "cmb_platform"));
    auto enter = [&](const QString& typed) {
        edit->setFocus();
        edit->selectAll();
        type(edit, typed);
        QTest::keyClick(edit, Qt::Key_Return);
    };
    // A site typed in freely is this person's, and the list stays as it was.
    enter(u"ミラティブ"_s);
    QCOMPARE(child<QComboBox>(*w, "cmb_platform")->currentText(), u"ミラティブ"_s);
    QCOMPARE(combo_texts(child<QComboBox>(*w, "cmb_platform")), listed);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(child<QLineEdit>(*w, "ed_stream")));
    // A listed name that begins a longer listed name can be typed whole.
    for (const QString& name : listed) {
        for (const QString& longer : listed) {
            if (longer == name || !longer.startsWith(name))
                continue;
            enter(name);
            QCOMPARE(child<QComboBox>(*w, "cmb_platform")->currentText(), name);
            enter(longer);
            QCOMPARE(child<QComboBox>(*w, "cmb_platform")->currentText(), longer);
        }
    }
    QCOMPARE(combo_texts(child<QComboBox>(*w, "cmb_platform")), listed);
}

void TestMainWindow::edit_state_of_a_long_name() {
    const std::string name = "とても長い名前の配信者さん（コラボ企画・夏の特別編・第二回・最終日スペシャル）"
                             "ExtraordinarilyLongLatinNameWithoutAnySpaceInIt";
    write_doc(Json::array({person("a", name)}));
    auto w = open_window();
    QWidget* panel = child<QPushButton>(*w, "btn_save")->parentWidget();
    QApplication::processEvents();
    const int panel_min = panel->minimumSizeHint().width();
    profile_form(*w)->start_edit(u"a"_s);
    QCOMPARE(child<QLabel>(*w, "lbl_edit_state")->text(), u"編集中: "_s + qs(name));
    QApplication::processEvents();
    QCOMPARE(panel->minimumSizeHint().width(), panel_min);
}

void TestMainWindow::form_save_new_edit_delete() {
    write_doc(Json::array({person("a", "先に居る人"), person("b", "もう一人")}));
    auto w = open_window();
    child<QLineEdit>(*w, "ed_name")->setText(u"新しい人"_s);
    profile_form(*w)->save_profile();
    Json saved = on_disk()["profiles"];
    QCOMPARE(saved.size(), std::size_t{3});
    QCOMPARE(saved[2]["fullName"], Json("新しい人"));
    QVERIFY(saved[2]["id"].get<std::string>().starts_with("p"));

    // Editing keeps the id and the place in the list.
    profile_form(*w)->start_edit(u"a"_s);
    QCOMPARE(child<QPushButton>(*w, "btn_save")->text(), u"更新する"_s);
    QCOMPARE(child<QLabel>(*w, "lbl_edit_state")->text(), u"編集中: 先に居る人"_s);
    child<QLineEdit>(*w, "ed_name")->setText(u"名前を直した人"_s);
    profile_form(*w)->save_profile();
    saved = on_disk()["profiles"];
    QCOMPARE(saved[0]["id"], Json("a"));
    QCOMPARE(saved[0]["fullName"], Json("名前を直した人"));
    QCOMPARE(child<QPushButton>(*w, "btn_save")->text(), u"保存 / 更新"_s);

    // Deleting a selected person that the form is editing.
    w->set_selected(u"b"_s, true);
    profile_form(*w)->start_edit(u"b"_s);
    prompter_->answers.push_back(true);
    profile_form(*w)->delete_profile(u"b"_s);
    QCOMPARE(prompter_->log.back().text, u"「もう一人」を削除しますか？\nこの操作は元に戻せません。"_s);
    QVERIFY(!w->selected_ids.contains(u"b"_s));
    QVERIFY(profile_form(*w)->editing_id().isEmpty());
    QVERIFY(child<QLineEdit>(*w, "ed_name")->text().isEmpty());
    QCOMPARE(on_disk()["profiles"].size(), std::size_t{2});
    // No answers the question: nothing goes.
    profile_form(*w)->delete_profile(u"a"_s);
    QCOMPARE(on_disk()["profiles"].size(), std::size_t{2});
}

void TestMainWindow::form_stream_link_sorting() {
#if !MF_WITH_TEXT_GENERATION
    QSKIP("needs the built-in templates and link rules of the text-generation components");
#endif
    auto w = open_window();
    child<QLineEdit>(*w, "ed_stream")->setText(u" https://x.com/taro?s=20 "_s);
    profile_form(*w)->commit_stream();
    QVERIFY(child<QLineEdit>(*w, "ed_stream")->text().isEmpty());
    QCOMPARE(child<QLineEdit>(*w, "ed_x")->text(), u"https://x.com/taro"_s);
    // With the X field filled, the link stays and the platform keeps its value.
    child<QComboBox>(*w, "cmb_platform")->setCurrentText(u"Twitch"_s);
    child<QLineEdit>(*w, "ed_stream")->setText(u"https://x.com/other"_s);
    profile_form(*w)->commit_stream();
    QCOMPARE(child<QLineEdit>(*w, "ed_stream")->text(), u"https://x.com/other"_s);
    QCOMPARE(child<QComboBox>(*w, "cmb_platform")->currentText(), u"Twitch"_s);
    // A known site sets a listed platform; a freely typed one stays.
    child<QLineEdit>(*w, "ed_stream")->setText(u"twitcasting.tv/taro"_s);
    profile_form(*w)->commit_stream();
    QCOMPARE(child<QLineEdit>(*w, "ed_stream")->text(), u"https://twitcasting.tv/taro"_s);
    QCOMPARE(child<QComboBox>(*w, "cmb_platform")->currentText(), u"ツイキャス"_s);
    child<QComboBox>(*w, "cmb_platform")->setCurrentText(u"自分のサイト"_s);
    child<QLineEdit>(*w, "ed_stream")->setText(u"https://www.twitch.tv/taro"_s);
    profile_form(*w)->commit_stream();
    QCOMPARE(child<QComboBox>(*w, "cmb_platform")->currentText(), u"自分のサイト"_s);
    // A link row's URL names an empty label.
    auto* row = profile_form(*w)->add_link_row();
    row->ed_url->setText(u"<https://taro.booth.pm/>"_s);
    profile_form(*w)->commit_link_url(row);
    QCOMPARE(row->ed_url->text(), u"https://taro.booth.pm/"_s);
    QCOMPARE(row->ed_label->text(), u"BOOTH"_s);
}

void TestMainWindow::form_duplicate_question() {
    Json people = Json::array();
    for (int i = 0; i < 7; ++i)
        people.push_back(person("d" + std::to_string(i), "同名さん " + std::to_string(i), "タロウ"));
    write_doc(people);
    auto w = open_window();
    child<QLineEdit>(*w, "ed_name")->setText(u"<b>新人</b>"_s);
    child<QLineEdit>(*w, "ed_nick")->setText(u"たろう"_s);
    profile_form(*w)->save_profile(); // hiragana and katakana stay apart: no question
    QCOMPARE(on_disk()["profiles"].size(), std::size_t{8});
    child<QLineEdit>(*w, "ed_name")->setText(u"もう一人"_s);
    child<QLineEdit>(*w, "ed_nick")->setText(u"ﾀﾛｳ"_s);
    profile_form(*w)->save_profile(); // answered No
    QCOMPARE(prompter_->log.back().title, u"同じ人が登録済みかもしれません"_s);
    QCOMPARE(prompter_->log.back().text.count(u"・"_s), 5);
    QVERIFY(prompter_->log.back().text.contains(u"・同名さん 0（同じニックネーム）"_s));
    QCOMPARE(on_disk()["profiles"].size(), std::size_t{8});
    QCOMPARE(child<QLineEdit>(*w, "ed_name")->text(), u"もう一人"_s); // the form keeps its contents
    prompter_->answers.push_back(true);
    profile_form(*w)->save_profile();
    QCOMPARE(on_disk()["profiles"].size(), std::size_t{9});
    QCOMPARE(on_disk()["profiles"][8]["fullName"], Json("もう一人"));
}

void TestMainWindow::history_commands() {
    write_doc(Json::array({person("a", "山田 太郎")}));
    auto w = open_window();
    w->show_history();
    QVERIFY(prompter_->log.empty());
    w->set_selected(u"a"_s, true);
    w->copy_output();
    const QString copied = w->output->toPlainText();
    w->output->setPlainText(u"手で書き換えた"_s);
    prompter_->items.push_back(0);
    w->show_history();
    QCOMPARE(prompter_->log.back().title, u"作った概要欄の履歴"_s);
    QVERIFY(prompter_->last_items.at(0).startsWith(u"1) 2"_s));
    QVERIFY(prompter_->last_items.at(0).contains(u"  1人  山田 太郎"_s));
    QCOMPARE(w->output->toPlainText(), copied);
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
    QCOMPARE(w->doc.history().size(), std::size_t(1));
    QCOMPARE(on_disk()["history"].size(), std::size_t(1));

    prompter_->answers.push_back(true);
    w->clear_history();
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
    doc["history"] = Json::array(
        {Json{{"at", "2024-04-29T20:00:00"}, {"count", 4}, {"text", kana + "👍🏽です\n二行目"}},
         Json{{"at", "2024-04-30T21:00:00"}, {"count", 2}, {"text", std::string(25000, 'x')}},
         Json{{"at", "2024-05-01T09:30:15"},
              {"count", 3},
              {"text", "\n星野 光 さん\nhttps://www.youtube.com/@hikari\n"}}});
    store::save_doc(doc);
    auto w = open_window();
    const QString before = w->output->toPlainText();
    w->show_history(); // cancelled
    QCOMPARE(prompter_->log.back().text, u"選ぶと下の欄に出します（そのままコピーできます）:"_s);
    QCOMPARE(prompter_->last_items, (QStringList{u"1) 2024-05-01 09:30:15  3人  星野 光 さん"_s,
                                                 u"2) 2024-04-30 21:00:00  2人  "_s + QString(24, u'x') +
                                                     u"（長すぎたため途中まで）"_s,
                                                 u"3) 2024-04-29 20:00:00  4人  "_s + QString(23, u'あ')}));
    QCOMPARE(w->output->toPlainText(), before);
    QVERIFY(QApplication::clipboard()->text().isEmpty());

    prompter_->items.push_back(1);
    w->show_history();
    QCOMPARE(w->output->toPlainText(), QString(20000, u'x'));
    QCOMPARE(w->toast->text(), u"履歴から出しました（コピー済み）"_s);
    QCOMPARE(on_disk()["history"].size(), std::size_t(3)); // choosing adds no entry
    // The count is the entry's (nobody is selected), until the output is made again.
    QVERIFY(w->lbl_stats->text().startsWith(u"2 人 / "_s));
    w->render_output();
    QVERIFY(w->lbl_stats->text().isEmpty() || w->lbl_stats->text().startsWith(u"0 人 / "_s));
}

void TestMainWindow::export_commands() {
    write_doc(Json::array({person("a", "山田 太郎")}));
    auto w = open_window();
    w->export_csv(); // cancelled
    QCOMPARE(prompter_->log.back().kind, u"save"_s);
    QVERIFY(prompter_->log.back().text.startsWith(u"ミルフォナ-バックアップ-"_s));
    const QString target = dir_->filePath(u"out.json"_s);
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
    const auto clock = store::set_clock([] { return store::LocalTime{2024, 5, 1, 9, 30, 15}; });
    const auto restore = qScopeGuard([&] { store::set_clock(clock); });
    const QString target = dir_->filePath(u"held.json"_s);
    SleepRecorder sleeps;
    FaultFs fs;
    fs.fail(FaultFs::Replace, -1, "The process cannot access the file", "held.json");
    prompter_->files.push_back(target);
    w->export_backup();
    QCOMPARE(prompter_->log[0].text, u"ミルフォナ-バックアップ-20240501.json"_s);
    QCOMPARE(prompter_->log.back().kind, u"critical"_s);
    QCOMPARE(prompter_->log.back().title, u"書き出せませんでした"_s);
    const QString shown = prompter_->log.back().text;
    QVERIFY(shown.startsWith(u"The process cannot access the file"_s));
    QVERIFY(
        shown.endsWith(u"\n書き出し先: "_s + qs(mf::platform::path_text(mf::platform::to_path(us(target))))));
    QVERIFY(sleeps.waits.size() >= 2); // retried before giving up
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(w->toast->text() != u"まるごと書き出しました"_s);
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
    QVERIFY(w->lbl_readonly->isVisible());

    // Still held: the badge stays, the problem is shown again.
    w->reload_data();
    QCOMPARE(w->toast->text(), u"まだ読み込めていません"_s);
    QCOMPARE(w->toast->property("tone").toString(), u"ng"_s);
    QCOMPARE(prompter_->log.back().kind, u"warning"_s);
    QCOMPARE(prompter_->log.back().title, u"データの読み込み"_s);
    QCOMPARE(prompter_->log.back().text, qs(*store::last_error()));
    QVERIFY(w->lbl_readonly->isVisible());
    QVERIFY(w->profiles().empty());

    // Released: the people come back, the badge goes and saving resumes.
    fs.clear();
    const std::size_t prompts = prompter_->log.size();
    w->reload_data();
    QCOMPARE(prompter_->log.size(), prompts);
    QVERIFY(!w->lbl_readonly->isVisible());
    QCOMPARE(w->toast->text(), u"読み込み直しました（5 件）"_s);
    QCOMPARE(w->toast->property("tone").toString(), u"ok"_s);
    QCOMPARE(w->saved_list->cards().size(), 5);
    QCOMPARE(file_bytes(), before);
    QVERIFY(w->persist());
    QCOMPARE(on_disk()["profiles"].size(), std::size_t(5));
}

void TestMainWindow::import_and_reload_drop_vanished_people() {
    write_doc(five());
    auto w = open_window();
    w->set_selected(u"pA"_s, true);
    w->set_selected(u"pC"_s, true);
    w->set_selected(u"pE"_s, true);
    QCOMPARE(w->selected_ids, (QStringList{u"pA"_s, u"pC"_s, u"pE"_s}));

    // An import that replaced the data: C is gone, F is new.
    mf::gui::set_import_runner([](QWidget* parent) {
        Q_ASSERT(parent);
        write_doc(Json::array(
            {person("pA", "青木 空", "そら"), person("pE", "山田 二郎"), person("pF", "新しい 人")}));
        return std::optional<QString>(u"3 件を取り込みました"_s);
    });
    w->open_import();
    QCOMPARE(w->selected_ids, (QStringList{u"pA"_s, u"pE"_s}));
    QCOMPARE(rows_of(w->list_selected).size(), 2);
    QCOMPARE(w->saved_list->cards().size(), 3);
    QCOMPARE(w->toast->text(), u"3 件を取り込みました"_s);
    QCOMPARE(w->toast->property("tone").toString(), u"ok"_s);
    QVERIFY(w->output->toPlainText().contains(u"山田 二郎"_s));
    QVERIFY(!w->output->toPlainText().contains(u"月城 そら"_s));

    // An empty summary gets the plain notice.
    mf::gui::set_import_runner([](QWidget*) { return std::optional<QString>(QString()); });
    w->open_import();
    QCOMPARE(w->toast->text(), u"取り込みました"_s);

    // Another program changed the file: the reload drops A from the selection.
    write_doc(Json::array({person("pE", "山田 二郎")}));
    w->reload_data();
    QCOMPARE(w->selected_ids, QStringList{u"pE"_s});
    QCOMPARE(w->toast->text(), u"読み込み直しました（1 件）"_s);

    // Closing the dialog changes nothing.
    mf::gui::set_import_runner([](QWidget*) { return std::optional<QString>(); });
    write_doc(Json::array());
    w->open_import();
    QCOMPARE(w->selected_ids, QStringList{u"pE"_s});
    QCOMPARE(w->profiles().size(), std::size_t(1));
}

void TestMainWindow::help_names_real_buttons_and_entries() {
    auto w = open_window();
    w->show_help();
    QCOMPARE(prompter_->log.back().kind, u"information"_s);
    QCOMPARE(prompter_->log.back().title, u"使い方"_s);
    const QStringList lines = prompter_->log.back().text.split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 10);
    QVERIFY(lines[5].isEmpty());
    QVERIFY(lines[2].startsWith(u"\u3000 ニックネーム"_s));
    QVERIFY(lines[9].startsWith(u"\u3000 戻すときは"_s));

    // Every name in brackets is the text of a button, a label or a menu entry.
    QStringList shown;
    for (auto* b : w->findChildren<QAbstractButton*>())
        shown << b->text();
    for (auto* l : w->findChildren<QLabel*>())
        shown << l->text();
    for (auto* a : w->findChildren<QAction*>()) {
        QString t = a->text();
        if (t.endsWith(u"…"_s))
            t.chop(1);
        shown << t;
    }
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

    // The folder goes to the desktop's handler; a failure is not reported.
    prompter_->folder_opens = false;
    const std::size_t prompts = prompter_->log.size();
    w->open_data_dir();
    QCOMPARE(prompter_->log.size(), prompts + 1);
    QCOMPARE(prompter_->log.back().kind, u"folder"_s);
    QCOMPARE(prompter_->log.back().text, qs(mf::platform::path_text(store::app_dir())));
}

void TestMainWindow::template_bundle_and_chooser() {
#if !MF_WITH_TEXT_GENERATION
    QSKIP("needs the built-in templates and link rules of the text-generation components");
#endif
    const Json bundle = Json::parse(R"([{"id":"t1","name":"A","block":"{fullName}"},
                                        {"id":"t1","name":"B","block":"{nickname}"}, 5])");
    Json edited = Json::parse(R"({"id":"t9","name":"C","block":"{index}"})");
    const Json merged = mf::document::detail::merge_bundle(bundle, edited);
    QCOMPARE(merged.size(), std::size_t{3});
    QCOMPARE(merged[0]["id"], Json("t1"));
    QVERIFY(merged[1]["id"] != Json("t1"));
    QCOMPARE(merged[2]["id"], Json("t9"));

    write_doc(Json::array({person("a", "山田 太郎")}));
    auto w = open_window();
    edited["_templates"] = bundle;
    w->store_template(edited);
    QCOMPARE(on_disk()["templates"].size(), std::size_t{3});
    QCOMPARE(on_disk()["settings"]["activeTemplateId"], Json("t9"));
    QCOMPARE(w->cmb_template->currentData().toString(), u"t9"_s);
    // Choosing another entry re-renders and is remembered.
    w->set_selected(u"a"_s, true);
    const int compact = w->cmb_template->findData(u"builtin.compact"_s);
    QVERIFY(compact >= 0);
    w->cmb_template->setCurrentIndex(compact);
    QCOMPARE(on_disk()["settings"]["activeTemplateId"], Json("builtin.compact"));
    QCOMPARE(w->output->toPlainText(), u"山田 太郎\n"_s);
    // Still chosen after a restart, and the start writes nothing.
    w.reset();
    const QByteArray before = file_bytes();
    w = open_window();
    QCOMPARE(w->cmb_template->currentData().toString(), u"builtin.compact"_s);
    QCOMPARE(file_bytes(), before);
}

// The simple editor offered by a build without the template editor; the
// window of this build uses it when the editor is left out.
void TestMainWindow::simple_editor_data() {
    QTest::addColumn<QString>("start"); // id of the template being edited
    QTest::addColumn<bool>("builtin");
    QTest::newRow("built-in gets its own copy") << u"builtin.x"_s << true;
    QTest::newRow("user template edited in place") << u"t0000001"_s << false;
}

void TestMainWindow::simple_editor() {
    QFETCH(QString, start);
    QFETCH(bool, builtin);
    const Json mine = {{"id", "t0000001"},        {"name", "自作"}, {"header", ""},
                       {"block", "{fullName}\n"}, {"footer", ""},   {"link_format", "{label}: {url}"}};
    const Json later = {{"id", "t0000002"},        {"name", "あと"}, {"header", ""},
                        {"block", "{nickname}\n"}, {"footer", ""},   {"link_format", "{label}: {url}"}};
    write_doc(five(), Json::array(), Json::object(), Json::array({mine, later}));
    auto w = open_window();
    const Json tmpl = builtin ? Json{{"id", us(start)}, {"name", "標準"}, {"block", ""}} : mine;

    // Cancelled: nothing to store.
    const QByteArray before = file_bytes();
    QVERIFY(!gui::simple_template_editor(w.get(), w->doc, tmpl));
    QCOMPARE(prompter_->log.back().kind, u"multiline"_s);
    QCOMPARE(prompter_->log.back().title, u"概要欄の書式"_s);
    QVERIFY(prompter_->log.back().text.startsWith(
        u"1人ぶんの書き方です。{ } の中が空の人は、その行ごと消えます。\n\n  {fullName}"_s));
    QCOMPARE(file_bytes(), before);

    prompter_->texts.push_back(u"★ {nickname}\n"_s);
    const auto edited = gui::simple_template_editor(w.get(), w->doc, tmpl);
    QVERIFY(edited);
    QCOMPARE((*edited)["block"], Json("★ {nickname}\n"));
    w->store_template(*edited);
    const Json stored = on_disk()["templates"];
    QCOMPARE(stored.size(), builtin ? std::size_t(3) : std::size_t(2));
    const Json& last = stored.back();
    if (builtin) {
        QCOMPARE(last["name"], Json("標準（自分用）"));
        QVERIFY(last["id"].get<std::string>().starts_with("t"));
        QVERIFY(last["id"] != mine["id"] && last["id"] != later["id"]);
        QCOMPARE(stored[0]["id"], mine["id"]);
    } else {
        QCOMPARE(last["id"], mine["id"]); // moved to the end, id and name kept
        QCOMPARE(last["name"], Json("自作"));
        QCOMPARE(stored[0]["id"], later["id"]);
    }
    QCOMPARE(last["block"], Json("★ {nickname}\n"));
    QCOMPARE(on_disk()["settings"]["activeTemplateId"], last["id"]);
    QCOMPARE(w->cmb_template->currentData().toString(), qs(last["id"].get<std::string>()));
    QCOMPARE(w->toast->text(), u"書式を保存しました"_s);
    w->set_selected(u"pB"_s, true);
    QCOMPARE(w->output->toPlainText(), u"★ Hikari\n"_s);
}

// "書式を編集" opens the editor over the selection, in selection order, and
// stores what it returns; cancelling stores nothing.
void TestMainWindow::editor_opens_over_the_selection() {
    const Json mine = {{"id", "t0000001"}, {"name", "自作"},
                       {"header", ""},     {"block", "{index}. {fullName}\n"},
                       {"footer", ""},     {"link_format", "{label}: {url}"}};
    write_doc(five(), Json::array(), Json{{"activeTemplateId", "t0000001"}}, Json::array({mine}));
    auto w = open_window();
    for (const char* id : {"pC", "pA", "pB"})
        w->set_selected(QString::fromLatin1(id), true);
#if MF_WITH_TEMPLATE_EDITOR && MF_WITH_TEXT_GENERATION
    using mf::gui::template_dialog::TemplateDialog;
    // Installed as the program installs it.
    mf::gui::template_dialog::install_template_editor();
    const auto restore = qScopeGuard([] { mf::gui::set_template_editor({}); });
    QString preview;
    QString shown_name;
    bool accept = false;
    auto answer = [&] {
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<TemplateDialog*>(QApplication::activeModalWidget());
            if (!d)
                return;
            preview = d->ed_preview->toPlainText();
            shown_name = d->ed_name->text();
            if (!accept) {
                d->btn_cancel->click();
                return;
            }
            d->ed_block->setPlainText(u"{index}: {nickname}\n"_s);
            d->btn_ok->click();
        });
    };
    const QByteArray before = file_bytes();
    answer();
    w->btn_edit_template->click();
    QCOMPARE(shown_name, u"自作"_s);
    QCOMPARE(preview, u"1. 月城 そら\n2. 青木 空\n3. 星野 光\n"_s);
    QCOMPARE(file_bytes(), before);

    accept = true;
    answer();
    w->btn_edit_template->click();
    QCOMPARE(on_disk()["templates"].size(), std::size_t(1));
    QCOMPARE(on_disk()["templates"][0]["block"], Json("{index}: {nickname}\n"));
    QCOMPARE(w->output->toPlainText(), u"1: そら\n2: そら\n3: Hikari\n"_s);
#else
    prompter_->texts.push_back(u"{index}: {nickname}\n"_s);
    w->btn_edit_template->click();
    QCOMPARE(prompter_->log.back().title, u"概要欄の書式"_s);
    QCOMPARE(on_disk()["templates"][0]["block"], Json("{index}: {nickname}\n"));
    QCOMPARE(w->output->toPlainText(), u"1: そら\n2: そら\n3: Hikari\n"_s);
#endif
    QCOMPARE(w->toast->text(), u"書式を保存しました"_s);
}

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
