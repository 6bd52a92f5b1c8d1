#pragma once
// The read-only reference of the template language: every placeholder,
// grouped by where it may be written, and the five rules of writing one.
#include <QDialog>
#include <QString>

#include <string>
#include <utility>
#include <vector>

class QFrame;
class QLabel;

namespace mf::gui::template_help {

// (title, body) of each rule card, in order; bodies use LF between lines.
extern const std::vector<std::pair<QString, QString>> RULES;

class PlaceholderHelpDialog : public QDialog {
    Q_OBJECT
public:
    explicit PlaceholderHelpDialog(QWidget* parent = nullptr);

    static QLabel* head(const QString& text);
    static QLabel* token(const QString& text);
    static QLabel* desc(const QString& text);
    static QFrame* table(const std::vector<std::pair<std::string, std::string>>& rows);
    static QFrame* rule(const QString& title, const QString& body);
};

// Builds the dialog over `parent` and runs it modally.
void show_help(QWidget* parent = nullptr);

} // namespace mf::gui::template_help
