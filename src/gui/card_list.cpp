#include "gui/card_list.h"

#include "base/text.h"
#include "core/document.h"
#include "core/model.h"
#include "gui/widgets.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace mf::gui {

using text::qs;

namespace {

// The room right of the cards (for the scroll bar) and between them.
constexpr int RIGHT_MARGIN = 6;
constexpr int SPACING = 6;
// Cards are kept this far above and below the view at least, so that a
// small scroll or Tab to the next card finds it built.
constexpr int MIN_MARGIN = 120;

// Same widgets as a card built for this warning, so a card can be reused
// only for a warning of the same presence.
bool fits(const ProfileCard* card, bool warned) {
    return (card->warn_label() != nullptr) == warned;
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

QString warning_text(const std::string& reason) {
    return reason.empty() ? QString() : u"⚠ 同じ人がもう1件あります（"_s + qs(reason) + u"）"_s;
}

} // namespace

CardList::CardList(QWidget* parent) : QScrollArea(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body_ = new QWidget;
    note_ = label(QString(), u"dim"_s);
    note_->setParent(body_);
    note_->hide();
    setWidget(body_);
}

QStringList CardList::notes() const {
    if (note_->isHidden() || note_->text().isEmpty())
        return {};
    return {note_->text()};
}

void CardList::set_row_state(ProfileCard* card, const Row& row) {
    card->set_profile_id(row.id);
    set_if_changed(card->name_label(), row.name);
    set_if_changed(card->sub_label(), row.sub);
    set_if_changed(card->warn_label(), row.warn);
    if (mark_differs(card, row.selected))
        card->set_selected_state(row.selected);
    else
        card->name_for_readers();
}

void CardList::sync_marks(const Selection& chosen) {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const bool on = chosen.contains(rows_[i].id);
        rows_[i].selected = on;
        if (ProfileCard* c = row_cards_[i]; c && mark_differs(c, on))
            c->set_selected_state(on);
    }
}

ProfileCard* CardList::new_card(bool warned) {
    // The texts and the mark are set by the caller, as for a reused card.
    auto* card = new ProfileCard(Json::object(), false, warned ? u"⚠"_s : QString(), body_);
    // The card reports its current profile id, so a reused card needs no
    // new connections.
    connect(card, &ProfileCard::toggled, this, &CardList::toggled);
    connect(card, &ProfileCard::edit_requested, this, &CardList::edit_requested);
    connect(card, &ProfileCard::delete_requested, this, &CardList::delete_requested);
    return card;
}

ProfileCard* CardList::take_card(std::size_t row, QHash<QString, ProfileCard*>& held) {
    const Row& r = rows_[row];
    const bool warned = !r.warn.isEmpty();
    ProfileCard* card = nullptr;
    // The card that showed the same person first, then a spare of the same
    // shape, then a new one.
    if (const auto it = held.find(r.id); it != held.end() && fits(*it, warned)) {
        card = *it;
        held.erase(it);
    } else {
        for (std::size_t i = spares_.size(); i-- > 0;) {
            if (fits(spares_[i], warned)) {
                card = spares_[i];
                spares_.erase(spares_.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
        if (!card)
            card = new_card(warned);
    }
    set_row_state(card, r);
    return card;
}

void CardList::release(ProfileCard* card) {
    card->hide();
    spares_.push_back(card);
}

int CardList::card_height(ProfileCard* card) const {
    card->ensurePolished();
    const int h = card->hasHeightForWidth()
                      ? card->heightForWidth(std::max(0, viewport()->width() - RIGHT_MARGIN))
                      : card->sizeHint().height();
    return std::clamp(h, card->minimumHeight(), card->maximumHeight());
}

int CardList::one_card_height() {
    return estimate(false) + height() - viewport()->height();
}

int CardList::estimate(bool warned) {
    int& known = warned ? est_warned_ : est_plain_;
    if (known == 0) {
        // Measured on a spare; rows out of view are placed as if their
        // cards were this high until they are built.
        ProfileCard* card = nullptr;
        for (ProfileCard* s : spares_)
            if (fits(s, warned))
                card = s;
        if (!card) {
            card = new_card(warned);
            card->hide();
            spares_.push_back(card);
        }
        known = card_height(card);
    }
    return known;
}

void CardList::fill(const document::Document& doc, const std::vector<std::size_t>& positions,
                    const Selection& chosen, const QString& empty_text) {
    // The cards shown now wait for their people.
    for (std::size_t i = 0; i < row_cards_.size(); ++i) {
        ProfileCard* c = row_cards_[i];
        if (!c)
            continue;
        if (ProfileCard* other = held_.value(rows_[i].id))
            release(other); // the same id twice: one card is enough to keep
        held_.insert(rows_[i].id, c);
    }
    const Json& people = doc.profiles();
    const std::size_t n = std::min<std::size_t>(positions.size(), CARD_LIMIT);
    rows_.clear();
    rows_.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = positions[i];
        if (!people.is_array() || at >= people.size())
            continue;
        const Json& p = people[at];
        Row row;
        row.id = qs(text::field_text(p, "id"));
        row.name = qs(model::display_name(p));
        row.sub = qs(model::summary_line(p));
        row.warn = warning_text(doc.duplicate_reason_at(at));
        row.selected = chosen.contains(row.id);
        rows_.push_back(std::move(row));
    }
    row_cards_.assign(rows_.size(), nullptr);
    heights_.assign(rows_.size(), 0);
    // The card with the keyboard focus goes on showing its person, wherever
    // the row is now: handing the focus on would scroll to the next card.
    if (const QWidget* focus = QApplication::focusWidget()) {
        for (auto it = held_.begin(); it != held_.end(); ++it) {
            if (!(*it)->isAncestorOf(focus))
                continue;
            for (std::size_t i = 0; i < rows_.size(); ++i) {
                if (rows_[i].id == it.key() && fits(*it, !rows_[i].warn.isEmpty())) {
                    row_cards_[i] = *it;
                    set_row_state(*it, rows_[i]);
                    heights_[i] = card_height(*it);
                    held_.erase(it);
                    break;
                }
            }
            break;
        }
    }

    QString note;
    if (rows_.empty())
        note = empty_text;
    else if (positions.size() > rows_.size())
        note = u"…ほか %1 件（上の検索で絞ると出ます）"_s.arg(
            static_cast<long long>(positions.size() - rows_.size()));
    note_->setText(note);
    note_->setVisible(!note.isEmpty());
    // The view stays where it was scrolled to, as far as the new rows reach.
    place();
}

void CardList::place() {
    if (placing_)
        return;
    placing_ = true;
    // A body that grows or shrinks may bring or take the scroll bar, which
    // changes the width and may move the view: placed again then.
    for (int pass = 0; pass < 3; ++pass) {
        const int width = viewport()->width();
        const int card_w = std::max(0, width - RIGHT_MARGIN);
        const int view_h = viewport()->height();
        const int view_top = verticalScrollBar()->value();
        const int margin = std::max(view_h / 2, MIN_MARGIN);
        const int lo = view_top - margin;
        const int hi = view_top + view_h + margin;
        const std::size_t n = rows_.size();
        const auto height_of = [&](std::size_t i) {
            return heights_[i] > 0 ? heights_[i] : estimate(!rows_[i].warn.isEmpty());
        };

        // A card that holds the keyboard focus stays while out of view:
        // hiding it would hand the focus on and scroll back to the next card.
        const QWidget* focus = QApplication::focusWidget();
        const auto keep = [&](const ProfileCard* c) { return focus && c->isAncestorOf(focus); };
        // First the cards that left the view become spares, then the rows
        // in view take cards; a measured card may move the rows below it.
        int y = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const int h = height_of(i);
            if (row_cards_[i] && (y + h <= lo || y >= hi) && !keep(row_cards_[i])) {
                release(row_cards_[i]);
                row_cards_[i] = nullptr;
            }
            y += h + SPACING;
        }
        y = 0;
        cards_.clear();
        QWidget* prev = this;
        for (std::size_t i = 0; i < n; ++i) {
            int h = height_of(i);
            const bool in_view = y + h > lo && y < hi;
            if (in_view && !row_cards_[i]) {
                row_cards_[i] = take_card(i, held_);
                heights_[i] = card_height(row_cards_[i]);
                h = heights_[i];
            } else if (!in_view && row_cards_[i] && !keep(row_cards_[i])) {
                release(row_cards_[i]);
                row_cards_[i] = nullptr;
            }
            if (ProfileCard* c = row_cards_[i]) {
                if (c->geometry() != QRect(0, y, card_w, h))
                    c->setGeometry(0, y, card_w, h);
                if (c->isHidden())
                    c->show();
                cards_.insert(rows_[i].id, c);
                // Tab walks the cards top to bottom, whatever card a row got.
                for (QWidget* b :
                     {static_cast<QWidget*>(c->select_button()), static_cast<QWidget*>(c->edit_button()),
                      static_cast<QWidget*>(c->delete_button())}) {
                    if (prev->nextInFocusChain() != b)
                        QWidget::setTabOrder(prev, b);
                    prev = b;
                }
            }
            y += h + SPACING;
        }
        for (ProfileCard* c : std::as_const(held_))
            release(c);
        held_.clear();

        int bottom = n > 0 ? y - SPACING : 0;
        if (!note_->isHidden()) {
            const int top = n > 0 ? y : 0;
            note_->ensurePolished();
            const int h = note_->sizeHint().height();
            note_->setGeometry(0, top, card_w, h);
            bottom = top + h;
        }
        const QSize size(width, std::max(bottom, view_h));
        if (body_->size() != size)
            body_->resize(size);
        if (viewport()->width() == width && viewport()->height() == view_h &&
            verticalScrollBar()->value() == view_top)
            break;
    }
    placing_ = false;
}

ProfileCard* CardList::show_row(std::size_t row) {
    if (row >= rows_.size())
        return nullptr;
    int y = 0;
    for (std::size_t i = 0; i < row; ++i)
        y += (heights_[i] > 0 ? heights_[i] : estimate(!rows_[i].warn.isEmpty())) + SPACING;
    const int h = heights_[row] > 0 ? heights_[row] : estimate(!rows_[row].warn.isEmpty());
    ensureVisible(0, y + h / 2, 0, h / 2 + 1);
    place();
    return row_cards_[row];
}

void CardList::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    place();
}

void CardList::scrollContentsBy(int dx, int dy) {
    QScrollArea::scrollContentsBy(dx, dy);
    place();
}

bool CardList::event(QEvent* event) {
    const bool done = QScrollArea::event(event);
    const QEvent::Type type = event->type();
    if (type == QEvent::StyleChange || type == QEvent::FontChange || type == QEvent::Show) {
        // Heights measured under another look (or before the window's style
        // reached the cards) no longer hold.
        est_plain_ = 0;
        est_warned_ = 0;
        std::fill(heights_.begin(), heights_.end(), 0);
        for (std::size_t i = 0; i < row_cards_.size(); ++i)
            if (row_cards_[i])
                heights_[i] = card_height(row_cards_[i]);
        place();
    }
    return done;
}

} // namespace mf::gui
