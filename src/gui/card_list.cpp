#include "gui/card_list.h"

#include "base/text.h"
#include "core/model.h"
#include "gui/widgets.h"

#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace mf::gui {

using text::qs;
using text::us;

namespace {

// Same widgets as a card built for this warning, so a card can be reused
// only for a warning of the same presence.
bool fits(const ProfileCard* card, const QString& warn) {
    return (card->warn_label() != nullptr) == !warn.isEmpty();
}

void set_if_changed(ElidedLabel* label, const QString& text) {
    if (label && label->full_text() != text)
        label->set_full_text(text);
}

// Whether the card's mark differs from `on` (a card never marked counts as
// differing).
bool mark_differs(const ProfileCard* card, bool on) {
    return card->property("sel").toString() != (on ? u"true"_s : u"false"_s);
}

} // namespace

CardList::CardList(QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body_ = new QWidget;
    layout_ = new QVBoxLayout(body_);
    layout_->setContentsMargins(0, 0, 6, 0);
    layout_->setSpacing(6);
    layout_->addStretch(1);
    setWidget(body_);
}

void CardList::set_mark(const QString& id, bool on) {
    if (ProfileCard* c = cards_.value(id))
        c->set_selected_state(on);
}

void CardList::sync_marks(const QSet<QString>& chosen) {
    for (auto it = cards_.cbegin(); it != cards_.cend(); ++it) {
        const bool on = chosen.contains(it.key());
        if (mark_differs(it.value(), on))
            it.value()->set_selected_state(on);
    }
}

ProfileCard* CardList::new_card(const Json& profile, bool selected, const QString& warn) {
    auto* card = new ProfileCard(profile, selected, warn, body_);
    // The card reports its current profile id, so a reused card needs no
    // new connections.
    connect(card, &ProfileCard::toggled, this, &CardList::toggled);
    connect(card, &ProfileCard::edit_requested, this, &CardList::edit_requested);
    connect(card, &ProfileCard::delete_requested, this, &CardList::delete_requested);
    return card;
}

void CardList::fill(const Json& shown, const Json& all, const QSet<QString>& chosen,
                    const QString& empty_text) {
    QVBoxLayout* lay = layout_;
    cards_.clear();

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
    pool.insert(pool.end(), spares_.begin(), spares_.end());
    spares_.clear();

    struct Want {
        const Json* profile;
        QString id;
        QString warn;
        bool selected;
        ProfileCard* card;
    };
    std::vector<Want> wants;
    if (shown.is_array() && !shown.empty()) {
        const model::DuplicateIndex index = model::duplicate_index(all);
        const std::size_t n = std::min<std::size_t>(shown.size(), CARD_LIMIT);
        wants.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            const Json& p = shown[i];
            const QString id = qs(text::field_text(p, "id"));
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
        by_id.insert(pool[i]->profile_id(), i); // a shown card wins over a spare that showed the same id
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
            if (!used[next] && (pool[next]->warn_label() != nullptr) == warned) {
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
        spares_.push_back(pool[i]);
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
            c->set_profile_id(w.id);
            set_if_changed(c->name_label(), qs(model::display_name(*w.profile)));
            set_if_changed(c->sub_label(), qs(model::summary_line(*w.profile)));
            set_if_changed(c->warn_label(), w.warn);
            if (mark_differs(c, w.selected))
                c->set_selected_state(w.selected);
            if (lay->itemAt(at)->widget() != c) {
                lay->removeWidget(c);
                lay->insertWidget(at, c);
            }
            if (c->isHidden())
                c->show();
        } else {
            w.card = new_card(*w.profile, w.selected, w.warn);
            lay->insertWidget(at, w.card);
            w.card->show();
        }
        cards_.insert(w.id, w.card);
    }
    if (shown.size() > wants.size()) {
        const auto rest = static_cast<long long>(shown.size() - wants.size());
        lay->insertWidget(static_cast<int>(wants.size()),
                          label(u"…ほか %1 件（上の検索で絞ると出ます）"_s.arg(rest), u"dim"_s));
    }
}

} // namespace mf::gui
