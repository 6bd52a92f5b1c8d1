// The widget kit laid out on the real backdrop, so the look can be checked
// by eye: mf_gallery [shot.png]. With a file name it saves a picture of the
// window and quits; without, it stays open.
#include "base/text.h"
#include "core/model.h"
#include "gui/theme.h"
#include "gui/widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFont>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;
using mf::Json;
using namespace mf::gui;
namespace theme = mf::theme;

namespace {

QFrame* panel(const QString& title, const QString& tone, bool lead, QVBoxLayout*& body) {
    auto* f = new QFrame;
    f->setProperty("cls", u"panel"_s);
    if (lead)
        f->setProperty("lead", u"true"_s);
    body = new QVBoxLayout(f);
    body->setContentsMargins(14, 12, 14, 14);
    body->setSpacing(6);
    QLabel* head = label(title, u"section"_s);
    if (!tone.isEmpty())
        head->setProperty("tone", tone);
    body->addWidget(head);
    return f;
}

// A row of controls as a layout, not a widget: a glowing button needs its
// parent to reach past it, and the panel does.
QHBoxLayout* row_of(std::initializer_list<QWidget*> widgets) {
    auto* lay = new QHBoxLayout;
    lay->setSpacing(6);
    for (QWidget* x : widgets)
        lay->addWidget(x);
    lay->addStretch(1);
    return lay;
}

QLineEdit* field(const QString& text, const QString& placeholder = {}) {
    auto* e = new QLineEdit(text);
    e->setPlaceholderText(placeholder);
    return e;
}

QWidget* form_panel(QWidget*& save_button) {
    QVBoxLayout* body = nullptr;
    QFrame* f = panel(u"プロフィール"_s, {}, false, body);
    body->addWidget(label(u"フルネーム"_s, u"micro"_s));
    body->addWidget(field(u"星野 ひかり"_s));
    body->addWidget(label(u"ニックネーム"_s, u"micro"_s));
    body->addWidget(field({}, u"呼び名"_s));
    body->addWidget(label(u"配信サイト"_s, u"micro"_s));
    auto* cmb_platform = new QComboBox;
    cmb_platform->addItems({u"YouTube"_s, u"Twitch"_s, u"ニコニコ生放送"_s});
    body->addWidget(cmb_platform);
    auto* cmb_off = new QComboBox;
    cmb_off->addItem(u"使えない選択肢"_s);
    cmb_off->setEnabled(false);
    body->addWidget(cmb_off);
    body->addWidget(label(u"その他リンク"_s, u"micro"_s));
    body->addWidget(new LinkRow(u"note"_s, u"https://note.com/hikari"_s));
    body->addWidget(new LinkRow);
    auto* ed_off = field(u"編集できない欄"_s);
    ed_off->setEnabled(false);
    body->addWidget(ed_off);
    auto* on = new QCheckBox(u"チェックあり"_s);
    on->setChecked(true);
    body->addLayout(row_of({on, new QCheckBox(u"チェックなし"_s)}));
    body->addStretch(1);
    save_button = glow(button(u"保存 / 更新"_s, u"primary"_s), QString(theme::NEON_A), 26, 120);
    body->addLayout(row_of({save_button, button(u"新規"_s, u"ghost"_s), button(u"＋ リンク"_s, u"tiny"_s),
                            button(u"履歴を消す"_s, u"danger"_s)}));
    return f;
}

QWidget* saved_panel(QWidget*& hovered) {
    QVBoxLayout* body = nullptr;
    QFrame* f = panel(u"保存済み"_s, u"b"_s, false, body);
    body->addWidget(field({}, u"名前・ニックネームで検索"_s));
    body->addWidget(label(u"Enter で一致する人を選択"_s, u"dim"_s));

    auto* list = new QWidget;
    auto* cards = new QVBoxLayout(list);
    cards->setContentsMargins(0, 0, 4, 0);
    cards->setSpacing(6);
    const Json people[] = {
        mf::model::make_profile("星野 ひかり", "ひかり", "YouTube", "https://www.youtube.com/@hoshino_hikari",
                                "", Json::array(), "p0000001"),
        mf::model::make_profile("月城 そら", "そら", "Twitch", "https://www.twitch.tv/tsukishiro_sora", "",
                                Json::parse(R"([{"label":"note","url":"https://note.com/sora"}])"),
                                "p0000002"),
        mf::model::make_profile("<b>太郎</b>", "", "YouTube", "", "https://x.com/taro", Json::array(),
                                "p0000003"),
        mf::model::make_profile("とても長い名前の配信者さん（コラボ企画・夏の特別編・第三回）", "ながい",
                                "ニコニコ生放送", "https://live.nicovideo.jp/watch/user/12345678901234567890",
                                "", Json::array(), "p0000004"),
    };
    cards->addWidget(new ProfileCard(people[0], true));
    hovered = new ProfileCard(people[1], false);
    cards->addWidget(hovered);
    cards->addWidget(new ProfileCard(people[2], false, u"⚠ 同じ人がもう1件あります（太郎）"_s));
    cards->addWidget(new ProfileCard(people[3], true));
    cards->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(list);
    body->addWidget(scroll, 1);
    body->addLayout(row_of({button(u"すべて選択"_s, u"all"_s), button(u"選択を外す"_s, u"ghost"_s),
                            button(u"グループ"_s, u"select"_s), button(u"普通のボタン"_s)}));
    return f;
}

QWidget* output_panel(QWidget*& copy_button) {
    QVBoxLayout* body = nullptr;
    QFrame* f = panel(u"概要欄"_s, u"c"_s, true, body);
    auto* list_selected = new ReorderList;
    list_selected->set_ids({{u"p0000001"_s, u"1. 星野 ひかり"_s},
                            {u"p0000002"_s, u"2. 月城 そら"_s},
                            {u"p0000003"_s, u"3. <b>太郎</b>"_s}});
    list_selected->setCurrentRow(1);
    list_selected->setMaximumHeight(140);
    body->addWidget(list_selected);
    auto* cmb_template = new QComboBox;
    cmb_template->addItems({u"標準"_s, u"シンプル"_s});
    body->addWidget(cmb_template);
    auto* ed_output = new QPlainTextEdit;
    ed_output->setObjectName(u"output"_s);
    ed_output->setPlainText(u"星野 ひかり\nYouTube: https://www.youtube.com/@hoshino_hikari\n\n"
                            u"月城 そら\nTwitch: https://www.twitch.tv/tsukishiro_sora\nnote: "
                            u"https://note.com/sora\n"_s);
    body->addWidget(ed_output, 1);
    body->addWidget(label(u"2 人  •  112 文字"_s, u"dim"_s));
    copy_button = glow(button(u"テキストをコピー"_s, u"copy"_s), QString(theme::NEON_B), 30, 140);
    auto* off = button(u"使えない"_s, u"primary"_s);
    off->setEnabled(false);
    body->addLayout(row_of({copy_button, off}));
    return f;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setFont(QFont(u"Yu Gothic UI"_s, 10));
    app.setStyleSheet(theme::style_sheet());
    if (const QString ico = theme::asset(u"app.ico"_s); !ico.isEmpty())
        QApplication::setWindowIcon(QIcon(ico));

    QMainWindow win;
    win.setWindowTitle(u"ミルフォナ — gallery"_s);
    win.menuBar()->addMenu(u"ファイル"_s);
    win.menuBar()->addMenu(u"ヘルプ"_s);
    auto* root = new Aurora;
    root->setObjectName(u"root"_s);
    win.setCentralWidget(root);

    auto* outer = new QVBoxLayout(root);
    outer->setContentsMargins(18, 14, 18, 18);
    outer->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    if (QPixmap logo(theme::asset(u"logo.png"_s)); !logo.isNull()) {
        const qreal ratio = win.devicePixelRatioF() > 0 ? win.devicePixelRatioF() : 1.0;
        const int h = std::max(1, int(std::nearbyint(26 * ratio)));
        QPixmap scaled = logo.scaledToHeight(h, Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(ratio);
        auto* mark = new QLabel;
        mark->setPixmap(scaled);
        mark->setToolTip(u"ミルフォナ MF-72"_s);
        header->addWidget(glow(mark, QString(theme::NEON_A), 24, 130), 0, Qt::AlignVCenter);
        header->setSpacing(9);
    }
    header->addWidget(glow(label(u"ミルフォナ"_s, u"title"_s), QString(theme::NEON_A), 20, 90));
    header->addWidget(label(u"オフライン・保存先はこのアプリの隣"_s, u"badge"_s));
    header->addWidget(label(u"読み取り専用（保存できません）"_s, u"warn"_s));
    header->addStretch(1);
    header->addWidget(label(u"保存先: data"_s, u"dim"_s));
    outer->addLayout(header);
    outer->addWidget(rule(3));

    QWidget* save_button = nullptr;
    QWidget* copy_button = nullptr;
    auto* panels = new QHBoxLayout;
    panels->setSpacing(12);
    panels->addWidget(form_panel(save_button), 5);
    QWidget* hovered = nullptr;
    panels->addWidget(saved_panel(hovered), 6);
    panels->addWidget(output_panel(copy_button), 6);
    outer->addLayout(panels, 1);

    // One toast per tone, stacked: the window itself shows one at a time.
    Toast* toasts[] = {new Toast(root), new Toast(root), new Toast(root)};
    win.resize(1320, 840);
    win.show();
    toasts[0]->show_message(u"コピーしました"_s, Tone::Ok, 600000);
    toasts[1]->show_message(u"<b>太郎</b> を選択しました"_s, Tone::Info, 600000);
    toasts[2]->show_message(u"保存できませんでした"_s, Tone::Ng, 600000);
    int y = toasts[0]->y();
    for (Toast* t : toasts) {
        t->move(root->width() - t->width() - 24, y);
        y -= t->height() + 8;
    }
    if (argc < 2)
        return app.exec();

    // The pointer rests on one unselected card, so the picture always shows
    // the same hover state (where the platform lets us move it).
    QCursor::setPos(hovered->mapToGlobal(QPoint(hovered->width() / 3, 12)));
    const QString out = QString::fromLocal8Bit(argv[1]);
    QTimer::singleShot(400, &win, [&] {
        const QPixmap shot = win.grab();
        const bool ok = shot.save(out, "PNG", 0); // smallest file
        if (!ok)
            std::fprintf(stderr, "cannot write %s\n", argv[1]);
        app.exit(ok ? 0 : 1);
    });
    return app.exec();
}
