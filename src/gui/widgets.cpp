#include "gui/widgets.h"

#include "base/common_ends.h"
#include "base/text.h"
#include "core/model.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDropEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace mf::gui {

using text::qs;
using text::us;

// ---- factories ---------------------------------------------------------

namespace {
// A button of signs only ("－", "×") says nothing when read out.
bool says_nothing(const QString& text) {
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}
} // namespace

QPushButton* button(const QString& text, const QString& kind, const QString& tip) {
    auto* b = new QPushButton(text);
    if (!kind.isEmpty())
        b->setProperty("kind", kind);
    if (!tip.isEmpty())
        b->setToolTip(tip);
    if (!tip.isEmpty() && says_nothing(text))
        b->setAccessibleName(tip);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QHBoxLayout* row_layout() {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    return row;
}

QString name_or_untitled(const Json& record) {
    const QString name = qs(text::field_text(record, "name"));
    return name.isEmpty() ? u"名称未設定"_s : name;
}

QLabel* label(const QString& text, const QString& cls) {
    auto* l = new QLabel(text);
    // Left to itself, QLabel guesses the format and would draw a name that holds tags as markup.
    l->setTextFormat(Qt::PlainText);
    if (!cls.isEmpty())
        l->setProperty("cls", cls);
    return l;
}

QLabel* wrapped(const QString& text, const QString& cls) {
    QLabel* l = label(text, cls);
    l->setWordWrap(true);
    return l;
}

void restyle(QWidget* w) {
    if (!w)
        return;
    // The style sheet's polish drops what it had worked out for the widget
    // and matches its rules anew; unpolishing first would only undo the
    // same settings once more.
    w->style()->polish(w);
}

namespace {
class NoOwnHover : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override {
        const QEvent::Type t = event->type();
        return t == QEvent::HoverEnter || t == QEvent::HoverLeave || t == QEvent::HoverMove;
    }
};

} // namespace

QSplitter* splitter(Qt::Orientation orientation) {
    auto* s = new QSplitter(orientation);
    s->installEventFilter(new NoOwnHover(s));
    return s;
}

// A tooltip decides for itself whether its text is markup. Text that could pass for it is escaped,
// so that tags appear as typed, and pre-wrap keeps the line breaks and runs of spaces that HTML
// would fold.
QString plain_tip(const QString& text) {
    if (!Qt::mightBeRichText(text))
        return text;
    return u"<p style=\"white-space:pre-wrap\">"_s + text.toHtmlEscaped() + u"</p>"_s;
}

// ---- ElidedLabel -------------------------------------------------------

QString shown_part(const QString& text, int max) {
    if (text.size() <= max)
        return text;
    // A surrogate pair is not split: with max 3, two letters followed by an emoji of two units are
    // cut at 2, before the emoji. The ellipsis comes on top of max.
    int cut = max;
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + u"…"_s;
}

ElidedLabel::ElidedLabel(const QString& text, const QString& cls, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    if (!cls.isEmpty())
        setProperty("cls", cls);
    // Never ask for the text's width: the label shrinks with its layout.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    set_full_text(text);
}

// full_ keeps the whole text, while the label and its tooltip work from the part that shown_part()
// leaves, so a very long text is neither measured nor put in a tooltip whole.
void ElidedLabel::set_full_text(const QString& text) {
    full_ = text;
    shown_ = shown_part(full_);
    setToolTip(plain_tip(shown_));
    apply_elide();
}

void ElidedLabel::set_elide_mode(Qt::TextElideMode mode) {
    mode_ = mode;
    apply_elide();
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    apply_elide();
}

// Elides from shown_ and not from text(), so the text grows back when the label widens. While
// there is no width, shown_ is set uncut.
void ElidedLabel::apply_elide() {
    const int w = width();
    const QString shown = w <= 0 ? shown_ : fontMetrics().elidedText(shown_, mode_, w);
    // An unchanged text must not cause a relayout on every resize.
    if (shown != text())
        QLabel::setText(shown);
}

ElidedLabel* elided_label(const QString& text, const QString& cls) {
    return new ElidedLabel(text, cls);
}

// ---- Toast -------------------------------------------------------------

Toast::Toast(QWidget* parent) : QLabel(parent), timer_(new QTimer(this)) {
    setObjectName(u"toast"_s);
    setProperty("tone", u"info"_s);
    setTextFormat(Qt::PlainText); // messages quote names the user typed
    // A notice only: a click on it reaches the control underneath, which it
    // may cover for a moment (the copy button, say).
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &QWidget::hide);
}

QString tone_key(Tone tone) {
    switch (tone) {
    case Tone::Ok:
        return u"ok"_s;
    case Tone::Ng:
        return u"ng"_s;
    case Tone::Info:
        break;
    }
    return u"info"_s;
}

void Toast::show_message(const QString& text, Tone tone, int msec) {
    setText(text);
    setProperty("tone", tone_key(tone));
    restyle(this);
    adjustSize();
    reposition();
    show();
    raise();
    timer_->start(msec);
}

void Toast::place_over(QWidget* area, int inset) {
    area_ = area;
    inset_ = inset;
    reposition();
}

void Toast::reposition() {
    const QWidget* p = parentWidget();
    if (!p)
        return;
    // mapTo() needs the parent to be an ancestor of the area; any other area falls back to the
    // parent's lower right corner.
    if (area_ && p->isAncestorOf(area_)) {
        const QRect a(area_->mapTo(p, QPoint(0, 0)), area_->size());
        // right() is the last pixel inside, hence the + 1. An area at x 100 that is 400 wide, a
        // toast 200 wide and an inset of 10 give 499 + 1 - 200 - 10 = 290. A toast too wide for
        // that starts 8 pixels from the area's left edge and runs past the right.
        move(std::max(a.left() + 8, a.right() + 1 - width() - inset_), a.top() + 8);
        return;
    }
    move(std::max(8, p->width() - width() - 24), std::max(8, p->height() - height() - 24));
}

// ---- LinkRow -----------------------------------------------------------

LinkRow::LinkRow(const QString& link_label, const QString& url, QWidget* parent)
    : QWidget(parent), ed_label_(new QLineEdit(link_label)), ed_url_(new QLineEdit(url)),
      btn_remove_(button(u"－"_s, u"tiny"_s, u"この行を消す"_s)) {
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(6);
    ed_label_->setPlaceholderText(u"リンク名（例：note）"_s);
    ed_url_->setPlaceholderText(u"https://..."_s);
    ed_label_->setAccessibleName(u"その他リンクの名前"_s);
    ed_url_->setAccessibleName(u"その他リンクの URL"_s);
    btn_remove_->setFixedWidth(34);
    lay->addWidget(ed_label_, 9);
    lay->addWidget(ed_url_, 16);
    lay->addWidget(btn_remove_, 0);
    connect(btn_remove_, &QPushButton::clicked, this, [this] { emit removed(this); });
    connect(ed_url_, &QLineEdit::editingFinished, this, [this] { emit url_committed(this); });
}

Json LinkRow::values() const {
    Json link = Json::object();
    link["label"] = text::trim(us(ed_label_->text()));
    link["url"] = text::trim(us(ed_url_->text()));
    return link;
}

// The placeholder's measure depends on style and font, so a change of either fits the field again;
// showEvent() covers the first showing.
void LinkRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        fit_placeholder();
}

void LinkRow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fit_placeholder();
}

void LinkRow::fit_placeholder() {
    // The name field is the narrower one; it keeps room for its whole
    // placeholder, which tells what goes in. Measured in the field's own
    // font with its padding, both from the style sheet.
    ed_label_->ensurePolished();
    QStyleOptionFrame opt;
    opt.initFrom(ed_label_);
    opt.lineWidth = 1;
    const int text_w = ed_label_->fontMetrics().horizontalAdvance(ed_label_->placeholderText());
    const QSize need = ed_label_->style()->sizeFromContents(
        QStyle::CT_LineEdit, &opt, QSize(text_w + 4, ed_label_->fontMetrics().height()), ed_label_);
    // A new minimum sets off a layout pass, so an unchanged one is not set again.
    if (ed_label_->minimumWidth() != need.width())
        ed_label_->setMinimumWidth(need.width());
}

// ---- ProfileCard -------------------------------------------------------

int detail::action_width(const QFont& font, const QStringList& texts) {
    // One width for every card of the process: cards are rebuilt on each
    // refresh, and the select button must not change width with its text.
    static int cached = 0;
    // The first call decides: later ones get the same width whatever font or texts they pass. 0
    // means not measured yet.
    if (cached != 0)
        return cached;
    QFont bold(font);
    bold.setBold(true);
    const QFontMetrics fm(bold);
    int widest = 0;
    for (const QString& t : texts)
        widest = std::max(widest, fm.horizontalAdvance(t));
    cached = widest + ACTION_PAD;
    return cached;
}

QString raw_text(const QPlainTextEdit* ed) {
    QString s = ed->document()->toRawText();
    for (QChar& c : s) {
        // Characters are replaced one for one, so offsets still match the document's positions.
        // No-break spaces stay as typed, where toPlainText() would give ordinary spaces.
        const char16_t u = c.unicode();
        if (u == QChar::ParagraphSeparator || u == 0xfdd0 || u == 0xfdd1)
            c = u'\n';
    }
    return s;
}

ProfileCard::ProfileCard(const Json& profile, bool selected, const QString& warn, QWidget* parent)
    : QFrame(parent), profile_id_(qs(text::field_text(profile, "id"))) {
    setProperty("cls", u"card"_s);
    setProperty("sel", selected ? u"true"_s : u"false"_s);
    setCursor(Qt::PointingHandCursor);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(11, 7, 9, 7);
    lay->setSpacing(3);
    lbl_name_ = new ElidedLabel(qs(model::display_name(profile)), u"name"_s);
    lbl_sub_ = new ElidedLabel(qs(model::summary_line(profile)), u"sub"_s);
    // The line ends with the number of further links: a long link is cut
    // inside, so that the count stays.
    lbl_sub_->set_elide_mode(Qt::ElideMiddle);
    lay->addWidget(lbl_name_);
    lay->addWidget(lbl_sub_);
    // The warning has a line of its own: beside the buttons it would be cut
    // before its reason.
    if (!warn.isEmpty()) {
        lbl_warn_ = new ElidedLabel(warn, u"warn"_s);
        lay->addWidget(lbl_warn_);
    }

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 1, 0, 0);
    row->setSpacing(6);
    row->addStretch(1);
    btn_sel_ = selected ? button(ACT_DESELECT, u"primary"_s, TIP_DESELECT)
                        : button(ACT_SELECT, u"select"_s, TIP_SELECT);
    btn_edit_ = button(ACT_EDIT, u"ghost"_s, u"この人の内容を左の欄で直す"_s);
    btn_del_ = button(ACT_DELETE, u"danger"_s, u"この人を保存済みから消す"_s);
    const int width = detail::action_width(font(), {ACT_SELECT, ACT_DESELECT, ACT_EDIT, ACT_DELETE});
    for (QPushButton* b : {btn_sel_, btn_edit_, btn_del_}) {
        b->setMinimumWidth(width);
        b->setFixedHeight(ACTION_H);
        row->addWidget(b, 0);
    }
    lay->addLayout(row);

    name_for_readers();

    connect(btn_sel_, &QPushButton::clicked, this, [this] { emit toggled(profile_id_); });
    connect(btn_edit_, &QPushButton::clicked, this, [this] { emit edit_requested(profile_id_); });
    connect(btn_del_, &QPushButton::clicked, this, [this] { emit delete_requested(profile_id_); });
}

void ProfileCard::set_selected_state(bool on) {
    setProperty("sel", on ? u"true"_s : u"false"_s);
    btn_sel_->setText(on ? ACT_DESELECT : ACT_SELECT);
    btn_sel_->setToolTip(on ? TIP_DESELECT : TIP_SELECT);
    btn_sel_->setProperty("kind", on ? u"primary"_s : u"select"_s);
    restyle(btn_sel_);
    restyle(this);
    name_for_readers();
}

void ProfileCard::name_for_readers() {
    const QString name = lbl_name_->full_text();
    const bool on = property("sel").toString() == u"true"_s;
    QString said = name + u"、"_s + lbl_sub_->full_text();
    if (lbl_warn_ && !lbl_warn_->full_text().isEmpty())
        said += u"、"_s + lbl_warn_->full_text();
    setAccessibleName(said);
    setAccessibleDescription(on ? u"選択中"_s : QString());
    btn_sel_->setAccessibleName(u"「%1」を%2"_s.arg(name, on ? ACT_DESELECT : ACT_SELECT));
    btn_edit_->setAccessibleName(u"「%1」を%2"_s.arg(name, ACT_EDIT));
    btn_del_->setAccessibleName(u"「%1」を%2"_s.arg(name, ACT_DELETE));
}

void ProfileCard::mouseReleaseEvent(QMouseEvent* event) {
    // Labels pass their clicks on, so a click anywhere outside the buttons
    // lands here. The owner may rebuild its cards in answer.
    const QPointer<ProfileCard> alive(this);
    if (event->button() == Qt::LeftButton)
        emit toggled(profile_id_);
    // `alive` turns null if the card was deleted during the signal, and the base class must not
    // run on a deleted card.
    if (alive)
        QFrame::mouseReleaseEvent(event);
}

// ---- ReorderList -------------------------------------------------------

namespace {

// A row of the selected list whose line is made when it is first asked for
// (drawn, or read for its tooltip), and kept from then on.
class ReorderRow : public QListWidgetItem {
public:
    ReorderRow(QString id, int number, std::shared_ptr<const ReorderList::RowText> text_of)
        : id_(std::move(id)), number_(number), text_of_(std::move(text_of)) {}
    ReorderRow(QString id, QString text) : id_(std::move(id)), text_(shown_part(text)), made_(true) {}

    const QString& id() const { return id_; }
    int number() const { return number_; }
    // Whether the line changes.
    bool renumber(int number) {
        if (number == number_)
            return false;
        number_ = number;
        made_ = false;
        return true;
    }

    QVariant data(int role) const override {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return shown();
        case Qt::ToolTipRole:
            return plain_tip(shown());
        case Qt::UserRole:
            return id_;
        default:
            return QListWidgetItem::data(role);
        }
    }

private:
    const QString& shown() const {
        if (!made_) {
            text_ = shown_part((*text_of_)(id_, number_));
            made_ = true;
        }
        return text_;
    }

    QString id_;
    int number_ = 0;
    std::shared_ptr<const ReorderList::RowText> text_of_;
    mutable QString text_;
    mutable bool made_ = false;
};

// All rows take the height this gives for the first row: at least that of
// a line of Japanese, so that a first row in Latin letters only (whose font
// may have a shorter line) never cuts the rows below it.
class ReorderRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget* view = option.widget;
        QStyle* style = view ? view->style() : QApplication::style();
        QSize size = style->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), view);
        opt.text = u"1.  山田 太郎"_s;
        return size.expandedTo(style->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), view));
    }
};

} // namespace

ReorderList::ReorderList(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new ReorderRowDelegate(this));
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setTextElideMode(Qt::ElideRight);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrap(false);
    connect(this, &QListWidget::itemDoubleClicked, this, &ReorderList::on_double_click);
}

template <class Change> void ReorderList::keep_current(Change change) {
    const int keep = currentRow();
    const QSignalBlocker blocker(this);
    change();
    setCurrentRow(keep >= 0 && keep < count() ? keep : -1);
}

template <class Make> void ReorderList::refill(std::size_t n, Make make) {
    clear();
    // Told row by row, the view and its selection do their bookkeeping for
    // each of thousands of rows; a change of the whole layout is one notice,
    // after which the view lays the rows out again. Nothing is selected in
    // an emptied list, so there is no selection to carry over.
    QAbstractItemModel* rows = model();
    emit rows->layoutAboutToBeChanged();
    {
        const QSignalBlocker quiet(rows);
        for (std::size_t i = 0; i < n; ++i)
            addItem(make(i));
    }
    emit rows->layoutChanged();
}

void ReorderList::set_ids(const std::vector<std::pair<QString, QString>>& rows) {
    stamp_.reset();
    keep_current([&] {
        refill(rows.size(), [&](std::size_t i) { return new ReorderRow(rows[i].first, rows[i].second); });
    });
}

void ReorderList::set_rows(const std::vector<std::pair<QString, int>>& rows, RowText text_of,
                           std::uint64_t stamp) {
    const auto shared = std::make_shared<const RowText>(std::move(text_of));
    const auto row_at = [this](int i) { return static_cast<ReorderRow*>(item(i)); };
    const int had = count();
    const int want = static_cast<int>(rows.size());
    // The rows that stay: a common start with the same numbers, and a
    // common end, whose numbers may have moved.
    CommonEnds ends;
    if (stamp_ == stamp)
        ends = common_ends(
            had, want,
            [&](std::ptrdiff_t i) {
                return row_at(int(i))->id() == rows[i].first && row_at(int(i))->number() == rows[i].second;
            },
            [&](std::ptrdiff_t i, std::ptrdiff_t j) { return row_at(int(i))->id() == rows[j].first; });
    stamp_ = stamp;
    const int head = static_cast<int>(ends.head);
    const int tail = static_cast<int>(ends.tail);
    // Taking rows out of or putting them into the middle moves every row
    // after them, so a large change there is quicker built anew.
    const int changed = (had - head - tail) + (want - head - tail);
    keep_current([&] {
        if ((head == 0 && tail == 0) || (tail > 0 && changed > 256)) {
            refill(rows.size(),
                   [&](std::size_t i) { return new ReorderRow(rows[i].first, rows[i].second, shared); });
            return;
        }
        for (int i = had - tail - 1; i >= head; --i)
            delete takeItem(i);
        for (int i = head; i < want - tail; ++i)
            insertItem(i, new ReorderRow(rows[i].first, rows[i].second, shared));
        // One signal for the rows whose number moved, not one per row.
        int first = -1;
        int last = -1;
        for (int i = want - tail; i < want; ++i)
            if (row_at(i)->renumber(rows[i].second)) {
                first = first < 0 ? i : first;
                last = i;
            }
        if (first >= 0)
            emit model()->dataChanged(model()->index(first, 0), model()->index(last, 0));
    });
}

QString ReorderList::current_id() const {
    const QListWidgetItem* item = currentItem();
    return item ? item->data(Qt::UserRole).toString() : QString();
}

void ReorderList::on_double_click(QListWidgetItem* item) {
    const QString id = item ? item->data(Qt::UserRole).toString() : QString();
    if (!id.isEmpty())
        emit remove_requested(id);
}

void ReorderList::keyPressEvent(QKeyEvent* event) {
    const int row = currentRow();
    if (event->key() == Qt::Key_Delete && row >= 0) {
        if (const QString id = current_id(); !id.isEmpty())
            emit remove_requested(id);
        event->accept();
        return;
    }
    // Reports the row's place and the one it should have, and moves nothing here. Ctrl+Up on the
    // first row and Ctrl+Down on the last go on to the base class.
    if ((event->modifiers() & Qt::ControlModifier) && row >= 0) {
        if (event->key() == Qt::Key_Up && row > 0) {
            emit reordered(row, row - 1);
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Down && row < count() - 1) {
            emit reordered(row, row + 1);
            event->accept();
            return;
        }
    }
    QListWidget::keyPressEvent(event);
}

void ReorderList::dropEvent(QDropEvent* event) {
    const int src = currentRow();
    if (src < 0) {
        event->ignore();
        return;
    }
    const QPoint p = event->position().toPoint();
    int dst = count();
    if (QListWidgetItem* item = itemAt(p)) {
        dst = row(item);
        // The lower half of a row puts the moved row after it.
        if (p.y() > visualItemRect(item).center().y())
            ++dst;
    }
    // With four rows and row 0 dragged to the lower half of row 2, dst goes from 2 to 3 and back
    // to 2, its final index. Row 3 dropped on the upper half of row 1 gives 1 unchanged. Below the
    // last row dst starts at 4 and ends at 3 for row 0.
    if (dst > src)
        --dst; // the moved row leaves its old place first
    // src is at least 0 here, so there is a row and the upper bound cannot fall below the lower.
    dst = std::clamp(dst, 0, count() - 1);
    // Qt must neither move nor delete anything: the owner rebuilds the rows.
    event->setDropAction(Qt::IgnoreAction);
    // Plain accept() keeps the action set above; acceptProposedAction() would put the proposed one
    // back, and after a move the view removes the source row.
    event->accept();
    // The base dropEvent() is not called, so the drag's scrolling and state are ended here, and
    // the repaint clears the drop mark.
    stopAutoScroll();
    setState(QAbstractItemView::NoState);
    viewport()->update();
    // Emitted last, as the owner may rebuild the rows in answer. A row dropped in its own place
    // emits nothing.
    if (dst != src)
        emit reordered(src, dst);
}

} // namespace mf::gui
