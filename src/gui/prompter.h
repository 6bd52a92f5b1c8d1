#pragma once
// Every message box, question, input dialog, file dialog and folder opening
// of the window goes through the prompter, so that tests can answer them and
// read what they said. The real prompter shows user data as plain text only.
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace mf::gui {

class Prompter {
public:
    enum class Icon { Information, Warning, Critical };
    virtual ~Prompter() = default;

    virtual void message(QWidget* parent, Icon icon, const QString& title, const QString& text,
                         const QString& informative = {}) = 0;
    // Yes and No, No the default; true only for Yes.
    virtual bool question(QWidget* parent, const QString& title, const QString& text) = 0;
    // One of several answers, each a button with its own text, left to
    // right: the index of the chosen one. `preferred` is the default
    // (Enter); `escape` is what closing the box or Escape answers.
    virtual int choose(QWidget* parent, Icon icon, const QString& title, const QString& text,
                       const QStringList& answers, int preferred, int escape) = 0;
    // Nothing when cancelled.
    virtual std::optional<QString> get_text(QWidget* parent, const QString& title, const QString& label,
                                            const QString& initial = {}) = 0;
    // A multi-line text; nothing when cancelled.
    virtual std::optional<QString> get_multiline_text(QWidget* parent, const QString& title,
                                                      const QString& label, const QString& initial = {}) = 0;
    // The index of the chosen item of a fixed list; nothing when cancelled.
    virtual std::optional<int> get_item(QWidget* parent, const QString& title, const QString& label,
                                        const QStringList& items, int current = 0) = 0;
    // Empty when cancelled.
    virtual QString open_file(QWidget* parent, const QString& title, const QString& folder,
                              const QString& filter) = 0;
    virtual QString save_file(QWidget* parent, const QString& title, const QString& path,
                              const QString& filter) = 0;
    // Opens a folder in the desktop's file manager; false when that failed.
    virtual bool open_folder(const QString& path) = 0;
    // Shows a folder's path where the user can select and copy it (when
    // no file manager could show the folder itself).
    virtual void show_path(QWidget* parent, const QString& title, const QString& text,
                           const QString& path) = 0;
};

// The real dialogs.
class DialogPrompter final : public Prompter {
public:
    void message(QWidget* parent, Icon icon, const QString& title, const QString& text,
                 const QString& informative = {}) override;
    bool question(QWidget* parent, const QString& title, const QString& text) override;
    int choose(QWidget* parent, Icon icon, const QString& title, const QString& text,
               const QStringList& answers, int preferred, int escape) override;
    std::optional<QString> get_text(QWidget* parent, const QString& title, const QString& label,
                                    const QString& initial = {}) override;
    std::optional<QString> get_multiline_text(QWidget* parent, const QString& title, const QString& label,
                                              const QString& initial = {}) override;
    std::optional<int> get_item(QWidget* parent, const QString& title, const QString& label,
                                const QStringList& items, int current = 0) override;
    QString open_file(QWidget* parent, const QString& title, const QString& folder,
                      const QString& filter) override;
    QString save_file(QWidget* parent, const QString& title, const QString& path,
                      const QString& filter) override;
    bool open_folder(const QString& path) override;
    void show_path(QWidget* parent, const QString& title, const QString& text, const QString& path) override;
};

// Texts of the path box.
inline const QString COPY_PATH = QStringLiteral("パスをコピー");
inline const QString PATH_COPIED = QStringLiteral("コピーしました");
inline const QString CLOSE = QStringLiteral("閉じる");

Prompter& prompter();
// Installs a prompter (null restores the real one); returns the previous.
Prompter* set_prompter(Prompter* p);

} // namespace mf::gui
