#include "gui/output_panel.h"

#include "base/common_ends.h"
#include "base/latest_worker.h"
#include "base/text.h"
#include "core/document.h"
#include "core/model.h"
#include "gui/busy_cursor.h"
#include "gui/panel.h"
#include "gui/theme.h"
#include "gui/widgets.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

using namespace Qt::Literals::StringLiterals;

namespace mf::gui {

using text::qs;
using text::us;

namespace detail {

struct MadeText {
    unsigned long long ticket = 0;
    QString text;  // as the box holds it
    QString stats; // the count of the text as the box gives it
    bool over = false;
    QString warnings;      // the checks before pasting, one a line
    bool brackets = false; // one of them is of "<" and ">"
};

struct Outbox {
    std::mutex lock;
    std::atomic<unsigned long long> latest{0};
    std::optional<MadeText> made; // of the newest render only
};

} // namespace detail

namespace {

// The box keeps each line break, also "\r\n", as one paragraph separator;
// positions in the box are positions in this form of a text.
QString box_form(QString text) {
    text.replace(u"\r\n"_s, QString(QChar::ParagraphSeparator));
    for (QChar& c : text)
        if (c == u'\n' || c == u'\r' || c == QChar(0xfdd0) || c == QChar(0xfdd1))
            c = QChar::ParagraphSeparator;
    return text;
}

// The box's text as it hands it out (QTextDocument::toPlainText).
QString plain_form(QString text) {
    for (QChar& c : text) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c == QChar(0xfdd0) ||
            c == QChar(0xfdd1))
            c = u'\n';
        else if (c == QChar::Nbsp)
            c = u' ';
    }
    return text;
}

// The count line of a text the box hands out, whether it is over the
// site's limit (each site by its own measure), and the checks before pasting
// it there.
void check(detail::MadeText& made, model::Facade& facade, const std::string& text, model::Site site) {
    made.stats = qs(facade.output_stats(text, site));
    made.over = facade.over_limit(text, site);
    QStringList lines;
    made.brackets = false;
    for (const auto& w : model::paste_warnings(text, site)) {
        lines << qs(w.text);
        made.brackets = made.brackets || w.kind == model::PasteWarning::AngleBrackets;
    }
    made.warnings = lines.join(u'\n');
}

// Whether the box hands a text out as it is: no line break but "\n" and no
// character that it gives out as another.
bool plain_already(std::string_view utf8) {
    if (utf8.find('\r') != std::string_view::npos)
        return false;
    for (std::string_view other :
         {"\xC2\xA0", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xEF\xB7\x90", "\xEF\xB7\x91"})
        if (utf8.find(other) != std::string_view::npos)
            return false;
    return true;
}

detail::MadeText made_for(model::Facade& facade, Json&& people, const Json& tmpl) {
    detail::MadeText made;
    const std::string text = facade.render_output(std::move(people), tmpl);
    made.text = box_form(qs(text));
    // The count and the checks are of the text as the box hands it out;
    // most texts are that already and need no second form.
    if (plain_already(text))
        check(made, facade, text, model::site_of(tmpl));
    else
        check(made, facade, us(plain_form(made.text)), model::site_of(tmpl));
    return made;
}

} // namespace

OutputPanel::OutputPanel(const document::Document& doc, const Selection& chosen, QWidget* parent)
    : QWidget(parent), doc_(doc), chosen_(chosen) {
    QVBoxLayout* lay = section_layout(this, u"output_section"_s);
    layout_ = lay;

    auto* template_row = row_layout();
    template_row->addWidget(label(u"概要欄の書式"_s, u"micro"_s));
    cmb_template_ = new QComboBox(this);
    cmb_template_->setObjectName(u"cmb_template"_s);
    cmb_template_->setAccessibleName(u"概要欄の書式"_s);
    // The wheel changes the choice without taking the keyboard focus: a
    // following Enter goes where the user was typing.
    cmb_template_->setFocusPolicy(Qt::StrongFocus);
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

    output_ = new QPlainTextEdit(this);
    output_->setObjectName(u"output"_s);
    output_->setAccessibleName(u"概要欄のテキスト"_s);
    output_->setAccessibleDescription(u"選んだ人と書式から作った概要欄。コピーの前に手で直せます。"_s);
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
    // The key copies at once; a button's own shortcut would click it
    // animated, a tenth of a second later.
    auto* copy_key = new QShortcut(QKeySequence(u"Ctrl+Shift+C"_s), this);
    connect(copy_key, &QShortcut::activated, this, &OutputPanel::copy_output);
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
    // What the site refuses or ignores is told before pasting; the copy
    // stays the user's choice.
    auto* warn_row = row_layout();
    lbl_paste_warn_ = label(QString(), u"dim"_s);
    lbl_paste_warn_->setObjectName(u"lbl_paste_warn"_s);
    lbl_paste_warn_->setProperty("tone", QString(theme::TONE_WARNING));
    lbl_paste_warn_->setTextFormat(Qt::PlainText);
    lbl_paste_warn_->setWordWrap(true);
    lbl_paste_warn_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    btn_full_width_ = button(u"全角の＜＞に置き換える"_s, u"ghost"_s,
                             u"出力欄とコピーする文だけを置き換えます（登録したデータはそのまま）"_s);
    btn_full_width_->setObjectName(u"btn_full_width"_s);
    warn_row->addWidget(lbl_paste_warn_, 1);
    warn_row->addWidget(btn_full_width_);
    lay->addLayout(warn_row);
    lbl_paste_warn_->hide();
    btn_full_width_->hide();
    connect(btn_full_width_, &QPushButton::clicked, this, &OutputPanel::use_full_width_brackets);

    worker_ = std::make_unique<LatestWorker>();
    outbox_ = std::make_shared<detail::Outbox>();
    fill_timer_ = new QTimer(this);
    fill_timer_->setInterval(0);
    connect(fill_timer_, &QTimer::timeout, this, [this] { fill_step(FILL_CHUNK); });

    connect(btn_edit_template_, &QPushButton::clicked, this, &OutputPanel::edit_template_requested);
    // The choice goes to the Document, whose change brings the new text.
    connect(cmb_template_, &QComboBox::currentIndexChanged, this,
            [this] { emit template_chosen(cmb_template_->currentData().toString()); });
    connect(btn_copy_, &QPushButton::clicked, this, &OutputPanel::copy_output);
    connect(output_, &QPlainTextEdit::textChanged, this, [this] {
        if (applying_)
            return; // a render's count is shown with it
        typed_ = true;
        update_stats();
    });
    // Made here, before any render runs away from the window: the worker's
    // thread only emits.
    connect(this, &OutputPanel::made_ready, this, &OutputPanel::take_made, Qt::QueuedConnection);
    connect(&chosen_, &Selection::changed, this, &OutputPanel::render);
    connect(&doc_, &document::Document::changed, this, &OutputPanel::follow);
    refresh_templates();
}

void OutputPanel::follow(document::Parts parts) {
    using document::Part;
    if (parts & (Part::Templates | Part::Whole)) {
        refresh_templates();
        return;
    }
    // Of the settings only the active template is shown here.
    if ((parts & Part::Settings) && text::field_text(doc_.active_template(), "id") != rendered_template_) {
        refresh_templates();
        return;
    }
    if (parts & Part::Profiles)
        render();
}

void OutputPanel::set_density(const PanelDensity& density) {
    layout_->setSpacing(density.spacing);
    output_->setMinimumHeight(density.output_min_h);
}

int OutputPanel::wanted_growth(int lines) const {
    // The height the box needs to show that many lines.
    const int doc_margin = static_cast<int>(std::ceil(output_->document()->documentMargin()));
    const int ten = lines * output_->fontMetrics().lineSpacing() + 2 * doc_margin + output_->height() -
                    output_->viewport()->height();
    return std::max(0, ten - output_->minimumHeight());
}

OutputPanel::~OutputPanel() {
    // A render still being made posts to this panel when it ends.
    outbox_->latest.store(0);
    worker_.reset();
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
        // The entry of the template the setting names, or of the default
        // one that stands in for an unknown id.
        const QString active = qs(text::field_text(doc_.active_template(), "id"));
        cmb_template_->setCurrentIndex(std::max(cmb_template_->findData(active), 0));
    }
    render();
}

void OutputPanel::render() {
    const std::vector<std::size_t> positions = chosen_.positions(doc_);
    const auto count = static_cast<long long>(chosen_.size());
    shown_history_count_.reset();
    selected_count_ = count;
    const unsigned long long ticket = ++ticket_;
    outbox_->latest.store(ticket);
    const Json tmpl = active_template();
    rendered_template_ = text::field_text(tmpl, "id");
    site_ = model::site_of(tmpl);
    if (positions.size() <= RENDER_AWAY_FROM) {
        awaited_ = false;
        Json people = Json::array();
        const Json& all = doc_.profiles();
        for (const std::size_t at : positions)
            if (at < all.size())
                people.push_back(all[at]);
        show_made(made_for(model::facade(), std::move(people), tmpl));
        return;
    }
    // The window's thread only asks; the people are copied and the text is
    // made in the worker's thread. The box keeps the former text meanwhile.
    awaited_ = true;
    worker_->post([this, box = outbox_, ticket, held = doc_.snapshot(), positions, tmpl,
                   facade = model::shared_facade()]() mutable {
        if (box->latest.load() != ticket)
            return; // a newer render was asked for before this one began
        Json people = Json::array();
        const Json& all = held.profiles();
        for (const std::size_t at : positions)
            if (at < all.size())
                people.push_back(all[at]);
        detail::MadeText made = made_for(*facade, std::move(people), tmpl);
        made.ticket = ticket;
        {
            const std::lock_guard<std::mutex> hold(box->lock);
            if (box->latest.load() != ticket)
                return;
            box->made = std::move(made);
        }
        emit made_ready();
    });
}

void OutputPanel::take_made() {
    std::optional<detail::MadeText> made;
    {
        const std::lock_guard<std::mutex> hold(outbox_->lock);
        made.swap(outbox_->made);
    }
    if (!made || made->ticket != ticket_ || !awaited_)
        return;
    awaited_ = false;
    show_made(*made);
}

bool OutputPanel::settled() const {
    return !awaited_ && !filling_;
}

void OutputPanel::settle() {
    while (awaited_) {
        worker_->wait_idle();
        const unsigned long long before = ticket_;
        take_made();
        if (awaited_ && ticket_ == before)
            break; // nothing more will come for it
    }
    finish_fill();
}

void OutputPanel::finish_fill() {
    // One pass with room for all that is left.
    if (filling_)
        fill_step(fill_remove_ + (fill_end_ - fill_at_));
}

void OutputPanel::show_made(const detail::MadeText& made) {
    replace_text(made.text);
    show_checks(made, made_.isEmpty());
}

void OutputPanel::show_checks(const detail::MadeText& made, bool empty) {
    show_stats(made.stats, made.over, empty);
    lbl_paste_warn_->setText(made.warnings);
    lbl_paste_warn_->setVisible(!made.warnings.isEmpty());
    btn_full_width_->setVisible(made.brackets);
}

void OutputPanel::use_full_width_brackets() {
    settle();
    const QString shown = output_->toPlainText();
    const QString safe = qs(model::youtube_safe(us(shown)));
    if (safe == shown)
        return;
    // One edit of the box, as if typed: Ctrl+Z in the box takes it back,
    // and the people's data is not touched.
    QTextCursor cursor(output_->document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(safe);
    cursor.endEditBlock();
    emit notice(u"「<」「>」を全角の「＜」「＞」にしました"_s, Tone::Ok);
}

void OutputPanel::replace_text(const QString& text, Fill how) {
    QTextDocument* doc = output_->document();
    const bool was_filling = filling_;
    if (filling_) {
        fill_timer_->stop();
        filling_ = false;
    }
    // What the box holds: the last text put in, unless the user typed since
    // or a text was still going in.
    const QString now = was_filling || typed_ ? doc->toRawText() : made_;
    const bool hand_edited = !was_filling && typed_ && now != made_;
    lbl_remade_->setVisible(hand_edited);

    // Only what lies between the common start and the common end changes,
    // and never half a character outside the basic plane.
    auto [head, tail] = common_ends(
        now.size(), text.size(), [&](qsizetype i) { return now[i] == text[i]; },
        [&](qsizetype i, qsizetype j) { return now[i] == text[j]; });
    if (head > 0 && text[head - 1].isHighSurrogate())
        --head;
    if (tail > 0 && text[text.size() - tail].isLowSurrogate())
        --tail;
    const qsizetype removed = now.size() - head - tail;

    applying_ = true;
    QTextCursor cursor(doc);
    if (hand_edited || doc->isUndoAvailable()) {
        // One edit block: a single Ctrl+Z in the box gives the former text back.
        cursor.beginEditBlock();
        cursor.setPosition(static_cast<int>(head));
        cursor.setPosition(static_cast<int>(head + removed), QTextCursor::KeepAnchor);
        cursor.insertText(text.mid(head, text.size() - head - tail));
        cursor.endEditBlock();
        made_ = text;
        typed_ = false;
        applying_ = false;
        end_fill();
        return;
    }
    // A render without the user's edits is no step of the box's own undo.
    doc->setUndoRedoEnabled(false);
    made_ = text;
    typed_ = false;
    if (removed > FILL_CHUNK && head + tail < removed) {
        // Little is kept: emptying the box is far quicker than taking the
        // text out piece by piece.
        output_->clear();
        head = 0;
        tail = 0;
        fill_remove_ = 0;
    } else {
        fill_remove_ = removed;
    }
    fill_at_ = head;
    fill_end_ = text.size() - tail;
    applying_ = false;
    filling_ = true;
    fill_step(FILL_CHUNK);
    if (how == Fill::AtOnce)
        finish_fill();
    if (filling_) {
        // The rest goes in while the window keeps answering; the box takes
        // no typing until it is whole.
        output_->setReadOnly(true);
        locked_ = true;
        fill_timer_->start();
    }
}

void OutputPanel::fill_step(qsizetype room) {
    // FILL_CHUNK is about 6 ms of the box's work; taking text out costs
    // about a quarter of putting it in.
    applying_ = true;
    QTextCursor cursor(output_->document());
    if (fill_remove_ > 0) {
        const qsizetype n = std::min(fill_remove_, 4 * room);
        cursor.setPosition(static_cast<int>(fill_at_));
        cursor.setPosition(static_cast<int>(fill_at_ + n), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        fill_remove_ -= n;
        room -= (n + 3) / 4;
    }
    if (fill_remove_ == 0 && room > 0 && fill_at_ < fill_end_) {
        qsizetype n = std::min(fill_end_ - fill_at_, room);
        if (fill_at_ + n < fill_end_ && n > 1 && made_[fill_at_ + n - 1].isHighSurrogate())
            --n;
        cursor.setPosition(static_cast<int>(fill_at_));
        cursor.insertText(made_.mid(fill_at_, n));
        fill_at_ += n;
    }
    applying_ = false;
    if (fill_remove_ == 0 && fill_at_ >= fill_end_)
        end_fill();
}

void OutputPanel::end_fill() {
    fill_timer_->stop();
    output_->document()->setUndoRedoEnabled(true);
    filling_ = false;
    // A text made again is read from its top, unless the user is at work
    // in the box.
    if (!output_->hasFocus()) {
        output_->setTextCursor(QTextCursor(output_->document()));
        output_->verticalScrollBar()->setValue(0);
    }
    if (locked_) {
        output_->setReadOnly(false);
        locked_ = false;
    }
    if (!awaited_)
        emit output_settled();
}

void OutputPanel::show_text(const QString& text, std::optional<long long> count) {
    // The text counts the people of its entry, not of the selection. A
    // render still being made would come after it: it is dropped.
    shown_history_count_ = count;
    outbox_->latest.store(++ticket_);
    awaited_ = false;
    replace_text(box_form(text), Fill::AtOnce);
    detail::MadeText made;
    check(made, model::facade(), us(plain_form(made_)), site_);
    show_checks(made, made_.isEmpty());
}

long long OutputPanel::shown_people() const {
    return shown_history_count_ ? *shown_history_count_ : selected_count_;
}

void OutputPanel::update_stats() {
    const QString shown = output_->toPlainText();
    detail::MadeText made;
    check(made, model::facade(), us(shown), site_);
    show_checks(made, shown.isEmpty());
}

void OutputPanel::show_stats(const QString& stats, bool over, bool empty) {
    // Over the site's limit the line is a warning, not a quiet hint.
    const QString tone = over ? QString(theme::TONE_WARNING) : QString();
    if (lbl_stats_->property("tone").toString() != tone) {
        lbl_stats_->setProperty("tone", tone);
        restyle(lbl_stats_);
    }
    if (empty)
        lbl_stats_->clear();
    else
        lbl_stats_->setText(u"%1 人 / %2"_s.arg(QString::number(shown_people()), stats));
}

void OutputPanel::copy_output() {
    // What is copied is the last render whole, also while it is being made.
    {
        const BusyCursor busy;
        settle();
    }
    // Unless typed into, the box holds the text last put in, which is
    // handed out as the box would hand it out.
    emit copy_requested(typed_ ? output_->toPlainText() : plain_form(made_), shown_people());
}

} // namespace mf::gui
