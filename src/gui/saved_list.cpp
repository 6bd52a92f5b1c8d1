// The saved list with its sort chooser, and the search field with its
// results: both lists of profile cards.
#include "base/text.h"
#include "core/model.h"
#include "gui/app_gui.h"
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

QString id_text(const Json& profile) {
    const auto it = profile.find("id");
    return it == profile.end() ? QString() : qs(text::text_of(*it));
}

// Same widgets as a card built for this warning, so a card can be reused
// only for a warning of the same presence.
bool fits(const ProfileCard* card, const QString& warn) {
    return (card->lbl_warn != nullptr) == !warn.isEmpty();
}

void set_if_changed(ElidedLabel* label, const QString& text) {
    if (label && label->full_text() != text)
        label->set_full_text(text);
}

} // namespace

// ---- building ----------------------------------------------------------------

void MainWindow::_make_scroll_list(CardList& list) {
    list.scroll = new QScrollArea;
    list.scroll->setWidgetResizable(true);
    list.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list.body = new QWidget;
    list.layout = new QVBoxLayout(list.body);
    list.layout->setContentsMargins(0, 0, 6, 0);
    list.layout->setSpacing(6);
    list.layout->addStretch(1);
    list.scroll->setWidget(list.body);
}

QFrame* MainWindow::_build_saved_panel() {
    auto [frame, lay] = _panel(u"② 保存済みデータ"_s, u"b"_s);
    auto* top = new QHBoxLayout;
    lbl_saved_count = label(u"0 件"_s, u"dim"_s);
    top->addWidget(lbl_saved_count);
    top->addStretch(1);
    top->addWidget(label(u"並び順"_s, u"micro"_s));
    cmb_sort = new QComboBox;
    for (const auto& mode : model::SORT_MODES)
        cmb_sort->addItem(qs(mode.label), qs(mode.key));
    top->addWidget(cmb_sort);
    lay->addLayout(top);

    _make_scroll_list(saved_list);
    lay->addWidget(saved_list.scroll, 1);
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

    _make_scroll_list(result_list);
    result_list.scroll->setMinimumHeight(96);
    panel->addWidget(result_list.scroll, 2);

    connect(ed_search, &QLineEdit::textChanged, search_timer, qOverload<>(&QTimer::start));
    connect(btn_search_clear, &QPushButton::clicked, this, &MainWindow::clear_search);
    connect(ed_search, &QLineEdit::returnPressed, this, &MainWindow::search_enter);
}

// ---- cards --------------------------------------------------------------------

ProfileCard* MainWindow::_new_card(CardList& list, const Json& profile, bool selected, const QString& warn) {
    auto* card = new ProfileCard(profile, selected, warn, list.body);
    _connect_card(card);
    return card;
}

void MainWindow::_connect_card(ProfileCard* card) {
    // The card reports its current profile id, so a reused card needs no
    // new connections. The form's handlers join the edit and delete requests.
    connect(card, &ProfileCard::toggled, this, &MainWindow::toggle_selected);
    connect(card, &ProfileCard::edit_requested, this, &MainWindow::start_edit);
    connect(card, &ProfileCard::delete_requested, this, &MainWindow::delete_profile);
}

void MainWindow::_fill_cards(CardList& list, const Json& shown, const QString& empty_text) {
    QVBoxLayout* lay = list.layout;
    list.cards.clear();

    // Notes go; cards wait to be reused. The final stretch stays.
    std::vector<ProfileCard*> pool;
    for (int i = lay->count() - 1; i >= 0; --i) {
        QWidget* w = lay->itemAt(i)->widget();
        if (!w)
            continue;
        if (auto* card = qobject_cast<ProfileCard*>(w)) {
            pool.push_back(card);
            continue;
        }
        delete lay->takeAt(i);
        w->setParent(nullptr);
        w->deleteLater();
    }
    std::reverse(pool.begin(), pool.end());
    pool.insert(pool.end(), list.spares.begin(), list.spares.end());
    list.spares.clear();

    struct Want {
        const Json* profile;
        QString id;
        QString warn;
        bool selected;
        ProfileCard* card;
    };
    std::vector<Want> wants;
    if (shown.is_array() && !shown.empty()) {
        const Json& all = profiles();
        const model::DuplicateIndex index = model::duplicate_index(all);
        const QSet<QString> chosen(selected_ids.cbegin(), selected_ids.cend());
        const std::size_t n = std::min<std::size_t>(shown.size(), CARD_LIMIT);
        wants.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            const Json& p = shown[i];
            const QString id = id_text(p);
            const auto hits = model::duplicate_hits(p, all, us(id), &index);
            const QString warn = hits.empty()
                                     ? QString()
                                     : u"⚠ 同じ人がもう1件あります（"_s + qs(hits.front().reason) + u"）"_s;
            wants.push_back({&p, id, warn, chosen.contains(id), nullptr});
        }
    }

    // The card that showed the same person first, then any card of the same
    // shape; what is left over becomes a spare.
    std::vector<bool> used(pool.size(), false);
    QHash<QString, std::size_t> by_id;
    for (std::size_t i = pool.size(); i-- > 0;)
        by_id.insert(pool[i]->profile_id, i); // a shown card wins over a spare that showed the same id
    for (Want& w : wants) {
        const auto it = by_id.constFind(w.id);
        if (it != by_id.cend() && !used[*it] && fits(pool[*it], w.warn)) {
            used[*it] = true;
            w.card = pool[*it];
        }
    }
    std::size_t next_plain = 0;
    std::size_t next_warned = 0;
    const auto take = [&](bool warned) -> ProfileCard* {
        std::size_t& next = warned ? next_warned : next_plain;
        for (; next < pool.size(); ++next) {
            if (!used[next] && (pool[next]->lbl_warn != nullptr) == warned) {
                used[next] = true;
                return pool[next];
            }
        }
        return nullptr;
    };
    for (Want& w : wants)
        if (!w.card)
            w.card = take(!w.warn.isEmpty());
    for (std::size_t i = 0; i < pool.size(); ++i) {
        if (used[i])
            continue;
        lay->removeWidget(pool[i]);
        pool[i]->hide();
        list.spares.push_back(pool[i]);
    }

    if (wants.empty()) {
        lay->insertWidget(0, label(empty_text, u"dim"_s));
        return;
    }

    for (std::size_t i = 0; i < wants.size(); ++i) {
        Want& w = wants[i];
        const int at = static_cast<int>(i);
        if (w.card) {
            ProfileCard* c = w.card;
            c->profile_id = w.id;
            set_if_changed(c->lbl_name, qs(model::display_name(*w.profile)));
            set_if_changed(c->lbl_sub, qs(model::summary_line(*w.profile)));
            set_if_changed(c->lbl_warn, w.warn);
            if (c->property("sel").toString() != (w.selected ? u"true"_s : u"false"_s))
                c->set_selected_state(w.selected);
            if (lay->itemAt(at)->widget() != c) {
                lay->removeWidget(c);
                lay->insertWidget(at, c);
            }
            if (c->isHidden())
                c->show();
        } else {
            w.card = _new_card(list, *w.profile, w.selected, w.warn);
            lay->insertWidget(at, w.card);
            w.card->show();
        }
        list.cards.insert(w.id, w.card);
    }
    if (shown.size() > wants.size()) {
        const auto rest = static_cast<long long>(shown.size() - wants.size());
        lay->insertWidget(static_cast<int>(wants.size()),
                          label(u"…ほか %1 件（上の検索で絞ると出ます）"_s.arg(rest), u"dim"_s));
    }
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
    _fill_cards(saved_list, ordered, u"保存したデータはここに並びます。左の欄から登録してください。"_s);
    lbl_saved_count->setText(u"%1 件"_s.arg(static_cast<long long>(profiles().size())));
}

void MainWindow::refresh_results() {
    search_timer->stop();
    const std::string query = us(ed_search->text());
    if (text::is_blank(query)) {
        // Finds nothing; and the program's start need not wait for folding.
        _fill_cards(result_list, Json::array(),
                    u"検索していません。上の欄に名前かニックネームを入れてください。"_s);
        return;
    }
    const Json hits = model::sorted_profiles(model::search(profiles(), query), "name");
    _fill_cards(result_list, hits, u"見つかりませんでした。"_s);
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
