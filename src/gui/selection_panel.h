#pragma once
// The selected people in order, with the saved groups ("組み合わせ"), in the
// middle of the panel "③ 検索・選択・出力". It shows the window's selection
// and asks for every change of it by a signal.
#include "base/json.h"
#include "core/document.h"
#include "gui/card_list.h"

#include <QString>
#include <QWidget>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace mf::gui {

struct PanelDensity;
class ReorderList;

class SelectionPanel : public QWidget {
    Q_OBJECT
public:
    // Follows the selection (its rows), and the Document (the names in the
    // rows, the groups in the chooser).
    SelectionPanel(const document::Document& doc, const Selection& chosen, QWidget* parent = nullptr);

    ReorderList* list() const { return list_selected_; }
    void set_density(const PanelDensity& density);
    // How much taller than its least height the panel wants to be: the
    // selected list with four rows.
    int wanted_growth() const;

    // The rows and the count again.
    void refresh();
    void refresh_groups();
    // Shows the group of that name in the chooser.
    void show_group(const QString& name);

    // What the buttons ask for, also for a caller without a click.
    void load_group() { emit group_load_requested(current_group()); }
    void save_group() { emit group_save_requested(); }
    void delete_group() { emit group_delete_requested(current_group()); }
    // Asks for a move; the moved row stays the current one.
    void move_selected(int from, int to);

signals:
    void select_all_requested();
    void deselect_all_requested();
    // Take one person out of the selection (an empty id: none was chosen).
    void remove_requested(const QString& id);
    void move_requested(int from, int to);
    void group_load_requested(const QString& id);
    void group_save_requested();
    void group_delete_requested(const QString& id);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QString current_group() const;
    void follow(document::Parts parts);
    // The group row, and the group buttons beside it or below it.
    void place_group_buttons();

    const document::Document& doc_;
    const Selection& chosen_;

    QVBoxLayout* section_ = nullptr;
    QPushButton* btn_select_all_ = nullptr;
    QPushButton* btn_deselect_all_ = nullptr;
    QLabel* lbl_count_ = nullptr;
    ReorderList* list_selected_ = nullptr;
    QLabel* lbl_selected_hint_ = nullptr; // how to reorder; given up on a short screen
    QLabel* lbl_group_ = nullptr;         // the chooser's caption; may give way on a short screen
    bool short_screen_ = false;
    QPushButton* btn_remove_one_ = nullptr;
    QComboBox* cmb_group_ = nullptr;
    QPushButton* btn_group_load_ = nullptr;
    QPushButton* btn_group_save_ = nullptr;
    QPushButton* btn_group_delete_ = nullptr;
    QHBoxLayout* group_row_ = nullptr;
    QWidget* group_buttons_ = nullptr;
};

} // namespace mf::gui
