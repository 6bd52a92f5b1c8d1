// The saved list with its sort chooser, and the search field with its
// results: both lists of profile cards.
#include "base/text.h"
#include "core/model.h"
#include "gui/app_gui.h"
#include "gui/card_list.h"
#include "gui/profile_form.h"
#include "gui/widgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace mf::gui {

using text::qs;
using text::us;

namespace {

// The chooser's entry for the document's sort order.
int sort_index(const QComboBox* chooser, document::SortOrder order) {
    return std::max(chooser->findData(qs(document::sort_key(order))), 0);
}

} // namespace

// ---- building ----------------------------------------------------------------

QFrame* MainWindow::_build_saved_panel() {
    auto [frame, lay] = _panel(u"② 保存済みデータ"_s, u"b"_s);
    auto* top = new QHBoxLayout;
    lbl_saved_count = label(u"0 件"_s, u"dim"_s);
    top->addWidget(lbl_saved_count);
    top->addStretch(1);
    top->addWidget(label(u"並び順"_s, u"micro"_s));
    cmb_sort = new QComboBox;
    for (const auto& mode : model::SORT_MODES())
        cmb_sort->addItem(qs(mode.label), qs(mode.key));
    top->addWidget(cmb_sort);
    lay->addLayout(top);

    saved_list = new CardList;
    connect_cards(saved_list);
    lay->addWidget(saved_list, 1);
    lay->addWidget(wrapped(u"カードをクリックすると選べます（複数可）。編集・削除もここから。"_s, u"dim"_s));

    cmb_sort->setCurrentIndex(sort_index(cmb_sort, doc.sort_order()));
    // Connected only now, so that building never saves.
    connect(cmb_sort, &QComboBox::currentIndexChanged, this, &MainWindow::sort_changed);
    return frame;
}

void MainWindow::_build_search_area(QVBoxLayout* panel) {
    auto* row = new QHBoxLayout;
    ed_search = new QLineEdit;
    ed_search->setPlaceholderText(u"フルネーム（部分一致）/ ニックネーム（完全一致）"_s);
    ed_search->setClearButtonEnabled(true);
    row->addWidget(ed_search, 1);
    btn_search_clear = button(u"クリア"_s, u"ghost"_s);
    row->addWidget(btn_search_clear);
    panel->addLayout(row);

    lbl_search_hint = label(u"ニックネームを打って Enter → その人を自動で選びます。"_s, u"dim"_s);
    panel->addWidget(lbl_search_hint);
    density_hints.push_back(lbl_search_hint);

    result_list = new CardList;
    connect_cards(result_list);
    result_list->setMinimumHeight(96);
    panel->addWidget(result_list, 2);

    connect(ed_search, &QLineEdit::textChanged, search_timer, qOverload<>(&QTimer::start));
    connect(btn_search_clear, &QPushButton::clicked, this, &MainWindow::clear_search);
    connect(ed_search, &QLineEdit::returnPressed, this, &MainWindow::search_enter);
}

// ---- cards --------------------------------------------------------------------

void MainWindow::connect_cards(CardList* list) {
    connect(list, &CardList::toggled, this, &MainWindow::toggle_selected);
    connect(list, &CardList::edit_requested, form_panel, &ProfileForm::start_edit);
    connect(list, &CardList::delete_requested, form_panel, &ProfileForm::delete_profile);
}

QSet<QString> MainWindow::chosen_ids() const {
    return QSet<QString>(selected_ids.cbegin(), selected_ids.cend());
}

// ---- refreshes ------------------------------------------------------------------

void MainWindow::refresh_saved() {
    const Json ordered = model::sorted_profiles(profiles(), document::sort_key(doc.sort_order()));
    // The chooser shows the order the list is in, also when a reload or an
    // import brought another setting; following it here saves nothing.
    if (const int at = sort_index(cmb_sort, doc.sort_order()); cmb_sort->currentIndex() != at) {
        const QSignalBlocker blocker(cmb_sort);
        cmb_sort->setCurrentIndex(at);
    }
    saved_list->fill(ordered, profiles(), chosen_ids(),
                     u"保存したデータはここに並びます。左の欄から登録してください。"_s);
    lbl_saved_count->setText(u"%1 件"_s.arg(static_cast<long long>(profiles().size())));
}

void MainWindow::refresh_results() {
    search_timer->stop();
    const std::string query = us(ed_search->text());
    if (text::is_blank(query)) {
        // Finds nothing; and the program's start need not wait for folding.
        result_list->fill(Json::array(), profiles(), chosen_ids(),
                          u"検索していません。上の欄に名前かニックネームを入れてください。"_s);
        return;
    }
    const Json hits = model::sorted_profiles(model::search(profiles(), query), "name");
    result_list->fill(hits, profiles(), chosen_ids(), u"見つかりませんでした。"_s);
}

void MainWindow::clear_search() {
    // Emptying the field starts no search of its own: the results are
    // refreshed right here. Its signals are not blocked for that, since the
    // field's clear icon follows them too; the timer that the change starts
    // is stopped instead.
    ed_search->clear();
    search_timer->stop();
    refresh_results();
}

void MainWindow::sort_changed() {
    doc.set_sort_order(document::sort_order_of(us(cmb_sort->currentData().toString())));
    persist(); // a refusal has been shown; the list follows the choice anyway
    refresh_saved();
}

} // namespace mf::gui
