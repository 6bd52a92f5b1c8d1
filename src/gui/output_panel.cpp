#include "gui/output_panel.h"

#include "base/text.h"
#include "core/document.h"
#include "core/model.h"
#include "gui/busy_cursor.h"
#include "gui/panel.h"
#include "gui/theme.h"
#include "gui/widgets.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace mf::gui {

using text::qs;
using text::us;

OutputPanel::OutputPanel(document::Document& doc, PanelHost& host, QVBoxLayout* lay)
    : QObject(lay->parentWidget()), doc_(doc), host_(host) {

    auto* template_row = row_layout();
    template_row->addWidget(label(u"概要欄の書式"_s, u"micro"_s));
    cmb_template_ = new QComboBox;
    cmb_template_->setObjectName(u"cmb_template"_s);
    cmb_template_->setMinimumWidth(120);
    // A long template name is cut in the chooser rather than widen the
    // panel past a small window.
    cmb_template_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmb_template_->setMinimumContentsLength(6);
    template_row->addWidget(cmb_template_, 1);
    // Beside the chooser it edits: the output keeps the height of a row.
    btn_edit_template_ = button(u"書式を編集"_s, u"ghost"_s);
    btn_edit_template_->setObjectName(u"btn_edit_template"_s);
    template_row->addWidget(btn_edit_template_);
    lay->addLayout(template_row);

    output_ = new QPlainTextEdit;
    output_->setObjectName(u"output"_s);
    output_->setPlaceholderText(u"ここに、選んだ相手ぶんの概要欄テキストができます"_s);
    output_->setMinimumHeight(120);
    output_->setTabChangesFocus(true);
    lay->addWidget(output_, 3);
    lbl_remade_ = label(u"手で直した文は作り直しました（欄の中で Ctrl+Z を押すと戻せます）"_s, u"dim"_s);
    lbl_remade_->setObjectName(u"lbl_remade"_s);
    lbl_remade_->setWordWrap(true);
    lbl_remade_->hide();
    lay->addWidget(lbl_remade_);

    auto* copy_row = row_layout();
    btn_copy_ = glow(button(u"テキストをコピー"_s, u"copy"_s, u"Ctrl+Shift+C でもコピーできます"_s),
                     QString(theme::NEON_B), 30, 140);
    btn_copy_->setObjectName(u"btn_copy"_s);
    btn_copy_->setFixedHeight(32);
    btn_copy_->setShortcut(QKeySequence(u"Ctrl+Shift+C"_s));
    lbl_stats_ = label(QString(), u"dim"_s);
    lbl_stats_->setObjectName(u"lbl_stats"_s);
    // The count can carry the long over-limit note; it wraps in the room
    // beside the button rather than widen the panel past the window.
    lbl_stats_->setWordWrap(true);
    lbl_stats_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lbl_stats_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    copy_row->addWidget(btn_copy_);
    copy_row->addWidget(lbl_stats_, 1);
    lay->addLayout(copy_row);

    connect(btn_edit_template_, &QPushButton::clicked, this, &OutputPanel::edit_template_requested);
    connect(cmb_template_, &QComboBox::currentIndexChanged, this, &OutputPanel::template_changed);
    connect(btn_copy_, &QPushButton::clicked, this, &OutputPanel::copy_output);
    connect(output_, &QPlainTextEdit::textChanged, this, &OutputPanel::update_stats);
}

Json OutputPanel::active_template() const {
    return doc_.active_template(us(cmb_template_->currentData().toString()));
}

void OutputPanel::refresh_templates() {
    {
        const QSignalBlocker blocker(cmb_template_);
        cmb_template_->clear();
        for (const Json& t : doc_.all_templates())
            cmb_template_->addItem(name_or_untitled(t), qs(text::field_text(t, "id")));
        cmb_template_->setCurrentIndex(std::max(cmb_template_->findData(qs(doc_.active_template_id())), 0));
    }
    emit render_requested();
}

void OutputPanel::template_changed() {
    const QString id = cmb_template_->currentData().toString();
    if (!id.isEmpty()) {
        doc_.set_active_template(us(id));
        host_.persist();
    }
    emit render_requested();
}

void OutputPanel::render(const Json& people, long long count) {
    shown_history_count_.reset();
    selected_count_ = count;
    replace_text(qs(model::render_output(people, active_template())));
    update_stats();
}

void OutputPanel::replace_text(const QString& text) {
    const bool hand_edited = output_->toPlainText() != made_;
    lbl_remade_->setVisible(hand_edited);
    if (!hand_edited && !output_->document()->isUndoAvailable()) {
        output_->setPlainText(text);
    } else {
        // One edit block: a single Ctrl+Z in the box gives the former text back.
        QTextCursor cursor(output_->document());
        cursor.beginEditBlock();
        cursor.select(QTextCursor::Document);
        cursor.insertText(text);
        cursor.endEditBlock();
    }
    made_ = output_->toPlainText(); // as the box keeps it
}

void OutputPanel::show_text(const QString& text, std::optional<long long> count) {
    // The text counts the people of its entry, not of the selection.
    shown_history_count_ = count;
    replace_text(text);
}

long long OutputPanel::shown_people() const {
    return shown_history_count_ ? *shown_history_count_ : selected_count_;
}

void OutputPanel::update_stats() {
    const QString shown = output_->toPlainText();
    const std::string text = us(shown);
    // Over the site's limit the line is a warning, not a quiet hint.
    const QString tone = model::over_limit(text) ? QString(theme::TONE_WARNING) : QString();
    if (lbl_stats_->property("tone").toString() != tone) {
        lbl_stats_->setProperty("tone", tone);
        restyle(lbl_stats_);
    }
    if (shown.isEmpty())
        lbl_stats_->clear();
    else
        lbl_stats_->setText(
            u"%1 人 / %2"_s.arg(QString::number(shown_people()), qs(model::output_stats(text))));
}

void OutputPanel::copy_output() {
    const QString shown = output_->toPlainText();
    if (text::is_blank(us(shown))) {
        host_.notify(u"コピーする内容がありません"_s, u"ng"_s);
        return;
    }
    QApplication::clipboard()->setText(shown);
    // The entry goes into the held Document, which is saved as a whole; an
    // entry that cannot be written is taken back out again. The text is on
    // the clipboard either way: a history entry is not worth a message.
    const document::Change entry = doc_.add_history(us(shown), shown_people());
    if (!entry.empty()) {
        bool saved = false;
        if (doc_.saving() == document::Saving::Allowed) {
            try {
                const BusyCursor busy;
                doc_.save();
                saved = true;
            } catch (const std::exception&) {
            }
        }
        if (!saved)
            doc_.apply(entry.inverse());
    }
    host_.notify(u"コピーしました"_s, u"ok"_s);
}

} // namespace mf::gui
