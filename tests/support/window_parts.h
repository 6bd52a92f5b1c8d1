#pragma once
// The parts of the main window as the gui tests reach them: widgets by their
// object names, panels by their class.
#include "gui/output_panel.h"
#include "gui/profile_form.h"
#include "gui/saved_list_panel.h"
#include "gui/search_panel.h"
#include "gui/selection_panel.h"
#include "named.h"

#include <QString>
#include <QTest>
#include <QWidget>

namespace mf::test {

// The child of `w` named `name`; warns when there is none (the caller's
// next step then fails on the null pointer).
template <typename T> T* child(const QObject& w, const char* name) {
    return part<T>(w, name);
}

inline gui::ProfileForm* profile_form(const QWidget& w) {
    return w.findChild<gui::ProfileForm*>();
}
inline gui::SavedListPanel* saved_list_panel(const QWidget& w) {
    return w.findChild<gui::SavedListPanel*>();
}
inline gui::SearchPanel* search_panel(const QWidget& w) {
    return w.findChild<gui::SearchPanel*>();
}
inline gui::SelectionPanel* selection_panel(const QWidget& w) {
    return w.findChild<gui::SelectionPanel*>();
}
inline gui::OutputPanel* output_panel(const QWidget& w) {
    return w.findChild<gui::OutputPanel*>();
}

} // namespace mf::test
