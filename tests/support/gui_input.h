#pragma once
// Input as a user gives it, for the gui tests.
#include <QApplication>
#include <QInputMethodEvent>
#include <QString>
#include <QTest>
#include <QWidget>

namespace mf::test {

// Key presses for any text: QTest::keyClicks knows only ASCII.
inline void type(QWidget* w, const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(w, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Types as a user with an input method does: Latin-1 text as key presses,
// anything else as the input method's committed text, one character at a
// time.
inline void compose(QWidget* w, const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClicks(w, QString(c));
        } else {
            QInputMethodEvent e;
            e.setCommitString(QString(c));
            QApplication::sendEvent(w, &e);
        }
    }
}

inline void click(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton);
}

} // namespace mf::test
