#include "gui/prompter.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace mf::gui {

namespace {
// Not owned: whoever installs a Prompter keeps it alive until it is replaced. Null means the real
// dialogs.
Prompter* g_installed = nullptr;

// A message box that keeps the lines of its text as they were written.
// Qt's box breaks any text wider than about 500 px, and in Japanese it may
// break between any two characters, inside a word ("変えられ" / "ます").
// The program's texts carry their own line breaks, so where every line fits
// the screen the box grows to the longest line instead; a longer text (a
// path, an error from the system) still breaks as Qt does.
class LineKeepingBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event); // sizes the box and decides the breaking
        keep_lines();
    }

private:
    // Turns wrapping off, asks the layout what size the box then needs, and either fixes the box
    // at that size or turns wrapping on again. The labels are found by Qt's internal object names;
    // if the text label is not found, the box stays as Qt made it.
    void keep_lines() {
        auto* text = findChild<QLabel*>(u"qt_msgbox_label"_s);
        auto* info = findChild<QLabel*>(u"qt_msgbox_informativelabel"_s);
        // If Qt did not wrap the text there is nothing to undo, and a box with informative text is
        // left to Qt.
        if (!text || !text->wordWrap() || (info && !info->text().isEmpty()) || !layout())
            return;
        const QScreen* s = screen();
        if (!s)
            return;
        text->setWordWrap(false);
        // The layout has to be worked out again without wrapping before its minimum size is read.
        layout()->activate();
        const QSize need = layout()->totalMinimumSize();
        // Room for the frame and a margin around the box.
        if (need.width() > s->availableGeometry().width() - 80) {
            // Too wide for the screen, so wrapping comes back. With 1920 px available the limit is
            // 1840: a box needing 1840 still grows, one needing 1841 ends here.
            text->setWordWrap(true);
            layout()->activate();
            return;
        }
        // Kept from before the resize to centre on. A box from x 700 to 1199 has its centre at
        // 949, so a new width of 800 puts the left edge at 549.
        const QRect before = geometry();
        setFixedSize(std::max(need.width(), width()), need.height());
        // Centred where Qt centred the narrower box.
        move(before.center().x() - width() / 2, before.top());
    }
};

} // namespace

void DialogPrompter::message(QWidget* parent, Icon icon, const QString& title, const QString& text,
                             const QString& informative) {
    LineKeepingBox box(parent);
    box.setIcon(icon == Icon::Critical  ? QMessageBox::Critical
                : icon == Icon::Warning ? QMessageBox::Warning
                                        : QMessageBox::Information);
    box.setWindowTitle(title);
    box.setTextFormat(Qt::PlainText); // names and loaded texts are never markup
    box.setText(text);
    box.setInformativeText(informative);
    // The box's text format covers only its main text. The informative label exists only after a
    // non-empty text has been set, hence the place of this step and the null check.
    if (auto* info = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        info->setTextFormat(Qt::PlainText);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

bool DialogPrompter::question(QWidget* parent, const QString& title, const QString& text) {
    LineKeepingBox box(parent);
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(title);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // Enter therefore declines, and so does Escape or closing the box; only a deliberate Yes gives
    // true.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

int DialogPrompter::choose(QWidget* parent, Icon icon, const QString& title, const QString& text,
                           const QStringList& answers, int preferred, int escape) {
    LineKeepingBox box(parent);
    box.setIcon(icon == Icon::Critical  ? QMessageBox::Critical
                : icon == Icon::Warning ? QMessageBox::Warning
                                        : QMessageBox::Question);
    box.setWindowTitle(title);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    QList<QPushButton*> buttons;
    for (const QString& answer : answers)
        // Every button is an action of its own: the box keeps them in the
        // order given, whatever the platform's order of standard roles.
        buttons << box.addButton(answer, QMessageBox::ActionRole);
    if (preferred >= 0 && preferred < buttons.size())
        box.setDefaultButton(buttons[preferred]);
    if (escape >= 0 && escape < buttons.size())
        box.setEscapeButton(buttons[escape]);
    box.exec();
    const int chosen = static_cast<int>(buttons.indexOf(qobject_cast<QPushButton*>(box.clickedButton())));
    return chosen < 0 ? escape : chosen;
}

// OK on an empty field returns an empty string, which callers can tell from the nullopt of a
// cancelled dialog.
std::optional<QString> DialogPrompter::get_text(QWidget* parent, const QString& title, const QString& label,
                                                const QString& initial) {
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextValue(initial);
    // QInputDialog has no setter for the label's format, so its labels are looked up, after
    // setLabelText has created one.
    for (auto* l : dialog.findChildren<QLabel*>())
        l->setTextFormat(Qt::PlainText);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

// Returns what get_text would, but the input may hold several lines.
std::optional<QString> DialogPrompter::get_multiline_text(QWidget* parent, const QString& title,
                                                          const QString& label, const QString& initial) {
    QInputDialog dialog(parent);
    dialog.setOption(QInputDialog::UsePlainTextEditForTextInput);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextValue(initial);
    for (auto* l : dialog.findChildren<QLabel*>())
        l->setTextFormat(Qt::PlainText);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

// Returns the position of the chosen item, found again by its text. The items should therefore
// differ: with A, B, A, choosing the last one gives 0.
std::optional<int> DialogPrompter::get_item(QWidget* parent, const QString& title, const QString& label,
                                            const QStringList& items, int current) {
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setComboBoxItems(items);
    dialog.setComboBoxEditable(false);
    // An index outside the list is ignored, and the dialog keeps its own first choice.
    if (current >= 0 && current < items.size())
        dialog.setTextValue(items[current]);
    for (auto* l : dialog.findChildren<QLabel*>())
        l->setTextFormat(Qt::PlainText);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const int index = items.indexOf(dialog.textValue());
    if (index < 0)
        return std::nullopt;
    return index;
}

QString DialogPrompter::open_file(QWidget* parent, const QString& title, const QString& folder,
                                  const QString& filter) {
    return QFileDialog::getOpenFileName(parent, title, folder, filter);
}

QString DialogPrompter::save_file(QWidget* parent, const QString& title, const QString& path,
                                  const QString& filter) {
    return QFileDialog::getSaveFileName(parent, title, path, filter);
}

// fromLocalFile takes the path as a file name, so a '#' or '%' in it is not read as URL syntax.
// True means that the desktop accepted the request.
bool DialogPrompter::open_folder(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void DialogPrompter::show_path(QWidget* parent, const QString& title, const QString& text,
                               const QString& path) {
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    auto* lay = new QVBoxLayout(&dialog);
    auto* note = new QLabel(text);
    note->setTextFormat(Qt::PlainText);
    note->setObjectName(u"lbl_path_note"_s);
    lay->addWidget(note);
    // A read-only field: the path can be selected in part or whole, and is
    // never taken for markup.
    auto* field = new QLineEdit(path);
    field->setObjectName(u"ed_path"_s);
    field->setReadOnly(true);
    // The field is as wide as the path plus 40 px, up to 900: a path of 500 px gives 540, and from
    // 860 px on the width stays at 900 and the text scrolls.
    field->setMinimumWidth(std::min(field->fontMetrics().horizontalAdvance(path) + 40, 900));
    field->selectAll();
    lay->addWidget(field);
    auto* buttons = new QDialogButtonBox;
    // ActionRole neither accepts nor rejects, so the dialog stays open after copying and the
    // button can show that it worked. Only the close button's RejectRole leads to reject().
    QPushButton* copy = buttons->addButton(COPY_PATH, QDialogButtonBox::ActionRole);
    copy->setObjectName(u"btn_copy_path"_s);
    QPushButton* close = buttons->addButton(CLOSE, QDialogButtonBox::RejectRole);
    close->setObjectName(u"btn_close"_s);
    lay->addWidget(buttons);
    QObject::connect(copy, &QPushButton::clicked, &dialog, [copy, path] {
        QApplication::clipboard()->setText(path);
        copy->setText(PATH_COPIED);
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    copy->setDefault(true);
    copy->setFocus();
    dialog.exec();
}

// The real prompter is made on the first call and lives until the program ends. An installed one
// can be replaced, so call this for each dialog and don't keep the reference.
Prompter& prompter() {
    static DialogPrompter real;
    return g_installed ? *g_installed : real;
}

// Returns the Prompter installed before, or null, so that the caller can put it back afterwards.
// Nothing is deleted here.
Prompter* set_prompter(Prompter* p) {
    Prompter* previous = g_installed;
    g_installed = p;
    return previous;
}

} // namespace mf::gui
