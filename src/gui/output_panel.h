#pragma once
// The template chooser, the description text made for the selection, its
// statistics and copying, at the bottom of the panel "③ 検索・選択・出力".
#include "base/json.h"
#include "core/document.h"
#include "gui/card_list.h"
#include "gui/widgets.h"

#include <QString>
#include <QWidget>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mf::model {
enum class Site;
} // namespace mf::model

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace mf {
class LatestWorker;
} // namespace mf

namespace mf::gui {

struct PanelDensity;

namespace detail {
struct MadeText; // a text made away from the window's thread, and its count
struct Outbox;   // where that work leaves it
} // namespace detail

// A render for more than this many people is made in a thread of its own,
// so that the window keeps answering meanwhile; smaller ones at once.
inline constexpr std::size_t RENDER_AWAY_FROM = 300;
// A text goes into the box by pieces of about this many characters, one per
// pass of the event loop, where more than that changes: the box lays out
// about thirty thousand characters in 6 ms.
inline constexpr int FILL_CHUNK = 32768;

class OutputPanel : public QWidget {
    Q_OBJECT
public:
    // Shows the text made for the selected people with the active template,
    // and makes it again whenever either changes.
    OutputPanel(const document::Document& doc, const Selection& chosen, QWidget* parent = nullptr);
    ~OutputPanel() override;

    QPlainTextEdit* output() const { return output_; }
    void set_density(const PanelDensity& density);
    // How much taller than its least height the panel wants to be: the box
    // with ten lines.
    int wanted_growth(int lines = 10) const;

    // The template the chooser shows.
    Json active_template() const;
    // Fills the chooser again from the Document, then renders.
    void refresh_templates();
    // Shows the text made for the selected people. Many people are rendered
    // away from the window and go into the box by pieces; until then the box
    // keeps its former text (`settled` tells).
    void render();
    // Whether the box holds the last render (or the text shown after it).
    bool settled() const;
    // Waits for a render still being made and puts the rest of a text into
    // the box, so that it holds the last render.
    void settle();
    // Shows a text brought back from the history, for the people of its
    // entry (unknown when nothing).
    void show_text(const QString& text, std::optional<long long> count);
    // How many people the text in the box is for.
    long long shown_people() const;
    void update_stats();
    // Asks for the box's text to be copied (copy_requested), once the box
    // holds the last render whole.
    void copy_output();

signals:
    void template_chosen(const QString& id);
    void edit_template_requested();
    void copy_requested(const QString& text, long long people);
    void notice(const QString& text, mf::gui::Tone tone);
    // A render made away from the window is waiting in the outbox (emitted
    // from the render's thread; internal).
    void made_ready();
    // The box holds the last render now.
    void output_settled();

private:
    void follow(document::Parts parts);
    // A render made away from the window arrived (or gave up).
    void take_made();
    void show_made(const detail::MadeText& made);
    // Puts a made text into the box. Hand edits are replaced through the
    // box's own undo, so Ctrl+Z there brings them back, and the note says so.
    // Only what differs from the box's text is replaced; a large part goes
    // in by pieces unless asked otherwise.
    enum class Fill { ByPieces, AtOnce };
    void replace_text(const QString& text, Fill how = Fill::ByPieces);
    // Takes out and puts in up to `room` characters' worth of the text.
    void fill_step(qsizetype room);
    void finish_fill();
    void end_fill();
    // The count, the limit's warning and the checks before pasting.
    void show_checks(const detail::MadeText& made, bool empty);
    void show_stats(const QString& stats, bool over, bool empty);
    void use_full_width_brackets();

    const document::Document& doc_;
    const Selection& chosen_;
    QVBoxLayout* layout_ = nullptr;
    long long selected_count_ = 0;
    std::string rendered_template_; // the id of the template of the last render
    // Set while the box shows a text brought back from the history.
    std::optional<long long> shown_history_count_;

    QComboBox* cmb_template_ = nullptr;
    QPushButton* btn_edit_template_ = nullptr;
    QPlainTextEdit* output_ = nullptr;
    QLabel* lbl_remade_ = nullptr;
    QString made_;          // the text last put into the box, as the box holds it
    bool typed_ = false;    // the user changed the box's text since
    bool applying_ = false; // the box changes because of a render
    QPushButton* btn_copy_ = nullptr;
    QLabel* lbl_stats_ = nullptr;
    QLabel* lbl_paste_warn_ = nullptr;
    QPushButton* btn_full_width_ = nullptr;
    model::Site site_{}; // of the template the text was made with; YouTube at first

    // Renders away from the window: at most one runs, a newer one makes
    // the older ones give up.
    std::unique_ptr<LatestWorker> worker_; // makes the large renders
    std::shared_ptr<detail::Outbox> outbox_;
    unsigned long long ticket_ = 0; // of the newest render asked for
    bool awaited_ = false;          // that render is being made away

    // A text going into the box by pieces: made_ is the whole, the box
    // holds it up to fill_at_ and from fill_end_ on.
    QTimer* fill_timer_ = nullptr;
    bool filling_ = false;
    bool locked_ = false; // the box was made read-only for a fill
    qsizetype fill_at_ = 0;
    qsizetype fill_end_ = 0;
    qsizetype fill_remove_ = 0; // of the former text, still to take out at fill_at_
};

} // namespace mf::gui
