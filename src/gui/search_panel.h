#pragma once
// The search field with its results, at the top of the panel "③ 検索・選択・出力".
// The lead panel's parts lay their widgets into its one layout, so that Qt
// shares the panel's height between the three lists as one column.
#include "gui/card_list.h"

#include <QObject>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace mf::document {
class Document;
}

namespace mf::gui {

inline constexpr int SEARCH_DEBOUNCE_MS = 160;

class SearchPanel : public QObject {
    Q_OBJECT
public:
    // Adds its rows to `lay` (the lead panel's layout, whose widget owns
    // them); `chosen` tells which people are selected, for the cards' marks.
    SearchPanel(const document::Document& doc, std::function<const Selection&()> chosen, QVBoxLayout* lay);

    CardList* cards() const { return list_; }
    QString query() const;
    // The line under the field, which the dense layout leaves out.
    QWidget* hint() const;

    // Shows the hits of the query now, sorted by name.
    void refresh();
    // Empties the field and the results.
    void clear_search();
    void focus_search();

signals:
    // Enter in the search field.
    void entered();

private:
    const document::Document& doc_;
    std::function<const Selection&()> chosen_;
    QLineEdit* ed_search_ = nullptr;
    QPushButton* btn_search_clear_ = nullptr;
    QLabel* lbl_search_hint_ = nullptr;
    CardList* list_ = nullptr;
    QTimer* search_timer_ = nullptr;
};

} // namespace mf::gui
