// The profile form of the main window: entering, editing and deleting people.
#include "base/text.h"
#include "core/model.h"
#include "gui/app_gui.h"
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

QString qv(std::string_view s) {
    return text::qs(s);
}

bool is_listed_platform(const QString& name) {
    for (const Json& p : model::PLATFORMS())
        if (p.is_string() && qv(p.get<std::string>()) == name)
            return true;
    return false;
}

} // namespace

void MainWindow::_build_form(QVBoxLayout* lay) {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    ed_name = new QLineEdit;
    ed_name->setPlaceholderText(u"例）山田 太郎"_s);
    ed_nick = new QLineEdit;
    ed_nick->setPlaceholderText(u"例）タロウ"_s);
    cmb_platform = new QComboBox;
    cmb_platform->setEditable(true);
    // A name typed in freely belongs to this person, not to the list.
    cmb_platform->setInsertPolicy(QComboBox::NoInsert);
    QStringList site_names;
    for (const Json& p : model::PLATFORMS())
        if (p.is_string())
            site_names << qv(p.get<std::string>());
    cmb_platform->addItems(site_names);
    // Typing completes from the names in sorted order, where a name comes
    // before the longer names it begins (ニコニコ before ニコニコ生放送);
    // in the list's own order the longer one would always win.
    site_names.sort(Qt::CaseInsensitive);
    auto* completer = new QCompleter(site_names, cmb_platform);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setModelSorting(QCompleter::CaseInsensitivelySortedModel);
    completer->setCompletionMode(QCompleter::InlineCompletion);
    cmb_platform->setCompleter(completer);
    ed_stream = new QLineEdit;
    ed_stream->setPlaceholderText(u"配信ページの URL を貼るだけ"_s);
    ed_x = new QLineEdit;
    ed_x->setPlaceholderText(u"https://x.com/username"_s);
    const std::pair<QString, QWidget*> rows[] = {
        {u"フルネーム（必須・概要欄に出る）"_s, ed_name},
        {u"ニックネーム（呼び出し用・概要欄には出ない）"_s, ed_nick},
        {u"配信サイト"_s, cmb_platform},
        {u"配信アカウントのリンク"_s, ed_stream},
        {u"X（Twitter）のリンク"_s, ed_x},
    };
    int r = 0;
    for (const auto& [text, field] : rows) {
        grid->addWidget(label(text, u"micro"_s), r++, 0);
        grid->addWidget(field, r++, 0);
    }
    lay->addLayout(grid);
    lay->addWidget(label(u"その他リンク"_s, u"micro"_s));
    auto* box = new QWidget;
    link_box = new QVBoxLayout(box);
    link_box->setContentsMargins(0, 0, 0, 0);
    link_box->setSpacing(4);
    lay->addWidget(box);
    btn_add_link = button(u"＋ リンク追加"_s, u"ghost"_s);
    lay->addWidget(btn_add_link, 0, Qt::AlignLeft);
    lay->addStretch(1);
    lbl_edit_state = label(QString(), u"warn"_s);
    lbl_edit_state->setTextFormat(Qt::PlainText);
    // A long name wraps instead of widening the panel.
    lbl_edit_state->setWordWrap(true);
    lbl_edit_state->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lay->addWidget(lbl_edit_state);
    // The buttons sit in the panel's own layout so that the glow is not cut.
    auto* buttons = new QHBoxLayout;
    btn_save = glow(button(u"保存 / 更新"_s, u"primary"_s), QString(theme::NEON_A), 26, 120);
    btn_save->setFixedHeight(34);
    btn_form_clear = button(u"クリア"_s, u"ghost"_s);
    buttons->addWidget(btn_save, 2);
    buttons->addWidget(btn_form_clear, 1);
    lay->addLayout(buttons);
    lay->addWidget(
        label(u"保存するとこのアプリの隣のファイルに記録され、ネットにつながなくても使えます。"_s, u"dim"_s));

    connect(btn_add_link, &QPushButton::clicked, this, [this] {
        LinkRow* row = add_link_row();
        row->ed_label->setFocus(Qt::TabFocusReason);
    });
    connect(btn_save, &QPushButton::clicked, this, &MainWindow::save_profile);
    connect(btn_form_clear, &QPushButton::clicked, this, [this] { clear_form(false); });
    connect(ed_stream, &QLineEdit::editingFinished, this, &MainWindow::commit_stream);
    connect(ed_x, &QLineEdit::editingFinished, this, &MainWindow::commit_x);
    for (QLineEdit* field : {ed_name, ed_nick, cmb_platform->lineEdit(), ed_stream, ed_x})
        connect(field, &QLineEdit::returnPressed, this, [this, field] { _enter_in(field); });
    _set_tab_order();
}

std::vector<QWidget*> MainWindow::_field_chain() const {
    std::vector<QWidget*> chain{ed_name, ed_nick, cmb_platform, ed_stream, ed_x};
    for (LinkRow* row : link_rows) {
        chain.push_back(row->ed_label);
        chain.push_back(row->ed_url);
    }
    return chain;
}

void MainWindow::_enter_in(QWidget* field) {
    if (field == cmb_platform->lineEdit())
        field = cmb_platform;
    const auto chain = _field_chain();
    const auto it = std::find(chain.begin(), chain.end(), field);
    if (it == chain.end())
        return;
    if (std::next(it) == chain.end()) {
        // Enter saves without leaving the field, so the commit that leaving
        // it would run comes first. (The X link needs none: the saved
        // profile cleans it.)
        for (LinkRow* row : link_rows)
            if (row->ed_url == field)
                commit_link_url(row);
        save_profile();
        return;
    }
    QWidget* next = *std::next(it);
    next->setFocus(Qt::TabFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(next))
        edit->selectAll();
    else if (next == cmb_platform)
        cmb_platform->lineEdit()->selectAll();
}

void MainWindow::_set_tab_order() {
    auto chain = _field_chain();
    chain.push_back(btn_add_link);
    chain.push_back(btn_save);
    chain.push_back(btn_form_clear);
    for (std::size_t i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
}

LinkRow* MainWindow::add_link_row(const QString& link_label, const QString& url) {
    auto* row = new LinkRow(link_label, url);
    connect(row, &LinkRow::removed, this, &MainWindow::remove_link_row);
    connect(row, &LinkRow::url_committed, this, &MainWindow::commit_link_url);
    for (QLineEdit* field : {row->ed_label, row->ed_url})
        connect(field, &QLineEdit::returnPressed, this, [this, field] { _enter_in(field); });
    link_rows.push_back(row);
    link_box->addWidget(row);
    _set_tab_order();
    return row;
}

void MainWindow::remove_link_row(LinkRow* row) {
    const auto it = std::find(link_rows.begin(), link_rows.end(), row);
    if (it != link_rows.end())
        link_rows.erase(it);
    row->hide();
    row->setParent(nullptr);
    row->deleteLater();
    _set_tab_order();
}

void MainWindow::commit_link_url(LinkRow* row) {
    const std::string url = model::normalize_url(Json(text::us(row->ed_url->text())));
    row->ed_url->setText(qv(url));
    if (!url.empty() && row->ed_label->text().trimmed().isEmpty())
        row->ed_label->setText(qv(model::label_for(Json(url))));
}

void MainWindow::commit_stream() {
    const std::string url = model::normalize_url(Json(text::us(ed_stream->text())));
    ed_stream->setText(qv(url));
    if (url.empty())
        return;
    if (model::suggest_field(Json(url)) == "x" && text::is_blank(text::us(ed_x->text()))) {
        ed_stream->clear();
        ed_x->setText(qv(url));
        notify(u"X のリンクだったので X の欄に入れました"_s, u"info"_s);
        return;
    }
    const QString name = qv(model::label_for(Json(url)));
    const QString current = cmb_platform->currentText().trimmed();
    if (!name.isEmpty() && name != u"X"_s && (current.isEmpty() || is_listed_platform(current)))
        cmb_platform->setCurrentText(name);
}

void MainWindow::commit_x() {
    ed_x->setText(qv(model::normalize_url(Json(text::us(ed_x->text())))));
}

Json MainWindow::form_profile() const {
    Json links = Json::array();
    for (const LinkRow* row : link_rows)
        links.push_back(row->values());
    return model::make_profile(text::us(ed_name->text()), text::us(ed_nick->text()),
                               text::us(cmb_platform->currentText()), text::us(ed_stream->text()),
                               text::us(ed_x->text()), links, text::us(editing_id));
}

void MainWindow::clear_form(bool silent) {
    editing_id.clear();
    for (QLineEdit* field : {ed_name, ed_nick, ed_stream, ed_x})
        field->clear();
    cmb_platform->setCurrentIndex(0);
    if (cmb_platform->count() > 0)
        cmb_platform->setCurrentText(cmb_platform->itemText(0));
    while (!link_rows.empty())
        remove_link_row(link_rows.back());
    lbl_edit_state->clear();
    btn_save->setText(u"保存 / 更新"_s);
    if (!silent)
        notify(u"入力欄をクリアしました"_s, u"info"_s);
}

void MainWindow::start_edit(const QString& id) {
    const Json* found = model::find(profiles(), text::us(id));
    if (!found)
        return;
    const Json p = *found; // a copy: the form edits nothing in place
    clear_form(true);
    editing_id = id;
    auto field = [&](const char* key) {
        const auto it = p.find(key);
        return it != p.end() && it->is_string() ? qv(it->get<std::string>()) : QString();
    };
    ed_name->setText(field("fullName"));
    ed_nick->setText(field("nickname"));
    const QString platform = field("platform");
    cmb_platform->setCurrentText(platform.isEmpty() ? u"YouTube"_s : platform);
    ed_stream->setText(field("streamUrl"));
    ed_x->setText(field("xUrl"));
    if (const auto links = p.find("otherLinks"); links != p.end() && links->is_array())
        for (const Json& l : *links)
            add_link_row(qv(text::text_of(l.value("label", Json()))),
                         qv(text::text_of(l.value("url", Json()))));
    const QString name = qv(model::display_name(p));
    lbl_edit_state->setText(u"編集中: "_s + name);
    btn_save->setText(u"更新する"_s);
    ed_name->setFocus();
    notify(u"編集モード: "_s + name, u"info"_s);
}

void MainWindow::save_profile() {
    Json p = form_profile();
    const auto problems = model::validate(p);
    if (!problems.empty()) {
        notify(qv(problems.front()), u"ng"_s);
        QStringList lines;
        for (const auto& s : problems)
            lines << qv(s);
        prompter().message(this, Prompter::Icon::Warning, u"保存できません"_s, lines.join(QLatin1Char('\n')));
        ed_name->setFocus();
        return;
    }
    const bool replaces = doc.write_for(text::us(editing_id)) == document::ProfileWrite::Replace;
    if (!replaces) {
        editing_id.clear(); // also when the person vanished meanwhile: saved as new
        const auto hits = model::duplicate_hits(p, profiles());
        if (!hits.empty()) {
            QStringList lines;
            for (std::size_t i = 0; i < hits.size() && i < 5; ++i)
                lines << u"・%1（%2）"_s.arg(qv(model::display_name(*hits[i].other)), qv(hits[i].reason));
            if (!prompter().question(
                    this, u"同じ人が登録済みかもしれません"_s,
                    u"似たデータがすでにあります。\n\n%1\n\nそれでも新しく追加しますか？"_s.arg(
                        lines.join(QLatin1Char('\n')))))
                return;
        }
    }
    const document::ProfileResult written = doc.put_profile(p, text::us(editing_id));
    if (!persist()) {
        // A new person that could not be written is taken back out: the form
        // still holds it, and saving again must not meet it as a duplicate
        // of itself (nor add it twice).
        if (written.how == document::ProfileWrite::Add)
            doc.apply(written.change.inverse());
        return;
    }
    clear_form(true);
    refresh_all();
    ed_name->setFocus(Qt::OtherFocusReason);
    notify(replaces ? u"更新しました"_s : u"保存しました"_s, u"ok"_s);
}

void MainWindow::delete_profile(const QString& id) {
    const Json* found = model::find(profiles(), text::us(id));
    if (!found)
        return;
    const QString name = qv(model::display_name(*found));
    if (!prompter().question(this, u"削除の確認"_s,
                             u"「%1」を削除しますか？\nこの操作は元に戻せません。"_s.arg(name)))
        return;
    doc.delete_profile(text::us(id));
    selected_ids.removeAll(id);
    if (editing_id == id)
        clear_form(true);
    if (!persist())
        return;
    refresh_all();
    notify(u"削除しました"_s, u"ok"_s);
}

} // namespace mf::gui
