#pragma once
// What the window's panels share: the frame they sit in and the spacing of
// the window's two densities, which the frame hands to each panel.
#include <QMargins>
#include <QString>

class QFrame;
class QWidget;
class QVBoxLayout;

namespace mf::gui {

// The panel spacing of the normal density; the window changes it with the
// density.
inline constexpr QMargins PANEL_MARGINS{12, 10, 12, 12};
inline constexpr int PANEL_SPACING = 8;

// The spacing and least heights of one density, as the panels take them.
struct PanelDensity {
    QMargins panel;
    int spacing;
    int results_min_h;
    int selected_min_h;
    int output_min_h;
    bool hints;
};

// Gives a frame the panel look ("cls" panel, the lead one "lead") with its
// heading in `tone`, and returns the frame's layout.
QVBoxLayout* dress_panel(QFrame* frame, const QString& title, const QString& tone, bool lead = false);

// Names one section of the lead panel and gives it its column: no margins of
// its own, the panel's spacing.
QVBoxLayout* section_layout(QWidget* section, const QString& name);

} // namespace mf::gui
