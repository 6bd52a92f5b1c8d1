// The document store over a temporary folder, with a fixed clock, recorded
// waits and injected file-system faults.
#include "../support/fault_fs.h"
#include "base/text.h"
#include "core/doc_schema.h"
#include "core/model.h"
#include "core/store.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <fstream>

using namespace mf;
using platform::Path;
using test::FaultFs;

namespace {

void put(const Path& p, std::string_view bytes) {
    std::ofstream f(p, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string get(const Path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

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
    void locked_file_turns_read_only();
    void broken_json_with_good_backup();
    void unreadable_content_data();
    void unreadable_content();
    void missing_file_falls_back_to_backup();
    void two_quarantines_in_one_second();
    void odd_files();
    void unmovable_file_is_copied_data();
    void unmovable_file_is_copied();
    void save_survives_every_fault();
    void history_rules();
    void accessors_and_groups();
    void crash_consistency();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    Path folder_;
    store::LocalTime time_{2026, 9, 3, 10, 0, 0};
    std::unique_ptr<test::SleepRecorder> sleeps_;
    Path data() const { return folder_ / "data.json"; }
    Path in(std::string_view name) const { return folder_ / platform::to_path(name); }
};

void TestStore::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    folder_ = platform::to_path(text::us(dir_->path()));
    store::set_data_dir(folder_);
    time_ = {2026, 9, 3, 10, 0, 0};
    store::set_clock([this] { return time_; });
    sleeps_ = std::make_unique<test::SleepRecorder>();
    model::set_components(nullptr, nullptr);
}

void TestStore::cleanup() {
    store::set_clock({});
    store::set_data_dir(std::nullopt);
    sleeps_.reset();
    dir_.reset();
    store::load_doc(); // leave no read-only state behind for the next case
}

void TestStore::data_folder_rule() {
    store::set_data_dir(std::nullopt);
    qputenv("COLLAB_DATA_DIR", "/tmp/mf-a");
    qputenv("COLLAB_APP_DIR", "/tmp/mf-b");
    QCOMPARE(platform::path_text(store::app_dir()), std::string("/tmp/mf-a"));
    qputenv("COLLAB_DATA_DIR", "");
    QCOMPARE(platform::path_text(store::app_dir()), std::string("/tmp/mf-b"));
    qunsetenv("COLLAB_APP_DIR");
    qunsetenv("COLLAB_DATA_DIR");
    QCOMPARE(store::app_dir(), platform::executable_dir());
    store::set_data_dir(folder_);
    QCOMPARE(store::data_path(), data());
    QCOMPARE(store::bak_path(), in("data.bak.json"));
}

void TestStore::first_start() {
    const Json doc = store::load_doc();
    QCOMPARE(doc, doc_schema::blank_doc());
    QVERIFY(!store::last_error());
    QVERIFY(!store::is_readonly());
    store::save_doc(doc_with(1));
    QCOMPARE(names_with(folder_, ""), std::vector<std::string>{"data.json"});
    const std::string text = get(data());
    QVERIFY(text.starts_with(
        "{\n  \"schema\": 1,\n  \"app\": \"ミルフォナ\",\n  \"savedAt\": \"2026-09-03T10:00:00\",\n"));
    QCOMPARE(store::load_all().size(), std::size_t{1});
}

void TestStore::saves_within_a_day() {
    store::save_doc(doc_with(1, "a"));
    const std::string first = get(data());
    time_.minute = 1;
    store::save_doc(doc_with(2, "b"));
    QCOMPARE(get(in("data.bak.json")), first);
    QCOMPARE(get(in("data.日次-20260903.json")), first);
    const std::string second = get(data());
    time_.minute = 2;
    store::save_doc(doc_with(3, "c"));
    QCOMPARE(get(in("data.bak2.json")), first);
    QCOMPARE(get(in("data.bak.json")), second);
    QCOMPARE(get(in("data.日次-20260903.json")), first);
    QVERIFY(!file_exists(in("data.bak3.json")));
    time_.minute = 3;
    store::save_doc(doc_with(4, "d"));
    QCOMPARE(get(in("data.bak3.json")), first);
}

void TestStore::nine_days_keep_seven_snapshots() {
    for (int day = 1; day <= 10; ++day) {
        time_.day = day;
        store::save_doc(doc_with(day));
    }
    const auto daily = names_with(folder_, "data.日次-");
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
    const auto shrink = names_with(folder_, "data.減少前-");
    if (!snapshot) {
        QVERIFY(shrink.empty());
        return;
    }
    QCOMPARE(shrink, std::vector<std::string>{"data.減少前-20260903-100000.json"});
    QCOMPARE(get(in(shrink[0])), backup_text); // written again without the mark
    QCOMPARE(get(in("data.bak2.json")), "\xEF\xBB\xBF" + backup_text);
    QCOMPARE(get(in("data.bak.json")), doc_text(outgoing, "o"));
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
        QCOMPARE(lines[5],
                 QStringLiteral("\u3000このまま保存すると消えてしまうので、**保存を止めています**。"));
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
        QCOMPARE(names_with(folder_, ""), std::vector<std::string>{"data.json"});
    }
    const Json doc = store::reload_doc();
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
    QCOMPARE(names_with(folder_, "data.読めなかった-"),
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
    fs.fail(FaultFs::Replace, 1, "Access is denied", "読めなかった");
    if (copy_fails)
        fs.fail(FaultFs::Write, -1, "Disk full", "読めなかった");
    store::load_doc();
    QCOMPARE(get(data()), std::string("{oops"));
    const QString msg = text::qs(*store::last_error());
    if (!copy_fails) {
        QVERIFY(!store::is_readonly());
        QCOMPARE(get(in("data.読めなかった-20260903-100000.json")), std::string("{oops"));
        QVERIFY(msg.contains(
            QStringLiteral("中身は消さずに data.読めなかった-20260903-100000.json へ移しました。")));
        store::save_doc(doc_with(1));
        return;
    }
    QVERIFY(store::is_readonly());
    QVERIFY(msg.contains(QStringLiteral("中身は消さずに 退避できず へ移しました。")));
    QVERIFY(msg.contains(QStringLiteral("★データは無事です。")));
    QVERIFY_THROWS_EXCEPTION(SaveRefused, store::save_doc(doc_with(1)));
    QCOMPARE(get(data()), std::string("{oops"));
}

void TestStore::save_survives_every_fault() {
    // Count the file operations of one clean save over a full folder, then fail
    // each of them in turn.
    auto prepare = [&] {
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        put(data(), doc_text(3, "old")); // fewer than half of the backup: a pre-shrink snapshot too
        put(in("data.bak.json"), doc_text(10, "bak"));
        put(in("data.bak2.json"), doc_text(10, "bak2"));
        for (int d = 1; d <= 7; ++d)
            put(in("data.日次-2026080" + std::to_string(d) + ".json"), "{}");
    };
    const std::string old_text = doc_text(3, "old");
    std::map<FaultFs::Op, int> counts;
    {
        prepare();
        FaultFs fs;
        store::save_doc(doc_with(3, "new"));
        for (int op = FaultFs::Read; op <= FaultFs::Size; ++op)
            counts[FaultFs::Op(op)] = fs.calls(FaultFs::Op(op));
    }
    // data.json, the pre-shrink snapshot, the daily snapshot and the backup;
    // two rotations; one snapshot pruned.
    QCOMPARE(counts[FaultFs::Write], 4);
    QCOMPARE(counts[FaultFs::Replace], 6);
    QCOMPARE(counts[FaultFs::Remove], 1);
    const std::string new_text = get(data());

    for (const auto& [op, n] : counts) {
        for (int k = 0; k < n; ++k) {
            prepare();
            FaultFs fs;
            fs.fail(op, op == FaultFs::Replace ? 10 : 1, "injected", {}, k); // a rename fails all its retries
            bool failed = false;
            try {
                store::save_doc(doc_with(3, "new"));
            } catch (const SaveFailed& e) {
                failed = true;
                QVERIFY(text::qs(e.what()).startsWith(QStringLiteral("保存できませんでした（injected: ")));
                QVERIFY(text::qs(e.what()).endsWith(
                    QStringLiteral("このフォルダに書き込む権限があるか確かめてください。")));
            }
            const std::string now_text = get(data());
            const QString where = QStringLiteral("op %1 call %2").arg(op).arg(k);
            QVERIFY2(now_text == old_text || now_text == new_text, qPrintable(where));
            if (failed) {
                QVERIFY2(now_text == old_text, qPrintable(where));
                QCOMPARE(get(in("data.bak.json")), doc_text(10, "bak")); // no backup made
            } else {
                QVERIFY2(now_text == new_text, qPrintable(where));
            }
        }
    }
}

void TestStore::history_rules() {
    store::add_history("  \u3000 ", 2);
    QVERIFY(!file_exists(data()));
    store::add_history(" 本文 \n", 2);
    store::add_history("本文", 5); // the same after trimming: nothing
    Json history = store::load_history();
    QCOMPARE(history.size(), std::size_t{1});
    QCOMPARE(history[0]["text"], Json(" 本文 \n"));
    QCOMPARE(history[0]["count"], Json(2));
    QCOMPARE(history[0]["at"], Json("2026-09-03T10:00:00"));
    QVERIFY(!history[0].contains("truncated"));

    std::string long_text;
    for (int i = 0; i < 20001; ++i)
        long_text += "字";
    store::add_history(long_text, 1);
    history = store::load_history();
    QCOMPARE(text::char_count(history[1]["text"].get<std::string>()), std::size_t{20000});
    QCOMPARE(history[1]["truncated"], Json(true));

    for (int i = 0; i < 50; ++i)
        store::add_history("entry " + std::to_string(i), i);
    history = store::load_history();
    QCOMPARE(history.size(), std::size_t{50});
    QCOMPARE(history.front()["text"], Json("entry 0"));
    QCOMPARE(history.back()["text"], Json("entry 49"));

    store::clear_history();
    QVERIFY(store::load_history().empty());
}

void TestStore::accessors_and_groups() {
    store::save_all(doc_with(3)["profiles"]);
    store::save_groups(Json::parse(R"([{"id":"g1","name":"三人","member_ids":["p2","gone","p0"]}])"));
    store::save_settings(Json{{"sortMode", "recent"}});
    store::save_settings(Json{{"extra", 1}});
    QCOMPARE(store::load_settings().dump(),
             std::string(R"({"activeTemplateId":"builtin.standard","sortMode":"recent","extra":1})"));
    store::save_templates(Json::parse(R"([{"id":"t1","name":"自分用","block":"{fullName}"}])"));
    QCOMPARE(store::load_templates()[0]["link_format"], Json("{label}: {url}"));

    const Json members = store::resolve_group_members(store::load_all(), store::load_groups()[0]);
    QCOMPARE(members.size(), std::size_t{2});
    QCOMPARE(members[0]["id"], Json("p2"));
    QCOMPARE(members[1]["id"], Json("p0"));
    const Json old_style = Json::parse(R"({"member_ids":null,"memberIds":["p1"]})");
    QCOMPARE(store::resolve_group_members(store::load_all(), old_style).size(), std::size_t{1});
}

void TestStore::crash_consistency() {
#ifndef Q_OS_UNIX
    QSKIP("SIGKILL is a POSIX signal");
#else
    const QString child = QStringLiteral(MF_STORE_CHILD);
    auto* rng = QRandomGenerator::global();
    long long acked = -1;
    for (int round = 0; round < 300; ++round) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("COLLAB_DATA_DIR"), dir_->path());
        p.setProcessEnvironment(env);
        p.start(child, {QString::number(acked + 1)});
        QVERIFY(p.waitForStarted());
        QTest::qWait(static_cast<int>(rng->bounded(2, 25)));
        p.kill(); // SIGKILL
        p.waitForFinished();
        for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
            if (line.startsWith("ack "))
                acked = line.mid(4).toLongLong();
        const Json doc = store::load_doc();
        QVERIFY2(!store::last_error(), store::last_error()->c_str());
        if (acked < 0 && doc["profiles"].empty())
            continue;
        QCOMPARE(doc["profiles"].size(), std::size_t{1});
        const long long gen = std::stoll(doc["profiles"][0]["fullName"].get<std::string>());
        QVERIFY2(gen == acked || gen == acked + 1,
                 qPrintable(QStringLiteral("gen %1 acked %2").arg(gen).arg(acked)));
        acked = gen;
    }
#endif
}

QTEST_GUILESS_MAIN(TestStore)
#include "test_store.moc"
