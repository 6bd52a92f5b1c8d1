/*
 * Builds a modal, scrollable reference for the template placeholders and the rules for writing
 * them. The constructor assembles the page from top to bottom: three placeholder tables from the
 * template module, each under its own heading, then one card per entry in RULES. Small factory
 * methods return widgets without a parent, and the layouts they are added to take ownership.
 * Nothing is written back, so the dialog's result is ignored.
 */
#include "gui/features/template_help.h"

#include "base/text.h"
#include "features/template/template.h"
#include "gui/theme.h"
#include "gui/widgets.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace mf::gui::template_help {

namespace {

// A cross in the given ink, for a dialog button's icon.
QIcon light_cross(const QColor& ink) {
    // Each size is drawn separately so strokes stay in proportion: at 16 pixels the pen is 2 wide
    // and the lines run from 4 to 12, at 48 it is 6 wide and they run from 12 to 36.
    QIcon icon;
    for (const int side : {16, 32, 48}) {
        QPixmap pm(side, side);
        // A new pixmap starts with undefined contents, so it is cleared before painting.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ink, side / 8.0, Qt::SolidLine, Qt::RoundCap));
        const qreal a = side * 0.25;
        const qreal b = side * 0.75;
        p.drawLine(QPointF(a, a), QPointF(b, b));
        p.drawLine(QPointF(b, a), QPointF(a, b));
        // The painter must let go of the pixmap before the icon takes it.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

} // namespace

using text::qs;

// Title and body pairs, shown in this order. The circled numbers are part of the titles, so
// inserting or moving a rule means renumbering by hand.
const std::vector<std::pair<QString, QString>> RULES{
    {u"① 値が入る"_s, u"{fullName} のように書くと、そこに登録した内容が入ります。\n"
                      u"下のボタンを押すと、打ち間違いなしで入れられます。"_s},
    {u"② 空なら行ごと消える"_s,
     u"その行で使った項目が1つでも空なら、その行はまるごと消えます。\n"
     u"「X: {xUrl}」は、X を登録していない人では行ごと消えます（「X: 」だけが残りません）。"_s},
    {u"③ 一部だけ消したいときは [ ]"_s,
     u"[ ] で囲んだところは、中が空ならその部分だけ消えます。行は残ります。\n"
     u"例）{fullName}[（{nickname}）]\n"
     u"\u3000\u3000→ 呼び名あり：山田 太郎（タロウ）\u3000／\u3000なし：山田 太郎"_s},
    {u"④ 記号そのものを出したいとき"_s,
     u"{ や [ をそのまま出したいときは {{ [[ と2つ重ねます（} ] も同じ）。"_s},
    {u"⑤ 人と人のあいだの余白"_s, u"本文の末尾にある空行が、人と人のあいだの1行あきになります。\n"
                                  u"詰めて並べたいときは、末尾の空行を消してください。"_s},
};

QLabel* PlaceholderHelpDialog::head(const QString& text) {
    return label(text, u"section"_s);
}

QLabel* PlaceholderHelpDialog::token(const QString& text) {
    QLabel* l = label(text);
    QFont f{QString(theme::MONO)};
    f.setBold(true);
    l->setFont(f);
    // The application sheet names a font for every widget, and a sheet beats
    // setFont: the token's own sheet has to say the font again.
    l->setStyleSheet(u"color: "_s + theme::CYAN + u"; font-family: \""_s + theme::MONO +
                     u"\"; font-weight: bold;"_s);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse); // so a token can be copied
    return l;
}

QLabel* PlaceholderHelpDialog::desc(const QString& text) {
    QLabel* l = label(text);
    l->setWordWrap(true);
    return l;
}

// Lays out one row per pair, token left and description right. The caller must add the returned
// card to a layout, which then owns it.
QFrame* PlaceholderHelpDialog::table(const std::vector<std::pair<std::string, std::string>>& rows) {
    auto* card = new QFrame;
    card->setProperty("cls", u"card"_s);
    auto* grid = new QGridLayout(card);
    grid->setContentsMargins(10, 8, 10, 8);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(5);
    int r = 0;
    for (const auto& [key, text] : rows) {
        grid->addWidget(token(qs(key)), r, 0, Qt::AlignTop);
        const std::string note = tpl::used_by_note(key);
        // A note goes on its own line below the description; when it is empty no newline is added,
        // so the row gets no blank line.
        grid->addWidget(desc(qs(note.empty() ? text : text + "\n" + note)), r, 1);
        ++r;
    }
    grid->setColumnStretch(1, 1); // tokens keep their width, descriptions wrap
    return card;
}

QFrame* PlaceholderHelpDialog::rule(const QString& title, const QString& body) {
    auto* card = new QFrame;
    card->setProperty("cls", u"card"_s);
    auto* lay = new QVBoxLayout(card);
    lay->setContentsMargins(10, 8, 10, 8);
    lay->setSpacing(3);
    // This local hides the head() method, so the title is made with label() and coloured here.
    QLabel* head = label(title);
    head->setStyleSheet(u"color: "_s + theme::AMBER + u"; font-weight: bold;"_s);
    lay->addWidget(head);
    lay->addWidget(desc(body));
    return card;
}

PlaceholderHelpDialog::PlaceholderHelpDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(u"差し込み文字の一覧"_s);
    setMinimumSize(560, 560);
    setStyleSheet(theme::style_sheet());

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(14, 14, 14, 14);
    root->setSpacing(8);
    root->addWidget(desc(u"書式の中に下の文字を書くと、そこに登録した内容が入ります。"_s));

    auto* scroll = new QScrollArea;
    scroll->setAccessibleName(u"差し込み文字の一覧"_s);
    // Lets the body follow the viewport's width, so the descriptions wrap again when the dialog is
    // resized.
    scroll->setWidgetResizable(true);
    auto* body = new QWidget;
    auto* lay = new QVBoxLayout(body);
    lay->setContentsMargins(2, 2, 10, 2);
    lay->setSpacing(10);
    lay->addWidget(head(u"本文（1人ぶん）で使えるもの"_s));
    lay->addWidget(table(tpl::PLACEHOLDER_HELP));
    lay->addWidget(head(u"見出し・締めで使えるもの"_s));
    lay->addWidget(table(tpl::PLACEHOLDER_HELP_GLOBAL));
    lay->addWidget(head(u"その他リンク1本の書き方で使えるもの"_s));
    lay->addWidget(table(tpl::PLACEHOLDER_HELP_LINK));
    lay->addWidget(head(u"書き方の決まり"_s));
    for (const auto& [title, text] : RULES)
        lay->addWidget(rule(title, text));
    // Takes up spare height, so the cards stay packed at the top.
    lay->addStretch(1);
    scroll->setWidget(body);
    root->addWidget(scroll, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, Qt::Horizontal);
    QPushButton* close = buttons->button(QDialogButtonBox::Close);
    close->setText(u"閉じる"_s);
    // A style that gives dialog buttons icons draws its dark × on the dark
    // button: the cross is drawn here in the button's light ink instead.
    if (!close->icon().isNull())
        close->setIcon(light_cross(QColor(QString(theme::INK))));
    // The Close button has the reject role, so pressing it emits rejected, not accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    root->addWidget(buttons);
}

void show_help(QWidget* parent) {
    // The dialog lives on the stack: exec() blocks until it is closed, then it is destroyed with
    // its child widgets.
    PlaceholderHelpDialog dialog(parent);
    dialog.exec();
}

} // namespace mf::gui::template_help
