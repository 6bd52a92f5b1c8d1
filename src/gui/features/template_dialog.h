#pragma once
// The template editor: the built-in templates beside the user's own, with
// name, header, block, footer and link format, placeholder chips, the checks
// and a live preview. It works on copies and never touches the document: on
// "保存" it hands back the template on screen together with the whole new
// list of the user's templates (under "_templates"); on cancel an empty map.
// Cancelling after edits asks first.
#include "base/json.h"

#include <QDialog>
#include <QString>
#include <QWidget>

#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;

namespace mf::gui::template_dialog {

inline const QString NEW_NAME = QStringLiteral("新しい書式");

// One row of placeholder buttons, `per_row` to a row, left-aligned.
class Chips : public QWidget {
    Q_OBJECT
public:
    Chips(const std::vector<std::pair<std::string, std::string>>& rows, int per_row,
          QWidget* parent = nullptr);

    std::vector<QPushButton*> buttons;

signals:
    void picked(const QString& token);
};

class TemplateDialog : public QDialog {
    Q_OBJECT
public:
    struct Entry {
        Json tpl;
        bool builtin = false;
    };

    // profiles: the people of the selection in order (may be empty);
    // templates: the user's templates as stored.
    TemplateDialog(QWidget* parent, const Json& tpl, const Json& profiles, const Json& templates);

    // Called once after acceptance: the template on screen plus "_templates".
    Json result_template();

    // Whether anything was edited since the dialog opened (typing, a new,
    // copied, deleted or moved template). Cancel, Esc and the close box then
    // ask before throwing the edits away.
    bool has_changes() const { return changed_; }
    void reject() override;

    // State, read by the tests.
    const std::vector<Entry>& items() const { return items_; }
    int index() const { return index_; }
    QPlainTextEdit* last_editor() const { return last_editor_; }
    int tail_start() const;

    // The steps behind the controls, named after what they do; public so
    // tests can check each one on its own.
    void build_items(const Json& tpl, const Json& templates);
    void fit_to_screen();
    void refresh_list();
    void select_entry(int i);
    void load_entry();
    Json current_template() const;
    void commit_entry();
    void on_edit();
    void refresh_preview();
    void insert_token(const QString& token, bool link_row, bool whole_text_row = false);
    void on_new();
    void on_duplicate();
    std::string new_id() const;
    std::string unique_name(const std::string& base) const;
    void on_delete();
    void on_move(int step);
    void on_load_preset();
    void on_restore();
    void on_help();
    void accept_edits();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_ui();
    void size_block();
    QWidget* list_panel();
    QWidget* edit_panel();
    void on_list_changed(QListWidgetItem* current);

    Json profiles_;
    std::vector<Entry> items_;
    int index_ = 0;
    QPlainTextEdit* last_editor_ = nullptr;
    bool loading_ = false;
    bool changed_ = false;

    // The controls, found by the tests by their object names (the member's
    // name without the underscore; the preview is "output").
    QListWidget* list_templates_ = nullptr;
    QPushButton* btn_new_ = nullptr;
    QPushButton* btn_dup_ = nullptr;
    QPushButton* btn_up_ = nullptr;
    QPushButton* btn_down_ = nullptr;
    QPushButton* btn_del_ = nullptr;
    QLineEdit* ed_name_ = nullptr;
    QComboBox* cmb_preset_ = nullptr;
    QComboBox* cmb_target_ = nullptr; // where the text is pasted
    QPushButton* btn_preset_ = nullptr;
    QLabel* lbl_desc_ = nullptr;
    QLabel* lbl_lock_ = nullptr;
    QPlainTextEdit* ed_header_ = nullptr;
    QPlainTextEdit* ed_block_ = nullptr;
    QPlainTextEdit* ed_footer_ = nullptr;
    QLineEdit* ed_link_ = nullptr;
    Chips* chips_global_ = nullptr;
    Chips* chips_person_ = nullptr;
    Chips* chips_link_ = nullptr;
    QLabel* lbl_warn_ = nullptr;
    QPlainTextEdit* ed_preview_ = nullptr;
    QLabel* lbl_stats_ = nullptr;
    QPushButton* btn_help_ = nullptr;
    QPushButton* btn_restore_ = nullptr;
    QPushButton* btn_ok_ = nullptr;
    QPushButton* btn_cancel_ = nullptr;
};

// Runs the editor modally: an empty map when cancelled, else result_template().
Json edit_template(QWidget* parent, const Json& tpl, const Json& profiles, const Json& templates);
Json open_dialog(QWidget* parent, const Json& tpl, const Json& profiles, const Json& templates);
Json run(QWidget* parent, const Json& tpl, const Json& profiles, const Json& templates);

} // namespace mf::gui::template_dialog
