#include "gui/prompter.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QUrl>

namespace mf::gui {

namespace {
Prompter* g_installed = nullptr;
} // namespace

void DialogPrompter::message(QWidget* parent, Icon icon, const QString& title, const QString& text,
                             const QString& informative) {
    QMessageBox box(parent);
    box.setIcon(icon == Icon::Critical  ? QMessageBox::Critical
                : icon == Icon::Warning ? QMessageBox::Warning
                                        : QMessageBox::Information);
    box.setWindowTitle(title);
    box.setTextFormat(Qt::PlainText); // names and loaded texts are never markup
    box.setText(text);
    box.setInformativeText(informative);
    if (auto* info = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        info->setTextFormat(Qt::PlainText);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

bool DialogPrompter::question(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(title);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

std::optional<QString> DialogPrompter::get_text(QWidget* parent, const QString& title, const QString& label,
                                                const QString& initial) {
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextValue(initial);
    for (auto* l : dialog.findChildren<QLabel*>())
        l->setTextFormat(Qt::PlainText);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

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

std::optional<int> DialogPrompter::get_item(QWidget* parent, const QString& title, const QString& label,
                                            const QStringList& items, int current) {
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setComboBoxItems(items);
    dialog.setComboBoxEditable(false);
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

bool DialogPrompter::open_folder(const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

Prompter& prompter() {
    static DialogPrompter real;
    return g_installed ? *g_installed : real;
}

Prompter* set_prompter(Prompter* p) {
    Prompter* previous = g_installed;
    g_installed = p;
    return previous;
}

} // namespace mf::gui
