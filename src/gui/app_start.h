#pragma once
// Program start: the look of the whole application, the single-instance
// lock, the notice a second copy shows, and the start-up self-check.
#include <QIcon>
#include <QString>
#include <QStringList>

#include <string_view>

class QApplication;
class QMessageBox;

namespace mf::gui {

class MainWindow;

namespace detail {
// The already-running notice closes itself after this long.
inline constexpr int ALREADY_RUNNING_TIMEOUT_MS = 15000;
} // namespace detail
// The self-check's sample stream, on a domain reserved for examples.
inline constexpr std::string_view CHECK_STREAM_URL = "https://www.example.com/live/mirufona-check";

// The style sheet and, when the asset is there, the window icon; on Windows
// every window and dialog also asks for the dark title bar. Called once
// before any window exists, so that every window and box takes the look.
void apply_theme(QApplication& app);

// The windows' icon from the program's .ico file. Null on Windows: there the
// icon is the program's own resource, which Qt gives every window class.
QIcon window_icon(const QString& ico_file);

// Qt's own words (the standard buttons of message boxes, the file dialogs)
// in Japanese: the first "qtbase_ja" found in `folders`, else in the folder
// "translations" beside the program, else in Qt's translations folder.
// False when none was found; the program then runs with Qt's English words.
bool install_qt_translation(QApplication& app, const QStringList& folders = {});

// Locks ".lock" in the data folder; false only when another copy holds it.
bool take_instance_lock();

// Fills the box with the already-running notice and starts its self-closing
// timer, a child QTimer.
void prepare_already_running_notice(QMessageBox& box);
// Shows the notice modally and returns when it was closed.
void show_already_running_notice();

// A text as a quoted literal with its line breaks shown as \n.
QString repr(const QString& text);

struct CheckReport {
    int status = 0;
    QStringList lines; // without line breaks
};
// Shows the window once, processes what is pending and checks that it works.
CheckReport self_check(MainWindow& window);

} // namespace mf::gui
