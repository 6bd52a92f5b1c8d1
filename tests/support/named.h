#pragma once
// A control found by its object name, as the tests reach the controls that
// the panels and dialogs keep private; warns when there is none (the
// caller's next step then fails on the null pointer).
#include <QObject>
#include <QString>
#include <QtGlobal>

namespace mf::test {

template <typename T> T* part(const QObject& owner, const char* name) {
    T* found = owner.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qWarning("no control named %s", name);
    return found;
}

} // namespace mf::test
