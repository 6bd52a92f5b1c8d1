#include "gui/profile_form.h"

#include "base/text.h"
#include "core/document.h"
#include "core/model.h"
#include "gui/panel.h"
#include "gui/prompter.h"
#include "gui/theme.h"
#include "gui/widgets.h"

#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace mf::gui {

namespace {

// A label of two clauses: on one line where it fits, else broken after the
// first clause. Its least width is that of the longer clause.
class ClauseLabel : public QLabel {
public:
    ClauseLabel(QString first, QString second) : first_(std::move(first)), second_(std::move(second)) {
        // Plain text makes the '\n' that resizeEvent puts in a real line break.
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setText(first_ + second_);
    }

protected:
    // Measures the joined clauses against the width left for text and picks the one-line or the
    // two-line form.
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        const QString whole = first_ + second_;
        // indent() is negative while unset, so it is clamped to 0. With contents 300 px wide,
        // margin 0 and indent -1 the room is 300, not 302.
        const int room = contentsRect().width() - 2 * margin() - 2 * std::max(indent(), 0);
        const QString want =
            fontMetrics().horizontalAdvance(whole) <= room ? whole : first_ + u'\n' + second_;
        // A new text can cause another layout pass and another resize, so an unchanged one is not
        // set again.
        if (text() != want)
            setText(want);
    }

private:
    QString first_;
    QString second_;
};

QString qv(std::string_view s) {
    return text::qs(s);
}

bool is_listed_platform(const QString& name) {
    for (const Json& p : model::platform_list())
        if (p.is_string() && qv(p.get<std::string>()) == name)
            return true;
    return false;
}

} // namespace

ProfileForm::ProfileForm(const document::Document& doc, QWidget* parent) : QFrame(parent), doc_(doc) {
    build();
    connect(&doc_, &document::Document::changed, this, &ProfileForm::follow);
}

void ProfileForm::follow(document::Parts parts) {
    if (!(parts & (document::Part::Profiles | document::Part::Whole)) || editing_id_.isEmpty())
        return;
    if (!doc_.profile_by_id(text::us(editing_id_)))
        clear_form(true);
}

void ProfileForm::set_density(const PanelDensity& density) {
    layout_->setContentsMargins(density.panel);
    layout_->setSpacing(density.spacing);
}

bool ProfileForm::may_save() const {
    return btn_save_->isEnabled();
}

void ProfileForm::set_saving_allowed(bool allowed) {
    btn_save_->setEnabled(allowed);
}

void ProfileForm::build() {
    layout_ = dress_panel(this, u"① 登録 / 編集"_s, u"a"_s);
    QVBoxLayout* lay = layout_;
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    // Made in the panel: a widget with parts of its own (a combo box's
    // popup list, a list's scroll bars) is polished as it is made, and
    // polished again, parts and all, if it is moved in later.
    ed_name_ = new QLineEdit(this);
    ed_name_->setPlaceholderText(u"例）山田 太郎"_s);
    ed_reading_ = new QLineEdit(this);
    // Short enough to be read whole beside the name; the tooltip says more.
    ed_reading_->setPlaceholderText(u"よみ（並び順）"_s);
    ed_reading_->setToolTip(u"漢字の名前の読みを、ひらがなかカタカナで。五十音順の並びと検索に使います"_s);
    // Beside the name it reads, so the form grows no taller.
    auto* name_row = new QWidget(this);
    auto* name_fields = new QHBoxLayout(name_row);
    name_fields->setContentsMargins(0, 0, 0, 0);
    name_fields->setSpacing(6);
    name_fields->addWidget(ed_name_, 3);
    name_fields->addWidget(ed_reading_, 2);
    ed_nick_ = new QLineEdit(this);
    ed_nick_->setPlaceholderText(u"例）タロウ"_s);
    cmb_platform_ = new QComboBox(this);
    cmb_platform_->setEditable(true);
    // A name typed in freely belongs to this person, not to the list.
    cmb_platform_->setInsertPolicy(QComboBox::NoInsert);
    QStringList site_names;
    for (const Json& p : model::platform_list())
        if (p.is_string())
            site_names << qv(p.get<std::string>());
    cmb_platform_->addItems(site_names);
    // Typing completes from the names in sorted order, where a name comes
    // before the longer names it begins (ニコニコ before ニコニコ生放送);
    // in the list's own order the longer one would always win.
    site_names.sort(Qt::CaseInsensitive);
    auto* completer = new QCompleter(site_names, cmb_platform_);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setModelSorting(QCompleter::CaseInsensitivelySortedModel);
    completer->setCompletionMode(QCompleter::InlineCompletion);
    cmb_platform_->setCompleter(completer);
    cmb_platform_->lineEdit()->setAccessibleName(u"配信サイト"_s);
    cmb_platform_->setCurrentIndex(-1); // no site until a link or the user names one
    cmb_platform_->setEditText(QString());
    ed_stream_ = new QLineEdit(this);
    ed_stream_->setPlaceholderText(u"配信ページの URL を貼るだけ"_s);
    ed_x_ = new QLineEdit(this);
    ed_x_->setPlaceholderText(u"https://x.com/username"_s);
    const std::pair<QString, QWidget*> rows[] = {
        {u"フルネーム（必須・概要欄に出る）"_s, name_row},
        {u"ニックネーム（呼び出し用・テンプレートによっては概要欄に出る）"_s, ed_nick_},
        {u"配信サイト"_s, cmb_platform_},
        {u"配信アカウントのリンク"_s, ed_stream_},
        {u"X（Twitter）のリンク"_s, ed_x_},
    };
    int r = 0;
    for (const auto& [text, field] : rows) {
        grid->addWidget(label(text, u"micro"_s), r++, 0);
        field->setAccessibleName(text);
        grid->addWidget(field, r++, 0);
    }
    // The name's row holds two fields: each says what it is.
    ed_name_->setAccessibleName(u"フルネーム（必須・概要欄に出る）"_s);
    ed_reading_->setAccessibleName(u"よみ（ひらがな・カタカナ）"_s);
    ed_reading_->setAccessibleDescription(u"漢字の名前の読み。五十音順の並びと検索に使います"_s);
    lay->addLayout(grid);
    lay->addWidget(label(u"その他リンク"_s, u"micro"_s));
    auto* box = new QWidget;
    link_box_ = new QVBoxLayout(box);
    link_box_->setContentsMargins(0, 0, 0, 0);
    link_box_->setSpacing(4);
    lay->addWidget(box);
    btn_add_link_ = button(u"＋ リンク追加"_s, u"ghost"_s);
    lay->addWidget(btn_add_link_, 0, Qt::AlignLeft);
    lay->addStretch(1);
    lbl_edit_state_ = label(QString(), u"warn"_s);
    lbl_edit_state_->setTextFormat(Qt::PlainText);
    // A long name wraps instead of widening the panel.
    lbl_edit_state_->setWordWrap(true);
    lbl_edit_state_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lay->addWidget(lbl_edit_state_);
    // The buttons sit in the panel's own layout so that the glow is not cut.
    auto* buttons = new QHBoxLayout;
    btn_save_ = glow(button(u"保存 / 更新"_s, u"primary"_s), QString(theme::NEON_A), 26, 120);
    btn_save_->setFixedHeight(34);
    btn_form_clear_ = button(u"クリア"_s, u"ghost"_s);
    buttons->addWidget(btn_save_, 2);
    buttons->addWidget(btn_form_clear_, 1);
    lay->addLayout(buttons);
    // The note breaks its line where the panel is narrow, so that it never
    // sets the least width of the window; it breaks after its comma, never
    // inside a word.
    auto* note = new ClauseLabel(u"保存するとこのアプリの隣のファイルに記録され、"_s,
                                 u"ネットにつながなくても使えます。"_s);
    note->setProperty("cls", u"dim"_s);
    lay->addWidget(note);

    // Named for the tests, which find the fields by name.
    const std::pair<QWidget*, QString> names[] = {
        {ed_name_, u"ed_name"_s},
        {ed_reading_, u"ed_reading"_s},
        {ed_nick_, u"ed_nick"_s},
        {cmb_platform_, u"cmb_platform"_s},
        {ed_stream_, u"ed_stream"_s},
        {ed_x_, u"ed_x"_s},
        {btn_add_link_, u"btn_add_link"_s},
        {btn_save_, u"btn_save"_s},
        {btn_form_clear_, u"btn_form_clear"_s},
        {lbl_edit_state_, u"lbl_edit_state"_s},
    };
    for (const auto& [widget, name] : names)
        widget->setObjectName(name);

    connect(btn_add_link_, &QPushButton::clicked, this, [this] {
        LinkRow* row = add_link_row();
        row->label_field()->setFocus(Qt::TabFocusReason);
    });
    connect(btn_save_, &QPushButton::clicked, this, &ProfileForm::save_profile);
    connect(btn_form_clear_, &QPushButton::clicked, this, [this] { clear_form(false); });
    connect(ed_stream_, &QLineEdit::editingFinished, this, &ProfileForm::commit_stream);
    connect(ed_x_, &QLineEdit::editingFinished, this, &ProfileForm::commit_x);
    for (QLineEdit* field : {ed_name_, ed_reading_, ed_nick_, cmb_platform_->lineEdit(), ed_stream_, ed_x_})
        connect(field, &QLineEdit::returnPressed, this, [this, field] { enter_in(field); });
    set_tab_order();
}

std::vector<QWidget*> ProfileForm::field_chain() const {
    std::vector<QWidget*> chain{ed_name_, ed_reading_, ed_nick_, cmb_platform_, ed_stream_, ed_x_};
    for (LinkRow* row : link_rows_) {
        chain.push_back(row->label_field());
        chain.push_back(row->url_field());
    }
    return chain;
}

// Moves to the next field of field_chain, or saves from the last one. That is the X field while
// there are no link rows, otherwise the URL field of the last row.
void ProfileForm::enter_in(QWidget* field) {
    // The chain holds the combo box itself, while the signal came from the line edit inside it.
    if (field == cmb_platform_->lineEdit())
        field = cmb_platform_;
    const auto chain = field_chain();
    const auto it = std::find(chain.begin(), chain.end(), field);
    if (it == chain.end())
        return;
    if (std::next(it) == chain.end()) {
        // Enter saves without leaving the field, so the commit that leaving
        // it would run comes first. (The X link needs none: the saved
        // profile cleans it.)
        for (LinkRow* row : link_rows_)
            if (row->url_field() == field)
                commit_link_url(row);
        save_profile();
        return;
    }
    QWidget* next = *std::next(it);
    next->setFocus(Qt::TabFocusReason);
    // The text of the next field is selected so that typing replaces it. The combo box is no
    // QLineEdit, so the cast gives null and its inner line edit is selected instead.
    if (auto* edit = qobject_cast<QLineEdit*>(next))
        edit->selectAll();
    else if (next == cmb_platform_)
        cmb_platform_->lineEdit()->selectAll();
}

// Joins neighbours pair by pair and ends with the three buttons. It runs again whenever a row is
// added or removed, because a new widget would otherwise come after the buttons in the tab order.
void ProfileForm::set_tab_order() {
    auto chain = field_chain();
    chain.push_back(btn_add_link_);
    chain.push_back(btn_save_);
    chain.push_back(btn_form_clear_);
    for (std::size_t i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
}

// Adds a row and connects it like the fixed fields. link_rows_ and link_box_ must hold the same
// rows in the same order: form_profile reads the vector, while the user sees the layout.
LinkRow* ProfileForm::add_link_row(const QString& link_label, const QString& url) {
    auto* row = new LinkRow(link_label, url);
    connect(row, &LinkRow::removed, this, &ProfileForm::remove_link_row);
    connect(row, &LinkRow::url_committed, this, &ProfileForm::commit_link_url);
    for (QLineEdit* field : {row->label_field(), row->url_field()})
        connect(field, &QLineEdit::returnPressed, this, [this, field] { enter_in(field); });
    link_rows_.push_back(row);
    link_box_->addWidget(row);
    // setTabOrder needs both widgets in the same window, so this comes after the row has been put
    // into the layout.
    set_tab_order();
    return row;
}

// The row leaves link_rows_ first, so that saving, Enter and the tab order no longer reach it. It
// may be emitting `removed` at this moment, so it is hidden and detached now but deleted only once
// control is back in the event loop.
void ProfileForm::remove_link_row(LinkRow* row) {
    const auto it = std::find(link_rows_.begin(), link_rows_.end(), row);
    if (it != link_rows_.end())
        link_rows_.erase(it);
    row->hide();
    row->setParent(nullptr);
    row->deleteLater();
    set_tab_order();
}

// Puts the normalized URL back into the row and, where the label is blank, fills that in from the
// URL. A label already there is kept. If normalizing leaves nothing, the URL field is emptied and
// the label is not touched.
void ProfileForm::commit_link_url(LinkRow* row) {
    const std::string url = model::normalize_url(Json(text::us(row->url_field()->text())));
    row->url_field()->setText(qv(url));
    if (!url.empty() && row->label_field()->text().trimmed().isEmpty())
        row->label_field()->setText(qv(model::label_for(Json(url))));
}

void ProfileForm::commit_stream() {
    const std::string url = model::normalize_url(Json(text::us(ed_stream_->text())));
    ed_stream_->setText(qv(url));
    if (url.empty())
        return;
    if (model::suggest_field(Json(url)) == "x" && text::is_blank(text::us(ed_x_->text()))) {
        ed_stream_->clear();
        ed_x_->setText(qv(url));
        emit notice(u"X のリンクだったので X の欄に入れました"_s, Tone::Info);
        return;
    }
    const QString name = qv(model::label_for(Json(url)));
    const QString current = cmb_platform_->currentText().trimmed();
    if (!name.isEmpty() && name != u"X"_s && (current.isEmpty() || is_listed_platform(current)))
        cmb_platform_->setCurrentText(name);
}

void ProfileForm::commit_x() {
    ed_x_->setText(qv(model::normalize_url(Json(text::us(ed_x_->text())))));
}

Json ProfileForm::form_profile() const {
    Json links = Json::array();
    for (const LinkRow* row : link_rows_)
        links.push_back(row->values());
    Json p = model::make_profile(text::us(ed_name_->text()), text::us(ed_nick_->text()),
                                 text::us(cmb_platform_->currentText()), text::us(ed_stream_->text()),
                                 text::us(ed_x_->text()), links, text::us(editing_id_));
    model::set_reading(p, text::us(ed_reading_->text()));
    return p;
}

void ProfileForm::clear_form(bool silent) {
    editing_id_.clear();
    // Emptied with their own undo steps: Ctrl+Z in an emptied field then
    // goes to the window's last change, not to the person just saved.
    for (QLineEdit* field : {ed_name_, ed_reading_, ed_nick_, ed_stream_, ed_x_})
        field->setText(QString());
    // No site until a stream link or the user names one; saved empty, the
    // person gets the stored default.
    cmb_platform_->setCurrentIndex(-1);
    cmb_platform_->setEditText(QString());
    while (!link_rows_.empty())
        remove_link_row(link_rows_.back());
    lbl_edit_state_->clear();
    btn_save_->setText(u"保存 / 更新"_s);
    if (!silent)
        emit notice(u"入力欄をクリアしました"_s, Tone::Info);
}

void ProfileForm::start_edit(const QString& id) {
    const Json* found = model::find(doc_.profiles(), text::us(id));
    if (!found)
        return;
    const Json p = *found; // a copy: the form edits nothing in place
    clear_form(true);
    editing_id_ = id;
    auto field = [&](const char* key) {
        const auto it = p.find(key);
        return it != p.end() && it->is_string() ? qv(it->get<std::string>()) : QString();
    };
    ed_name_->setText(field("fullName"));
    ed_reading_->setText(qv(model::profile_reading(p)));
    ed_nick_->setText(field("nickname"));
    const QString platform = field("platform");
    // Without a stream link the stored site is only the default: shown
    // empty, and kept so when saved again.
    const bool default_only = field("streamUrl").isEmpty() && platform == u"YouTube"_s;
    cmb_platform_->setCurrentText(default_only ? QString() : platform);
    ed_stream_->setText(field("streamUrl"));
    ed_x_->setText(field("xUrl"));
    if (const auto links = p.find("otherLinks"); links != p.end() && links->is_array())
        for (const Json& l : *links)
            add_link_row(qv(text::text_of(l.value("label", Json()))),
                         qv(text::text_of(l.value("url", Json()))));
    const QString name = qv(model::display_name(p));
    lbl_edit_state_->setText(u"編集中: "_s + name);
    btn_save_->setText(u"更新する"_s);
    ed_name_->setFocus();
    emit notice(u"編集モード: "_s + name, Tone::Info);
}

void ProfileForm::save_profile() {
    emit save_requested(form_profile(), editing_id_);
}

void ProfileForm::saved() {
    clear_form(true);
    ed_name_->setFocus(Qt::OtherFocusReason);
}

void ProfileForm::focus_name() {
    ed_name_->setFocus(Qt::OtherFocusReason);
}

void ProfileForm::delete_profile(const QString& id) {
    emit delete_requested(id);
}

} // namespace mf::gui
