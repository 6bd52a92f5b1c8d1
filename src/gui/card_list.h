#pragma once
// A list of profile cards in a scroll area. A fill reuses the cards it
// already has (first the one that showed the same person), keeps the ones
// it does not need as hidden spares for the next fill, and builds new cards
// only when there are none left to reuse.
#include "base/json.h"

#include <QHash>
#include <QScrollArea>
#include <QSet>
#include <QString>

#include <vector>

class QVBoxLayout;

namespace mf::gui {

class ProfileCard;

// At most this many cards are shown; a note counts the rest.
inline constexpr int CARD_LIMIT = 200;

class CardList : public QScrollArea {
    Q_OBJECT
public:
    explicit CardList(QWidget* parent = nullptr);

    // Shows the people of `shown` in their order, each selected when its id
    // is in `chosen`, with a warning where it looks like a duplicate of
    // someone in `all`; `empty_text` when there is nobody to show.
    void fill(const Json& shown, const Json& all, const QSet<QString>& chosen, const QString& empty_text);

    // The card shown for a profile id, or nothing.
    ProfileCard* card(const QString& id) const { return cards_.value(id); }
    const QHash<QString, ProfileCard*>& cards() const { return cards_; }
    // Cards no longer shown, hidden and out of the layout.
    const std::vector<ProfileCard*>& spares() const { return spares_; }

    void set_mark(const QString& id, bool on);
    // Every shown card marked as `chosen` says.
    void sync_marks(const QSet<QString>& chosen);

signals:
    void toggled(const QString& id);
    void edit_requested(const QString& id);
    void delete_requested(const QString& id);

private:
    ProfileCard* new_card(const Json& profile, bool selected, const QString& warn);

    QWidget* body_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    QHash<QString, ProfileCard*> cards_; // profile id -> card shown
    // Kept so that the next fill does not have to build and polish new ones.
    std::vector<ProfileCard*> spares_;
};

} // namespace mf::gui
