#pragma once
// The selected people in order, with the saved groups ("組み合わせ"), in the
// middle of the panel "③ 検索・選択・出力". The selection itself lives here.
#include "base/json.h"
#include "gui/card_list.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace mf::document {
class Document;
}

namespace mf::gui {

class PanelHost;
class ReorderList;

class SelectionPanel : public QObject {
    Q_OBJECT
public:
    // Adds its rows to `lay`, the lead panel's layout, whose widget owns them.
    SelectionPanel(document::Document& doc, PanelHost& host, QVBoxLayout* lay);

    // ---- the selection --------------------------------------------------------
    const QStringList& ids() const { return chosen_.ids(); }
    const Selection& chosen() const { return chosen_; }
    // The selection as the document's helpers take it.
    std::vector<std::string> selection() const;
    // Where the selected people are in the Document, in selection order;
    // an id without a profile is left out.
    std::vector<std::size_t> positions();

    void set_selected(const QString& id, bool on);
    void toggle_selected(const QString& id);
    // Appends the people of `profiles` not selected yet; how many were new.
    int add(const Json& profiles);
    // The same for the Document's people at `positions`.
    int add_at(const std::vector<std::size_t>& positions);
    void set_ids(const QStringList& ids);
    // Takes a person out without showing it yet (a refresh follows).
    void forget(const QString& id) { chosen_.remove(id); }
    // Keeps only the selected ids whose person still exists.
    void drop_missing();
    void remove_current();
    void move_selected(int from, int to);
    // The rows and the count again, then `changed`.
    void refresh();

    ReorderList* list() const { return list_selected_; }

    // ---- groups ------------------------------------------------------------------
    void refresh_groups();
    void load_group();
    void save_group();
    void delete_group();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // The selection (or its order) changed and its rows are shown.
    void changed();
    void select_all_requested();
    void deselect_all_requested();

private:
    // The position of each selected id (nothing for an id without a
    // profile), kept with the ids and the Document's version they were
    // looked up for: after a click only the ids that changed are looked up.
    const std::vector<std::optional<std::size_t>>& found_at();

    document::Document& doc_;
    PanelHost& host_;
    Selection chosen_;
    QStringList found_for_;
    std::vector<std::optional<std::size_t>> found_;
    std::optional<std::uint64_t> found_version_;
    QWidget* owner_ = nullptr; // the lead panel, over which its dialogs open

    QPushButton* btn_select_all_ = nullptr;
    QPushButton* btn_deselect_all_ = nullptr;
    QLabel* lbl_count_ = nullptr;
    ReorderList* list_selected_ = nullptr;
    QPushButton* btn_remove_one_ = nullptr;
    QComboBox* cmb_group_ = nullptr;
    QPushButton* btn_group_load_ = nullptr;
    QPushButton* btn_group_save_ = nullptr;
    QPushButton* btn_group_delete_ = nullptr;
    // The group row, and the group buttons beside it or below it.
    void place_group_buttons();
    QHBoxLayout* group_row_ = nullptr;
    QWidget* group_buttons_ = nullptr;
    QVBoxLayout* section_ = nullptr;
};

} // namespace mf::gui
