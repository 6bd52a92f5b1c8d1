// The import dialog on the offscreen platform: its layout, reading a file or
// the paste field, the preview with its corrections and conflicts, failed
// reads, and the import with its three outcomes, with real key and mouse
// events where the behaviour is about them. Every case has its own data
// folder, clock, recorded waits and scripted answers.
#include "../support/fault_fs.h"
#include "../support/gui_input.h"
#include "../support/screens.h"
#include "../support/scripted_prompter.h"
#include "base/text.h"
#include "core/calendar.h"
#include "core/import_data.h"
#include "core/model.h"
#include "core/safeio.h"
#include "core/store.h"
#include "gui/import_dialog.h"
#include "gui/theme.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

#include <filesystem>
#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using mf::Json;
using mf::gui::ImportDialog;
using mf::test::FaultFs;
using mf::test::ScriptedPrompter;
using mf::test::SleepRecorder;
using mf::text::qs;
using mf::text::us;
namespace platform = mf::platform;
namespace store = mf::store;
namespace safeio = mf::safeio;
namespace import_data = mf::import_data;
namespace calendar = mf::calendar;

using Pending = ImportDialog::Pending;
// Lets the test tables carry Pending in a QVariant, which addColumn and QFETCH go through. The
// macro has to stand outside any namespace and ahead of the first use as a column type.
Q_DECLARE_METATYPE(mf::gui::ImportDialog::Pending)

using mf::test::click;
using mf::test::type;

// A widget of the import dialog, found by its object name.
template <class W> W* dialog_part(const QObject& dialog, const char* name) {
    // The search goes down through child widgets, so parts inside the scroll pane are found too.
    // It matches the class as well as the name: the right name with the wrong W gives null.
    W* w = dialog.findChild<W*>(QString::fromLatin1(name));
    if (!w)
        qFatal("the dialog has no %s", name);
    // Never null, because qFatal ends the run first. That is why callers use the result without a
    // check.
    return w;
}

namespace {

const QString NOTHING_YET = u"まだ何も読み取っていません。"_s;
// Only the start of the heading. The number of people follows it, as in "（3 人）】", so listed()
// matches by prefix.
const QString AFTER_HEAD = u"【取り込んだあとの一覧"_s;

Json person(const std::string& id, const std::string& name, const std::string& url = "") {
    return mf::model::make_profile(name, "", "YouTube", url, "", Json::array(), id);
}

// The two people every case starts with unless it stores others.
const std::string ANN_URL = "https://www.youtube.com/@ann";
// The group is stored with pann001 as its member whoever the people are, so a case with its own
// list may hold a group that points at nobody. This writes through the store and not through a
// dialog, so call it before open_dialog(), which loads the Document.
void store_people(const Json& people = Json::array({person("pann001", "Ann", ANN_URL),
                                                    person("pbob001", "Bob")})) {
    Json doc = Json::object();
    doc["profiles"] = people;
    doc["groups"] = Json::array({Json{{"id", "gduo001"}, {"name", "いつもの"}, {"member_ids", {"pann001"}}}});
    store::save_doc(doc);
}

// Called with a real path or with the %SOURCE% mark that failed_reads_leave_nothing() fills in
// later.
QString not_found(const QString& source) {
    return u"この中に登録データが見つかりませんでした（"_s + source +
           u"）。\n書き出したバックアップ（JSON）の中身を、そのまま貼ってください。"_s;
}

QString head(const QString& source, const QString& summary) {
    return u"読み込み元: "_s + source + u'\n' + summary;
}

// The widgets of a layout in order, with their look and stretch, so that
// the whole arrangement is compared in one go.
QStringList describe(const ImportDialog& d, QLayout* lay) {
    // Calls itself for nested layouts, so a row of buttons becomes one entry. The button row of
    // the dialog, for instance, reads "row(button[copy] … x2 | stretch x1 | button[ghost] … x1)".
    QStringList out;
    // Only box layouts have stretch factors. For another kind of layout the cast gives null and
    // the factors are left out.
    auto* box = qobject_cast<QBoxLayout*>(lay);
    for (int i = 0; i < lay->count(); ++i) {
        QLayoutItem* item = lay->itemAt(i);
        QString s;
        // The named widgets are tested first, since two of them share the class QPlainTextEdit and
        // would look alike by class name. What is neither named, a label nor a push button falls
        // through to its class name, which is how the check box appears.
        if (QWidget* w = item->widget()) {
            if (w == dialog_part<QPlainTextEdit>(d, "ed_paste"))
                s = u"paste"_s;
            else if (w == dialog_part<QComboBox>(d, "cmb_mode"))
                s = u"modes"_s;
            else if (w == dialog_part<QPlainTextEdit>(d, "ed_preview"))
                s = u"preview"_s;
            else if (auto* l = qobject_cast<QLabel*>(w))
                s = u"label["_s + l->property("cls").toString() + u"] "_s + l->text();
            else if (auto* b = qobject_cast<QPushButton*>(w))
                s = u"button["_s + b->property("kind").toString() + u"] "_s + b->text();
            else
                s = QString::fromLatin1(w->metaObject()->className());
        } else if (QLayout* inner = item->layout()) {
            s = u"row("_s + describe(d, inner).join(u" | "_s) + u')';
        } else if (item->spacerItem()) {
            s = u"stretch"_s;
        }
        // A factor of 0 is not written, so an entry without " xN" also states that the widget has
        // no stretch.
        if (box && box->stretch(i) != 0)
            s += u" x"_s + QString::number(box->stretch(i));
        out << s;
    }
    return out;
}

// The preview's list after the import, one "  name  url" line per person.
QStringList listed(const QString& preview) {
    // Takes everything after the heading to the end of the text, which works because this list is
    // the last part of the preview. Without the heading the result is empty, so a missing list
    // cannot pass for a full one.
    const QStringList lines = preview.split(u'\n');
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(AFTER_HEAD))
            return lines.mid(i + 1);
    return {};
}

QStringList stored_lines() {
    QStringList out;
    // The Json(...) copy is held by the loop until it ends, so the walk doesn't depend on how long
    // the result of load_doc() lives.
    for (const Json& p : Json(store::load_doc()["profiles"])) {
        const QString name = qs(p.value("fullName", ""));
        // Same shape as a line of the preview, so that the two can be compared directly. Bob, who
        // has no link, becomes "  Bob  " with the two separating spaces still at the end.
        out << u"  "_s + (name.isEmpty() ? u"(名前なし)"_s : name) + u"  "_s + qs(p.value("streamUrl", ""));
    }
    return out;
}

} // namespace

// QtTest runs each private slot as a case, once per row of its _data partner, with init() before
// and cleanup() after every row. The functions in the plain private section are helpers and are
// not run by themselves. A new case therefore needs its declaration among the slots, and a table
// needs the same name with _data.
class TestImportDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void layout_and_texts();
    void reads_and_previews_data();
    void reads_and_previews();
    void keys_change_the_mode();
    void whole_document_comes_back_data();
    void whole_document_comes_back();
    void overwrite_names_who_and_what_data();
    void overwrite_names_who_and_what();
    void restore_offered_for_a_document_only_data();
    void restore_offered_for_a_document_only();
    void failed_reads_leave_nothing_data();
    void failed_reads_leave_nothing();
    void files_that_do_not_open_data();
    void files_that_do_not_open();
    void conflicts_listed_data();
    void conflicts_listed();
    void names_shown_as_typed();
    void long_source_keeps_the_preview_clear();
    void fits_small_screens_data();
    void fits_small_screens();
    void on_this_screen();
    void import_saves_and_accepts_data();
    void import_saves_and_accepts();
    void import_into_an_empty_folder();
    void import_refused_changes_nothing_data();
    void import_refused_changes_nothing();
    void closing_imports_nothing_data();
    void closing_imports_nothing();
    void typed_and_clicked();

private:
    std::unique_ptr<QTemporaryDir> dir_;   // the data folder
    // Kept apart from the data folder, because snapshot() lists that folder and would otherwise
    // report the test's own input files as a change.
    std::unique_ptr<QTemporaryDir> files_; // files to open
    std::unique_ptr<SleepRecorder> sleeps_;
    // Works in both directions: files holds the answers to the next file choices, and log records
    // each prompt with its kind, title and text in the order asked.
    std::unique_ptr<ScriptedPrompter> prompts_;

    std::unique_ptr<ImportDialog> open_dialog();
    // The dialog gets this by reference, so it has to outlive the dialog. open_dialog() replaces
    // it, so a dialog from an earlier call must be gone before the next one is opened.
    std::unique_ptr<mf::document::Document> held_; // what the dialog imports into
    QString file(const QString& name, const QByteArray& bytes) const;
    void paste(ImportDialog& d, const QString& text);
    void open_path(ImportDialog& d, const QString& path);
    QStringList snapshot() const;
    QStringList prompt_kinds() const;
};

// The look comes from the application's style sheet, as in the program.
void TestImportDialog::initTestCase() {
    // Must come before the dialogs are made and measured. The colour checks in
    // failed_reads_leave_nothing() also read the palette that this sheet gives the label.
    qApp->setStyleSheet(mf::theme::style_sheet());
}

void TestImportDialog::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    files_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid() && files_->isValid());
    // From here on the store reads and writes in this case's folder, so it has to be set before
    // store_people() or a Document touches the disk.
    store::set_data_dir(platform::to_path(us(dir_->path())));
    // A fixed time, so that what is stamped from the calendar does not differ from run to run.
    calendar::set_clock([] { return calendar::LocalTime{2024, 5, 1, 9, 30, 15}; });
    sleeps_ = std::make_unique<SleepRecorder>();
    prompts_ = std::make_unique<ScriptedPrompter>();
}

// Undoes init() with the folder last: the store has to let go of it before dir_ deletes it from
// the disk.
void TestImportDialog::cleanup() {
    prompts_.reset();
    // Has to run while the data folder is still set. The faults of a case are local to its
    // function, so they are gone by now and this read can succeed.
    store::load_doc(); // no read-only state for the next case
    calendar::set_clock({});
    store::set_data_dir(std::nullopt);
    sleeps_.reset();
    files_.reset();
    dir_.reset();
}

// Loads the Document from the data folder as it is now, then shows the dialog, since visibility,
// focus and geometry mean little before that. A test stores its people before the call.
std::unique_ptr<ImportDialog> TestImportDialog::open_dialog() {
    held_ = std::make_unique<mf::document::Document>();
    held_->load();
    auto d = std::make_unique<ImportDialog>(*held_);
    d->show();
    // Only a warning, because QVERIFY contains a bare return and cannot be used in a function that
    // returns a value. file() below warns for the same reason.
    if (!QTest::qWaitForWindowExposed(d.get()))
        qWarning("the dialog was not exposed");
    return d;
}

// Writes the bytes unchanged, with no text mode, so "\r\n" in a CSV row stays as given. The QFile
// closes when the function returns, so the content is on disk before the dialog opens the path.
QString TestImportDialog::file(const QString& name, const QByteArray& bytes) const {
    const QString path = files_->filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qWarning("could not write the file to open");
    return path;
}

// Replaces the whole field and then clicks the read button. A second call is therefore a fresh
// read and not an addition to the first.
void TestImportDialog::paste(ImportDialog& d, const QString& text) {
    dialog_part<QPlainTextEdit>(d, "ed_paste")->setPlainText(text);
    click(dialog_part<QPushButton>(d, "btn_paste"));
}

void TestImportDialog::open_path(ImportDialog& d, const QString& path) {
    // The answer is queued before the click because the dialog asks for the file while the click
    // is being handled.
    prompts_->files.push_back(path);
    click(dialog_part<QPushButton>(d, "btn_open"));
}

// The data folder as the store left it: every name, then data.json's bytes.
QStringList TestImportDialog::snapshot() const {
    // Hidden files are listed as well, so a temporary file left behind by a save shows up as a
    // difference.
    QStringList out =
        QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    QFile f(dir_->filePath(u"data.json"_s));
    // The content is always the last entry, with "(none)" where data.json can't be opened.
    // import_saves_and_accepts() relies on that place and takes it with constLast().
    out << (f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : u"(none)"_s);
    return out;
}

QStringList TestImportDialog::prompt_kinds() const {
    QStringList out;
    for (const auto& p : prompts_->log)
        out << p.kind;
    return out;
}

// ---- layout ------------------------------------------------------------------

void TestImportDialog::layout_and_texts() {
    // Built here and not by open_dialog(), so that the size and the hidden parts can be read
    // before the dialog is shown. The Document is declared first and so is destroyed after the
    // dialog that refers to it.
    mf::document::Document held;
    held.load();
    ImportDialog d(held);
    QCOMPARE(d.windowTitle(), u"データの取り込み"_s);
    // 760 x 600 where the screen has the room (the offscreen one is smaller).
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    // The smaller of the wanted size and the screen less a margin. With 1280 x 700 available this
    // gives 760 x 600; with 700 x 560 it gives 660 x 480.
    QCOMPARE(d.size(), QSize(std::min(760, avail.width() - 40), std::min(600, avail.height() - 80)));

    // All but the last row in a pane that scrolls on a short screen.
    auto* root = qobject_cast<QVBoxLayout*>(d.layout());
    QVERIFY(root);
    QCOMPARE(root->contentsMargins(), QMargins(16, 14, 16, 14));
    QCOMPARE(root->spacing(), 8);
    QCOMPARE(
        describe(d, root),
        (QStringList{u"QScrollArea x1"_s,
                     u"row(button[copy] この内容で取り込む x2 | stretch x1 | button[ghost] 閉じる x1)"_s}));
    auto* scroll = qobject_cast<QScrollArea*>(root->itemAt(0)->widget());
    // Resizable, so that the content follows the width of the pane. With the horizontal bar
    // switched off, nothing could bring a wider content into view.
    QVERIFY(scroll && scroll->widgetResizable());
    QCOMPARE(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    auto* body = qobject_cast<QVBoxLayout*>(scroll->widget()->layout());
    QVERIFY(body);
    QCOMPARE(body->contentsMargins(), QMargins());
    QCOMPARE(body->spacing(), 8);
    // The order is the order on the screen. Only the paste field and the preview carry a factor, 2
    // and 3, so spare height goes to those two. The check box is in the list although it is still
    // hidden, because a layout keeps its hidden widgets.
    const QStringList expected{
        u"label[section] ① 読み込むデータを選ぶ"_s,
        u"label[dim] 書き出しておいたバックアップ（JSON）や CSV から戻せます。\n"
        u"取り込む前に下見が出ます。既存のデータが消えることはありません。"_s,
        u"row(button[primary] ファイルを開く… | button[select] 下の貼り付け欄から読む | stretch x1)"_s,
        u"paste x2"_s,
        u"label[section] ② 同じ名前があったときの扱い"_s,
        u"modes"_s,
        u"QCheckBox"_s,
        u"label[section] ③ 下見"_s,
        u"label[dim] "_s + NOTHING_YET,
        u"preview x3"_s,
    };
    QCOMPARE(describe(d, body), expected);

    QCOMPARE(dialog_part<QPlainTextEdit>(d, "ed_paste")->placeholderText(),
             u"ファイルを開かずに戻すときは、書き出したバックアップの中身をここに貼り付けます"_s);
    QCOMPARE(dialog_part<QPlainTextEdit>(d, "ed_paste")->minimumHeight(), 110);
    QVERIFY(!dialog_part<QPlainTextEdit>(d, "ed_paste")->isReadOnly());
    QVERIFY(dialog_part<QPlainTextEdit>(d, "ed_preview")->isReadOnly());
    QCOMPARE(dialog_part<QPlainTextEdit>(d, "ed_preview")->minimumHeight(), 150);
    QVERIFY(dialog_part<QPlainTextEdit>(d, "ed_preview")->toPlainText().isEmpty());

    // The order matters beyond this check: other cases choose a mode by its index, 0 for skip, 1
    // for overwrite and 2 for add. A reordered box would have them test the wrong mode.
    QStringList modes;
    for (int i = 0; i < dialog_part<QComboBox>(d, "cmb_mode")->count(); ++i)
        modes << dialog_part<QComboBox>(d, "cmb_mode")->itemData(i).toString() + u' ' +
                     dialog_part<QComboBox>(d, "cmb_mode")->itemText(i);
    const QStringList expected_modes{u"skip 同じ名前は足さない（おすすめ）"_s,
                                     u"overwrite 同じ名前は取り込んだ内容で上書きする"_s,
                                     u"add 同じ名前でも別の人として足す"_s};
    QCOMPARE(modes, expected_modes);
    QCOMPARE(dialog_part<QComboBox>(d, "cmb_mode")->currentIndex(), 0);
    QCOMPARE(d.conflict_mode(), mf::import_data::NameConflict::Skip);

    QVERIFY(dialog_part<QLabel>(d, "lbl_result")->wordWrap());
    QCOMPARE(dialog_part<QLabel>(d, "lbl_result")->textFormat(), Qt::PlainText);
    QCOMPARE(dialog_part<QPushButton>(d, "btn_import")->minimumHeight(), 34);
    QCOMPARE(dialog_part<QPushButton>(d, "btn_import")->maximumHeight(), 34);
    QVERIFY(!dialog_part<QPushButton>(d, "btn_import")->isEnabled());
    QCOMPARE(d.pending(), Pending::Nothing);
    QVERIFY(d.result_summary().isEmpty());
    // Offered only for a whole Document.
    QCOMPARE(dialog_part<QCheckBox>(d, "chk_restore")->text(),
             u"組み合わせと書式も一緒に戻す（履歴と設定は、まだ無いときだけ）"_s);
    // isHidden() asks about the widget itself. isVisible() would be false for every part here, as
    // the dialog has not been shown yet.
    QVERIFY(dialog_part<QCheckBox>(d, "chk_restore")->isHidden());

    // The keyboard starts at the first button, not at the pane around it.
    d.show();
    // Focus is only given within an active window, so the check waits until the dialog is the
    // active one.
    d.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    QCOMPARE(d.focusWidget(), dialog_part<QPushButton>(d, "btn_open"));

    // Nothing to import yet: the import asks nothing and keeps the dialog.
    d.apply_import();
    // The method was called directly because the button is disabled and a click on it would not
    // get that far.
    QVERIFY(prompts_->log.empty());
    QVERIFY(d.isVisible());
}

// ---- reading and previewing ----------------------------------------------------

void TestImportDialog::reads_and_previews_data() {
    // The index in cmb_mode: 0 skip, 1 overwrite, 2 add.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("file_name"); // empty: pasted
    QTest::addColumn<QString>("content");
    QTest::addColumn<Pending>("pending");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QStringList>("preview");
    QTest::addColumn<bool>("can_import");

    // The stored people as the preview shows them while they are unchanged. Bob's line ends in two
    // spaces because he has no link.
    const QString ann = u"  Ann  https://www.youtube.com/@ann"_s;
    const QString bob = u"  Bob  "_s;

    // Ann is known by name and is passed over, so her stored link stays and @ann2 appears nowhere.
    // Two read, one new, one passed over; 2 stored + 1 new = 3 in the list after.
    QTest::newRow("paste: a list among sentences")
        << 0 << QString()
        << u"いつもの面子です。\n[{\"fullName\": \"Ann\", \"streamUrl\": \"https://www.youtube.com/@ann2\"}, "
           u"{\"fullName\": \"Cy\"}]\nよろしくお願いします。"_s
        << Pending::List << u"2 件を読み取りました / 新規 1 件 / 上書き 0 件 / 同名のため見送り 1 件"_s
        << QStringList{u"【すでに同じ名前がある人（1 件）】"_s,
                       u"  ・Ann"_s,
                       QString(),
                       u"【取り込んだあとの一覧（3 人）】"_s,
                       ann,
                       bob,
                       u"  Cy  "_s}
        << true;
    // The ending is in capitals and still counts as CSV. Ann's link becomes @ann2 and she keeps
    // her place at the top; Cy is added at the end, so the list has 2 + 1 = 3 people.
    QTest::newRow("file: CSV while the mode is overwrite")
        << 1 << u"people.CSV"_s << u"fullName,streamUrl\r\nAnn,https://www.youtube.com/@ann2\r\nCy,\r\n"_s
        << Pending::Csv << u"2 件を読み取りました / 新規 1 件 / 上書き 1 件"_s
        << QStringList{u"【すでに同じ名前がある人（1 件）】"_s,
                       u"  ・Ann"_s,
                       QString(),
                       u"【上書きされる人（1 件）】"_s,
                       u"  ・Ann"_s,
                       QString(),
                       u"【取り込んだあとの一覧（3 人）】"_s,
                       u"  Ann  https://www.youtube.com/@ann2"_s,
                       bob,
                       u"  Cy  "_s}
        << true;
    // In this mode a known name is still reported as a conflict, but both rows count as new: 2 + 2
    // = 4 people. The second Ann has no link, because the table has no such column and nothing is
    // taken over from the stored Ann.
    QTest::newRow("paste: a CSV table, mode add")
        << 2 << QString() << u"fullName,nickname\nAnn,あん\nDee,\n"_s << Pending::Csv
        << u"2 件を読み取りました / 新規 2 件 / 上書き 0 件"_s
        << QStringList{u"【すでに同じ名前がある人（1 件）】"_s,
                       u"  ・Ann"_s,
                       QString(),
                       u"【取り込んだあとの一覧（4 人）】"_s,
                       ann,
                       bob,
                       u"  Ann  "_s,
                       u"  Dee  "_s}
        << true;
    // Bob is matched by his id pbob001 and not by his name, so he is counted and listed under
    // other words than a conflict of names. His nickname differs from the stored record, which is
    // why he is named at all. The groups are empty, so the summary has nothing to say about
    // restoring.
    QTest::newRow("file: a whole backup brings its people")
        << 0 << u"backup.json"_s
        << u"{\"schema\": 1, \"profiles\": [{\"id\": \"pbob001\", \"fullName\": \"Bob\", \"nickname\": "
           u"\"ぼぶ\"}, "
           u"{\"id\": \"peve001\", \"fullName\": \"Eve\"}], \"groups\": []}"_s
        << Pending::List
        << u"2 件を読み取りました / 新規 1 件 / 上書き 0 件 / 同じ id の人がいるため見送り 1 件"_s
        << QStringList{u"【取り込む側と中身が違うので、いまの登録のまま残す人（1 件）】"_s,
                       u"  ・Bob"_s,
                       QString(),
                       u"【取り込んだあとの一覧（3 人）】"_s,
                       ann,
                       bob,
                       u"  Eve  "_s}
        << true;
    // The value is a string that itself contains JSON, so the list only appears after decoding
    // twice. The result is an ordinary Pending::List.
    QTest::newRow("file: an older export as .txt")
        << 0 << u"old.txt"_s << u"{\"collabProfiles.v2\": \"[{\\\"fullName\\\": \\\"Fay\\\"}]\"}"_s
        << Pending::List << u"1 件を読み取りました / 新規 1 件 / 上書き 0 件"_s
        << QStringList{u"【取り込んだあとの一覧（3 人）】"_s, ann, bob, u"  Fay  "_s} << true;
    // The second name is a single full-width space and counts as empty too. The two dropped rows
    // make one correction, "補正 1 件", whose text gives the 2. Something was read, so the pending
    // kind and the preview are set, but there is nobody to add and the button stays off.
    QTest::newRow("paste: only empty names")
        << 0 << QString() << u"[{\"fullName\": \"\"}, {\"fullName\": \"\u3000\"}]"_s << Pending::List
        << u"0 件を読み取りました / 新規 0 件 / 上書き 0 件 / 補正 1 件"_s
        << QStringList{u"【補正したこと】"_s,
                       u"  ・中身が空の行を 2 件飛ばしました"_s,
                       QString(),
                       u"【取り込んだあとの一覧（2 人）】"_s,
                       ann,
                       bob}
        << false;
    // An id alone does not make a person: both rows are dropped as empty, as in the row above,
    // here from a CSV file.
    QTest::newRow("file: CSV rows holding only an id")
        << 0 << u"ids.csv"_s << u"id,fullName\r\nx1,\r\nx2,\r\n"_s << Pending::Csv
        << u"0 件を読み取りました / 新規 0 件 / 上書き 0 件 / 補正 1 件"_s
        << QStringList{u"【補正したこと】"_s,
                       u"  ・中身が空の行を 2 件飛ばしました"_s,
                       QString(),
                       u"【取り込んだあとの一覧（2 人）】"_s,
                       ann,
                       bob}
        << false;
}

void TestImportDialog::reads_and_previews() {
    QFETCH(int, mode);
    QFETCH(QString, file_name);
    QFETCH(QString, content);
    QFETCH(Pending, pending);
    QFETCH(QString, summary);
    QFETCH(QStringList, preview);
    QFETCH(bool, can_import);

    store_people();
    // Taken before the dialog exists, so that opening it, reading and previewing are all covered
    // by the comparison at the end.
    const QStringList before = snapshot();
    auto d = open_dialog();
    dialog_part<QComboBox>(*d, "cmb_mode")->setCurrentIndex(mode); // nothing pending: no preview
    QCOMPARE(dialog_part<QLabel>(*d, "lbl_result")->text(), NOTHING_YET);

    // What the dialog calls pasted text. A file is named by its path with the separators of the
    // system.
    QString source = u"貼り付け"_s;
    if (file_name.isEmpty()) {
        paste(*d, content);
    } else {
        const QString path = file(file_name, content.toUtf8());
        source = QDir::toNativeSeparators(path);
        open_path(*d, path);
    }
    QCOMPARE(d->pending(), pending);
    QCOMPARE(d->source(), source);
    QCOMPARE(dialog_part<QLabel>(*d, "lbl_result")->text(), head(source, summary));
    QCOMPARE(dialog_part<QPlainTextEdit>(*d, "ed_preview")->toPlainText().split(u'\n'), preview);
    QCOMPARE(dialog_part<QPushButton>(*d, "btn_import")->isEnabled(), can_import);

    // Every mode previews again; none of it writes a byte.
    for (int i : {0, 1, 2, 0, mode})
        dialog_part<QComboBox>(*d, "cmb_mode")->setCurrentIndex(i);
    // The loop ends on the mode of the row, so the texts must be the same as after the first read.
    // A preview that built on the one before it, instead of starting from what was read, would
    // differ here.
    QCOMPARE(dialog_part<QLabel>(*d, "lbl_result")->text(), head(source, summary));
    QCOMPARE(dialog_part<QPlainTextEdit>(*d, "ed_preview")->toPlainText().split(u'\n'), preview);
    QCOMPARE(snapshot(), before);
    // Changing the mode asks nothing, so the only prompt there can be is the one that chose the
    // file.
    const QStringList only_open = file_name.isEmpty() ? QStringList() : QStringList{u"open"_s};
    QCOMPARE(prompt_kinds(), only_open);
}

// ---- a whole Document ----------------------------------------------------------

void TestImportDialog::whole_document_comes_back_data() {
    // The columns groups and templates are checked against the store after the import; summary and
    // preview are checked before it.
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("restore");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QStringList>("preview");
    QTest::addColumn<QStringList>("groups"); // names stored after the import
    QTest::addColumn<int>("templates");

    // A full backup made elsewhere: Ann changed (a nickname; her record has
    // no stream link, so an overwrite keeps the stored one), Cy new.
    const QString backup = uR"({"schema": 1, "app": "ミルフォナ", "savedAt": "",
 "profiles": [{"id": "pann001", "fullName": "Ann", "nickname": "あん"}, {"id": "pcy0001", "fullName": "Cy"}],
 "groups": [{"id": "gduo001", "name": "いつもの", "member_ids": ["pann001", "pcy0001"]},
            {"id": "gthu001", "name": "木曜", "member_ids": ["pbob001", "pzzz999"]}],
 "templates": [{"id": "tmine01", "name": "自分用", "block": "{fullName}"}],
 "settings": {"sortMode": "created"},
 "history": [{"at": "2024-04-01T10:00:00", "count": 2, "text": "前のコラボ"}]})"_s;
    const QStringList list{u"【取り込んだあとの一覧（3 人）】"_s, u"  Ann  https://www.youtube.com/@ann"_s,
                           u"  Bob  "_s, u"  Cy  "_s};
    // Group 木曜 has two members: pbob001 is stored, while pzzz999 is neither stored nor in the
    // backup, so one person is reported as absent. These lines serve both rows that restore the
    // full backup, because the mode does not change them.
    const QStringList comes_back_tail{
        u"  ・書式 1 件を足します: 自分用"_s,
        u"  ・組み合わせ「木曜」の 1 人は一覧にいないので、呼び出すときは飛ばします"_s,
        u"  ・履歴 1 件を戻します（いまは履歴がありません）"_s,
        u"  ・設定を戻します（いまは初めの設定のままです）"_s, QString()};
    const QString kept_ann = u"【取り込む側と中身が違うので、いまの登録のまま残す人（1 件）】"_s;

    // Ann and the group いつもの exist under the same ids with other content, so both stay as they are
    // and are named. Only the group 木曜 is new, which is why the summary counts one group and not
    // two.
    QTest::newRow("recommended mode: stored records stay")
        << backup << 0 << true
        << u"2 件を読み取りました / 新規 1 件 / 上書き 0 件 / 同じ id の人がいるため見送り 1 件 / "
           u"組み合わせ 1 件・書式 1 件・履歴 1 件・設定も戻します"_s
        << (QStringList{
                kept_ann, u"  ・Ann"_s, QString(), u"【一緒に戻すもの】"_s,
                u"  ・組み合わせ 1 件を足します: 木曜"_s,
                u"  ・組み合わせ 1 件はいまのまま残します（取り込む側と中身が違います）: いつもの"_s} +
            comes_back_tail + list)
        << QStringList{u"いつもの"_s, u"木曜"_s} << 1;
    // Both groups count here, one added and one overwritten. Ann's line names no loss, since the
    // backup leaves out her link instead of giving it as empty.
    QTest::newRow("overwrite: named, with what goes")
        << backup << 1 << true
        << u"2 件を読み取りました / 新規 1 件 / 上書き 1 件 / 組み合わせ 2 件・書式 1 件・履歴 1 件・設定も戻します"_s
        << (QStringList{u"【上書きされる人（1 件）】"_s, u"  ・Ann"_s, QString(), u"【一緒に戻すもの】"_s,
                        u"  ・組み合わせ 1 件を足します: 木曜"_s,
                        u"  ・組み合わせ 1 件を上書きします: いつもの"_s} +
            comes_back_tail + list)
        << QStringList{u"いつもの"_s, u"木曜"_s} << 1;
    // With the box unticked the restore part disappears from the summary and the preview. The
    // store keeps its one group and has no template, while Cy still arrives as a new person.
    QTest::newRow("people only, when asked")
        << backup << 0 << false
        << u"2 件を読み取りました / 新規 1 件 / 上書き 0 件 / 同じ id の人がいるため見送り 1 件"_s
        << (QStringList{kept_ann, u"  ・Ann"_s, QString()} + list) << QStringList{u"いつもの"_s} << 0;
    // Nobody is read, yet the import is possible, because a group and a template can be added. The
    // backup has no history or settings, so neither is mentioned, and the list keeps its 2 people.
    QTest::newRow("a backup of a folder without people")
        << uR"({"schema": 1, "profiles": [],
 "groups": [{"id": "gthu001", "name": "木曜", "member_ids": ["pbob001"]}],
 "templates": [{"id": "tmine01", "name": "自分用", "block": "{fullName}"}]})"_s
        << 0 << true
        << u"0 件を読み取りました / 新規 0 件 / 上書き 0 件 / 組み合わせ 1 件・書式 1 件も戻します"_s
        << (QStringList{u"【一緒に戻すもの】"_s, u"  ・組み合わせ 1 件を足します: 木曜"_s,
                        u"  ・書式 1 件を足します: 自分用"_s, QString(),
                        u"【取り込んだあとの一覧（2 人）】"_s, u"  Ann  https://www.youtube.com/@ann"_s,
                        u"  Bob  "_s})
        << QStringList{u"いつもの"_s, u"木曜"_s} << 1;
    // The groups are a string and the one template is a number. Each gives a correction, and since
    // nothing is left to restore, the section for it is missing from the preview altogether.
    QTest::newRow("broken parts are passed over, the people come")
        << uR"({"profiles": [{"id": "pcy0001", "fullName": "Cy"}], "groups": "oops", "templates": [1]})"_s
        << 0 << true << u"1 件を読み取りました / 新規 1 件 / 上書き 0 件 / 補正 2 件"_s
        << (QStringList{u"【補正したこと】"_s, u"  ・組み合わせの欄が読めないので飛ばしました"_s,
                        u"  ・使えない書式を 1 件飛ばしました"_s, QString()} +
            list)
        << QStringList{u"いつもの"_s} << 0;
}

void TestImportDialog::whole_document_comes_back() {
    QFETCH(QString, content);
    QFETCH(int, mode);
    QFETCH(bool, restore);
    QFETCH(QString, summary);
    QFETCH(QStringList, preview);
    QFETCH(QStringList, groups);
    QFETCH(int, templates);

    store_people();
    const QStringList before = snapshot();
    auto d = open_dialog();
    dialog_part<QComboBox>(*d, "cmb_mode")->setCurrentIndex(mode);
    const QString path = file(u"backup.json"_s, content.toUtf8());
    open_path(*d, path);
    // True only when a whole backup was read; this is what brings up the check box.
    QVERIFY(d->holds_document());
    QVERIFY(dialog_part<QCheckBox>(*d, "chk_restore")->isVisible());
    QVERIFY(dialog_part<QCheckBox>(*d, "chk_restore")->isChecked()); // offered by default
    if (!restore)
        click(dialog_part<QCheckBox>(*d, "chk_restore"));
    QCOMPARE(dialog_part<QLabel>(*d, "lbl_result")->text(), head(QDir::toNativeSeparators(path), summary));
    QCOMPARE(dialog_part<QPlainTextEdit>(*d, "ed_preview")->toPlainText().split(u'\n'), preview);
    QCOMPARE(snapshot(), before);

    // Drops the "open" prompt, so that only what the import itself asks or tells is left in the
    // log.
    prompts_->log.clear();
    click(dialog_part<QPushButton>(*d, "btn_import"));
    QCOMPARE(d->result(), int(QDialog::Accepted));
    // Once imported, what came back is told as done.
    QString done = summary;
    // Where the summary restores nothing, the phrase is not in it and the text stays as it was.
    // The same line therefore serves the rows without groups or templates.
    done.replace(u"も戻します"_s, u"も戻しました"_s);
    QCOMPARE(d->result_summary(), done);
    QCOMPARE(prompt_kinds(), QStringList{u"information"_s});
    QVERIFY(prompts_->log[0].text.startsWith(done + u"\n\n"_s));
    QStringList stored;
    for (const Json& g : Json(store::load_doc()["groups"]))
        stored << qs(g["name"].get<std::string>());
    QCOMPARE(stored, groups);
    QCOMPARE(store::load_doc()["templates"].size(), std::size_t(templates));
    // The people in the store must match the previewed list in content and in order.
    QCOMPARE(stored_lines(), listed(preview.join(u'\n')));
}

// The overwrite's list names only what really becomes empty, and of two
// stored people of one name, which one is overwritten.
void TestImportDialog::overwrite_names_who_and_what_data() {
    QTest::addColumn<QString>("content"); // pasted
    QTest::addColumn<QStringList>("replaced");

    // "ANN" matches both Ann and ann, since case is ignored, and the first stored one is taken.
    // Two people share the name, so the line adds nickname, platform and link to tell them apart.
    // The file gives the nickname as empty, so its loss is named.
    QTest::newRow("of two of one name, the first, by its line")
        << u"[{\"fullName\": \"ANN\", \"nickname\": \"\"}]"_s
        << QStringList{
               u"  ・Ann  ［あん］  •  YouTube  •  https://www.youtube.com/@ann（ニックネームが消えます）"_s};
    // The name fits both people, but the id pann002 decides for the second. Her X link is given as
    // empty and so is reported as going.
    QTest::newRow("the second of the name, by id")
        << u"[{\"id\": \"pann002\", \"fullName\": \"ann\", \"xUrl\": \"\"}]"_s
        << QStringList{u"  ・ann  ［アン］  •  https://x.com/ann2（X のリンクが消えます）"_s};
    // Bob is the only one of his name, so the name is enough. The empty cell under nickname clears
    // it, while the link has no column in the table and is left alone.
    QTest::newRow("one of a name: no line; a column it lacks stays")
        << u"fullName,nickname\nBob,\n"_s << QStringList{u"  ・Bob（ニックネームが消えます）"_s};
    // The nickname is replaced by another and not emptied, so the line has no remark.
    QTest::newRow("nothing said empty: nothing named")
        << u"[{\"fullName\": \"Bob\", \"nickname\": \"ボブ\"}]"_s << QStringList{u"  ・Bob"_s};
}

void TestImportDialog::overwrite_names_who_and_what() {
    QFETCH(QString, content);
    QFETCH(QStringList, replaced);

    Json first = mf::model::make_profile("Ann", "あん", "YouTube", ANN_URL, "", Json::array(), "pann001");
    // Differs from the first in the case of the name, which makes the two count as people of one
    // name.
    Json second =
        mf::model::make_profile("ann", "アン", "YouTube", "", "https://x.com/ann2", Json::array(), "pann002");
    Json bob = mf::model::make_profile("Bob", "ぼぶ", "YouTube", "https://www.youtube.com/@bob", "",
                                       Json::array(), "pbob001");
    store_people(Json::array({first, second, bob}));
    auto d = open_dialog();
    dialog_part<QComboBox>(*d, "cmb_mode")->setCurrentIndex(1);
    paste(*d, content);
    const QStringList lines = dialog_part<QPlainTextEdit>(*d, "ed_preview")->toPlainText().split(u'\n');
    const auto at = lines.indexOf(u"【上書きされる人（%1 件）】"_s.arg(replaced.size()));
    QVERIFY2(at >= 0, qPrintable(lines.join(u'\n')));
    // One line more than expected is compared. It has to be the blank line that closes the
    // section, which shows that nobody else is listed.
    QCOMPARE(lines.mid(at + 1, replaced.size() + 1), replaced + QStringList{QString()});
    // Bob's stream link was not in the file: it stays in the list after.
    QVERIFY(lines.contains(u"  Bob  https://www.youtube.com/@bob"_s));
}

void TestImportDialog::restore_offered_for_a_document_only_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("offered");
    const QString doc = uR"({"profiles": [{"fullName": "Cy"}], "groups": [], "templates": []})"_s;
    QTest::newRow("a backup") << doc << true;
    // Puts the whole backup into one JSON string, with quotes and escapes. The reader has to
    // decode it twice and still see a whole document in it.
    QTest::newRow("a backup kept as a JSON string") << qs(Json(us(doc)).dump()) << true;
    QTest::newRow("a bare list") << uR"([{"fullName": "Cy"}])"_s << false;
    QTest::newRow("a CSV table") << u"fullName\nCy\n"_s << false;
    // The words in front mean that the backup has to be searched for in the text. Its people are
    // still found, but the rest is not offered.
    QTest::newRow("a backup among sentences") << u"控え: "_s + doc << false;
    // Its own list is empty; the people found elsewhere are no backup's.
    QTest::newRow("people beside an empty list")
        << uR"({"profiles": [], "groups": [], "old": [{"fullName": "Cy"}]})"_s << false;
}

void TestImportDialog::restore_offered_for_a_document_only() {
    QFETCH(QString, text);
    QFETCH(bool, offered);
    store_people();
    auto d = open_dialog();
    paste(*d, text);
    // People are read in every row, offered or not. The flag decides only about what comes with
    // them.
    QVERIFY(d->pending() != Pending::Nothing);
    QCOMPARE(d->holds_document(), offered);
    QCOMPARE(dialog_part<QCheckBox>(*d, "chk_restore")->isVisible(), offered);
    // Where nothing is offered the box is unticked as well as hidden, so it holds no tick the user
    // cannot see.
    QCOMPARE(dialog_part<QCheckBox>(*d, "chk_restore")->isChecked(), offered);
    QVERIFY(dialog_part<QPlainTextEdit>(*d, "ed_preview")->toPlainText().endsWith(u"  Cy  "_s));

    // The next read decides afresh: a list after a backup offers nothing,
    // a backup after an unticked one is offered ticked again.
    if (offered)
        click(dialog_part<QCheckBox>(*d, "chk_restore"));
    paste(*d, uR"([{"fullName": "Dee"}])"_s);
    QVERIFY(dialog_part<QCheckBox>(*d, "chk_restore")->isHidden());
    QVERIFY(!d->holds_document());
    paste(*d, uR"({"profiles": [{"fullName": "Cy"}], "history": []})"_s);
    QVERIFY(dialog_part<QCheckBox>(*d, "chk_restore")->isVisible());
    QVERIFY(dialog_part<QCheckBox>(*d, "chk_restore")->isChecked());
}

void TestImportDialog::keys_change_the_mode() {
    store_people();
    const QStringList before = snapshot();
    auto d = open_dialog();
    paste(
        *d,
        u"[{\"fullName\": \"ann\", \"streamUrl\": \"https://www.youtube.com/@ann2\"}, {\"fullName\": \"Cy\"}]"_s);
    // The keys below go to the box as from a user, so the change of mode has to come from the
    // widget's own handling and not from a call.
    dialog_part<QComboBox>(*d, "cmb_mode")->setFocus();

    struct Step {
        Qt::Key key;
        QString summary;
        QStringList listed;
    };
    const QString ann = u"  Ann  https://www.youtube.com/@ann"_s;
    const QString ann2 = u"  ann  https://www.youtube.com/@ann2"_s;
    // Starts at index 0: Down goes to overwrite, Down again to add, Home back to skip. Overwriting
    // puts "ann" with the incoming spelling in Ann's place; adding keeps Ann and puts ann after
    // Bob; going back to skip shows the stored Ann again.
    const std::vector<Step> steps{
        {Qt::Key_Down,
         u"2 件を読み取りました / 新規 1 件 / 上書き 1 件"_s,
         {ann2, u"  Bob  "_s, u"  Cy  "_s}},
        {Qt::Key_Down,
         u"2 件を読み取りました / 新規 2 件 / 上書き 0 件"_s,
         {ann, u"  Bob  "_s, ann2, u"  Cy  "_s}},
        {Qt::Key_Home,
         u"2 件を読み取りました / 新規 1 件 / 上書き 0 件 / 同名のため見送り 1 件"_s,
         {ann, u"  Bob  "_s, u"  Cy  "_s}},
    };
    for (const Step& s : steps) {
        QTest::keyClick(dialog_part<QComboBox>(*d, "cmb_mode"), s.key);
        QCOMPARE(dialog_part<QLabel>(*d, "lbl_result")->text(), head(u"貼り付け"_s, s.summary));
        QCOMPARE(listed(dialog_part<QPlainTextEdit>(*d, "ed_preview")->toPlainText()), s.listed);
        // The conflict is listed in every mode, under the incoming name.
        QVERIFY(dialog_part<QPlainTextEdit>(*d, "ed_preview")
                    ->toPlainText()
                    .startsWith(u"【すでに同じ名前がある人（1 件）】\n  ・ann\n"_s));
    }
    // Three previews in three modes, and the folder is still the same to the byte.
    QCOMPARE(snapshot(), before);
}

// ---- failed reads ---------------------------------------------------------------

void TestImportDialog::failed_reads_leave_nothing_data() {
    QTest::addColumn<QString>("file_name"); // empty: pasted
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message"); // %SOURCE% stands for where it came from

    // The table is filled before init() has made the folder, so the path isn't known yet. The test
    // puts it in place of the mark.
    const QString nf = not_found(u"%SOURCE%"_s);
    // The three bytes are a full-width space in UTF-8. With the blanks, the line break and the tab
    // around it, the field counts as empty.
    QTest::newRow("empty paste") << QString() << QByteArray(" \xe3\x80\x80\n\t ")
                                 << u"貼り付け欄が空です。"_s;
    // Both pieces are valid JSON, but numbers and an object without a name are no people. Finding
    // JSON is not enough for a read to succeed.
    QTest::newRow("paste without people")
        << QString() << QByteArray("こんにちは。[1, 2, 3] と {\"a\": 1} だけです。") << nf;
    QTest::newRow("paste of a CSV header only") << QString() << QByteArray("fullName,streamUrl\n") << nf;
    // A file with the CSV ending gets the message about its missing rows. The same header pasted,
    // in the row above, is only text in which no data was found.
    QTest::newRow("CSV file of only its header")
        << u"head.csv"_s << QByteArray("fullName,streamUrl\r\n")
        << u"取り込めませんでした: データの行がありません（見出し行だけのようです）"_s;
    QTest::newRow("empty CSV file") << u"empty.csv"_s << QByteArray()
                                    << u"取り込めませんでした: 中身が空です"_s;
    // Has zero bytes in the middle, so the length is passed along: sizeof less the closing zero.
    // Without it the array would stop at the first zero byte. The "[{" near the end looks like the
    // start of a list.
    static const char picture[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\0\xff\xfe[{\0\x9c";
    QTest::newRow("binary file") << u"picture.json"_s << QByteArray(picture, sizeof picture - 1) << nf;
}

void TestImportDialog::failed_reads_leave_nothing() {
    QFETCH(QString, file_name);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);

    store_people();
    const QStringList before = snapshot();
    auto d = open_dialog();
    // A good read first, so that the failure has a pending list, a preview and an enabled button
    // to clear away.
    paste(*d, u"[{\"fullName\": \"Cy\"}]"_s);
    QCOMPARE(d->pending(), Pending::List);
    QVERIFY(dialog_part<QPushButton>(*d, "btn_import")->isEnabled());

    QString source = u"貼り付け"_s;
    if (file_name.isEmpty()) {
        paste(*d, QString::fromUtf8(content));
    } else {
        const QString path = file(file_name, content);
        source = QDir::toNativeSeparators(path);
        open_path(*d, path);
    }
    message.replace(u"%SOURCE%"_s, source);
    QCOMPARE(dialog_part<QLabel>(*d, "lbl_result")->text(), message);
    QVERIFY(dialog_part<QPlainTextEdit>(*d, "ed_preview")->toPlainText().isEmpty());
    QVERIFY(!dialog_part<QPushButton>(*d, "btn_import")->isEnabled());
    // A file that opens but holds no people drops the earlier read. One that can't be opened keeps
    // it, as files_that_do_not_open() checks.
    QCOMPARE(d->pending(), Pending::Nothing);
    // A failure looks like one: in the error colour, not as a grey hint.
    QCOMPARE(dialog_part<QLabel>(*d, "lbl_result")->property("tone").toString(),
             QString(mf::theme::TONE_ERROR));
    QCOMPARE(dialog_part<QLabel>(*d, "lbl_result")
                 ->palette()
                 .color(dialog_part<QLabel>(*d, "lbl_result")->foregroundRole()),
             QColor(mf::theme::DANGER));

    // Nothing is pending, so another mode shows nothing new.
    dialog_part<QComboBox>(*d, "cmb_mode")->setFocus();
    QTest::keyClick(dialog_part<QComboBox>(*d, "cmb_mode"), Qt::Key_Down);
    QTest::keyClick(dialog_part<QComboBox>(*d, "cmb_mode"), Qt::Key_Down);
    // The box itself did move from 0 to 2, so the unchanged message below is not due to keys that
    // never arrived.
    QCOMPARE(dialog_part<QComboBox>(*d, "cmb_mode")->currentIndex(), 2);
    QCOMPARE(dialog_part<QLabel>(*d, "lbl_result")->text(), message);
    QVERIFY(dialog_part<QPlainTextEdit>(*d, "ed_preview")->toPlainText().isEmpty());
    QVERIFY(!dialog_part<QPushButton>(*d, "btn_import")->isEnabled());

    // A failed read is no error box; the dialog stays usable.
    const QStringList only_open = file_name.isEmpty() ? QStringList() : QStringList{u"open"_s};
    QCOMPARE(prompt_kinds(), only_open);
    paste(*d, u"[{\"fullName\": \"Cy\"}]"_s);
    // The mode is still "add" from the keys above, and a new read works without setting anything
    // back.
    QVERIFY(dialog_part<QPushButton>(*d, "btn_import")->isEnabled());
    // A good read is a hint again.
    QCOMPARE(dialog_part<QLabel>(*d, "lbl_result")->property("tone").toString(), QString());
    QCOMPARE(dialog_part<QLabel>(*d, "lbl_result")
                 ->palette()
                 .color(dialog_part<QLabel>(*d, "lbl_result")->foregroundRole()),
             QColor(mf::theme::INK_DIM));
    QCOMPARE(snapshot(), before);
}

void TestImportDialog::files_that_do_not_open_data() {
    QTest::addColumn<QString>("case_kind");
    QTest::addColumn<QString>("own_words"); // how the message begins when known here

    // The wording for a missing file comes from the system, so this row gives no beginning. The
    // full text is still compared with what the store's reader says.
    QTest::newRow("missing") << u"missing"_s << QString();
    QTest::newRow("too large") << u"large"_s << u"ファイルが大きすぎます(64.0 MB)"_s;
    QTest::newRow("held by another program")
        << u"held"_s << u"The process cannot access the file because it is being used by another process"_s;
}

void TestImportDialog::files_that_do_not_open() {
    QFETCH(QString, case_kind);
    QFETCH(QString, own_words);

    store_people();
    auto d = open_dialog();
    paste(*d, u"[{\"fullName\": \"Cy\"}]"_s);
    // Label and preview are kept to show later that a file which can't be opened leaves them
    // exactly as they were.
    const QString label_before = dialog_part<QLabel>(*d, "lbl_result")->text();
    const QString preview_before = dialog_part<QPlainTextEdit>(*d, "ed_preview")->toPlainText();

    QString path = files_->filePath(u"missing.json"_s);
    // Optional, so that the fault exists only in the "held" case and can be lifted in the middle
    // of the test.
    std::optional<FaultFs> fs;
    if (case_kind == u"large"_s) {
        path = files_->filePath(u"large.json"_s);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // One byte over the limit is the smallest size that must be refused. Resizing sets the
        // length without writing the content out.
        QVERIFY(f.resize(static_cast<qint64>(mf::safeio::MAX_FILE_BYTES) + 1)); // sparse where it can be
    } else if (case_kind == u"held"_s) {
        path = file(u"held.json"_s, "[{\"fullName\": \"Dee\"}]");
        fs.emplace();
        // The fault has to last for more than one read: the direct one below and the dialog's own
        // must both fail, with the same text.
        fs->fail(FaultFs::Read, -1, us(own_words), "held.json");
    }
    // The system's own words, as the store's reader gives them.
    QString expected;
    try {
        safeio::read_text_file(platform::to_path(us(path)));
    } catch (const std::exception& e) {
        expected = qs(e.what());
    }
    // If the direct read went through, the text would still be empty and the case would stop here
    // instead of comparing against nothing.
    QVERIFY(!expected.isEmpty());
    QVERIFY2(expected.startsWith(own_words), qPrintable(expected));

    open_path(*d, path);
    // Exactly the file choice and then the error box. A second error box would change the count.
    QCOMPARE(prompts_->log.size(), std::size_t(2));
    QCOMPARE(prompts_->log[0].kind, u"open"_s);
    QCOMPARE(prompts_->log[0].title, u"取り込むファイルを選ぶ"_s);
    QCOMPARE(prompts_->log[1].kind, u"critical"_s);
    QCOMPARE(prompts_->log[1].title, u"開けませんでした"_s);
    QCOMPARE(prompts_->log[1].text, expected);

    // What was read before is still pending and still previews.
    QCOMPARE(d->pending(), Pending::List);
    QCOMPARE(d->source(), u"貼り付け"_s);
    QCOMPARE(dialog_part<QLabel>(*d, "lbl_result")->text(), label_before);
    QCOMPARE(dialog_part<QPlainTextEdit>(*d, "ed_preview")->toPlainText(), preview_before);
    QVERIFY(dialog_part<QPushButton>(*d, "btn_import")->isEnabled());
    fs.reset();
    // The new summary is made from the list still held in the dialog; the file that failed plays
    // no part in it. Cy is unknown in any mode, so it remains one new person.
    dialog_part<QComboBox>(*d, "cmb_mode")->setCurrentIndex(2);
    QCOMPARE(dialog_part<QLabel>(*d, "lbl_result")->text(),
             head(u"貼り付け"_s, u"1 件を読み取りました / 新規 1 件 / 上書き 0 件"_s));
}

// ---- conflicts and user text --------------------------------------------------------

void TestImportDialog::conflicts_listed_data() {
    QTest::addColumn<int>("count");
    // Thirty names are written out at most. These rows stand at the limit, one above it, and well
    // above it.
    QTest::newRow("30 fit") << 30;
    QTest::newRow("31: one more") << 31;
    QTest::newRow("45: fifteen more") << 45;
}

void TestImportDialog::conflicts_listed() {
    QFETCH(int, count);

    Json stored = Json::array();
    Json incoming = Json::array();
    QStringList names;
    for (int i = 1; i <= count; ++i) {
        // Pads the number to two digits, giving 人01 to 人45. The stored and the incoming people get
        // the same names, so each one is a conflict.
        const std::string name = us(u"人%1"_s.arg(i, 2, 10, QChar(u'0')));
        stored.push_back(person("", name));
        incoming.push_back(Json{{"fullName", name}});
        names << qs(name);
    }
    store_people(stored);
    auto d = open_dialog();
    paste(*d, qs(incoming.dump()));

    QStringList expected{u"【すでに同じ名前がある人（%1 件）】"_s.arg(count)};
    // For 45 people, 30 names are listed and then a line for the other 15. For exactly 30 that
    // extra line must not appear.
    for (int i = 0; i < std::min(count, 30); ++i)
        expected << u"  ・"_s + names[i];
    if (count > 30)
        expected << u"  …ほか %1 件"_s.arg(count - 30);
    expected << QString() << u"【取り込んだあとの一覧（%1 人）】"_s.arg(count);
    const QStringList lines = dialog_part<QPlainTextEdit>(*d, "ed_preview")->toPlainText().split(u'\n');
    QCOMPARE(lines.mid(0, expected.size()), expected);
    // The limit applies to the conflicts and not to the list after the import, which shows
    // everybody. For 45 that is 1 heading, 30 names, 1 line for the rest, 1 blank and 1 heading,
    // so 34 lines, and 45 people after them: 79.
    QCOMPARE(lines.size(), expected.size() + count);
    // The number is in the text twice; one arg() call fills both, as it replaces each occurrence
    // of the same mark.
    QCOMPARE(dialog_part<QLabel>(*d, "lbl_result")->text(),
             head(u"貼り付け"_s,
                  u"%1 件を読み取りました / 新規 0 件 / 上書き 0 件 / 同名のため見送り %1 件"_s.arg(count)));
    // Only known names: the import still runs (the total counts what was
    // read), it just adds nobody.
    QVERIFY(dialog_part<QPushButton>(*d, "btn_import")->isEnabled());
}

void TestImportDialog::names_shown_as_typed() {
    store_people(Json::array({person("pb00001", "<b>x</b>")}));
    auto d = open_dialog();
    // Looks like an ordinary space but is another character. The name has to reach the preview
    // with it unchanged.
    const QString nbsp = u"Ann\u00a0Lee"_s;
    paste(*d, u"[{\"fullName\": \"<b>x</b>\"}, {\"fullName\": \"<i>y</i>\", \"streamUrl\": "
              u"\"https://www.youtube.com/@y\"}, {\"fullName\": \""_s +
                  nbsp + u"\"}]"_s);
    const QStringList expected{u"【すでに同じ名前がある人（1 件）】"_s,
                               u"  ・<b>x</b>"_s,
                               QString(),
                               u"【取り込んだあとの一覧（3 人）】"_s,
                               u"  <b>x</b>  "_s,
                               u"  <i>y</i>  https://www.youtube.com/@y"_s,
                               u"  "_s + nbsp + u"  "_s};
    // toPlainText() would show the no-break space as a plain one.
    const QString raw = dialog_part<QPlainTextEdit>(*d, "ed_preview")
                            ->document()
                            ->toRawText()
                            .replace(QChar::ParagraphSeparator, u'\n');
    // The raw text separates paragraphs with a character of its own, turned into a line break
    // above so that the split works as elsewhere.
    QCOMPARE(raw.split(u'\n'), expected);
    QCOMPARE(dialog_part<QLabel>(*d, "lbl_result")->textFormat(), Qt::PlainText);

    // A not-found message quotes the source as it is, brackets and all.
    const QString path = file(u"<u>z.txt"_s, "nothing here");
    // Some systems, Windows among them, do not allow angle brackets in file names. There file()
    // only warns, and this part is passed over.
    if (QFile::exists(path)) {
        open_path(*d, path);
        QCOMPARE(dialog_part<QLabel>(*d, "lbl_result")->text(), not_found(QDir::toNativeSeparators(path)));
        QCOMPARE(dialog_part<QLabel>(*d, "lbl_result")->textFormat(), Qt::PlainText);
    }
}

void TestImportDialog::long_source_keeps_the_preview_clear() {
    store_people();
    // A deep folder: the result label wraps over several lines.
    QString folder = files_->path();
    for (int i = 1; i <= 4; ++i)
        folder += u"/とても長いフォルダの名前がつづくところ-%1"_s.arg(i);
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + u"/ミルフォナ-バックアップ-20240501.json"_s;
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[{\"fullName\": \"Cy\"}]");
    // Closed by hand, because f lives to the end of the test and the dialog would otherwise read
    // the file before its buffered bytes are written.
    f.close();

    auto d = open_dialog();
    // The second width gives the path less room per line, so the label needs more height while the
    // preview must keep its own.
    for (int width : {760, 520}) {
        d->resize(width, 600);
        open_path(*d, path);
        // A changed text asks for a new layout through a posted event. Sending those now makes
        // sure that the geometry read below is the new one.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(dialog_part<QLabel>(*d, "lbl_result")->text(),
                 head(QDir::toNativeSeparators(path), u"1 件を読み取りました / 新規 1 件 / 上書き 0 件"_s));
        const QRect label = dialog_part<QLabel>(*d, "lbl_result")->geometry();
        const QRect preview = dialog_part<QPlainTextEdit>(*d, "ed_preview")->geometry();
        // The label must get the height its wrapped text needs at this width, or the last lines of
        // the path and the summary would be cut off.
        QVERIFY2(label.height() >= dialog_part<QLabel>(*d, "lbl_result")->heightForWidth(label.width()),
                 qPrintable(QString::number(width)));
        // Both rectangles are relative to the content of the scroll pane, so they can be compared
        // without mapping.
        QVERIFY2(label.bottom() < preview.top(), qPrintable(QString::number(width)));
        QVERIFY(preview.height() >= 150);
        // The pane ends above the buttons; what it cannot show, it scrolls to.
        auto* scroll = d->findChild<QScrollArea*>();
        QVERIFY(scroll);
        const QWidget* pane = scroll->viewport();
        // The pane and the button have different parents, so the lower edge of the pane is first
        // mapped to the dialog, in which the button is laid out directly.
        QVERIFY(pane->mapTo(d.get(), QPoint(0, pane->height())).y() <=
                dialog_part<QPushButton>(*d, "btn_import")->geometry().top());
        if (scroll->widget()->height() > pane->height())
            QVERIFY(scroll->verticalScrollBar()->isVisible());
        else
            QVERIFY2(dialog_part<QPlainTextEdit>(*d, "ed_preview")
                             ->mapTo(d.get(), QPoint(0, preview.height()))
                             .y() < dialog_part<QPushButton>(*d, "btn_import")->geometry().top(),
                     qPrintable(QString::number(width)));
    }
}

// The dialog on the screens users have, with a long path and the offer to
// restore a whole backup: it fits the screen and its buttons are in view.
void TestImportDialog::fits_small_screens_data() {
    // Physical pixels. Divided by the scale they give the size the dialog sees: 1920 x 1080 at 1.5
    // is 1280 x 720, and 1280 x 720 at 1.5 is 853 x 480.
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<double>("scale");
    QTest::newRow("1280 x 720") << QSize(1280, 720) << 1.0;
    QTest::newRow("1366 x 768") << QSize(1366, 768) << 1.0;
    QTest::newRow("1920 x 1080 at 150 %") << QSize(1920, 1080) << 1.5;
    QTest::newRow("1280 x 720 at 150 % (853 x 480)") << QSize(1280, 720) << 1.5;
}

void TestImportDialog::fits_small_screens() {
    MF_SKIP_WITHOUT_CHILD_PROCESSES();
    QFETCH(QSize, pixels);
    QFETCH(double, scale);
    // The application takes its screen when it starts, so a case cannot change it for itself. Each
    // row runs on_this_screen() in another process with the size and scale asked for.
    const mf::test::ScreenRun run = mf::test::run_on_screen("on_this_screen", pixels, scale);
    QVERIFY2(run.code == 0, run.output.constData());
    // The exit code isn't enough: a skipped case also ends with 0. Only this line shows that the
    // checks really ran on that screen.
    QVERIFY2(run.output.contains("PASS   : TestImportDialog::on_this_screen()"), run.output.constData());
}

void TestImportDialog::on_this_screen() {
    // Empty in an ordinary run of the whole test, where this case has no screen of its own and
    // skips itself.
    const mf::test::AskedScreen asked = mf::test::asked_screen();
    if (asked.pixels.isEmpty())
        QSKIP("run by fits_small_screens on a screen of its own");
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Confirms that the requested screen is really in use before anything is measured on it. The
    // rounding turns 1280 / 1.5 = 853.33 into 853.
    QCOMPARE(screen->geometry().size(), (QSizeF(asked.pixels) / asked.scale).toSize());

    store_people();
    QString folder = files_->path();
    for (int i = 1; i <= 3; ++i)
        folder += u"/とても長いフォルダの名前がつづくところ-%1"_s.arg(i);
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + u"/ミルフォナ-バックアップ.json"_s;
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The group uses the id of the stored one with another name, so the file is a whole backup
    // with people and groups. That brings up the check box, which takes up height of its own.
    f.write(R"({"schema": 1, "profiles": [{"id": "pcy0001", "fullName": "Cy"}],
                "groups": [{"id": "gduo001", "name": "木曜", "member_ids": ["pcy0001"]}]})");
    f.close();

    auto d = open_dialog();
    open_path(*d, path);
    QVERIFY(dialog_part<QCheckBox>(*d, "chk_restore")->isVisible());
    QCoreApplication::processEvents();
    // The frame counts too: a title bar beyond the edge of the screen would fail here even if the
    // content fitted.
    QVERIFY2(screen->availableGeometry().contains(d->frameGeometry()),
             qPrintable(u"%1x%2"_s.arg(d->frameGeometry().width()).arg(d->frameGeometry().height())));
    for (const QPushButton* b :
         {dialog_part<QPushButton>(*d, "btn_import"), dialog_part<QPushButton>(*d, "btn_close")}) {
        const QRect in_dialog(b->mapTo(d.get(), QPoint(0, 0)), b->size());
        QVERIFY2(d->rect().contains(in_dialog), qPrintable(b->text()));
        // Lying inside the dialog does not rule out that another widget covers part of the button.
        // The visible region has to be its whole area.
        QCOMPARE(b->visibleRegion().boundingRect(), b->rect());
    }
    auto* scroll = d->findChild<QScrollArea*>();
    QVERIFY(scroll);
    if (scroll->widget()->height() > scroll->viewport()->height())
        QVERIFY(scroll->verticalScrollBar()->isVisible());
    // On the short screens too, both fields keep their minimum heights. Height that is lacking
    // goes to the scroll bar and is not taken from them.
    QVERIFY(dialog_part<QPlainTextEdit>(*d, "ed_preview")->height() >= 150);
    QVERIFY(dialog_part<QPlainTextEdit>(*d, "ed_paste")->height() >= 110);
}

// ---- importing ---------------------------------------------------------------------

void TestImportDialog::import_saves_and_accepts_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("file_name"); // empty: pasted
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("summary");

    // The same two people as in the CSV row, so the three modes are compared on equal input. "ann"
    // in small letters matches the stored Ann.
    const QString list = u"[{\"fullName\": \"ann\", \"streamUrl\": \"https://www.youtube.com/@ann2\"}, "
                         u"{\"fullName\": \"Cy\"}]"_s;
    QTest::newRow("pasted list, skip")
        << 0 << QString() << list
        << u"2 件を読み取りました / 新規 1 件 / 上書き 0 件 / 同名のため見送り 1 件"_s;
    QTest::newRow("CSV file, overwrite")
        << 1 << u"people.csv"_s << u"fullName,streamUrl\r\nann,https://www.youtube.com/@ann2\r\nCy,\r\n"_s
        << u"2 件を読み取りました / 新規 1 件 / 上書き 1 件"_s;
    QTest::newRow("pasted list, add")
        << 2 << QString() << list << u"2 件を読み取りました / 新規 2 件 / 上書き 0 件"_s;
}

void TestImportDialog::import_saves_and_accepts() {
    QFETCH(int, mode);
    QFETCH(QString, file_name);
    QFETCH(QString, content);
    QFETCH(QString, summary);

    store_people();
    // The last entry of the snapshot is the text of data.json, turned back into bytes for the
    // comparison with the backup file.
    const QByteArray before = snapshot().constLast().toUtf8();
    const Json groups = store::load_doc()["groups"];
    auto d = open_dialog();
    dialog_part<QComboBox>(*d, "cmb_mode")->setCurrentIndex(mode);
    if (file_name.isEmpty())
        paste(*d, content);
    else
        open_path(*d, file(file_name, content.toUtf8()));
    // Read before the click, so that the store is compared with what the user saw when deciding.
    const QStringList previewed = listed(dialog_part<QPlainTextEdit>(*d, "ed_preview")->toPlainText());
    QVERIFY(dialog_part<QPushButton>(*d, "btn_import")->isEnabled());
    prompts_->log.clear();

    click(dialog_part<QPushButton>(*d, "btn_import"));
    QCOMPARE(d->result(), int(QDialog::Accepted));
    // The dialog closes by itself after a successful import, unlike after a refused one.
    QVERIFY(!d->isVisible());
    QCOMPARE(d->result_summary(), summary);
    QCOMPARE(prompts_->log.size(), std::size_t(1));
    QCOMPARE(prompts_->log[0].kind, u"information"_s);
    QCOMPARE(prompts_->log[0].title, u"取り込みました"_s);
    const QString text = summary + u"\n\n保存先: "_s + qs(platform::path_text(store::data_path())) +
                         u"\n（取り込む前の中身は data.bak.json に残っています）"_s;
    QCOMPARE(prompts_->log[0].text, text);

    // The preview was the truth: the store now holds exactly that list, and
    // the merge removed nothing else.
    QCOMPARE(stored_lines(), previewed);
    QCOMPARE(store::load_doc()["groups"], groups);
    QFile bak(dir_->filePath(u"data.bak.json"_s));
    QVERIFY(bak.open(QIODevice::ReadOnly));
    // The backup must hold data.json exactly as it was before the import, since the message tells
    // the user to find it there.
    QCOMPARE(bak.readAll(), before);
}

void TestImportDialog::import_into_an_empty_folder() {
    // No data.json yet: nothing earlier to keep, so no word of a backup.
    auto d = open_dialog();
    paste(*d, u"[{\"fullName\": \"新しい人\"}]"_s);
    QVERIFY(dialog_part<QPushButton>(*d, "btn_import")->isEnabled());
    prompts_->log.clear();
    click(dialog_part<QPushButton>(*d, "btn_import"));
    QCOMPARE(d->result(), int(QDialog::Accepted));
    QCOMPARE(prompts_->log.size(), std::size_t(1));
    // Ends after the path of the saved file. The sentence about data.bak.json would point at a
    // file that does not exist here.
    QCOMPARE(prompts_->log[0].text,
             d->result_summary() + u"\n\n保存先: "_s + qs(platform::path_text(store::data_path())));
    QVERIFY(!QFile::exists(dir_->filePath(u"data.bak.json"_s)));
    QCOMPARE(stored_lines().size(), 1);
}

void TestImportDialog::import_refused_changes_nothing_data() {
    QTest::addColumn<bool>("readonly");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("message_start");

    // The Document could not read the stored people, so its list starts empty and the preview
    // shows only Cy.
    QTest::newRow("data.json unreadable: read-only")
        << true << QStringList{u"  Cy  "_s} << u"いまは保存できません。"_s;
    // Here reading works and only the writing fails, so the preview is complete: Ann, Bob and Cy.
    // The refusal comes with the click.
    QTest::newRow("the save fails") << false
                                    << QStringList{u"  Ann  https://www.youtube.com/@ann"_s, u"  Bob  "_s,
                                                   u"  Cy  "_s}
                                    << u"保存できませんでした。"_s;
}

void TestImportDialog::import_refused_changes_nothing() {
    QFETCH(bool, readonly);
    QFETCH(QStringList, listed);
    QFETCH(QString, message_start);

    store_people();
    const QStringList before = snapshot();
    QString expected;
    {
        // The block around this ends the faults before the last snapshot and before cleanup()
        // loads the store again.
        FaultFs fs;
        if (readonly)
            fs.fail(FaultFs::Read, -1, "The process cannot access the file", "data.json");
        else
            fs.fail(FaultFs::Write, -1, "No space left on device");

        // Opened with the fault already in place, because the store becomes read-only when the
        // Document fails to load data.json.
        auto d = open_dialog();
        paste(*d, u"[{\"fullName\": \"Cy\"}]"_s);
        QCOMPARE(store::is_readonly(), readonly);
        // The column listed hides the function of the same name in here, hence the leading colons.
        QCOMPARE(::listed(dialog_part<QPlainTextEdit>(*d, "ed_preview")->toPlainText()), listed);
        QVERIFY(dialog_part<QPushButton>(*d, "btn_import")->isEnabled());

        click(dialog_part<QPushButton>(*d, "btn_import"));
        QCOMPARE(prompts_->log.size(), std::size_t(1));
        QCOMPARE(prompts_->log[0].kind, u"critical"_s);
        QCOMPARE(prompts_->log[0].title, u"取り込めませんでした"_s);
        // Kept outside the dialog's own state, to be compared below with the message of a direct
        // save.
        expected = prompts_->log[0].text;
        QVERIFY2(expected.startsWith(message_start), qPrintable(expected));
        // The dialog stays open for another try.
        QVERIFY(d->isVisible());
        QVERIFY(d->result() != QDialog::Accepted);
        QVERIFY(d->result_summary().isEmpty());
        QVERIFY(dialog_part<QPushButton>(*d, "btn_import")->isEnabled());

        // The box shows the save's own message, word for word.
        try {
            // Saves once more under the same fault, to get the message from its source instead of
            // repeating its wording here.
            store::save_doc(store::load_doc());
            QFAIL("the save went through");
        } catch (const std::exception& e) {
            // Written by the Document's writer thread: its temporary name
            // carries another thread's number.
            const QRegularExpression temporary(u"\\.tmp-[0-9]+-[0-9]+"_s);
            // Both texts lose the numbers of the temporary file, so that ".tmp-12-34" and
            // ".tmp-12-56" both become ".tmp" and the rest has to agree exactly.
            QCOMPARE(QString(expected).replace(temporary, u".tmp"_s),
                     qs(e.what()).replace(temporary, u".tmp"_s));
        }
    }
    // The names in the folder are compared as well, so a failed save must not leave a temporary
    // file or a new backup behind.
    QCOMPARE(snapshot(), before);
}

void TestImportDialog::closing_imports_nothing_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("close button") << u"button"_s;
    QTest::newRow("Escape") << u"escape"_s;
    QTest::newRow("window close control") << u"window"_s;
}

void TestImportDialog::closing_imports_nothing() {
    QFETCH(QString, how);

    store_people();
    const QStringList before = snapshot();
    auto d = open_dialog();
    paste(*d, u"[{\"fullName\": \"Cy\"}]"_s);
    // There is something to import at this point, so the three ways of closing really do turn it
    // down.
    QVERIFY(dialog_part<QPushButton>(*d, "btn_import")->isEnabled());
    if (how == u"button"_s) {
        click(dialog_part<QPushButton>(*d, "btn_close"));
    } else if (how == u"escape"_s) {
        dialog_part<QPlainTextEdit>(*d, "ed_paste")->setFocus();
        // Sent to the text field and not to the dialog: the key has to get past a field that takes
        // typing and still close the window.
        QTest::keyClick(dialog_part<QPlainTextEdit>(*d, "ed_paste"), Qt::Key_Escape);
    } else {
        QVERIFY(d->close());
    }
    QVERIFY(!d->isVisible());
    // Rejected is also the result a dialog has before it is closed, so this says little without
    // the check above that it is gone.
    QCOMPARE(d->result(), int(QDialog::Rejected));
    QVERIFY(d->result_summary().isEmpty());
    // Closing with a pending list asks no question and reports nothing.
    QVERIFY(prompts_->log.empty());
    QCOMPARE(snapshot(), before);
}

void TestImportDialog::typed_and_clicked() {
    store_people();
    auto d = open_dialog();

    // A cancelled file choice changes nothing.
    click(dialog_part<QPushButton>(*d, "btn_open"));
    // No file was queued in the prompter, so it answered the choice as cancelled.
    QCOMPARE(prompt_kinds(), QStringList{u"open"_s});
    QCOMPARE(dialog_part<QLabel>(*d, "lbl_result")->text(), NOTHING_YET);
    QCOMPARE(d->pending(), Pending::Nothing);

    // Typed, not pasted; the surrounding sentence does not matter.
    dialog_part<QPlainTextEdit>(*d, "ed_paste")->setFocus();
    // Goes in as key presses, unlike paste(), which sets the text in one go. The field must accept
    // quotes, brackets and Japanese from the keyboard.
    type(dialog_part<QPlainTextEdit>(*d, "ed_paste"),
         u"メモ: [{\"fullName\": \"Zed\", \"nickname\": \"ぜっど\"}] 以上"_s);
    click(dialog_part<QPushButton>(*d, "btn_paste"));
    QCOMPARE(dialog_part<QLabel>(*d, "lbl_result")->text(),
             head(u"貼り付け"_s, u"1 件を読み取りました / 新規 1 件 / 上書き 0 件"_s));
    QCOMPARE(listed(dialog_part<QPlainTextEdit>(*d, "ed_preview")->toPlainText()).constLast(), u"  Zed  "_s);

    prompts_->log.clear();
    dialog_part<QPushButton>(*d, "btn_import")->setFocus();
    // Space on a focused button counts as a click, so the import can be run from the keyboard
    // alone.
    QTest::keyClick(dialog_part<QPushButton>(*d, "btn_import"), Qt::Key_Space);
    QCOMPARE(d->result(), int(QDialog::Accepted));
    QCOMPARE(prompt_kinds(), QStringList{u"information"_s});
    const QStringList after{u"  Ann  https://www.youtube.com/@ann"_s, u"  Bob  "_s, u"  Zed  "_s};
    QCOMPARE(stored_lines(), after);
}

// Makes the application object and runs the slots. The include after it is needed because the
// class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestImportDialog)
#include "test_import_dialog.moc"
