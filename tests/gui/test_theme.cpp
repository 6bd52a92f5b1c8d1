// The palette, the asset lookup, the windows' icon and the application
// style sheet.
#include "gui/app_start.h"
#include "gui/theme.h"
#include "gui/widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRawFont>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QtTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;
namespace theme = mf::theme;

namespace {

void touch(const QString& path) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("png");
}

// The lines of `sheet` that hold an image rule.
QStringList image_lines(const QString& sheet) {
    QStringList out;
    for (const QString& line : sheet.split(u'\n'))
        if (line.startsWith(u"QComboBox::down-arrow"_s) ||
            (line.startsWith(u"QCheckBox::indicator:checked"_s) && line.contains(u"image:"_s)))
            out << line;
    return out;
}

} // namespace

class TestTheme : public QObject {
    Q_OBJECT
private slots:
    void palette();
    void button_kinds();
    void asset_lookup();
    void window_icon();
    void sheet_order();
    void emoji_in_colour_data();
    void emoji_in_colour();
    void disabled_menu_entries_look_disabled();
    void image_rules_data();
    void image_rules();
    void sheet_parses();
    void primary_in_card_is_outlined();
    void focus_ring_shows_data();
    void focus_ring_shows();
    void list_items_keep_their_own_colour();
    void tones_colour_labels_data();
    void tones_colour_labels();
};

void TestTheme::palette() {
    QCOMPARE(QString(theme::INSET), u"#080711"_s);
    QCOMPARE(QString(theme::GLASS), u"rgba(255,255,255,0.045)"_s);
    QCOMPARE(QString(theme::NEON_B), u"#2ee6d6"_s);
#ifdef Q_OS_WIN
    QCOMPARE(QString(theme::MONO), u"Consolas"_s);
#else
    QCOMPARE(QString(theme::MONO), u"Noto Sans Mono CJK JP"_s);
#endif
    // CYAN is the purple accent, not the cyan light.
    QCOMPARE(QString(theme::CYAN), u"#a06bff"_s);
    QCOMPARE(QString(theme::ACCENT), QString(theme::NEON_A));
    QCOMPARE(QString(theme::AMBER), QString(theme::WARN));
    // The hex colours go straight into QColor.
    for (QLatin1StringView c : {theme::BG_DEEP, theme::NEON_A, theme::NEON_B, theme::WARN, theme::CYAN})
        QVERIFY2(QColor(c).isValid(), c.data());
}

void TestTheme::button_kinds() {
    QCOMPARE(theme::BUTTON_KINDS.size(), std::size_t(2));
    QCOMPARE(QString(theme::BUTTON_KINDS[0].kind), u"primary"_s);
    QCOMPARE(QString(theme::BUTTON_KINDS[1].kind), u"copy"_s);
    for (const auto& b : theme::BUTTON_KINDS) {
        QCOMPARE(QString(b.fg), QString(theme::ACCENT_INK));
        QCOMPARE(QString(b.top), QString(theme::ACCENT_BTN_TOP));
        QCOMPARE(QString(b.bottom), QString(theme::ACCENT_BTN_BOTTOM));
    }
}

void TestTheme::asset_lookup() {
    QCOMPARE(theme::asset_dir(), QCoreApplication::applicationDirPath() + u"/assets"_s);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    touch(dir.filePath(u"logo.png"_s));
    QDir(dir.path()).mkdir(u"check.png"_s); // a folder of that name is no picture
    const QString found = theme::detail::asset_in(dir.path(), u"logo.png"_s);
    QVERIFY(QDir::isAbsolutePath(found));
    QVERIFY(QFileInfo(found).isFile());
    QVERIFY(!found.contains(u'\\'));
    QCOMPARE(theme::detail::asset_in(dir.path(), u"app.ico"_s), QString());
    QCOMPARE(theme::detail::asset_in(dir.path(), u"check.png"_s), QString());
    QCOMPARE(theme::detail::asset_in(QString(), u"logo.png"_s), QString());
    QCOMPARE(theme::asset(u"no-such-picture.png"_s), QString());
}

// The windows' icon: the program's .ico where Qt takes it from a file; on
// Windows none, as Qt gives every window the program's own icon resource.
void TestTheme::window_icon() {
    const QIcon icon = mf::gui::window_icon(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../assets/app.ico"));
#ifdef Q_OS_WIN
    QVERIFY(icon.isNull());
#else
    QVERIFY(!icon.isNull());
    for (const int side : {16, 32, 48})
        QCOMPARE(icon.actualSize(QSize(side, side)), QSize(side, side));
    QVERIFY(!icon.pixmap(QSize(32, 32)).toImage().isNull());
    QVERIFY(mf::gui::window_icon(QString()).isNull());
#endif
}

void TestTheme::sheet_order() {
    const QString& qss = theme::style_sheet();
    QVERIFY(!qss.contains(u'@')); // every colour name was filled in
    QVERIFY(!qss.contains(u'\\'));
#ifdef Q_OS_WIN
    const QString faces = u"\"Yu Gothic UI\", \"Meiryo UI\", \"Segoe UI\", sans-serif"_s;
#else
    const QString faces =
        u"\"Noto Sans CJK JP\", \"Noto Color Emoji\", \"Yu Gothic UI\", \"Meiryo UI\", \"Segoe UI\", "
        u"sans-serif"_s;
#endif
    QVERIFY(qss.startsWith(u"* { font-family: "_s + faces + u"; font-size: 13px; color: #eeecfa; }"_s));
    // Groups in order, with the filled buttons right after the tiny ones.
    const QStringList marks = {
        u"QMainWindow, QDialog {"_s,
        u"QFrame[cls=\"panel\"] {"_s,
        u"QFrame[cls=\"card\"][sel=\"true\"]"_s,
        u"QLabel { background: transparent; }"_s,
        u"QFrame[cls=\"rule\"]"_s,
        u"QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QSpinBox {"_s,
        u"QPlainTextEdit#output"_s,
        u"QPushButton { background: rgba(255,255,255,0.045);"_s,
        u"QPushButton[kind=\"tiny\"]:disabled"_s,
        u"QPushButton[kind=\"primary\"] { color: #ffffff; background: qlineargradient(x1:0, y1:0, x2:1, "
        u"y2:0, stop:0 #6d28d9, stop:1 #0f766e); border: 1px solid #a06bff; font-weight: bold; "
        u"padding: 7px 16px; }"_s,
        u"QPushButton[kind=\"primary\"]:hover"_s,
        u"QPushButton[kind=\"primary\"]:pressed"_s,
        u"QPushButton[kind=\"primary\"]:disabled"_s,
        u"QPushButton[kind=\"copy\"] {"_s,
        u"QPushButton[kind=\"copy\"]:disabled"_s,
        u"QFrame[cls=\"card\"] QPushButton, QFrame[cls=\"card\"] QPushButton[kind=\"primary\"],"_s,
        u"QListWidget {"_s,
        u"QScrollArea {"_s,
        u"QCheckBox { spacing: 8px; }"_s,
        u"QLabel#toast {"_s,
        u"QSplitter::handle:horizontal:hover { background: #2b2750; }"_s,
        u"QListWidget#list_selected::item"_s,
        u"QPushButton:focus, QPushButton[kind]:focus"_s,
        u"QCheckBox::indicator:focus"_s,
    };
    qsizetype at = -1;
    for (const QString& m : marks) {
        const qsizetype next = qss.indexOf(m);
        QVERIFY2(next > at, qPrintable(m));
        at = next;
    }
    // The focus ring comes last, over every kind's own edge.
    QVERIFY(qss.endsWith(u"QCheckBox::indicator:focus { border: 1px solid #f0e6ff; }"_s));
    // No rule paints the backdrop.
    QVERIFY(!qss.contains(u"#root"_s));
}

void TestTheme::image_rules_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("rules");
    QTest::newRow("no folder") << QStringList{u"-"_s} << 0;
    QTest::newRow("empty folder") << QStringList{} << 0;
    QTest::newRow("chevron only") << QStringList{u"chevron.png"_s} << 2;
    QTest::newRow("check only") << QStringList{u"check.png"_s} << 1;
    QTest::newRow("all pictures") << QStringList{u"chevron.png"_s, u"check.png"_s, u"logo.png"_s,
                                                 u"app.ico"_s}
                                  << 3;
}

void TestTheme::image_rules() {
    QFETCH(QStringList, files);
    QFETCH(int, rules);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // A folder with a space and parentheses, as on many Windows machines.
    QString dir = tmp.filePath(u"My Tools (x86)/assets"_s);
    if (files == QStringList{u"-"_s}) {
        dir = tmp.filePath(u"missing/assets"_s);
    } else {
        QVERIFY(QDir().mkpath(dir));
        for (const QString& f : files)
            touch(dir + u'/' + f);
    }
    const QString bare = theme::build_qss(tmp.filePath(u"nothing-here"_s));
    const QString sheet = theme::build_qss(dir);
    const QStringList lines = image_lines(sheet);
    QCOMPARE(lines.size(), rules);
    QVERIFY(image_lines(bare).isEmpty());

    // The sheet with pictures is the bare one plus exactly these rules,
    // placed right after the output rule.
    QStringList rest = sheet.split(u'\n');
    for (const QString& l : lines)
        rest.removeOne(l);
    QCOMPARE(rest.join(u'\n'), bare);
    if (rules > 0) {
        const QStringList all = sheet.split(u'\n');
        const qsizetype first = all.indexOf(lines.first());
        QVERIFY(all[first - 1].startsWith(u"QPlainTextEdit#output"_s));
        QVERIFY(all[first + rules].startsWith(u"QPushButton { "_s));
        for (const QString& l : lines) {
            if (!l.contains(u"url("_s))
                continue;
            const QString path = QDir::fromNativeSeparators(dir);
            QVERIFY2(l.contains(u"url(\""_s + path + u'/'), qPrintable(l));
        }
    }
    if (files.contains(u"chevron.png"_s)) {
        QVERIFY(sheet.contains(u"QComboBox::down-arrow { image: url(\""_s + dir +
                               u"/chevron.png\"); width: 12px; height: 12px; }"_s));
        QVERIFY(sheet.contains(u"QComboBox::down-arrow:disabled { opacity: 80; }"_s));
    }
}

void TestTheme::sheet_parses() {
    // Qt reports a sheet it cannot read only as a warning at polish time.
    QTest::failOnWarning(QRegularExpression(u"(?i)style ?sheet|parse"_s));
    QTemporaryDir tmp;
    const QString assets = QDir::cleanPath(QStringLiteral(MF_TEST_DATA_DIR "/../../assets"));
    QVERIFY(QFileInfo::exists(assets + u"/chevron.png"_s));
    for (const QString& dir : {tmp.path(), assets}) {
        qApp->setStyleSheet(theme::build_qss(dir));
        QWidget w;
        auto* lay = new QHBoxLayout(&w);
        lay->addWidget(new QComboBox);
        auto* box = new QCheckBox(u"x"_s);
        box->setChecked(true);
        lay->addWidget(box);
        lay->addWidget(mf::gui::button(u"保存"_s, u"primary"_s));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.grab();
    }
    qApp->setStyleSheet(QString());
}

void TestTheme::primary_in_card_is_outlined() {
    qApp->setStyleSheet(theme::style_sheet());
    QWidget w;
    w.setStyleSheet(u"QWidget#ground { background: #000000; }"_s);
    w.setObjectName(u"ground"_s);
    auto* lay = new QHBoxLayout(&w);
    QPushButton* outside = mf::gui::button(u"保存"_s, u"primary"_s);
    auto* card = new mf::gui::ProfileCard(mf::Json::parse(R"({"id":"p1","fullName":"A"})"), true);
    lay->addWidget(outside);
    lay->addWidget(card);
    w.resize(600, 120);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Left end of each button, clear of its border and its text.
    const QImage out = outside->grab().toImage();
    const QColor filled = out.pixelColor(5, out.height() / 2);
    const QImage in = card->select_button()->grab().toImage();
    const QColor outlined = in.pixelColor(5, in.height() / 2);
    QVERIFY2(filled.blue() > 150 && filled.red() > 80 && filled.green() < 80, qPrintable(filled.name()));
    QVERIFY2(outlined.blue() < 100 && outlined.red() < 60, qPrintable(outlined.name()));
    qApp->setStyleSheet(QString());
}

// Every control of the dark look shows where the keyboard is: its picture
// with the focus differs from the one without, at its edge.
void TestTheme::focus_ring_shows_data() {
    QTest::addColumn<QString>("control");
    for (const char* kind : {"", "primary", "copy", "select", "all", "ghost", "danger", "tiny"})
        QTest::newRow(kind[0] ? kind : "plain button") << QString::fromLatin1(kind);
    QTest::newRow("card button") << u"card"_s;
    QTest::newRow("check box") << u"check"_s;
    QTest::newRow("list") << u"list"_s;
    QTest::newRow("chooser") << u"combo"_s;
    QTest::newRow("line") << u"line"_s;
}

void TestTheme::focus_ring_shows() {
    QFETCH(QString, control);
    qApp->setStyleSheet(theme::style_sheet());
    QWidget w;
    auto* lay = new QHBoxLayout(&w);
    auto* other = new QLineEdit; // holds the focus first
    lay->addWidget(other);
    QWidget* target = nullptr;
    if (control == u"card"_s) {
        auto* card = new mf::gui::ProfileCard(mf::Json::parse(R"({"id":"p1","fullName":"A"})"), false);
        lay->addWidget(card);
        target = card->edit_button();
    } else if (control == u"check"_s) {
        target = new QCheckBox(u"組み合わせも戻す"_s);
    } else if (control == u"list"_s) {
        auto* list = new QListWidget;
        list->addItem(u"1.  星野 ひかり"_s);
        target = list;
    } else if (control == u"combo"_s) {
        auto* combo = new QComboBox;
        combo->addItem(u"標準"_s);
        target = combo;
    } else if (control == u"line"_s) {
        target = new QLineEdit(u"そら"_s);
    } else {
        target = mf::gui::button(u"書式を編集"_s, control);
    }
    if (!target->parentWidget())
        lay->addWidget(target);
    w.resize(700, 120);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    other->setFocus();
    QApplication::processEvents();
    const QImage before = target->grab().toImage();
    target->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    QVERIFY(target->hasFocus());
    const QImage after = target->grab().toImage();
    QCOMPARE(after.size(), before.size());
    // Somewhere along the left edge, where a border is drawn.
    int changed = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < std::min(after.width(), 24); ++x)
            if (after.pixel(x, y) != before.pixel(x, y))
                ++changed;
    QVERIFY2(changed > 4, qPrintable(QString::number(changed)));
    qApp->setStyleSheet(QString());
}

// A list row with its own foreground (the user's templates in amber, the
// dimmed headings) shows that colour; other rows take the sheet's ink.
void TestTheme::list_items_keep_their_own_colour() {
    qApp->setStyleSheet(theme::style_sheet());
    QListWidget list;
    QFont big = list.font();
    big.setPixelSize(28);
    list.setFont(big);
    auto* plain = new QListWidgetItem(u"■■■■"_s, &list);
    auto* own = new QListWidgetItem(u"■■■■"_s, &list);
    own->setForeground(QColor(theme::AMBER));
    list.resize(300, 200);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    const QImage shot = list.viewport()->grab().toImage();
    auto count_near = [&](const QRect& area, const QColor& want) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) +
                        std::abs(c.blue() - want.blue()) <
                    40)
                    ++n;
            }
        return n;
    };
    const qreal dpr = shot.devicePixelRatio();
    auto area = [&](QListWidgetItem* it) {
        const QRect r = list.visualItemRect(it);
        return QRect(int(r.x() * dpr), int(r.y() * dpr), int(r.width() * dpr), int(r.height() * dpr));
    };
    QVERIFY(count_near(area(own), QColor(theme::AMBER)) > 50);
    QCOMPARE(count_near(area(plain), QColor(theme::AMBER)), 0);
    QVERIFY(count_near(area(plain), QColor(theme::INK)) > 50);
    qApp->setStyleSheet(QString());
}

// A label's tone wins over its class's colour, also when it changes after
// the label is shown; the class keeps its size.
void TestTheme::tones_colour_labels_data() {
    QTest::addColumn<QString>("cls");
    QTest::addColumn<QString>("tone");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<bool>("bold");
    QTest::newRow("hint") << u"dim"_s << QString() << QString(theme::INK_DIM) << false;
    QTest::newRow("hint as a warning")
        << u"dim"_s << QString(theme::TONE_WARNING) << QString(theme::WARN) << true;
    QTest::newRow("hint as an error")
        << u"dim"_s << QString(theme::TONE_ERROR) << QString(theme::DANGER) << true;
    QTest::newRow("plain label as an error")
        << QString() << QString(theme::TONE_ERROR) << QString(theme::DANGER) << true;
    // The section bars' tones are other values and colour only the bar.
    QTest::newRow("section bar tone") << u"section"_s << u"c"_s << QString(theme::INK) << true;
}

void TestTheme::tones_colour_labels() {
    QFETCH(QString, cls);
    QFETCH(QString, tone);
    QFETCH(QString, colour);
    QFETCH(bool, bold);
    qApp->setStyleSheet(theme::style_sheet());
    QLabel* l = mf::gui::label(u"読み取れませんでした"_s, cls);
    std::unique_ptr<QLabel> owner(l);
    l->show();
    QVERIFY(QTest::qWaitForWindowExposed(l));
    const int size = l->font().pixelSize();
    l->setProperty("tone", tone);
    mf::gui::restyle(l);
    QCOMPARE(l->palette().color(l->foregroundRole()), QColor(colour));
    QCOMPARE(l->font().bold(), bold);
    QCOMPARE(l->font().pixelSize(), size);
    // And back to no tone.
    l->setProperty("tone", QString());
    mf::gui::restyle(l);
    QCOMPARE(l->palette().color(l->foregroundRole()), QColor(cls == u"dim"_s ? theme::INK_DIM : theme::INK));
    qApp->setStyleSheet(QString());
}

QTEST_MAIN(TestTheme)
// An emoji is drawn whole from the colour emoji face, joined sequences too,
// and the text around it from the interface face.
void TestTheme::emoji_in_colour_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("cat") << u"ねこ🐱"_s;
    QTest::newRow("family, joined") << u"家族👨\u200d👩\u200d👧"_s;
}

void TestTheme::emoji_in_colour() {
#ifdef Q_OS_WIN
    QSKIP("Windows finds its emoji face by its own fallback");
#else
    QFETCH(QString, text);
    if (!QFontDatabase::hasFamily(u"Noto Color Emoji"_s))
        QSKIP("no colour emoji face installed");
    QLabel label(text);
    label.setStyleSheet(theme::style_sheet());
    label.ensurePolished();
    QTextLayout layout(text, label.font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList faces;
    int emoji_glyphs = 0;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        faces << run.rawFont().familyName();
        if (run.rawFont().familyName() == u"Noto Color Emoji"_s)
            emoji_glyphs += static_cast<int>(run.glyphIndexes().size());
    }
    QVERIFY2(faces.contains(u"Noto Color Emoji"_s), qPrintable(faces.join(u", "_s)));
    QCOMPARE(emoji_glyphs, 1); // one picture, a joined sequence too
    QVERIFY2(faces.contains(QString(theme::UI_FONT)), qPrintable(faces.join(u", "_s)));
#endif
}

void TestTheme::disabled_menu_entries_look_disabled() {
    QMenu menu;
    menu.setStyleSheet(theme::style_sheet());
    QAction* on = menu.addAction(u"元に戻す：「山田 太郎」の削除"_s);
    QAction* off = menu.addAction(u"やり直す：「山田 太郎」の削除"_s);
    off->setEnabled(false);
    menu.ensurePolished();
    menu.adjustSize();
    const QImage shot = menu.grab().toImage();
    // The brightest ink of each entry's row.
    const auto brightest = [&](QAction* a) {
        const QRect r = menu.actionGeometry(a);
        int best = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                best = std::max(best, qGray(shot.pixel(x, y)));
        return best;
    };
    QVERIFY2(brightest(off) + 60 < brightest(on),
             qPrintable(u"%1 vs %2"_s.arg(brightest(off)).arg(brightest(on))));
}

#include "test_theme.moc"
