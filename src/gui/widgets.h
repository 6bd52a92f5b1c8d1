#pragma once
// The small widget kit the window and the dialogs are made of. Nothing here
// colours itself: the application style sheet selects on the object names
// and on the properties cls, kind, sel and tone set below.
#include "base/json.h"
#include "gui/aurora.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QHBoxLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTimer;

namespace mf::gui {

// Texts of a profile card's buttons.
inline const QString ACT_SELECT = QStringLiteral("選択");
inline const QString ACT_DESELECT = QStringLiteral("解除");
inline const QString ACT_EDIT = QStringLiteral("編集");
inline const QString ACT_DELETE = QStringLiteral("削除");
inline const QString TIP_SELECT = QStringLiteral("この人を概要欄に入れる");
inline const QString TIP_DESELECT = QStringLiteral("この人を概要欄から外す");
inline constexpr int ACTION_H = 25;
inline constexpr int ACTION_PAD = 34;

QPushButton* button(const QString& text, const QString& kind = {}, const QString& tip = {});
// A row of controls with the panels' spacing.
QHBoxLayout* row_layout();
// A group's or template's name as the choosers show it: "名称未設定" when it has none.
QString name_or_untitled(const Json& record);
// Plain text always: a name typed with angle brackets shows as typed.
QLabel* label(const QString& text, const QString& cls = {});
// A label that breaks its lines to the width it gets, so a long note never
// makes its panel wider.
QLabel* wrapped(const QString& text, const QString& cls = {});
// Qt matches property selectors only at polish time.
void restyle(QWidget* w);
// A splitter's handles show the mouse over them by their own hover; the
// hover the style sheet gives the splitter itself would only repaint all
// that is in it each time the mouse comes in or goes out.
QSplitter* splitter(Qt::Orientation orientation);
// A tooltip that shows `text` as written. Qt renders a tooltip as rich text
// when it merely looks like markup, so such texts are escaped and wrapped.
QString plain_tip(const QString& text);

// What one line of a card, a list or a tooltip shows of a text: the text,
// or its first SHOWN_CHARS_MAX UTF-16 units (never half a surrogate pair)
// and "…". Laying out one unbroken line costs Qt far more than its length,
// so a pathological field of millions of characters would hold up every
// card showing it; no line is that wide anyway. Only for showing: the data
// keeps every character.
inline constexpr int SHOWN_CHARS_MAX = 2000;
QString shown_part(const QString& text, int max = SHOWN_CHARS_MAX);

// An editor's text exactly as typed. toPlainText() would turn no-break
// spaces into plain ones, and those matter (a name may hold them, and sites
// fold runs of spaces).
QString raw_text(const QPlainTextEdit* ed);

// A one-line label that cuts its text at the right to the width it gets.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = {}, const QString& cls = {}, QWidget* parent = nullptr);

    const QString& full_text() const { return full_; }
    void set_full_text(const QString& text);
    // Where a text too long is cut: at the right unless told otherwise (a
    // line whose end matters, such as a count after a link, is cut inside).
    void set_elide_mode(Qt::TextElideMode mode);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void apply_elide();
    QString full_;
    QString shown_; // what may be laid out of it
    Qt::TextElideMode mode_ = Qt::ElideRight;
};

ElidedLabel* elided_label(const QString& text, const QString& cls = {});

// A short notice that hides itself: in the parent's bottom-right corner, or
// in the top-right corner of an area of the parent where it hides nothing
// the user is about to press.
// The three tones of a notice.
enum class Tone { Info, Ok, Ng };
// The style sheet's name of a tone ("info", "ok", "ng").
QString tone_key(Tone tone);

class Toast : public QLabel {
    Q_OBJECT
public:
    explicit Toast(QWidget* parent);

    void show_message(const QString& text, Tone tone = Tone::Info, int msec = 2200);
    void reposition();
    // Sits at the top right of `area` (a widget inside the parent), `inset`
    // pixels in from its right edge and 8 below its top.
    void place_over(QWidget* area, int inset = 24);

private:
    QTimer* timer_;
    QPointer<QWidget> area_;
    int inset_ = 24;
};

// The editor row of one further link of a profile.
class LinkRow : public QWidget {
    Q_OBJECT
public:
    explicit LinkRow(const QString& link_label = {}, const QString& url = {}, QWidget* parent = nullptr);

    // {"label", "url"}, both trimmed, either possibly empty.
    Json values() const;

    // The two fields, which the form reads, cleans and chains for Enter.
    QLineEdit* label_field() const { return ed_label_; }
    QLineEdit* url_field() const { return ed_url_; }
    QPushButton* remove_button() const { return btn_remove_; }

signals:
    void removed(mf::gui::LinkRow* row);
    void url_committed(mf::gui::LinkRow* row);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fit_placeholder();

    QLineEdit* ed_label_;
    QLineEdit* ed_url_;
    QPushButton* btn_remove_;
};

// Minimum width of the card buttons, measured once (bold `font`, widest of
// `texts`, plus ACTION_PAD) and then returned whatever is passed.
namespace detail {
int action_width(const QFont& font, const QStringList& texts);
} // namespace detail

// One saved profile: name, summary, an optional warning and three buttons.
// A click on the card outside its buttons toggles the selection.
class ProfileCard : public QFrame {
    Q_OBJECT
public:
    ProfileCard(const Json& profile, bool selected, const QString& warn = {}, QWidget* parent = nullptr);

    void set_selected_state(bool on);
    // What a screen reader says for the card and its buttons, from the
    // shown texts: the person's name and summary, "「name」を選択" and so on.
    void name_for_readers();

    // The person the card stands for; the card lists reuse a card for
    // another person by giving it the id and the texts anew.
    const QString& profile_id() const { return profile_id_; }
    void set_profile_id(const QString& id) { profile_id_ = id; }
    ElidedLabel* name_label() const { return lbl_name_; }
    ElidedLabel* sub_label() const { return lbl_sub_; }
    ElidedLabel* warn_label() const { return lbl_warn_; } // null without a warning
    QPushButton* select_button() const { return btn_sel_; }
    QPushButton* edit_button() const { return btn_edit_; }
    QPushButton* delete_button() const { return btn_del_; }

signals:
    void toggled(const QString& id);
    void edit_requested(const QString& id);
    void delete_requested(const QString& id);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString profile_id_;
    ElidedLabel* lbl_name_;
    ElidedLabel* lbl_sub_;
    ElidedLabel* lbl_warn_ = nullptr;
    QPushButton* btn_sel_;
    QPushButton* btn_edit_;
    QPushButton* btn_del_;
};

// The selected people in order. It never reorders itself: drags and
// Ctrl+Up/Down only report the move, and the owner rebuilds the rows.
//
// Every row is one line (no word wrap, cut at the right), so all rows take
// the height of the first: with sizes of their own, each rebuild would
// measure every row through the style sheet, which made a change of a
// selection of thousands cost a tenth of a second and more.
class ReorderList : public QListWidget {
    Q_OBJECT
public:
    explicit ReorderList(QWidget* parent = nullptr);

    // (identifier, shown text) per row; keeps the current row when it still
    // exists and emits nothing while rebuilding.
    void set_ids(const std::vector<std::pair<QString, QString>>& rows);
    // The same with the texts made only for the rows that are drawn or
    // asked for: `text_of(id, number)` gives the line of a row, where
    // `number` is the one given with the id. Under the same `stamp` as the
    // last time, a row whose id and number stay keeps its line, and only the
    // rows that changed are made again; another stamp makes every line anew.
    using RowText = std::function<QString(const QString& id, int number)>;
    void set_rows(const std::vector<std::pair<QString, int>>& rows, RowText text_of, std::uint64_t stamp);
    QString current_id() const;

signals:
    void reordered(int from, int to);
    void remove_requested(const QString& id);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void on_double_click(QListWidgetItem* item);
    // Runs `change` on the rows without a signal, keeping the current row
    // where it still exists.
    template <class Change> void keep_current(Change change);
    // Replaces every row with `n` rows made by `make(i)`, and tells the view
    // once instead of once for every row.
    template <class Make> void refill(std::size_t n, Make make);
    // Rows made by set_rows under this stamp, or none.
    std::optional<std::uint64_t> stamp_;
};

} // namespace mf::gui
