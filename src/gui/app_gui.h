#pragma once
// The main window: the frame (header, menus, the density of the layout,
// notices) around the panels, and the wiring from what the panels ask for to
// the commands. It owns the loaded Document (`document()`) and the selection
// (`selection()`), which the panels follow by their signals. The panels are
// profile_form (① 登録 / 編集), saved_list_panel (② 保存済みデータ) and, in
// the lead panel ③, search_panel, selection_panel and output_panel; the
// commands are in commands, file_commands and template_commands.
#include "base/json.h"
#include "core/document.h"
#include "core/selection.h"
#include "gui/busy_cursor.h"
#include "gui/commands.h"
#include "gui/file_commands.h"
#include "gui/panel.h"

#include <QMainWindow>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QEvent;
class QBoxLayout;
class QLabel;
class QScrollArea;
class QSplitter;
class QVBoxLayout;

namespace mf::gui {

class Aurora;
class CardList;
class OutputPanel;
class ProfileForm;
class SaveWatch;
class SavedListPanel;
class SearchPanel;
class SelectionPanel;
class Toast;
class UndoHistory;

inline constexpr int WANT_W = 1380;
inline constexpr int WANT_H = 880;
inline constexpr int MIN_W = 1040;
inline constexpr int MIN_H = 660;
inline constexpr int DENSE_BELOW_H = 745;
inline constexpr int LOGO_H = 26;
inline constexpr int START_WARNING_DELAY_MS = 300;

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

// Where a remembered window goes on the screens there are now (their
// available areas): the remembered place, made to fit the screen that
// holds the middle of its top edge; nothing when no screen holds it (the
// screen was unplugged, or the desktop got smaller). `saved` is the inside
// of the window; with the decorations' `frame` around it, the whole window,
// title bar included, is kept inside the area, shrunk where it must be.
std::optional<QRect> remembered_place(const QRect& saved, const std::vector<QRect>& screens,
                                      const QMargins& frame = {});
// The inside of a window whose frame (`inside` with `frame` around it) is
// moved, and shrunk where needed, into `area`.
QRect fit_inside(const QRect& inside, const QRect& area, const QMargins& frame = {});

// Heights for the parts of a split of `total` px: each part first gets its
// `least`, the rest goes by what each `wanted` beyond its least. When the
// least heights do not fit, the least heights (the panels then scroll).
QList<int> split_for(const QList<int>& wanted, const QList<int>& least, int total);

// Names of the settings that remember the window's layout.
inline constexpr char SET_WINDOW_GEOMETRY[] = "windowGeometry";
inline constexpr char SET_WINDOW_MAXIMIZED[] = "windowMaximized";
inline constexpr char SET_PANEL_SIZES[] = "panelSizes";
inline constexpr char SET_LEAD_SIZES[] = "leadSizes";

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    // Over data being read already (Document::read_loaded, started before
    // the application, say); held once the window is built.
    explicit MainWindow(std::future<document::Document::Loaded> loading, QWidget* parent = nullptr);
    ~MainWindow() override;

    enum class Density { Undecided, Normal, Dense };

    // The loaded Document: every change to the data goes through it.
    document::Document& document() { return doc_; }
    const document::Document& document() const { return doc_; }
    bool holds_unread_stand_in() const { return doc_.holds_stand_in(); }
    // The people chosen for the output, in order.
    document::Selection& selection() { return selection_; }
    // What the commands work on, over this window.
    CommandContext context();

    // ---- frame ------------------------------------------------------------------
    void notify(const QString& text, Tone tone = Tone::Info);
    // Saves the held Document; false after a refusal or a failure, both shown.
    bool persist();
    // 元に戻す and やり直す over the changes made in this window.
    UndoHistory& undo_history() { return *undo_; }
    void update_readonly_badge();
    // Loads the Document again through the store. While it is the blank
    // stand-in of a load that could not read data.json, nothing is saved.
    void load_doc();
    // Holds what a load read, and brings the window up to date with it.
    void adopt_doc(document::Document::Loaded loaded);
    void fit_to(const std::optional<QRect>& available);
    void apply_density();
    Density density() const { return density_; }
    // The backdrop height that the panels need in the normal density, as
    // last measured while it applied (0 before the first measurement).
    int normal_need_h() const { return normal_need_h_; }

    // ---- commands across panels ----------------------------------------------------
    void delete_profile(const QString& id);
    void search_enter(const QString& query);
    void select_all_results();
    void deselect_all();
    void edit_template();
    void store_template(const Json& result);

    // ---- menu commands -------------------------------------------------------------
    void open_import();
    void reload_data();
    void export_backup();
    void export_csv();
    void show_history();
    void clear_history();
    void open_data_dir();
    void show_help();
    void show_about();

    // The window's size, place, maximised state and the splits between the
    // panels, as the settings remember them.
    Json layout_settings() const;
    // Puts them into the settings and saves, when they changed and saving
    // is allowed; a failure only means they are not remembered.
    void remember_layout();

    // ---- what is not on disk, and changes from outside ------------------------
    SaveWatch& save_watch() { return *saves_; }
    // Whether the window may close: with changes not on disk it asks to
    // save and close, close with the changes kept aside in a file, or stay.
    bool settle_before_close();
    // At start: a save that a failed write left behind, and the copies that
    // sync clients left beside data.json, each offered once.
    void offer_at_start();
    void offer_conflict_copies();
    // data.json is compared with what this run last read or wrote (the
    // window came to the front again); what came in is told in one message.
    void check_outside();
    void tell_outside(const document::Incoming& incoming);
    // The end of the desktop session (or SIGTERM, SIGHUP): pending writes
    // are finished and changes not on disk kept aside, without a question.
    void end_of_session();
    // Follows the session manager, the application's end and the signals.
    void follow_session_end();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QVBoxLayout* lead_panel(const QString& title, const QString& tone);
    void build_menus();
    void build_edit_menu();
    // Brings the frame up to date with a change of the Document.
    void follow(document::Parts parts);
    void build_ui();
    QBoxLayout* build_header();
    QLabel* logo_mark();
    void connect_cards(CardList* list);
    void show_start_warning(const QString& text);
    void update_unsaved_badge();
    void take_save_failure(const std::string& why, bool refused, SaveProblem problem);
    void build_shortcuts();
    void restore_layout();
    void share_lead_height();
    // A remembered split made to fit the height the lead panel has now.
    void fit_remembered_lead();
    // The whole window, title bar included, on the screen it opened on.
    void keep_frame_on_screen();
    QMargins frame_margins() const;

    document::Document doc_;
    document::Selection selection_;
    Density density_ = Density::Undecided;
    int normal_need_h_ = 0;
    std::vector<QBoxLayout*> panel_layouts_; // the panels' frames
    Toast* toast_ = nullptr;
    UndoHistory* undo_ = nullptr;

    Aurora* root_ = nullptr;
    QVBoxLayout* outer_layout_ = nullptr;
    QLabel* lbl_readonly_ = nullptr;
    QLabel* lbl_unsaved_ = nullptr;
    SaveWatch* saves_ = nullptr;
    bool session_ended_ = false;
    bool checking_outside_ = false;
    QSplitter* splitter_ = nullptr;
    QSplitter* lead_split_ = nullptr; // search, selection and output, one above the other
    bool lead_sized_ = false;         // the split of the lead panel is set (remembered or shared out)
    std::optional<QList<int>> remembered_lead_; // as remembered, until the user moves the split
    bool shown_once_ = false;
    QScrollArea* panel_scroll_ = nullptr;
    ProfileForm* form_ = nullptr;
    SavedListPanel* saved_ = nullptr;
    SearchPanel* search_ = nullptr;
    SelectionPanel* selection_panel_ = nullptr;
    OutputPanel* output_ = nullptr;
};

} // namespace mf::gui
