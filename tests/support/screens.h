#pragma once
// Gui tests on the screens users have: a test function runs again in a child
// process of the same test program, on an offscreen screen of a given size in
// device pixels with window frames and a scale factor (QT_SCALE_FACTOR), so
// that the layout meets the logical size and the font sizes Qt really gives.
#include "child_processes.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

namespace mf::test {

// Set in the child: "<width>x<height>@<scale>".
inline constexpr char SCREEN_VAR[] = "MF_TEST_SCREEN";

struct ScreenRun {
    int code = -1;
    QByteArray output;
};

// Runs `function` of this test program on a screen of `pixels` at `scale`.
// The calling test begins with MF_SKIP_WITHOUT_CHILD_PROCESSES().
inline ScreenRun run_on_screen(const char* function, QSize pixels, double scale) {
    ScreenRun run;
    QTemporaryDir dir;
    if (!dir.isValid()) {
        run.output = "no temporary folder for the screen's settings";
        return run;
    }
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly)) {
        run.output = "cannot write the screen's settings";
        return run;
    }
    f.write(QStringLiteral(R"({"windowFrameMargins": true, "screens": [{"name": "small", "x": 0, "y": 0, )"
                           R"("width": %1, "height": %2, "logicalDpi": 96, "logicalBaseDpi": 96}]})")
                .arg(pixels.width())
                .arg(pixels.height())
                .toUtf8());
    f.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Qt splits the platform's options at every ':', so the file is named
    // relative to the child's folder: a Windows drive letter would break it.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=screen.json"));
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
    env.remove(QStringLiteral("QT_SCREEN_SCALE_FACTORS"));
    env.remove(QStringLiteral("QT_ENABLE_HIGHDPI_SCALING"));
    env.insert(QString::fromLatin1(SCREEN_VAR),
               QStringLiteral("%1x%2@%3").arg(pixels.width()).arg(pixels.height()).arg(scale));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(dir.path());
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(function)});
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        run.output = "the child did not finish: " + child.readAll();
        return run;
    }
    run.code = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    run.output = child.readAll();
    return run;
}

// In the child: the screen asked for (device pixels and scale); an empty
// size when this process is no such run.
struct AskedScreen {
    QSize pixels;
    double scale = 1.0;
};
inline AskedScreen asked_screen() {
    AskedScreen s;
    const QString v = qEnvironmentVariable(SCREEN_VAR);
    const qsizetype x = v.indexOf(u'x');
    const qsizetype at = v.indexOf(u'@');
    if (x < 0 || at < x)
        return s;
    s.pixels = QSize(v.left(x).toInt(), v.mid(x + 1, at - x - 1).toInt());
    s.scale = v.mid(at + 1).toDouble();
    return s;
}

} // namespace mf::test
