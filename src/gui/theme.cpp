/*
 * Assembles the application's Qt style sheet as one string. Most rules sit in constant text blocks
 * that write colours and font faces as @NAME, and fill() swaps those names for the palette values.
 * Two groups are put together in code instead: the gradient buttons, from the table of button
 * kinds, and the picture rules, which depend on files found on disk. build_qss() joins the pieces
 * in a fixed order, and that order matters because a later rule wins over an earlier one of equal
 * specificity. style_sheet() keeps the finished text for the rest of the run, while the asset
 * lookups ask the disk again at each call.
 */
#include "gui/theme.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace mf::theme {

namespace {

// The sheet below names colours as @NAME; they are filled in from here.
constexpr std::pair<QLatin1StringView, QLatin1StringView> NAMED[] = {
    {"INSET"_L1, INSET},
    {"BG_DEEP"_L1, BG_DEEP},
    {"BG"_L1, BG},
    {"PANEL"_L1, PANEL},
    {"CARD"_L1, CARD},
    {"CARD_HI"_L1, CARD_HI},
    {"EDGE"_L1, EDGE},
    {"EDGE_HI"_L1, EDGE_HI},
    {"GLASS"_L1, GLASS},
    {"GLASS_HI"_L1, GLASS_HI},
    {"GLASS_EDGE"_L1, GLASS_EDGE},
    {"GLASS_EDGE_HI"_L1, GLASS_EDGE_HI},
    {"INK"_L1, INK},
    {"INK_DIM"_L1, INK_DIM},
    {"INK_FAINT"_L1, INK_FAINT},
    {"NEON_A"_L1, NEON_A},
    {"NEON_B"_L1, NEON_B},
    {"ACCENT"_L1, ACCENT},
    {"ACCENT_HI"_L1, ACCENT_HI},
    {"ACCENT_DEEP"_L1, ACCENT_DEEP},
    {"ACCENT_BTN_TOP"_L1, ACCENT_BTN_TOP},
    {"ACCENT_BTN_BOTTOM"_L1, ACCENT_BTN_BOTTOM},
    {"ACCENT_TINT"_L1, ACCENT_TINT},
    {"ACCENT_INK"_L1, ACCENT_INK},
    {"WARN"_L1, WARN},
    {"DANGER"_L1, DANGER},
    {"DANGER_DEEP"_L1, DANGER_DEEP},
    {"OK"_L1, OK},
    {"FOCUS"_L1, FOCUS},
    {"MONO"_L1, MONO},
    {"UI_FONTS"_L1, UI_FONTS},
};

// Copies the text in one pass from left to right and replaces each @NAME found in NAMED. A value
// goes straight to the output and is not scanned again, so a palette value can't refer to another
// name. For example "color: @INK; }" becomes "color: #eeecfa; }".
QString fill(QStringView text) {
    QString out;
    // The extra quarter is only a guess at the growth, since a value can be longer than its name:
    // @GLASS has 6 characters and its value 23. The string still grows by itself if this is too
    // little.
    out.reserve(text.size() + text.size() / 4);
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c != u'@') {
            out += c;
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        // Takes the longest run of capitals and underscores, so @BG_DEEP is read whole and not as
        // @BG followed by "_DEEP". A digit, a lower-case letter or punctuation ends the name; a
        // new palette name therefore can't contain digits.
        while (j < text.size() && (text[j].isUpper() || text[j] == u'_'))
            ++j;
        const QStringView name = text.mid(i + 1, j - i - 1);
        bool found = false;
        for (const auto& [key, value] : NAMED) {
            // The whole name has to match, so the order of the entries in NAMED doesn't matter
            // even where one name begins another, such as EDGE and EDGE_HI.
            if (name == key) {
                out += value;
                found = true;
                break;
            }
        }
        // A misspelt name stops a debug build here. In a release build the assertion is compiled
        // out, and the lines below copy the "@" and the name unchanged into the sheet.
        Q_ASSERT_X(found, "theme", "unknown colour name in the sheet");
        if (!found)
            out += text.mid(i, j - i);
        // Continues at the character that ended the name, which is copied as ordinary text. As j
        // is at least i + 1, even a lone "@" moves the loop forward.
        i = j;
    }
    return out;
}

// Groups in sheet order; one rule per line. Later rules of equal specificity
// win, so the order is part of the look.
constexpr QStringView BASE = uR"(* { font-family: @UI_FONTS; font-size: 13px; color: @INK; }
QMainWindow, QDialog { background: @BG_DEEP; })";

// No rule for #root: a filled backdrop would hide the painted light, and the
// glass would show plain black.
constexpr QStringView PANELS =
    uR"(QFrame[cls="panel"] { background: @GLASS; border: 1px solid @GLASS_EDGE; border-radius: 14px; }
QFrame[cls="panel"][lead="true"] { background: @GLASS_HI; border: 1px solid rgba(160,107,255,0.38); }
QFrame[cls="card"] { background: @GLASS; border: 1px solid @GLASS_EDGE; border-left: 3px solid @EDGE; border-radius: 8px; }
QFrame[cls="card"]:hover { background: @GLASS_HI; border-color: @GLASS_EDGE_HI; border-left-color: @GLASS_EDGE_HI; }
QFrame[cls="card"][sel="true"] { background: @ACCENT_TINT; border: 1px solid rgba(160,107,255,0.45); border-left: 3px solid @NEON_A; }
QFrame[cls="hr"] { background: @EDGE; border: none; })";

// A tone comes after the classes and wins over their colour: a hint line
// ("dim") that turns into a warning or an error keeps its size and place
// and takes the warning or error colour.
constexpr QStringView TEXT = uR"(QLabel { background: transparent; }
QLabel[cls="title"] { font-size: 23px; font-weight: bold; color: @INK; letter-spacing: 0.5px; }
QLabel[cls="section"] { color: @INK; font-size: 13px; font-weight: bold; border-left: 3px solid @NEON_A; padding: 1px 0 1px 9px; margin-bottom: 4px; }
QLabel[cls="section"][tone="b"] { border-left-color: #6aa9ea; }
QLabel[cls="section"][tone="c"] { border-left-color: @NEON_B; }
QFrame[cls="rule"] { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 @NEON_A, stop:0.55 #4fb8e8, stop:1 @NEON_B); border: none; border-radius: 1px; }
QLabel[cls="micro"] { color: @INK_DIM; font-size: 11px; font-weight: bold; margin-top: 5px; }
QLabel[cls="dim"] { color: @INK_DIM; font-size: 11px; }
QLabel[cls="name"] { font-size: 14px; font-weight: bold; color: @INK; }
QLabel[cls="sub"] { color: @INK_DIM; font-size: 11px; }
QLabel[cls="badge"] { color: @INK_DIM; background: @GLASS; border: 1px solid @GLASS_EDGE; border-radius: 10px; padding: 3px 10px; font-size: 10px; }
QLabel[cls="warn"] { color: @WARN; font-size: 11px; font-weight: bold; }
QLabel[tone="warning"] { color: @WARN; font-weight: bold; }
QLabel[tone="error"] { color: @DANGER; font-weight: bold; })";

// The focus rule follows the hover rule at equal specificity, so a focused field keeps its purple
// edge while the mouse is over it. The output box puts quotes round @MONO because that value is a
// bare face name; UI_FONTS carries its own quotes and is written without them in BASE.
constexpr QStringView FIELDS =
    uR"(QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QSpinBox { background: @INSET; border: 1px solid @EDGE; border-radius: 7px; padding: 7px 10px; selection-background-color: @ACCENT_DEEP; selection-color: @ACCENT_INK; }
QLineEdit:hover, QComboBox:hover, QSpinBox:hover { border-color: @EDGE_HI; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QComboBox:focus, QSpinBox:focus { border-color: @NEON_A; background: #0d0a1c; }
QLineEdit:disabled, QComboBox:disabled, QPlainTextEdit:disabled { color: @INK_FAINT; border-color: @EDGE; }
QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; border: none; width: 24px; }
QComboBox QAbstractItemView { background: @PANEL; border: 1px solid @EDGE_HI; border-radius: 7px; padding: 4px; selection-background-color: @ACCENT_DEEP; selection-color: @ACCENT_INK; outline: none; }
QPlainTextEdit#output { font-family: "@MONO"; font-size: 13px; background: @INSET; border: 1px solid rgba(46,230,214,0.30); padding: 6px 10px; })";

// An attribute such as [kind="select"] weighs as much as a state such as :hover. A kind's base
// rule therefore beats the plain QPushButton:hover, :pressed and :disabled rules above it for the
// properties both set, and a kind that sets its own colours needs its own state rules too. Within
// a kind, pressed comes after hover, because a button held down with the mouse is usually in both
// states.
constexpr QStringView BUTTONS =
    uR"(QPushButton { background: @GLASS; border: 1px solid rgba(255,255,255,0.14); border-radius: 7px; padding: 7px 14px; }
QPushButton:hover { background: @GLASS_HI; border-color: rgba(255,255,255,0.30); }
QPushButton:pressed { background: @INSET; border-color: @EDGE; }
QPushButton:focus { border-color: @ACCENT; }
QPushButton:disabled { color: @INK_FAINT; background: @INSET; border-color: @EDGE; }
QPushButton[kind="select"] { color: @ACCENT; background: transparent; border: 1px solid @ACCENT_DEEP; font-weight: bold; }
QPushButton[kind="select"]:hover { background: @ACCENT_TINT; border-color: @ACCENT; }
QPushButton[kind="select"]:pressed { background: @INSET; }
QPushButton[kind="select"]:disabled { color: @INK_FAINT; border-color: @EDGE; }
QPushButton[kind="all"], QPushButton[kind="ghost"] { color: @INK_DIM; background: transparent; border: 1px solid rgba(255,255,255,0.16); }
QPushButton[kind="all"]:hover, QPushButton[kind="ghost"]:hover { color: @INK; background: @GLASS_HI; border-color: rgba(255,255,255,0.34); }
QPushButton[kind="all"]:pressed, QPushButton[kind="ghost"]:pressed { background: @INSET; }
QPushButton[kind="all"]:disabled, QPushButton[kind="ghost"]:disabled { color: @INK_FAINT; border-color: @EDGE; }
QPushButton[kind="danger"] { color: @DANGER; background: transparent; border: 1px solid @DANGER_DEEP; }
QPushButton[kind="danger"]:hover { color: @ACCENT_INK; background: @DANGER_DEEP; border-color: @DANGER; }
QPushButton[kind="danger"]:pressed { background: #96222d; }
QPushButton[kind="danger"]:disabled { color: @INK_FAINT; border-color: @EDGE; }
QPushButton[kind="tiny"] { padding: 3px 9px; font-size: 11px; color: @INK_DIM; background: @GLASS; border: 1px solid rgba(255,255,255,0.14); border-radius: 6px; }
QPushButton[kind="tiny"]:hover { color: @ACCENT; border-color: @ACCENT_DEEP; background: @ACCENT_TINT; }
QPushButton[kind="tiny"]:disabled { color: @INK_FAINT; })";

// Card buttons have a fixed height, so the padding shrinks before anything
// else, and they stay quieter than the name above them.
constexpr QStringView CARD_BUTTONS =
    uR"(QFrame[cls="card"] QPushButton, QFrame[cls="card"] QPushButton[kind="primary"], QFrame[cls="card"] QPushButton[kind="select"], QFrame[cls="card"] QPushButton[kind="ghost"], QFrame[cls="card"] QPushButton[kind="danger"], QFrame[cls="card"] QPushButton[kind="tiny"] { padding: 2px 11px; font-size: 12px; border-radius: 6px; }
QFrame[cls="card"] QPushButton[kind="primary"] { color: @ACCENT_HI; background: transparent; border: 1px solid @ACCENT; font-weight: bold; }
QFrame[cls="card"] QPushButton[kind="primary"]:hover { color: @ACCENT_INK; background: @ACCENT_BTN_BOTTOM; }
QFrame[cls="card"] QPushButton[kind="select"] { color: @INK_DIM; background: transparent; border: 1px solid @EDGE_HI; font-weight: normal; }
QFrame[cls="card"] QPushButton[kind="select"]:hover { color: @ACCENT; border-color: @ACCENT; background: @ACCENT_TINT; }
QFrame[cls="card"] QPushButton[kind="danger"] { color: @DANGER; background: transparent; border: 1px solid @EDGE_HI; }
QFrame[cls="card"] QPushButton[kind="danger"]:hover { color: @ACCENT_INK; background: @DANGER_DEEP; border-color: @DANGER; })";

// The ink sits on the list, not on its items: a colour in the item rule would
// hide the foreground an item sets for itself (the user's templates, headings).
// Qt's own file dialog (where the desktop offers none) gets dark views to
// match the light text.
constexpr QStringView LISTS =
    uR"(QListWidget { background: @INSET; border: 1px solid @EDGE; border-radius: 8px; outline: none; padding: 4px; color: @INK; }
QListWidget::item { background: @GLASS; border: 1px solid @GLASS_EDGE; border-left: 3px solid @GLASS_EDGE; border-radius: 6px; padding: 7px 9px; margin: 2px; }
QListWidget::item:hover { background: @CARD_HI; border-color: @EDGE_HI; border-left-color: @EDGE_HI; }
QListWidget::item:selected { background: @ACCENT_TINT; border: 1px solid rgba(160,107,255,0.45); border-left: 3px solid @NEON_A; color: @INK; }
QFileDialog QAbstractItemView { background: @INSET; color: @INK; selection-background-color: @ACCENT_DEEP; selection-color: @ACCENT_INK; }
QFileDialog QHeaderView::section { background: @PANEL; color: @INK_DIM; border: none; border-right: 1px solid @EDGE; padding: 4px 8px; })";

// The child selector reaches the scroll area's viewport and the content widget inside it; both
// have to be transparent for the painted backdrop to show through. The line buttons get no size,
// which leaves a bar with only its handle, and the 28px minimum keeps that handle large enough to
// grab when the content is long.
constexpr QStringView SCROLLING = uR"(QScrollArea { background: transparent; border: none; }
QScrollArea > QWidget > QWidget { background: transparent; }
QScrollBar:vertical { background: transparent; width: 11px; margin: 0; }
QScrollBar::handle:vertical { background: @EDGE_HI; border-radius: 5px; min-height: 28px; }
QScrollBar::handle:vertical:hover { background: @INK_FAINT; }
QScrollBar:horizontal { background: transparent; height: 11px; margin: 0; }
QScrollBar::handle:horizontal { background: @EDGE_HI; border-radius: 5px; min-width: 28px; }
QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; })";

// The checked rule comes after the hover rule, so a ticked box keeps its fill and edge under the
// mouse. The tick picture is set separately by image_rules(); without that file a ticked box is
// still told apart by its purple fill.
constexpr QStringView CHECKS = uR"(QCheckBox { spacing: 8px; }
QCheckBox::indicator { width: 16px; height: 16px; border: 1px solid @EDGE_HI; border-radius: 4px; background: @INSET; }
QCheckBox::indicator:hover { border-color: @ACCENT; }
QCheckBox::indicator:checked { background: @ACCENT_BTN_TOP; border-color: @ACCENT; })";

// The toast's "info" tone has no rule: it keeps the accent bar.
constexpr QStringView POPUPS =
    uR"(QLabel#toast { background: @PANEL; border: 1px solid @EDGE_HI; border-left: 3px solid @ACCENT; border-radius: 9px; padding: 10px 18px; font-weight: bold; color: @INK; }
QLabel#toast[tone="ok"] { border-left-color: @OK; color: @OK; }
QLabel#toast[tone="ng"] { border-left-color: @DANGER; color: @DANGER; }
QToolTip { background: @PANEL; color: @INK; border: 1px solid @EDGE_HI; padding: 5px 8px; }
QMessageBox, QInputDialog { background: @PANEL; }
QMessageBox QLabel, QInputDialog QLabel { color: @INK; }
QMessageBox QPushButton, QInputDialog QPushButton { min-width: 84px; padding: 7px 14px; }
QMenuBar { background: @BG; padding: 2px 4px; }
QMenuBar::item { padding: 5px 10px; border-radius: 6px; }
QMenuBar::item:selected { background: @CARD; color: @INK; }
QMenu { background: @PANEL; border: 1px solid @EDGE_HI; border-radius: 8px; padding: 5px; }
QMenu::item { padding: 7px 20px; border-radius: 6px; }
QMenu::item:selected { background: @ACCENT_TINT; color: @ACCENT_HI; }
QMenu::item:disabled, QMenu::item:disabled:selected { color: @INK_FAINT; background: transparent; }
QMenu::separator { height: 1px; background: @EDGE; margin: 5px 8px; }
QSplitter::handle { background: transparent; }
QSplitter::handle:horizontal { width: 6px; }
QSplitter::handle:horizontal:hover { background: @EDGE; }
QSplitter::handle:vertical { height: 8px; }
QSplitter::handle:vertical:hover { background: @EDGE; })";

// The selected people sit closer than other lists, so that four of them
// show in the room the window has.
constexpr QStringView COMPACT = uR"(QListWidget#list_selected::item { padding: 1px 9px; margin: 1px 2px; })";

// Where the keyboard is, on every control: fields and lists take the purple
// edge, buttons and check boxes a light one. Last, so that it wins over the
// kinds' own edges (hover included) at equal specificity.
constexpr QStringView FOCUS_RING = uR"(QListWidget:focus { border-color: @NEON_A; }
QPushButton:focus, QPushButton[kind]:focus { border: 1px solid @FOCUS; }
QFrame[cls="card"] QPushButton:focus, QFrame[cls="card"] QPushButton[kind]:focus { border: 1px solid @FOCUS; }
QCheckBox:focus { color: @ACCENT_HI; }
QCheckBox::indicator:focus { border: 1px solid @FOCUS; })";

// Each filled kind runs purple to cyan from left to right, like the rule
// under the header and the section bars.
QString filled_button_rules() {
    // Gives four rules for each entry of BUTTON_KINDS, eight for the present two. The values are
    // joined in directly from the constants, so this text doesn't pass through fill() and an @NAME
    // written here would stay as it is.
    QStringList rules;
    for (const ButtonKind& b : BUTTON_KINDS) {
        const QString sel = u"QPushButton[kind=\""_s + b.kind + u"\"]"_s;
        // For "primary" this starts as QPushButton[kind="primary"] { color: #ffffff; and the
        // gradient runs from #6d28d9 to #0f766e. Text colour, weight and padding set here also
        // hold in the states below unless a state rule sets them again.
        rules << sel + u" { color: "_s + b.fg +
                     u"; background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 "_s + b.top +
                     u", stop:1 "_s + b.bottom + u"); border: 1px solid "_s + NEON_A +
                     u"; font-weight: bold; padding: 7px 16px; }"_s;
        // The hover gradient is a lighter pair of the same hues and the pressed one a darker pair.
        // Both are fixed texts shared by the kinds: a kind added with other top and bottom colours
        // would still turn purple to cyan in these states.
        rules << sel +
                     u":hover { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #7c3aed, "
                     u"stop:1 #12928a); border-color: "_s +
                     NEON_B + u"; }"_s;
        rules << sel +
                     u":pressed { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #55208f, "
                     u"stop:1 #0a5a54); border-color: "_s +
                     ACCENT_DEEP + u"; }"_s;
        // Comes last of the four, so it wins over hover and pressed at equal specificity. The flat
        // background replaces the gradient, while the edge keeps its width from the base rule and
        // changes only its colour.
        rules << sel + u":disabled { color: "_s + INK_FAINT + u"; background: "_s + INSET +
                     u"; border-color: "_s + EDGE + u"; }"_s;
    }
    return rules.join(u'\n');
}

} // namespace

// Only composes the path and doesn't check that the folder exists; a missing folder shows up later
// as an empty result of asset_in().
QString asset_dir() {
    return QDir::fromNativeSeparators(QCoreApplication::applicationDirPath()) + u"/assets"_s;
}

QString detail::asset_in(const QString& dir, const QString& name) {
    // An empty folder would make QDir look in the current working directory, and an empty name
    // would point at the folder itself, so both count as "not found".
    if (dir.isEmpty() || name.isEmpty())
        return {};
    const QFileInfo info(QDir(dir).filePath(name));
    // A folder that happens to have the picture's name is turned down as well as a missing file.
    if (!info.isFile())
        return {};
    // Absolute, so that the URL in the sheet doesn't depend on the working directory, and with
    // forward slashes because a backslash starts an escape in style sheet text.
    return QDir::fromNativeSeparators(info.absoluteFilePath());
}

QString asset(const QString& name) {
    return detail::asset_in(asset_dir(), name);
}

// Each picture is looked up by itself, and a missing one leaves out only its own rules, so the
// sheet never names a file that wasn't there when it was built.
QString detail::image_rules(const QString& dir) {
    QStringList rules;
    // Quoted, so a folder name with spaces or parentheses stays one URL.
    if (const QString chevron = detail::asset_in(dir, u"chevron.png"_s); !chevron.isEmpty()) {
        rules << u"QComboBox::down-arrow { image: url(\""_s + chevron +
                     u"\"); width: 12px; height: 12px; }"_s;
        rules << u"QComboBox::down-arrow:disabled { opacity: 80; }"_s;
    }
    if (const QString check = detail::asset_in(dir, u"check.png"_s); !check.isEmpty())
        rules << u"QCheckBox::indicator:checked { image: url(\""_s + check + u"\"); }"_s;
    return rules.join(u'\n');
}

// To add a group of rules, choose its place with care: the gradient buttons follow the general
// button rules, the card buttons follow both, and the focus rules stay at the end.
QString build_qss(const QString& dir) {
    QStringList pieces{fill(BASE), fill(PANELS), fill(TEXT), fill(FIELDS)};
    // The picture rules go in as they are, without fill(): they hold a folder path, and an "@" in
    // it followed by capitals would be taken for a colour name.
    if (QString images = detail::image_rules(dir); !images.isEmpty())
        pieces << images;
    pieces << fill(BUTTONS) << filled_button_rules() << fill(CARD_BUTTONS) << fill(LISTS) << fill(SCROLLING)
           << fill(CHECKS) << fill(POPUPS) << fill(COMPACT) << fill(FOCUS_RING);
    return pieces.join(u'\n');
}

const QString& style_sheet() {
    // Filled in by the first call and not rebuilt afterwards. A call made before the application
    // object exists would fix a sheet without the program's pictures for the whole run. The
    // returned reference stays valid because the string is static; use build_qss() for a fresh
    // sheet.
    static const QString sheet = build_qss(asset_dir());
    return sheet;
}

} // namespace mf::theme
