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

    QListWidget* list_templates;
    QPushButton* btn_new;
    QPushButton* btn_dup;
    QPushButton* btn_up;
    QPushButton* btn_down;
    QPushButton* btn_del;
    QLineEdit* ed_name;
    QComboBox* cmb_preset;
    QComboBox* cmb_target = nullptr; // where the text is pasted
    QPushButton* btn_preset;
    QLabel* lbl_desc;
    QLabel* lbl_lock;
    QPlainTextEdit* ed_header = nullptr;
    QPlainTextEdit* ed_block = nullptr;
    QPlainTextEdit* ed_footer = nullptr;
    QLineEdit* ed_link;
    Chips* chips_global;
    Chips* chips_person;
    Chips* chips_link;
    QLabel* lbl_warn;
    QPlainTextEdit* ed_preview;
    QLabel* lbl_stats;
    QPushButton* btn_help;
    QPushButton* btn_restore;
    QPushButton* btn_ok;
    QPushButton* btn_cancel;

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
};

// Runs the editor modally: an empty map when cancelled, else result_template().
Json edit_template(QWidget* parent, const Json& tpl, const Json& profiles, const Json& templates);
Json open_dialog(QWidget* parent, const Json& tpl, const Json& profiles, const Json& templates);
Json run(QWidget* parent, const Json& tpl, const Json& profiles, const Json& templates);

} // namespace mf::gui::template_dialog
