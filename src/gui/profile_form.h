#pragma once
// The panel "① 登録 / 編集": entering, editing and deleting people.
#include "base/json.h"
#include "core/document.h"
#include "gui/widgets.h"

#include <QFrame>
#include <QString>

#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace mf::gui {

class LinkRow;
struct PanelDensity;

class ProfileForm : public QFrame {
    Q_OBJECT
public:
    // Clears itself when the person it edits leaves the Document.
    ProfileForm(const document::Document& doc, QWidget* parent = nullptr);

    // The profile the fields describe, with the id of the person edited.
    Json form_profile() const;
    // The id of the person being edited; empty for a new one.
    const QString& editing_id() const { return editing_id_; }
    const std::vector<LinkRow*>& link_rows() const { return link_rows_; }
    void set_density(const PanelDensity& density);

    void clear_form(bool silent = false);
    void start_edit(const QString& id);
    // Asks for the fields to be saved (save_requested), as the button does.
    void save_profile();
    // Whether saving is on (the button is enabled).
    bool may_save() const;
    // After the fields were saved: emptied, ready for the next person.
    void saved();
    // Where a first entry starts: the full-name field.
    void focus_name();
    // Asks for a person to be deleted (delete_requested).
    void delete_profile(const QString& id);
    LinkRow* add_link_row(const QString& link_label = {}, const QString& url = {});
    void remove_link_row(LinkRow* row);
    void commit_link_url(LinkRow* row);
    void commit_stream();
    void commit_x();
    // Off while the Document cannot be saved.
    void set_saving_allowed(bool allowed);

signals:
    void save_requested(const mf::Json& profile, const QString& editing_id);
    void delete_requested(const QString& id);
    void notice(const QString& text, mf::gui::Tone tone);

private:
    void build();
    std::vector<QWidget*> field_chain() const;
    void enter_in(QWidget* field);
    void set_tab_order();
    void follow(document::Parts parts);

    const document::Document& doc_;
    QString editing_id_;
    std::vector<LinkRow*> link_rows_;
    QVBoxLayout* layout_ = nullptr;

    QLineEdit* ed_name_ = nullptr;
    QLineEdit* ed_reading_ = nullptr;
    QLineEdit* ed_nick_ = nullptr;
    QComboBox* cmb_platform_ = nullptr;
    QLineEdit* ed_stream_ = nullptr;
    QLineEdit* ed_x_ = nullptr;
    QVBoxLayout* link_box_ = nullptr;
    QPushButton* btn_add_link_ = nullptr;
    QPushButton* btn_save_ = nullptr;
    QPushButton* btn_form_clear_ = nullptr;
    QLabel* lbl_edit_state_ = nullptr;
};

} // namespace mf::gui
