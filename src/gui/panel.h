#pragma once
// What the window's panels share: the frame they sit in, and what they ask
// of the window that holds them.
#include <QMargins>
#include <QString>
#include <QStringList>

class QFrame;
class QVBoxLayout;

namespace mf::document {
struct Change;
}

namespace mf::gui {

// The panel spacing of the normal density; the window changes it with the
// density.
inline constexpr QMargins PANEL_MARGINS{12, 10, 12, 12};
inline constexpr int PANEL_SPACING = 8;

// Gives a frame the panel look ("cls" panel, the lead one "lead") with its
// heading in `tone`, and returns the frame's layout.
QVBoxLayout* dress_panel(QFrame* frame, const QString& title, const QString& tone, bool lead = false);

// The window a panel lives in: saving the Document, notices, and bringing
// every panel up to date after a change that touches more than one.
class PanelHost {
public:
    virtual ~PanelHost() = default;
    // Saves the held Document; false after a refusal or a failure, both
    // already shown.
    virtual bool persist() = 0;
    // Saves the held Document without waiting for the write: a refusal is
    // shown at once, a failure of the write when it comes back. For changes
    // that nothing else hangs on (a setting chosen in a list).
    virtual void persist_later() = 0;
    virtual void notify(const QString& text, const QString& tone = QStringLiteral("info")) = 0;
    virtual void refresh_all() = 0;
    // Keeps a saved change for 元に戻す; `what` names it in the notices
    // ("「山田 太郎」の削除").
    virtual void record(const document::Change& change, const QString& what) = 0;
    // Keeps a change of the selection, from `before` to what it is now.
    virtual void record_selection(const QStringList& before, const QString& what) = 0;
};

} // namespace mf::gui
