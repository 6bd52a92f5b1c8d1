#pragma once
// The template chooser, the description text made for the selection, its
// statistics and copying, at the bottom of the panel "③ 検索・選択・出力".
#include "base/json.h"

#include <QObject>
#include <QString>

#include <optional>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace mf::document {
class Document;
}

namespace mf::gui {

class PanelHost;

class OutputPanel : public QObject {
    Q_OBJECT
public:
    // Adds its rows to `lay`, the lead panel's layout, whose widget owns them.
    OutputPanel(document::Document& doc, PanelHost& host, QVBoxLayout* lay);

    QPlainTextEdit* output() const { return output_; }

    // The template the chooser shows.
    Json active_template() const;
    // Fills the chooser again from the Document, then asks for a render.
    void refresh_templates();
    // Shows the text made for `people` (the selected profiles in order),
    // for `count` selected people.
    void render(const Json& people, long long count);
    // Shows a text brought back from the history, for the people of its
    // entry (unknown when nothing).
    void show_text(const QString& text, std::optional<long long> count);
    // How many people the text in the box is for.
    long long shown_people() const;
    void update_stats();
    void copy_output();

signals:
    // The text is to be made again (another template was chosen).
    void render_requested();
    void edit_template_requested();

private:
    void template_changed();
    // Puts a made text into the box. Hand edits are replaced through the
    // box's own undo, so Ctrl+Z there brings them back, and the note says so.
    void replace_text(const QString& text);

    document::Document& doc_;
    PanelHost& host_;
    long long selected_count_ = 0;
    // Set while the box shows a text brought back from the history.
    std::optional<long long> shown_history_count_;

    QComboBox* cmb_template_ = nullptr;
    QPushButton* btn_edit_template_ = nullptr;
    QPlainTextEdit* output_ = nullptr;
    QLabel* lbl_remade_ = nullptr;
    QString made_; // the text last put into the box
    QPushButton* btn_copy_ = nullptr;
    QLabel* lbl_stats_ = nullptr;
};

} // namespace mf::gui
