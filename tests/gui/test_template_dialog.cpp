// The template editor on the offscreen platform: the entry list, locking,
// the live checks and preview, the chips, the commands and the result, with
// real key and mouse events where the behaviour is about them.
#include "../support/accessible_walk.h"
#include "../support/gui_input.h"
#include "../support/named.h"
#include "../support/screens.h"
#include "../support/scripted_prompter.h"
#include "base/text.h"
#include "core/model.h"
#include "features/template/template.h"
#include "gui/features/template_dialog.h"
#include "gui/features/template_help.h"
#include "gui/theme.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <set>

using namespace Qt::Literals::StringLiterals;
using mf::Json;
using mf::gui::template_dialog::TemplateDialog;
using mf::test::part;
using mf::text::qs;
using mf::text::us;
namespace tpl = mf::tpl;
namespace dlg = mf::gui::template_dialog;

using Scripted = mf::test::ScriptedPrompter;

// Json as a column of a table of cases.
struct JsonArg {
    // Wrapped in a type of the tests' own, so that this type is registered with Qt and not Json
    // itself.
    Json v;
};
// QTest::addColumn and QFETCH pass values through QVariant, which needs this for a type Qt does
// not know.
Q_DECLARE_METATYPE(JsonArg)

using mf::test::click;
using mf::test::type;

namespace {

// A user's template with its writing fields set, but with neither "desc" nor "target". Several
// tests rely on those being absent: the stock tooltip, for one, and YouTube as the default target.
Json user(const char* id, const char* name, const char* block = "{fullName}\n") {
    Json t = Json::object();
    t["id"] = id;
    t["name"] = name;
    t["header"] = "";
    t["block"] = block;
    t["footer"] = "";
    t["link_format"] = "{label}: {url}";
    return t;
}

Json builtin(const char* id) {
    return tpl::builtin_copy(id);
}

// Items are pushed one at a time, so a list of one is an array holding that item as well.
Json list(std::initializer_list<Json> items) {
    Json a = Json::array();
    for (const Json& t : items)
        a.push_back(t);
    return a;
}

// The empty second argument is the nickname, so a preview has only the full name to show for these
// people.
Json person(const char* name) {
    return mf::model::make_profile(name, "", "YouTube", "https://www.youtube.com/@someone");
}

// Takes the templates before the people, while the constructor wants the people first. Both are
// Json, so the compiler would not notice them swapped.
std::unique_ptr<TemplateDialog> open(const Json& active, const Json& templates,
                                     const Json& profiles = Json::array()) {
    auto d = std::make_unique<TemplateDialog>(nullptr, active, profiles, templates);
    d->show();
    // Focus and typed keys need an active window, so the helper waits for that before a test goes
    // on.
    d->activateWindow();
    // A failed activation only warns, so tests that do not depend on the focus can still run.
    if (!QTest::qWaitForWindowActive(d.get()))
        qWarning("the dialog did not become active");
    return d;
}

// i counts entries, not rows of the list: the headings take up rows but have no entry. A template
// without an id gives an empty string.
QString entry_id(const TemplateDialog& d, int i) {
    return qs(d.items()[static_cast<std::size_t>(i)].tpl.value("id", ""));
}
QString current_id(const TemplateDialog& d) {
    return entry_id(d, d.index());
}
// Overrides of built-ins are included, since they belong to the user. They come first, because
// they stand in the built-ins' places.
QStringList user_ids(const TemplateDialog& d) {
    QStringList ids;
    for (const auto& e : d.items())
        if (!e.builtin)
            ids << qs(e.tpl.value("id", ""));
    return ids;
}

// The list as shown: "# " before headings, "* " before the user's entries.
QStringList shown(const QListWidget* l) {
    // Turns the list into text so that one comparison covers order, headings and ownership. A row
    // without UserRole data is a heading, and amber text marks an entry of the user's.
    QStringList out;
    for (int i = 0; i < l->count(); ++i) {
        const QListWidgetItem* it = l->item(i);
        if (!it->data(Qt::UserRole).isValid())
            out << u"# "_s + it->text();
        else if (it->foreground().color() == QColor(mf::theme::AMBER))
            out << u"* "_s + it->text();
        else
            out << it->text();
    }
    return out;
}

QStringList builtin_names() {
    QStringList names;
    for (const Json& b : tpl::BUILTIN)
        names << qs(b["name"].get<std::string>());
    return names;
}

// Written with the "# " that shown() puts before rows without an entry, so these can be compared
// with its result directly.
const QString HEAD_BUILTIN = u"# 見本（最初から入っています）"_s;
const QString HEAD_MINE = u"# 自分の書式"_s;
// Also a row without an entry, shown under the second heading while the user has no template
// there.
const QString NONE_YET = u"# （まだありません）"_s;

// Clicks the list row of entry i the way a user would.
void click_entry(TemplateDialog& d, int i) {
    // The row is looked up by the entry index stored under UserRole, because the headings shift
    // the rows against the entries.
    QListWidget* l = part<QListWidget>(d, "list_templates");
    for (int r = 0; r < l->count(); ++r) {
        if (l->item(r)->data(Qt::UserRole) == QVariant(i)) {
            // The row has to be scrolled into the viewport first, or the centre of its rectangle
            // could lie outside and the click would miss it.
            l->scrollToItem(l->item(r));
            QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(l->item(r)).center());
            return;
        }
    }
}

// The preview as the facade renders the fields on screen.
QString expected_preview(const TemplateDialog& d, const Json& people) {
    // With nobody selected the dialog previews the sample people, so the expected text is built
    // from the same ones.
    return qs(
        mf::model::render_output(people.empty() ? tpl::sample_profiles() : people, d.current_template()));
}

// Compared as text, so a failure shows both sides.
QString J(const Json& v) {
    return qs(v.dump());
}

// Joins kind, title and text of each prompt, so one comparison checks how many there were, their
// order and their wording.
QStringList prompts(const Scripted& p) {
    QStringList out;
    for (const auto& x : p.log)
        out << x.kind + u'|' + x.title + u'|' + x.text;
    return out;
}

// The reverse of entry_id: the index of the entry with this id, or -1 when there is none.
int entry_of(const TemplateDialog& d, const char* id) {
    for (std::size_t i = 0; i < d.items().size(); ++i)
        if (d.items()[i].tpl.value("id", "") == id)
            return static_cast<int>(i);
    return -1;
}

// Names other than header and footer give the block. The link format and the name are single-line
// fields and are handled by the callers.
QPlainTextEdit* editor(TemplateDialog& d, const QString& name) {
    if (name == u"header"_s)
        return part<QPlainTextEdit>(d, "ed_header");
    if (name == u"footer"_s)
        return part<QPlainTextEdit>(d, "ed_footer");
    return part<QPlainTextEdit>(d, "ed_block");
}

} // namespace

// Runs the template editor as a dialog of its own, without the main window. A test opens it on a
// chosen template, a list of the user's templates and, where it matters, people, then works its
// fields and buttons and compares list, preview, prompts and result. A local Scripted takes the
// prompts that come up; it is never passed to the dialog, so it has to exist before the click that
// asks. Most tests read entries through items() and index(), which leave out the headings.
class TestTemplateDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void controls_have_names();

    void entry_list_data();
    void entry_list();
    void target_and_its_count();
    void builtin_locked_data();
    void builtin_locked();
    void override_editable_not_movable();
    void choosing_commits_edits();
    void layout_and_texts();
    void fit_to_screen();
    void buttons_stay_in_view_data();
    void buttons_stay_in_view();
    void on_this_screen_data();
    // A slot like the others so that the test program can run it by name. In an ordinary run it
    // skips itself, and buttons_stay_in_view starts it again on a screen of a given size.
    void on_this_screen();
    void block_shows_six_lines();

    void typing_updates_preview_data();
    void typing_updates_preview();
    void list_follows_name();
    void checks_data();
    void checks();
    void fields_fit_without_scrolling_data();
    void fields_fit_without_scrolling();
    void over_limit_warns();
    void user_text_stays_plain();
    void text_kept_exactly();

    void chips_data();
    void chips();

    void new_and_duplicate();
    void unique_name_data();
    void unique_name();
    void delete_entry_data();
    void delete_entry();
    void delete_everything();
    void move_data();
    void move();
    void load_preset_data();
    void load_preset();
    void restore_data();
    void restore();
    void help_opens_over_editor();

    void accept_blank_block_data();
    void accept_blank_block();
    void result_bundle();
    void result_gets_id();
    void run_modal_data();
    void run_modal();
    void cancel_asks_after_edits_data();
    void cancel_asks_after_edits();

    void picture();
};

// Colours are compared with the theme further down, for example the statistics line in
// over_limit_warns, so the style sheet has to be in place before a dialog opens.
void TestTemplateDialog::initTestCase() {
    qApp->setStyleSheet(mf::theme::style_sheet());
}

// Every control, the chips too, has a name a screen reader can say.
void TestTemplateDialog::controls_have_names() {
    // The active template is given by its id alone, which is enough for the dialog to find the
    // entry in the list.
    auto d = open(Json{{"id", "tA"}}, list({user("tA", "A")}), Json::array({person("山田 太郎")}));
    const mf::test::AccessibleGaps gaps = mf::test::accessible_gaps(d.get());
    QVERIFY2(gaps.nameless.isEmpty(), qPrintable(gaps.nameless.join(u'\n')));
    QVERIFY2(gaps.undescribed.isEmpty(), qPrintable(gaps.undescribed.join(u'\n')));
    // A chip says the placeholder it inserts.
    bool chip = false;
    // Chips are recognised by their text, which begins with an opening brace.
    for (QPushButton* b : d->findChildren<QPushButton*>())
        if (b->text().startsWith(u'{')) {
            chip = true;
            QVERIFY2(QAccessible::queryAccessibleInterface(b)->text(QAccessible::Name).contains(b->text()),
                     qPrintable(b->text()));
        }
    // Without this the loop would also pass if it had found no chip at all.
    QVERIFY(chip);
}

// ---- the entry list ------------------------------------------------------

void TestTemplateDialog::entry_list_data() {
    // `expected` uses the marks of shown(), and `current` is the plain text of the row that must
    // be chosen when the dialog opens.
    QTest::addColumn<JsonArg>("templates");
    QTest::addColumn<JsonArg>("active");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("current");

    const QStringList names = builtin_names();
    // The second heading is there even without user templates, followed by a note in place of
    // entries.
    QTest::newRow("no user templates")
        << JsonArg{Json::array()} << JsonArg{builtin("builtin.standard")}
        << (QStringList{HEAD_BUILTIN} + names + QStringList{HEAD_MINE, NONE_YET}) << u"標準"_s;

    // B stands before A because the caller gave them so: the user's part is not sorted.
    QTest::newRow("user tail in the caller's order")
        << JsonArg{list({user("tB", "B"), user("tA", "A")})} << JsonArg{user("tA", "A")}
        << (QStringList{HEAD_BUILTIN} + names + QStringList{HEAD_MINE, u"* B"_s, u"* A"_s}) << u"A"_s;

    QStringList over = names;
    // "builtin.numbered" is the second built-in, so its override takes index 1 under the first
    // heading. The star shows that it belongs to the user all the same.
    over[1] = u"* わたしの番号"_s;
    QTest::newRow("override in the built-in's place")
        << JsonArg{list({user("builtin.numbered", "わたしの番号")})} << JsonArg{builtin("builtin.numbered")}
        << (QStringList{HEAD_BUILTIN} + over + QStringList{HEAD_MINE, NONE_YET}) << u"わたしの番号"_s;

    // The number, the string and the null are dropped without an error. The empty name is shown as
    // 名称未設定, and an active template without an id falls back to the standard one.
    QTest::newRow("entries that are not maps are skipped")
        << JsonArg{list({1, "x", nullptr, user("tA", "")})} << JsonArg{Json::object()}
        << (QStringList{HEAD_BUILTIN} + names + QStringList{HEAD_MINE, u"* 名称未設定"_s}) << u"標準"_s;

    // The active template must not get lost when the list does not have it: tZ becomes an entry of
    // its own, and the current one.
    QTest::newRow("active template not in the list is added at the end")
        << JsonArg{list({user("tA", "A")})} << JsonArg{user("tZ", "外から")}
        << (QStringList{HEAD_BUILTIN} + names + QStringList{HEAD_MINE, u"* A"_s, u"* 外から"_s})
        << u"外から"_s;

    // One id gives one entry, and the later record wins. A null active template again leads to the
    // standard one.
    QTest::newRow("a later duplicate id replaces the earlier")
        << JsonArg{list({user("tA", "A1"), user("tA", "A2")})} << JsonArg{Json(nullptr)}
        << (QStringList{HEAD_BUILTIN} + names + QStringList{HEAD_MINE, u"* A2"_s}) << u"標準"_s;
}

void TestTemplateDialog::entry_list() {
    QFETCH(JsonArg, templates);
    QFETCH(JsonArg, active);
    QFETCH(QStringList, expected);
    QFETCH(QString, current);

    auto d = open(active.v, templates.v);
    QCOMPARE(shown(part<QListWidget>(*d, "list_templates")), expected);
    // Checked on its own because the next line dereferences the item.
    QVERIFY(part<QListWidget>(*d, "list_templates")->currentItem());
    QCOMPARE(part<QListWidget>(*d, "list_templates")->currentItem()->text(), current);
    for (int r = 0; r < part<QListWidget>(*d, "list_templates")->count(); ++r) {
        const QListWidgetItem* it = part<QListWidget>(*d, "list_templates")->item(r);
        if (!it->data(Qt::UserRole).isValid()) {
            // Without any flags a heading can be neither selected nor reached by the keyboard.
            QCOMPARE(it->flags(), Qt::NoItemFlags);
            QCOMPARE(it->foreground().color(), QColor(mf::theme::INK_DIM));
        }
    }
    // A user template without words of its own gets the stock tooltip.
    for (int r = 0; r < part<QListWidget>(*d, "list_templates")->count(); ++r) {
        const QListWidgetItem* it = part<QListWidget>(*d, "list_templates")->item(r);
        const QVariant i = it->data(Qt::UserRole);
        // The ids made with user() here begin with 't' and the built-in ones with "builtin.", so
        // this picks the templates that have no stock description to fall back on.
        if (i.isValid() && entry_id(*d, i.toInt()).startsWith(u't'))
            QCOMPARE(it->toolTip(), u"自分で作った書式"_s);
    }
}

void TestTemplateDialog::builtin_locked_data() {
    QTest::addColumn<QString>("id");
    QTest::newRow("standard") << u"builtin.standard"_s;
    QTest::newRow("headline") << u"builtin.headline"_s;
    QTest::newRow("last built-in") << u"builtin.bilingual"_s;
}

// With a built-in shown, every field and the commands that would change it are off, while saving
// still returns it as the chosen template.
void TestTemplateDialog::builtin_locked() {
    QFETCH(QString, id);
    const Json original = builtin(us(id).c_str());
    Json mine = user("tA", "A");
    // Given a description so that the end of the test can see it dropped from the returned list.
    mine["desc"] = "mine";
    auto d = open(original, list({mine}));
    Scripted p;

    QCOMPARE(part<QListWidget>(*d, "list_templates")->currentItem()->text(),
             qs(original["name"].get<std::string>()));
    for (QLineEdit* e : {part<QLineEdit>(*d, "ed_name"), part<QLineEdit>(*d, "ed_link")})
        QVERIFY(e->isReadOnly());
    for (QPlainTextEdit* e : {part<QPlainTextEdit>(*d, "ed_header"), part<QPlainTextEdit>(*d, "ed_block"),
                              part<QPlainTextEdit>(*d, "ed_footer")})
        QVERIFY(e->isReadOnly());
    // isHidden() asks about the widget's own flag, so the answer does not depend on whether its
    // parents are shown.
    QVERIFY(!part<QLabel>(*d, "lbl_lock")->isHidden());
    QVERIFY(part<QPushButton>(*d, "btn_restore")->isHidden());
    QVERIFY(!part<QPushButton>(*d, "btn_del")->isEnabled());
    QVERIFY(!part<QPushButton>(*d, "btn_up")->isEnabled());
    QVERIFY(!part<QPushButton>(*d, "btn_down")->isEnabled());
    // New and duplicate stay on, as they are the way from a built-in to a template of one's own.
    QVERIFY(part<QPushButton>(*d, "btn_new")->isEnabled());
    QVERIFY(part<QPushButton>(*d, "btn_dup")->isEnabled());
    QVERIFY(!part<QComboBox>(*d, "cmb_preset")->isEnabled());
    QVERIFY(!part<QPushButton>(*d, "btn_preset")->isEnabled());
    QVERIFY(!part<mf::gui::template_dialog::Chips>(*d, "chips_person")->isEnabled());
    QCOMPARE(part<QLabel>(*d, "lbl_desc")->text(), qs(original["desc"].get<std::string>()));

    // Typing into a read-only view changes nothing.
    const QString block = part<QPlainTextEdit>(*d, "ed_block")->toPlainText();
    // Real keys are needed here: setPlainText would change the text even in a read-only editor.
    part<QPlainTextEdit>(*d, "ed_block")->setFocus();
    type(part<QPlainTextEdit>(*d, "ed_block"), u"xyz"_s);
    QCOMPARE(part<QPlainTextEdit>(*d, "ed_block")->toPlainText(), block);

    click(part<QPushButton>(*d, "btn_ok"));
    QCOMPARE(d->result(), int(QDialog::Accepted));
    Json r = d->result_template();
    // The result is the chosen template, with the user's whole list beside it under "_templates".
    // It is taken out here so the two can be checked apart.
    const Json bundle = r["_templates"];
    r.erase("_templates");
    for (const char* key : {"id", "name", "desc", "header", "block", "footer", "link_format"})
        QCOMPARE(qs(r[key].get<std::string>()), qs(original[key].get<std::string>()));
    // The list returns the user's templates without "desc". The built-in is not in it, although it
    // is the chosen one.
    mine.erase("desc");
    QCOMPARE(J(bundle), J(list({mine})));
    QVERIFY(p.log.empty());
}

// An override is the user's own template in a built-in's place: it can be edited, restored and
// deleted, but not moved.
void TestTemplateDialog::override_editable_not_movable() {
    auto d =
        open(builtin("builtin.numbered"), list({user("builtin.numbered", "わたしの番号"), user("tA", "A")}));
    // It opens at index 1, where "builtin.numbered" would stand, and not behind the built-ins with
    // tA.
    QCOMPARE(d->index(), 1);
    QVERIFY(!d->items()[1].builtin);
    QVERIFY(!part<QPlainTextEdit>(*d, "ed_block")->isReadOnly());
    QVERIFY(part<QLabel>(*d, "lbl_lock")->isHidden());
    QVERIFY(!part<QPushButton>(*d, "btn_restore")->isHidden());
    QVERIFY(part<QPushButton>(*d, "btn_del")->isEnabled());
    // Both directions are off although there are entries above and below: its place is that of the
    // built-in.
    QVERIFY(!part<QPushButton>(*d, "btn_up")->isEnabled());
    QVERIFY(!part<QPushButton>(*d, "btn_down")->isEnabled());
    // Its description comes from the built-in it stands in for.
    QCOMPARE(part<QLabel>(*d, "lbl_desc")->text(), qs(tpl::describe(builtin("builtin.numbered"))));
    QVERIFY(!part<QLabel>(*d, "lbl_desc")->isHidden());
}

// Leaving an entry writes the fields back into it, so edits survive a look at another template
// without being saved first.
void TestTemplateDialog::choosing_commits_edits() {
    auto d = open(user("tA", "A"), list({user("tA", "A"), user("tB", "B")}));
    QCOMPARE(current_id(*d), u"tA"_s);
    part<QLineEdit>(*d, "ed_name")->setFocus();
    // Puts the cursor at the end without selecting anything, so the typed character is added to
    // "A" and does not replace it.
    part<QLineEdit>(*d, "ed_name")->end(false);
    type(part<QLineEdit>(*d, "ed_name"), u"改"_s);

    click_entry(*d, entry_of(*d, "tB"));
    QCOMPARE(current_id(*d), u"tB"_s);
    QCOMPARE(part<QLineEdit>(*d, "ed_name")->text(), u"B"_s);
    // Read from the entry itself, since the fields on screen already show tB.
    QCOMPARE(qs(d->items()[static_cast<std::size_t>(entry_of(*d, "tA"))].tpl["name"].get<std::string>()),
             u"A改"_s);

    // A heading is not an entry: clicking it changes nothing.
    QTest::mouseClick(part<QListWidget>(*d, "list_templates")->viewport(), Qt::LeftButton, {},
                      part<QListWidget>(*d, "list_templates")
                          ->visualItemRect(part<QListWidget>(*d, "list_templates")->item(0))
                          .center());
    QCOMPARE(current_id(*d), u"tB"_s);

    // Moves from a user's entry to a built-in, which must bring back the read-only state.
    click_entry(*d, 0);
    QCOMPARE(current_id(*d), u"builtin.standard"_s);
    QVERIFY(part<QLineEdit>(*d, "ed_name")->isReadOnly());
    // Built-ins are never written back.
    QCOMPARE(J(d->items()[0].tpl), J(builtin("builtin.standard")));
}

void TestTemplateDialog::layout_and_texts() {
    auto d = open(Json(nullptr), Json::array());
    QCOMPARE(d->windowTitle(), u"概要欄の書式"_s);
    // One row per button: its text, the "kind" property and the tooltip. A new button with fixed
    // texts can be added as another row.
    const struct {
        QPushButton* b;
        QString text, kind, tip;
    } buttons[] = {
        {part<QPushButton>(*d, "btn_new"), u"新規作成"_s, u"ghost"_s, u"まっさらな書式を1つ増やします"_s},
        {part<QPushButton>(*d, "btn_dup"), u"複製して編集"_s, u"ghost"_s,
         u"いま選んでいる書式をコピーして、自分の書式にします"_s},
        {part<QPushButton>(*d, "btn_up"), u"▲ 上へ"_s, u"tiny"_s, u"一覧での並び順を上げます"_s},
        {part<QPushButton>(*d, "btn_down"), u"▼ 下へ"_s, u"tiny"_s, u"一覧での並び順を下げます"_s},
        {part<QPushButton>(*d, "btn_del"), u"削除"_s, u"tiny"_s, u"自分で作った書式だけ消せます"_s},
        {part<QPushButton>(*d, "btn_preset"), u"流し込む"_s, u"ghost"_s,
         u"選んだ見本の書き方を、下の欄に入れます"_s},
        {part<QPushButton>(*d, "btn_help"), u"差し込み文字の一覧"_s, u"ghost"_s,
         u"{ } に何が書けるかの説明を開きます"_s},
        {part<QPushButton>(*d, "btn_restore"), u"標準の書き方に戻す"_s, u"ghost"_s,
         u"最初から入っている「標準」の中身に戻します"_s},
    };
    for (const auto& x : buttons) {
        QCOMPARE(x.b->text(), x.text);
        QCOMPARE(x.b->property("kind").toString(), x.kind);
        QCOMPARE(x.b->toolTip(), x.tip);
        // The attribute is set on a widget that has been given a cursor of its own.
        QVERIFY2(!x.b->testAttribute(Qt::WA_SetCursor), qPrintable(x.text)); // only the chips point
    }
    QCOMPARE(part<QPushButton>(*d, "btn_ok")->text(), u"保存"_s);
    QCOMPARE(part<QPushButton>(*d, "btn_ok")->property("kind").toString(), u"primary"_s);
    QCOMPARE(part<QPushButton>(*d, "btn_cancel")->text(), u"キャンセル"_s);
    QCOMPARE(part<QPlainTextEdit>(*d, "output")->objectName(), u"output"_s);
    QVERIFY(part<QPlainTextEdit>(*d, "output")->isReadOnly());
    QCOMPARE(part<QLineEdit>(*d, "ed_link")->placeholderText(), u"{label}: {url}"_s);
    // Tab moves on to the next field and does not put a tab character into the block.
    QVERIFY(part<QPlainTextEdit>(*d, "ed_block")->tabChangesFocus());
    QCOMPARE(
        part<QLabel>(*d, "lbl_lock")->text(),
        u"これは見本です。中身は書きかえられません。自分好みにするには「複製して編集」を押してください。"_s);

    // The preset box: one item per built-in, in order, with its id and desc.
    QCOMPARE(part<QComboBox>(*d, "cmb_preset")->count(), 12);
    // Text, id and description are compared at the same index as in BUILTIN, so the box must not
    // be sorted or filtered.
    for (int i = 0; i < 12; ++i) {
        const Json& b = tpl::BUILTIN[static_cast<std::size_t>(i)];
        QCOMPARE(part<QComboBox>(*d, "cmb_preset")->itemText(i), qs(b["name"].get<std::string>()));
        QCOMPARE(part<QComboBox>(*d, "cmb_preset")->itemData(i).toString(), qs(b["id"].get<std::string>()));
        QCOMPARE(part<QComboBox>(*d, "cmb_preset")->itemData(i, Qt::ToolTipRole).toString(),
                 qs(b["desc"].get<std::string>()));
    }

    // Chips: per-person 4 to a row, whole-text 5, links 2; with pointing hands.
    const struct {
        mf::gui::template_dialog::Chips* chips;
        const std::vector<tpl::HelpRow>* rows;
        int per_row;
    } chip_rows[] = {
        {part<mf::gui::template_dialog::Chips>(*d, "chips_person"), &tpl::PLACEHOLDER_HELP, 4},
        {part<mf::gui::template_dialog::Chips>(*d, "chips_global"), &tpl::PLACEHOLDER_HELP_GLOBAL, 5},
        {part<mf::gui::template_dialog::Chips>(*d, "chips_link"), &tpl::PLACEHOLDER_HELP_LINK, 2}};
    for (const auto& c : chip_rows) {
        // Chips and help rows are matched by index below, so their numbers must agree before the
        // loop.
        QCOMPARE(c.chips->buttons.size(), c.rows->size());
        auto* grid = qobject_cast<QGridLayout*>(c.chips->layout());
        QVERIFY(grid);
        for (std::size_t i = 0; i < c.rows->size(); ++i) {
            QPushButton* b = c.chips->buttons[i];
            QCOMPARE(b->text(), qs((*c.rows)[i].first));
            // The nickname's chip also names the built-ins that print it.
            const std::string note = tpl::used_by_note((*c.rows)[i].first);
            // The tooltip is the placeholder's explanation. Where used_by_note returns something,
            // it follows on a line of its own.
            QCOMPARE(b->toolTip(), qs((*c.rows)[i].second + (note.empty() ? "" : "\n" + note)));
            QCOMPARE(b->property("kind").toString(), u"tiny"_s);
            QCOMPARE(b->cursor().shape(), Qt::PointingHandCursor);
            int row = 0, col = 0, rs = 0, cs = 0;
            grid->getItemPosition(grid->indexOf(b), &row, &col, &rs, &cs);
            // The chips fill the grid row by row. With four to a row, chip 5 stands in row 1,
            // column 1.
            QCOMPARE(row, int(i) / c.per_row);
            QCOMPARE(col, int(i) % c.per_row);
        }
    }
}

void TestTemplateDialog::fit_to_screen() {
    // The offscreen screen is smaller than the wanted 1060 x 900.
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    // Room is left around the dialog, but it never gets narrower than 520 or lower than 400. On a
    // screen of 800 x 600 this gives 740 x 520.
    const int w = std::max(520, std::min(1060, avail.width() - 60));
    const int h = std::max(400, std::min(900, avail.height() - 80));
    // Not shown: the constructor alone has to settle the size.
    TemplateDialog d(nullptr, Json(nullptr), Json::array(), Json::array());
    QCOMPARE(d.size(), QSize(w, h));
    // The least size may not exceed the size it opens with. For 740 x 520 it is 740 x 470, because
    // 900 would be wider than the dialog itself.
    QCOMPARE(d.minimumSize(), QSize(std::min(900, w), std::min(470, h)));
}

namespace {

// The widest width a row of the list wants, against the room it has.
void check_rows_fit(const QListWidget* l) {
    // The option is filled in from the list, so that the delegate measures with the list's own
    // font and style.
    QStyleOptionViewItem opt;
    opt.initFrom(l);
    opt.font = l->font();
    opt.widget = l;
    opt.features = QStyleOptionViewItem::HasDisplay;
    // The viewport leaves out the frame and a visible scroll bar, so this is the width a row can
    // really use.
    const int room = l->viewport()->width();
    for (int r = 0; r < l->count(); ++r) {
        const QListWidgetItem* it = l->item(r);
        if (it->data(Qt::UserRole).isValid())
            continue; // names may end in an ellipsis; the name field shows them whole
        const QModelIndex index = l->model()->index(r, 0);
        // The delegate that lays out the rows is asked for the width. A failed check leaves only
        // this helper; the test still counts as failed.
        const int wanted = l->itemDelegate()->sizeHint(opt, index).width();
        QVERIFY2(wanted <= room, qPrintable(u"%1: %2 > %3"_s.arg(it->text()).arg(wanted).arg(room)));
    }
}

// Fully inside the dialog and not clipped by anything (a scroll pane above all).
void check_in_view(const QWidget* dialog, const QWidget* w) {
    QVERIFY2(w->isVisible(), qPrintable(w->objectName()));
    // mapTo gives the place in the dialog's own coordinates, however deeply the widget is nested.
    const QRect in_dialog(w->mapTo(dialog, QPoint(0, 0)), w->size());
    QVERIFY2(dialog->rect().contains(in_dialog),
             qPrintable(u"%1 at %2,%3 %4x%5 in %6x%7"_s.arg(w->property("text").toString())
                            .arg(in_dialog.x())
                            .arg(in_dialog.y())
                            .arg(in_dialog.width())
                            .arg(in_dialog.height())
                            .arg(dialog->width())
                            .arg(dialog->height())));
    // The visible region leaves out whatever a parent clips. It equals the widget's rectangle only
    // when no part is cut off.
    QCOMPARE(w->visibleRegion().boundingRect(), w->rect());
}

} // namespace

// The editor as it opens on a small screen: it fits the screen, "保存" and
// "キャンセル" are in view, the list's headings are whole, and what does not
// fit scrolls with a scroll bar that shows it.
void TestTemplateDialog::buttons_stay_in_view_data() {
    // `pixels` is the physical size. Divided by `scale` it gives the logical size that the layout
    // has to work with.
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<double>("scale");
    QTest::newRow("1280 x 720") << QSize(1280, 720) << 1.0;
    QTest::newRow("1366 x 768") << QSize(1366, 768) << 1.0;
    // 1920 x 1080 at 1.5 leaves 1280 x 720 logical pixels, as does 2560 x 1440 at 2. Both are as
    // tight as the first row, but with a real scale applied.
    QTest::newRow("1920 x 1080 at 150 %") << QSize(1920, 1080) << 1.5;
    QTest::newRow("2560 x 1440 at 200 %") << QSize(2560, 1440) << 2.0;
}

void TestTemplateDialog::buttons_stay_in_view() {
    MF_SKIP_WITHOUT_CHILD_PROCESSES();
    QFETCH(QSize, pixels);
    QFETCH(double, scale);
    // Each row needs a screen of its own size and scale, so on_this_screen is run for it in a
    // process of its own.
    const mf::test::ScreenRun run = mf::test::run_on_screen("on_this_screen", pixels, scale);
    // Qt Test exits with 0 when no test failed, and the output is shown when one did.
    QVERIFY2(run.code == 0, run.output.constData());
    // A skipped test also ends with code 0, so the PASS line is needed to prove that the checks
    // really ran.
    QVERIFY2(run.output.contains("PASS   : TestTemplateDialog::on_this_screen(built-in)"),
             run.output.constData());
}

void TestTemplateDialog::on_this_screen_data() {
    QTest::addColumn<bool>("is_builtin");
    QTest::newRow("built-in") << true;
    QTest::newRow("own template with a check message") << false;
}

void TestTemplateDialog::on_this_screen() {
    const mf::test::AskedScreen asked = mf::test::asked_screen();
    // No size was asked for, so this is the ordinary run and there is no special screen to check.
    if (asked.pixels.isEmpty())
        QSKIP("run by buttons_stay_in_view on a screen of its own");
    QFETCH(bool, is_builtin);
    // The scale is really applied: the screen is smaller in logical pixels.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // For 1920 x 1080 at 1.5 the screen must report 1280 x 720. If the scale had been ignored, the
    // layout checks below would be too easy.
    QCOMPARE(screen->geometry().size(), (QSizeF(asked.pixels) / asked.scale).toSize());
    QCOMPARE(screen->devicePixelRatio(), asked.scale);

    // The block ends in an unclosed "{x", so the check message is there and takes up height.
    Json mine = user("tA", "木曜コラボ告知（自分用）", "▶ {fullName}\n{platform}: {streamUrl}\n{x\n");
    mine["header"] = "今夜のコラボ（{count}名）\n";
    const Json active = is_builtin ? builtin("builtin.standard") : mine;
    auto d = open(active, list({mine}), list({person("A"), person("B")}));
    // The layout is settled by events, so they are handled before anything is measured.
    QApplication::processEvents();
    // Makes sure that the row has the extra text it is about: the lock note for a built-in, the
    // check message for an own template.
    QVERIFY(is_builtin ? part<QLabel>(*d, "lbl_lock")->isVisible()
                       : !part<QLabel>(*d, "lbl_warn")->text().isEmpty());

    // The frame geometry counts the window's border and title bar too, and these must also stay on
    // the screen.
    QVERIFY2(screen->availableGeometry().contains(d->frameGeometry()),
             qPrintable(u"%1x%2"_s.arg(d->frameGeometry().width()).arg(d->frameGeometry().height())));
    check_in_view(d.get(), part<QPushButton>(*d, "btn_ok"));
    check_in_view(d.get(), part<QPushButton>(*d, "btn_cancel"));
    check_in_view(d.get(), part<QPushButton>(*d, "btn_help"));
    check_rows_fit(part<QListWidget>(*d, "list_templates"));
    // Whatever does not fit the pane is reached by its scroll bar.
    auto* scroll = d->findChild<QScrollArea*>();
    QVERIFY(scroll);
    QApplication::processEvents();
    // A scroll bar is required only if the contents are taller than the viewport; on a larger
    // screen there may be none.
    if (scroll->widget()->height() > scroll->viewport()->height())
        QVERIFY(scroll->verticalScrollBar()->isVisible());
    QVERIFY(part<QPlainTextEdit>(*d, "ed_block")->height() >= 88);
    QVERIFY(part<QPlainTextEdit>(*d, "output")->height() >= 92);
    // The preview shows five lines, and the block the longest built-in
    // block whole, in view as the editor opens.
    const int preview_lines = part<QPlainTextEdit>(*d, "output")->viewport()->height() /
                              part<QPlainTextEdit>(*d, "output")->fontMetrics().lineSpacing();
    // The viewport's height divided by the line spacing is rounded down, so only whole lines
    // count.
    QVERIFY2(preview_lines >= 5, qPrintable(u"%1 lines"_s.arg(preview_lines)));
    // Compares plain rectangles and, unlike check_in_view, does not ask whether something clips
    // the widget.
    const auto whole_in = [](const QWidget* w, const QWidget* frame) {
        return frame->rect().contains(QRect(w->mapTo(frame, QPoint(0, 0)), w->size()));
    };
    QVERIFY(whole_in(part<QPlainTextEdit>(*d, "output"), d.get()));
    int longest = 0;
    // Counts the lines of each built-in block. Trimming drops a newline at the end, so "a\nb\n"
    // has one left and counts as two lines.
    for (const Json& b : tpl::BUILTIN)
        longest =
            std::max(longest, static_cast<int>(qs(b["block"].get<std::string>()).trimmed().count(u'\n')) + 1);
    const int block_lines = part<QPlainTextEdit>(*d, "ed_block")->viewport()->height() /
                            part<QPlainTextEdit>(*d, "ed_block")->fontMetrics().lineSpacing();
    QVERIFY2(block_lines >= longest, qPrintable(u"%1 < %2 lines"_s.arg(block_lines).arg(longest)));
    QVERIFY(part<QPlainTextEdit>(*d, "ed_block")->height() >=
            part<QPlainTextEdit>(*d, "ed_block")->minimumHeight());
    // An own template's block is in view as the editor opens (a built-in's
    // has the lock note above it).
    if (!is_builtin)
        QVERIFY2(
            whole_in(part<QPlainTextEdit>(*d, "ed_block"), scroll->viewport()),
            qPrintable(
                u"block at %1 in a view of %2"_s
                    .arg(part<QPlainTextEdit>(*d, "ed_block")->mapTo(scroll->viewport(), QPoint(0, 0)).y())
                    .arg(scroll->viewport()->height())));
}

// With room to spare the block shows six lines without scrolling; on a
// short screen it gives way to its least height before the pane scrolls.
void TestTemplateDialog::block_shows_six_lines() {
    // Six lines and no newline at the end, which would make a seventh, empty line.
    const Json mine = user("tA", "A", "1 {fullName}\n2\n3\n4\n5\n6");
    auto d = open(mine, list({mine}));
    d->resize(1060, 900);
    QApplication::processEvents();
    QVERIFY(part<QPlainTextEdit>(*d, "ed_block")->height() > 88);
    // A maximum of 0 means that the scroll bar has nothing to scroll, so the whole text is
    // visible.
    QCOMPARE(part<QPlainTextEdit>(*d, "ed_block")->verticalScrollBar()->maximum(), 0);
    // The headings stand whole at the list's width.
    check_rows_fit(part<QListWidget>(*d, "list_templates"));

    auto* scroll = d->findChild<QScrollArea*>();
    QVERIFY(scroll);
    // 470 is the largest minimum height the dialog sets itself, as fit_to_screen shows, so this
    // resize is not refused.
    d->resize(1060, 470);
    QApplication::processEvents();
    // The block must shrink all the way to its minimum, not just somewhat, while the preview keeps
    // at least its own.
    QCOMPARE(part<QPlainTextEdit>(*d, "ed_block")->height(),
             part<QPlainTextEdit>(*d, "ed_block")->minimumHeight());
    QVERIFY(part<QPlainTextEdit>(*d, "output")->height() >=
            part<QPlainTextEdit>(*d, "output")->minimumHeight());
    check_in_view(d.get(), part<QPushButton>(*d, "btn_ok"));
}

// ---- typing, checks and preview -------------------------------------------

void TestTemplateDialog::typing_updates_preview_data() {
    // `order` lists the names in the order in which the preview must show them.
    QTest::addColumn<JsonArg>("people");
    QTest::addColumn<QStringList>("order");

    QTest::newRow("nobody selected: the samples")
        << JsonArg{Json::array()} << QStringList{u"山田 太郎"_s, u"鈴木 花子"_s};
    // The three names are given in an order that sorting would change, so a preview that sorted
    // people would fail.
    QTest::newRow("three selected, in selection order")
        << JsonArg{list({person("丙"), person("甲"), person("乙")})}
        << QStringList{u"丙"_s, u"甲"_s, u"乙"_s};
}

void TestTemplateDialog::typing_updates_preview() {
    QFETCH(JsonArg, people);
    QFETCH(QStringList, order);
    // Starts with an empty block, so everything in the block afterwards was typed by the test.
    const Json start = user("tA", "A", "");
    auto d = open(start, list({start}), people.v);
    const bool samples = people.v.empty();
    const Json shown_people = samples ? tpl::sample_profiles() : people.v;
    // The note stands behind the statistics only while the sample people are shown. It begins with
    // an ideographic space.
    const QString note = samples ? u"\u3000※ 誰も選んでいないので見本の2人で表示"_s : QString();
    const int n = int(shown_people.size());

    // The empty block previews with the standard block meanwhile.
    QCOMPARE(part<QLabel>(*d, "lbl_warn")->text(), u"本文が空です。1人ぶんの書き方を入れてください。"_s);
    QVERIFY(!part<QPlainTextEdit>(*d, "output")->toPlainText().isEmpty());

    part<QPlainTextEdit>(*d, "ed_block")->setFocus();
    const QString typed = u"{index}. {fullName}\nX: {xUrl}"_s;
    // The preview is compared after every single character, so half-typed placeholders such as
    // "{ind" have to render as well.
    for (qsizetype i = 0; i < typed.size(); ++i) {
        // A newline cannot be typed as a character here, so it is sent as the Return key.
        if (typed[i] == u'\n')
            QTest::keyClick(part<QPlainTextEdit>(*d, "ed_block"), Qt::Key_Return);
        else
            type(part<QPlainTextEdit>(*d, "ed_block"), QString(typed[i]));
        Json want = start;
        // The block as it stands after i + 1 characters, rendered by the same function that the
        // preview is held against.
        want["block"] = us(typed.left(i + 1));
        const QString preview = qs(mf::model::render_output(shown_people, want));
        QCOMPARE(part<QPlainTextEdit>(*d, "output")->toPlainText(), preview);
        // Characters are counted as code points. One outside the basic plane takes two QChar units
        // but counts once.
        QCOMPARE(part<QLabel>(*d, "lbl_stats")->text(),
                 u"%1 人 / %2 文字%3"_s.arg(n).arg(preview.toUcs4().size()).arg(note));
    }
    QCOMPARE(part<QPlainTextEdit>(*d, "ed_block")->toPlainText(), typed);
    QCOMPARE(part<QLabel>(*d, "lbl_warn")->text(), QString());
    const QString preview = part<QPlainTextEdit>(*d, "output")->toPlainText();
    // Starts below 0, so a name that is missing, for which indexOf gives -1, fails just like one
    // in the wrong place.
    qsizetype at = -1;
    for (const QString& name : order) {
        const qsizetype next = preview.indexOf(name);
        QVERIFY2(next > at, qPrintable(name));
        at = next;
    }
    // {index} counts from 1, and the first person in the order gets that number.
    QVERIFY(preview.startsWith(u"1. "_s + order.first()));
}

void TestTemplateDialog::list_follows_name() {
    auto d = open(user("tA", "A"), list({user("tA", "A")}));
    part<QLineEdit>(*d, "ed_name")->setFocus();
    // Selects the old name, so the first typed character replaces it.
    part<QLineEdit>(*d, "ed_name")->selectAll();
    // The two leading spaces make the name blank for the first two steps, during which the list
    // shows 名称未設定.
    const QString name = u"  新しい名前"_s;
    for (qsizetype i = 0; i < name.size(); ++i) {
        type(part<QLineEdit>(*d, "ed_name"), QString(name[i]));
        // The list shows the trimmed name, while the field keeps the spaces as typed.
        const QString want = name.left(i + 1).trimmed();
        QCOMPARE(part<QListWidget>(*d, "list_templates")->currentItem()->text(),
                 want.isEmpty() ? u"名称未設定"_s : want);
    }
    // Deleting asks about the name the list shows, not the stored one.
    Scripted p;
    // No answer is queued, so the question counts as answered No and the entry is still there for
    // the steps below.
    click(part<QPushButton>(*d, "btn_del"));
    QCOMPARE(
        prompts(p),
        QStringList{
            u"question|確認|「新しい名前」を消しますか？\n「保存」のあとでも 編集 →「元に戻す」(Ctrl+Z) で戻せます。"_s});

    part<QLineEdit>(*d, "ed_name")->selectAll();
    QTest::keyClick(part<QLineEdit>(*d, "ed_name"), Qt::Key_Delete);
    QCOMPARE(part<QListWidget>(*d, "list_templates")->currentItem()->text(), u"名称未設定"_s);
}

void TestTemplateDialog::checks_data() {
    // `warnings` holds the expected messages in order. They are shown one to a line.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("warnings");

    QTest::newRow("empty block") << u"block"_s << QString()
                                 << QStringList{u"本文が空です。1人ぶんの書き方を入れてください。"_s};
    QTest::newRow("white space only block")
        << u"block"_s << u" \n\u3000"_s << QStringList{u"本文が空です。1人ぶんの書き方を入れてください。"_s};
    // These placeholders concern the whole text and belong in the header, so no message appears.
    QTest::newRow("whole-text names in the header")
        << u"header"_s << u"{count}名 {names} {date}"_s << QStringList{};
    // A header is written once and not per person, so {fullName} has nobody to stand for and is
    // printed as it is.
    QTest::newRow("per-person name in the header")
        << u"header"_s << u"{fullName}"_s
        << QStringList{u"見出し：{fullName} は使えません（そのまま出力されます）"_s};
    QTest::newRow("unknown name in the footer")
        << u"footer"_s << u"{nickname}"_s
        << QStringList{u"締め：{nickname} は使えません（そのまま出力されます）"_s};
    // One opening and no closing bracket: the message gives both numbers.
    QTest::newRow("lone square bracket in the block")
        << u"block"_s << u"{fullName}["_s
        << QStringList{u"本文：角かっこ の数が合いません（[ が 1 個、] が 0 個）。閉じ忘れていませんか。"_s};
    // Doubled brackets stand for the characters themselves. They count neither as placeholders nor
    // as unclosed brackets.
    QTest::newRow("doubled brackets are literal")
        << u"block"_s << u"{{ [[ {fullName} ]] }}"_s << QStringList{};
    QTest::newRow("person name in the link format")
        << u"link"_s << u"{label} {fullName}"_s
        << QStringList{u"リンクの書き方：{fullName} は使えません（そのまま出力されます）"_s};
    // One field can raise two messages, the unknown name first. "{index}{" has two opening braces
    // and one closing brace.
    QTest::newRow("an unknown name and an open brace")
        << u"header"_s << u"{index}{"_s
        << QStringList{
               u"見出し：{index} は使えません（そのまま出力されます）"_s,
               u"見出し：波かっこ の数が合いません（{ が 2 個、} が 1 個）。閉じ忘れていませんか。"_s};
}

void TestTemplateDialog::checks() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QStringList, warnings);
    auto d = open(user("tA", "A"), list({user("tA", "A")}));
    // The link format is a single-line field, so editor() cannot return it.
    if (field == u"link"_s)
        part<QLineEdit>(*d, "ed_link")->setText(text);
    else
        editor(*d, field)->setPlainText(text);
    QCOMPARE(part<QLabel>(*d, "lbl_warn")->text(), warnings.join(u'\n'));
    // Problems never stop the preview; an empty block previews as the
    // standard one.
    QCOMPARE(part<QPlainTextEdit>(*d, "output")->toPlainText(), expected_preview(*d, Json::array()));
    if (text.isEmpty())
        QVERIFY(part<QPlainTextEdit>(*d, "output")->toPlainText().startsWith(u"山田 太郎\nYouTube: "_s));
}

void TestTemplateDialog::fields_fit_without_scrolling_data() {
    QTest::addColumn<bool>("is_builtin");
    QTest::newRow("own template, a check message comes and goes") << false;
    QTest::newRow("built-in with its description and lock note") << true;
}

void TestTemplateDialog::fields_fit_without_scrolling() {
    QFETCH(bool, is_builtin);
    const Json active = is_builtin ? builtin("builtin.standard") : user("tA", "A");
    auto d = open(active, is_builtin ? Json::array() : list({active}));
    auto* scroll = d->findChild<QScrollArea*>();
    QVERIFY(scroll);
    // The resize below adds this pane's least height to what the dialog needs outside the
    // viewport, with 4 pixels to spare. A dialog of 700 with a viewport of 400 and a pane that
    // needs 350 would become 654 high.
    QWidget* pane = scroll->widget();
    // Without a description the built-in row would not test the tallest case it is named for.
    QVERIFY(!is_builtin || !part<QLabel>(*d, "lbl_desc")->text().isEmpty());
    // Just tall enough for the fields at their smallest: the preview gives
    // up its room before the pane scrolls, so the buttons stay in view.
    d->resize(1060, d->height() - scroll->viewport()->height() + pane->minimumSizeHint().height() + 4);
    QApplication::processEvents();
    QVERIFY(!scroll->verticalScrollBar()->isVisible());
    // The pane fills the viewport exactly: nothing has to scroll and no strip is left below it.
    QCOMPARE(pane->height(), scroll->viewport()->height());
    if (is_builtin)
        return;
    // Kept to see whether the preview gets its full height back once the message has come and
    // gone.
    const int preview_h = part<QPlainTextEdit>(*d, "output")->height();

    part<QPlainTextEdit>(*d, "ed_block")->setFocus();
    part<QPlainTextEdit>(*d, "ed_block")->moveCursor(QTextCursor::End);
    // An unclosed brace brings up the check message, which needs room in a pane that has hardly
    // any to spare.
    type(part<QPlainTextEdit>(*d, "ed_block"), u"{x"_s);
    QApplication::processEvents();
    QVERIFY(!part<QLabel>(*d, "lbl_warn")->text().isEmpty());
    // Two backspaces take out both typed characters, and the message goes with them.
    QTest::keyClick(part<QPlainTextEdit>(*d, "ed_block"), Qt::Key_Backspace);
    QTest::keyClick(part<QPlainTextEdit>(*d, "ed_block"), Qt::Key_Backspace);
    QApplication::processEvents();
    QCOMPARE(part<QLabel>(*d, "lbl_warn")->text(), QString());
    // The message's room is given back to the preview.
    QVERIFY(!scroll->verticalScrollBar()->isVisible());
    QCOMPARE(pane->height(), scroll->viewport()->height());
    // The same height as before the message, so coming and going does not eat away at the preview.
    QCOMPARE(part<QPlainTextEdit>(*d, "output")->height(), preview_h);
}

// Over the 5000 characters the statistics line takes the warning colour,
// and loses it again below.
void TestTemplateDialog::over_limit_warns() {
    const Json mine = user("tA", "A");
    auto d = open(mine, list({mine}));
    QCOMPARE(part<QLabel>(*d, "lbl_stats")->property("tone").toString(), QString());
    // One more character than the limit in the block alone, so the text is over it whoever is
    // rendered.
    part<QPlainTextEdit>(*d, "ed_block")->setPlainText(QString(5001, u'あ'));
    QVERIFY(part<QLabel>(*d, "lbl_stats")->text().contains(u"5000"_s));
    QCOMPARE(part<QLabel>(*d, "lbl_stats")->property("tone").toString(), QString(mf::theme::TONE_WARNING));
    // The colour is checked besides the property: changing a property does not by itself make a
    // style sheet apply anew to a widget.
    QCOMPARE(part<QLabel>(*d, "lbl_stats")->palette().color(part<QLabel>(*d, "lbl_stats")->foregroundRole()),
             QColor(mf::theme::WARN));
    part<QPlainTextEdit>(*d, "ed_block")->setPlainText(u"{fullName}\n"_s);
    QCOMPARE(part<QLabel>(*d, "lbl_stats")->property("tone").toString(), QString());
    // The colour must go back as well, not only the property.
    QCOMPARE(part<QLabel>(*d, "lbl_stats")->palette().color(part<QLabel>(*d, "lbl_stats")->foregroundRole()),
             QColor(mf::theme::INK_DIM));
}

void TestTemplateDialog::user_text_stays_plain() {
    // Markup in the name and the description shows whether anything on screen treats a user's text
    // as HTML.
    Json t = user("tA", "<b>x</b>");
    t["desc"] = "<i>説明</i>";
    auto d = open(t, list({t}));
    QCOMPARE(part<QListWidget>(*d, "list_templates")->currentItem()->text(), u"<b>x</b>"_s);
    QCOMPARE(part<QLabel>(*d, "lbl_desc")->text(), u"<i>説明</i>"_s);
    // The format has to be set to plain text, since a label left to itself guesses from the text
    // whether it is markup.
    QCOMPARE(part<QLabel>(*d, "lbl_desc")->textFormat(), Qt::PlainText);
    // The unknown name is repeated in the check message, which is another way for a user's text to
    // reach a label.
    part<QPlainTextEdit>(*d, "ed_header")->setPlainText(u"{<b>y</b>}"_s);
    QVERIFY(part<QLabel>(*d, "lbl_warn")->text().contains(u"{<b>y</b>}"_s));
    QCOMPARE(part<QLabel>(*d, "lbl_warn")->textFormat(), Qt::PlainText);
    // The tooltip shows the description as written, not as markup.
    QTextDocument shown_tip;
    // The tooltip is read as HTML here. The plain text that results must be the description with
    // its tags still in it.
    shown_tip.setHtml(part<QListWidget>(*d, "list_templates")->currentItem()->toolTip());
    QCOMPARE(shown_tip.toPlainText(), u"<i>説明</i>"_s);

    Scripted p;
    click(part<QPushButton>(*d, "btn_del"));
    QCOMPARE(
        prompts(p),
        QStringList{
            u"question|確認|「<b>x</b>」を消しますか？\n「保存」のあとでも 編集 →「元に戻す」(Ctrl+Z) で戻せます。"_s});
}

void TestTemplateDialog::text_kept_exactly() {
    // No-break spaces and the older key `body` survive the editor untouched.
    Json old = Json::object();
    // A template in the older form: "body" in place of "block", and no other writing field.
    old["id"] = "tOld";
    old["name"] = "古い";
    old["body"] = "{fullName}\u00a0さん\n";
    auto d = open(old, list({old}));
    // Looks at the raw text, because toPlainText() turns a no-break space into an ordinary one.
    QVERIFY(part<QPlainTextEdit>(*d, "ed_block")->document()->toRawText().contains(QChar(0xa0)));
    click(part<QPushButton>(*d, "btn_ok"));
    QCOMPARE(d->result(), int(QDialog::Accepted));
    const Json r = d->result_template();
    // The text from "body" comes back under "block", with the no-break space and the newline at
    // the end intact.
    QCOMPARE(qs(r["block"].get<std::string>()), u"{fullName}\u00a0さん\n"_s);
    // The older key is filled with the same text, so a reader of either key gets the edited block.
    QCOMPARE(J(r["body"]), J(r["block"]));
}

// ---- chips -------------------------------------------------------------------

void TestTemplateDialog::chips_data() {
    QTest::addColumn<QStringList>("focus"); // clicked in this order first
    // With this set, the field clicked last is selected whole before the chip is used.
    QTest::addColumn<bool>("select_all");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("token");
    // The field that must receive the token; the other three have to keep their text.
    QTest::addColumn<QString>("target");

    // Without an earlier editor the kind of chip decides: per-person ones go to the block,
    // whole-text ones to the header.
    QTest::newRow("per-person chip, no editor yet: the block")
        << QStringList{} << false << u"person"_s << u"{fullName}"_s << u"block"_s;
    QTest::newRow("whole-text chip, no editor yet: the header")
        << QStringList{} << false << u"global"_s << u"{count}"_s << u"header"_s;
    // Once an editor has had the focus it wins over the chip's own default, even where the
    // placeholder is of no use in it.
    QTest::newRow("per-person chip after the header had the focus")
        << QStringList{u"header"_s} << false << u"person"_s << u"{nickname}"_s << u"header"_s;
    QTest::newRow("whole-text chip after the footer had the focus")
        << QStringList{u"footer"_s} << false << u"global"_s << u"{date}"_s << u"footer"_s;
    // The name field had the focus last but is not a place for placeholders, so the footer before
    // it still counts.
    QTest::newRow("the last multi-line editor, not the name field")
        << QStringList{u"footer"_s, u"name"_s} << false << u"person"_s << u"{links}"_s << u"footer"_s;
    QTest::newRow("link chip, no editor yet: the link format")
        << QStringList{} << false << u"link"_s << u"{url}"_s << u"link"_s;
    // Link placeholders mean something only in the link format, so these chips go there whichever
    // editor was used last.
    QTest::newRow("link chip after the block had the focus")
        << QStringList{u"block"_s} << false << u"link"_s << u"{label}"_s << u"link"_s;
    QTest::newRow("a selection is replaced")
        << QStringList{u"block"_s} << true << u"person"_s << u"{index}"_s << u"block"_s;
}

void TestTemplateDialog::chips() {
    QFETCH(QStringList, focus);
    QFETCH(bool, select_all);
    QFETCH(QString, row);
    QFETCH(QString, token);
    QFETCH(QString, target);

    Json t = user("tA", "A", "ab\ncd\n");
    t["header"] = "H";
    t["footer"] = "F";
    auto d = open(t, list({t}));
    // Opening the dialog must not count as using an editor, or the rows without a focus would not
    // test the defaults.
    QVERIFY(!d->last_editor());
    QWidget* last = nullptr;
    for (const QString& f : focus) {
        if (f == u"name"_s) {
            click(part<QLineEdit>(*d, "ed_name"));
            last = part<QLineEdit>(*d, "ed_name");
        } else {
            QPlainTextEdit* ed = editor(*d, f);
            // A QPlainTextEdit takes mouse events through its viewport, so the click goes there.
            QTest::mouseClick(ed->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
            last = ed;
        }
        QCOMPARE(QApplication::focusWidget(), last);
    }
    // `last` is set here, because the row that selects everything also names a field to click.
    if (select_all)
        QTest::keyClick(last, Qt::Key_A, Qt::ControlModifier);

    // All four fields are noted before the click, so a token that lands in the wrong one is found
    // too.
    QHash<QString, QString> before{{u"header"_s, part<QPlainTextEdit>(*d, "ed_header")->toPlainText()},
                                   {u"block"_s, part<QPlainTextEdit>(*d, "ed_block")->toPlainText()},
                                   {u"footer"_s, part<QPlainTextEdit>(*d, "ed_footer")->toPlainText()},
                                   {u"link"_s, part<QLineEdit>(*d, "ed_link")->text()}};
    QString want;
    // The expected text is worked out before the click, from the cursor that the chip will use.
    if (target == u"link"_s) {
        want = before[target];
        want.insert(part<QLineEdit>(*d, "ed_link")->cursorPosition(), token);
    } else {
        const QTextCursor c = editor(*d, target)->textCursor();
        want = before[target];
        // Replaces the selected range. Without a selection its length is 0 and the token is just
        // inserted; with all six characters of "ab\ncd\n" selected, only the token is left.
        want.replace(c.selectionStart(), c.selectionEnd() - c.selectionStart(), token);
    }

    mf::gui::template_dialog::Chips* chips =
        row == u"person"_s   ? part<mf::gui::template_dialog::Chips>(*d, "chips_person")
        : row == u"global"_s ? part<mf::gui::template_dialog::Chips>(*d, "chips_global")
                             : part<mf::gui::template_dialog::Chips>(*d, "chips_link");
    // The chip is found by its text, so its place in the grid does not matter here.
    QPushButton* chip = nullptr;
    for (QPushButton* b : chips->buttons)
        if (b->text() == token)
            chip = b;
    QVERIFY(chip);
    click(chip);

    QWidget* target_widget =
        target == u"link"_s ? static_cast<QWidget*>(part<QLineEdit>(*d, "ed_link")) : editor(*d, target);
    // The focus goes back to the field, so one can go on typing behind the token.
    QCOMPARE(QApplication::focusWidget(), target_widget);
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const QString now = it.key() == u"link"_s ? part<QLineEdit>(*d, "ed_link")->text()
                                                  : editor(*d, it.key())->toPlainText();
        // Only the target may differ from the texts noted above.
        QCOMPARE(now, it.key() == target ? want : it.value());
    }
    // The insertion is an edit like any other: the preview follows.
    QCOMPARE(part<QPlainTextEdit>(*d, "output")->toPlainText(), expected_preview(*d, Json::array()));
}

// ---- commands --------------------------------------------------------------------

void TestTemplateDialog::new_and_duplicate() {
    auto d = open(builtin("builtin.standard"), Json::array());
    // Starts with the built-in ids, so each insert below proves that a new id differs from those
    // and from the ones made before it.
    std::set<std::string> ids(tpl::BUILTIN_IDS.begin(), tpl::BUILTIN_IDS.end());
    // The second new template finds the first name taken and gets a 2.
    const QStringList want{u"新しい書式"_s, u"新しい書式 2"_s};
    for (const QString& name : want) {
        click(part<QPushButton>(*d, "btn_new"));
        QCOMPARE(part<QLineEdit>(*d, "ed_name")->text(), name);
        // The name is selected and has the focus, so typing at once replaces the stock name.
        QCOMPARE(part<QLineEdit>(*d, "ed_name")->selectedText(), name);
        QCOMPARE(QApplication::focusWidget(), part<QLineEdit>(*d, "ed_name"));
        QCOMPARE(part<QListWidget>(*d, "list_templates")->currentItem()->text(), name);
        const std::string id = us(current_id(*d));
        // A new id is 't' and seven characters, digits or small letters; the search below starts
        // at 1 to pass over the 't'.
        QCOMPARE(id.size(), std::size_t(8));
        QCOMPARE(id[0], 't');
        QVERIFY(id.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz", 1) == std::string::npos);
        QVERIFY(ids.insert(id).second);
        QVERIFY(!d->items().back().tpl.contains("desc"));
        // A new template starts with the standard block and not an empty one, which could not be
        // saved.
        QCOMPARE(qs(d->items().back().tpl["block"].get<std::string>()), qs(tpl::STANDARD_BLOCK));
        QVERIFY(!part<QPlainTextEdit>(*d, "ed_block")->isReadOnly());
    }

    click_entry(*d, 0); // 標準
    click(part<QPushButton>(*d, "btn_dup"));
    QCOMPARE(part<QLineEdit>(*d, "ed_name")->text(), u"標準のコピー"_s);
    // The copy became the current entry, so the built-in has to be chosen again before it can be
    // copied a second time.
    click_entry(*d, 0);
    click(part<QPushButton>(*d, "btn_dup"));
    QCOMPARE(part<QLineEdit>(*d, "ed_name")->text(), u"標準のコピー 2"_s);
    QVERIFY(ids.insert(us(current_id(*d))).second);

    // Duplicating a user entry copies its fields as they stand on screen.
    part<QPlainTextEdit>(*d, "ed_block")->setPlainText(u"{nickname}\n"_s);
    click(part<QPushButton>(*d, "btn_dup"));
    // The ending is added to the whole name of the source, its number included.
    QCOMPARE(part<QLineEdit>(*d, "ed_name")->text(), u"標準のコピー 2のコピー"_s);
    QCOMPARE(part<QPlainTextEdit>(*d, "ed_block")->toPlainText(), u"{nickname}\n"_s);
    // Leaves out the first 13 rows, a heading and twelve built-ins. Each new entry was added at
    // the end, whichever one it was copied from.
    QCOMPARE(shown(part<QListWidget>(*d, "list_templates")).mid(13),
             (QStringList{HEAD_MINE, u"* 新しい書式"_s, u"* 新しい書式 2"_s, u"* 標準のコピー"_s,
                          u"* 標準のコピー 2"_s, u"* 標準のコピー 2のコピー"_s}));
}

void TestTemplateDialog::unique_name_data() {
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("expected");

    QTest::newRow("free") << QStringList{u"A"_s} << u"B"_s << u"B"_s;
    QTest::newRow("taken once") << QStringList{u"B"_s} << u"B"_s << u"B 2"_s;
    // The smallest free number is taken, so the gap at 3 is filled before 5 would be used.
    QTest::newRow("first gap") << QStringList{u"B"_s, u"B 2"_s, u"B 4"_s} << u"B"_s << u"B 3"_s;
    // The names of built-ins count as taken, even with no template of the user's.
    QTest::newRow("a built-in's name") << QStringList{} << u"標準"_s << u"標準 2"_s;
    QStringList all{u"B"_s};
    // Takes every number from 2 to 199. With none of them free the search ends and gives the base
    // name back, although it is taken.
    for (int n = 2; n <= 199; ++n)
        all << u"B %1"_s.arg(n);
    QTest::newRow("all numbers taken: the base") << all << u"B"_s << u"B"_s;
}

void TestTemplateDialog::unique_name() {
    QFETCH(QStringList, taken);
    QFETCH(QString, base);
    QFETCH(QString, expected);
    Json templates = Json::array();
    int k = 0;
    for (const QString& name : taken) {
        Json t = user("", "");
        t["id"] = "t" + std::to_string(++k);
        // user() takes plain C strings, so the name from the table is put in afterwards.
        t["name"] = us(name);
        templates.push_back(t);
    }
    // unique_name needs only the entries, so the dialog is never shown.
    TemplateDialog d(nullptr, Json(nullptr), Json::array(), templates);
    QCOMPARE(qs(d.unique_name(us(base))), expected);
}

void TestTemplateDialog::delete_entry_data() {
    QTest::addColumn<JsonArg>("templates");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QStringList>("users_after");
    QTest::addColumn<QString>("current_after");
    // Counts all entries, the built-ins included: twelve and three users' templates make 15.
    QTest::addColumn<int>("count_after");

    const JsonArg abc{list({user("tA", "A"), user("tB", "B"), user("tC", "C")})};
    const QString ask_b =
        u"question|確認|「B」を消しますか？\n「保存」のあとでも 編集 →「元に戻す」(Ctrl+Z) で戻せます。"_s;
    // An information box appears in place of the question, so the queued Yes is not used and
    // nothing goes.
    QTest::newRow("a built-in is refused")
        << abc << u"builtin.standard"_s << true
        << QStringList{u"information|見本は消せません|最初から入っている見本は消せません。\n自分で作った書式だけ消せます。"_s}
        << QStringList{u"tA"_s, u"tB"_s, u"tC"_s} << u"builtin.standard"_s << 15;
    QTest::newRow("answered No") << abc << u"tB"_s << false << QStringList{ask_b}
                                 << QStringList{u"tA"_s, u"tB"_s, u"tC"_s} << u"tB"_s << 15;
    QTest::newRow("the entry before it becomes current")
        << abc << u"tB"_s << true << QStringList{ask_b} << QStringList{u"tA"_s, u"tC"_s} << u"tA"_s << 14;
    // The entry before tA is a built-in, the last one. The choice then goes to the standard one
    // and not to that neighbour.
    QTest::newRow("the first user entry: the standard one")
        << abc << u"tA"_s << true
        << QStringList{u"question|確認|「A」を消しますか？\n「保存」のあとでも 編集 →「元に戻す」(Ctrl+Z) で戻せます。"_s}
        << QStringList{u"tB"_s, u"tC"_s} << u"builtin.standard"_s << 14;
    QTest::newRow("the last entry: the one before it")
        << abc << u"tC"_s << true
        << QStringList{u"question|確認|「C」を消しますか？\n「保存」のあとでも 編集 →「元に戻す」(Ctrl+Z) で戻せます。"_s}
        << QStringList{u"tA"_s, u"tB"_s} << u"tB"_s << 14;
    // Only the twelve built-ins are left, and the list shows its note that there are no templates
    // of one's own.
    QTest::newRow("the only user entry: the standard one")
        << JsonArg{list({user("tA", "A")})} << u"tA"_s << true
        << QStringList{u"question|確認|「A」を消しますか？\n「保存」のあとでも 編集 →「元に戻す」(Ctrl+Z) で戻せます。"_s}
        << QStringList{} << u"builtin.standard"_s << 12;
    // An override takes its built-in along for as long as the dialog is open: twelve entries
    // become eleven.
    QTest::newRow("an override leaves, the built-in does not come back")
        << JsonArg{list({user("builtin.numbered", "私の")})} << u"builtin.numbered"_s << true
        << QStringList{u"question|確認|「私の」を消しますか？\n「保存」のあとでも 編集 →「元に戻す」(Ctrl+Z) で戻せます。"_s}
        << QStringList{} << u"builtin.standard"_s << 11;
    // Without a name the question speaks of この書式, not of the 名称未設定 that the list shows.
    QTest::newRow("a nameless entry")
        << JsonArg{list({user("tA", "")})} << u"tA"_s << false
        << QStringList{u"question|確認|「この書式」を消しますか？\n「保存」のあとでも 編集 →「元に戻す」(Ctrl+Z) で戻せます。"_s}
        << QStringList{u"tA"_s} << u"tA"_s << 13;
}

void TestTemplateDialog::delete_entry() {
    QFETCH(JsonArg, templates);
    QFETCH(QString, current);
    QFETCH(bool, answer);
    QFETCH(QStringList, asked);
    QFETCH(QStringList, users_after);
    QFETCH(QString, current_after);
    QFETCH(int, count_after);

    Json active = Json::object();
    // An id alone is enough to choose the entry, and the check on current_id proves that it was
    // found.
    active["id"] = us(current);
    auto d = open(active, templates.v);
    QCOMPARE(current_id(*d), current);
    Scripted p;
    p.answers = {answer};
    if (part<QPushButton>(*d, "btn_del")->isEnabled())
        click(part<QPushButton>(*d, "btn_del"));
    else
        d->on_delete(); // the button is off for built-ins; the step refuses too
    QCOMPARE(prompts(p), asked);
    QCOMPARE(user_ids(*d), users_after);
    QCOMPARE(current_id(*d), current_after);
    QCOMPARE(int(d->items().size()), count_after);
    // The list is filled anew after a deletion, so its current row and index() have to be compared
    // again.
    QCOMPARE(part<QListWidget>(*d, "list_templates")->currentItem()->data(Qt::UserRole).toInt(), d->index());
    if (users_after.isEmpty())
        QCOMPARE(shown(part<QListWidget>(*d, "list_templates")).last(), NONE_YET);
}

void TestTemplateDialog::delete_everything() {
    // Every built-in overridden, then every entry deleted: the standard
    // built-in stays as the one entry.
    Json all = Json::array();
    // Every built-in id is taken by a user's template, so none of the entries is a built-in at the
    // start.
    for (const std::string& id : tpl::BUILTIN_IDS)
        all.push_back(user(id.c_str(), id.c_str()));
    auto d = open(Json(nullptr), all);
    Scripted p;
    // One Yes for each of the twelve questions; without an answer a question counts as No and its
    // entry would stay.
    for (int i = 0; i < 12; ++i)
        p.answers.push_back(true);
    // Each round deletes whichever entry is current, which leads through the whole list.
    for (int i = 0; i < 12; ++i)
        d->on_delete();
    QCOMPARE(int(d->items().size()), 1);
    QVERIFY(d->items()[0].builtin);
    // The dialog needs a current entry at all times, so the standard built-in comes back when the
    // last one goes.
    QCOMPARE(d->items()[0].tpl, builtin("builtin.standard"));
    QVERIFY(part<QPlainTextEdit>(*d, "ed_block")->isReadOnly());
    QCOMPARE(shown(part<QListWidget>(*d, "list_templates")),
             (QStringList{HEAD_BUILTIN, u"標準"_s, HEAD_MINE, NONE_YET}));
}

void TestTemplateDialog::move_data() {
    QTest::addColumn<JsonArg>("templates");
    QTest::addColumn<QString>("current");
    // -1 is up and 1 is down. `enabled` is the state of that button before the move.
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<bool>("up_after");
    QTest::addColumn<bool>("down_after");

    const JsonArg abc{list({user("tA", "A"), user("tB", "B"), user("tC", "C")})};
    const QStringList same{u"tA"_s, u"tB"_s, u"tC"_s};
    QTest::newRow("first up: impossible") << abc << u"tA"_s << -1 << false << same << false << true;
    QTest::newRow("last down: impossible") << abc << u"tC"_s << 1 << false << same << true << false;
    // tB becomes the first of the user's entries, so it cannot go up any further but can still go
    // down.
    QTest::newRow("middle up") << abc << u"tB"_s << -1 << true << QStringList{u"tB"_s, u"tA"_s, u"tC"_s}
                               << false << true;
    QTest::newRow("middle down") << abc << u"tB"_s << 1 << true << QStringList{u"tA"_s, u"tC"_s, u"tB"_s}
                                 << true << false;
    // The override comes first in `order` because it stands among the built-ins, ahead of tA.
    QTest::newRow("an override stays put")
        << JsonArg{list({user("builtin.numbered", "私の"), user("tA", "A")})} << u"builtin.numbered"_s << 1
        << false << QStringList{u"builtin.numbered"_s, u"tA"_s} << false << false;
    // The last built-in has a user's entry right below it, but the two must not change places.
    QTest::newRow("a built-in stays put")
        << abc << u"builtin.bilingual"_s << 1 << false << same << false << false;
}

void TestTemplateDialog::move() {
    QFETCH(JsonArg, templates);
    QFETCH(QString, current);
    QFETCH(int, step);
    QFETCH(bool, enabled);
    QFETCH(QStringList, order);
    QFETCH(bool, up_after);
    QFETCH(bool, down_after);

    Json active = Json::object();
    active["id"] = us(current);
    auto d = open(active, templates.v);
    QPushButton* b = step < 0 ? part<QPushButton>(*d, "btn_up") : part<QPushButton>(*d, "btn_down");
    QCOMPARE(b->isEnabled(), enabled);
    // A built-in cannot be typed into, so only editable entries get the pending edit.
    const bool editable = !part<QLineEdit>(*d, "ed_name")->isReadOnly();
    if (editable) {
        part<QLineEdit>(*d, "ed_name")->setFocus();
        part<QLineEdit>(*d, "ed_name")->end(false);
        // The typed character is not yet in the entry, which lets the test see whether the move
        // stores it first.
        type(part<QLineEdit>(*d, "ed_name"), u"!"_s);
    }
    if (enabled)
        click(b);
    else
        d->on_move(step); // the step itself refuses as well
    QCOMPARE(user_ids(*d), order);
    // The moved entry stays the current one, so pressing the button again goes on moving it.
    QCOMPARE(current_id(*d), current);
    QCOMPARE(part<QPushButton>(*d, "btn_up")->isEnabled(), up_after);
    QCOMPARE(part<QPushButton>(*d, "btn_down")->isEnabled(), down_after);
    if (enabled) // moving commits the edits first
        QVERIFY(qs(d->items()[std::size_t(d->index())].tpl["name"].get<std::string>()).endsWith(u'!'));
    QCOMPARE(part<QListWidget>(*d, "list_templates")->currentItem()->data(Qt::UserRole).toInt(), d->index());
}

void TestTemplateDialog::load_preset_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("name_after");

    QTest::newRow("Yes keeps a name") << u"わたしの"_s << true << u"わたしの"_s;
    // A single space counts as no name, so the template takes that of the preset.
    QTest::newRow("Yes fills a blank name") << u" "_s << true << u"見出しつき（▼）"_s;
    QTest::newRow("No changes nothing") << u"わたしの"_s << false << u"わたしの"_s;
}

void TestTemplateDialog::load_preset() {
    QFETCH(QString, name);
    QFETCH(bool, answer);
    QFETCH(QString, name_after);

    Json t = user("tA", "", "mine\n");
    t["name"] = us(name);
    t["desc"] = "自分の説明";
    // `t` stays as it was given, so it serves as the expected content when the answer is No.
    auto d = open(t, list({t}));
    part<QComboBox>(*d, "cmb_preset")
        ->setCurrentIndex(part<QComboBox>(*d, "cmb_preset")->findData(u"builtin.headline"_s));
    Scripted p;
    p.answers = {answer};
    click(part<QPushButton>(*d, "btn_preset"));
    // The question names the preset chosen in the box, not the template being edited.
    QCOMPARE(prompts(p), QStringList{u"question|確認|いまの書き方を「見出しつき（▼）」で置きかえますか？"_s});

    const Json preset = builtin("builtin.headline");
    const Json now = d->current_template();
    // Only the four fields that make up the text are replaced. Id and description stay those of
    // the user's template, as checked below.
    for (const char* key : {"header", "block", "footer", "link_format"})
        QCOMPARE(J(now[key]), J(answer ? preset[key] : t[key]));
    QCOMPARE(part<QLineEdit>(*d, "ed_name")->text(), name_after);
    QCOMPARE(J(now["id"]), J(t["id"]));
    QCOMPARE(J(now["desc"]), J(t["desc"]));
    QCOMPARE(part<QPlainTextEdit>(*d, "output")->toPlainText(), expected_preview(*d, Json::array()));
    // The list shows the trimmed name, including the one just taken over from the preset.
    QCOMPARE(part<QListWidget>(*d, "list_templates")->currentItem()->text(), name_after.trimmed());
}

void TestTemplateDialog::restore_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("name_after");

    QTest::newRow("own template keeps its name") << u"tA"_s << u"A"_s << true << u"A"_s;
    QTest::newRow("blank name becomes 標準") << u"tA"_s << u""_s << true << u"標準"_s;
    // Here the name is replaced although it was not blank: restoring this override makes it the
    // standard template again in name too.
    QTest::newRow("an override of 標準 takes its name")
        << u"builtin.standard"_s << u"私の標準"_s << true << u"標準"_s;
    QTest::newRow("No changes nothing") << u"tA"_s << u"A"_s << false << u"A"_s;
}

void TestTemplateDialog::restore() {
    QFETCH(QString, id);
    QFETCH(QString, name);
    QFETCH(bool, answer);
    QFETCH(QString, name_after);

    Json t = user(us(id).c_str(), us(name).c_str(), "mine\n");
    // Given values of its own, so that a field forgotten by the restore can be noticed.
    t["header"] = "H";
    t["footer"] = "F";
    t["link_format"] = "{url}";
    auto d = open(t, list({t}));
    QVERIFY(part<QPushButton>(*d, "btn_restore")->isVisible());
    Scripted p;
    p.answers = {answer};
    click(part<QPushButton>(*d, "btn_restore"));
    QCOMPARE(prompts(p), QStringList{u"question|確認|最初から入っている「標準」の中身に戻しますか？"_s});
    const Json standard = tpl::default_template();
    const Json now = d->current_template();
    // Without a Yes each of the four fields must still hold what the template was given.
    for (const char* key : {"header", "block", "footer", "link_format"})
        QCOMPARE(J(now[key]), J(answer ? standard[key] : t[key]));
    QCOMPARE(part<QLineEdit>(*d, "ed_name")->text(), name_after);
    QCOMPARE(part<QPlainTextEdit>(*d, "output")->toPlainText(), expected_preview(*d, Json::array()));
}

void TestTemplateDialog::help_opens_over_editor() {
    auto d = open(Json(nullptr), Json::array());
    QWidget* seen_parent = nullptr;
    QString seen_title;
    // The click below does not return before the help dialog closes, so this has to be queued
    // first. It runs inside the help dialog's own event loop.
    QTimer::singleShot(0, this, [&] {
        auto* help =
            qobject_cast<mf::gui::template_help::PlaceholderHelpDialog*>(QApplication::activeModalWidget());
        // If another window is in front the notes stay empty, and the comparisons below fail.
        if (!help)
            return;
        seen_parent = help->parentWidget();
        seen_title = help->windowTitle();
        // Closes the help dialog, which lets the click return.
        help->reject();
    });
    click(part<QPushButton>(*d, "btn_help"));
    QCOMPARE(seen_parent, static_cast<QWidget*>(d.get()));
    QCOMPARE(seen_title, u"差し込み文字の一覧"_s);
}

// ---- accepting and the result ---------------------------------------------------

void TestTemplateDialog::accept_blank_block_data() {
    QTest::addColumn<JsonArg>("templates");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("clear_block");
    // An entry to open after the block was emptied, or nothing.
    QTest::addColumn<QString>("then_choose");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("shown_after");

    const JsonArg ab{list({user("tA", "A"), user("tB", "B")})};
    QTest::newRow("all blocks filled") << ab << u"tA"_s << false << QString() << true << u"tA"_s;
    QTest::newRow("the shown block emptied") << ab << u"tA"_s << true << QString() << false << u"tA"_s;
    // tB is shown when saving, but the blank block is in tA, so the dialog has to go back to it.
    QTest::newRow("another entry emptied earlier") << ab << u"tA"_s << true << u"tB"_s << false << u"tA"_s;
    // The blank block was never touched in this session. It still stops the save, and the dialog
    // leaves the built-in to show it. An ideographic space counts as blank too.
    QTest::newRow("a stored blank block while a built-in is shown")
        << JsonArg{list({user("tA", "A"), user("tB", "B", " \n\u3000")})} << u"builtin.compact"_s << false
        << QString() << false << u"tB"_s;
    // The text is stored under "body" only, which must not be taken for a blank block.
    QTest::newRow("a block under the older key counts")
        << JsonArg{list({Json::object({{"id", "tA"}, {"name", "A"}, {"body", "{fullName}"}})})}
        << u"builtin.standard"_s << false << QString() << true << u"builtin.standard"_s;
}

void TestTemplateDialog::accept_blank_block() {
    QFETCH(JsonArg, templates);
    QFETCH(QString, current);
    QFETCH(bool, clear_block);
    QFETCH(QString, then_choose);
    QFETCH(bool, accepted);
    QFETCH(QString, shown_after);

    Json active = Json::object();
    active["id"] = us(current);
    auto d = open(active, templates.v);
    if (clear_block) {
        part<QPlainTextEdit>(*d, "ed_block")->setFocus();
        // Emptied by keys as a user would do it, so the edit reaches the entry in the usual way.
        QTest::keyClick(part<QPlainTextEdit>(*d, "ed_block"), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(part<QPlainTextEdit>(*d, "ed_block"), Qt::Key_Delete);
        QCOMPARE(part<QPlainTextEdit>(*d, "ed_block")->toPlainText(), QString());
    }
    if (!then_choose.isEmpty())
        click_entry(*d, entry_of(*d, us(then_choose).c_str()));
    Scripted p;
    click(part<QPushButton>(*d, "btn_ok"));
    // result() is compared as a yes or no, and the dialog must stay open exactly when the save was
    // refused.
    QCOMPARE(d->result() == QDialog::Accepted, accepted);
    QCOMPARE(d->isVisible(), !accepted);
    QCOMPARE(current_id(*d), shown_after);
    if (accepted) {
        QVERIFY(p.log.empty());
        return;
    }
    QCOMPARE(
        prompts(p),
        QStringList{
            u"warning|本文が空です|1人ぶんの書き方を入れてください。\n分からなければ「見本」から流し込めます。"_s});
    // The focus is put where the missing text belongs.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(part<QPlainTextEdit>(*d, "ed_block")));
    QCOMPARE(part<QListWidget>(*d, "list_templates")->currentItem()->data(Qt::UserRole).toInt(), d->index());
}

void TestTemplateDialog::result_bundle() {
    Json a = user("tA", "A", "a\n");
    a["desc"] = "dA";
    // A key that the dialog knows nothing about has to pass through unchanged.
    a["extra"] = "keep";
    const Json b = user("tB", "B", "b\n");
    // An override in the list, which decides the order of the returned one.
    const Json c = user("builtin.compact", "C", "c\n");
    auto d = open(b, list({a, b, c}));
    part<QLineEdit>(*d, "ed_name")->setFocus();
    part<QLineEdit>(*d, "ed_name")->end(false);
    // The spaces around the character test the trimming: the field holds "B 改 " and the result
    // must be "B 改".
    type(part<QLineEdit>(*d, "ed_name"), u" 改 "_s);
    click(part<QPushButton>(*d, "btn_ok"));
    QCOMPARE(d->result(), int(QDialog::Accepted));
    const Json r = d->result_template();

    Json want = b;
    want["name"] = "B 改";
    // The shown entry is written back with the older key filled as well, which the entries that
    // were not shown lack.
    want["body"] = "b\n";
    Json a_out = a;
    a_out.erase("desc");
    Json c_out = c;
    // The order is that of the dialog, not of the call: the override stands among the built-ins
    // and therefore comes first.
    Json bundle = list({c_out, a_out, want});
    want["_templates"] = bundle;
    QCOMPARE(J(r), J(want));
    // The other entries were never shown, so they come back as given.
    QVERIFY(!r["_templates"][0].contains("body"));
}

// The target decides which count the statistics show. It is stored only when it is not YouTube.
void TestTemplateDialog::target_and_its_count() {
    const Json b = user("tB", "B", "{fullName}\n");
    auto d = open(b, list({b}));
    // A template without a target is a YouTube description.
    QCOMPARE(part<QComboBox>(*d, "cmb_target")->currentData().toString(), u"youtube"_s);
    QVERIFY(part<QComboBox>(*d, "cmb_target")->isEnabled());
    QVERIFY(!part<QLabel>(*d, "lbl_stats")->text().contains(u"X: "_s));
    part<QComboBox>(*d, "cmb_target")->setCurrentIndex(part<QComboBox>(*d, "cmb_target")->findData(u"x"_s));
    // The count for X appears together with its limit of 280 as soon as the target changes,
    // without any other edit.
    QVERIFY(part<QLabel>(*d, "lbl_stats")->text().contains(u" / X: "_s));
    QVERIFY(part<QLabel>(*d, "lbl_stats")->text().contains(u"/ 280（全角 "_s));
    click(part<QPushButton>(*d, "btn_ok"));
    Json r = d->result_template();
    // The target must be in the chosen template as well as in its copy in the list.
    QCOMPARE(J(r["target"]), J(Json("x")));
    QCOMPARE(J(r["_templates"][0]["target"]), J(Json("x")));
    // Back to YouTube, the key goes.
    auto again = open(r, list({r}));
    QCOMPARE(part<QComboBox>(*again, "cmb_target")->currentData().toString(), u"x"_s);
    part<QComboBox>(*again, "cmb_target")
        ->setCurrentIndex(part<QComboBox>(*again, "cmb_target")->findData(u"youtube"_s));
    click(part<QPushButton>(*again, "btn_ok"));
    // YouTube is what a missing target means, so the key is removed and not written out.
    QVERIFY(!again->result_template().contains("target"));
    // The built-in X posts show their target, which cannot be changed.
    auto sns = open(tpl::builtin_copy("builtin.sns"), Json::array());
    QCOMPARE(part<QComboBox>(*sns, "cmb_target")->currentData().toString(), u"x"_s);
    QVERIFY(!part<QComboBox>(*sns, "cmb_target")->isEnabled());
}

void TestTemplateDialog::result_gets_id() {
    Json nameless = user("", "N", "n\n");
    // A template without any id, not one with an empty id.
    nameless.erase("id");
    auto d = open(Json(nullptr), list({nameless}));
    // Entries 0 to 11 are the built-ins, so 12 is the first of the user's.
    click_entry(*d, 12);
    QCOMPARE(part<QLineEdit>(*d, "ed_name")->text(), u"N"_s);
    // Read without pressing 保存, so the id has to be given when the result is put together.
    const Json r = d->result_template();
    const std::string id = r["id"].get<std::string>();
    QCOMPARE(id.size(), std::size_t(8));
    QCOMPARE(id[0], 't');
    QCOMPARE(r["_templates"].size(), std::size_t(1));
    // Both copies must carry the same new id, or the chosen template could not be found in the
    // returned list.
    QCOMPARE(J(r["_templates"][0]["id"]), J(r["id"]));
}

void TestTemplateDialog::run_modal_data() {
    // The index into fns below: 0 is edit_template, 1 open_dialog and 2 run.
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("saved");

    QTest::newRow("キャンセル") << 0 << u"cancel"_s << false;
    QTest::newRow("Esc") << 0 << u"escape"_s << false;
    QTest::newRow("the window's close box") << 1 << u"close"_s << false;
    QTest::newRow("保存") << 0 << u"save"_s << true;
    QTest::newRow("保存 through open_dialog") << 1 << u"save"_s << true;
    QTest::newRow("保存 through run") << 2 << u"save"_s << true;
}

void TestTemplateDialog::run_modal() {
    QFETCH(int, entry);
    QFETCH(QString, how);
    QFETCH(bool, saved);

    // Queued before the modal call, which returns only after the dialog has closed. `how` is
    // captured by value for the later run.
    QTimer::singleShot(0, this, [how] {
        auto* d = qobject_cast<TemplateDialog*>(QApplication::activeModalWidget());
        if (!d)
            return;
        // Many edits first: new entries, a rename, a deletion.
        Scripted p;
        p.answers = {true, true}; // the deletion, then throwing the edits away
        // Two new entries are added and the second, being current, is deleted. The first becomes
        // current and is the one renamed below.
        d->on_new();
        d->on_new();
        d->on_delete();
        part<QLineEdit>(*d, "ed_name")->setText(u"変えた"_s);
        if (how == u"cancel"_s)
            part<QPushButton>(*d, "btn_cancel")->click();
        else if (how == u"escape"_s)
            QTest::keyClick(d, Qt::Key_Escape);
        else if (how == u"close"_s)
            d->close();
        else
            part<QPushButton>(*d, "btn_ok")->click();
    });
    using Fn = Json (*)(QWidget*, const Json&, const Json&, const Json&);
    const Fn fns[] = {&dlg::edit_template, &dlg::open_dialog, &dlg::run};
    const Json r = fns[entry](nullptr, user("tA", "A"), Json::array(), list({user("tA", "A")}));
    if (!saved) {
        // Throwing the edits away gives an empty object, which a caller can tell from a saved
        // template.
        QCOMPARE(J(r), u"{}"_s);
        return;
    }
    QVERIFY(r.is_object());
    // The renamed entry was the current one at the time of saving, so it is the chosen template
    // and not tA, with which the dialog was opened.
    QCOMPARE(qs(r["name"].get<std::string>()), u"変えた"_s);
    QCOMPARE(r["_templates"].size(), std::size_t(2)); // tA and the first new one
    QCOMPARE(J(r["_templates"][0]["id"]), u"\"tA\""_s);
    QCOMPARE(J(r["_templates"][1]["name"]), J(r["name"]));
}

// Cancel, Esc and the close box throw edits away only after a Yes; with
// nothing edited they close at once. Opening another template is no edit.
void TestTemplateDialog::cancel_asks_after_edits_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("closed");
    // `answer` is queued in the rows without a question too, but is not used there.
    QTest::newRow("nothing edited, キャンセル") << u"none"_s << u"cancel"_s << false << false << true;
    QTest::newRow("another template opened, Esc") << u"select"_s << u"escape"_s << false << false << true;
    QTest::newRow("typed, Esc, No") << u"type"_s << u"escape"_s << false << true << false;
    QTest::newRow("typed, close box, No") << u"type"_s << u"close"_s << false << true << false;
    QTest::newRow("typed, キャンセル, Yes") << u"type"_s << u"cancel"_s << true << true << true;
    // Adding a template counts as an edit even though nothing has been typed into it.
    QTest::newRow("new template, キャンセル, No") << u"new"_s << u"cancel"_s << false << true << false;
    QTest::newRow("moved, Esc, Yes") << u"move"_s << u"escape"_s << true << true << true;
}

void TestTemplateDialog::cancel_asks_after_edits() {
    QFETCH(QString, edit);
    QFETCH(QString, how);
    QFETCH(bool, answer);
    QFETCH(bool, asked);
    QFETCH(bool, closed);

    auto d = open(user("tA", "A"), list({user("tA", "A"), user("tB", "B")}));
    // Filling the fields on opening must not count as an edit.
    QVERIFY(!d->has_changes());
    if (edit == u"select"_s)
        part<QListWidget>(*d, "list_templates")
            ->setCurrentRow(part<QListWidget>(*d, "list_templates")->currentRow() + 1);
    else if (edit == u"type"_s)
        type(part<QPlainTextEdit>(*d, "ed_block"), u"追記"_s);
    else if (edit == u"new"_s)
        d->on_new();
    else if (edit == u"move"_s)
        d->on_move(1);

    Scripted p;
    p.answers = {answer};
    if (how == u"cancel"_s)
        part<QPushButton>(*d, "btn_cancel")->click();
    else if (how == u"escape"_s)
        QTest::keyClick(d.get(), Qt::Key_Escape);
    else
        d->close();

    // Counts the prompts in both cases, so a needless question fails as well as a missing one.
    QCOMPARE(p.log.size(), std::size_t(asked ? 1 : 0));
    if (asked) {
        QCOMPARE(p.log[0].kind, u"question"_s);
        QVERIFY(p.log[0].text.startsWith(u"書式の変更を破棄しますか？"_s));
    }
    QCOMPARE(d->isVisible(), !closed);
    // Holds for an open dialog too: result() of a QDialog is Rejected until it is accepted.
    QCOMPARE(d->result(), int(QDialog::Rejected));
    if (!closed && edit == u"type"_s) // the edit is still there
        QVERIFY(part<QPlainTextEdit>(*d, "ed_block")->toPlainText().contains(u"追記"_s));
}

// Not a check: saves a picture of the editor with a user template open, to
// look at by eye (under Xvfb with a Japanese font installed).
void TestTemplateDialog::picture() {
    // Without the variable there is nowhere to save to, so an ordinary run skips this.
    const QString out = qEnvironmentVariable("MF_TEMPLATE_DIALOG_SHOT");
    if (out.isEmpty())
        QSKIP("set MF_TEMPLATE_DIALOG_SHOT to a PNG file name to save a picture of the editor");
    Json mine = user("t0collab", "コラボ告知（自分用）",
                     "▼{fullName}[（{nickname}）]\n{platform}: {streamUrl}\nX: {xUrl}\n{links}\n\n");
    mine["header"] = "【本日のコラボメンバー（{count}名）】\n\n";
    mine["footer"] = "#コラボ配信";
    // The people differ on purpose: one with a nickname and an X address, one with neither, and
    // one whose name looks like markup.
    Json people = list({mf::model::make_profile("星宮 ルカ", "ルカ", "YouTube",
                                                "https://www.youtube.com/@luka", "https://x.com/luka_hoshi"),
                        mf::model::make_profile("月野 ミオ", "", "Twitch", "https://www.twitch.tv/mio"),
                        mf::model::make_profile("<b>x</b>", "", "YouTube", "https://www.youtube.com/@x")});
    // The list gets a short template, the one being edited and an override, so both parts of the
    // list have something of the user's to show.
    auto d = open(mine, list({user("t1", "短い版"), mine, user("builtin.sns", "SNS用（改）")}), people);
    part<QPlainTextEdit>(*d, "ed_block")->setFocus();
    // Gives the dialog a moment to lay itself out and paint before it is grabbed.
    QTest::qWait(50);
    QVERIFY(d->grab().save(out));

    // The placeholder help beside it, as "...-help.png".
    mf::gui::template_help::PlaceholderHelpDialog help(d.get());
    help.resize(600, 820);
    help.show();
    // The window has to be on screen before its contents can be grabbed.
    QVERIFY(QTest::qWaitForWindowExposed(&help));
    QString help_out = out;
    // The suffix goes before the last dot, so "a.png" becomes "a-help.png". A name without a dot
    // gets it at the end.
    help_out.insert(out.lastIndexOf(u'.') < 0 ? out.size() : out.lastIndexOf(u'.'), u"-help"_s);
    QVERIFY(help.grab().save(help_out));
}

QTEST_MAIN(TestTemplateDialog)
#include "test_template_dialog.moc"
