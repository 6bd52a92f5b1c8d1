// The program: one window over the user's data, or with --check the
// start-up self-check without showing anything.
#include "app/stall_probe.h"
#include "core/platform/platform.h"
#include "gui/app_gui.h"
#include "gui/app_start.h"
#include "gui/theme.h"
#include "mf_config.h"

#if MF_WITH_TEMPLATE_EDITOR && MF_WITH_TEXT_GENERATION
#include "gui/features/template_editor.h"
#endif

#include <QApplication>
#include <QByteArray>
#include <QFont>

#include <future>
#include <string>
#include <string_view>
#include <vector>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char** argv) {
    bool check = false;
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--check")
            check = true;
    // Rendered into memory; a platform the caller chose stays.
    if (check && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    // The offscreen platform reads fonts from one folder, by default one
    // beside Qt that a deployed program has not got: the system's, where
    // it has one such folder.
    if (check && !qEnvironmentVariableIsSet("QT_QPA_FONTDIR"))
        if (const auto fonts = mf::platform::system_fonts_dir(); !fonts.empty())
            qputenv("QT_QPA_FONTDIR", QString::fromStdU16String(fonts.u16string()).toUtf8());

    // Whether another copy works here is known first; from then on the data
    // is read in another thread while Qt starts and the window is built. A
    // check may run beside a working copy: it saves nothing.
    const bool may_start = check || mf::gui::take_instance_lock();
    std::future<mf::document::Document::Loaded> loading;
    if (may_start)
        loading = std::async(std::launch::async, &mf::document::Document::read_loaded);

    QApplication app(argc, argv);
    mf::app::install_stall_probe(app); // only built and set for the window benchmark
#ifdef MF_DESKTOP_ID
    QGuiApplication::setDesktopFileName(QStringLiteral(MF_DESKTOP_ID));
#endif
    QApplication::setFont(QFont(QString(mf::theme::UI_FONT), 10));
    mf::gui::apply_theme(app);
    mf::gui::install_qt_translation(app);
#if MF_WITH_TEMPLATE_EDITOR && MF_WITH_TEXT_GENERATION
    mf::gui::template_dialog::install_template_editor();
#endif

    if (!may_start) {
        mf::gui::show_already_running_notice();
        return 0;
    }

    mf::gui::MainWindow window(std::move(loading));
    if (check) {
        const mf::gui::CheckReport report = mf::gui::self_check(window);
        mf::platform::use_parent_console();
        std::vector<std::string> lines;
        for (const QString& line : report.lines)
            lines.push_back(line.toStdString());
        mf::platform::write_output_lines(lines);
        return report.status;
    }
    window.follow_session_end();
    window.show();
    return QApplication::exec();
}
