#pragma once
// The search field with its results, at the top of the panel "③ 検索・選択・出力".
#include "core/document.h"
#include "gui/card_list.h"

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace mf::gui {

struct PanelDensity;

inline constexpr int SEARCH_DEBOUNCE_MS = 160;

class SearchPanel : public QWidget {
    Q_OBJECT
public:
    // `chosen` tells which people are selected, for the cards' marks; the
    // hits follow the Document and the marks the selection.
    SearchPanel(const document::Document& doc, const Selection& chosen, QWidget* parent = nullptr);

    CardList* cards() const { return list_; }
    QString query() const;
    // The dense layout leaves out the line under the field.
    void set_density(const PanelDensity& density);

    // Shows the hits of the query now, sorted by name.
    void refresh();
    // Empties the field and the results.
    void clear_search();
    void focus_search();
    // How much the results must grow beyond their least height to show one
    // whole card.
    int card_growth() const;
    // The focus to the field after a change of the window's: the field's
    // own typing is no longer taken back, so Ctrl+Z reaches that change.
    void focus_after_change();

signals:
    // Enter in the search field, with the query.
    void entered(const QString& query);

private:
    const document::Document& doc_;
    const Selection& chosen_;
    QVBoxLayout* layout_ = nullptr;
    QLineEdit* ed_search_ = nullptr;
    QPushButton* btn_search_clear_ = nullptr;
    QLabel* lbl_search_hint_ = nullptr;
    CardList* list_ = nullptr;
    QTimer* search_timer_ = nullptr;
};

} // namespace mf::gui
