// The widget kit and the backdrop, on the offscreen platform with the
// application style sheet in place.
#include "base/text.h"
#include "core/model.h"
#include "gui/theme.h"
#include "gui/widgets.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using mf::Json;
using mf::text::qs;
namespace gui = mf::gui;
namespace theme = mf::theme;

using Rows = std::vector<std::pair<QString, QString>>;

namespace {

// What Qt shows for a tooltip: rich text when it looks like markup.
QString shown_tip(const QString& tip) {
    // Stands in for the tooltip's own choice between plain and rich text, so a test compares what
    // the user reads rather than the raw string. A tip that was escaped and one left alone both
    // come back as the original text.
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument doc;
    doc.setHtml(tip);
    return doc.toPlainText();
}

// Only the id and the name vary between callers; the other fields are constant, so a card's second
// line is built from the same data each time. The id is written over afterwards, so that the tests
// can compare it with what signals carry.
Json person(const char* id, const char* name) {
    Json p = mf::model::make_profile(name, "ニック", "YouTube", "https://www.youtube.com/@someone");
    p["id"] = id;
    return p;
}

Rows abcd() {
    return {{u"a"_s, u"1. A"_s}, {u"b"_s, u"2. B"_s}, {u"c"_s, u"3. C"_s}, {u"d"_s, u"4. D"_s}};
}

// Qt hands a drop only to the widget that accepted the drag's entry, and
// the list accepts only drags it started itself; so drops are handed in
// directly.
class DropList : public gui::ReorderList {
public:
    using gui::ReorderList::dropEvent;
};

// A shown list of four rows, tall enough to leave room below the last one.
std::unique_ptr<DropList> shown_list(const Rows& rows = abcd()) {
    // Returns null when the window is not exposed in time, because QVERIFY returns void and so
    // cannot be used in a function with a result. Callers check the pointer before they use it.
    auto list = std::make_unique<DropList>();
    list->set_ids(rows);
    list->resize(240, 320);
    list->show();
    // Row rectangles and drop positions are read from the laid-out view, so the list has to be on
    // screen before a test asks for them.
    if (!QTest::qWaitForWindowExposed(list.get()))
        return nullptr;
    return list;
}

// Counts its own paint events and draws nothing. As a child of a splitter it shows whether an
// event sent to the splitter made its contents repaint.
class PaintCounter : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

} // namespace

// Qt Test runs the private slots in the order they are declared, after initTestCase, and calls a
// slot once per row of the slot with the same name plus _data. Two things outlive a single test:
// the application style sheet and the button width kept by action_width. Tests should therefore
// not count on being the first to ask for that width.
class TestWidgets : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void factories();
    void user_text_is_plain_data();
    void user_text_is_plain();
    void elided_label();
    void huge_field_shows_its_start();
    void toast_placement_data();
    void toast_placement();
    void toast_second_message_restarts();
    void toast_lets_clicks_through();
    void link_row();
    void card_build_data();
    void card_build();
    void card_clicks();
    void card_selection_keeps_width();
    void action_width_is_cached();
    void list_set_ids_data();
    void list_set_ids();
    void list_rows_made_when_shown();
    void list_drop_data();
    void list_drop();
    void list_drop_without_current_row();
    void list_keys_data();
    void list_keys();
    void list_double_click();

    void noise_tile();
    void aurora_paints();
    void aurora_paints_what_it_keeps();
    void aurora_resized();
    void glow_and_rule();
    void splitter_hover_repaints_nothing();
};

void TestWidgets::initTestCase() {
    // Set before any widget is made, so that fonts, borders and hover rules match the running
    // program. The card pictures and the splitter test depend on it.
    qApp->setStyleSheet(theme::style_sheet());
}

void TestWidgets::factories() {
    // The factories hand back widgets without a parent here, so the unique_ptr owns and deletes
    // them.
    std::unique_ptr<QPushButton> b(gui::button(u"保存"_s, u"primary"_s, u"ヒント"_s));
    QCOMPARE(b->text(), u"保存"_s);
    QCOMPARE(b->property("kind").toString(), u"primary"_s);
    QCOMPARE(b->toolTip(), u"ヒント"_s);
    QCOMPARE(b->cursor().shape(), Qt::PointingHandCursor);
    std::unique_ptr<QPushButton> plain(gui::button(u"x"_s));
    // Without a kind the property is not set at all, which is different from being set to an empty
    // string: isValid would be true for the latter. The same holds for cls on the bare label
    // below.
    QVERIFY(!plain->property("kind").isValid());
    QVERIFY(plain->toolTip().isEmpty());

    std::unique_ptr<QLabel> l(gui::label(u"見出し"_s, u"section"_s));
    QCOMPARE(l->property("cls").toString(), u"section"_s);
    QCOMPARE(l->textFormat(), Qt::PlainText);
    std::unique_ptr<QLabel> bare(gui::label(u"x"_s));
    QVERIFY(!bare->property("cls").isValid());

    std::unique_ptr<gui::ElidedLabel> e(gui::elided_label(u"名前"_s, u"name"_s));
    QCOMPARE(e->property("cls").toString(), u"name"_s);
    // Ignored lets a layout make the label narrower than its text. With a policy that respects the
    // size hint, a long name would push the window wider instead of being elided.
    QCOMPARE(e->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
    QCOMPARE(e->sizePolicy().verticalPolicy(), QSizePolicy::Preferred);
}

void TestWidgets::user_text_is_plain_data() {
    // Mixes text with real tags, text with an entity, angle brackets used as a comparison, and an
    // ordinary name. In the entity row the five characters of &amp; must reach the user as typed
    // and not turn into a single &.
    QTest::addColumn<QString>("text");
    QTest::newRow("bold tag") << u"<b>太郎</b>"_s;
    QTest::newRow("html page") << u"<html><body>花子</body></html>"_s;
    QTest::newRow("entity and tag") << u"<i>A</i> &amp; B"_s;
    QTest::newRow("comparison") << u"a < b > c"_s;
    QTest::newRow("ordinary") << u"星野 ひかり"_s;
}

void TestWidgets::user_text_is_plain() {
    QFETCH(QString, text);
    // A round trip: whatever plain_tip does to the text, the tooltip must read the same as the
    // input. Text that Qt would take for markup has to be altered for this to hold, since its tags
    // would otherwise vanish from the tip.
    QCOMPARE(shown_tip(gui::plain_tip(text)), text);
    if (!Qt::mightBeRichText(text))
        QCOMPARE(gui::plain_tip(text), text); // ordinary tips stay as they are

    std::unique_ptr<QLabel> l(gui::label(text));
    QCOMPARE(l->textFormat(), Qt::PlainText);
    QCOMPARE(l->text(), text);

    gui::ElidedLabel e(text);
    QCOMPARE(e.textFormat(), Qt::PlainText);
    QCOMPARE(shown_tip(e.toolTip()), text);

    // The same text now goes through a profile and a card, so the label, its tooltip and the
    // stored full text are checked where user data really arrives.
    Json p = mf::model::make_profile(mf::text::us(text));
    p["id"] = "p1";
    gui::ProfileCard card(p, false);
    QCOMPARE(card.name_label()->full_text(), text);
    QCOMPARE(card.name_label()->textFormat(), Qt::PlainText);
    QCOMPARE(shown_tip(card.name_label()->toolTip()), text);
    QCOMPARE(card.sub_label()->textFormat(), Qt::PlainText);

    gui::ReorderList list;
    list.set_ids({{u"p1"_s, text}});
    QCOMPARE(shown_tip(list.item(0)->toolTip()), text);

    // The toast is a child on the stack. It is declared after its parent and so destroyed before
    // it; in the opposite order the parent would delete an object it does not own on the heap.
    QWidget parent;
    gui::Toast toast(&parent);
    toast.show_message(text);
    QCOMPARE(toast.textFormat(), Qt::PlainText);
}

void TestWidgets::elided_label() {
    const QString full = u"とても長い名前の配信者さん（コラボ企画・夏の特別編）"_s;
    // Before any layout: width 0 shows everything.
    gui::ElidedLabel early;
    // No window is shown here, so the width stays 0 while the text is set. Eliding to that width
    // would leave nothing readable, so the label keeps the whole string until it has a real width.
    early.resize(0, 20);
    early.set_full_text(full);
    QCOMPARE(early.text(), full);
    QCOMPARE(early.full_text(), full);
    QCOMPARE(early.toolTip(), full);

    // The layout has no margins, so the label can be no wider than the 90 pixels of the window,
    // far less than the name needs.
    QWidget window;
    auto* lay = new QHBoxLayout(&window);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* label = new gui::ElidedLabel(full, u"name"_s);
    lay->addWidget(label);
    window.resize(90, 30);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The layout may hand out sizes a little after the window is exposed, hence the retrying check
    // before the text is examined.
    QTRY_VERIFY(label->width() > 0 && label->width() <= 90);
    QVERIFY(label->text().endsWith(u"…"_s));
    QVERIFY(label->text().size() < full.size());
    // Taking off the final ellipsis must leave a true prefix of the name, which shows that the
    // text is cut at its right end and not in the middle.
    QVERIFY(full.startsWith(label->text().chopped(1)));
    // Measured with the label's own metrics, because the style sheet may give this class a
    // different font from the application's default.
    QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
    QCOMPARE(label->full_text(), full);
    QCOMPARE(label->toolTip(), full);

    // Forty pixels more than the full text needs. The label must rebuild its text from the stored
    // full string, as the elided one no longer holds the missing end.
    window.resize(label->fontMetrics().horizontalAdvance(full) + 40, 30);
    QTRY_COMPARE(label->text(), full);
    // Clearing the name must clear the tip too, or the old name would still appear on hover.
    label->set_full_text(QString());
    QCOMPARE(label->text(), QString());
    QCOMPARE(label->toolTip(), QString());
}

void TestWidgets::huge_field_shows_its_start() {
    // One unbroken name of millions of characters: cards, lists and tips
    // lay out only its start; the data itself is not cut.
    const QString huge = u"あ"_s.repeated(3'000'000) + u"終わり"_s;
    // The profile holds all 3,000,003 characters. The test also guards speed: laying out a string
    // of that length would make the window very slow to appear.
    Json p = mf::model::make_profile(mf::text::us(huge));
    p["id"] = "p1";
    QWidget window;
    auto* lay = new QHBoxLayout(&window);
    auto* card = new gui::ProfileCard(p, false);
    lay->addWidget(card);
    window.resize(400, 120);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // full_text gives back the whole name while the text on screen is bounded. The bound is
    // SHOWN_CHARS_MAX plus one, the extra character being the ellipsis.
    QCOMPARE(card->name_label()->full_text(), huge);
    QVERIFY(card->name_label()->text().size() <= gui::SHOWN_CHARS_MAX + 1);
    QVERIFY(card->name_label()->text().startsWith(u"あああ"_s));
    QCOMPARE(card->name_label()->toolTip(), gui::shown_part(huge));

    gui::ReorderList list;
    list.set_ids({{u"p1"_s, huge}});
    // The row's line is shortened, but the id under Qt::UserRole is not touched, so the row can
    // still be matched to its profile.
    QCOMPARE(list.item(0)->text(), gui::shown_part(huge));
    QCOMPARE(list.item(0)->data(Qt::UserRole).toString(), u"p1"_s);

    // The cut never splits a character outside the basic plane.
    const QString wide = u"a"_s + u"😀"_s.repeated(gui::SHOWN_CHARS_MAX);
    // The leading letter puts each emoji at an odd index, so a cut at an even SHOWN_CHARS_MAX
    // falls between the two halves of a surrogate pair. The lone half has to go as well: that
    // leaves SHOWN_CHARS_MAX - 1 units, and the ellipsis brings the size to exactly
    // SHOWN_CHARS_MAX. The ending check shows that the last emoji is still whole.
    const QString cut = gui::shown_part(wide);
    QCOMPARE(cut.size(), gui::SHOWN_CHARS_MAX);
    QVERIFY(cut.endsWith(u"😀…"_s));
    QCOMPARE(gui::shown_part(u"短い"_s), u"短い"_s);
}

void TestWidgets::toast_placement_data() {
    // The roomy parent leaves the toast at its normal corner. In the tiny one the height alone
    // decides: 30 - 24 leaves 6 before the toast's own height is taken off, so y is held at 8. In
    // the narrow one the toast reaches the left limit once it is wider than 88, since 120 - 24 - 8
    // = 88.
    QTest::addColumn<QSize>("parent");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("pinned"); // pushed to (8, 8)
    QTest::newRow("roomy") << QSize(800, 600) << u"コピーしました"_s << false;
    QTest::newRow("tiny parent") << QSize(60, 30) << u"保存できませんでした"_s << true;
    QTest::newRow("narrow, long text") << QSize(120, 400) << u"とても長いお知らせの文章です"_s << true;
}

void TestWidgets::toast_placement() {
    QFETCH(QSize, parent);
    QFETCH(QString, text);
    QFETCH(bool, pinned);
    QWidget p;
    p.resize(parent);
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    auto* toast = new gui::Toast(&p);
    QCOMPARE(toast->objectName(), u"toast"_s);
    QCOMPARE(toast->property("tone").toString(), u"info"_s);
    // A new toast stays hidden even though its parent is already on screen; show_message is what
    // brings it up.
    QVERIFY(toast->isHidden());

    toast->show_message(text, gui::Tone::Ok);
    QVERIFY(toast->isVisible());
    QCOMPARE(toast->text(), text);
    QCOMPARE(toast->property("tone").toString(), u"ok"_s);
    // The toast keeps 24 pixels from the right and bottom edges, but its top left corner never
    // goes below 8. When the parent is too small, the start of the message stays in view and its
    // end runs past the edge.
    const QPoint expected(std::max(8, p.width() - toast->width() - 24),
                          std::max(8, p.height() - toast->height() - 24));
    QCOMPARE(toast->pos(), expected);
    QVERIFY(toast->x() >= 8 && toast->y() >= 8);
    // QRect's bottomRight is the last pixel inside the rectangle, one less than position plus size
    // in both directions. Adding (1, 1) gives the outer corner, which is what lies 24 pixels from
    // the parent's edges.
    if (pinned)
        QVERIFY(toast->x() == 8 || toast->y() == 8);
    else
        QCOMPARE(toast->geometry().bottomRight() + QPoint(1, 1), QPoint(p.width() - 24, p.height() - 24));

    // The window calls reposition from its own resize handler.
    p.resize(parent + QSize(100, 50));
    toast->reposition();
    QCOMPARE(toast->pos(), QPoint(std::max(8, p.width() - toast->width() - 24),
                                  std::max(8, p.height() - toast->height() - 24)));
}

void TestWidgets::toast_lets_clicks_through() {
    // The toast sits in the corner where the window has its copy button.
    QWidget p;
    auto* lay = new QVBoxLayout(&p);
    auto* under = new QPushButton(u"テキストをコピー"_s);
    // Makes the button tall enough to lie under the middle of the toast. The geometry check
    // further down confirms that overlap, since without it the click would prove nothing.
    under->setMinimumHeight(120);
    lay->addWidget(under);
    p.resize(400, 200);
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    auto* toast = new gui::Toast(&p);
    toast->show_message(u"「とても長い名前の配信者さん」を編集しています"_s);
    const QPoint at = toast->geometry().center();
    QVERIFY(under->geometry().contains(at));
    // childAt passes over widgets that are transparent for mouse events, so it must find the
    // button although the toast is drawn above it.
    QCOMPARE(p.childAt(at), static_cast<QWidget*>(under));
    QSignalSpy clicked(under, &QPushButton::clicked);
    // The click goes to the window and not to the button, so Qt itself picks the receiver from the
    // position. A click sent straight to the button would arrive whatever the toast did.
    QTest::mouseClick(p.windowHandle(), Qt::LeftButton, {}, at);
    QCOMPARE(clicked.size(), 1);
    QVERIFY(toast->isVisible());
}

void TestWidgets::toast_second_message_restarts() {
    QWidget p;
    p.resize(400, 300);
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    gui::Toast toast(&p);
    // The timer is reached as a child object of the toast, so it must keep the toast as its parent
    // for this test to find it.
    auto* timer = toast.findChild<QTimer*>();
    QVERIFY(timer);
    QVERIFY(timer->isSingleShot());

    toast.show_message(u"一件目"_s);
    // 2200 ms is the time used when the caller names none.
    QCOMPARE(timer->interval(), 2200);
    QVERIFY(timer->isActive());

    // The second message gets its own full time: 600 ms into a 1000 ms
    // message, a new 1000 ms one is still up 600 ms later.
    toast.show_message(u"一件目"_s, gui::Tone::Info, 1000);
    // Counted from the first message: it would end at 1000 ms, the second starts at 600 and ends
    // at 1600. The check after the next wait falls at about 1200, when a timer that had not been
    // restarted would already have hidden the toast.
    QTest::qWait(600);
    toast.show_message(u"二件目"_s, gui::Tone::Ng, 1000);
    QCOMPARE(toast.text(), u"二件目"_s);
    QCOMPARE(toast.property("tone").toString(), u"ng"_s);
    QTest::qWait(600);
    QVERIFY(toast.isVisible());
    QTRY_VERIFY(toast.isHidden());

    // A short time after a longer one shows that the interval is set anew for each message and not
    // kept from the last.
    toast.show_message(u"三件目"_s, gui::Tone::Info, 40);
    QCOMPARE(timer->interval(), 40);
    QTRY_VERIFY(toast.isHidden());
}

void TestWidgets::link_row() {
    // The label is wrapped in full-width spaces, the address in a space and a tab. The values read
    // back below must have lost both kinds.
    gui::LinkRow row(u"　note　"_s, u" https://note.com/x \t"_s);
    QCOMPARE(row.label_field()->placeholderText(), u"リンク名（例：note）"_s);
    QCOMPARE(row.url_field()->placeholderText(), u"https://..."_s);
    QCOMPARE(row.remove_button()->text(), u"\uFF0D"_s);
    QCOMPARE(row.remove_button()->property("kind").toString(), u"tiny"_s);
    QCOMPARE(row.remove_button()->toolTip(), u"この行を消す"_s);
    // Equal minimum and maximum pin the button's width, so it cannot be stretched or squeezed by
    // the fields beside it.
    QCOMPARE(row.remove_button()->minimumWidth(), 34);
    QCOMPARE(row.remove_button()->maximumWidth(), 34);
    auto* lay = qobject_cast<QHBoxLayout*>(row.layout());
    QVERIFY(lay);
    QCOMPARE(lay->spacing(), 6);
    // The two fields share the width 9 to 16 and the button takes no share: 250 spare pixels would
    // go 90 to the label and 160 to the address.
    QCOMPARE(lay->stretch(0), 9);
    QCOMPARE(lay->stretch(1), 16);
    QCOMPARE(lay->stretch(2), 0);

    const Json v = row.values();
    // Comparing the dumped string checks the trimmed values and also that the object has these two
    // keys and nothing more.
    QCOMPARE(qs(v.dump()), u"{\"label\":\"note\",\"url\":\"https://note.com/x\"}"_s);

    QSignalSpy removed(&row, &gui::LinkRow::removed);
    QSignalSpy committed(&row, &gui::LinkRow::url_committed);
    row.remove_button()->click();
    QCOMPARE(removed.size(), 1);
    // The signal carries the row itself, so an owner with many rows knows which one to act on
    // without asking for the sender.
    QCOMPARE(removed[0][0].value<gui::LinkRow*>(), &row);
    // Emitted by hand, which avoids typing and moving the focus; the row only has to turn the
    // field's signal into its own.
    emit row.url_field()->editingFinished();
    QCOMPARE(committed.size(), 1);
    QCOMPARE(committed[0][0].value<gui::LinkRow*>(), &row);
    // The owner takes the row away, not the row itself.
    QWidget owner;
    auto* rows = new QVBoxLayout(&owner);
    // Created without a parent; addWidget gives it to the owner. After the click it must still
    // have its place in the layout and its parent, because removal is left to whoever receives the
    // signal.
    auto* held = new gui::LinkRow;
    rows->addWidget(held);
    held->remove_button()->click();
    QCOMPARE(rows->indexOf(held), 0);
    QCOMPARE(held->parentWidget(), &owner);
}

void TestWidgets::card_build_data() {
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QString>("warn");
    QTest::newRow("plain") << false << QString();
    QTest::newRow("selected") << true << QString();
    QTest::newRow("with warning") << false << u"⚠ 同じ人がもう1件あります（太郎）"_s;
}

void TestWidgets::card_build() {
    QFETCH(bool, selected);
    QFETCH(QString, warn);
    // The expected name and summary below come from the model's own functions, so a change of
    // wording there does not break this test.
    const Json p = person("p1abcdef", "星野 ひかり");
    gui::ProfileCard card(p, selected, warn);
    QCOMPARE(card.profile_id(), u"p1abcdef"_s);
    QCOMPARE(card.property("cls").toString(), u"card"_s);
    QCOMPARE(card.property("sel").toString(), selected ? u"true"_s : u"false"_s);
    QCOMPARE(card.cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(card.name_label()->full_text(), qs(mf::model::display_name(p)));
    QCOMPARE(card.sub_label()->full_text(), qs(mf::model::summary_line(p)));
    QCOMPARE(card.name_label()->property("cls").toString(), u"name"_s);
    QCOMPARE(card.sub_label()->property("cls").toString(), u"sub"_s);

    QCOMPARE(card.select_button()->text(), selected ? u"解除"_s : u"選択"_s);
    QCOMPARE(card.select_button()->property("kind").toString(), selected ? u"primary"_s : u"select"_s);
    QCOMPARE(card.select_button()->toolTip(),
             selected ? u"この人を概要欄から外す"_s : u"この人を概要欄に入れる"_s);
    QCOMPARE(card.edit_button()->text(), u"編集"_s);
    QCOMPARE(card.edit_button()->property("kind").toString(), u"ghost"_s);
    QCOMPARE(card.edit_button()->toolTip(), u"この人の内容を左の欄で直す"_s);
    QCOMPARE(card.delete_button()->text(), u"削除"_s);
    QCOMPARE(card.delete_button()->property("kind").toString(), u"danger"_s);
    QCOMPARE(card.delete_button()->toolTip(), u"この人を保存済みから消す"_s);
    for (QPushButton* b : {card.select_button(), card.edit_button(), card.delete_button()}) {
        QCOMPARE(b->minimumHeight(), gui::ACTION_H);
        QCOMPARE(b->maximumHeight(), gui::ACTION_H);
        // The empty list of texts works because the card has already caused a width to be measured
        // and kept. action_width hands back that same number, whatever font or texts come with the
        // later call.
        QCOMPARE(b->minimumWidth(), gui::detail::action_width(card.font(), {}));
    }

    auto* lay = qobject_cast<QVBoxLayout*>(card.layout());
    QVERIFY(lay);
    QCOMPARE(lay->contentsMargins(), QMargins(11, 7, 9, 7));
    QCOMPARE(lay->spacing(), 3);
    // The warning, when there is one, has a line of its own above the
    // buttons, so that its reason is not cut beside them.
    auto* row = qobject_cast<QHBoxLayout*>(lay->itemAt(warn.isEmpty() ? 2 : 3)->layout());
    // Two items stand above the button row without a warning and three with one, hence the index 2
    // or 3. The cast also proves that the item is a nested layout and not a widget.
    QVERIFY(row);
    QCOMPARE(row->contentsMargins(), QMargins(0, 1, 0, 0));
    QCOMPARE(row->spacing(), 6);
    // One stretching spacer and three buttons. The spacer has the stretch of 1 and takes up the
    // free width, which pushes the buttons to the right.
    QCOMPARE(row->count(), 4);
    QCOMPARE(row->stretch(0), 1);
    QVERIFY(row->itemAt(0)->spacerItem()); // the buttons sit at the right end
    if (warn.isEmpty()) {
        QVERIFY(!card.warn_label());
        QCOMPARE(lay->count(), 3);
    } else {
        QVERIFY(card.warn_label());
        QCOMPARE(lay->itemAt(2)->widget(), card.warn_label());
        QCOMPARE(card.warn_label()->full_text(), warn);
        QCOMPARE(card.warn_label()->property("cls").toString(), u"warn"_s);
    }

    card.resize(420, card.sizeHint().height());
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));
    // Starts from the contents rectangle, so that a border from the style sheet is allowed for,
    // and takes off the layout's right margin. Both sides of the comparison use QRect::right, so
    // its off-by-one cancels out.
    const int right = card.contentsRect().right() - lay->contentsMargins().right();
    QCOMPARE(card.delete_button()->geometry().right(), right);
}

void TestWidgets::card_clicks() {
    gui::ProfileCard card(person("p7", "月城 そら"), false);
    card.resize(420, card.sizeHint().height());
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));
    // Three separate spies, so that a click reaching the wrong signal shows up as well as one that
    // is lost.
    QSignalSpy toggled(&card, &gui::ProfileCard::toggled);
    QSignalSpy edit(&card, &gui::ProfileCard::edit_requested);
    QSignalSpy del(&card, &gui::ProfileCard::delete_requested);

    // The labels pass the click on to the card.
    QTest::mouseClick(card.name_label(), Qt::LeftButton);
    QCOMPARE(toggled.size(), 1);
    QCOMPARE(toggled[0][0].toString(), u"p7"_s);
    QTest::mouseClick(card.sub_label(), Qt::LeftButton);
    // Four pixels from the left and bottom edges lies inside the layout's margins of 11 and 7, so
    // no child is there and the card gets the click directly.
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(4, card.height() - 4));
    QCOMPARE(toggled.size(), 3);
    // Only the left button toggles; the count must stay at 3.
    QTest::mouseClick(card.name_label(), Qt::RightButton);
    QCOMPARE(toggled.size(), 3);

    QTest::mouseClick(card.edit_button(), Qt::LeftButton);
    QCOMPARE(edit.size(), 1);
    QCOMPARE(edit[0][0].toString(), u"p7"_s);
    QTest::mouseClick(card.delete_button(), Qt::LeftButton);
    QCOMPARE(del.size(), 1);
    QCOMPARE(toggled.size(), 3); // neither button toggles
    // The select button uses the same signal as a click on the card. The count rises by exactly
    // one, so the press is not passed on to the card to toggle a second time, which would undo the
    // choice.
    QTest::mouseClick(card.select_button(), Qt::LeftButton);
    QCOMPARE(toggled.size(), 4);
    QCOMPARE(toggled[3][0].toString(), u"p7"_s);
}

void TestWidgets::card_selection_keeps_width() {
    // A window of its own for a card made in one state.
    const auto shown_card = [](QWidget& window, bool selected) {
        // The window owns the layout and, through it, the card. It is passed in by reference
        // because it must live as long as the returned pointer is used.
        auto* lay = new QVBoxLayout(&window);
        auto* card = new gui::ProfileCard(person("p1", "星野 ひかり"), selected);
        lay->addWidget(card);
        window.resize(460, 120);
        window.show();
        return card;
    };
    QWidget window;
    gui::ProfileCard* card = shown_card(window, false);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Taken before the first change of state, as the positions that must hold through the loop
    // below.
    const QRect sel = card->select_button()->geometry();
    const QRect name = card->name_label()->geometry();
    const QRect whole = card->geometry();
    // A card marked and unmarked looks like one made in that state. A shown
    // window hands its first button the focus, which draws a ring: taken
    // away for the pictures.
    const auto picture = [](QWidget* w) {
        if (QWidget* focus = QApplication::focusWidget())
            focus->clearFocus();
        // The format without alpha makes both pictures directly comparable, pixel by pixel.
        return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QImage made_off = picture(card);
    QWidget other;
    gui::ProfileCard* made_selected = shown_card(other, true);
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    const QImage made_on = picture(made_selected);
    // If the two states looked alike, the comparisons in the loop would pass without proving
    // anything.
    QVERIFY(made_on != made_off);

    // Goes through both states twice, so that traces of an earlier state left behind after
    // switching back would be caught too.
    for (bool on : {true, false, true, false}) {
        card->set_selected_state(on);
        // Lets pending style and layout work finish before the picture and the geometries are
        // taken.
        QApplication::processEvents();
        QCOMPARE(picture(card), on ? made_on : made_off);
        QCOMPARE(card->property("sel").toString(), on ? u"true"_s : u"false"_s);
        QCOMPARE(card->select_button()->text(), on ? gui::ACT_DESELECT : gui::ACT_SELECT);
        QCOMPARE(card->select_button()->toolTip(), on ? gui::TIP_DESELECT : gui::TIP_SELECT);
        QCOMPARE(card->select_button()->property("kind").toString(), on ? u"primary"_s : u"select"_s);
        // The two captions need not be equally wide, so the button must hold one width for both.
        // Otherwise the buttons would jump under the mouse at each click.
        QCOMPARE(card->select_button()->geometry(), sel);
        QCOMPARE(card->name_label()->geometry(), name); // the 3px left edge never changes
        QCOMPARE(card->geometry(), whole);
    }
}

void TestWidgets::action_width_is_cached() {
    QFont small;
    // Measures both captions, unless a card made earlier in the run has already settled the width;
    // the checks below hold either way.
    const int first = gui::detail::action_width(small, {gui::ACT_SELECT, gui::ACT_DESELECT});
    QFont huge;
    huge.setPixelSize(80);
    // Neither the 80-pixel font nor the longer caption changes the result, so the width is fixed
    // by the first call of the process. A caption added later that is longer than those measured
    // would not widen the buttons.
    QCOMPARE(gui::detail::action_width(huge, {u"ずっと長いボタンの文字"_s}), first);
    QVERIFY(first > gui::ACTION_PAD);
}

void TestWidgets::list_set_ids_data() {
    // The columns are the current row before, the number of rows left by the second set_ids, and
    // the row and id expected after it. The current row survives by its index: 2 of 3 rows is
    // still valid, while 3 of 3 is past the end and becomes -1.
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("after");
    QTest::addColumn<QString>("id");
    QTest::newRow("kept") << 1 << 3 << 1 << u"b"_s;
    QTest::newRow("last still there") << 2 << 3 << 2 << u"c"_s;
    QTest::newRow("row gone") << 3 << 3 << -1 << QString();
    QTest::newRow("emptied") << 0 << 0 << -1 << QString();
    QTest::newRow("none current") << -1 << 4 << -1 << QString();
}

void TestWidgets::list_set_ids() {
    QFETCH(int, current);
    QFETCH(int, rows);
    QFETCH(int, after);
    QFETCH(QString, id);
    gui::ReorderList list;
    QCOMPARE(list.dragDropMode(), QAbstractItemView::InternalMove);
    QCOMPARE(list.defaultDropAction(), Qt::MoveAction);
    QCOMPARE(list.selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(list.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(list.textElideMode(), Qt::ElideRight);
    QVERIFY(!list.wordWrap());

    list.set_ids(abcd());
    QCOMPARE(list.count(), 4);
    QCOMPARE(list.item(2)->text(), u"3. C"_s);
    QCOMPARE(list.item(2)->data(Qt::UserRole).toString(), u"c"_s);
    QCOMPARE(list.item(2)->toolTip(), u"3. C"_s);
    // Filling a list that was never shown selects nothing, and current_id is then an empty string.
    QCOMPARE(list.currentRow(), -1);
    QCOMPARE(list.current_id(), QString());
    list.setCurrentRow(current);

    // The spies are made after setCurrentRow, so they record just what the second set_ids causes.
    QSignalSpy row_changed(&list, &QListWidget::currentRowChanged);
    QSignalSpy selection(&list, &QListWidget::itemSelectionChanged);
    QSignalSpy reordered(&list, &gui::ReorderList::reordered);
    Rows next = abcd();
    next.resize(rows);
    list.set_ids(next);
    QCOMPARE(list.count(), rows);
    QCOMPARE(list.currentRow(), after);
    QCOMPARE(list.current_id(), id);
    // Silent even when the current row is lost, so the caller has to read the new state itself
    // after set_ids. In return, refilling the list from a handler cannot set off another round of
    // signals.
    QCOMPARE(row_changed.size(), 0);
    QCOMPARE(selection.size(), 0);
    QCOMPARE(reordered.size(), 0);
}

void TestWidgets::list_rows_made_when_shown() {
    // Thousands of rows: only those drawn or asked for make their line, and
    // every row is at least as tall as a line of Japanese, also where the
    // first row is in Latin letters only.
    int made = 0;
    // Captured by reference in text_of. Changing it between calls marks each line with the name in
    // use when it was made, which shows later which lines were kept.
    QString name = u"山田 "_s;
    const auto text_of = [&](const QString& id, int number) {
        ++made;
        return u"%1.  %2"_s.arg(number).arg(id == u"x"_s ? u"abc"_s : name + id);
    };
    std::vector<std::pair<QString, int>> rows;
    rows.emplace_back(u"x"_s, 1);
    for (int i = 2; i <= 5000; ++i)
        rows.emplace_back(u"p%1"_s.arg(i), i);
    gui::ReorderList list;
    list.resize(300, 200);
    // The last argument is the stamp under which the lines are kept. The function is called when a
    // line is needed, so what it refers to has to outlive the list's use of it.
    list.set_rows(rows, text_of, 1);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QCOMPARE(list.count(), 5000);
    // A view 200 pixels high shows only a handful of rows. The limit of 100 leaves room for rows
    // asked about during layout but is far below the 5000 there are.
    QVERIFY2(made < 100, qPrintable(QString::number(made)));
    // This row is far outside the view, so its line is made by the request itself. Index 4998
    // holds number 4999, as the numbers start at 1.
    QCOMPARE(list.item(4998)->text(), u"4999.  山田 p4999"_s);
    QCOMPARE(list.item(4998)->toolTip(), u"4999.  山田 p4999"_s);
    QCOMPARE(list.item(4998)->data(Qt::UserRole).toString(), u"p4999"_s);
    QCOMPARE(list.item(0)->text(), u"1.  abc"_s);
    // Put in with one notice to the view, the rows are laid out all the
    // same: the last one is reached by scrolling and found under the
    // bottom of the view.
    list.scrollToItem(list.item(4999));
    // The rectangle is in viewport coordinates and so must be read after the scrolling. Finding
    // the same row again through indexAt shows that layout and hit testing agree.
    const QRect last = list.visualItemRect(list.item(4999));
    QVERIFY(list.viewport()->rect().contains(last.center()));
    QCOMPARE(list.indexAt(last.center()).row(), 4999);
    // Scrolled by whole rows: as far as the rows that do not fit.
    QCOMPARE(list.verticalScrollBar()->maximum(), list.count() - list.viewport()->height() / last.height());
    list.scrollToTop();

    // A plain list gives the height a Japanese line really needs. The tested list must reach it
    // although its first row has only Latin letters, which may be lower.
    QListWidget own; // rows that measure themselves
    own.addItem(u"2.  山田 p2"_s);
    own.addItem(u"1.  abc"_s);
    own.show();
    QVERIFY(QTest::qWaitForWindowExposed(&own));
    QVERIFY(list.visualItemRect(list.item(1)).height() >= own.visualItemRect(own.item(0)).height());

    // Under the same stamp only what changed is made again: the first row
    // leaves, every other row moves up a number. The current row stays.
    list.setCurrentRow(3);
    rows.erase(rows.begin());
    for (auto& row : rows)
        --row.second;
    name = u"鈴木 "_s;
    // The stamp is the same, but every remaining row has a new number: p2 goes from 2 to 1. The
    // kept lines no longer match, and so they are made again with the new name.
    list.set_rows(rows, text_of, 1);
    QCOMPARE(list.count(), 4999);
    QCOMPARE(list.currentRow(), 3);
    QCOMPARE(list.current_id(), u"p5"_s);
    QCOMPARE(list.item(0)->text(), u"1.  鈴木 p2"_s);
    QCOMPARE(list.item(4998)->text(), u"4999.  鈴木 p5000"_s);
    // A row whose id and number stay keeps its line; a new stamp makes
    // every line anew.
    rows.emplace_back(u"p5001"_s, 5000);
    name = u"佐藤 "_s;
    // Only the appended row is new, so p2 with number 1 keeps the line with the older name. A
    // caller whose texts change while ids and numbers stay must pass a new stamp, or the list goes
    // on showing the old lines.
    list.set_rows(rows, text_of, 1);
    QCOMPARE(list.item(0)->text(), u"1.  鈴木 p2"_s);
    QCOMPARE(list.item(4999)->text(), u"5000.  佐藤 p5001"_s);
    list.set_rows(rows, text_of, 2);
    QCOMPARE(list.item(0)->text(), u"1.  佐藤 p2"_s);
    QCOMPARE(list.count(), 5000);
    QCOMPARE(list.currentRow(), 3);
}

void TestWidgets::list_drop_data() {
    // A drop names a gap: the row's index for its upper half, one more for its lower half, the row
    // count below the last row. Taking the source out first moves later gaps up by one. From 1 to
    // the lower half of 2 is gap 3, which becomes target 2; to the upper half of 2 is gap 2, which
    // becomes 1, the row's own place, so nothing is emitted.
    QTest::addColumn<int>("src");
    QTest::addColumn<int>("row"); // row dropped on; -1 below the last row
    QTest::addColumn<bool>("lower");
    QTest::addColumn<int>("to"); // -1: nothing emitted
    QTest::newRow("upper half of the row above") << 2 << 1 << false << 1;
    QTest::newRow("to the top") << 3 << 0 << false << 0;
    QTest::newRow("own row, upper half") << 1 << 1 << false << -1;
    QTest::newRow("own row, lower half") << 1 << 1 << true << -1;
    QTest::newRow("upper half of the row below") << 1 << 2 << false << -1;
    QTest::newRow("lower half of the row above") << 2 << 1 << true << -1;
    QTest::newRow("lower half of the row below") << 1 << 2 << true << 2;
    QTest::newRow("lower half of the last row") << 0 << 3 << true << 3;
    QTest::newRow("below the last row") << 1 << -1 << false << 3;
    QTest::newRow("last row below itself") << 3 << -1 << false << -1;
}

void TestWidgets::list_drop() {
    QFETCH(int, src);
    QFETCH(int, row);
    QFETCH(bool, lower);
    QFETCH(int, to);
    auto list = shown_list();
    QVERIFY(list);
    list->setCurrentRow(src);
    QPoint at;
    if (row < 0) {
        const QRect last = list->visualItemRect(list->item(list->count() - 1));
        // Thirty pixels under the last row; the check that follows makes sure no item is there.
        at = QPoint(last.center().x(), last.bottom() + 30);
        QVERIFY(!list->itemAt(at));
    } else {
        const QRect r = list->visualItemRect(list->item(row));
        // Two pixels inside the edge, clearly in one half of the row and still on it.
        at = QPoint(r.center().x(), lower ? r.bottom() - 2 : r.top() + 2);
    }
    QSignalSpy reordered(list.get(), &gui::ReorderList::reordered);
    QMimeData mime;
    QDropEvent drop(QPointF(at), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Starts out refused, so the acceptance checked below must come from dropEvent.
    drop.ignore();
    list->dropEvent(&drop);

    QVERIFY(drop.isAccepted());
    // After a drag that ends as a move, Qt's item views remove the source row themselves.
    // Reporting IgnoreAction prevents that, so the list stays as it was until its owner acts on
    // the signal.
    QCOMPARE(drop.dropAction(), Qt::IgnoreAction);
    if (to < 0) {
        QCOMPARE(reordered.size(), 0);
    } else {
        QCOMPARE(reordered.size(), 1);
        // The arguments are the source index and the final index after the move, not the gap that
        // was dropped on.
        QCOMPARE(reordered[0][0].toInt(), src);
        QCOMPARE(reordered[0][1].toInt(), to);
    }
    // The list itself never moves a row.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(list->item(i)->data(Qt::UserRole).toString(), abcd()[i].first);
}

void TestWidgets::list_drop_without_current_row() {
    auto list = shown_list();
    QVERIFY(list);
    list->setCurrentRow(-1); // showing the list made its first row current
    QSignalSpy reordered(list.get(), &gui::ReorderList::reordered);
    QMimeData mime;
    const QPoint at = list->visualItemRect(list->item(0)).center();
    QDropEvent drop(QPointF(at), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Starts out accepted, the reverse of list_drop, so that the refusal has to come from
    // dropEvent.
    drop.accept();
    list->dropEvent(&drop);
    QVERIFY(!drop.isAccepted());
    QCOMPARE(reordered.size(), 0);
    QCOMPARE(list->count(), 4);
}

void TestWidgets::list_keys_data() {
    // Current row 4 is the fifth row, added by list_keys, which has no id. With Ctrl the current
    // row afterwards equals the one before, since the list only asks for the move; the plain arrow
    // still moves the cursor as usual.
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("ctrl");
    QTest::addColumn<int>("to");          // expected reordered target; -1 none
    QTest::addColumn<QString>("removed"); // expected remove_requested id
    QTest::addColumn<int>("after");       // current row afterwards
    QTest::newRow("Ctrl+Up") << 2 << int(Qt::Key_Up) << true << 1 << QString() << 2;
    QTest::newRow("Ctrl+Down") << 1 << int(Qt::Key_Down) << true << 2 << QString() << 1;
    QTest::newRow("Ctrl+Up on the first row") << 0 << int(Qt::Key_Up) << true << -1 << QString() << 0;
    QTest::newRow("Ctrl+Down on the last row") << 4 << int(Qt::Key_Down) << true << -1 << QString() << 4;
    QTest::newRow("Up alone moves the cursor") << 2 << int(Qt::Key_Up) << false << -1 << QString() << 1;
    QTest::newRow("Delete") << 1 << int(Qt::Key_Delete) << false << -1 << u"b"_s << 1;
    QTest::newRow("Delete on a row without id") << 4 << int(Qt::Key_Delete) << false << -1 << QString() << 4;
    QTest::newRow("Delete without a current row")
        << -1 << int(Qt::Key_Delete) << false << -1 << QString() << -1;
}

void TestWidgets::list_keys() {
    QFETCH(int, current);
    QFETCH(int, key);
    QFETCH(bool, ctrl);
    QFETCH(int, to);
    QFETCH(QString, removed);
    QFETCH(int, after);
    Rows rows = abcd();
    rows.emplace_back(QString(), u"5. ?"_s);
    auto list = shown_list(rows);
    QVERIFY(list);
    list->setCurrentRow(current);
    QSignalSpy reordered(list.get(), &gui::ReorderList::reordered);
    QSignalSpy remove(list.get(), &gui::ReorderList::remove_requested);
    // Checks the table itself: a move down by one is given as the final index, the same meaning as
    // in list_drop, and not as the gap below the next row.
    if (to >= 0 && key == Qt::Key_Down)
        QCOMPARE(current + 1, to);
    QTest::keyClick(list.get(), Qt::Key(key), ctrl ? Qt::ControlModifier : Qt::NoModifier);
    if (to < 0) {
        QCOMPARE(reordered.size(), 0);
    } else {
        QCOMPARE(reordered.size(), 1);
        QCOMPARE(reordered[0][0].toInt(), current);
        QCOMPARE(reordered[0][1].toInt(), to);
    }
    // No signal at all is expected where there is no id, not one that carries an empty string.
    QCOMPARE(remove.size(), removed.isEmpty() ? 0 : 1);
    if (!removed.isEmpty())
        QCOMPARE(remove[0][0].toString(), removed);
    QCOMPARE(list->currentRow(), after);
    // Delete only asks for the removal too; the row is still there afterwards.
    QCOMPARE(list->count(), 5);
}

void TestWidgets::list_double_click() {
    Rows rows = abcd();
    rows.emplace_back(QString(), u"5. ?"_s);
    auto list = shown_list(rows);
    QVERIFY(list);
    QSignalSpy remove(list.get(), &gui::ReorderList::remove_requested);
    // A click first, as a hand does; the double click lands on a chosen row.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
    // The single click before it must not ask for a removal, hence exactly one signal. The last
    // row has no id, so the same gesture there leaves the count at 1.
    QCOMPARE(remove.size(), 1);
    QCOMPARE(remove[0][0].toString(), u"c"_s);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(4)).center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(4)).center());
    QCOMPARE(remove.size(), 1);
}

void TestWidgets::noise_tile() {
    const auto specks = gui::detail::noise_specks();
    QCOMPARE(int(specks.size()), 483);
    int visible = 0;
    for (const auto& s : specks) {
        QVERIFY(s.v > 242 && s.v <= 255);
        // Integer division, so faint specks vanish: a value of 243 gives 8 / 13 = 0, 244 gives 16
        // / 13 = 1, 251 gives 72 / 13 = 5 and 255 the full 8. The specks with alpha 0 make up the
        // difference between 483 and 459.
        QCOMPARE(s.alpha, 8 * (s.v - 242) / 13);
        visible += s.alpha > 0;
    }
    QCOMPARE(visible, 459);
    QCOMPARE(specks.front().x, 10);
    QCOMPARE(specks.front().y, 0);
    QCOMPARE(specks.front().v, 251);
    QCOMPARE(specks.front().alpha, 5);

    const QImage img = gui::detail::noise_image();
    QCOMPARE(img.size(), QSize(96, 96));
    QCOMPARE(img.format(), QImage::Format_ARGB32_Premultiplied);
    int lit = 0;
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x)
            lit += qAlpha(img.pixel(x, y)) > 0;
    // As many lit pixels as visible specks, so no two visible specks share a pixel.
    QCOMPARE(lit, 459);
    // The image stores premultiplied colour, so white at alpha 5 is held as 5 in each channel;
    // pixelColor turns it back into full white.
    QCOMPARE(img.pixelColor(10, 0), QColor(255, 255, 255, 5));

    const QImage& tile = gui::detail::noise_tile();
    // Compares addresses: the second call must return the very same image, not an equal copy.
    QCOMPARE(&gui::detail::noise_tile(), &tile); // made once
    QCOMPARE(tile, img);
}

void TestWidgets::aurora_paints() {
    // Nothing to paint at size 0, and nothing may fail.
    for (QSize size : {QSize(0, 0), QSize(0, 50), QSize(50, 0)}) {
        // The image is larger than nothing, so a stray stroke at an empty size could land on it;
        // the first pixel has to stay transparent.
        QImage img(8, 8, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        gui::paint_aurora(p, size);
        p.end();
        QCOMPARE(img.pixel(0, 0), qRgba(0, 0, 0, 0));
    }
    gui::Aurora zero;
    zero.resize(0, 0);
    zero.show();
    QApplication::processEvents();
    QVERIFY(!zero.autoFillBackground());

    QImage img(400, 300, QImage::Format_ARGB32_Premultiplied);
    // Starting from transparent makes the alpha checks meaningful: 255 can come only from the
    // painting.
    img.fill(Qt::transparent);
    QPainter p(&img);
    gui::paint_aurora(p, img.size());
    p.end();
    // Opaque everywhere; purple near the top left, cyan near the bottom right.
    const QColor top_left = img.pixelColor(56, 0);
    const QColor bottom_left = img.pixelColor(0, 299);
    const QColor bottom_right = img.pixelColor(399, 299);
    for (const QColor& c : {top_left, bottom_left, bottom_right})
        QCOMPARE(c.alpha(), 255);
    // Purple is tested as red and blue both standing out from green by more than 8 levels, and
    // cyan further down as green and blue standing out from red. Margins rather than exact colours
    // leave room for rounding in the gradients.
    QVERIFY2(top_left.red() > top_left.green() + 8 && top_left.blue() > top_left.green() + 8,
             qPrintable(top_left.name()));
    QVERIFY2(bottom_right.green() > bottom_right.red() + 8 && bottom_right.blue() > bottom_right.red() + 8,
             qPrintable(bottom_right.name()));
    // The bottom left lies away from both glows and shows the dark ground; under 30 in each
    // channel.
    QVERIFY2(bottom_left.red() < 30 && bottom_left.green() < 30 && bottom_left.blue() < 30,
             qPrintable(bottom_left.name()));
}

void TestWidgets::aurora_paints_what_it_keeps() {
    // The backdrop a window shows is the one painted directly, at its first
    // size (made in another thread) and at a later one (made at its paint).
    const auto direct = [](QSize size) {
        // The image is not filled first, so the comparison also relies on paint_aurora covering
        // every pixel.
        QImage img(size, QImage::Format_RGB32);
        QPainter p(&img);
        gui::paint_aurora(p, size);
        return img;
    };
    gui::Aurora aurora;
    aurora.resize(300, 200);
    aurora.show();
    QVERIFY(QTest::qWaitForWindowExposed(&aurora));
    QCOMPARE(aurora.grab().toImage().convertToFormat(QImage::Format_RGB32), direct(QSize(300, 200)));
    // A picture kept from the first size would be wrong now. The grab forces a paint at the new
    // size, which must match one painted directly.
    aurora.resize(420, 260);
    QCOMPARE(aurora.grab().toImage().convertToFormat(QImage::Format_RGB32), direct(QSize(420, 260)));
    // A part painted again is the same part of the same backdrop.
    QImage part(420, 260, QImage::Format_RGB32);
    part.fill(Qt::black);
    // Draws only the 60 by 40 region, at the same offset in the target. If the backdrop were
    // scaled or started at the region's corner, the copied parts would differ.
    aurora.render(&part, QPoint(100, 50), QRegion(100, 50, 60, 40));
    QCOMPARE(part.copy(100, 50, 60, 40), direct(QSize(420, 260)).copy(100, 50, 60, 40));

    // A null image stands for no kept picture: at an empty size there is nothing to make, and
    // above some size the backdrop is not kept, so callers must check for null.
    QCOMPARE(gui::aurora_image(QSize(0, 10), 1.0), QImage());
    QCOMPARE(gui::aurora_image(QSize(5000, 5000), 1.0), QImage()); // painted directly
    const QImage sharp = gui::aurora_image(QSize(40, 30), 2.0);
    // The size is given in logical units and the image in device pixels: 40 by 30 at a ratio of 2
    // makes 80 by 60.
    QCOMPARE(sharp.size(), QSize(80, 60));
    QCOMPARE(sharp.devicePixelRatio(), 2.0);
}

void TestWidgets::aurora_resized() {
    gui::Aurora aurora;
    aurora.resize(200, 100);
    aurora.show();
    QVERIFY(QTest::qWaitForWindowExposed(&aurora));
    QList<QSize> seen;
    // Connected after the window is up, so the sizes from showing it are not recorded. The new
    // size is read from the widget inside the handler, which shows that it is already in force
    // when the signal comes.
    connect(&aurora, &gui::Aurora::resized, this, [&] { seen << aurora.size(); });
    aurora.resize(320, 180);
    QTRY_COMPARE(seen.size(), 1);
    QCOMPARE(seen[0], QSize(320, 180));
    QVERIFY(!aurora.grab().isNull());
}

void TestWidgets::glow_and_rule() {
    QLabel title(u"ミルフォナ"_s);
    // The same widget comes back, so a call can be wrapped around a label while it is being put
    // into a layout.
    QCOMPARE(gui::glow(&title), &title);
    auto* first = qobject_cast<QGraphicsDropShadowEffect*>(title.graphicsEffect());
    QVERIFY(first);
    QColor neon(theme::NEON_A);
    neon.setAlpha(150);
    QCOMPARE(first->color(), neon);
    QCOMPARE(first->blurRadius(), 26.0);
    QCOMPARE(first->offset(), QPointF(0, 0));
    // The effect belongs to the label, so it goes away with it.
    QCOMPARE(first->parent(), &title);

    // The guarded pointer turns null when the effect is deleted, which is how the test sees that
    // the second glow replaced the first.
    const QPointer<QGraphicsEffect> old(first);
    gui::glow(&title, QString(theme::NEON_B), 30, 140);
    auto* second = qobject_cast<QGraphicsDropShadowEffect*>(title.graphicsEffect());
    QVERIFY(second);
    QVERIFY(!old); // replaced, not stacked
    QColor cyan(theme::NEON_B);
    cyan.setAlpha(140);
    QCOMPARE(second->color(), cyan);
    QCOMPARE(second->blurRadius(), 30.0);

    std::unique_ptr<QFrame> line(gui::rule(3));
    QCOMPARE(line->property("cls").toString(), u"rule"_s);
    // Equal minimum and maximum fix the line's height, so a layout cannot stretch it; without an
    // argument it is 2.
    QCOMPARE(line->minimumHeight(), 3);
    QCOMPARE(line->maximumHeight(), 3);
    std::unique_ptr<QFrame> thin(gui::rule());
    QCOMPARE(thin->maximumHeight(), 2);
}

void TestWidgets::splitter_hover_repaints_nothing() {
    // The mouse coming into a splitter: a plain one repaints all in it (the
    // style sheet's handle rules give it hover), the program's does not.
    const auto paints_on_hover = [](QSplitter* s) {
        // Takes the splitter over, so that it and the widgets added to it are deleted when the
        // lambda returns. The count is read before that.
        std::unique_ptr<QSplitter> owned(s);
        auto* counted = new PaintCounter;
        s->addWidget(counted);
        s->addWidget(new QWidget);
        s->resize(300, 120);
        s->show();
        if (!QTest::qWaitForWindowExposed(s))
            return -1;
        // Lets the paints caused by showing the window run out, so that they are not counted as an
        // answer to the hover.
        QTest::qWait(50);
        const int before = counted->paints;
        // Sent by hand, since the offscreen platform has no real pointer to move in. The old
        // position of (-1, -1) lies outside, as it does when the mouse has just come in.
        QHoverEvent enter(QEvent::HoverEnter, QPointF(20, 20), QPointF(20, 20), QPointF(-1, -1));
        QApplication::sendEvent(s, &enter);
        QTest::qWait(50);
        return counted->paints - before;
    };
    // The plain splitter is the control: it shows that the counter notices such repaints, so the 0
    // below means something. A window that was never exposed gives -1, which fails both checks.
    QVERIFY(paints_on_hover(new QSplitter(Qt::Horizontal)) > 0);
    QCOMPARE(paints_on_hover(gui::splitter(Qt::Horizontal)), 0);
}

// Supplies main with an application object and runs the slots. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestWidgets)
#include "test_widgets.moc"
