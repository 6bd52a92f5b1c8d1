#pragma once
// The panel "② 保存済みデータ": every saved person as a card, in the order
// the sort chooser gives.
#include "core/document.h"
#include "gui/card_list.h"

#include <QFrame>
#include <QString>

#include <optional>

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace mf::gui {

struct PanelDensity;

class SavedListPanel : public QFrame {
    Q_OBJECT
public:
    // Shows the Document's people in the order of its setting, those of
    // `chosen` marked, and follows both.
    SavedListPanel(const document::Document& doc, const Selection& chosen, QWidget* parent = nullptr);

    CardList* cards() const { return list_; }
    void set_density(const PanelDensity& density);

    // Shows the Document's people again.
    void refresh();

signals:
    // The user chose another order in the sort chooser.
    void sort_chosen(mf::document::SortOrder order);

private:
    void follow(document::Parts parts);

    const document::Document& doc_;
    const Selection& chosen_;
    std::optional<document::SortOrder> shown_order_; // the order the list is in
    QVBoxLayout* layout_ = nullptr;
    QLabel* lbl_saved_count_ = nullptr;
    QComboBox* cmb_sort_ = nullptr;
    CardList* list_ = nullptr;
};

} // namespace mf::gui
