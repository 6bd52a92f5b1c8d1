#pragma once
// The application the window benchmarks run in: the offscreen platform
// unless another is asked for, the program's font and style sheet, and for
// the main window a data folder of its own.
#include "base/text.h"
#include "core/store.h"
#include "gui/app_gui.h"
#include "gui/app_start.h"
#include "gui/theme.h"

#include <QApplication>
#include <QFont>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace mf::bench {

// Windows a benchmark keeps over all its runs: they go with the application,
// before it, since a widget must not outlive it.
inline std::vector<std::unique_ptr<QWidget>>& kept_windows() {
    static std::vector<std::unique_ptr<QWidget>> windows;
    return windows;
}

class GuiApp {
public:
    enum class Data { None, OwnFolder };

    GuiApp(int& argc, char** argv, Data data) : app_(platform_first(argc), argv) {
        // The face the program itself sets on this system.
        QApplication::setFont(QFont(QString(theme::UI_FONT), 10));
        gui::apply_theme(app_);
        if (data == Data::OwnFolder) {
            dir_ = std::make_unique<QTemporaryDir>();
            store::set_data_dir(platform::to_path(text::us(dir_->path())));
        }
    }
    ~GuiApp() { kept_windows().clear(); }
    GuiApp(const GuiApp&) = delete;
    GuiApp& operator=(const GuiApp&) = delete;

private:
    // The platform is chosen before the application exists.
    static int& platform_first(int& argc) {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
        return argc;
    }

    QApplication app_;
    std::unique_ptr<QTemporaryDir> dir_;
};

// The main window over `doc` (written to the data folder first), at the
// size it opens with, shown and laid out.
inline std::unique_ptr<gui::MainWindow> shown_window(const Json& doc) {
    store::save_doc(doc);
    auto made = std::make_unique<gui::MainWindow>();
    made->resize(gui::WANT_W, gui::WANT_H);
    made->show();
    QApplication::processEvents();
    return made;
}

// The same, kept until the application goes.
inline gui::MainWindow& kept_window(const Json& doc) {
    auto made = shown_window(doc);
    gui::MainWindow& window = *made;
    kept_windows().push_back(std::move(made));
    return window;
}

} // namespace mf::bench
