// Hostile input at every place where it enters the program: data.json at a
// load, a file imported by the store or opened in the import dialog, the
// dialog's paste field, a CSV file opened there, the profile form of the main
// window and the template editor. Each row is one input at one entry point
// and names what the user is told, and what was kept when the program
// repairs the input instead. Every row also checks that nothing stored
// changed: data.json keeps its bytes (the form saves a person on purpose and
// keeps everyone else), and an unreadable data.json is kept whole beside it.
//
// How each ended ("nothing found": the dialog's "この中に登録データが見つかりま
// せんでした（…）", no preview, nothing to import):
//
// - empty: data.json "中身が空です" and the backup taken; import and CSV
//   "中身が空です"; dialog nothing found; paste "貼り付け欄が空です。"; form
//   "フルネームは必須です"; template "本文が空です。…".
// - binary bytes: data.json the reader's "invalid literal"; import and CSV
//   "NUL 文字があります"; dialog and paste nothing found; template the bracket
//   counts, the text kept.
// - truncated JSON: "引用符 \" が閉じられていません"; dialog and paste
//   nothing found.
// - exactly 64 MiB: read and taken everywhere. One byte more: "ファイルが大きす
//   ぎます(64.0 MB)", refused unread; data.json is moved aside whole.
// - 600 levels of nesting: "入れ子が深すぎます（511 段まで）"; the dialog and
//   paste find the one list of people at the bottom.
// - a million "[": the same nesting message; dialog and paste nothing found;
//   CSV "見出し行だけ"; template no message (doubled brackets are literal).
// - invalid UTF-8: decoded with U+FFFD for the bad byte, then taken.
// - invalid UTF-16 in a file: no decoding takes it whole, and the U+FFFD
//   replacements leave no JSON: data.json "BOM…が壊れています", import
//   "NUL 文字があります", dialog nothing found. Unpaired surrogates typed or
//   pasted: paste nothing found; form and template keep "?" for each.
// - JSON escapes of lone surrogates: the reader's "surrogate" message; dialog
//   and paste nothing found.
// - a CSV quotation mark left open to the end: "2 行目で始まる引用符が閉じられ
//   ていません", beyond a million characters "項目が長すぎます"; pasted,
//   nothing found.
// - a template line of 100 000 braces: no message, kept (doubled braces are
//   literal braces).
// - markup and control characters in names: kept as typed, white space at
//   the ends trimmed, shown as plain text.
// - URLs with broken IPv6 brackets: kept as typed, no service recognised; a
//   line field of the form holds 32767 characters, so the longest is cut.
#include "../support/fault_fs.h"
#include "../support/import_run.h"
#include "../support/named.h"
#include "../support/scripted_prompter.h"
#include "../support/window_parts.h"
#include "base/text.h"
#include "core/calendar.h"
#include "core/doc_schema.h"
#include "core/import_data.h"
#include "core/model.h"
#include "core/store.h"
#include "gui/app_gui.h"
#include "gui/card_list.h"
#include "gui/import_dialog.h"
#include "gui/theme.h"
#include "gui/widgets.h"
#include "mf_config.h"

#if MF_WITH_TEMPLATE_EDITOR && MF_WITH_TEXT_GENERATION
#include "gui/features/template_dialog.h"
#endif

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using mf::Json;
using mf::test::part;
namespace gui = mf::gui;
using mf::gui::ProfileCard;
using mf::test::child;
using mf::test::profile_form;
using mf::test::ScriptedPrompter;
using mf::test::SleepRecorder;
using mf::text::qs;
using mf::text::us;
namespace fs = std::filesystem;
namespace platform = mf::platform;
namespace store = mf::store;
namespace safeio = mf::safeio;
namespace import_data = mf::import_data;
namespace calendar = mf::calendar;

namespace {

constexpr qint64 LIMIT = static_cast<qint64>(mf::safeio::MAX_FILE_BYTES);

// A widget of the import dialog, found by its object name.
template <class W> W* dialog_part(const QObject& dialog, const char* name) {
    W* w = dialog.findChild<W*>(QString::fromLatin1(name));
    if (!w)
        qFatal("the dialog has no %s", name);
    return w;
}

// One hostile input: the bytes of a file, the text that arrives where text is
// typed or pasted (the bytes as UTF-8 unless given), or the size of a large
// file made once on disk.

struct Input {
    QByteArray bytes;
    std::optional<QString> typed = std::nullopt;
    qint64 size = -1;
    QString text() const { return typed ? *typed : QString::fromUtf8(bytes); }
};

QByteArray utf16le(const QString& s) {
    return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}

// Every character from U+0000 to U+001F, U+007F and U+202E.
QString controls() {
    QString s;
    for (char16_t c = 0; c < 0x20; ++c)
        s += QChar(c);
    return s + QChar(0x7f) + QChar(0x202e);
}

const QString MARKUP = u"<img src=x><b>太郎</b>"_s;
const QString TYPED_NAME = u"\t"_s + MARKUP + controls() + u"様\n"_s;
const QString KEPT_NAME = MARKUP + controls() + u"様"_s; // the white space at its ends trimmed

// Links whose IPv6 brackets are broken, by the names of their rows.
const std::vector<std::pair<QString, QString>> BAD_URLS = {
    {u"URL, bracket not closed"_s, u"https://[::1/"_s},
    {u"URL, no IPv6 address"_s, u"https://[zz]/"_s},
    {u"URL, brackets reversed"_s, u"https://]::1[/"_s},
    {u"URL, bracket and 100000 colons"_s, u"https://["_s + QString(100000, u':')},
};

const std::map<QString, Input>& inputs() {
    static const std::map<QString, Input> all = [] {
        std::map<QString, Input> m;
        static const char png[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\0\xff\xfe[{\0\x9c";
        const QByteArray binary(png, sizeof png - 1);
        m[u"empty"_s] = {};
        m[u"binary"_s] = {binary, QString::fromLatin1(binary)};
        m[u"truncated JSON"_s] = {
            "{\"profiles\": [{\"fullName\": \"山田 太郎\", \"streamUrl\": \"https://www.youtu"};
        m[u"exactly 64 MiB"_s] = {{}, std::nullopt, LIMIT};
        m[u"64 MiB + 1 byte"_s] = {{}, std::nullopt, LIMIT + 1};
        m[u"nested 600 deep"_s] = {QByteArray("[").repeated(600) + "{\"fullName\": \"深い人\"}" +
                                   QByteArray("]").repeated(600)};
        m[u"a million ["_s] = {QByteArray("[").repeated(1000000)};
        // An odd length, so that it is no UTF-16 either; code page 932 has no 0x81 0x22.
        m[u"invalid UTF-8"_s] = {"[{\"fullName\": \"A\x81\"} ]"};
        m[u"UTF-16, mark and odd length"_s] = {"\xff\xfe" + utf16le(u"[{\"fullName\": \"B\"}]"_s) + "\x81"};
        m[u"UTF-16, unpaired surrogates"_s] = {
            "\xff\xfe" + utf16le(u"[{\"fullName\": \"C"_s) + QByteArray("\x00\xd8", 2) + utf16le(u"D"_s) +
                QByteArray("\x00\xdc", 2) + utf16le(u"\"}]"_s) + QByteArray("\x81\x00", 2),
            u"C"_s + QChar(0xd800) + u"D"_s + QChar(0xdc00)};
        m[u"lone surrogate escapes"_s] = {"[{\"fullName\": \"\\ud800\"}, {\"fullName\": \"x\\udc00\"}]"};
        m[u"unclosed quote"_s] = {"fullName,nickname\r\n\"山田,たろう\r\n鈴木,はなこ\r\n佐藤,じろう\r\n"};
        m[u"unclosed quote over 1 MiB"_s] = {"fullName,nickname\r\n\"山田,たろう\r\n" +
                                             QByteArray("鈴木,はなこ\r\n").repeated(150000)};
        m[u"100000 braces"_s] = {QByteArray("{").repeated(100000)};
        m[u"markup and controls"_s] = {TYPED_NAME.toUtf8()};
        m[u"markup and controls, JSON"_s] = {QByteArray::fromStdString(
            Json::array({Json{{"fullName", us(TYPED_NAME)}, {"nickname", us(MARKUP)}}}).dump())};
        QString csv = u"fullName,nickname\r\n\""_s + TYPED_NAME + u"\","_s + MARKUP + u"\r\n"_s;
        csv.remove(QChar(0)); // the one character a CSV cell cannot hold
        m[u"markup and controls, CSV"_s] = {csv.toUtf8()};
        Json people = Json::array();
        for (const auto& [name, url] : BAD_URLS)
            people.push_back(Json{{"fullName", "リンクの人"}, {"streamUrl", us(url)}});
        m[u"broken URLs, JSON"_s] = {QByteArray::fromStdString(people.dump())};
        return m;
    }();
    return all;
}

// What the user was told, and what the entry point kept of the input.
struct Seen {
    QString told;
    QStringList kept;
};

// A text as the table shows it: control characters, surrogates and the
// direction override as escapes, and a very long text by its length.
QString shown(const QString& s) {
    if (s.size() > 400)
        return shown(s.left(20)) + u"…("_s + QString::number(s.size()) + u" 文字)"_s;
    QString out;
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u < 0xa0) || u == 0x202e || c.isSurrogate())
            out += u"\\u"_s + QString::number(u, 16).rightJustified(4, u'0');
        else
            out += c;
    }
    return out;
}

QStringList names_of(const Json& people, std::size_t from = 0) {
    QStringList out;
    for (std::size_t i = from; i < people.size(); ++i)
        out << shown(qs(people[i].value("fullName", "")));
    return out;
}

QByteArray bytes_of(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The texts the program tells, built as it builds them.
QString recovered(const QString& reason) {
    return u"data.json の中身が壊れていたので、控え(data.bak.json)から 2 件を復旧しました。\n（理由: "_s +
           reason + u" / 壊れていた中身は %MOVED% に残しました）"_s;
}
QString refused(const QString& error) {
    return u"取り込めませんでした: "_s + error;
}
QString not_found(const QString& source) {
    return u"この中に登録データが見つかりませんでした（"_s + source +
           u"）。\n書き出したバックアップ（JSON）の中身を、そのまま貼ってください。"_s;
}
QString read_from(const QString& source, const QString& summary) {
    return u"読み込み元: "_s + source + u'\n' + summary;
}

} // namespace

class TestHostileInput : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void hostile_input_data();
    void hostile_input();

private:
    std::unique_ptr<QTemporaryDir> dir_;   // the data folder
    std::unique_ptr<QTemporaryDir> files_; // files to open
    std::unique_ptr<QTemporaryDir> big_;   // the two large files, made once
    std::unique_ptr<SleepRecorder> sleeps_;
    std::unique_ptr<ScriptedPrompter> prompts_;

    QString data_file() const { return dir_->filePath(u"data.json"_s); }
    QString put(const QString& path, const Input& in) const;

    Seen at_data_json(const Input& in);
    Seen import_file(const Input& in, const QString& name);
    Seen dialog_seen(const mf::gui::ImportDialog& d, const QString& source) const;
    Seen dialog_file(const Input& in, const QString& name);
    Seen paste(const Input& in);
    Seen form(const QString& row, const Input& in);
#if MF_WITH_TEMPLATE_EDITOR && MF_WITH_TEXT_GENERATION
    Seen template_editor(const Input& in);
#endif
};

void TestHostileInput::initTestCase() {
    qApp->setStyleSheet(mf::theme::style_sheet());
    // A document of one person padded with white space to exactly the
    // limit, and a sparse file one byte longer.
    big_ = std::make_unique<QTemporaryDir>();
    QVERIFY(big_->isValid());
    {
        QFile f(big_->filePath(u"exact.json"_s));
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QByteArray head = "[{\"fullName\": \"大きな人\"}]";
        QVERIFY(f.write(head) == head.size());
        const QByteArray spaces(1 << 20, ' ');
        qint64 left = LIMIT - head.size();
        while (left > 0) {
            const qint64 n = std::min<qint64>(left, spaces.size());
            QVERIFY(f.write(spaces.constData(), n) == n);
            left -= n;
        }
    }
    QFile over(big_->filePath(u"over.json"_s));
    QVERIFY(over.open(QIODevice::WriteOnly));
    QVERIFY(over.resize(LIMIT + 1));
}

void TestHostileInput::cleanupTestCase() {
    big_.reset(); // 128 MiB less on the disk
}

void TestHostileInput::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    files_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid() && files_->isValid());
    store::set_data_dir(platform::to_path(us(dir_->path())));
    calendar::set_clock([] { return calendar::LocalTime{2024, 5, 1, 9, 30, 15}; });
    sleeps_ = std::make_unique<SleepRecorder>();
    prompts_ = std::make_unique<ScriptedPrompter>();
    // Two stored people, and the same as the newest backup.
    Json doc = mf::doc_schema::blank_doc();
    doc["profiles"] =
        Json::array({mf::model::make_profile("Ann", "", "YouTube", "", "", Json::array(), "pann001"),
                     mf::model::make_profile("Bob", "", "YouTube", "", "", Json::array(), "pbob001")});
    store::save_doc(doc);
    QVERIFY(QFile::copy(data_file(), dir_->filePath(u"data.bak.json"_s)));
    mf::gui::set_import_runner([](QWidget*, mf::document::Document&) { return std::optional<QString>(); });
}

void TestHostileInput::cleanup() {
    mf::gui::set_import_runner({});
    prompts_.reset();
    store::load_doc(); // no read-only state for the next row
    calendar::set_clock({});
    store::set_data_dir(std::nullopt);
    sleeps_.reset();
    files_.reset();
    dir_.reset();
}

// Puts the input at a path: its bytes, or a link to the large file of its size.
QString TestHostileInput::put(const QString& path, const Input& in) const {
    QFile::remove(path);
    if (in.size >= 0) {
        const QString big = big_->filePath(in.size == LIMIT ? u"exact.json"_s : u"over.json"_s);
        std::error_code ec;
        fs::create_hard_link(platform::to_path(us(big)), platform::to_path(us(path)), ec);
        if (ec)
            qWarning("could not link the large file: %s", ec.message().c_str());
        return path;
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(in.bytes) != in.bytes.size())
        qWarning("could not write the input");
    return path;
}

// ---- the entry points ------------------------------------------------------------

// data.json itself: the load tells what it found and falls back to the backup;
// an unreadable file is moved aside whole.
Seen TestHostileInput::at_data_json(const Input& in) {
    put(data_file(), in);
    const qint64 size = QFileInfo(data_file()).size();
    const QByteArray bytes = in.size >= 0 ? QByteArray() : bytes_of(data_file());
    const QByteArray backup = bytes_of(dir_->filePath(u"data.bak.json"_s));
    const Json doc = store::load_doc();
    Seen seen{qs(store::last_error().value_or("")), names_of(doc["profiles"])};
    const QString moved = u"data.読めなかった-20240501-093015.json"_s;
    const QString held = QFile::exists(data_file()) ? data_file() : dir_->filePath(moved);
    if (QFileInfo(held).size() != size || (in.size < 0 && bytes_of(held) != bytes))
        seen.told += u" [the file was not kept whole]"_s;
    if (bytes_of(dir_->filePath(u"data.bak.json"_s)) != backup)
        seen.told += u" [the backup changed]"_s;
    seen.told.replace(moved, u"%MOVED%"_s);
    return seen;
}

// The store's import of a file, as a preview.
Seen TestHostileInput::import_file(const Input& in, const QString& name) {
    const QString path = put(files_->filePath(name), in);
    const auto r = mf::test::imported(mf::test::Apply::Preview, [&](const mf::document::Snapshot& held) {
        return import_data::import_file(held, platform::to_path(us(path)), import_data::ImportMode::Merge,
                                        import_data::NameConflict::Skip);
    });
    return {qs(r.summary()), names_of(r.profiles, 2)};
}

// What the import dialog shows after a read: its result label, or the
// error box when the file did not open, and the people the preview adds
// (the dialog's own preview run). The dialogs are not shown: a visible
// plain-text field lays out one long line without a break opportunity in
// time that grows with the square of its length, which is Qt's layout and
// no part of reading the input.
Seen TestHostileInput::dialog_seen(const mf::gui::ImportDialog& d, const QString& source) const {
    Seen seen;
    const auto& last = prompts_->log.empty() ? ScriptedPrompter::Prompt{} : prompts_->log.back();
    if (last.kind == u"critical"_s)
        seen.told = last.title + u": "_s + last.text;
    else
        seen.told = dialog_part<QLabel>(d, "lbl_result")->text();
    if (!source.isEmpty())
        seen.told.replace(source, u"%SOURCE%"_s);
    if (d.pending() != mf::gui::ImportDialog::Pending::Nothing) {
        const auto r = d.plan();
        seen.kept = names_of(r.profiles, 2);
        if (dialog_part<QPushButton>(d, "btn_import")->isEnabled() != (r.total > 0))
            seen.told += u" [the import button disagrees with the preview]"_s;
    } else if (dialog_part<QPushButton>(d, "btn_import")->isEnabled() ||
               !dialog_part<QPlainTextEdit>(d, "ed_preview")->toPlainText().isEmpty()) {
        seen.told += u" [a failed read left a preview]"_s;
    }
    if (dialog_part<QLabel>(d, "lbl_result")->textFormat() != Qt::PlainText)
        seen.told += u" [the result is shown as rich text]"_s;
    return seen;
}

// The import dialog's file command.
Seen TestHostileInput::dialog_file(const Input& in, const QString& name) {
    const QString path = put(files_->filePath(name), in);
    mf::document::Document held;
    held.load();
    mf::gui::ImportDialog d(held);
    prompts_->files.push_back(path);
    d.open_file();
    return dialog_seen(d, QDir::toNativeSeparators(path));
}

// The import dialog's paste field.
Seen TestHostileInput::paste(const Input& in) {
    mf::document::Document held;
    held.load();
    mf::gui::ImportDialog d(held);
    dialog_part<QPlainTextEdit>(d, "ed_paste")->setPlainText(in.text());
    QTest::mouseClick(dialog_part<QPushButton>(d, "btn_paste"), Qt::LeftButton);
    return dialog_seen(d, QString());
}

// The profile form: the text goes into the name and the nickname, or a
// broken URL into both link fields and an extra link row, each committed as
// when the user leaves the field; then the form is saved.
Seen TestHostileInput::form(const QString& row, const Input& in) {
    mf::gui::MainWindow w;
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        qWarning("window not exposed");
    const std::size_t before = w.document().profiles().size();
    if (row.startsWith(u"URL"_s)) {
        QString url;
        for (const auto& [name, link] : BAD_URLS)
            if (name == row)
                url = link;
        child<QLineEdit>(w, "ed_name")->setText(u"リンクの人"_s);
        child<QLineEdit>(w, "ed_stream")->setText(url);
        profile_form(w)->commit_stream();
        child<QLineEdit>(w, "ed_x")->setText(url);
        profile_form(w)->commit_x();
        auto* link = profile_form(w)->add_link_row();
        link->url_field()->setText(url);
        profile_form(w)->commit_link_url(link);
    } else {
        child<QLineEdit>(w, "ed_name")->setText(in.text());
        child<QLineEdit>(w, "ed_nick")->setText(in.text());
    }
    profile_form(w)->save_profile();
    Seen seen;
    if (!prompts_->log.empty())
        seen.told = prompts_->log.back().title + u": "_s + prompts_->log.back().text;
    else
        seen.told = w.findChild<gui::Toast*>()->text();
    const Json stored = Json::parse(bytes_of(data_file()).toStdString())["profiles"];
    if (stored.size() != before + 1)
        return seen;
    const Json& p = stored.back();
    const auto text = [&](const Json& v) { return shown(qs(v.get<std::string>())); };
    seen.kept << text(p["fullName"]) << text(p["nickname"]) << text(p["platform"]) << text(p["streamUrl"])
              << text(p["xUrl"]);
    for (const Json& l : p["otherLinks"])
        seen.kept << text(l["label"]) + u" "_s + text(l["url"]);
    // Shown as typed on its card, never as markup.
    const ProfileCard* card = nullptr;
    gui::CardList* list = child<gui::CardList>(w, "saved_list");
    for (std::size_t i = 0; i < list->rows().size() && !card; ++i)
        if (list->rows()[i].id == qs(p["id"].get<std::string>()))
            card = list->show_row(i);
    if (!card || card->name_label()->full_text() != qs(p["fullName"].get<std::string>()) ||
        card->name_label()->textFormat() != Qt::PlainText)
        seen.told += u" [the card shows something else]"_s;
    return seen;
}

#if MF_WITH_TEMPLATE_EDITOR && MF_WITH_TEXT_GENERATION
// The template editor, not shown either: the text as the block of the user's
// own template; the checks it shows, the first line of its preview and the
// block it would hand back.
Seen TestHostileInput::template_editor(const Input& in) {
    Json mine = Json::object();
    mine["id"] = "tmine01";
    mine["name"] = "自分用";
    mine["header"] = "";
    mine["block"] = "{fullName}\n";
    mine["footer"] = "";
    mine["link_format"] = "{label}: {url}";
    mf::gui::template_dialog::TemplateDialog d(nullptr, mine, Json::array(), Json::array({mine}));
    part<QPlainTextEdit>(d, "ed_block")->setPlainText(in.text());
    Seen seen{part<QLabel>(d, "lbl_warn")->text(), {}};
    if (part<QLabel>(d, "lbl_warn")->textFormat() != Qt::PlainText)
        seen.told += u" [the checks are shown as rich text]"_s;
    seen.kept << shown(part<QPlainTextEdit>(d, "output")->toPlainText().section(u'\n', 0, 0));
    seen.kept << shown(qs(d.result_template()["block"].get<std::string>()));
    return seen;
}
#endif

// ---- the table ---------------------------------------------------------------------

void TestHostileInput::hostile_input_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("told");     // %MOVED%: the quarantined file, %SOURCE%: the opened file
    QTest::addColumn<QStringList>("kept"); // names taken, the saved profile, or the preview and block

    const auto row = [](const QString& input, const QString& entry, const QString& told,
                        const QStringList& kept = {}) {
        QTest::addRow("%s @ %s", qPrintable(input), qPrintable(entry)) << input << entry << told << kept;
    };
    const QString F = u"data.json"_s, I = u"import file"_s, D = u"dialog file"_s, C = u"CSV file"_s,
                  P = u"paste"_s, W = u"form"_s, T = u"template"_s;
    const QStringList stored = {u"Ann"_s, u"Bob"_s}; // the backup's people
    const QString src = u"%SOURCE%"_s;
    const QString pasted = u"貼り付け"_s;
    const QString one = u"1 件を読み取りました / 新規 1 件 / 上書き 0 件"_s;
    const QString nul =
        u"CSV として読めません（1 行目に NUL 文字があります（文字のファイルではないようです））"_s;
    const QString header_only = u"データの行がありません（見出し行だけのようです）"_s;
    const QString nesting = u"1 行目 512 桁目あたり: 入れ子が深すぎます（511 段まで）"_s;
    const QString truncated = u"1 行目 76 桁目あたり: 文字列の引用符 \" が閉じられていません"_s;
    const QString surrogate = u"1 行目 22 桁目あたり: \\u で書かれた文字が壊れています"_s;
    const QString not_a_value =
        u"1 行目 1 桁目あたり: JSON では使えない語があります（文字列は \" で囲みます）"_s;
    const QString odd_mark = u"1 行目 2 桁目あたり: 先頭の BOM（文字コードの印）が壊れています"_s;
    const QString too_large = u"ファイルが大きすぎます(64.0 MB)"_s;
    const QString saved = u"保存しました"_s;

    row(u"empty"_s, F, recovered(u"中身が空です"_s), stored);
    row(u"empty"_s, I, refused(u"中身が空です"_s));
    row(u"empty"_s, D, not_found(src));
    row(u"empty"_s, C, refused(u"中身が空です"_s));
    row(u"empty"_s, P, u"貼り付け欄が空です。"_s);
    row(u"empty"_s, W, u"保存できません: フルネームは必須です"_s);
    // An empty block previews as the default template does.
    row(u"empty"_s, T, u"本文が空です。1人ぶんの書き方を入れてください。"_s, {u"山田 太郎"_s, QString()});

    row(u"binary"_s, F, recovered(not_a_value), stored);
    row(u"binary"_s, I, refused(nul));
    row(u"binary"_s, D, not_found(src));
    row(u"binary"_s, C, refused(nul));
    row(u"binary"_s, P, not_found(pasted));
    // A plain-text field keeps its line breaks as line feeds.
    QString typed_binary = inputs().at(u"binary"_s).text();
    typed_binary.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
    row(u"binary"_s, T,
        u"本文：波かっこ の数が合いません（{ が 1 個、} が 0 個）。閉じ忘れていませんか。\n"
        u"本文：角かっこ の数が合いません（[ が 1 個、] が 0 個）。閉じ忘れていませんか。"_s,
        {u"\\u0089PNG"_s, shown(typed_binary)});

    row(u"truncated JSON"_s, F, recovered(truncated), stored);
    row(u"truncated JSON"_s, I, refused(u"JSON として読めません（"_s + truncated + u"）"_s));
    row(u"truncated JSON"_s, D, not_found(src));
    row(u"truncated JSON"_s, P, not_found(pasted));

    row(u"exactly 64 MiB"_s, F, QString(), {u"大きな人"_s});
    row(u"exactly 64 MiB"_s, I, one, {u"大きな人"_s});
    row(u"exactly 64 MiB"_s, D, read_from(src, one), {u"大きな人"_s});

    row(u"64 MiB + 1 byte"_s, F, recovered(too_large + u"。読み込みを中止しました。"_s), stored);
    row(u"64 MiB + 1 byte"_s, I, refused(u"ファイルを開けません（"_s + too_large + u"）"_s));
    row(u"64 MiB + 1 byte"_s, D, u"開けませんでした: "_s + too_large);
    row(u"64 MiB + 1 byte"_s, C, u"開けませんでした: "_s + too_large);

    // The scan of a text tries every "[": the list of people at the bottom
    // stands alone.
    row(u"nested 600 deep"_s, F, recovered(nesting), stored);
    row(u"nested 600 deep"_s, I, refused(u"JSON として読めません（"_s + nesting + u"）"_s));
    row(u"nested 600 deep"_s, D, read_from(src, one), {u"深い人"_s});
    row(u"nested 600 deep"_s, P, read_from(pasted, one), {u"深い人"_s});

    row(u"a million ["_s, F, recovered(nesting), stored);
    row(u"a million ["_s, I, refused(u"JSON として読めません（"_s + nesting + u"）"_s));
    row(u"a million ["_s, D, not_found(src));
    row(u"a million ["_s, C, refused(header_only));
    row(u"a million ["_s, P, not_found(pasted));
    // Doubled brackets are literal ones: 500 000 for each sample person.
    row(u"a million ["_s, T, QString(), {shown(QString(1000000, u'[')), shown(QString(1000000, u'['))});

    row(u"invalid UTF-8"_s, F, QString(), {u"A\uFFFD"_s});
    row(u"invalid UTF-8"_s, I, one, {u"A\uFFFD"_s});
    row(u"invalid UTF-8"_s, D, read_from(src, one), {u"A\uFFFD"_s});
    row(u"invalid UTF-8"_s, C, refused(header_only));

    row(u"UTF-16, mark and odd length"_s, F, recovered(odd_mark), stored);
    row(u"UTF-16, mark and odd length"_s, I, refused(nul));
    row(u"UTF-16, mark and odd length"_s, D, not_found(src));
    row(u"UTF-16, unpaired surrogates"_s, F, recovered(odd_mark), stored);
    row(u"UTF-16, unpaired surrogates"_s, I, refused(nul));
    row(u"UTF-16, unpaired surrogates"_s, D, not_found(src));
    row(u"UTF-16, unpaired surrogates"_s, P, not_found(pasted));
    row(u"UTF-16, unpaired surrogates"_s, W, saved,
        {u"C?D?"_s, u"C?D?"_s, u"YouTube"_s, QString(), QString()});
    row(u"UTF-16, unpaired surrogates"_s, T, QString(), {u"C?D?C?D?"_s, u"C?D?"_s});

    row(u"lone surrogate escapes"_s, F, recovered(surrogate), stored);
    row(u"lone surrogate escapes"_s, I, refused(u"JSON として読めません（"_s + surrogate + u"）"_s));
    row(u"lone surrogate escapes"_s, D, not_found(src));
    row(u"lone surrogate escapes"_s, P, not_found(pasted));

    const QString unclosed = refused(u"CSV として読めません（2 行目で始まる引用符が閉じられていません）"_s);
    row(u"unclosed quote"_s, I, unclosed);
    row(u"unclosed quote"_s, C, unclosed);
    row(u"unclosed quote"_s, P, not_found(pasted));
    row(u"unclosed quote over 1 MiB"_s, C,
        refused(u"CSV として読めません（2 行目の項目が長すぎます（1048576 文字まで））"_s));

    row(u"100000 braces"_s, T, QString(), {shown(QString(100000, u'{')), shown(QString(100000, u'{'))});

    QString kept_name = KEPT_NAME;
    kept_name.replace(u'\r', u'\n'); // a line end is the program's LF
    row(u"markup and controls, JSON"_s, P, read_from(pasted, one), {shown(kept_name)});
    row(u"markup and controls, JSON"_s, I, one, {shown(kept_name)});
    QString csv_name = kept_name;
    csv_name.remove(QChar(0));
    row(u"markup and controls, CSV"_s, C, read_from(src, one), {shown(csv_name)});
    row(u"markup and controls"_s, W, saved,
        {shown(kept_name), shown(kept_name), u"YouTube"_s, QString(), QString()});
    QString typed_name = TYPED_NAME;
    typed_name.replace(u'\r', u'\n');
    row(u"markup and controls"_s, T, QString(), {shown(TYPED_NAME.section(u'\n', 0, 0)), shown(typed_name)});

    // Kept as typed, no service recognised. A line field holds at most 32767
    // characters, so the longest link is cut there.
    QStringList linked;
    for (const auto& [name, link] : BAD_URLS) {
        const QString url = shown(link.left(32767));
        row(name, W, saved, {u"リンクの人"_s, QString(), u"YouTube"_s, url, url, u"リンク "_s + url});
        linked << u"リンクの人"_s;
    }
    row(u"broken URLs, JSON"_s, I, u"4 件を読み取りました / 新規 4 件 / 上書き 0 件"_s, linked);
    row(u"broken URLs, JSON"_s, P, read_from(pasted, u"4 件を読み取りました / 新規 4 件 / 上書き 0 件"_s),
        linked);
}

void TestHostileInput::hostile_input() {
    QFETCH(QString, input);
    QFETCH(QString, entry);
    QFETCH(QString, told);
    QFETCH(QStringList, kept);

    static const Input none;
    const Input& in = input.startsWith(u"URL,"_s) ? none : inputs().at(input);
    const QByteArray stored = bytes_of(data_file());
    Seen seen;
    if (entry == u"data.json"_s) {
        seen = at_data_json(in);
    } else if (entry == u"import file"_s) {
        seen = import_file(in, input.startsWith(u"unclosed"_s) ? u"in.csv"_s : u"in.json"_s);
    } else if (entry == u"dialog file"_s) {
        seen = dialog_file(in, u"in.json"_s);
    } else if (entry == u"CSV file"_s) {
        seen = dialog_file(in, u"in.csv"_s);
    } else if (entry == u"paste"_s) {
        seen = paste(in);
    } else if (entry == u"form"_s) {
        seen = form(input, in);
    } else if (entry == u"template"_s) {
#if MF_WITH_TEMPLATE_EDITOR && MF_WITH_TEXT_GENERATION
        seen = template_editor(in);
#else
        QSKIP("built without the template editor");
#endif
    }
    if (seen.told != told || seen.kept != kept)
        qInfo().noquote() << "told:" << shown(seen.told) << "\nkept:" << seen.kept.join(u" | "_s);
    QCOMPARE(seen.told, told);
    QCOMPARE(seen.kept, kept);

    // Nothing stored changed; the form adds its one person and keeps the rest.
    if (entry == u"data.json"_s)
        return; // checked above: the file is kept whole, the backup unchanged
    if (entry == u"form"_s && !kept.isEmpty()) {
        const Json before = Json::parse(stored.toStdString())["profiles"];
        Json now = Json::parse(bytes_of(data_file()).toStdString())["profiles"];
        now.erase(now.size() - 1);
        QCOMPARE(qs(now.dump()), qs(before.dump()));
        return;
    }
    QCOMPARE(bytes_of(data_file()), stored);
}

QTEST_MAIN(TestHostileInput)
#include "test_hostile_input.moc"
