/*
 * Edits a working list of templates beside a live preview, and hands back the one shown together
 * with all of the user's own. items_ is that list and index_ the entry in the fields; typing stays
 * in the widgets until commit_entry writes it back. Switching, adding and moving therefore commit
 * first, then change index_, then call refresh_list and load_entry. Each edit runs through on_edit
 * to refresh_preview, while loading_ keeps fills made by the code from counting as edits. The
 * caller's data is not touched: edit_template reads result_template after 保存 and gives an empty
 * object otherwise.
 */
#include "gui/features/template_dialog.h"

#include "base/text.h"
#include "core/model.h"
#include "features/template/sites.h"
#include "features/template/template.h"
#include "gui/features/template_help.h"
#include "gui/prompter.h"
#include "gui/theme.h"
#include "gui/widgets.h"

#include <QColor>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>
#include <exception>
#include <set>

using namespace Qt::Literals::StringLiterals;

namespace mf::gui::template_dialog {

using text::qs;
using text::us;

namespace {

// Stands in for a blank name in the list, and current_template also stores it as the name.
const QString UNNAMED = u"名称未設定"_s;
// Opens with a full-width space because it is appended directly to the counts in the statistics
// line.
const QString SAMPLES_NOTE = u"\u3000※ 誰も選んでいないので見本の2人で表示"_s;

// The block editor's lines when there is room, and its least height.
constexpr int BLOCK_LINES = 6;
constexpr int BLOCK_MIN_HEIGHT = 88;
constexpr int PREVIEW_LINES = 5;
constexpr int PREVIEW_MIN_HEIGHT = 92;
// The list's headings, as small as the captions above fields.
constexpr int HEADING_PIXELS = 11;

// A field of a template as the renderer reads it: texts as they stand,
// anything else by its text form, missing as "".
std::string field(const Json& t, const char* key) {
    return text::field_raw(t, key);
}

// The older key `body` stands in for an empty `block`.
std::string block_of(const Json& t) {
    // Only a block without a single character gives way; one that holds just a newline is kept.
    std::string b = field(t, "block");
    return b.empty() ? field(t, "body") : b;
}

// Dialog buttons keep Qt's own cursor; only the chips point, so these are
// not the kit's buttons.
QPushButton* dialog_button(const QString& text, const QString& kind, const QString& tip) {
    // Made without a parent: the layout that takes the button in also gives it its owner.
    auto* b = new QPushButton(text);
    b->setProperty("kind", kind);
    b->setToolTip(tip);
    return b;
}

} // namespace

// ---- chips ---------------------------------------------------------------

Chips::Chips(const std::vector<std::pair<std::string, std::string>>& rows, int per_row, QWidget* parent)
    : QWidget(parent) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(3);
    int i = 0;
    for (const auto& [token, desc] : rows) {
        const QString t = qs(token);
        const std::string note = tpl::used_by_note(token);
        QPushButton* b = button(t, u"tiny"_s, plain_tip(qs(note.empty() ? desc : desc + "\n" + note)));
        // Fills row by row: with four to a row, the chip at i = 5 goes to row 1, column 1. per_row
        // must be above zero.
        grid->addWidget(b, i / per_row, i % per_row);
        // t is captured by value, since the loop's own copy is gone by the time a chip is clicked.
        connect(b, &QPushButton::clicked, this, [this, t] { emit picked(t); });
        buttons.push_back(b);
        ++i;
    }
    // The first column without a chip takes the spare width, so the chips stay packed to the left.
    // Three chips at five to a row stretch column 3; seven chips stretch column 5.
    grid->setColumnStretch(std::min<int>(per_row, i), 1);
}

// ---- building ------------------------------------------------------------

TemplateDialog::TemplateDialog(QWidget* parent, const Json& tpl, const Json& profiles, const Json& templates)
    : QDialog(parent), profiles_(profiles.is_array() ? profiles : Json::array()) {
    // The order matters: build_items sets index_, build_ui makes the widgets, and only then can
    // refresh_list and load_entry fill them from the entry at index_.
    build_items(tpl, templates);
    fit_to_screen();
    build_ui();
    refresh_list();
    load_entry();
}

// Builds the working list: the built-ins, the user's templates, and last the template asked for
// when its id is not among them. index_ ends on that template.
void TemplateDialog::build_items(const Json& tpl, const Json& templates) {
    items_.clear();
    for (const Json& b : tpl::BUILTIN)
        items_.push_back({b, true});
    // Searches what has been added so far, user templates included. Of two user templates with one
    // id, the later therefore takes the earlier one's place, while those without an id are each
    // appended.
    auto find_id = [this](const std::string& id) -> int {
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (field(items_[i].tpl, "id") == id)
                return static_cast<int>(i);
        return -1;
    };
    if (templates.is_array()) {
        for (const Json& t : templates) {
            if (!t.is_object())
                continue;
            const std::string id = field(t, "id");
            // A user template with a built-in's id takes that built-in's place.
            if (const int at = id.empty() ? -1 : find_id(id); at >= 0)
                items_[static_cast<std::size_t>(at)] = {t, false};
            else
                items_.push_back({t, false});
        }
    }
    const std::string wanted = field(tpl, "id");
    // A template whose id is listed already is shown as the list holds it; the other fields of tpl
    // are not used then.
    if (tpl.is_object() && !wanted.empty() && find_id(wanted) < 0)
        items_.push_back({tpl, false});
    // With no id to look for, the first entry is shown, so index_ is valid from the start.
    index_ = std::max(0, wanted.empty() ? 0 : find_id(wanted));
}

// Keeps the dialog within the primary screen. With 1366 x 728 available it opens at 1060 x 648;
// with 800 x 600, at 740 x 520. Below 580 x 480 the floors of 520 x 400 win and it may reach past
// the edge.
void TemplateDialog::fit_to_screen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect();
    // Without a screen, or with one that reports no room, there is nothing to measure against, so
    // the full size is used.
    if (avail.width() <= 0 || avail.height() <= 0) {
        setMinimumSize(900, 470);
        resize(1060, 900);
        return;
    }
    const int w = std::max(520, std::min(1060, avail.width() - 60));
    const int h = std::max(400, std::min(900, avail.height() - 80));
    // The minimum is lowered along with the size: at a width of 740, a fixed minimum of 900 would
    // override the resize below.
    setMinimumSize(std::min(900, w), std::min(470, h));
    resize(w, h);
}

void TemplateDialog::build_ui() {
    setWindowTitle(u"概要欄の書式"_s);
    setStyleSheet(theme::style_sheet());

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(14, 14, 14, 14);
    root->setSpacing(10);
    root->addWidget(list_panel());
    root->addWidget(edit_panel(), 1);
    // Both editors exist and belong to the dialog only from here on, so polishing them now gives
    // the sheet's font and margins, which the heights are computed from.
    size_block();
    // Named after their members; the preview's name is the one the style
    // sheet gives the output box's look by.
    const std::pair<QWidget*, const char*> names[] = {
        {list_templates_, "list_templates"},
        {btn_new_, "btn_new"},
        {btn_dup_, "btn_dup"},
        {btn_up_, "btn_up"},
        {btn_down_, "btn_down"},
        {btn_del_, "btn_del"},
        {ed_name_, "ed_name"},
        {cmb_preset_, "cmb_preset"},
        {cmb_target_, "cmb_target"},
        {btn_preset_, "btn_preset"},
        {lbl_desc_, "lbl_desc"},
        {lbl_lock_, "lbl_lock"},
        {ed_header_, "ed_header"},
        {ed_block_, "ed_block"},
        {ed_footer_, "ed_footer"},
        {ed_link_, "ed_link"},
        {chips_global_, "chips_global"},
        {chips_person_, "chips_person"},
        {chips_link_, "chips_link"},
        {lbl_warn_, "lbl_warn"},
        {ed_preview_, "output"},
        {lbl_stats_, "lbl_stats"},
        {btn_help_, "btn_help"},
        {btn_restore_, "btn_restore"},
        {btn_ok_, "btn_ok"},
        {btn_cancel_, "btn_cancel"},
    };
    for (const auto& [widget, name] : names)
        if (widget)
            widget->setObjectName(QString::fromLatin1(name));
}

// Six lines of the block at the sheet's font, so a usual block is seen
// whole where the screen allows.
void TemplateDialog::size_block() {
    // Runs once while the dialog is built and again when the block editor's font changes, so both
    // heights follow the font.
    ed_block_->ensurePolished();
    // What the editor needs around its text: the frame and the document margin on both sides, plus
    // the contents margins. Without it the last line would be cut off.
    const int chrome = ed_block_->frameWidth() * 2 + ed_block_->contentsMargins().top() +
                       ed_block_->contentsMargins().bottom() +
                       qCeil(ed_block_->document()->documentMargin() * 2);
    const int line = ed_block_->fontMetrics().lineSpacing();
    // With lines of 18 pixels and a chrome of 10, this is 6 * 18 + 10 + 2 = 120.
    const int six = BLOCK_LINES * line + chrome + 2;
    // At least the longest built-in block whole, up to its last written line.
    int longest = 0;
    // Closing newlines are the gap between two people and need not be seen, so "a\nb\n\n" counts
    // as two lines.
    for (const Json& b : tpl::BUILTIN) {
        QString block = qs(field(b, "block"));
        while (block.endsWith(u'\n'))
            block.chop(1);
        longest = std::max(longest, static_cast<int>(block.count(u'\n')) + 1);
    }
    // At 18 pixels a line and a chrome of 10, a longest block of four lines needs 84 and is raised
    // to 88; one of seven lines needs 138.
    const int least = std::max(BLOCK_MIN_HEIGHT, longest * line + chrome + 2);
    ed_block_->setMinimumHeight(least);
    // The maximum must not fall below the minimum: where the longest built-in asks for 138, the
    // six lines' 120 give way to it.
    ed_block_->setMaximumHeight(std::max(least, six));
    // The preview shows five lines however short the screen.
    ed_preview_->ensurePolished();
    const int preview_chrome = ed_preview_->frameWidth() * 2 + ed_preview_->contentsMargins().top() +
                               ed_preview_->contentsMargins().bottom() +
                               qCeil(ed_preview_->document()->documentMargin() * 2);
    // At the same 18 and 10 the preview gets 5 * 18 + 10 + 2 = 102; the constant counts only for
    // smaller fonts.
    ed_preview_->setMinimumHeight(std::max(
        PREVIEW_MIN_HEIGHT, PREVIEW_LINES * ed_preview_->fontMetrics().lineSpacing() + preview_chrome + 2));
}

QWidget* TemplateDialog::list_panel() {
    auto* panel = new QFrame;
    panel->setProperty("cls", u"panel"_s);
    panel->setFixedWidth(238);
    auto* lay = new QVBoxLayout(panel);
    lay->setContentsMargins(10, 10, 10, 10);
    lay->setSpacing(6);
    lay->addWidget(label(u"書式の一覧"_s, u"section"_s));

    list_templates_ = new QListWidget;
    list_templates_->setToolTip(u"編集したい書式を選びます"_s);
    list_templates_->setAccessibleName(u"書式の一覧"_s);
    list_templates_->setAccessibleDescription(u"編集したい書式を選びます"_s);
    // Long names end in an ellipsis (the name field shows them whole): a
    // sideways scroll bar in a narrow panel helps nobody.
    list_templates_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_templates_->setTextElideMode(Qt::ElideRight);
    // Fires for the mouse, the keyboard and setCurrentItem alike, which is why refresh_list blocks
    // the list's signals while it refills it.
    connect(list_templates_, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* current) { on_list_changed(current); });
    lay->addWidget(list_templates_, 1);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(4);
    btn_new_ = dialog_button(u"新規作成"_s, u"ghost"_s, u"まっさらな書式を1つ増やします"_s);
    btn_dup_ =
        dialog_button(u"複製して編集"_s, u"ghost"_s, u"いま選んでいる書式をコピーして、自分の書式にします"_s);
    btn_up_ = dialog_button(u"▲ 上へ"_s, u"tiny"_s, u"一覧での並び順を上げます"_s);
    btn_down_ = dialog_button(u"▼ 下へ"_s, u"tiny"_s, u"一覧での並び順を下げます"_s);
    btn_del_ = dialog_button(u"削除"_s, u"tiny"_s, u"自分で作った書式だけ消せます"_s);
    grid->addWidget(btn_new_, 0, 0);
    grid->addWidget(btn_dup_, 0, 1);
    grid->addWidget(btn_up_, 1, 0);
    grid->addWidget(btn_down_, 1, 1);
    grid->addWidget(btn_del_, 2, 0, 1, 2);
    connect(btn_new_, &QPushButton::clicked, this, [this] { on_new(); });
    connect(btn_dup_, &QPushButton::clicked, this, [this] { on_duplicate(); });
    connect(btn_up_, &QPushButton::clicked, this, [this] { on_move(-1); });
    connect(btn_down_, &QPushButton::clicked, this, [this] { on_move(1); });
    connect(btn_del_, &QPushButton::clicked, this, [this] { on_delete(); });
    lay->addLayout(grid);

    lay->addWidget(wrapped(u"名前を変えるときは、右の「名前」の欄を書きかえます。"_s, u"dim"_s));
    return panel;
}

// Builds the right side: the scrolling fields and the preview in a splitter, the buttons below.
// Signals are connected at the end, when every widget their handlers touch has been made.
QWidget* TemplateDialog::edit_panel() {
    // The fields scroll inside the panel when the screen is short; the row of
    // buttons below them stays in view, so "保存" is always at hand.
    auto* panel = new QFrame;
    panel->setProperty("cls", u"panel"_s);
    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(10, 10, 10, 10);
    outer->setSpacing(5);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto* fields = new QWidget;
    auto* lay = new QVBoxLayout(fields);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(5);
    scroll->setWidget(fields);
    // The fields and the preview share the height in a split the user can
    // move; the preview keeps five lines in view while the fields scroll.
    auto* split = new QSplitter(Qt::Vertical);
    split->setObjectName(u"editor_split"_s);
    split->setChildrenCollapsible(false);
    split->addWidget(scroll);
    auto* shown = new QWidget;
    auto* shown_lay = new QVBoxLayout(shown);
    shown_lay->setContentsMargins(0, 4, 0, 0);
    shown_lay->setSpacing(5);
    split->addWidget(shown);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->installEventFilter(this); // shared out at every new height
    // A drag of the handle sets this flag for the life of the dialog, and eventFilter then no
    // longer divides the height itself.
    connect(split, &QSplitter::splitterMoved, split, [split] { split->setProperty("moved", true); });
    outer->addWidget(split, 1);

    // 1. name and preset
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    top->addWidget(label(u"名前"_s, u"micro"_s));
    ed_name_ = new QLineEdit;
    ed_name_->setToolTip(u"書式の一覧に出る名前です"_s);
    top->addWidget(ed_name_, 1);
    top->addWidget(label(u"見本"_s, u"micro"_s));
    cmb_preset_ = new QComboBox;
    cmb_preset_->setToolTip(u"よくある書き方を、いまの欄に流し込みます"_s);
    for (const Json& b : tpl::BUILTIN) {
        // The id travels as item data, and on_load_preset finds the preset by it, so the shown
        // name is free to change.
        cmb_preset_->addItem(qs(field(b, "name")), qs(field(b, "id")));
        cmb_preset_->setItemData(cmb_preset_->count() - 1, qs(field(b, "desc")), Qt::ToolTipRole);
    }
    top->addWidget(cmb_preset_);
    btn_preset_ = dialog_button(u"流し込む"_s, u"ghost"_s, u"選んだ見本の書き方を、下の欄に入れます"_s);
    top->addWidget(btn_preset_);
    lay->addLayout(top);
    auto* target_row = new QHBoxLayout;
    target_row->setSpacing(6);
    target_row->addWidget(label(u"貼る先"_s, u"micro"_s));
    cmb_target_ = new QComboBox;
    cmb_target_->setObjectName(u"cmb_target"_s);
    cmb_target_->setToolTip(u"文字数をどのサイトの数え方で見るかを決めます"_s);
    cmb_target_->setAccessibleName(u"貼る先"_s);
    // The site's key is the item data: load_entry looks the entry's site up by it and
    // current_template stores it.
    for (const auto& site : model::SITES())
        cmb_target_->addItem(qs(site.label), qs(model::site_key(site.site)));
    target_row->addWidget(cmb_target_);

    // 2.-4. description, lock note, line
    lbl_desc_ = wrapped({}, u"dim"_s);
    lay->addWidget(lbl_desc_);
    lbl_lock_ = wrapped(
        u"これは見本です。中身は書きかえられません。自分好みにするには「複製して編集」を押してください。"_s,
        u"warn"_s);
    lay->addWidget(lbl_lock_);
    auto* hr = new QFrame;
    hr->setProperty("cls", u"hr"_s);
    hr->setFixedHeight(1);
    lay->addWidget(hr);

    // A height of 0 leaves the size to size_block. Tab moves on to the next field instead of
    // typing a tab, and the event filter notes which of these editors had the focus last.
    auto editor = [this](int height) {
        auto* ed = new QPlainTextEdit;
        if (height > 0)
            ed->setFixedHeight(height);
        ed->setTabChangesFocus(true);
        ed->installEventFilter(this);
        return ed;
    };

    // 5.-7. header, block, footer with their chips
    lay->addWidget(label(u"見出し（先頭に1回だけ・空でよい）"_s, u"section"_s));
    ed_header_ = editor(40);
    lay->addWidget(ed_header_);
    chips_global_ = new Chips(tpl::PLACEHOLDER_HELP_GLOBAL, 5);
    lay->addWidget(chips_global_);
    lay->addWidget(label(u"本文（1人ぶん・人数ぶん繰り返す）"_s, u"section"_s));
    // Between its least height and six lines (size_block) the block takes
    // most of the room there is, before the preview. Like the preview, its
    // wish for room must not count as a need, or the pane would scroll while
    // the block could still give way.
    ed_block_ = editor(0);
    ed_block_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    lay->addWidget(ed_block_, 4);
    chips_person_ = new Chips(tpl::PLACEHOLDER_HELP, 4);
    lay->addWidget(chips_person_);
    lay->addWidget(label(u"締め（末尾に1回だけ・空でよい）"_s, u"section"_s));
    ed_footer_ = editor(38);
    lay->addWidget(ed_footer_);

    // 8. link format
    auto* link_row = new QHBoxLayout;
    link_row->setSpacing(6);
    link_row->addWidget(label(u"その他リンク1本の書き方"_s, u"micro"_s));
    ed_link_ = new QLineEdit;
    ed_link_->setPlaceholderText(qs(tpl::DEFAULT_LINK_FORMAT));
    link_row->addWidget(ed_link_, 1);
    chips_link_ = new Chips(tpl::PLACEHOLDER_HELP_LINK, 2);
    link_row->addWidget(chips_link_);
    lay->addLayout(link_row);

    // 9.-13. hints, checks, preview, statistics
    lay->addWidget(label(u"使った項目が空の人では、その行はまるごと消えます。\n"
                         u"一部だけ消したいときは [ ] で囲みます\u3000例）{fullName}[（{nickname}）]\n"
                         u"本文の末尾の空行が「人と人のあいだの余白」になります。"_s,
                         u"dim"_s));
    lbl_warn_ = wrapped({}, u"warn"_s);
    lay->addWidget(lbl_warn_);
    // The preview's heading shares its row with where the text is pasted,
    // whose count the line below it shows: the fields keep their room.
    target_row->insertWidget(0, label(u"できあがり（プレビュー）"_s, u"section"_s));
    target_row->insertStretch(1, 1);
    shown_lay->addLayout(target_row);
    ed_preview_ = new QPlainTextEdit;
    // Named here and not only in build_ui, because size_block polishes and measures the preview
    // before the names are given out there.
    ed_preview_->setObjectName(u"output"_s);
    ed_preview_->setReadOnly(true);
    // A first value; size_block sets it anew from the font, never below these 92 pixels.
    ed_preview_->setMinimumHeight(92);
    // The preview takes the room that is left. Its own preferred height
    // would count as a minimum once a wrapped text is shown (the scroll
    // pane then sizes by height for width), and the pane would scroll with
    // the buttons below the edge while the preview could still give way.
    ed_preview_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    shown_lay->addWidget(ed_preview_, 1);
    lbl_stats_ = label({}, u"dim"_s);
    shown_lay->addWidget(lbl_stats_);

    // 14. bottom row
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    btn_help_ = dialog_button(u"差し込み文字の一覧"_s, u"ghost"_s, u"{ } に何が書けるかの説明を開きます"_s);
    btn_restore_ =
        dialog_button(u"標準の書き方に戻す"_s, u"ghost"_s, u"最初から入っている「標準」の中身に戻します"_s);
    bottom->addWidget(btn_help_);
    bottom->addWidget(btn_restore_);
    bottom->addStretch(1);
    // The two buttons get other words below but keep their roles, so accepted and rejected still
    // come from the box.
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal);
    btn_ok_ = box->button(QDialogButtonBox::Ok);
    btn_ok_->setText(u"保存"_s);
    btn_ok_->setProperty("kind", u"primary"_s);
    btn_cancel_ = box->button(QDialogButtonBox::Cancel);
    btn_cancel_->setText(u"キャンセル"_s);
    bottom->addWidget(box);
    outer->addLayout(bottom);

    // What a screen reader says for each field.
    const std::pair<QWidget*, QString> said[] = {
        {scroll, u"書式の欄"_s},
        {ed_name_, u"書式の名前"_s},
        {cmb_preset_, u"見本"_s},
        {ed_header_, u"見出し"_s},
        {ed_block_, u"本文（1人ぶん）"_s},
        {ed_footer_, u"締め"_s},
        {ed_link_, u"その他リンク1本の書き方"_s},
        {ed_preview_, u"できあがり（プレビュー）"_s},
    };
    for (const auto& [w, name] : said)
        w->setAccessibleName(name);
    ed_header_->setAccessibleDescription(u"概要欄の先頭に1回だけ入ります。空でもかまいません"_s);
    ed_block_->setAccessibleDescription(u"1人ぶんの書き方で、選んだ人数ぶん繰り返されます"_s);
    ed_footer_->setAccessibleDescription(u"概要欄の末尾に1回だけ入ります。空でもかまいません"_s);
    ed_preview_->setAccessibleDescription(u"いまの書式で作られる概要欄です"_s);

    // Connected after the site list is filled: its first addItem moves the index from -1 to 0, and
    // on_edit would then draw a preview that does not exist yet.
    connect(ed_name_, &QLineEdit::textChanged, this, [this] { on_edit(); });
    connect(ed_link_, &QLineEdit::textChanged, this, [this] { on_edit(); });
    connect(cmb_target_, &QComboBox::currentIndexChanged, this, [this] { on_edit(); });
    for (QPlainTextEdit* ed : {ed_header_, ed_block_, ed_footer_})
        connect(ed, &QPlainTextEdit::textChanged, this, [this] { on_edit(); });
    connect(chips_global_, &Chips::picked, this, [this](const QString& t) { insert_token(t, false, true); });
    connect(chips_person_, &Chips::picked, this, [this](const QString& t) { insert_token(t, false); });
    connect(chips_link_, &Chips::picked, this, [this](const QString& t) { insert_token(t, true); });
    connect(btn_preset_, &QPushButton::clicked, this, [this] { on_load_preset(); });
    connect(btn_help_, &QPushButton::clicked, this, [this] { on_help(); });
    connect(btn_restore_, &QPushButton::clicked, this, [this] { on_restore(); });
    // Goes to accept_edits and not to accept, so the dialog stays open while a block is empty.
    connect(box, &QDialogButtonBox::accepted, this, [this] { accept_edits(); });
    // reject is virtual, so the override below runs here and can ask before changes are thrown
    // away.
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    return panel;
}

// Watches the three editors and the splitter: for a new font, a new height and the editor last
// used. Each event is passed on, so the watched widget still handles it.
bool TemplateDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FontChange && watched == ed_block_)
        size_block();
    if (auto* split = qobject_cast<QSplitter*>(watched);
        split && event->type() == QEvent::Resize && !split->property("moved").toBool()) {
        // The fields get what they want, as far as the preview keeps its
        // five lines; the preview takes what is left (until the user moves
        // the split). Set before the splitter lays out its parts anew.
        const int total =
            static_cast<QResizeEvent*>(event)->size().height() - split->handleWidth() * (split->count() - 1);
        const int preview = split->widget(1)->minimumSizeHint().height();
        const auto* pane = qobject_cast<QScrollArea*>(split->widget(0));
        const QWidget* fields_widget = pane && pane->widget() ? pane->widget() : split->widget(0);
        // The larger of the two hints counts, and the scroll area's frame is added, or the pane
        // would scroll over a few pixels.
        const int wanted =
            std::max(fields_widget->sizeHint().height(), fields_widget->minimumSizeHint().height()) +
            (pane ? 2 * pane->frameWidth() : 0);
        // With a total of 595 and a preview that needs 140, fields that want 500 get 455, and
        // fields that want 300 get 300 and leave 295. The outer max keeps the pane's own minimum
        // when total - preview is small or negative.
        const int fields =
            std::max(std::min(wanted, total - preview), split->widget(0)->minimumSizeHint().height());
        if (total > 0) {
            // A splitterMoved from this call would set "moved" as if the user had dragged the
            // handle, and end the sharing out.
            const QSignalBlocker quiet(split);
            split->setSizes({fields, std::max(0, total - fields)});
        }
    }
    // Clicking a chip can take the focus away, so insert_token relies on this memory and not on
    // the present focus. The link field is left out, as it has chips of its own.
    if (event->type() == QEvent::FocusIn) {
        for (QPlainTextEdit* ed : {ed_header_, ed_block_, ed_footer_})
            if (watched == ed)
                last_editor_ = ed;
    }
    return QDialog::eventFilter(watched, event);
}

// ---- the list --------------------------------------------------------------

int TemplateDialog::tail_start() const {
    // Finds where the closing run of user templates starts, the only stretch on_move reorders.
    // With five built-ins and two own templates t goes 7, 6, 5 and stops. A user template standing
    // between built-ins is outside the run; when the last entry is a built-in the result is
    // items_.size().
    int t = static_cast<int>(items_.size());
    while (t > 0 && !items_[static_cast<std::size_t>(t - 1)].builtin)
        --t;
    return t;
}

void TemplateDialog::refresh_list() {
    // Clearing the list and setting the current item would otherwise call on_list_changed, which
    // may switch entries and so come back here.
    const QSignalBlocker blocker(list_templates_);
    list_templates_->clear();
    const int tail = tail_start();
    const int n = static_cast<int>(items_.size());
    // Headings are captions in the small bold face of the field captions:
    // at the list's own size "見本（最初から入っています）" would not fit the
    // panel's width. Only size and weight are set, the face stays the list's.
    QFont caption;
    caption.setPixelSize(HEADING_PIXELS);
    caption.setBold(true);
    auto heading = [&](const QString& text, bool is_caption = true) {
        auto* it = new QListWidgetItem(text);
        // A heading cannot be picked, and it carries no UserRole data, by which on_list_changed
        // and on_edit tell it from an entry.
        it->setFlags(Qt::NoItemFlags);
        it->setForeground(QColor(theme::INK_DIM));
        if (is_caption)
            it->setFont(caption);
        list_templates_->addItem(it);
    };
    heading(u"見本（最初から入っています）"_s);
    QListWidgetItem* current = nullptr;
    for (int i = 0; i < n; ++i) {
        if (i == tail)
            heading(u"自分の書式"_s);
        const Entry& e = items_[static_cast<std::size_t>(i)];
        const QString name = qs(field(e.tpl, "name"));
        auto* it = new QListWidgetItem(name.isEmpty() ? UNNAMED : name);
        // Rows and entries do not match because of the headings: with five built-ins, entry 5 sits
        // in row 7. The item therefore carries its index in items_.
        it->setData(Qt::UserRole, i);
        const QString desc = qs(tpl::describe(e.tpl));
        it->setToolTip(plain_tip(desc.isEmpty() ? u"自分で作った書式"_s : desc));
        // Goes by the flag and not by the place, so a user template that stands in for a built-in
        // is coloured too.
        if (!e.builtin)
            it->setForeground(QColor(theme::AMBER));
        list_templates_->addItem(it);
        if (i == index_)
            current = it;
    }
    // The loop reaches tail only when an entry stands there; otherwise the heading is added here,
    // with a line saying the section is empty.
    if (tail >= n) {
        heading(u"自分の書式"_s);
        heading(u"（まだありません）"_s, false);
    }
    if (current)
        list_templates_->setCurrentItem(current);
}

void TemplateDialog::on_list_changed(QListWidgetItem* current) {
    if (loading_ || !current)
        return;
    // Copied out first: select_entry calls refresh_list, which deletes the list's items, current
    // among them.
    const QVariant v = current->data(Qt::UserRole);
    if (!v.isValid())
        return;
    select_entry(v.toInt());
}

// An index out of range is ignored, and so is the entry already shown, whose fields would be
// refilled from items_ over uncommitted typing.
void TemplateDialog::select_entry(int i) {
    if (i < 0 || i >= static_cast<int>(items_.size()) || i == index_)
        return;
    // Must come before index_ changes: the fields still hold the old entry's text, which would be
    // written into the new one.
    commit_entry();
    index_ = i;
    refresh_list();
    load_entry();
}

// ---- the editing pane ------------------------------------------------------

void TemplateDialog::load_entry() {
    // Every setter below can fire a change signal. With the flag up on_edit returns at once;
    // without it, merely showing an entry would mark the dialog as changed and draw previews of
    // half-filled fields.
    loading_ = true;
    const Entry& e = items_[static_cast<std::size_t>(index_)];
    const bool locked = e.builtin;
    ed_name_->setText(qs(field(e.tpl, "name")));
    ed_header_->setPlainText(qs(field(e.tpl, "header")));
    ed_block_->setPlainText(qs(block_of(e.tpl)));
    ed_footer_->setPlainText(qs(field(e.tpl, "footer")));
    ed_link_->setText(qs(field(e.tpl, "link_format")));
    // findData gives -1 for a key the list does not have; the first site is then chosen instead of
    // none.
    cmb_target_->setCurrentIndex(
        std::max(0, cmb_target_->findData(qs(model::site_key(model::site_of(e.tpl))))));
    cmb_target_->setEnabled(!locked);

    // Read-only, not disabled, so the text of a built-in can still be selected and copied.
    ed_name_->setReadOnly(locked);
    ed_link_->setReadOnly(locked);
    for (QPlainTextEdit* ed : {ed_header_, ed_block_, ed_footer_})
        ed->setReadOnly(locked);
    for (Chips* c : {chips_global_, chips_person_, chips_link_})
        c->setEnabled(!locked);
    cmb_preset_->setEnabled(!locked);
    btn_preset_->setEnabled(!locked);
    btn_restore_->setVisible(!locked);
    lbl_lock_->setVisible(locked);

    const QString desc = qs(tpl::describe(e.tpl));
    lbl_desc_->setText(desc);
    lbl_desc_->setVisible(!desc.isEmpty());

    const int tail = tail_start();
    const int n = static_cast<int>(items_.size());
    btn_del_->setEnabled(!locked);
    // Moves stay inside the user's run. With tail 5 and n 7, entry 5 can only go down and entry 6
    // only up.
    btn_up_->setEnabled(!locked && index_ > tail);
    btn_down_->setEnabled(!locked && tail <= index_ && index_ < n - 1);
    btn_new_->setEnabled(true);
    btn_dup_->setEnabled(true);
    loading_ = false;
    // One preview for the whole fill, now that all fields belong to the same entry.
    refresh_preview();
}

// Composes the template from what the fields show, without storing it; the preview, commit_entry,
// on_duplicate and result_template all read the edits through it.
Json TemplateDialog::current_template() const {
    // Starts from the stored entry, so the id and keys that have no field here survive an edit.
    Json t = items_[static_cast<std::size_t>(index_)].tpl;
    if (!t.is_object())
        t = Json::object();
    // result_template hangs the user's whole list on this key; kept in an entry, it would nest
    // list in list at the next save.
    t.erase("_templates");
    const std::string name = text::trim(us(ed_name_->text()));
    const std::string block = us(raw_text(ed_block_));
    const std::string link = us(ed_link_->text());
    t["name"] = name.empty() ? us(UNNAMED) : name;
    t["header"] = us(raw_text(ed_header_));
    t["block"] = block;
    t["footer"] = us(raw_text(ed_footer_));
    // An empty field stores the default format itself, the one its placeholder shows. Only
    // emptiness counts: the text is not trimmed as the name is.
    t["link_format"] = link.empty() ? std::string(tpl::DEFAULT_LINK_FORMAT) : link;
    t["body"] = block; // the older key stays equal to the block
    // A YouTube description is what a template without a target means.
    const std::string target = us(cmb_target_->currentData().toString());
    if (model::site_from_key(target) == model::Site::YouTube)
        t.erase(std::string(model::TARGET_KEY));
    else
        t[std::string(model::TARGET_KEY)] = target;
    return t;
}

void TemplateDialog::commit_entry() {
    Entry& e = items_[static_cast<std::size_t>(index_)];
    // The fields of a built-in are only a view, and current_template adds defaults and drops keys,
    // so writing it back would alter the entry without an edit.
    if (!e.builtin)
        e.tpl = current_template();
}

void TemplateDialog::on_edit() {
    if (loading_)
        return;
    changed_ = true;
    // Only the label of the current row is changed. refresh_list would rebuild the list at every
    // key, and it would show the old name, since items_ gets the new one at commit_entry.
    if (QListWidgetItem* it = list_templates_->currentItem(); it && it->data(Qt::UserRole).isValid()) {
        const QString name = qs(text::trim(us(ed_name_->text())));
        it->setText(name.isEmpty() ? UNNAMED : name);
    }
    refresh_preview();
}

// Renders what the fields hold now, so it runs before any commit and leaves items_ alone.
void TemplateDialog::refresh_preview() {
    const Json t = current_template();
    QStringList warnings;
    for (const std::string& m : tpl::check_template(t))
        warnings << qs(m);
    lbl_warn_->setText(warnings.join(u'\n'));

    const bool samples = profiles_.empty();
    const Json people = samples ? tpl::sample_profiles() : profiles_;
    std::string out;
    // A template being typed can be one the renderer rejects; the reason then appears in the
    // preview and the editing goes on.
    try {
        out = model::render_output(people, t);
    } catch (const std::exception& e) {
        out = us(u"（この書式では作れませんでした：%1）"_s.arg(qs(e.what())));
    }
    ed_preview_->setPlainText(qs(out));
    // Over the site's limit the line is a warning, not a quiet hint; each
    // site by its own measure.
    const std::string site(model::site_key(model::site_of(t)));
    const QLatin1StringView tone = tpl::site_over(out, site) ? theme::TONE_WARNING : QLatin1StringView();
    // Qt does not apply the sheet again when a property changes, hence restyle; it is skipped
    // while the tone stays the same, as this runs at every key.
    if (lbl_stats_->property("tone").toString() != tone) {
        lbl_stats_->setProperty("tone", QString(tone));
        restyle(lbl_stats_);
    }
    lbl_stats_->setText(u"%1 人 / %2%3"_s.arg(QString::number(people.size()),
                                              qs(tpl::site_stats_text(out, site)),
                                              samples ? SAMPLES_NOTE : QString()));
}

void TemplateDialog::insert_token(const QString& token, bool link_row, bool whole_text_row) {
    if (items_[static_cast<std::size_t>(index_)].builtin)
        return; // a built-in is a read-only view
    if (link_row) {
        ed_link_->setFocus();
        // Replaces selected text, if there is some, and leaves the cursor behind the token; having
        // the focus already, the field takes the next key.
        ed_link_->insert(token);
        return;
    }
    // Before any editor had the focus, a whole-text token goes where it is
    // allowed (the header), a per-person one into the block.
    QPlainTextEdit* ed = last_editor_ ? last_editor_ : whole_text_row ? ed_header_ : ed_block_;
    ed->setFocus();
    ed->insertPlainText(token);
}

// ---- commands ----------------------------------------------------------------

std::string TemplateDialog::new_id() const {
    // Built-in ids are reserved even if no entry carries them, since build_items would put a user
    // template with such an id in the built-in's place.
    model::IdSet taken(tpl::BUILTIN_IDS.begin(), tpl::BUILTIN_IDS.end());
    for (const Entry& e : items_)
        taken.insert(field(e.tpl, "id"));
    return model::new_id(taken, "t");
}

std::string TemplateDialog::unique_name(const std::string& base) const {
    std::set<std::string, std::less<>> names;
    for (const Entry& e : items_)
        names.insert(field(e.tpl, "name"));
    if (!names.count(base))
        return base;
    // With "A" and "A 2" taken the result is "A 3". After 199 the base itself is returned, so
    // names may repeat; entries are told apart by id.
    for (int n = 2; n < 200; ++n) {
        std::string candidate = base + " " + std::to_string(n);
        if (!names.count(candidate))
            return candidate;
    }
    return base;
}

void TemplateDialog::on_new() {
    // First of all, because load_entry overwrites the fields, and unique_name compares with the
    // names in items_, where a name just typed is not yet found.
    commit_entry();
    Json t = tpl::default_template();
    // The description belongs to the standard template and would be untrue of a template the user
    // goes on to change.
    t.erase("desc");
    t["id"] = new_id();
    t["name"] = unique_name(us(NEW_NAME));
    items_.push_back({std::move(t), false});
    // The new entry is last and so in the user's run, where it can be moved and deleted.
    index_ = static_cast<int>(items_.size()) - 1;
    changed_ = true;
    refresh_list();
    load_entry();
    ed_name_->setFocus();
    ed_name_->selectAll();
}

void TemplateDialog::on_duplicate() {
    commit_entry();
    // Read from the fields, which also hold a built-in's text, so copying works for locked entries
    // and is the way to an editable version.
    Json t = current_template();
    t.erase("desc");
    std::string base = field(items_[static_cast<std::size_t>(index_)].tpl, "name");
    if (base.empty())
        base = "書式";
    // The copy must not keep its source's id: build_items gives one id one place, and the two
    // would become one the next time the editor opens.
    t["id"] = new_id();
    // "A" becomes "Aのコピー", and a second copy of it "Aのコピー 2".
    t["name"] = unique_name(base + "のコピー");
    items_.push_back({std::move(t), false});
    index_ = static_cast<int>(items_.size()) - 1;
    changed_ = true;
    refresh_list();
    load_entry();
    ed_name_->setFocus();
    ed_name_->selectAll();
}

// Removes the shown entry from the working list only. Nothing is committed first, as the fields
// belong to the entry that goes, and Cancel still brings it back.
void TemplateDialog::on_delete() {
    if (items_[static_cast<std::size_t>(index_)].builtin) {
        prompter().message(this, Prompter::Icon::Information, u"見本は消せません"_s,
                           u"最初から入っている見本は消せません。\n自分で作った書式だけ消せます。"_s);
        return;
    }
    // Named as the list shows it, which follows the typing.
    const QString name = qs(text::trim(us(ed_name_->text())));
    if (!prompter().question(
            this, u"確認"_s,
            u"「%1」を消しますか？\n「保存」のあとでも 編集 →「元に戻す」(Ctrl+Z) で戻せます。"_s.arg(
                name.isEmpty() ? u"この書式"_s : name)))
        return;
    items_.erase(items_.begin() + index_);
    changed_ = true;
    // Keeps at least one entry, because index_ is used without a check for an empty list.
    if (items_.empty())
        items_.push_back({tpl::default_template(), true});
    // What becomes active on 保存 is the user's template before the deleted
    // one, else the standard one, never a neighbour the user did not pick.
    if (index_ - 1 >= tail_start() && !items_[static_cast<std::size_t>(index_ - 1)].builtin) {
        --index_;
    } else {
        const std::string standard = field(tpl::default_template(), "id");
        // Only a fallback for a list without the standard id: an index that pointed past the end
        // is pulled back to the last entry.
        index_ = std::min(index_, static_cast<int>(items_.size()) - 1);
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (field(items_[i].tpl, "id") == standard)
                index_ = static_cast<int>(i);
    }
    refresh_list();
    load_entry();
}

void TemplateDialog::on_move(int step) {
    const int target = index_ + step;
    // The lower bound is enough to keep built-ins in place: the entry just before tail_start is a
    // built-in itself and is stopped by the first test.
    if (items_[static_cast<std::size_t>(index_)].builtin || target < tail_start() ||
        target > static_cast<int>(items_.size()) - 1)
        return;
    // load_entry refills the fields from items_ below, so typing not committed before the swap
    // would be lost.
    commit_entry();
    // index_ follows the moved entry, so repeated clicks carry the same template further.
    std::swap(items_[static_cast<std::size_t>(index_)], items_[static_cast<std::size_t>(target)]);
    index_ = target;
    changed_ = true;
    refresh_list();
    load_entry();
}

// Pours a built-in's texts into the fields of the entry shown. The entry keeps its id, and its
// stored form changes only at the next commit.
void TemplateDialog::on_load_preset() {
    if (items_[static_cast<std::size_t>(index_)].builtin)
        return;
    const Json preset = tpl::builtin_copy(us(cmb_preset_->currentData().toString()));
    // Without an object there is no preset to pour in, and nothing is asked.
    if (!preset.is_object())
        return;
    if (!prompter().question(this, u"確認"_s,
                             u"いまの書き方を「%1」で置きかえますか？"_s.arg(qs(field(preset, "name")))))
        return;
    // The fills are silent, and the on_edit at the end stands for all of them: one preview, one
    // change.
    loading_ = true;
    ed_header_->setPlainText(qs(field(preset, "header")));
    ed_block_->setPlainText(qs(field(preset, "block")));
    ed_footer_->setPlainText(qs(field(preset, "footer")));
    ed_link_->setText(qs(field(preset, "link_format")));
    cmb_target_->setCurrentIndex(
        std::max(0, cmb_target_->findData(qs(model::site_key(model::site_of(preset))))));
    // A name the user has given stays; only a blank one takes the preset's.
    if (text::is_blank(us(ed_name_->text())))
        ed_name_->setText(qs(field(preset, "name")));
    loading_ = false;
    on_edit();
}

void TemplateDialog::on_restore() {
    const Entry& e = items_[static_cast<std::size_t>(index_)];
    if (e.builtin)
        return;
    if (!prompter().question(this, u"確認"_s, u"最初から入っている「標準」の中身に戻しますか？"_s))
        return;
    const Json std_tpl = tpl::default_template();
    loading_ = true;
    // A user's version of the standard template gets the standard name back; another template
    // keeps its name unless it is blank.
    if (tpl::is_standard(e.tpl) || text::is_blank(us(ed_name_->text())))
        ed_name_->setText(qs(field(std_tpl, "name")));
    ed_header_->setPlainText(qs(field(std_tpl, "header")));
    ed_block_->setPlainText(qs(field(std_tpl, "block")));
    ed_footer_->setPlainText(qs(field(std_tpl, "footer")));
    ed_link_->setText(qs(field(std_tpl, "link_format")));
    loading_ = false;
    on_edit();
}

// Cancel, Escape and closing the window all arrive here. changed_ is never lowered again in the
// code below or above, so typing something and undoing it by hand still brings the question.
void TemplateDialog::reject() {
    if (changed_ && !prompter().question(this, u"確認"_s,
                                         u"書式の変更を破棄しますか？\n保存していない変更は失われます。"_s))
        return;
    QDialog::reject();
}

void TemplateDialog::on_help() {
    template_help::show_help(this);
}

// Lets the dialog close only when no user template has a blank block, hidden entries included,
// because all of them are handed back and not just the one shown.
void TemplateDialog::accept_edits() {
    commit_entry();
    int blank = -1;
    // The loop's condition stops it at the first blank entry. Built-ins are passed over, as the
    // user could not fill them.
    for (std::size_t i = 0; i < items_.size() && blank < 0; ++i)
        if (!items_[i].builtin && text::is_blank(block_of(items_[i].tpl)))
            blank = static_cast<int>(i);
    // The shown block is tested as well, whoever owns it, because its text becomes the result even
    // when the entry is a built-in.
    if (blank < 0 && text::is_blank(us(raw_text(ed_block_))))
        blank = index_;
    if (blank < 0) {
        accept();
        return;
    }
    // Switches before the box opens, so the entry meant is already in view behind it; when it is
    // the one shown, nothing happens.
    select_entry(blank);
    prompter().message(this, Prompter::Icon::Warning, u"本文が空です"_s,
                       u"1人ぶんの書き方を入れてください。\n分からなければ「見本」から流し込めます。"_s);
    ed_block_->setFocus();
}

// Gives the shown template, with the user's whole list under "_templates". A deleted template is
// told only by its absence from that list.
Json TemplateDialog::result_template() {
    commit_entry();
    Json result = current_template();
    // The id is set in result alone and not in items_, which is why the loop below has to use
    // result for this entry.
    if (field(result, "id").empty())
        result["id"] = new_id();
    Json mine = Json::array();
    for (std::size_t i = 0; i < items_.size(); ++i) {
        // A built-in can be the result but never enters the user's list.
        if (items_[i].builtin)
            continue;
        // Takes result for the shown entry, so both places carry the same id. t is a copy, and
        // dropping keys from it leaves the result's own as they are.
        Json t = static_cast<int>(i) == index_ ? result : items_[i].tpl;
        t.erase("_templates");
        t.erase("desc");
        mine.push_back(std::move(t));
    }
    result["_templates"] = std::move(mine);
    return result;
}

// ---- entry points ------------------------------------------------------------

Json edit_template(QWidget* parent, const Json& tpl, const Json& profiles, const Json& templates) {
    TemplateDialog dialog(parent, tpl, profiles, templates);
    // An empty object means cancelled; a result always has keys, so the caller can tell the two
    // apart.
    if (dialog.exec() != QDialog::Accepted)
        return Json::object();
    return dialog.result_template();
}

// Adds nothing to edit_template, and run below does the same: the empty object after a cancel is
// passed through as well.
Json open_dialog(QWidget* parent, const Json& tpl, const Json& profiles, const Json& templates) {
    return edit_template(parent, tpl, profiles, templates);
}

Json run(QWidget* parent, const Json& tpl, const Json& profiles, const Json& templates) {
    return edit_template(parent, tpl, profiles, templates);
}

} // namespace mf::gui::template_dialog
