#include "gui/selection_panel.h"

#include "base/text.h"
#include "core/document.h"
#include "core/model.h"
#include "gui/panel.h"
#include "gui/widgets.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidgetItem>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace mf::gui {

using text::qs;
using text::us;

namespace {

QString id_of(const Json& record) {
    return qs(text::field_text(record, "id"));
}

// The height a list needs for `rows` rows, with its frame and padding. The
// rows' pitch is read from the view's own layout: the style sheet's item
// margins are not in the size hint, and a row's height depends on the fonts
// its text falls back to.
int rows_height(QListWidget* list, int rows) {
    const QSignalBlocker quiet(list);
    std::vector<QListWidgetItem*> probes;
    while (list->count() < 2)
        probes.push_back(new QListWidgetItem(u"1.  山田 太郎"_s, list));
    list->doItemsLayout();
    const int pitch = list->visualItemRect(list->item(1)).top() - list->visualItemRect(list->item(0)).top();
    for (QListWidgetItem* probe : probes)
        delete probe;
    return rows * std::max(pitch, list->sizeHintForRow(0)) + list->height() - list->viewport()->height();
}

} // namespace

SelectionPanel::SelectionPanel(const document::Document& doc, const Selection& chosen, QWidget* parent)
    : QWidget(parent), doc_(doc), chosen_(chosen) {
    QVBoxLayout* lay = section_layout(this, u"selection_section"_s);
    // "選んだ人を外す" shares the row of the other selection buttons, so
    // that the list gets the height of a row more.
    auto* picks = row_layout();
    picks->setSpacing(4); // the widest row of the panel at the window's least width
    btn_select_all_ = button(u"全選択"_s, u"all"_s);
    btn_deselect_all_ = button(u"選択解除"_s, u"ghost"_s);
    btn_remove_one_ = button(u"選んだ人を外す"_s, u"tiny"_s, u"下の一覧で選んでいる1人を選択から外す"_s);
    lbl_count_ = label(u"0 件選択中"_s, u"dim"_s);
    picks->addWidget(btn_select_all_);
    picks->addWidget(btn_deselect_all_);
    picks->addWidget(btn_remove_one_);
    picks->addStretch(1);
    picks->addWidget(lbl_count_);
    lay->addLayout(picks);

    lbl_selected_hint_ = wrapped(u"選択済み（ドラッグで並べ替え / Ctrl+↑↓ / Delete で外す）"_s, u"micro"_s);
    lay->addWidget(lbl_selected_hint_);
    list_selected_ = new ReorderList(this);
    list_selected_->setMinimumHeight(88);
    lay->addWidget(list_selected_, 2);

    auto* group_row = row_layout();
    lbl_group_ = label(u"組み合わせ"_s, u"micro"_s);
    group_row->addWidget(lbl_group_);
    cmb_group_ = new QComboBox(this);
    cmb_group_->setMinimumWidth(120);
    cmb_group_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmb_group_->setMinimumContentsLength(6);
    group_row->addWidget(cmb_group_, 1);
    lay->addLayout(group_row);
    group_row_ = group_row;

    // The group buttons sit beside the chooser where the panel is wide
    // enough, and on a row of their own below it where it is not.
    group_buttons_ = new QWidget;
    group_buttons_->setObjectName(u"group_buttons"_s);
    auto* group_buttons = new QHBoxLayout(group_buttons_);
    group_buttons->setContentsMargins(0, 0, 0, 0);
    group_buttons->setSpacing(6);
    group_buttons->addStretch(1);
    btn_group_load_ = button(u"呼び出す"_s, u"select"_s);
    btn_group_save_ = button(u"いまの選択を保存"_s, u"ghost"_s);
    btn_group_delete_ = button(u"削除"_s, u"tiny"_s);
    group_buttons->addWidget(btn_group_load_);
    group_buttons->addWidget(btn_group_save_);
    group_buttons->addWidget(btn_group_delete_);
    section_ = lay;
    lay->addWidget(group_buttons_);

    // Named for the tests, which find them by name.
    const std::pair<QWidget*, QString> names[] = {
        {btn_select_all_, u"btn_select_all"_s},
        {btn_deselect_all_, u"btn_deselect_all"_s},
        {lbl_count_, u"lbl_count"_s},
        {list_selected_, u"list_selected"_s},
        {btn_remove_one_, u"btn_remove_one"_s},
        {cmb_group_, u"cmb_group"_s},
        {btn_group_load_, u"btn_group_load"_s},
        {btn_group_save_, u"btn_group_save"_s},
        {btn_group_delete_, u"btn_group_delete"_s},
    };
    for (const auto& [widget, name] : names)
        widget->setObjectName(name);
    list_selected_->setAccessibleName(u"選択済みの人"_s);
    list_selected_->setToolTip(u"ドラッグで並べ替え / Ctrl+↑↓ / Delete で外す"_s);
    list_selected_->setAccessibleDescription(
        u"上から順に概要欄に入ります。Ctrl+↑ / Ctrl+↓ で順番を変え、Delete で外します。"_s);
    cmb_group_->setAccessibleName(u"保存した組み合わせ"_s);

    connect(btn_select_all_, &QPushButton::clicked, this, &SelectionPanel::select_all_requested);
    connect(btn_deselect_all_, &QPushButton::clicked, this, &SelectionPanel::deselect_all_requested);
    connect(btn_remove_one_, &QPushButton::clicked, this,
            [this] { emit remove_requested(list_selected_->current_id()); });
    connect(list_selected_, &ReorderList::reordered, this, &SelectionPanel::move_selected);
    connect(list_selected_, &ReorderList::remove_requested, this, &SelectionPanel::remove_requested);
    connect(btn_group_load_, &QPushButton::clicked, this, &SelectionPanel::load_group);
    connect(btn_group_save_, &QPushButton::clicked, this, &SelectionPanel::save_group);
    connect(btn_group_delete_, &QPushButton::clicked, this, &SelectionPanel::delete_group);

    connect(&chosen_, &Selection::changed, this, &SelectionPanel::refresh);
    connect(&doc_, &document::Document::changed, this, &SelectionPanel::follow);
    refresh();
    refresh_groups();
}

void SelectionPanel::follow(document::Parts parts) {
    const bool whole = parts & document::Part::Whole;
    if (whole || (parts & document::Part::Profiles))
        refresh(); // the rows show each person as the Document holds them
    if (whole || (parts & document::Part::Groups))
        refresh_groups();
}

void SelectionPanel::set_density(const PanelDensity& density) {
    section_->setSpacing(density.spacing);
    list_selected_->setMinimumHeight(density.selected_min_h);
    // On a short screen the rows matter more than the hint, which the
    // list's tooltip and 使い方 also give.
    lbl_selected_hint_->setVisible(density.hints);
    short_screen_ = !density.hints;
    place_group_buttons();
}

int SelectionPanel::wanted_growth() const {
    return std::max(0, rows_height(list_selected_, 4) - list_selected_->minimumHeight());
}

void SelectionPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place_group_buttons();
}

void SelectionPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    place_group_buttons();
}

void SelectionPanel::move_selected(int from, int to) {
    emit move_requested(from, to);
    if (list_selected_->count() > 0)
        list_selected_->setCurrentRow(std::clamp(to, 0, list_selected_->count() - 1));
}

QString SelectionPanel::current_group() const {
    return cmb_group_->currentData().toString();
}

void SelectionPanel::show_group(const QString& name) {
    if (const int at = cmb_group_->findText(name, Qt::MatchExactly); at >= 0)
        cmb_group_->setCurrentIndex(at);
}

void SelectionPanel::place_group_buttons() {
    // What the one row needs: its label and the chooser at the widths they
    // want (the row gives them those before the buttons get any room), then
    // the buttons whole.
    const int spacing = group_row_->spacing();
    int one_row = std::max(group_buttons_->layout()->sizeHint().width(),
                           group_buttons_->layout()->minimumSize().width());
    for (const QWidget* w :
         {static_cast<const QWidget*>(lbl_group_), static_cast<const QWidget*>(cmb_group_)})
        one_row += std::max(w->sizeHint().width(), w->minimumSizeHint().width()) + spacing;
    const QMargins margins = section_->contentsMargins() + group_row_->contentsMargins();
    const int room = width() - margins.left() - margins.right();
    // On a short screen the caption gives way before the buttons take a
    // row of their own (the chooser says what it is to a screen reader).
    const int caption =
        std::max(lbl_group_->sizeHint().width(), lbl_group_->minimumSizeHint().width()) + spacing;
    const bool captioned = room >= one_row || !short_screen_ || room < one_row - caption;
    lbl_group_->setVisible(captioned);
    const bool beside = room >= one_row - (captioned ? 0 : caption);
    const bool is_beside = group_row_->indexOf(group_buttons_) >= 0;
    if (beside == is_beside)
        return;
    if (beside) {
        section_->removeWidget(group_buttons_);
        // Beside the chooser the buttons never widen the panel (they are
        // there only while the room is), and they take the room the chooser
        // does not need.
        group_buttons_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        group_row_->addWidget(group_buttons_, 1);
        group_row_->setStretchFactor(cmb_group_, 0);
    } else {
        group_row_->removeWidget(group_buttons_);
        group_row_->setStretchFactor(cmb_group_, 1);
        group_buttons_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        section_->insertWidget(section_->indexOf(list_selected_) + 2, group_buttons_);
    }
}

void SelectionPanel::refresh() {
    const QStringList& ids = chosen_.ids();
    const std::vector<std::optional<std::size_t>>& found = chosen_.found_at(doc_);
    std::vector<std::pair<QString, int>> rows;
    rows.reserve(chosen_.size());
    for (qsizetype i = 0; i < ids.size(); ++i)
        if (found[static_cast<std::size_t>(i)])
            rows.emplace_back(ids[i], static_cast<int>(i + 1));
    // The lines are made for the rows that are drawn; after any change of
    // the data (another version) every line is made anew, so a line always
    // shows the person as the Document holds them.
    list_selected_->set_rows(
        rows,
        [&doc = doc_](const QString& id, int number) {
            const Json* p = doc.profile_by_id(us(id));
            return u"%1.  %2"_s.arg(QString::number(number), p ? qs(model::display_name(*p)) : QString());
        },
        doc_.version());
    lbl_count_->setText(u"%1 件選択中"_s.arg(static_cast<long long>(chosen_.size())));
    btn_remove_one_->setEnabled(!chosen_.empty());
}

// ---- groups -----------------------------------------------------------------------------

void SelectionPanel::refresh_groups() {
    {
        // Clearing and refilling would otherwise announce each change of the current index; the
        // chooser stays silent until the old choice is back.
        const QSignalBlocker blocker(cmb_group_);
        // The group the user has chosen stays chosen through a refill (after
        // a deletion or a reload), so that "呼び出す" calls what is shown.
        const QString chosen = cmb_group_->currentData().toString();
        cmb_group_->clear();
        for (const Json& g : doc_.groups())
            cmb_group_->addItem(name_or_untitled(g), id_of(g));
        // The placeholder carries an empty id, so the next refill does not try to restore it.
        if (cmb_group_->count() == 0)
            cmb_group_->addItem(u"（まだありません）"_s, QString());
        if (const int at = chosen.isEmpty() ? -1 : cmb_group_->findData(chosen); at >= 0)
            cmb_group_->setCurrentIndex(at);
    }
    // Asked of the document, because the chooser's count is 1 even with no groups, through the
    // placeholder.
    const bool any = !doc_.groups().empty();
    btn_group_load_->setEnabled(any);
    btn_group_delete_->setEnabled(any);
}

} // namespace mf::gui
