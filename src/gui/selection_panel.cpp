#include "gui/selection_panel.h"

#include "base/common_ends.h"
#include "base/text.h"
#include "core/document.h"
#include "core/model.h"
#include "gui/panel.h"
#include "gui/prompter.h"
#include "gui/widgets.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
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

QString group_name(const Json& g) {
    return qs(text::field_text(g, "name"));
}

} // namespace

SelectionPanel::SelectionPanel(document::Document& doc, PanelHost& host, QVBoxLayout* lay)
    : QObject(lay->parentWidget()), doc_(doc), host_(host), owner_(lay->parentWidget()) {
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

    lay->addWidget(wrapped(u"選択済み（ドラッグで並べ替え / Ctrl+↑↓ / Delete で外す）"_s, u"micro"_s));
    list_selected_ = new ReorderList(owner_);
    list_selected_->setMinimumHeight(88);
    lay->addWidget(list_selected_, 2);

    auto* group_row = row_layout();
    group_row->addWidget(label(u"組み合わせ"_s, u"micro"_s));
    cmb_group_ = new QComboBox(owner_);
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
    owner_->installEventFilter(this);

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

    connect(btn_select_all_, &QPushButton::clicked, this, &SelectionPanel::select_all_requested);
    connect(btn_deselect_all_, &QPushButton::clicked, this, &SelectionPanel::deselect_all_requested);
    connect(btn_remove_one_, &QPushButton::clicked, this, &SelectionPanel::remove_current);
    connect(list_selected_, &ReorderList::reordered, this, &SelectionPanel::move_selected);
    connect(list_selected_, &ReorderList::remove_requested, this,
            [this](const QString& id) { set_selected(id, false); });
    connect(btn_group_load_, &QPushButton::clicked, this, &SelectionPanel::load_group);
    connect(btn_group_save_, &QPushButton::clicked, this, &SelectionPanel::save_group);
    connect(btn_group_delete_, &QPushButton::clicked, this, &SelectionPanel::delete_group);
}

bool SelectionPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == owner_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        place_group_buttons();
    return QObject::eventFilter(watched, event);
}

void SelectionPanel::place_group_buttons() {
    // What the one row needs: its label and the chooser at the widths they
    // want (the row gives them those before the buttons get any room), then
    // the buttons whole.
    const int spacing = group_row_->spacing();
    int one_row = std::max(group_buttons_->layout()->sizeHint().width(),
                           group_buttons_->layout()->minimumSize().width());
    for (int i = 0; i < group_row_->count(); ++i)
        if (const QWidget* w = group_row_->itemAt(i)->widget(); w && w != group_buttons_)
            one_row += std::max(w->sizeHint().width(), w->minimumSizeHint().width()) + spacing;
    const QMargins margins = section_->contentsMargins() + group_row_->contentsMargins();
    const bool beside = owner_->width() - margins.left() - margins.right() >= one_row;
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

// ---- the selection -----------------------------------------------------------------

std::vector<std::string> SelectionPanel::selection() const {
    std::vector<std::string> out;
    out.reserve(chosen_.size());
    for (const QString& id : chosen_.ids())
        out.push_back(us(id));
    return out;
}

const std::vector<std::optional<std::size_t>>& SelectionPanel::found_at() {
    const QStringList& ids = chosen_.ids();
    if (found_version_ != doc_.version()) {
        found_for_.clear();
        found_.clear();
        found_version_ = doc_.version();
    }
    const qsizetype had = found_for_.size();
    const qsizetype want = ids.size();
    const auto [head, tail] = common_ends(
        had, want, [&](qsizetype i) { return found_for_[i] == ids[i]; },
        [&](qsizetype i, qsizetype j) { return found_for_[i] == ids[j]; });
    std::vector<std::optional<std::size_t>> middle;
    middle.reserve(static_cast<std::size_t>(want - head - tail));
    for (qsizetype i = head; i < want - tail; ++i)
        middle.push_back(doc_.position_of(us(ids[i])));
    const auto at = [this](qsizetype i) { return found_.begin() + static_cast<std::ptrdiff_t>(i); };
    found_.erase(at(head), at(had - tail));
    found_.insert(at(head), middle.begin(), middle.end());
    found_for_ = ids;
    return found_;
}

std::vector<std::size_t> SelectionPanel::positions() {
    std::vector<std::size_t> out;
    out.reserve(chosen_.size());
    for (const std::optional<std::size_t>& at : found_at())
        if (at)
            out.push_back(*at);
    return out;
}

void SelectionPanel::set_selected(const QString& id, bool on) {
    if (on ? !chosen_.add(id) : !chosen_.remove(id))
        return;
    refresh();
}

void SelectionPanel::toggle_selected(const QString& id) {
    set_selected(id, !chosen_.contains(id));
}

int SelectionPanel::add(const Json& profiles) {
    int added = 0;
    for (const Json& p : profiles)
        added += chosen_.add(id_of(p)) ? 1 : 0;
    return added;
}

int SelectionPanel::add_at(const std::vector<std::size_t>& positions) {
    const Json& people = doc_.profiles();
    const model::ProfileIndex& index = doc_.profile_index();
    // Where the ids held so far were found is still known: the positions of
    // those added are kept with them, so the refresh looks none of them up.
    const bool known = found_version_ == doc_.version() && found_for_ == chosen_.ids();
    chosen_.reserve(positions.size());
    int added = 0;
    for (const std::size_t at : positions) {
        if (at >= people.size())
            continue;
        // The index holds each id as the record has it; that is its text
        // unless white space around it is to be trimmed.
        const std::string& held = index.id_at(at);
        QString id = text::is_trimmed(held) ? qs(held) : id_of(people[at]);
        if (!chosen_.add(id))
            continue;
        ++added;
        if (known) {
            // Of records that share an id the first counts, wherever the
            // one added stands.
            found_.emplace_back(index.first_with_id_at(at));
            found_for_.push_back(std::move(id));
        }
    }
    return added;
}

void SelectionPanel::set_ids(const QStringList& ids) {
    chosen_.clear();
    chosen_.add_all(ids);
}

void SelectionPanel::drop_missing() {
    chosen_.keep_if([this](const QString& id) { return doc_.position_of(us(id)).has_value(); });
}

void SelectionPanel::remove_current() {
    const QString id = list_selected_->current_id();
    if (id.isEmpty()) {
        host_.notify(u"外したい人を選択済みの一覧で選んでください"_s, u"ng"_s);
        return;
    }
    set_selected(id, false);
}

void SelectionPanel::move_selected(int from, int to) {
    const int count = static_cast<int>(chosen_.size());
    if (from < 0 || from >= count)
        return;
    to = std::clamp(to, 0, count - 1);
    const QStringList before = chosen_.ids();
    chosen_.move(static_cast<std::size_t>(from), static_cast<std::size_t>(to));
    refresh();
    list_selected_->setCurrentRow(to);
    host_.record_selection(before, u"選択の並べ替え"_s);
}

void SelectionPanel::refresh() {
    const QStringList& ids = chosen_.ids();
    const std::vector<std::optional<std::size_t>>& found = found_at();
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
    emit changed();
}

// ---- groups -----------------------------------------------------------------------------

void SelectionPanel::refresh_groups() {
    {
        const QSignalBlocker blocker(cmb_group_);
        // The group the user has chosen stays chosen through a refill (after
        // a deletion or a reload), so that "呼び出す" calls what is shown.
        const QString chosen = cmb_group_->currentData().toString();
        cmb_group_->clear();
        for (const Json& g : doc_.groups())
            cmb_group_->addItem(name_or_untitled(g), id_of(g));
        if (cmb_group_->count() == 0)
            cmb_group_->addItem(u"（まだありません）"_s, QString());
        if (const int at = chosen.isEmpty() ? -1 : cmb_group_->findData(chosen); at >= 0)
            cmb_group_->setCurrentIndex(at);
    }
    const bool any = !doc_.groups().empty();
    btn_group_load_->setEnabled(any);
    btn_group_delete_->setEnabled(any);
}

void SelectionPanel::load_group() {
    const auto group = doc_.resolve_group(us(cmb_group_->currentData().toString()));
    if (!group)
        return;
    chosen_.clear();
    add(group->profiles);
    refresh();
    QString message = u"「%1」を呼び出しました"_s.arg(qs(group->name));
    if (group->skipped > 0)
        message += u"（消された人 %1 件は飛ばしました）"_s.arg(group->skipped);
    host_.notify(message, u"ok"_s);
}

void SelectionPanel::save_group() {
    if (chosen_.empty()) {
        host_.notify(u"先に人を選んでください"_s, u"ng"_s);
        return;
    }
    const std::optional<QString> answer =
        prompter().get_text(owner_, u"組み合わせを保存"_s, u"名前を付けてください（例：木曜コラボ）:"_s);
    if (!answer)
        return;
    const std::string name = text::trim(us(*answer));
    if (name.empty())
        return;
    const bool overwrites = doc_.group_write_for(name) == document::GroupWrite::Replace;
    if (overwrites && !prompter().question(
                          owner_, u"組み合わせの上書き"_s,
                          u"組み合わせ「%1」を上書きしますか？\n（いまの選択の %2 人に置き換わります）"_s.arg(
                              qs(name), QString::number(static_cast<long long>(chosen_.size())))))
        return;
    const document::GroupResult saved = doc_.save_group(name, selection());
    if (!host_.persist())
        return;
    host_.record(saved.change,
                 (overwrites ? u"組み合わせ「%1」の上書き"_s : u"組み合わせ「%1」の保存"_s).arg(qs(name)));
    refresh_groups();
    if (const int at = cmb_group_->findText(qs(name), Qt::MatchExactly); at >= 0)
        cmb_group_->setCurrentIndex(at);
    host_.notify(u"組み合わせ「%1」を保存しました"_s.arg(qs(name)), u"ok"_s);
}

void SelectionPanel::delete_group() {
    const std::string id = us(cmb_group_->currentData().toString());
    const Json* group = doc_.find_group(id);
    if (!group)
        return;
    if (!prompter().question(
            owner_, u"削除の確認"_s,
            u"組み合わせ「%1」を削除しますか？\n（登録した人は消えません）"_s.arg(group_name(*group))))
        return;
    const QString name = group_name(*group);
    const document::Change deleted = doc_.delete_group(id);
    if (!host_.persist())
        return;
    host_.record(deleted, u"組み合わせ「%1」の削除"_s.arg(name));
    refresh_groups();
    host_.notify(u"組み合わせを削除しました"_s, u"ok"_s);
}

} // namespace mf::gui
