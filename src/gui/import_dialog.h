#pragma once
// The import dialog: a file or pasted text is read, previewed with the chosen
// treatment of people whose name is already stored, and imported. Every
// preview is a plan against the window's Document that changes nothing;
// only "この内容で取り込む" applies it to the Document and saves it. After
// acceptance the window records applied() and shows result_summary().
#include "base/json.h"
#include "core/document.h"
#include "core/import_data.h"

#include <QDialog>
#include <QLatin1StringView>
#include <QString>

#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRect;
class QScrollArea;

namespace mf::gui {

class ImportDialog : public QDialog {
    Q_OBJECT
public:
    // What a read left to preview and import; each read replaces it.
    enum class Pending { Nothing, Csv, List };

    explicit ImportDialog(document::Document& doc, QWidget* parent = nullptr);

    void open_file();
    // Reads the file at `path` and previews it, as open_file does with the
    // file the user picks.
    void open_path(const QString& path);
    void read_paste();
    void apply_import();

    // The import's summary once an import succeeded, else "".
    const QString& result_summary() const { return result_summary_; }
    // What the import changed in the Document, once it succeeded.
    const document::Change& applied() const { return applied_; }

    // State, read by the tests.
    Pending pending() const { return pending_; }
    const QString& source() const { return source_; }
    // The chosen conflict mode.
    import_data::NameConflict conflict_mode() const;
    // Whether the pending input is a whole Document, whose groups, templates,
    // history and settings may come back with its people.
    bool holds_document() const { return doc_.has_value(); }

    // The steps behind the controls, public so tests can run each alone.
    void take_csv(const std::string& text, const QString& source);
    void take_text(const std::string& text, const QString& source);
    void read_failed(const QString& message);
    // The result line with its tone (theme::TONE_ERROR, or none).
    void set_result(const QString& text, QLatin1StringView tone);
    void preview();
    void show_result(const import_data::ImportResult& result);
    // The plan of the pending input against the Document as it is now.
    import_data::ImportResult plan() const;
    // The preview's lines for a result without an error.
    static QString preview_text(const import_data::ImportResult& result);

protected:
    bool event(QEvent* event) override;

private:
    // Found by their object names (the member names without prefix kind).
    QPushButton* btn_open_ = nullptr;
    QPushButton* btn_paste_ = nullptr;
    QPlainTextEdit* ed_paste_ = nullptr;
    QComboBox* cmb_mode_ = nullptr;
    QCheckBox* chk_restore_ = nullptr; // shown only while a whole Document is pending
    QLabel* lbl_result_ = nullptr;
    QPlainTextEdit* ed_preview_ = nullptr;
    QPushButton* btn_import_ = nullptr;
    QPushButton* btn_close_ = nullptr;

    void build_ui();
    void fit_to_screen();
    QRect available_area() const;
    void fit_height();
    void set_document(std::optional<Json> doc);

    Pending pending_ = Pending::Nothing;
    std::string csv_;
    Json list_ = Json::array();
    QScrollArea* scroll_ = nullptr; // all but the last row
    std::optional<Json> doc_;       // the whole Document the list came from
    QString source_;
    QString picked_path_; // the file last chosen, for the folder to start in next time
    QString result_summary_;
    document::Document& held_;
    document::Change applied_;
};

} // namespace mf::gui
