#pragma once
// The look of the program: the palette, the filled button kinds, the image
// files in `assets` and the one application style sheet built from them.
#include <QLatin1StringView>
#include <QString>
#include <QtGlobal>

#include <array>

namespace mf::theme {

// Palette. Values are in the forms Qt style sheets accept; the "#rrggbb"
// ones also go straight into QColor.
inline constexpr QLatin1StringView INSET{"#080711"};
inline constexpr QLatin1StringView BG_DEEP{"#06050d"};
inline constexpr QLatin1StringView BG{"#0b0917"};
inline constexpr QLatin1StringView PANEL{"#151327"};
inline constexpr QLatin1StringView CARD{"#1a1830"};
inline constexpr QLatin1StringView CARD_HI{"#232045"};
inline constexpr QLatin1StringView EDGE{"#2b2750"};
inline constexpr QLatin1StringView EDGE_HI{"#4a4382"};
inline constexpr QLatin1StringView GLASS{"rgba(255,255,255,0.045)"};
inline constexpr QLatin1StringView GLASS_HI{"rgba(255,255,255,0.085)"};
inline constexpr QLatin1StringView GLASS_EDGE{"rgba(255,255,255,0.10)"};
inline constexpr QLatin1StringView GLASS_EDGE_HI{"rgba(255,255,255,0.22)"};
inline constexpr QLatin1StringView INK{"#eeecfa"};
inline constexpr QLatin1StringView INK_DIM{"#a09ac4"};
inline constexpr QLatin1StringView INK_FAINT{"#6f6996"};
inline constexpr QLatin1StringView NEON_A{"#a06bff"};
inline constexpr QLatin1StringView NEON_B{"#2ee6d6"};
inline constexpr QLatin1StringView ACCENT{"#a06bff"};
inline constexpr QLatin1StringView ACCENT_HI{"#c9a7ff"};
inline constexpr QLatin1StringView ACCENT_DEEP{"#5b3bb8"};
inline constexpr QLatin1StringView ACCENT_BTN_TOP{"#6d28d9"};
inline constexpr QLatin1StringView ACCENT_BTN_BOTTOM{"#0f766e"};
inline constexpr QLatin1StringView ACCENT_TINT{"#1d1740"};
inline constexpr QLatin1StringView ACCENT_INK{"#ffffff"};
inline constexpr QLatin1StringView WARN{"#f2b441"};
inline constexpr QLatin1StringView DANGER{"#ff5f6d"};
inline constexpr QLatin1StringView DANGER_DEEP{"#c8323f"};
inline constexpr QLatin1StringView OK{"#3fd58a"};
// The keyboard's place on buttons, check boxes and lists: light enough to
// stand out from every border and fill of the dark look, the filled
// buttons' purple edge included.
inline constexpr QLatin1StringView FOCUS{"#f0e6ff"};
// The faces. Windows keeps its Japanese interface faces. Elsewhere the list
// starts with a face that holds Latin and Japanese in one family, so a line
// of mixed text needs one font rather than a Latin and a Japanese one found
// by fallback, and the output's monospace text is one face.
#ifdef Q_OS_WIN
inline constexpr QLatin1StringView UI_FONT{"Yu Gothic UI"};
inline constexpr QLatin1StringView UI_FONTS{R"("Yu Gothic UI", "Meiryo UI", "Segoe UI", sans-serif)"};
inline constexpr QLatin1StringView MONO{"Consolas"};
#else
inline constexpr QLatin1StringView UI_FONT{"Noto Sans CJK JP"};
// The colour emoji face comes before the system's fallback, which would
// draw an emoji from the first face that has any glyph for it, in one
// colour, and split a joined sequence. (Windows finds Segoe UI Emoji by its
// own fallback.)
inline constexpr QLatin1StringView UI_FONTS{
    R"("Noto Sans CJK JP", "Noto Color Emoji", "Yu Gothic UI", "Meiryo UI", "Segoe UI", sans-serif)"};
inline constexpr QLatin1StringView MONO{"Noto Sans Mono CJK JP"};
#endif

// AMBER marks the user's own templates and rule titles. CYAN is the purple
// accent, not NEON_B: placeholder names are drawn in it.
inline constexpr QLatin1StringView AMBER = WARN;
inline constexpr QLatin1StringView CYAN = ACCENT;

// Tones of a label, set as its dynamic property `tone` (re-polished when it
// changes after the label is shown): the sheet draws a warning in WARN and
// an error in DANGER, bold, over the label's class. An empty tone is plain.
inline constexpr QLatin1StringView TONE_WARNING{"warning"};
inline constexpr QLatin1StringView TONE_ERROR{"error"};

// Buttons filled with the horizontal purple-to-cyan gradient, in sheet order.
struct ButtonKind {
    QLatin1StringView kind;
    QLatin1StringView fg;
    QLatin1StringView top;
    QLatin1StringView bottom;
};
inline constexpr std::array<ButtonKind, 2> BUTTON_KINDS{{
    {QLatin1StringView{"primary"}, ACCENT_INK, ACCENT_BTN_TOP, ACCENT_BTN_BOTTOM},
    {QLatin1StringView{"copy"}, ACCENT_INK, ACCENT_BTN_TOP, ACCENT_BTN_BOTTOM},
}};

// The folder `assets` beside the program's own files. There is no
// self-unpacking package, so there is no other place to look.
QString asset_dir();
// Absolute path of an existing file in asset_dir() with forward slashes (it
// goes into an image URL of the sheet), or "" when the file is missing.
QString asset(const QString& name);
namespace detail {
QString asset_in(const QString& dir, const QString& name);
} // namespace detail

// The application style sheet, built once at first use with the image files
// found then. Needs a QCoreApplication to find the program's folder.
const QString& style_sheet();
// The sheet with the image files of `dir`; style_sheet() is this for asset_dir().
QString build_qss(const QString& dir);
// The image rules alone ("" when neither picture is there).
namespace detail {
QString image_rules(const QString& dir);
} // namespace detail

} // namespace mf::theme
