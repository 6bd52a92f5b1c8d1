// The floor for the program's start-up: a bare Qt Widgets program that
// shows one window, lets it be drawn once and ends. With --text the window
// holds one line of Japanese in the program's font, which shows what
// finding and loading the fonts costs on its own.
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <cstring>

int main(int argc, char** argv) {
    const bool text = argc > 1 && std::strcmp(argv[1], "--text") == 0;
    QApplication app(argc, argv);
    QWidget w;
    if (text) {
        QApplication::setFont(QFont(QStringLiteral("Yu Gothic UI"), 10));
        auto* lay = new QVBoxLayout(&w);
        lay->addWidget(new QLabel(QStringLiteral("ミルフォナ  検索・選択・出力")));
    }
    w.resize(1380, 880);
    w.show();
    QApplication::processEvents();
    return 0;
}
