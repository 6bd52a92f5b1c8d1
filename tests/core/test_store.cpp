// The document store over a temporary folder, with a fixed clock, recorded
// waits and injected file-system faults.
#include "../support/child_processes.h"
#include "../support/fault_fs.h"
#include "../support/store_folder.h"
#include "base/text.h"
#include "core/calendar.h"
#include "core/doc_schema.h"
#include "core/document.h"
#include "core/model.h"
#include "core/store.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/stat.h>
#endif
#include <map>
#include <set>

using namespace mf;
using platform::Path;
using test::FaultFs;
using test::get;
using test::put;

namespace {

bool file_exists(const Path& p) {
    return std::filesystem::exists(p);
}

Json doc_with(int n, const std::string& tag = "p") {
    Json doc = doc_schema::blank_doc();
    for (int i = 0; i < n; ++i)
        doc["profiles"].push_back(
            {{"id", tag + std::to_string(i)}, {"fullName", tag + " " + std::to_string(i)}});
    return doc;
}

std::string doc_text(int n, const std::string& tag = "p") {
    return doc_schema::dump_doc(doc_schema::normalize_doc(doc_with(n, tag)));
}

std::vector<std::string> names_with(const Path& folder, std::string_view prefix) {
    auto names = platform::real_file_system().list(folder, prefix, "");
    std::sort(names.begin(), names.end());
    return names;
}

// ---- fault injection ----------------------------------------------------------

// How long an injected fault lasts: one failed call; as many failed calls in
// a row as the operation is tried (a read six times, a rename ten); or every
// call from then on.
enum Lasting { Once, WholeCall, Forever };

int failures_of(FaultFs::Op op, int lasting) {
    if (lasting == Forever)
        return -1;
    if (lasting == WholeCall && op == FaultFs::Read)
        return static_cast<int>(safeio::READ_WAITS.size());
    if (lasting == WholeCall && op == FaultFs::Replace)
        return static_cast<int>(safeio::RETRY_WAITS.size());
    return 1;
}

// Fails call k (counted from 0, whatever the path) of `op` and the times - 1
// calls after it; times < 0 fails every call from k on. A hook rather than a
// rule, so that the calls are counted the same way as FaultFs::calls counts
// them even when a rule of the folder fails some of them too.
void inject(FaultFs& fs, FaultFs::Op op, int k, int times) {
    fs.before(op, [n = 0, k, times](const Path& p) mutable {
        const int call = n++;
        if (call >= k && (times < 0 || call < k + times))
            throw AccessError("injected: " + platform::path_text(p));
    });
}

constexpr const char* OP_NAMES[] = {"read",    "exists", "is_file", "make_dirs", "write",
                                    "replace", "remove", "list",    "size"};

// The calls of one run per operation, "read 2, exists 5", in the order of FaultFs::Op.
std::string op_counts(const FaultFs& fs) {
    std::string out;
    for (int op = FaultFs::Read; op <= FaultFs::Size; ++op)
        if (const int n = fs.calls(FaultFs::Op(op)); n > 0)
            out += (out.empty() ? "" : ", ") + std::string(OP_NAMES[op]) + " " + std::to_string(n);
    return out;
}

std::map<FaultFs::Op, int> counts_of(const FaultFs& fs) {
    std::map<FaultFs::Op, int> counts;
    for (int op = FaultFs::Read; op <= FaultFs::Size; ++op)
        if (const int n = fs.calls(FaultFs::Op(op)); n > 0)
            counts[FaultFs::Op(op)] = n;
    return counts;
}

// The path of call k of `op` in a run's log, for the failure messages.
std::string call_path(const std::vector<std::string>& log, FaultFs::Op op, int k) {
    const std::string head = std::string(OP_NAMES[op]) + " ";
    for (const std::string& line : log)
        if (line.starts_with(head) && k-- == 0)
            return std::filesystem::path(line.substr(head.size())).filename().string();
    return "?";
}

// Every file of a folder: name -> bytes.
using Files = std::map<std::string, std::string>;
Files files_in(const Path& folder) {
    Files out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.is_regular_file())
            out[platform::path_text(e.path().filename())] = get(e.path());
    return out;
}

bool held(const Files& files, const std::string& bytes) {
    return std::any_of(files.begin(), files.end(), [&](const auto& f) { return f.second == bytes; });
}

} // namespace

class TestStore : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void data_folder_rule();
    void first_start();
    void saves_within_a_day();
    void nine_days_keep_seven_snapshots();
    void pre_shrink_data();
    void pre_shrink();
    void pre_shrink_across_saves_data();
    void pre_shrink_across_saves();
    void locked_file_turns_read_only();
    void broken_json_with_good_backup();
    void unreadable_content_data();
    void unreadable_content();
    void missing_file_falls_back_to_backup();
    void two_quarantines_in_one_second();
    void odd_files();
    void unmovable_file_is_copied_data();
    void unmovable_file_is_copied();
    void load_survives_every_fault_data();
    void load_survives_every_fault();
    void save_survives_every_fault_data();
    void save_survives_every_fault();
    void history_rules();
    void accessors_and_groups();
    void crash_consistency_data();
    void crash_consistency();
    void termination_finishes_the_pending_write_data();
    void termination_finishes_the_pending_write();
    void named_pipes_do_not_hang();
    void oversized_save_is_refused();
    void foreign_lock_file_data();
    void foreign_lock_file();
    void run_without_lock_is_read_only();
    void leftovers_are_removed();
    void symlinked_data_file();
    void read_only_data_file();
    void utf16_file_kept_before_first_save_data();
    void utf16_file_kept_before_first_save();
    void unknown_presence_protects_for_real();
    void conflict_copy_names_data();
    void conflict_copy_names();
    void conflict_copy_offered_once();
    void dangling_link_refuses_save();
    void folder_in_place_fails_at_once();

private:
    std::optional<test::StoreFolder> f_;
    Path data() const { return f_->in("data.json"); }
    Path in(std::string_view name) const { return f_->in(name); }
};

void TestStore::init() {
    f_.emplace(calendar::LocalTime{2026, 9, 3, 10, 0, 0});
    model::set_components(nullptr, nullptr);
}

void TestStore::cleanup() {
    f_.reset();
}

void TestStore::data_folder_rule() {
    store::set_data_dir(std::nullopt);
    qputenv("COLLAB_DATA_DIR", "/tmp/mf-a");
    qputenv("COLLAB_APP_DIR", "/tmp/mf-b");
    QCOMPARE(store::app_dir(), platform::to_path("/tmp/mf-a"));
    qputenv("COLLAB_DATA_DIR", "");
    QCOMPARE(store::app_dir(), platform::to_path("/tmp/mf-b"));
    qunsetenv("COLLAB_APP_DIR");
    qunsetenv("COLLAB_DATA_DIR");
    QCOMPARE(store::app_dir(), platform::executable_dir());
    store::set_data_dir(f_->folder);
    QCOMPARE(store::data_path(), data());
    QCOMPARE(store::bak_path(), in("data.bak.json"));
}

void TestStore::first_start() {
    const Json doc = store::load_doc();
    QCOMPARE(doc, doc_schema::blank_doc());
    QVERIFY(!store::last_error());
    QVERIFY(!store::is_readonly());
    store::save_doc(doc_with(1));
    QCOMPARE(names_with(f_->folder, ""), std::vector<std::string>{"data.json"});
    // Files that are simply not there are not waited for: no backup yet.
    store::save_doc(doc_with(2));
    store::load_doc();
    QCOMPARE(f_->sleeps.waits, std::vector<double>{});
    std::filesystem::remove(in("data.bak.json"));
    std::filesystem::remove(in("data.日次-20260903.json"));
    store::save_doc(doc_with(1));
    const std::string text = get(data());
    QVERIFY(text.starts_with(
        "{\n  \"schema\": 1,\n  \"app\": \"ミルフォナ\",\n  \"savedAt\": \"2026-09-03T10:00:00\",\n"));
    QCOMPARE(store::load_doc()["profiles"].size(), std::size_t{1});
}

void TestStore::saves_within_a_day() {
    store::save_doc(doc_with(1, "a"));
    const std::string first = get(data());
    f_->time.minute = 1;
    store::save_doc(doc_with(2, "b"));
    QCOMPARE(get(in("data.bak.json")), first);
    QCOMPARE(get(in("data.日次-20260903.json")), first);
    const std::string second = get(data());
    f_->time.minute = 2;
    store::save_doc(doc_with(3, "c"));
    QCOMPARE(get(in("data.bak2.json")), first);
    QCOMPARE(get(in("data.bak.json")), second);
    QCOMPARE(get(in("data.日次-20260903.json")), first);
    QVERIFY(!file_exists(in("data.bak3.json")));
    f_->time.minute = 3;
    store::save_doc(doc_with(4, "d"));
    QCOMPARE(get(in("data.bak3.json")), first);
}

void TestStore::nine_days_keep_seven_snapshots() {
    for (int day = 1; day <= 10; ++day) {
        f_->time.day = day;
        store::save_doc(doc_with(day));
    }
    const auto daily = names_with(f_->folder, "data.日次-");
    std::vector<std::string> want;
    for (int day = 4; day <= 10; ++day)
        want.push_back("data.日次-202609" +
                       QStringLiteral("%1").arg(day, 2, 10, QLatin1Char('0')).toStdString() + ".json");
    QCOMPARE(daily, want);
}

void TestStore::pre_shrink_data() {
    QTest::addColumn<int>("backup");
    QTest::addColumn<int>("outgoing");
    QTest::addColumn<bool>("snapshot");
    QTest::addColumn<bool>("bare_list"); // the backup is an older bare list of people
    QTest::addRow("10 vs 4") << 10 << 4 << true << false;
    QTest::addRow("10 vs 5") << 10 << 5 << false << false;
    QTest::addRow("1 vs 0") << 1 << 0 << false << false;
    QTest::addRow("2 vs 0") << 2 << 0 << true << false;
    QTest::addRow("bare list of 10 vs 4") << 10 << 4 << true << true;
    QTest::addRow("bare list of 10 vs 5") << 10 << 5 << false << true;
}

void TestStore::pre_shrink() {
    QFETCH(int, backup);
    QFETCH(int, outgoing);
    QFETCH(bool, snapshot);
    QFETCH(bool, bare_list);
    const std::string backup_text =
        bare_list ? doc_with(backup, "b")["profiles"].dump() : doc_text(backup, "b");
    put(in("data.bak.json"), "\xEF\xBB\xBF" + backup_text);
    put(data(), doc_text(outgoing, "o"));
    store::save_doc(doc_with(outgoing, "n"));
    const auto shrink = names_with(f_->folder, "data.減少前-");
    if (!snapshot) {
        QVERIFY(shrink.empty());
        return;
    }
    QCOMPARE(shrink, std::vector<std::string>{"data.減少前-20260903-100000.json"});
    QCOMPARE(get(in(shrink[0])), backup_text); // written again without the mark
    QCOMPARE(get(in("data.bak2.json")), "\xEF\xBB\xBF" + backup_text);
    QCOMPARE(get(in("data.bak.json")), doc_text(outgoing, "o"));
}

// Several saves of one run: what they wrote is counted from memory, what an
// outside program wrote in between is read.
void TestStore::pre_shrink_across_saves_data() {
    QTest::addColumn<QString>("steps"); // n: save n people; xn: another program writes n
    QTest::addColumn<int>("snapshot");  // people in the one pre-shrink snapshot, 0 for none
    QTest::addRow("this run's own saves") << QStringLiteral("10 4 4") << 10;
    QTest::addRow("no shrink") << QStringLiteral("10 6 6") << 0;
    QTest::addRow("an outside change between saves") << QStringLiteral("10 10 x1 3") << 10;
    QTest::addRow("an outside change back to many") << QStringLiteral("10 4 x10 4 4") << 10;
}

void TestStore::pre_shrink_across_saves() {
    QFETCH(QString, steps);
    QFETCH(int, snapshot);
    int step = 0;
    for (const QString& s : steps.split(QLatin1Char(' '))) {
        const std::string tag = "s" + std::to_string(step++);
        if (s.startsWith(QLatin1Char('x')))
            put(data(), doc_text(s.mid(1).toInt(), tag));
        else
            store::save_doc(doc_with(s.toInt(), tag));
    }
    const auto shrink = names_with(f_->folder, "data.減少前-");
    if (snapshot == 0) {
        QVERIFY(shrink.empty());
        return;
    }
    QCOMPARE(shrink.size(), std::size_t(1));
    QCOMPARE(Json::parse(get(in(shrink[0])))["profiles"].size(), std::size_t(snapshot));
}

void TestStore::locked_file_turns_read_only() {
    const std::string original = doc_text(3);
    put(data(), original);
    {
        FaultFs fs;
        fs.fail(FaultFs::Read, -1, "The process cannot access the file", "data.json");
        const Json doc = store::load_doc();
        QCOMPARE(doc, doc_schema::blank_doc());
        QVERIFY(store::is_readonly());
        QCOMPARE(fs.calls(FaultFs::Read), 24);
        const QStringList lines = text::qs(*store::last_error()).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 7);
        QVERIFY(lines[0].startsWith(
            QStringLiteral("data.json を読めませんでした（The process cannot access the file")));
        QCOMPARE(lines[1],
                 QStringLiteral(
                     "このアプリをもう一つ起動していませんか？ また、OneDrive の同期やウイルス対策ソフトが"));
        QCOMPARE(lines[2], QStringLiteral("一時的にファイルを掴んでいることもあります。"));
        QCOMPARE(lines[3], QString());
        QCOMPARE(lines[4], QStringLiteral("★データは無事です。中身には一切触っていません。"));
        QCOMPARE(lines[5], QStringLiteral("\u3000このまま保存すると消えてしまうので、保存を止めています。"));
        QCOMPARE(lines[6], QStringLiteral("\u3000ファイル →「データをもう一度読み込む」で再開できます。"));
        try {
            store::save_doc(doc_with(1));
            QFAIL("saved in read-only mode");
        } catch (const SaveRefused& e) {
            QCOMPARE(text::qs(e.what()),
                     QStringLiteral("いまは保存できません。\n\n起動したときに data.json "
                                    "を読めなかったため、うっかり上書きして"
                                    "消してしまわないように保存を止めています。\n（このアプリを二重に起動して"
                                    "いないか確かめて、"
                                    "ファイル →「データをもう一度読み込む」を押してください）"));
        }
        QCOMPARE(get(data()), original);
        QCOMPARE(names_with(f_->folder, ""), std::vector<std::string>{"data.json"});
    }
    const Json doc = store::load_doc();
    QVERIFY(!store::is_readonly());
    QVERIFY(!store::last_error());
    QCOMPARE(doc["profiles"].size(), std::size_t{3});
}

void TestStore::broken_json_with_good_backup() {
    put(data(), "{\"profiles\": [");
    put(in("data.bak.json"), doc_text(2));
    const Json doc = store::load_doc();
    QCOMPARE(doc["profiles"].size(), std::size_t{2});
    QVERIFY(!store::is_readonly());
    QVERIFY(!file_exists(data()));
    const std::string moved = "data.読めなかった-20260903-100000.json";
    QCOMPARE(get(in(moved)), std::string("{\"profiles\": ["));
    const QString msg = text::qs(*store::last_error());
    QVERIFY2(msg.startsWith(QStringLiteral(
                 "data.json の中身が壊れていたので、控え(data.bak.json)から 2 件を復旧しました。\n（理由: ")),
             qPrintable(msg));
    QVERIFY(msg.endsWith(QStringLiteral(" / 壊れていた中身は ") + text::qs(moved) +
                         QStringLiteral(" に残しました）")));
}

void TestStore::unreadable_content_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason"); // empty: any reader text
    QTest::addRow("empty file") << QByteArray() << QStringLiteral("中身が空です");
    QTest::addRow("binary") << QByteArray("\x00\x01\xFF\xFE\x80garbage", 12) << QString();
    QTest::addRow("truncated") << QByteArray("{\"profiles\":[{\"fullName\":\"山") << QString();
    QTest::addRow("only a mark and spaces")
        << QByteArray("\xEF\xBB\xBF \n") << QStringLiteral("中身が空です");
}

void TestStore::unreadable_content() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const std::string original(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    put(data(), original);
    const Json doc = store::load_doc();
    QCOMPARE(doc, doc_schema::blank_doc());
    QVERIFY(!store::is_readonly());
    const QString msg = text::qs(*store::last_error());
    const QString moved = QStringLiteral("data.読めなかった-20260903-100000.json");
    QVERIFY2(msg.startsWith(QStringLiteral("data.json の中身が壊れていました（") + reason), qPrintable(msg));
    QVERIFY(msg.endsWith(QStringLiteral("）。\n中身は消さずに ") + moved +
                         QStringLiteral(" へ移しました。空の状態で起動しています。")));
    QCOMPARE(get(in(text::us(moved))), original);

    // JSON that holds no profiles at all is not broken: it loads blank, in place.
    for (const char* plain : {"null", "42", "[1, 2]"}) {
        put(data(), plain);
        QCOMPARE(store::load_doc(), doc_schema::blank_doc());
        QVERIFY(!store::last_error());
        QCOMPARE(get(data()), std::string(plain));
    }
}

void TestStore::missing_file_falls_back_to_backup() {
    put(in("data.bak.json"), "broken");
    put(in("data.bak2.json"), doc_text(4));
    Json doc = store::load_doc();
    QCOMPARE(doc["profiles"].size(), std::size_t{4});
    QCOMPARE(text::qs(*store::last_error()),
             QStringLiteral("data.json が見つからないので、控え(data.bak2.json)から 4 件を読み込みました。"));

    put(in("data.bak2.json"), "");
    put(in("data.bak3.json"), "[");
    QCOMPARE(store::load_doc(), doc_schema::blank_doc());
    QVERIFY(!store::last_error());
}

void TestStore::two_quarantines_in_one_second() {
    put(data(), "x");
    store::load_doc();
    put(data(), "y");
    store::load_doc();
    QCOMPARE(names_with(f_->folder, "data.読めなかった-"),
             (std::vector<std::string>{"data.読めなかった-20260903-100000-1.json",
                                       "data.読めなかった-20260903-100000.json"}));
    QCOMPARE(get(in("data.読めなかった-20260903-100000-1.json")), std::string("y"));
}

void TestStore::odd_files() {
    // Over the size limit: refused unread, moved aside whole.
    {
        std::ofstream f(data(), std::ios::binary);
        f.seekp(static_cast<std::streamoff>(safeio::MAX_FILE_BYTES));
        f.put('}');
    }
    QCOMPARE(store::load_doc(), doc_schema::blank_doc());
    QVERIFY(text::qs(*store::last_error())
                .startsWith(QStringLiteral("data.json の中身が壊れていました（ファイルが大きすぎます(64.0 "
                                           "MB)。読み込みを中止しました。）")));
    QCOMPARE(std::filesystem::file_size(in("data.読めなかった-20260903-100000.json")),
             safeio::MAX_FILE_BYTES + 1);

    // Code page 932 text is still JSON.
    put(data(), "[{\"fullName\": \"\x8E\x52\x93\x63\"}]");
    const Json doc = store::load_doc();
    QVERIFY(!store::last_error());
    QCOMPARE(doc["profiles"][0]["fullName"], Json("山田"));

    // A folder where the file should be cannot be read: protected, not replaced.
    std::filesystem::remove(data());
    std::filesystem::create_directory(data());
    QCOMPARE(store::load_doc(), doc_schema::blank_doc());
    QVERIFY(store::is_readonly());
    QVERIFY_THROWS_EXCEPTION(SaveRefused, store::save_doc(doc_with(1)));
    QVERIFY(std::filesystem::is_directory(data()));
}

void TestStore::unmovable_file_is_copied_data() {
    QTest::addColumn<bool>("copy_fails");
    QTest::addRow("copy kept under the quarantine name") << false;
    QTest::addRow("copy fails too: read-only") << true;
}

void TestStore::unmovable_file_is_copied() {
    QFETCH(bool, copy_fails);
    put(data(), "{oops");
    FaultFs fs;
    // The move aside is refused; the copy's own rename goes through.
    const auto refuse_move = [&] { fs.fail(FaultFs::Replace, 1, "Access is denied", "読めなかった"); };
    refuse_move();
    if (copy_fails)
        fs.fail(FaultFs::Write, -1, "Disk full", "読めなかった");
    store::load_doc();
    QCOMPARE(get(data()), std::string("{oops"));
    const QString msg = text::qs(*store::last_error());
    if (!copy_fails) {
        QVERIFY(!store::is_readonly());
        const std::string copy = "data.読めなかった-20260903-100000.json";
        QCOMPARE(get(in(copy)), std::string("{oops"));
        QVERIFY2(msg.endsWith(QStringLiteral("中身は消さずに data.読めなかった-20260903-100000.json "
                                             "へ写しました（data.json は動かせなかったので、そのまま残って"
                                             "います）。空の状態で起動しています。")),
                 qPrintable(msg));
        // Every further load while it cannot be moved finds that copy and
        // makes no other; different bytes get a copy of their own.
        f_->time.second = 7;
        for (int i = 0; i < 3; ++i) {
            refuse_move();
            store::load_doc();
            QCOMPARE(text::qs(*store::last_error()), msg);
        }
        QCOMPARE(names_with(f_->folder, "data.読めなかった-"), std::vector<std::string>{copy});
        put(data(), "{oops, again");
        refuse_move();
        store::load_doc();
        QCOMPARE(names_with(f_->folder, "data.読めなかった-"),
                 (std::vector<std::string>{copy, "data.読めなかった-20260903-100007.json"}));
        store::save_doc(doc_with(1));
        return;
    }
    QVERIFY(store::is_readonly());
    QVERIFY(msg.contains(QStringLiteral("中身は消さずに 退避できず へ移しました。")));
    QVERIFY(msg.contains(QStringLiteral("★データは無事です。")));
    QVERIFY_THROWS_EXCEPTION(SaveRefused, store::save_doc(doc_with(1)));
    QCOMPARE(get(data()), std::string("{oops"));
}

// The file operations of a load, counted in a clean run of each folder
// below; every call of each is a fault point:
//
// - data.json readable: exists, size and read of data.json.
//   read 1, exists 1, size 1: 3 points.
// - data.json missing, data.bak.json broken, data.bak2.json good: exists of
//   data.json; exists, size and read of each backup.
//   read 2, exists 3, size 2: 7 points.
// - data.json broken, the backups as above, and a file quarantined earlier
//   in the same second: exists, size and read of data.json and of each
//   backup; exists of two quarantine names (the first is taken); rename of
//   data.json to the second.
//   read 3, exists 5, replace 1, size 3: 12 points.
// - the same with that rename refused once, so that the bytes are copied
//   under the quarantine name instead: a read of data.json, a list of the
//   earlier quarantined files and the size of the one there (a copy of the
//   same bytes would do), exists of the two names again, make the folder,
//   write the temporary file, rename it.
//   read 4, exists 8 (one asks whether the temporary name is free), make_dirs 1, write 1, replace 2,
//   list 1, size 4: 21 points.
//
// 43 points, each failed once, for one whole call and for ever: 129 cases.
// Reads of data.json are tried six times, four times over; a read of a
// backup six times; a rename in place of its target ten times. The
// quarantine rename and the writes of temporary files are tried once.
void TestStore::load_survives_every_fault_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("lasting");
    QTest::addColumn<QString>("points"); // the operations of a clean load
    const std::pair<const char*, const char*> folders[] = {
        {"readable", "read 1, exists 1, size 1"},
        {"missing", "read 2, exists 3, size 2"},
        {"broken", "read 3, exists 5, replace 1, size 3"},
        {"broken, move refused", "read 4, exists 8, make_dirs 1, write 1, replace 2, list 1, size 4"},
    };
    const std::pair<const char*, int> lastings[] = {
        {"once", Once}, {"one whole call", WholeCall}, {"for ever", Forever}};
    for (const auto& [folder, points] : folders)
        for (const auto& [how, lasting] : lastings)
            QTest::addRow("%s, %s", folder, how)
                << QString::fromUtf8(folder) << lasting << QString::fromUtf8(points);
}

void TestStore::load_survives_every_fault() {
    QFETCH(QString, folder);
    QFETCH(int, lasting);
    QFETCH(QString, points);
    const bool missing = folder == QStringLiteral("missing");
    const bool broken = folder.startsWith(QStringLiteral("broken"));
    const std::string original = missing ? std::string() : broken ? "{\"profiles\": [" : doc_text(3, "cur");
    const Json right = doc_schema::normalize_doc(missing || broken ? doc_with(4, "b2") : doc_with(3, "cur"));
    const QString told =
        missing
            ? QStringLiteral("data.json が見つからないので、控え(data.bak2.json)から 4 件を読み込みました。")
        : broken ? QStringLiteral(
                       "data.json の中身が壊れていたので、控え(data.bak2.json)から 4 件を復旧しました。")
                 : QString();
    const std::string earlier_quarantine = "an earlier unreadable file";
    auto prepare = [&] {
        std::filesystem::remove_all(f_->folder);
        std::filesystem::create_directories(f_->folder);
        if (!missing)
            put(data(), original);
        if (missing || broken) {
            put(in("data.bak.json"), "[");
            put(in("data.bak2.json"), doc_text(4, "b2"));
        } else {
            put(in("data.bak.json"), doc_text(2, "bak"));
        }
        if (broken) // taken: the quarantine tries the next name
            put(in("data.読めなかった-20260903-100000.json"), earlier_quarantine);
    };
    auto base_faults = [&](FaultFs& fs) {
        if (folder == QStringLiteral("broken, move refused"))
            fs.fail(FaultFs::Replace, 1, "Access is denied", "読めなかった");
    };

    std::map<FaultFs::Op, int> counts;
    std::vector<std::string> log;
    {
        prepare();
        FaultFs fs;
        base_faults(fs);
        QCOMPARE(store::load_doc(), right);
        QCOMPARE(text::qs(store::last_error().value_or("")).startsWith(told), true);
        QCOMPARE(QString::fromStdString(op_counts(fs)), points);
        counts = counts_of(fs);
        log = fs.log;
    }

    int cases = 0, right_docs = 0, read_only = 0, told_blank = 0, silent_blank = 0;
    for (const auto& [op, n] : counts) {
        for (int k = 0; k < n; ++k) {
            prepare();
            const Files before = files_in(f_->folder);
            const QString where = QStringLiteral("%1 of %2 (call %3)")
                                      .arg(QString::fromLatin1(OP_NAMES[op]), text::qs(call_path(log, op, k)))
                                      .arg(k);
            Json doc;
            bool threw = false;
            {
                FaultFs fs;
                base_faults(fs);
                inject(fs, op, k, failures_of(op, lasting));
                try {
                    doc = store::load_doc();
                } catch (...) {
                    threw = true;
                }
            }
            ++cases;
            QVERIFY2(!threw, qPrintable(where));
            const bool ro = store::is_readonly();
            const std::string error = store::last_error().value_or("");

            // Nothing stored is lost: every file is still there unchanged,
            // but for data.json, which may have moved; whatever is new holds
            // data.json's bytes (a quarantined file or its copy).
            const Files after = files_in(f_->folder);
            for (const auto& [name, bytes] : before) {
                if (name == "data.json" && !after.count(name))
                    continue;
                QVERIFY2(after.count(name) && after.at(name) == bytes,
                         qPrintable(where + QStringLiteral(": ") + text::qs(name)));
            }
            for (const auto& [name, bytes] : after)
                QVERIFY2(before.count(name) || bytes == original,
                         qPrintable(where + QStringLiteral(": new ") + text::qs(name)));
            if (!missing)
                QVERIFY2(held(after, original), qPrintable(where));

            if (ro) {
                // Protected: data.json stays where it is and no save replaces it.
                ++read_only;
                QVERIFY2(!error.empty(), qPrintable(where));
                QVERIFY2(doc == right || doc == doc_schema::blank_doc(), qPrintable(where));
                if (!missing)
                    QVERIFY2(after.count("data.json") && after.at("data.json") == original,
                             qPrintable(where));
                QVERIFY_THROWS_EXCEPTION(SaveRefused, store::save_doc(doc));
                QCOMPARE(files_in(f_->folder), after);
                continue;
            }
            if (doc == right) {
                ++right_docs;
                QVERIFY2(text::qs(error).startsWith(told) && error.empty() == told.isEmpty(),
                         qPrintable(where + QStringLiteral(": ") + text::qs(error)));
            } else {
                // Only a backup that cannot be read at all leaves the load
                // without it; a fault that the retries outlast never does.
                QVERIFY2(lasting != Once, qPrintable(where));
                QVERIFY2(doc == doc_schema::blank_doc(), qPrintable(where));
                // Without data.json that is a first start: no message.
                QVERIFY2(!error.empty() || missing, qPrintable(where));
                ++(error.empty() ? silent_blank : told_blank);
            }
            // The next save, without faults, keeps what was read: data.json's
            // bytes and every backup are still held by some file.
            store::save_doc(doc);
            const Files saved = files_in(f_->folder);
            for (const auto& [name, bytes] : before)
                QVERIFY2(held(saved, bytes),
                         qPrintable(where + QStringLiteral(": after a save, ") + text::qs(name)));
        }
    }
    qInfo("load (%s): %d cases: %d right, %d read-only, %d blank with a message, %d blank without one",
          qPrintable(points), cases, right_docs, read_only, told_blank, silent_blank);
}

// The file operations of one save over a full folder (data.json, two
// backups, seven daily snapshots of earlier days, fewer than half of the
// backup's people going out), in order; every call is a fault point:
//
// - exists and read of data.json (its earlier content): exists 1, read 1;
// - data.json: make the folder, ask whether the temporary name is free,
//   write the temporary file, rename it in place: make_dirs 1, exists 1,
//   write 1, replace 1 (each copy below asks about its temporary name too);
// - exists and read of data.bak.json (its people, for the snapshot):
//   exists 1, read 1;
// - pre-shrink snapshot: exists of its name, then the three steps above;
// - daily snapshot: exists, then the three steps above;
// - list the daily snapshots, remove the oldest: list 1, remove 1;
// - rotation: exists and rename of data.bak2.json, then of data.bak.json;
// - data.bak.json: the three steps above.
//
// read 2, exists 10, make_dirs 4, write 4, replace 6, remove 1, list 1: 28
// points, each failed once, for one whole call and for ever: 84 cases.
void TestStore::save_survives_every_fault_data() {
    QTest::addColumn<int>("lasting");
    QTest::addRow("once") << int(Once);
    QTest::addRow("one whole call") << int(WholeCall);
    QTest::addRow("for ever") << int(Forever);
}

void TestStore::save_survives_every_fault() {
    QFETCH(int, lasting);
    // Count the file operations of one clean save over a full folder, then fail
    // each of them in turn.
    auto prepare = [&] {
        std::filesystem::remove_all(f_->folder);
        std::filesystem::create_directories(f_->folder);
        put(data(), doc_text(3, "old")); // fewer than half of the backup: a pre-shrink snapshot too
        put(in("data.bak.json"), doc_text(10, "bak"));
        put(in("data.bak2.json"), doc_text(10, "bak2"));
        for (int d = 1; d <= 7; ++d)
            put(in("data.日次-2026080" + std::to_string(d) + ".json"), "{}");
    };
    const std::string old_text = doc_text(3, "old");
    std::map<FaultFs::Op, int> counts;
    std::vector<std::string> log;
    {
        prepare();
        FaultFs fs;
        store::save_doc(doc_with(3, "new"));
        QCOMPARE(QString::fromStdString(op_counts(fs)),
                 QStringLiteral("read 2, exists 10, make_dirs 4, write 4, replace 6, remove 1, list 1"));
        counts = counts_of(fs);
        log = fs.log;
    }
    const std::string new_text = get(data());
    const std::set<std::string> whole_texts = {old_text, new_text, doc_text(10, "bak"), doc_text(10, "bak2"),
                                               "{}"};

    int cases = 0, failed_saves = 0, previous_unkept = 0, backup_dropped = 0;
    for (const auto& [op, n] : counts) {
        for (int k = 0; k < n; ++k) {
            prepare();
            const Files before = files_in(f_->folder);
            const QString where = QStringLiteral("%1 of %2 (call %3)")
                                      .arg(QString::fromLatin1(OP_NAMES[op]), text::qs(call_path(log, op, k)))
                                      .arg(k);
            bool failed = false;
            {
                FaultFs fs;
                inject(fs, op, k, failures_of(op, lasting));
                try {
                    store::save_doc(doc_with(3, "new"));
                } catch (const SaveFailed& e) {
                    failed = true;
                    // The cause, the folder once, the system's words last.
                    const QString why = text::qs(e.what());
                    QVERIFY2(why.startsWith(QStringLiteral("保存できませんでした。\n保存先: ")),
                             qPrintable(why));
                    QCOMPARE(why.count(QStringLiteral("保存先")), 1);
                    QVERIFY2(why.contains(QStringLiteral("（injected: ")), qPrintable(why));
                    QVERIFY2(!why.contains(QStringLiteral("名前を変え")), qPrintable(why));
                } catch (const std::exception& e) {
                    QFAIL(qPrintable(where + QStringLiteral(": ") + text::qs(e.what())));
                }
            }
            ++cases;
            const Files after = files_in(f_->folder);
            const std::string now_text = after.count("data.json") ? after.at("data.json") : std::string();
            if (failed) {
                // data.json as it was, nothing else touched; the new content
                // waits in its temporary file when that was written.
                ++failed_saves;
                QVERIFY2(now_text == old_text, qPrintable(where));
                for (const auto& [name, bytes] : before)
                    QVERIFY2(after.count(name) && after.at(name) == bytes,
                             qPrintable(where + QStringLiteral(": ") + text::qs(name)));
                for (const auto& [name, bytes] : after)
                    QVERIFY2(before.count(name) || (name.starts_with("data.json.tmp-") && bytes == new_text),
                             qPrintable(where + QStringLiteral(": new ") + text::qs(name)));
                continue;
            }
            // Saved, and no file anywhere holds a half-written or mixed text.
            QVERIFY2(now_text == new_text, qPrintable(where));
            for (const auto& [name, bytes] : after)
                QVERIFY2(whole_texts.count(bytes), qPrintable(where + QStringLiteral(": ") + text::qs(name)));
            // A failed backup step is silent by design; count what it cost.
            // A fault that goes away costs no backup, but where the step is
            // tried only once (making the folder, writing a temporary file).
            const bool backed_up = after.count("data.bak.json") && after.at("data.bak.json") == old_text;
            QVERIFY2(backed_up || lasting != Once || op == FaultFs::MakeDirs || op == FaultFs::Write,
                     qPrintable(where));
            if (!backed_up)
                ++previous_unkept;
            if (!held(after, doc_text(10, "bak")) || !held(after, doc_text(10, "bak2")))
                ++backup_dropped;
        }
    }
    qInfo("save: %d cases: %d failed with data.json kept, %d saved without data.bak.json holding the "
          "previous data.json, %d saved with an older backup dropped",
          cases, failed_saves, previous_unkept, backup_dropped);
}

void TestStore::history_rules() {
    document::Document d;
    d.load();
    const auto add = [&d](std::string_view text, long long count) {
        if (!d.add_history(text, count).empty())
            d.save();
    };
    add("  \u3000 ", 2);
    QVERIFY(!file_exists(data()));
    add(" 本文 \n", 2);
    add("本文", 5); // the same after trimming: nothing
    Json history = store::load_doc()["history"];
    QCOMPARE(history.size(), std::size_t{1});
    QCOMPARE(history[0]["text"], Json(" 本文 \n"));
    QCOMPARE(history[0]["count"], Json(2));
    QCOMPARE(history[0]["at"], Json("2026-09-03T10:00:00"));
    QVERIFY(!history[0].contains("truncated"));

    std::string long_text;
    for (int i = 0; i < 20001; ++i)
        long_text += "字";
    add(long_text, 1);
    history = store::load_doc()["history"];
    QCOMPARE(text::char_count(history[1]["text"].get<std::string>()), std::size_t{20000});
    QCOMPARE(history[1]["truncated"], Json(true));

    for (int i = 0; i < 50; ++i)
        add("entry " + std::to_string(i), i);
    history = store::load_doc()["history"];
    QCOMPARE(history.size(), std::size_t{50});
    QCOMPARE(history.front()["text"], Json("entry 0"));
    QCOMPARE(history.back()["text"], Json("entry 49"));

    d.clear_history();
    d.save();
    QVERIFY(store::load_doc()["history"].empty());
}

void TestStore::accessors_and_groups() {
    Json doc = doc_with(3);
    doc["groups"] = Json::parse(R"([{"id":"g1","name":"三人","member_ids":["p2","gone","p0"]}])");
    doc["settings"] = Json{{"sortMode", "recent"}};
    doc["templates"] = Json::parse(R"([{"id":"t1","name":"自分用","block":"{fullName}"}])");
    store::save_doc(doc);
    // Stored settings are the defaults overlaid with the saved ones; a
    // setting put later keeps the others.
    document::Document d;
    d.load();
    d.put_settings(Json{{"extra", 1}});
    d.save();
    QCOMPARE(store::load_doc()["settings"].dump(),
             std::string(R"({"activeTemplateId":"builtin.standard","sortMode":"recent","extra":1})"));
    QCOMPARE(store::load_doc()["templates"][0]["link_format"], Json("{label}: {url}"));

    const Json members =
        store::resolve_group_members(store::load_doc()["profiles"], store::load_doc()["groups"][0]);
    QCOMPARE(members.size(), std::size_t{2});
    QCOMPARE(members[0]["id"], Json("p2"));
    QCOMPARE(members[1]["id"], Json("p0"));
    const Json old_style = Json::parse(R"({"member_ids":null,"memberIds":["p1"]})");
    QCOMPARE(store::resolve_group_members(store::load_doc()["profiles"], old_style).size(), std::size_t{1});
}

void TestStore::crash_consistency_data() {
    QTest::addColumn<bool>("merging");
    QTest::addColumn<int>("rounds");
    QTest::addRow("saves") << false << 300;
    QTest::addRow("saves that merge an outside change") << true << 150;
}

void TestStore::crash_consistency() {
    MF_SKIP_WITHOUT_CHILD_PROCESSES();
    QFETCH(bool, merging);
    QFETCH(int, rounds);
    const QString child = QStringLiteral(MF_STORE_CHILD);
    auto* rng = QRandomGenerator::global();
    long long acked = -1;
    for (int round = 0; round < rounds; ++round) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("COLLAB_DATA_DIR"), f_->dir.path());
        p.setProcessEnvironment(env);
        QStringList args{QString::number(acked + 1)};
        if (merging)
            args.prepend(QStringLiteral("merge"));
        p.start(child, args);
        if (!p.waitForStarted()) {
            // The start is not what is tested here. Under Wine on a busy
            // machine a start now and then fails ("Internal error"); it is
            // told and tried once more.
            qWarning("round %d: %s; starting again", round, qPrintable(p.errorString()));
            p.start(child, args);
        }
        QVERIFY2(p.waitForStarted(),
                 qPrintable(QStringLiteral("round %1: %2").arg(round).arg(p.errorString())));
        QTest::qWait(static_cast<int>(rng->bounded(2, 25)));
        p.kill(); // SIGKILL on POSIX, TerminateProcess on Windows
        p.waitForFinished();
        for (QByteArray line : p.readAllStandardOutput().split('\n')) {
            line = line.trimmed(); // a text-mode stdout ends lines in CR LF on Windows
            if (line.startsWith("ack "))
                acked = line.mid(4).toLongLong();
        }
        const Json doc = store::load_doc();
        QVERIFY2(!store::last_error(), store::last_error()->c_str());
        if (acked < 0 && doc["profiles"].empty())
            continue;
        if (merging) {
            // The other writer's version (its "o" one ahead) or the merge
            // of it (both the same); never a half or an older one.
            const auto gen_of = [&](const char* id) {
                for (const Json& person : doc["profiles"])
                    if (person["id"] == id)
                        return std::stoll(person["fullName"].get<std::string>());
                return -2LL;
            };
            QCOMPARE(doc["profiles"].size(), std::size_t{2});
            const long long ours = gen_of("p"), theirs = gen_of("o");
            QVERIFY2((ours == acked || ours == acked + 1) && (theirs == ours || theirs == ours + 1),
                     qPrintable(QStringLiteral("p %1 o %2 acked %3").arg(ours).arg(theirs).arg(acked)));
            acked = ours;
            continue;
        }
        QCOMPARE(doc["profiles"].size(), std::size_t{1});
        const long long gen = std::stoll(doc["profiles"][0]["fullName"].get<std::string>());
        QVERIFY2(gen == acked || gen == acked + 1,
                 qPrintable(QStringLiteral("gen %1 acked %2").arg(gen).arg(acked)));
        acked = gen;
    }
}

void TestStore::termination_finishes_the_pending_write_data() {
    QTest::addColumn<int>("signal");
#ifdef Q_OS_UNIX
    QTest::addRow("SIGTERM (shutdown)") << int(SIGTERM);
    QTest::addRow("SIGHUP (log-off)") << int(SIGHUP);
#endif
}

void TestStore::termination_finishes_the_pending_write() {
#ifndef Q_OS_UNIX
    QSKIP("the end of the desktop session reaches the window through Qt on Windows");
#else
    MF_SKIP_WITHOUT_CHILD_PROCESSES();
    QFETCH(int, signal);
    store::save_doc(doc_with(1, "old"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("COLLAB_DATA_DIR"), f_->dir.path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(MF_STORE_CHILD), {QStringLiteral("term")});
    QVERIFY2(p.waitForStarted(), qPrintable(p.errorString()));
    // The signal comes while the write is on its way.
    QByteArray out;
    while (!out.contains("writing\n") && p.waitForReadyRead(10000))
        out += p.readAllStandardOutput();
    QVERIFY2(out.contains("writing\n"), out.constData());
    ::kill(static_cast<pid_t>(p.processId()), signal);
    QVERIFY(p.waitForFinished(10000));
    // It ends as the signal asks, after the write.
    QCOMPARE(p.exitStatus(), QProcess::CrashExit);
    QCOMPARE(p.exitCode(), signal);
    const Json doc = store::load_doc();
    QVERIFY(!store::last_error());
    QCOMPARE(doc["profiles"].size(), std::size_t{2});
    QCOMPARE(doc["profiles"][1]["fullName"], Json("pending"));
    QCOMPARE(names_with(f_->folder, "data.json.tmp"), std::vector<std::string>{});
#endif
}

void TestStore::named_pipes_do_not_hang() {
#ifndef Q_OS_UNIX
    QSKIP("named pipes in a folder are a POSIX thing");
#else
    // data.json a named pipe: unreadable, so protected; nothing waits on it.
    QCOMPARE(::mkfifo(data().c_str(), 0644), 0);
    put(in("data.bak.json"), doc_text(2));
    QCOMPARE(store::load_doc(), doc_schema::blank_doc());
    QVERIFY(store::is_readonly());
    QVERIFY(text::qs(*store::last_error())
                .startsWith(QStringLiteral("data.json を読めませんでした（") +
                            text::qs(platform::NOT_A_FILE_TEXT)));
    QVERIFY(f_->sleeps.waits.empty());
    QVERIFY_THROWS_EXCEPTION(SaveRefused, store::save_doc(doc_with(1)));
    QVERIFY(!platform::real_file_system().is_file(data()));

    // Not replaced either should it turn into one after the load.
    store::hold_read_only(std::nullopt);
    std::filesystem::remove(data());
    store::load_doc(); // from the backup
    QCOMPARE(::mkfifo(data().c_str(), 0644), 0);
    QVERIFY_THROWS_EXCEPTION(SaveFailed, store::save_doc(doc_with(1)));
    QVERIFY(!platform::real_file_system().is_file(data()));

    // A backup that is a named pipe is passed over, at a load and at a save.
    std::filesystem::remove(data());
    std::filesystem::remove(in("data.bak.json"));
    QCOMPARE(::mkfifo(in("data.bak.json").c_str(), 0644), 0);
    put(in("data.bak2.json"), doc_text(4));
    QCOMPARE(store::load_doc()["profiles"].size(), std::size_t{4});
    store::save_doc(doc_with(3));
    const std::string third = get(data());
    store::save_doc(doc_with(5));
    QCOMPARE(store::load_doc()["profiles"].size(), std::size_t{5});
    QCOMPARE(get(in("data.bak.json")), third);
#endif
}

void TestStore::oversized_save_is_refused() {
    put(data(), doc_text(2));
    Json doc = doc_with(2);
    doc["profiles"][1]["fullName"] = std::string(safeio::MAX_FILE_BYTES, 'a');
    const Files before = files_in(f_->folder);
    try {
        store::save_doc(doc);
        QFAIL("a file that no load would take was written");
    } catch (const SaveFailed& e) {
        QVERIFY2(text::qs(e.what()).startsWith(
                     QStringLiteral("保存できませんでした。データが大きすぎます(64.0 MB)。\n"
                                    "読み込めるのは 64.0 MB までなので")),
                 e.what());
    }
    QCOMPARE(files_in(f_->folder), before);
    // Just within the limit is written and read again.
    doc["profiles"][1]["fullName"] = std::string(safeio::MAX_FILE_BYTES - 2000, 'a');
    store::save_doc(doc);
    QCOMPARE(store::load_doc()["profiles"][1]["fullName"].get_ref<const std::string&>().size(),
             safeio::MAX_FILE_BYTES - 2000);
    QVERIFY(!store::last_error());
}

void TestStore::foreign_lock_file_data() {
    QTest::addColumn<int>("lock_fails");     // opens of the lock file refused
    QTest::addColumn<bool>("replace_fails"); // the folder takes no new file
    QTest::addColumn<int>("outcome");
    QTest::addRow("replaced by a fresh one") << 1 << false << int(platform::InstanceLock::Taken);
    QTest::addRow("still not usable") << -1 << false << int(platform::InstanceLock::Unavailable);
    QTest::addRow("folder not writable") << 1 << true << int(platform::InstanceLock::Unavailable);
    QTest::addRow("held by a running copy") << 1 << false << int(platform::InstanceLock::HeldElsewhere);
    QTest::addRow("cannot ask whether it is held") << 1 << false << int(platform::InstanceLock::Unavailable);
}

void TestStore::foreign_lock_file() {
    QFETCH(int, lock_fails);
    QFETCH(bool, replace_fails);
    QFETCH(int, outcome);
    const Path lock = in(".lock");
    put(lock, "left by another user");
    const bool held = QByteArray(QTest::currentDataTag()) == "held by a running copy";
    const bool unknown = QByteArray(QTest::currentDataTag()) == "cannot ask whether it is held";
#ifndef Q_OS_UNIX
    if (held)
        QSKIP("a lock of another open handle is asked for on POSIX here; the Windows build checks its own");
#endif
    if (held) // the running copy of another account: a lock on another open file description
        QCOMPARE(platform::real_file_system().lock_file(lock), platform::InstanceLock::Taken);
    {
        FaultFs fs;
        fs.fail(FaultFs::Lock, lock_fails, "Permission denied", ".lock");
        if (unknown)
            fs.fail(FaultFs::LockQuery, -1, "Permission denied", ".lock");
        if (replace_fails)
            fs.fail(FaultFs::Replace, -1, "Read-only file system", ".lock");
        QCOMPARE(int(platform::lock_instance(lock)), outcome);
    }
    // Nothing else is left in the folder.
    QCOMPARE(names_with(f_->folder, ""), std::vector<std::string>{".lock"});
    // Replaced by an empty file whenever the folder let it be and nobody
    // could be holding it.
    QCOMPARE(get(lock),
             replace_fails || held || unknown ? std::string("left by another user") : std::string());
    if (outcome != int(platform::InstanceLock::Taken))
        return;
    // The fresh file is locked: a second copy gives way.
    QCOMPARE(platform::lock_instance(lock), platform::InstanceLock::HeldElsewhere);
}

void TestStore::run_without_lock_is_read_only() {
    store::save_doc(doc_with(2));
    store::hold_read_only("no lock here");
    QCOMPARE(store::load_doc()["profiles"].size(), std::size_t{2}); // reading goes on
    QCOMPARE(text::qs(*store::last_error()), QStringLiteral("no lock here"));
    QVERIFY(!store::is_readonly()); // data.json itself was read: exports go on
    try {
        store::save_doc(doc_with(3));
        QFAIL("saved without the lock");
    } catch (const SaveRefused& e) {
        QCOMPARE(text::qs(e.what()), QStringLiteral("いまは保存できません。\n\nno lock here"));
    }
    {
        document::Document d;
        d.load();
        d.add_history("text", 1);
        QVERIFY_THROWS_EXCEPTION(SaveRefused, d.save());
    }
    // Said beside what a load found wrong, too.
    put(data(), "{broken");
    store::load_doc();
    QVERIFY(text::qs(*store::last_error()).endsWith(QStringLiteral("\n\nno lock here")));
    QCOMPARE(get(in("data.読めなかった-20260903-100000.json")), std::string("{broken"));
}

// A Document's text with its own savedAt stamp.
std::string stamped_text(int n, const std::string& tag, const std::string& saved_at) {
    Json doc = doc_schema::normalize_doc(doc_with(n, tag));
    doc["savedAt"] = saved_at;
    return doc_schema::dump_doc(doc);
}

void TestStore::leftovers_are_removed() {
    // What killed copies and failed writes leave, beside what must stay. The
    // stamps decide, not the file times: the kept one is older on disk.
    put(data(), stamped_text(2, "p", "2026-09-03T10:00:00"));
    const auto age = [&](const char* name, int seconds) {
        std::filesystem::last_write_time(in(name), std::filesystem::last_write_time(data()) +
                                                       std::chrono::seconds(seconds));
    };
    put(in("data.json.tmp-4242-17"), "{\"profiles\": [{\"fullN");                    // cut off by a kill
    put(in("data.json.tmp-4243-17"), stamped_text(1, "old", "2026-09-03T09:00:00")); // replaced since
    age("data.json.tmp-4243-17", 60);
    put(in("data.json.tmp-4245-17"), stamped_text(2, "p", "2026-09-03T11:00:00"));     // the same Document
    put(in("data.json.tmp-4244-17-1"), stamped_text(3, "new", "2026-09-03T11:00:00")); // a failed save
    age("data.json.tmp-4244-17-1", -60);
    put(in("data.bak.json.tmp-1-2"), "{");
    put(in("data.日次-20260903.json.tmp-3-4"), doc_text(2));
    put(in("data.読めなかった-20260903-100000.json.tmp-5-6"), "x");
    put(in(".lock.new-7-8"), "");
    const std::vector<std::string> kept = {
        "data.csv.tmp-12-34", // another program's, in the same folder
        "data.json",
        "data.json.tmp-4244-17-1",
        "data.json.tmp-x-17",                     // not a name the program makes
        "data.xlsx.tmp-2024-01",                  // another program's
        "data.読めなかった-20260903-100000.json", // user data, kept for good
        "notes.txt.tmp-1-2",                      // not the program's
    };
    for (const char* name : {"data.json.tmp-x-17", "data.読めなかった-20260903-100000.json",
                             "notes.txt.tmp-1-2", "data.csv.tmp-12-34", "data.xlsx.tmp-2024-01"})
        put(in(name), "keep");
    std::filesystem::create_directory(in("data.bak2.json.tmp-9-9")); // not a file: left alone

    const auto removed = store::remove_leftovers();
    QCOMPARE(removed.size(), std::size_t{7});
    auto left = names_with(f_->folder, "");
    std::vector<std::string> want = kept;
    want.push_back("data.bak2.json.tmp-9-9");
    std::sort(want.begin(), want.end());
    QCOMPARE(left, want);

    // The one kept is offered back with what it holds, and neither offering
    // nor a new run's save touches it.
    auto offered = store::kept_saves();
    QCOMPARE(offered.size(), std::size_t{1});
    QCOMPARE(offered[0].name, std::string("data.json.tmp-4244-17-1"));
    QCOMPARE(offered[0].saved_at, std::string("2026-09-03T11:00:00"));
    QCOMPARE(offered[0].people, std::size_t{3});
    QVERIFY2(!offered[0].summary.empty(), offered[0].summary.c_str());
    const std::string kept_bytes = get(in("data.json.tmp-4244-17-1"));
    store::load_snapshot();
    store::save_doc(document::Snapshot::of(doc_with(2, "mine")));
    QCOMPARE(get(in("data.json.tmp-4244-17-1")), kept_bytes);
    const std::string aside = store::keep_kept_aside(offered[0]);
    QVERIFY2(QString::fromStdString(aside).startsWith(QStringLiteral("data.保存できなかった変更-")),
             aside.c_str());
    QCOMPARE(get(in(aside)), kept_bytes);
    QVERIFY(!file_exists(in("data.json.tmp-4244-17-1")));

    // A real kill in the middle of saves leaves nothing that the next start keeps but data.
#ifdef Q_OS_UNIX
    MF_SKIP_WITHOUT_CHILD_PROCESSES();
    std::filesystem::remove_all(f_->folder);
    std::filesystem::create_directories(f_->folder);
    for (int round = 0; round < 20; ++round) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("COLLAB_DATA_DIR"), f_->dir.path());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(MF_STORE_CHILD), {QString::number(round * 1000)});
        QVERIFY(p.waitForStarted());
        QTest::qWait(10 + round);
        p.kill();
        p.waitForFinished();
        store::remove_leftovers();
        // At most whole saves that never reached data.json stay: not older
        // than data.json by their own stamps (one second holds many saves
        // here), and offered back.
        const auto stamp = [](const std::string& text) {
            const Json v = Json::parse(text);
            return v.is_object() && v.contains("savedAt") ? v["savedAt"].get<std::string>() : std::string();
        };
        const auto left = names_with(f_->folder, "data.json.tmp-");
        for (const std::string& name : left)
            QVERIFY2(Json::accept(get(in(name))) &&
                         (!file_exists(data()) || stamp(get(in(name))) >= stamp(get(data()))),
                     name.c_str());
        QCOMPARE(store::kept_saves().size(), left.size());
        QVERIFY(names_with(f_->folder, "data.bak").size() <= 3);
    }
#endif
}

void TestStore::symlinked_data_file() {
#ifndef Q_OS_UNIX
    QSKIP("symbolic links need rights on Windows");
#else
    const Path synced = f_->folder / "synced";
    std::filesystem::create_directories(synced);
    put(synced / "mine.json", doc_text(2, "old"));
    std::filesystem::create_symlink("synced/mine.json", data());
    QCOMPARE(store::load_doc()["profiles"].size(), std::size_t{2});
    store::save_doc(doc_with(3, "new"));
    QVERIFY(std::filesystem::is_symlink(data()));
    QCOMPARE(store::load_doc()["profiles"].size(), std::size_t{3});
    QCOMPARE(get(synced / "mine.json"), get(data()));
    // The backups stay beside the link, the synced folder holds only the file.
    QCOMPARE(get(in("data.bak.json")), doc_text(2, "old"));
    QCOMPARE(names_with(synced, ""), std::vector<std::string>{"mine.json"});
#endif
}

void TestStore::read_only_data_file() {
#ifndef Q_OS_UNIX
    QSKIP("POSIX permission bits");
#else
    using std::filesystem::perms;
    put(data(), doc_text(2));
    std::filesystem::permissions(data(), perms::owner_read | perms::owner_write | perms::group_read);
    store::save_doc(doc_with(3));
    QCOMPARE(std::filesystem::status(data()).permissions(),
             perms::owner_read | perms::owner_write | perms::group_read);

    // Marked read-only by its owner: the save says so and changes nothing.
    std::filesystem::permissions(data(), perms::owner_read | perms::group_read | perms::others_read);
    const Files before = files_in(f_->folder);
    try {
        store::save_doc(doc_with(4));
        QFAIL("a read-only data.json was replaced");
    } catch (const SaveFailed& e) {
        QVERIFY2(
            text::qs(e.what()).startsWith(QStringLiteral("保存先に書き込む権限がないため")) &&
                text::qs(e.what()).contains(QStringLiteral("（") + text::qs(platform::READ_ONLY_FILE_TEXT)),
            e.what());
        QCOMPARE(e.problem, SaveProblem::NoPermission);
    }
    QCOMPARE(files_in(f_->folder), before);
    QCOMPARE(std::filesystem::status(data()).permissions(),
             perms::owner_read | perms::group_read | perms::others_read);
#endif
}

void TestStore::utf16_file_kept_before_first_save_data() {
    QTest::addColumn<QByteArray>("bytes");
    // Written by another editor as UTF-16 with a byte order mark.
    const std::u16string text = u"{\"profiles\": [{\"id\": \"p1\", \"fullName\": \"鈴木 花子\"}]}";
    QByteArray utf16("\xFF\xFE");
    for (char16_t c : text) {
        utf16.push_back(static_cast<char>(c & 0xFF));
        utf16.push_back(static_cast<char>(c >> 8));
    }
    QTest::addRow("utf-16") << utf16;
    QTest::addRow("code page 932") << QByteArray("{\"profiles\": [{\"id\": \"p1\", \"fullName\": "
                                                 "\"\x97\xE9\x96\xD8 \x89\xD4\x8E\x71\"}]}");
}

void TestStore::utf16_file_kept_before_first_save() {
    QFETCH(QByteArray, bytes);
    const std::string original = test::bytes_of(bytes);
    put(data(), original);
    Json doc = store::load_doc();
    QVERIFY(!store::last_error());
    QCOMPARE(doc["profiles"][0]["fullName"], Json("鈴木 花子"));
    store::save_doc(doc);
    // The original bytes survive the save that converts data.json.
    QCOMPARE(get(in("data.bak.json")), original);
    QCOMPARE(get(in("data.日次-20260903.json")), original);
    QVERIFY(text::is_valid_utf8(get(data())));
    // And the backup loads like any other.
    std::filesystem::remove(data());
    QCOMPARE(store::load_doc()["profiles"][0]["fullName"], Json("鈴木 花子"));
}

void TestStore::unknown_presence_protects_for_real() {
#ifndef Q_OS_UNIX
    QSKIP("a loop of symbolic links");
#else
    // The system cannot tell whether data.json is there (a loop of links
    // stands for any refused look): not a first start, but an unreadable file.
    std::filesystem::create_symlink("data.json", data());
    put(in("data.bak.json"), doc_text(2));
    QCOMPARE(store::load_doc(), doc_schema::blank_doc());
    QVERIFY(store::is_readonly());
    QVERIFY(text::qs(*store::last_error()).startsWith(QStringLiteral("data.json を読めませんでした（")));
    QVERIFY_THROWS_EXCEPTION(SaveRefused, store::save_doc(doc_with(1)));
    QVERIFY(std::filesystem::is_symlink(data()));
#endif
}

void TestStore::conflict_copy_names_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("client"); // "" for a file that is no conflict copy
    const std::pair<const char*, const char*> rows[] = {
        {"data-DESKTOP-7Q2K.json", "OneDrive"},
        {"data-配信用PC.json", "OneDrive"},
        {"data (Taro's conflicted copy 2024-05-01).json", "Dropbox"},
        {"data (DESKTOP の競合コピー 2024-05-01).json", "Dropbox"},
        {"data (1).json", "Google ドライブ"},
        {"data (12).json", "Google ドライブ"},
        {"data.sync-conflict-20240501-093015-ABCDEFG.json", "Syncthing"},
        {"data.json", ""},
        {"data.bak.json", ""},
        {"data.bak2.json", ""},
        {"data.日次-20260903.json", ""},
        {"data.減少前-20260903-100000.json", ""},
        {"data.読めなかった-20260903-100000.json", ""},
        {"data.保存できなかった変更-20260903-100000.json", ""},
        {"data.json.tmp-123-456", ""},
        {"data.json.tmp-123-456-1", ""},
        {"data-.json", ""},
        {"data (copy).json", ""},
        {"data ().json", ""},
        {"data.sync-conflict-2024.json", ""},
        {"data-DESKTOP-7Q2K.csv", ""},
        {"notes.json", ""},
        {"mydata (1).json", ""},
    };
    for (const auto& [name, client] : rows)
        QTest::addRow("%s", name) << QString::fromUtf8(name) << QString::fromUtf8(client);
}

void TestStore::conflict_copy_names() {
    QFETCH(QString, name);
    QFETCH(QString, client);
    store::save_doc(doc_with(1));
    const std::string file = text::us(name);
    if (file != "data.json")
        put(in(file), doc_text(2, "theirs"));
    const std::vector<store::ConflictCopy> found = store::conflict_copies(Json::object());
    if (client.isEmpty()) {
        QVERIFY(found.empty());
        return;
    }
    QCOMPARE(found.size(), std::size_t{1});
    QCOMPARE(text::qs(found[0].name), name);
    QCOMPARE(text::qs(found[0].client), client);
    QCOMPARE(found[0].path, in(file));
    // Beside the program's own files it is still the only one found.
    put(in("data.json.tmp-1-2"), doc_text(2, "tmp"));
    put(in("data.読めなかった-20260903-100000.json"), "{oops");
    QCOMPARE(store::conflict_copies(Json::object()).size(), std::size_t{1});
}

void TestStore::conflict_copy_offered_once() {
    store::save_doc(doc_with(1));
    put(in("data (1).json"), doc_text(2, "theirs"));
    put(in("data-LAPTOP.json"), doc_text(3, "laptop"));
    auto found = store::conflict_copies(Json::object());
    QCOMPARE(found.size(), std::size_t{2});
    QCOMPARE(found[0].name, std::string("data (1).json"));
    Json settings = {{std::string(store::OFFERED_COPIES_KEY), Json::array({found[0].key})}};
    found = store::conflict_copies(settings);
    QCOMPARE(found.size(), std::size_t{1});
    QCOMPARE(found[0].name, std::string("data-LAPTOP.json"));
    // A new copy under a name offered before is offered again.
    put(in("data (1).json"), doc_text(4, "theirs again"));
    found = store::conflict_copies(settings);
    QCOMPARE(found.size(), std::size_t{2});
    QCOMPARE(found[0].name, std::string("data (1).json"));
    // A folder in place of a copy is not one.
    std::filesystem::remove(in("data-LAPTOP.json"));
    std::filesystem::create_directory(in("data-LAPTOP.json"));
    QCOMPARE(store::conflict_copies(settings).size(), std::size_t{1});
}

void TestStore::dangling_link_refuses_save() {
#ifndef Q_OS_UNIX
    QSKIP("symbolic links need rights on Windows");
#else
    // data.json lives on a stick that is not plugged in.
    const Path stick = f_->folder / "media" / "stick";
    std::filesystem::create_symlink("media/stick/ミルフォナ/data.json", data());
    QCOMPARE(store::load_doc(), doc_schema::blank_doc());
    QVERIFY(!store::is_readonly());
    const Files before = files_in(f_->folder);
    try {
        store::save_doc(doc_with(2));
        QFAIL("saved through a link into a missing folder");
    } catch (const SaveFailed& e) {
        QCOMPARE(e.problem, SaveProblem::MissingFolder);
        const QString msg = text::qs(e.what());
        QVERIFY2(msg.startsWith(
                     QStringLiteral("data.json のリンク先のフォルダが見つからないため、保存していません。"
                                    "\nUSB メモリやネットワークのドライブをつなぎ直すと")),
                 qPrintable(msg));
        QCOMPARE(msg.count(QStringLiteral("保存先:")), 1);
    }
    // No folder of the link's way made, nothing written beside the link.
    QVERIFY(!std::filesystem::exists(f_->folder / "media"));
    QVERIFY(std::filesystem::is_symlink(data()));
    QCOMPARE(files_in(f_->folder), before);
    QCOMPARE(names_with(f_->folder, ""), std::vector<std::string>{"data.json"});
    // Once the stick is back the same save goes to it.
    std::filesystem::create_directories(stick / "ミルフォナ");
    store::save_doc(doc_with(2));
    QCOMPARE(store::load_doc()["profiles"].size(), std::size_t{2});
    QVERIFY(std::filesystem::is_regular_file(stick / "ミルフォナ" / "data.json"));
#endif
}

void TestStore::folder_in_place_fails_at_once() {
    store::save_doc(doc_with(1));
    QCOMPARE(store::load_doc()["profiles"].size(), std::size_t{1});
    std::filesystem::remove(data());
    std::filesystem::create_directory(data());
    const Files before = files_in(f_->folder);
    FaultFs fs;
    f_->sleeps.waits.clear();
    try {
        store::save_doc(doc_with(2));
        QFAIL("saved over a folder");
    } catch (const SaveFailed& e) {
        QCOMPARE(e.problem, SaveProblem::FolderInTheWay);
        QVERIFY2(text::qs(e.what()).startsWith(
                     QStringLiteral("data.json と同じ名前のフォルダがあるため、保存できませんでした。")),
                 e.what());
    }
    // No retries, no temporary file, nothing renamed or written.
    QCOMPARE(f_->sleeps.waits, std::vector<double>{});
    QCOMPARE(fs.calls(FaultFs::Write), 0);
    QCOMPARE(fs.calls(FaultFs::Replace), 0);
    QVERIFY(std::filesystem::is_directory(data()));
    QCOMPARE(files_in(f_->folder), before);
}

QTEST_GUILESS_MAIN(TestStore)
#include "test_store.moc"
