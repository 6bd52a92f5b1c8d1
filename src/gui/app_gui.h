#pragma once
// The main window: the selection, the form and every command of the
// program, over the loaded Document that `doc` owns. Its member functions are
// spread over files by concern: app_gui.cpp (frame, menus, persist, notify,
// density), saved_list.cpp (the two card lists and the search),
// selection_actions.cpp (selection, groups and output), profile_form.cpp
// (the form), io_actions.cpp (file and history commands) and
// template_actions.cpp (the template chooser and editor).
#include "base/json.h"
#include "core/document.h"
#include "gui/panel.h"

#include <QHash>
#include <QMainWindow>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QAction;
class QBoxLayout;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSplitter;
class QTimer;
class QVBoxLayout;

namespace mf::gui {

class Aurora;
class ProfileForm;
class CardList;
class LinkRow;
class ProfileCard;
class ReorderList;
class Toast;

inline constexpr int SEARCH_DEBOUNCE_MS = 160;
inline constexpr int WANT_W = 1380;
inline constexpr int WANT_H = 880;
inline constexpr int MIN_W = 1040;
inline constexpr int MIN_H = 660;
inline constexpr int DENSE_BELOW_H = 745;
inline constexpr int LOGO_H = 26;
inline constexpr int START_WARNING_DELAY_MS = 300;

// The wait cursor for exactly as long as a load, save or copy may block on
// file retries.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// How the window sits on a screen's available area (nothing when there is
// no usable screen): its size, its minimum size and, when it is centred, the
// top left corner of its frame.
struct ScreenFit {
    QSize size;
    QSize minimum;
    std::optional<QPoint> top_left;
};
// `frame` is the size of the window with its decorations (the same as the
// size before the window was first shown).
ScreenFit fit_for(const std::optional<QRect>& available, const std::optional<QSize>& frame = std::nullopt);

// Runs the import dialog over a parent: the summary when it imported,
// nothing when it was closed. Tests install their own in place of the modal
// dialog.
using ImportRunner = std::function<std::optional<QString>(QWidget* parent)>;
ImportRunner set_import_runner(ImportRunner runner); // empty restores the dialog; returns the previous

class MainWindow : public QMainWindow, public PanelHost {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    enum class Density { Undecided, Normal, Dense };

    // ---- state ------------------------------------------------------------
    // The loaded Document: every change to the data goes through it.
    document::Document doc;
    QStringList selected_ids;
    CardList* saved_list = nullptr;
    CardList* result_list = nullptr;
    std::vector<QBoxLayout*> panel_layouts;
    std::vector<QWidget*> density_hints;
    Density density = Density::Undecided;
    // The backdrop height that the panels need in the normal density, as
    // last measured while it applied (0 before the first measurement).
    int normal_need_h = 0;
    Toast* toast = nullptr;
    QTimer* search_timer = nullptr;

    // Views into `doc`.
    const Json& profiles() const { return doc.profiles(); }
    const Json& groups() const { return doc.groups(); }
    const Json& settings() const { return doc.settings(); }
    // The selection as the document's helpers take it.
    std::vector<std::string> selection() const;
    QSet<QString> chosen_ids() const;

    // ---- frame (app_gui.cpp) ------------------------------------------------
    void notify(const QString& text, const QString& tone = QStringLiteral("info")) override;
    bool persist() override;
    void update_readonly_badge();
    // Loads the Document again through the store. While it is the blank
    // stand-in of a load that could not read data.json, nothing is saved.
    void load_doc();
    bool holds_unread_stand_in() const { return doc.holds_stand_in(); }
    void fit_to(const std::optional<QRect>& available);
    void apply_density();

    // ---- saved list and search (saved_list.cpp) -----------------------------
    void refresh_saved();
    void refresh_results();
    void clear_search();
    void sort_changed();

    // ---- selection, groups and output (selection_actions.cpp) ----------------
    void set_selected(const QString& id, bool on);
    void toggle_selected(const QString& id);
    void deselect_all();
    void remove_current();
    void move_selected(int from, int to);
    void refresh_selected();
    void sync_card_marks();
    void search_enter();
    void select_all_results();
    void refresh_all() override;
    Json all_templates() const;
    Json user_templates() const;
    Json active_template() const;
    void refresh_groups();
    void refresh_templates();
    void render_output();
    void update_stats();
    // How many people the text in the output box is for: the selection's, or
    // the entry's after a history entry was brought back.
    long long shown_people() const;
    void copy_output();
    void load_group();
    void save_group();
    void delete_group();

    // ---- file and history commands (io_actions.cpp) ---------------------------
    void open_import();
    void reload_data();
    void export_backup();
    void export_csv();
    void show_history();
    void clear_history();
    void open_data_dir();
    void show_help();
    void show_about();
    QString _ask_save_path(const QString& title, const QString& proposed, const QString& filter);
    // Keeps only the selected ids whose person still exists.
    void drop_missing_selection();

    // ---- template commands (selection_actions.cpp) ------------------------------
    Json selected_profiles() const;
    void edit_template();
    void store_template(const Json& result);
    void template_changed();

    // ---- widgets --------------------------------------------------------------
    Aurora* root = nullptr;
    QVBoxLayout* outer_layout = nullptr;
    QLabel* lbl_logo = nullptr;
    QLabel* lbl_title = nullptr;
    QLabel* lbl_offline = nullptr;
    QLabel* lbl_readonly = nullptr;
    QLabel* lbl_path = nullptr;
    QSplitter* splitter = nullptr;
    QScrollArea* panel_scroll = nullptr;
    ProfileForm* form_panel = nullptr;
    QFrame* saved_panel = nullptr;
    QFrame* output_panel = nullptr;

    QLabel* lbl_saved_count = nullptr;
    QComboBox* cmb_sort = nullptr;
    QLineEdit* ed_search = nullptr;
    QPushButton* btn_search_clear = nullptr;
    QLabel* lbl_search_hint = nullptr;

    QPushButton* btn_select_all = nullptr;
    QPushButton* btn_deselect_all = nullptr;
    QLabel* lbl_count = nullptr;
    ReorderList* list_selected = nullptr;
    QPushButton* btn_remove_one = nullptr;
    QComboBox* cmb_group = nullptr;
    QPushButton* btn_group_load = nullptr;
    QPushButton* btn_group_save = nullptr;
    QPushButton* btn_group_delete = nullptr;
    QComboBox* cmb_template = nullptr;
    QPushButton* btn_edit_template = nullptr;
    QPlainTextEdit* output = nullptr;
    QPushButton* btn_copy = nullptr;
    QLabel* lbl_stats = nullptr;

    QAction* act_import = nullptr;
    QAction* act_reload = nullptr;
    QAction* act_export_backup = nullptr;
    QAction* act_export_csv = nullptr;
    QAction* act_history = nullptr;
    QAction* act_clear_history = nullptr;
    QAction* act_open_data_dir = nullptr;
    QAction* act_quit = nullptr;
    QAction* act_help = nullptr;
    QAction* act_about = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::pair<QFrame*, QVBoxLayout*> _panel(const QString& title, const QString& tone = QStringLiteral("a"),
                                            bool lead = false);
    void _build_menus();
    void _build_ui();
    QBoxLayout* _build_header();
    QLabel* _logo_mark();
    QFrame* _build_saved_panel();
    void _build_search_area(QVBoxLayout* panel);
    void _build_selection_area(QVBoxLayout* panel);
    void connect_cards(CardList* list);
    void _show_start_warning(const QString& text);
    void export_to(bool csv);

    // Set while the output box shows a text brought back from the history.
    std::optional<long long> shown_history_count_;
};

} // namespace mf::gui
