#pragma once
// A list of profile cards in a scroll area. Up to CARD_LIMIT people are
// listed, but cards exist only for the rows in view and a margin around
// them: scrolling hands the cards that leave the view to the rows that come
// into it, and a fill gives each person the card that already showed them
// where it can. Cards no longer needed stay as hidden spares for later.
#include "base/json.h"
#include "core/selection.h"

#include <QHash>
#include <QScrollArea>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <vector>

class QLabel;

namespace mf::document {
class Document;
}

namespace mf::gui {

class ProfileCard;

// At most this many cards are shown; a note counts the rest.
inline constexpr int CARD_LIMIT = 200;

// The window's selection of people, as ids in the order of choosing.
using Selection = document::Selection;

class CardList : public QScrollArea {
    Q_OBJECT
public:
    explicit CardList(QWidget* parent = nullptr);

    // What one row shows, whether or not its card exists now.
    struct Row {
        QString id;
        QString name;
        QString sub;
        QString warn; // the duplicate warning, empty for none
        bool selected = false;
    };

    // Shows the people of `doc` at `positions` in that order, each selected
    // when its id is in `chosen`, with a warning where it looks like a
    // duplicate of someone else; `empty_text` when there is nobody to show.
    void fill(const document::Document& doc, const std::vector<std::size_t>& positions,
              const Selection& chosen, const QString& empty_text);

    const std::vector<Row>& rows() const { return rows_; }
    // The line under the cards ("…ほか"), or the empty text; none while
    // only cards are shown.
    QStringList notes() const;

    // The cards that exist now (those in view and its margin), by profile
    // id, and the card shown for an id, or nothing.
    const QHash<QString, ProfileCard*>& cards() const { return cards_; }
    ProfileCard* card(const QString& id) const { return cards_.value(id); }
    // Scrolls row `row` into view and returns its card (nothing past the
    // rows).
    ProfileCard* show_row(std::size_t row);
    // Cards no longer shown, hidden.
    const std::vector<ProfileCard*>& spares() const { return spares_; }

    // Every row marked as `chosen` says.
    void sync_marks(const Selection& chosen);

    // The list's height that shows one whole card (without a warning).
    int one_card_height();

signals:
    void toggled(const QString& id);
    void edit_requested(const QString& id);
    void delete_requested(const QString& id);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool event(QEvent* event) override;

private:
    // Gives the rows in view (and a margin) their cards, places them, and
    // sizes the body.
    void place();
    ProfileCard* new_card(bool warned);
    ProfileCard* take_card(std::size_t row, QHash<QString, ProfileCard*>& held);
    void release(ProfileCard* card);
    int card_height(ProfileCard* card) const;
    int estimate(bool warned);
    void set_row_state(ProfileCard* card, const Row& row);

    QWidget* body_ = nullptr;
    QLabel* note_ = nullptr; // under the cards, or alone for the empty text
    std::vector<Row> rows_;
    std::vector<ProfileCard*> row_cards_; // per row, null while out of view
    std::vector<int> heights_;            // per row, measured or 0 for unknown
    int est_plain_ = 0;                   // a card's height without and with a warning
    int est_warned_ = 0;
    bool placing_ = false;
    QHash<QString, ProfileCard*> cards_; // profile id -> card shown
    // The cards of the previous fill, which the next placing gives back to
    // the same people first.
    QHash<QString, ProfileCard*> held_;
    std::vector<ProfileCard*> spares_;
};

} // namespace mf::gui
