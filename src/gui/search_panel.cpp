#include "gui/search_panel.h"

#include "gui/panel.h"

#include "base/text.h"
#include "core/document.h"
#include "gui/card_list.h"
#include "gui/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace mf::gui {

using text::us;

SearchPanel::SearchPanel(const document::Document& doc, const Selection& chosen, QWidget* parent)
    : QWidget(parent), doc_(doc), chosen_(chosen) {
    QVBoxLayout* lay = section_layout(this, u"search_section"_s);
    layout_ = lay;
    search_timer_ = new QTimer(this);
    search_timer_->setObjectName(u"search_timer"_s);
    search_timer_->setSingleShot(true);
    search_timer_->setInterval(SEARCH_DEBOUNCE_MS);

    auto* row = new QHBoxLayout;
    ed_search_ = new QLineEdit(this);
    ed_search_->setObjectName(u"ed_search"_s);
    ed_search_->setPlaceholderText(u"フルネーム（部分一致）/ ニックネーム（完全一致）"_s);
    ed_search_->setClearButtonEnabled(true);
    ed_search_->setAccessibleName(u"検索"_s);
    ed_search_->setAccessibleDescription(u"ニックネームを打って Enter でその人を選びます"_s);
    row->addWidget(ed_search_, 1);
    btn_search_clear_ = button(u"クリア"_s, u"ghost"_s);
    btn_search_clear_->setObjectName(u"btn_search_clear"_s);
    row->addWidget(btn_search_clear_);
    lay->addLayout(row);

    lbl_search_hint_ = label(u"ニックネームを打って Enter → その人を自動で選びます。"_s, u"dim"_s);
    lbl_search_hint_->setObjectName(u"lbl_search_hint"_s);
    lay->addWidget(lbl_search_hint_);

    list_ = new CardList(this);
    list_->setObjectName(u"result_list"_s);
    list_->setAccessibleName(u"検索結果"_s);
    list_->setAccessibleDescription(u"検索に合った人のカード。カードで選び、ボタンで編集・削除します。"_s);
    list_->setMinimumHeight(96);
    lay->addWidget(list_, 2);

    connect(search_timer_, &QTimer::timeout, this, &SearchPanel::refresh);
    connect(ed_search_, &QLineEdit::textChanged, search_timer_, qOverload<>(&QTimer::start));
    connect(btn_search_clear_, &QPushButton::clicked, this, &SearchPanel::clear_search);
    connect(ed_search_, &QLineEdit::returnPressed, this, [this] { emit entered(ed_search_->text()); });
    // Esc in the field empties it, as the clear button does.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), ed_search_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(esc, &QShortcut::activated, this, &SearchPanel::clear_search);

    connect(&doc_, &document::Document::changed, this, [this](document::Parts parts) {
        if (parts & (document::Part::Profiles | document::Part::Whole))
            refresh();
    });
    connect(&chosen_, &Selection::changed, this, [this] { list_->sync_marks(chosen_); });
    refresh();
}

QString SearchPanel::query() const {
    return ed_search_->text();
}

void SearchPanel::set_density(const PanelDensity& density) {
    layout_->setSpacing(density.spacing);
    list_->setMinimumHeight(density.results_min_h);
    lbl_search_hint_->setVisible(density.hints);
}

void SearchPanel::focus_search() {
    ed_search_->setFocus(Qt::OtherFocusReason);
    // What is typed next replaces the query.
    ed_search_->selectAll();
}

int SearchPanel::card_growth() const {
    return std::max(0, list_->one_card_height() - list_->minimumHeight());
}

void SearchPanel::focus_after_change() {
    const QSignalBlocker quiet(ed_search_); // the same text: no search again
    ed_search_->setText(ed_search_->text());
    focus_search();
}

void SearchPanel::refresh() {
    search_timer_->stop();
    const std::string query = us(ed_search_->text());
    if (text::is_blank(query)) {
        // Finds nothing; and the program's start need not wait for folding.
        list_->fill(doc_, {}, chosen_, u"検索していません。上の欄に名前かニックネームを入れてください。"_s);
        return;
    }
    // By name, whatever the saved list's order.
    list_->fill(doc_, doc_.ordered_positions(doc_.search_positions(query), document::SortOrder::Name),
                chosen_, u"見つかりませんでした。"_s);
}

void SearchPanel::clear_search() {
    // Emptying the field starts no search of its own: the results are
    // refreshed right here. Its signals are not blocked for that, since the
    // field's clear icon follows them too; the timer that the change starts
    // is stopped instead.
    // Emptied without a step of the field's own: Ctrl+Z after clearing
    // reaches the window's changes.
    ed_search_->setText(QString());
    search_timer_->stop();
    refresh();
}

} // namespace mf::gui
