#include "gui/saved_list_panel.h"

#include "base/text.h"
#include "core/document.h"
#include "core/model.h"
#include "gui/card_list.h"
#include "gui/panel.h"
#include "gui/widgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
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

SavedListPanel::SavedListPanel(const document::Document& doc, const Selection& chosen, QWidget* parent)
    : QFrame(parent), doc_(doc), chosen_(chosen) {
    layout_ = dress_panel(this, u"② 保存済みデータ"_s, u"b"_s);
    auto* top = new QHBoxLayout;
    lbl_saved_count_ = label(u"0 件"_s, u"dim"_s);
    lbl_saved_count_->setObjectName(u"lbl_saved_count"_s);
    top->addWidget(lbl_saved_count_);
    top->addStretch(1);
    top->addWidget(label(u"並び順"_s, u"micro"_s));
    cmb_sort_ = new QComboBox(this);
    cmb_sort_->setObjectName(u"cmb_sort"_s);
    cmb_sort_->setAccessibleName(u"並び順"_s);
    // The wheel changes the choice without taking the keyboard focus: a
    // following Enter goes where the user was typing.
    cmb_sort_->setFocusPolicy(Qt::StrongFocus);
    for (const auto& mode : model::SORT_MODES)
        cmb_sort_->addItem(qs(mode.label), qs(mode.key));
    top->addWidget(cmb_sort_);
    layout_->addLayout(top);

    list_ = new CardList(this);
    list_->setObjectName(u"saved_list"_s);
    list_->setAccessibleName(u"保存済みの人"_s);
    list_->setAccessibleDescription(u"保存した人のカード。カードで選び、ボタンで編集・削除します。"_s);
    layout_->addWidget(list_, 1);
    layout_->addWidget(
        wrapped(u"カードをクリックすると選べます（複数可）。編集・削除もここから。"_s, u"dim"_s));

    cmb_sort_->setCurrentIndex(sort_index(cmb_sort_, doc_.sort_order()));
    // Connected only now, so that building never saves.
    connect(cmb_sort_, &QComboBox::currentIndexChanged, this,
            [this] { emit sort_chosen(document::sort_order_of(us(cmb_sort_->currentData().toString()))); });
    connect(&doc_, &document::Document::changed, this, &SavedListPanel::follow);
    connect(&chosen_, &Selection::changed, this, [this] { list_->sync_marks(chosen_); });
    refresh();
}

void SavedListPanel::set_density(const PanelDensity& density) {
    layout_->setContentsMargins(density.panel);
    layout_->setSpacing(density.spacing);
}

void SavedListPanel::follow(document::Parts parts) {
    if (parts & (document::Part::Profiles | document::Part::Whole)) {
        refresh();
        return;
    }
    // A setting of another kind (a template, the layout) leaves the list be.
    if ((parts & document::Part::Settings) && shown_order_ != doc_.sort_order())
        refresh();
}

void SavedListPanel::refresh() {
    // The chooser shows the order the list is in, also when a reload or an
    // import brought another setting; following it here saves nothing.
    if (const int at = sort_index(cmb_sort_, doc_.sort_order()); cmb_sort_->currentIndex() != at) {
        const QSignalBlocker blocker(cmb_sort_);
        cmb_sort_->setCurrentIndex(at);
    }
    shown_order_ = doc_.sort_order();
    list_->fill(doc_, doc_.all_positions(*shown_order_), chosen_,
                u"保存したデータはここに並びます。左の欄から登録してください。"_s);
    lbl_saved_count_->setText(u"%1 件"_s.arg(static_cast<long long>(doc_.profiles().size())));
}

} // namespace mf::gui
