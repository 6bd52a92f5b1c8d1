#pragma once
// Input as a user gives it, for the gui tests.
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

inline void click(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton);
}

} // namespace mf::test
