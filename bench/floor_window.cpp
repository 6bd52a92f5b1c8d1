// The floors of the window benchmark (scripts/bench-window).
//
//   mf_floor_window [--text F]   a bare window in the program's font with one
//                                line of Japanese, a search field, a button and
//                                a plain text box, watched by the same stall
//                                probe as the program. With a text F (the
//                                output the program shows for everyone), the
//                                buttons do to the box what the program's
//                                actions do to its output box, by the plainest
//                                calls: "全選択" puts F in at once in place of
//                                what the box holds, "一人" replaces
//                                one line in the middle, "テキストをコピー" puts
//                                the box's text on the clipboard
//   mf_floor_window --parse F    the bare JSON parse of F, the first in this
//                                process as a start makes it (the memory it
//                                fills is new to the process): prints its
//                                milliseconds; the script takes the best of
//                                several processes
#include "app/stall_probe.h"
#include "base/json.h"
#include "gui/theme.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
    QString text;
    if (argc > 2 && std::strcmp(argv[1], "--text") == 0) {
        QFile in(QString::fromLocal8Bit(argv[2]));
        if (in.open(QIODevice::ReadOnly))
            text = QString::fromUtf8(in.readAll());
    }
    QWidget w;
    w.setWindowTitle(QStringLiteral("floor"));
    auto* lay = new QVBoxLayout(&w);
    lay->addWidget(new QLabel(QStringLiteral("ミルフォナ  検索・選択・出力")));
    auto* field = new QLineEdit;
    lay->addWidget(field);
    auto* row = new QHBoxLayout;
    auto* all = new QPushButton(QStringLiteral("全選択"));
    auto* one = new QPushButton(QStringLiteral("一人"));
    auto* copy = new QPushButton(QStringLiteral("テキストをコピー"));
    row->addWidget(all);
    row->addWidget(one);
    row->addWidget(copy);
    lay->addLayout(row);
    auto* box = new QPlainTextEdit;
    box->setObjectName(QStringLiteral("output"));
    lay->addWidget(box, 1);
    QObject::connect(all, &QPushButton::clicked, box, [box, text] { box->setPlainText(text); });
    QObject::connect(one, &QPushButton::clicked, box, [box] {
        const QTextBlock middle = box->document()->findBlockByNumber(box->document()->blockCount() / 2);
        QTextCursor cursor(middle);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.insertText(cursor.selectedText() + QStringLiteral("。"));
    });
    QObject::connect(copy, &QPushButton::clicked, box,
                     [box] { QApplication::clipboard()->setText(box->toPlainText()); });
    w.resize(1380, 880);
    w.show();
    field->setFocus(Qt::OtherFocusReason);
    return QApplication::exec();
}
