#pragma once
// The parts of the main window as the gui tests reach them: widgets by their
// object names, panels by their class.
#include "gui/profile_form.h"

#include <QString>
#include <QTest>
#include <QWidget>

namespace mf::test {

// The child of `w` named `name`; fails the test (through a null pointer
// that the caller's next step trips on) with a message when there is none.
template <typename T> T* child(const QWidget& w, const char* name) {
    T* found = w.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qWarning("no child widget named %s", name);
    return found;
}

inline gui::ProfileForm* profile_form(const QWidget& w) {
    return w.findChild<gui::ProfileForm*>();
}

} // namespace mf::test
