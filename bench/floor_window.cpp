// The floors of the window benchmark (scripts/bench-window).
//
//   mf_floor_window              a bare window in the program's font with one
//                                line of Japanese, a search field and a button,
//                                watched by the same stall probe as the program
//   mf_floor_window --parse F    the bare JSON parse of F, the first in this
//                                process as a start makes it (the memory it
//                                fills is new to the process): prints its
//                                milliseconds; the script takes the best of
//                                several processes
#include "app/stall_probe.h"
#include "base/json.h"
#include "gui/theme.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

int parse_floor(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buf;
    buf << in.rdbuf();
    const std::string text = buf.str();
    const auto t0 = std::chrono::steady_clock::now();
    const mf::Json doc = mf::Json::parse(text);
    const auto t1 = std::chrono::steady_clock::now();
    if (!doc.is_object())
        return 1;
    std::printf("%.1f\n", std::chrono::duration<double, std::milli>(t1 - t0).count());
    std::fflush(stdout);
    std::_Exit(0); // the parsed value is not taken apart: no start does that
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "--parse") == 0)
        return parse_floor(argv[2]);
    QApplication app(argc, argv);
    mf::app::install_stall_probe(app);
    // The program's own face: on Windows its Japanese interface face, elsewhere
    // the face that holds Latin and Japanese in one family.
    QApplication::setFont(QFont(QString(mf::theme::UI_FONT), 10));
    QWidget w;
    w.setWindowTitle(QStringLiteral("floor"));
    auto* lay = new QVBoxLayout(&w);
    lay->addWidget(new QLabel(QStringLiteral("ミルフォナ  検索・選択・出力")));
    auto* field = new QLineEdit;
    lay->addWidget(field);
    lay->addWidget(new QPushButton(QStringLiteral("全選択")));
    lay->addStretch(1);
    w.resize(1380, 880);
    w.show();
    field->setFocus(Qt::OtherFocusReason);
    return QApplication::exec();
}
