// The placeholder reference: its tokens and rules in order, copyable tokens,
// wrapping at the minimum size, and the ways to close it.
#include "../support/accessible_walk.h"
#include "base/text.h"
#include "features/template/template.h"
#include "gui/features/template_help.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QProxyStyle>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTimer>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using mf::gui::template_help::PlaceholderHelpDialog;
using mf::text::qs;
namespace tpl = mf::tpl;

namespace {

// Token labels are the selectable ones.
QList<QLabel*> tokens(const QWidget& d) {
    QList<QLabel*> out;
    for (QLabel* l : d.findChildren<QLabel*>())
        if (l->textInteractionFlags() & Qt::TextSelectableByMouse)
            out << l;
    return out;
}

QList<QFrame*> cards(const QWidget& d) {
    QList<QFrame*> out;
    for (QFrame* f : d.findChildren<QFrame*>())
        if (f->property("cls").toString() == u"card"_s)
            out << f;
    return out;
}

} // namespace

class TestTemplateHelp : public QObject {
    Q_OBJECT
private slots:
    void tokens_in_order();
    void controls_have_names_and_the_close_icon_shows();
    void headings();
    void rules_data();
    void rules();
    void tokens_can_be_copied();
    void minimum_size_scrolls_and_wraps();
    void closing_data();
    void closing();
    void show_help_runs_modally();
};

void TestTemplateHelp::tokens_in_order() {
    PlaceholderHelpDialog d;
    QCOMPARE(d.windowTitle(), u"差し込み文字の一覧"_s);
    QStringList want;
    QStringList want_desc;
    for (const auto* table :
         {&tpl::PLACEHOLDER_HELP, &tpl::PLACEHOLDER_HELP_GLOBAL, &tpl::PLACEHOLDER_HELP_LINK})
        for (const auto& [token, desc] : *table) {
            want << qs(token);
            const std::string note = tpl::used_by_note(token);
            want_desc << qs(note.empty() ? desc : desc + "\n" + note);
        }
    QCOMPARE(want.size(), 9 + 3 + 2);
    QStringList got;
    for (QLabel* l : tokens(d)) {
        got << l->text();
        QCOMPARE(l->textFormat(), Qt::PlainText);
        QVERIFY(l->font().bold());
    }
    QCOMPARE(got, want);
    // Each token sits in column 0 of its card, its description beside it.
    const QList<QFrame*> all = cards(d);
    QCOMPARE(all.size(), 3 + 5);
    QStringList descs;
    for (int c = 0; c < 3; ++c) {
        auto* grid = qobject_cast<QGridLayout*>(all[c]->layout());
        QVERIFY(grid);
        QCOMPARE(grid->columnStretch(1), 1);
        for (int r = 0; r < grid->rowCount(); ++r) {
            auto* desc = qobject_cast<QLabel*>(grid->itemAtPosition(r, 1)->widget());
            QVERIFY(desc->wordWrap());
            descs << desc->text();
        }
    }
    QCOMPARE(descs, want_desc);
}

void TestTemplateHelp::headings() {
    PlaceholderHelpDialog d;
    QStringList got;
    for (QLabel* l : d.findChildren<QLabel*>())
        if (l->property("cls").toString() == u"section"_s)
            got << l->text();
    const QStringList want{u"本文（1人ぶん）で使えるもの"_s, u"見出し・締めで使えるもの"_s,
                           u"その他リンク1本の書き方で使えるもの"_s, u"書き方の決まり"_s};
    QCOMPARE(got, want);
}

void TestTemplateHelp::rules_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");

    QTest::newRow("1") << 0 << u"① 値が入る"_s
                       << u"{fullName} のように書くと、そこに登録した内容が入ります。\n"
                          u"下のボタンを押すと、打ち間違いなしで入れられます。"_s;
    QTest::newRow("2")
        << 1 << u"② 空なら行ごと消える"_s
        << u"その行で使った項目が1つでも空なら、その行はまるごと消えます。\n"
           u"「X: {xUrl}」は、X を登録していない人では行ごと消えます（「X: 」だけが残りません）。"_s;
    QTest::newRow("3") << 2 << u"③ 一部だけ消したいときは [ ]"_s
                       << u"[ ] で囲んだところは、中が空ならその部分だけ消えます。行は残ります。\n"
                          u"例）{fullName}[（{nickname}）]\n"
                          u"\u3000\u3000→ 呼び名あり：山田 太郎（タロウ）\u3000／\u3000なし：山田 太郎"_s;
    QTest::newRow("4") << 3 << u"④ 記号そのものを出したいとき"_s
                       << u"{ や [ をそのまま出したいときは {{ [[ と2つ重ねます（} ] も同じ）。"_s;
    QTest::newRow("5") << 4 << u"⑤ 人と人のあいだの余白"_s
                       << u"本文の末尾にある空行が、人と人のあいだの1行あきになります。\n"
                          u"詰めて並べたいときは、末尾の空行を消してください。"_s;
}

void TestTemplateHelp::rules() {
    QFETCH(int, n);
    QFETCH(QString, title);
    QFETCH(QString, body);
    PlaceholderHelpDialog d;
    const QList<QFrame*> all = cards(d);
    QCOMPARE(all.size(), 8);
    QFrame* card = all[3 + n];
    const QList<QLabel*> labels = card->findChildren<QLabel*>();
    QCOMPARE(labels.size(), 2);
    QCOMPARE(labels[0]->text(), title);
    QCOMPARE(labels[1]->text(), body);
    QVERIFY(labels[1]->wordWrap());
    QCOMPARE(labels[1]->textFormat(), Qt::PlainText);
    QCOMPARE(mf::gui::template_help::RULES.size(), std::size_t(5));
}

void TestTemplateHelp::tokens_can_be_copied() {
    PlaceholderHelpDialog d;
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QLabel* first = tokens(d).first();
    // A double click selects the word under the mouse, as in any text.
    QTest::mouseDClick(first, Qt::LeftButton, {}, QPoint(first->width() / 2, first->height() / 2));
    QVERIFY(first->hasSelectedText());
    for (QLabel* l : tokens(d)) {
        l->setSelection(0, int(l->text().size()));
        QCOMPARE(l->selectedText(), l->text());
    }
}

void TestTemplateHelp::minimum_size_scrolls_and_wraps() {
    PlaceholderHelpDialog d;
    QCOMPARE(d.minimumSize(), QSize(560, 560));
    d.resize(d.minimumSize());
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QCOMPARE(d.size(), QSize(560, 560));
    auto* scroll = d.findChild<QScrollArea*>();
    QVERIFY(scroll);
    QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
    QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
    // Long descriptions wrap onto more than one line instead of widening.
    QLabel* longest = nullptr;
    for (QLabel* l : scroll->widget()->findChildren<QLabel*>())
        if (l->wordWrap() && (!longest || l->text().size() > longest->text().size()))
            longest = l;
    QVERIFY(longest);
    QVERIFY(longest->height() > longest->fontMetrics().height() * 3 / 2);
    QVERIFY(longest->width() < scroll->viewport()->width());
}

void TestTemplateHelp::closing_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("閉じる") << false;
    QTest::newRow("Esc") << true;
}

void TestTemplateHelp::closing() {
    QFETCH(bool, escape);
    PlaceholderHelpDialog d;
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    auto* box = d.findChild<QDialogButtonBox*>();
    QVERIFY(box);
    QCOMPARE(box->buttons().size(), 1);
    QPushButton* close = box->button(QDialogButtonBox::Close);
    QCOMPARE(close->text(), u"閉じる"_s);
    if (escape)
        QTest::keyClick(&d, Qt::Key_Escape);
    else
        QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Rejected));
}

void TestTemplateHelp::show_help_runs_modally() {
    QWidget owner;
    owner.show();
    bool seen = false;
    QTimer::singleShot(0, this, [&] {
        auto* d = qobject_cast<PlaceholderHelpDialog*>(QApplication::activeModalWidget());
        if (!d)
            return;
        seen = d->parentWidget() == &owner && d->isModal();
        QTest::keyClick(d, Qt::Key_Escape);
    });
    mf::gui::template_help::show_help(&owner);
    QVERIFY(seen);
}

// A screen reader can name every control; the close button's icon, where
// the style gives one, is drawn in the light ink of the dark button.
void TestTemplateHelp::controls_have_names_and_the_close_icon_shows() {
    {
        PlaceholderHelpDialog d;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        const mf::test::AccessibleGaps gaps = mf::test::accessible_gaps(&d);
        QVERIFY2(gaps.nameless.isEmpty(), qPrintable(gaps.nameless.join(u'\n')));
    }
    // A style that gives dialog buttons their icons, as desktop themes do.
    class IconStyle : public QProxyStyle {
    public:
        using QProxyStyle::QProxyStyle;
        int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                      QStyleHintReturn* ret) const override {
            if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
                return 1;
            return QProxyStyle::styleHint(hint, option, widget, ret);
        }
    };
    const QString was = QApplication::style()->name();
    QApplication::setStyle(new IconStyle(QStyleFactory::create(was)));
    const auto restore = qScopeGuard([was] { QApplication::setStyle(QStyleFactory::create(was)); });
    PlaceholderHelpDialog d;
    QPushButton* close = d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close);
    QVERIFY(close);
    QVERIFY(!close->icon().isNull());
    const QImage icon = close->icon().pixmap(QSize(16, 16)).toImage();
    int brightest = 0;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x)
            if (qAlpha(icon.pixel(x, y)) > 128)
                brightest = std::max(brightest, qGray(icon.pixel(x, y)));
    QVERIFY2(brightest > 160, qPrintable(QString::number(brightest)));
}

QTEST_MAIN(TestTemplateHelp)
#include "test_template_help.moc"
