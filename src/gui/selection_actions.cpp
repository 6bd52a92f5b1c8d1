// Picking people, their order, groups, the template list and the output with
// its statistics and copying.
#include "base/text.h"
#include "core/model.h"
#include "core/store.h"
#include "gui/app_gui.h"
#include "gui/aurora.h"
#include "gui/card_list.h"
#include "gui/prompter.h"
#include "gui/template_commands.h"
#include "gui/theme.h"
#include "gui/widgets.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace mf::gui {

using text::qs;
using text::us;

namespace {

// A record that is not an object, or has no "id", yields an empty string instead of failing.
// Callers use the result as a key into selected_ids and as item data in the choosers.
QString id_of(const Json& record) {
    if (!record.is_object())
        return {};
    const auto it = record.find("id");
    return it == record.end() ? QString() : qs(text::text_of(*it));
}

QString name_or_untitled(const Json& record) {
    const auto it = record.find("name");
    const std::string name = it == record.end() ? std::string() : text::text_of(*it);
    return name.empty() ? u"名称未設定"_s : qs(name);
}

QHBoxLayout* row_layout() {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    return row;
}

} // namespace

// ---- building ------------------------------------------------------------------

void MainWindow::_build_selection_area(QVBoxLayout* panel) {
    // Widgets are created top to bottom in the order they appear, each row being added to the
    // shared panel layout once it is filled. Most signals are connected at the end, when the
    // widgets they involve exist. Filling the choosers is left to refresh_groups and
    // refresh_templates.
    auto* picks = row_layout();
    btn_select_all = button(u"全選択"_s, u"all"_s);
    btn_deselect_all = button(u"選択解除"_s, u"ghost"_s);
    lbl_count = label(u"0 件選択中"_s, u"dim"_s);
    picks->addWidget(btn_select_all);
    picks->addWidget(btn_deselect_all);
    picks->addStretch(1);
    picks->addWidget(lbl_count);
    panel->addLayout(picks);

    panel->addWidget(wrapped(u"選択済み（ドラッグで並べ替え / Ctrl+↑↓ / Delete で外す）"_s, u"micro"_s));
    list_selected = new ReorderList;
    list_selected->setMinimumHeight(88);
    panel->addWidget(list_selected, 2);

    auto* remove_row = row_layout();
    btn_remove_one = button(u"選んだ人を外す"_s, u"tiny"_s, u"上で選んでいる1人を選択から外す"_s);
    remove_row->addWidget(btn_remove_one);
    remove_row->addStretch(1);
    panel->addLayout(remove_row);

    auto* group_row = row_layout();
    group_row->addWidget(label(u"組み合わせ"_s, u"micro"_s));
    cmb_group = new QComboBox;
    cmb_group->setMinimumWidth(120);
    group_row->addWidget(cmb_group, 1);
    panel->addLayout(group_row);

    auto* group_buttons = row_layout();
    group_buttons->addStretch(1);
    btn_group_load = button(u"呼び出す"_s, u"select"_s);
    btn_group_save = button(u"いまの選択を保存"_s, u"ghost"_s);
    btn_group_delete = button(u"削除"_s, u"tiny"_s);
    group_buttons->addWidget(btn_group_load);
    group_buttons->addWidget(btn_group_save);
    group_buttons->addWidget(btn_group_delete);
    panel->addLayout(group_buttons);

    auto* template_row = row_layout();
    template_row->addWidget(label(u"概要欄の書式"_s, u"micro"_s));
    cmb_template = new QComboBox;
    cmb_template->setMinimumWidth(120);
    template_row->addWidget(cmb_template, 1);
    panel->addLayout(template_row);

    auto* template_buttons = row_layout();
    template_buttons->addStretch(1);
    btn_edit_template = button(u"書式を編集"_s, u"ghost"_s);
    connect(btn_edit_template, &QPushButton::clicked, this, &MainWindow::edit_template);
    connect(cmb_template, &QComboBox::currentIndexChanged, this, &MainWindow::template_changed);
    template_buttons->addWidget(btn_edit_template);
    panel->addLayout(template_buttons);

    output = new QPlainTextEdit;
    output->setObjectName(u"output"_s);
    output->setPlaceholderText(u"ここに、選んだ相手ぶんの概要欄テキストができます"_s);
    output->setMinimumHeight(120);
    // Tab moves the keyboard focus on instead of typing a tab character into the text.
    output->setTabChangesFocus(true);
    // Stretch 3 against the 2 of the selected list: spare height is shared between these two in
    // about that proportion, above their minimum heights.
    panel->addWidget(output, 3);

    auto* copy_row = row_layout();
    btn_copy = glow(button(u"テキストをコピー"_s, u"copy"_s, u"Ctrl+Shift+C でもコピーできます"_s),
                    QString(theme::NEON_B), 30, 140);
    btn_copy->setFixedHeight(32);
    // The shortcut belongs to the button, so the keys arrive as a click and take the same path
    // through copy_output as the mouse does.
    btn_copy->setShortcut(QKeySequence(u"Ctrl+Shift+C"_s));
    lbl_stats = label(QString(), u"dim"_s);
    // The count can carry the long over-limit note; it wraps in the room
    // beside the button rather than widen the panel past the window.
    lbl_stats->setWordWrap(true);
    lbl_stats->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Ignored leaves the label's own preferred width out of the layout's reckoning; the stretch of
    // 1 below then gives it whatever the fixed-height button's row has left.
    lbl_stats->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    copy_row->addWidget(btn_copy);
    copy_row->addWidget(lbl_stats, 1);
    panel->addLayout(copy_row);

    // The template chooser's change and "書式を編集" belong to the template
    // commands, which connect them.
    connect(btn_select_all, &QPushButton::clicked, this, &MainWindow::select_all_results);
    connect(btn_deselect_all, &QPushButton::clicked, this, &MainWindow::deselect_all);
    connect(btn_remove_one, &QPushButton::clicked, this, &MainWindow::remove_current);
    // The list reports only the two row numbers; the order itself is kept in selected_ids, which
    // move_selected changes before refilling the list.
    connect(list_selected, &ReorderList::reordered, this, &MainWindow::move_selected);
    connect(list_selected, &ReorderList::remove_requested, this,
            [this](const QString& id) { set_selected(id, false); });
    connect(btn_copy, &QPushButton::clicked, this, &MainWindow::copy_output);
    connect(output, &QPlainTextEdit::textChanged, this, &MainWindow::update_stats);
    connect(btn_group_load, &QPushButton::clicked, this, &MainWindow::load_group);
    connect(btn_group_save, &QPushButton::clicked, this, &MainWindow::save_group);
    connect(btn_group_delete, &QPushButton::clicked, this, &MainWindow::delete_group);
}

// ---- the selection -----------------------------------------------------------------

void MainWindow::set_selected(const QString& id, bool on) {
    // Asking for the state an id already has does nothing. This keeps an id from being appended
    // twice and saves rendering the output again for no change.
    const bool now = selected_ids.contains(id);
    if (on == now)
        return;
    if (on)
        selected_ids.append(id);
    else
        selected_ids.removeAll(id);
    // A person can have a card in both lists at once, so both are told. Only this one mark
    // changes, which is why the full sync_card_marks is not needed here.
    for (CardList* list : {saved_list, result_list})
        list->set_mark(id, on);
    refresh_selected();
}

void MainWindow::toggle_selected(const QString& id) {
    set_selected(id, !selected_ids.contains(id));
}

void MainWindow::deselect_all() {
    // The ids go first, since clear_search refills the results with marks taken from chosen_ids.
    // The saved list is not refilled by it, so its marks need sync_card_marks afterwards.
    selected_ids.clear();
    clear_search();
    sync_card_marks();
    refresh_selected();
    ed_search->setFocus(Qt::OtherFocusReason);
    notify(u"選択を解除しました"_s, u"info"_s);
}

void MainWindow::remove_current() {
    const QString id = list_selected->current_id();
    // The row picked inside the list is meant here, not membership of the selection; without a
    // current row there is nobody to remove and the user is told so.
    if (id.isEmpty()) {
        notify(u"外したい人を選択済みの一覧で選んでください"_s, u"ng"_s);
        return;
    }
    set_selected(id, false);
}

void MainWindow::move_selected(int from, int to) {
    // A source row outside the selection is refused, which also covers an empty selection, so the
    // upper bound of the clamp below is at least 0. The target is pulled into range instead: with
    // three people, a target of 3 becomes 2 and -1 becomes 0.
    if (from < 0 || from >= selected_ids.size())
        return;
    to = std::clamp(to, 0, static_cast<int>(selected_ids.size()) - 1);
    selected_ids.move(from, to);
    refresh_selected();
    // Set after the refresh, because that refills the list; the moved person stays current, so the
    // next key press acts on the same one.
    list_selected->setCurrentRow(to);
}

void MainWindow::sync_card_marks() {
    const QSet<QString> chosen = chosen_ids();
    for (CardList* list : {saved_list, result_list})
        list->sync_marks(chosen);
}

void MainWindow::search_enter() {
    const std::string query = us(ed_search->text());
    // Blank input ends silently, while a query without a match gives a message and leaves the text
    // in the field to be corrected.
    if (text::is_blank(query))
        return;
    const Json found = doc.enter_targets(query);
    if (found.empty()) {
        notify(u"ニックネームの完全一致が見つかりませんでした"_s, u"ng"_s);
        return;
    }
    // People already selected keep their place and new ones go to the end. Only the new ones are
    // counted: three found with one already chosen reports 2.
    int added = 0;
    for (const Json& p : found) {
        const QString id = id_of(p);
        if (!selected_ids.contains(id)) {
            selected_ids.append(id);
            ++added;
        }
    }
    // Comes after the targets have been fetched, as it empties the field the query was read from.
    // The ids are appended before it, so the refilled results carry the right marks.
    clear_search();
    sync_card_marks();
    refresh_selected();
    if (added > 0)
        notify(u"%1 件を自動選択しました"_s.arg(added), u"ok"_s);
    else
        notify(u"すでに選ばれています"_s, u"info"_s);
}

void MainWindow::select_all_results() {
    // The field's text is passed on even when blank; which people that means is decided by the
    // Document. It has to be read before clear_search empties the field.
    const Json targets = doc.select_all_targets(us(ed_search->text()));
    int added = 0;
    for (const Json& p : targets) {
        const QString id = id_of(p);
        if (!selected_ids.contains(id)) {
            selected_ids.append(id);
            ++added;
        }
    }
    clear_search();
    sync_card_marks();
    refresh_selected();
    ed_search->setFocus(Qt::OtherFocusReason);
    if (added > 0)
        notify(u"%1 人を選びました"_s.arg(added), u"info"_s);
    else
        notify(u"追加はありません"_s, u"info"_s);
}

// Templates come last: refresh_selected already renders the output with whatever the template
// chooser holds, and refresh_templates renders it again once the chooser has been refilled.
void MainWindow::refresh_all() {
    refresh_saved();
    refresh_results();
    refresh_selected();
    refresh_groups();
    refresh_templates();
}

// Every change to selected_ids in these methods ends here, so that list, count, button and output
// follow together. The output is rendered anew, which replaces text typed into it by hand.
void MainWindow::refresh_selected() {
    // The map holds pointers to the records, not copies, so the profiles must not change before
    // the rows are built. It spares a search through all profiles for each selected id.
    QHash<QString, const Json*> by_id;
    for (const Json& p : profiles())
        by_id.insert(id_of(p), &p);
    std::vector<std::pair<QString, QString>> rows;
    rows.reserve(static_cast<std::size_t>(selected_ids.size()));
    for (qsizetype i = 0; i < selected_ids.size(); ++i) {
        // An id without a record gives a null pointer and gets no row. The number shown is the
        // position in selected_ids plus one, so the first person reads "1.". Both values go into
        // one arg call, so a "%1" inside a name is not taken for a placeholder.
        if (const Json* p = by_id.value(selected_ids[i]))
            rows.emplace_back(selected_ids[i],
                              u"%1.  %2"_s.arg(QString::number(i + 1), qs(model::display_name(*p))));
    }
    list_selected->set_ids(rows);
    lbl_count->setText(u"%1 件選択中"_s.arg(static_cast<long long>(selected_ids.size())));
    btn_remove_one->setEnabled(!selected_ids.isEmpty());
    render_output();
}

// ---- templates ---------------------------------------------------------------------

Json MainWindow::all_templates() const {
    return doc.all_templates();
}

Json MainWindow::user_templates() const {
    return doc.user_templates();
}

// The chooser's current entry decides, not the id stored in the Document, so the output matches
// the template the user sees.
Json MainWindow::active_template() const {
    return doc.active_template(us(cmb_template->currentData().toString()));
}

void MainWindow::refresh_templates() {
    {
        // Refilling moves the current index, which would run template_changed and save a setting
        // nobody chose. The inner braces end the blocking before the output is rendered, and the
        // render is called by hand since the signal was held back.
        const QSignalBlocker blocker(cmb_template);
        cmb_template->clear();
        for (const Json& t : all_templates())
            cmb_template->addItem(name_or_untitled(t), id_of(t));
        // findData gives -1 for an id that is not in the list; the maximum with 0 then falls back
        // to the first template.
        cmb_template->setCurrentIndex(std::max(cmb_template->findData(qs(doc.active_template_id())), 0));
    }
    render_output();
}

void MainWindow::edit_template() {
    // An empty result stores nothing. The editor is also handed the selected people along with the
    // active template.
    if (const auto result = run_template_editor(this, doc, active_template(), selected_profiles()))
        store_template(*result);
}

void MainWindow::store_template(const Json& result) {
    doc.store_template(result);
    // When saving is refused, neither the reload nor the success message follows.
    if (!persist())
        return;
    // Held as saved: the stored form of each template (what normalising
    // leaves of it) is what the chooser and the next save see.
    load_doc();
    refresh_templates();
    notify(u"書式を保存しました"_s, u"ok"_s);
}

void MainWindow::template_changed() {
    const QString id = cmb_template->currentData().toString();
    // With no current entry the id is empty, and the stored setting is left alone. The output is
    // rendered in either case, and also when persist fails.
    if (!id.isEmpty()) {
        doc.set_active_template(us(id));
        persist();
    }
    render_output();
}

// ---- output --------------------------------------------------------------------------

Json MainWindow::selected_profiles() const {
    return doc.selected_profiles(selection());
}

void MainWindow::render_output() {
    // Must come before the text is set: setting it emits textChanged, and update_stats would
    // otherwise still count the people of a history entry. From here on the count is the size of
    // the selection.
    shown_history_count_.reset();
    output->setPlainText(qs(model::render_output(selected_profiles(), active_template())));
    update_stats();
}

long long MainWindow::shown_people() const {
    // A stored count wins over the selection: with 4 held there and 2 people selected, the answer
    // is 4. Both the statistics line and new history entries use it.
    return shown_history_count_ ? *shown_history_count_ : static_cast<long long>(selected_ids.size());
}

void MainWindow::update_stats() {
    // Measures the text as it stands in the box, including edits made by hand, as textChanged
    // leads here too. An empty box clears the line rather than showing zeros.
    const QString shown = output->toPlainText();
    if (shown.isEmpty()) {
        lbl_stats->clear();
        return;
    }
    lbl_stats->setText(
        u"%1 人 / %2"_s.arg(QString::number(shown_people()), qs(model::output_stats(us(shown)))));
}

void MainWindow::copy_output() {
    const QString shown = output->toPlainText();
    // Text made only of white space counts as nothing to copy, so the clipboard keeps what it had.
    if (text::is_blank(us(shown))) {
        notify(u"コピーする内容がありません"_s, u"ng"_s);
        return;
    }
    QApplication::clipboard()->setText(shown);
    // The entry goes into the held Document, which is saved as a whole; an
    // entry that cannot be written is taken back out again. The text is on
    // the clipboard either way: a history entry is not worth a message.
    const document::Change entry = doc.add_history(us(shown), shown_people());
    // An empty change altered nothing, so there is nothing to save or take back.
    if (!entry.empty()) {
        // Stays false both when saving is not allowed and when save throws, so either way the
        // inverse change below removes the entry. The busy cursor lives inside the try block and
        // ends with it, also on an exception.
        bool saved = false;
        if (doc.saving() == document::Saving::Allowed) {
            try {
                const BusyCursor busy;
                doc.save();
                saved = true;
            } catch (const std::exception&) {
            }
        }
        if (!saved)
            doc.apply(entry.inverse());
    }
    notify(u"コピーしました"_s, u"ok"_s);
}

// ---- groups -----------------------------------------------------------------------------

void MainWindow::refresh_groups() {
    {
        const QSignalBlocker blocker(cmb_group);
        // The group the user has chosen stays chosen through a refill (after
        // a deletion or a reload), so that "呼び出す" calls what is shown.
        const QString chosen = cmb_group->currentData().toString();
        cmb_group->clear();
        for (const Json& g : groups())
            cmb_group->addItem(name_or_untitled(g), id_of(g));
        // The placeholder carries an empty id, so the next refill does not take it for a group the
        // user had chosen.
        if (cmb_group->count() == 0)
            cmb_group->addItem(u"（まだありません）"_s, QString());
        // If the former group is gone, the index is left alone, and the first entry added stays
        // the current one.
        if (const int at = chosen.isEmpty() ? -1 : cmb_group->findData(chosen); at >= 0)
            cmb_group->setCurrentIndex(at);
    }
    // Asked of the groups themselves, as the chooser's count is at least 1 because of the
    // placeholder.
    const bool any = !groups().empty();
    btn_group_load->setEnabled(any);
    btn_group_delete->setEnabled(any);
}

namespace {
QString group_name(const Json& g) {
    const auto it = g.find("name");
    return it == g.end() ? QString() : qs(text::text_of(*it));
}
} // namespace

void MainWindow::load_group() {
    const auto group = doc.resolve_group(us(cmb_group->currentData().toString()));
    if (!group)
        return;
    // The group replaces the selection instead of adding to it, and only after it has been
    // resolved, so a failed lookup leaves the selection as it was. The ids are taken in the
    // group's order, a repeated one only once.
    selected_ids.clear();
    for (const Json& p : group->profiles) {
        const QString id = id_of(p);
        if (!selected_ids.contains(id))
            selected_ids.append(id);
    }
    sync_card_marks();
    refresh_selected();
    QString message = u"「%1」を呼び出しました"_s.arg(qs(group->name));
    // This note is formatted separately and then appended, so a percent sign in the group's name
    // cannot disturb its count.
    if (group->skipped > 0)
        message += u"（消された人 %1 件は飛ばしました）"_s.arg(group->skipped);
    notify(message, u"ok"_s);
}

void MainWindow::save_group() {
    if (selected_ids.isEmpty()) {
        notify(u"先に人を選んでください"_s, u"ng"_s);
        return;
    }
    const std::optional<QString> answer =
        prompter().get_text(this, u"組み合わせを保存"_s, u"名前を付けてください（例：木曜コラボ）:"_s);
    if (!answer)
        return;
    // Trimmed before the test, so a name of spaces alone is treated like a cancelled dialog, and
    // the stored name has no blanks around it.
    const std::string name = text::trim(us(*answer));
    if (name.empty())
        return;
    doc.save_group(name, selection());
    if (!persist())
        return;
    // The chooser has to be refilled first; only then does it hold the new group, which is looked
    // up by name and made current for "呼び出す".
    refresh_groups();
    if (const int at = cmb_group->findText(qs(name), Qt::MatchExactly); at >= 0)
        cmb_group->setCurrentIndex(at);
    notify(u"組み合わせ「%1」を保存しました"_s.arg(qs(name)), u"ok"_s);
}

void MainWindow::delete_group() {
    const std::string id = us(cmb_group->currentData().toString());
    // The pointer refers to the Document's own record, so the name is read for the question before
    // the deletion; afterwards only the copied id is used.
    const Json* group = doc.find_group(id);
    if (!group)
        return;
    if (!prompter().question(
            this, u"削除の確認"_s,
            u"組み合わせ「%1」を削除しますか？\n（登録した人は消えません）"_s.arg(group_name(*group))))
        return;
    doc.delete_group(id);
    if (!persist())
        return;
    // The deleted id is no longer found during this refill, so the chooser moves to its first
    // entry, or to the placeholder when that was the last group.
    refresh_groups();
    notify(u"組み合わせを削除しました"_s, u"ok"_s);
}

} // namespace mf::gui
