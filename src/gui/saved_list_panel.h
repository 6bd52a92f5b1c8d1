#pragma once
// The panel "② 保存済みデータ": every saved person as a card, in the order
// the sort chooser gives.
#include "gui/card_list.h"

#include <QFrame>
#include <QString>

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace mf::document {
class Document;
}

namespace mf::gui {

class PanelHost;

class SavedListPanel : public QFrame {
    Q_OBJECT
public:
    SavedListPanel(document::Document& doc, PanelHost& host, QWidget* parent = nullptr);

    CardList* cards() const { return list_; }
    QVBoxLayout* panel_layout() const { return layout_; }

    // Shows the Document's people, those in `chosen` marked as selected.
    void refresh(const Selection& chosen);

signals:
    // The sort chooser changed the order; the list is to be shown again.
    void sort_changed();

private:
    void choose_sort();

    document::Document& doc_;
    PanelHost& host_;
    QVBoxLayout* layout_ = nullptr;
    QLabel* lbl_saved_count_ = nullptr;
    QComboBox* cmb_sort_ = nullptr;
    CardList* list_ = nullptr;
};

} // namespace mf::gui
