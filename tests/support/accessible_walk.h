#pragma once
// What a screen reader meets: the accessibility tree under a widget, and
// the controls in it that the keyboard reaches but that have no name.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace mf::test {

inline QString accessible_label(QAccessibleInterface* node) {
    const QObject* o = node->object();
    return QStringLiteral("%1 %2 (role %3)")
        .arg(o ? QString::fromLatin1(o->metaObject()->className()) : QStringLiteral("?"),
             o ? o->objectName() : QString())
        .arg(static_cast<int>(node->role()));
}

namespace detail {
inline void walk(QAccessibleInterface* node, QStringList& nameless, QStringList& undescribed, int depth) {
    if (!node || !node->isValid() || depth > 60)
        return;
    const QAccessible::State state = node->state();
    if (!state.invisible) {
        const QAccessible::Role role = node->role();
        if (state.focusable && node->text(QAccessible::Name).trimmed().isEmpty())
            nameless << accessible_label(node);
        // A list or an editor of many lines tells what it holds.
        if ((role == QAccessible::List || role == QAccessible::EditableText) && state.multiLine &&
            node->text(QAccessible::Description).trimmed().isEmpty())
            undescribed << accessible_label(node);
        else if (role == QAccessible::List && node->text(QAccessible::Description).trimmed().isEmpty())
            undescribed << accessible_label(node);
    }
    for (int i = 0; i < node->childCount(); ++i)
        walk(node->child(i), nameless, undescribed, depth + 1);
}
} // namespace detail

struct AccessibleGaps {
    QStringList nameless;    // focusable, shown, without a name
    QStringList undescribed; // lists and text areas without a description
};

inline AccessibleGaps accessible_gaps(QWidget* top) {
    AccessibleGaps gaps;
    detail::walk(QAccessible::queryAccessibleInterface(top), gaps.nameless, gaps.undescribed, 0);
    return gaps;
}

} // namespace mf::test
