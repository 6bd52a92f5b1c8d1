// The Windows file layer as the program meets it there: replacing data.json
// while others have it open (the retries through the sharing violation),
// data folders with Japanese names and with paths longer than MAX_PATH, the
// data beside the program, and line ends.
#include "../support/files.h"
#include "base/text.h"
#include "core/document.h"
#include "core/platform/platform.h"
#include "core/safeio.h"
#include "core/store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

using namespace Qt::Literals::StringLiterals;
namespace platform = mf::platform;
namespace safeio = mf::safeio;
namespace store = mf::store;
namespace document = mf::document;
using mf::Json;
using mf::test::get;
using mf::test::put;
using platform::Path;

namespace {

// A handle on a file as another program holds it.
class Held {
public:
    Held(const Path& path, DWORD share) {
        h_ = CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
    }
    ~Held() { release(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    bool open() const { return h_ != INVALID_HANDLE_VALUE; }
    void release() {
        if (h_ != INVALID_HANDLE_VALUE)
            CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
    }
    // What the handle reads from the start of the file.
    std::string read() const {
        SetFilePointer(h_, 0, nullptr, FILE_BEGIN);
        std::string out(4096, '\0');
        DWORD n = 0;
        if (!ReadFile(h_, out.data(), static_cast<DWORD>(out.size()), &n, nullptr))
            return "<read failed>";
        out.resize(n);
        return out;
    }

private:
    HANDLE h_ = INVALID_HANDLE_VALUE;
};

Path path_of(const QString& s) {
    return platform::to_path(mf::text::us(s));
}

// Temporary files of writes in a folder.
int temp_files(const QString& folder) {
    return static_cast<int>(QDir(folder).entryList({u"*.tmp-*"_s}, QDir::Files | QDir::Hidden).size());
}

Json one_person(const std::string& name) {
    return Json{{"profiles", Json::array({Json{{"id", "p1"}, {"fullName", name}}})}};
}

} // namespace

class TestWindowsFiles : public QObject {
    Q_OBJECT
private slots:
    void cleanup();

    void replace_while_read_data();
    void replace_while_read();
    void reads_during_saves();
    void held_for_the_whole_retry_time();
    void store_save_through_a_held_file();
    void japanese_folder_names();
    void long_folder_paths();
    void data_beside_the_program();
    void no_carriage_returns_written();
};

void TestWindowsFiles::cleanup() {
    store::set_data_dir(std::nullopt);
}

void TestWindowsFiles::replace_while_read_data() {
    QTest::addColumn<DWORD>("share");
    // As the program's own reads open it, and as a reader that allows no
    // more than reading (a sync client, a virus scanner).
    QTest::newRow("read, write, delete") << DWORD(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    QTest::newRow("read only") << DWORD(FILE_SHARE_READ);
}

// A replacing rename waits for every open handle of the target, whatever it
// shares; the retries outlast a reader that lets go, who reads the old
// content whole to the end; then the new content is there and nothing is
// left behind.
void TestWindowsFiles::replace_while_read() {
    QFETCH(DWORD, share);
    QTemporaryDir dir;
    const Path data = path_of(dir.filePath(u"data.json"_s));
    const std::string old_text(3000, 'o');
    put(data, old_text);
    Held reader(data, share);
    QVERIFY(reader.open());
    const Path probe = path_of(dir.filePath(u"probe"_s));
    put(probe, "probe");
    QVERIFY(!MoveFileExW(probe.c_str(), data.c_str(), MOVEFILE_REPLACE_EXISTING));
    QVERIFY(GetLastError() == ERROR_ACCESS_DENIED || GetLastError() == ERROR_SHARING_VIOLATION);
    QVERIFY(DeleteFileW(probe.c_str()));

    auto reading = std::async(std::launch::async, [&reader] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::string seen = reader.read();
        reader.release();
        return seen;
    });
    try {
        safeio::atomic_write(data, "{\"new\": true}");
    } catch (const mf::AccessError& e) {
        QFAIL(e.what());
    }
    QCOMPARE(reading.get(), old_text);
    QCOMPARE(get(data), std::string("{\"new\": true}"));
    QCOMPARE(temp_files(dir.path()), 0);
}

// Saves one after the other while another thread keeps reading the file as
// the program reads it: every read is one whole version, none fails, and
// every save gets through between the reads.
void TestWindowsFiles::reads_during_saves() {
    QTemporaryDir dir;
    const Path data = path_of(dir.filePath(u"data.json"_s));
    const std::string a(20000, 'a');
    const std::string b(30000, 'b');
    safeio::atomic_write(data, a);
    std::atomic<bool> done{false};
    auto reader = std::async(std::launch::async, [&] {
        int reads = 0;
        QString wrong;
        while (!done && wrong.isEmpty()) {
            try {
                const std::string seen = safeio::read_bytes(data);
                if (seen != a && seen != b)
                    wrong = u"a read of %1 bytes"_s.arg(seen.size());
            } catch (const std::exception& e) {
                wrong = QString::fromUtf8(e.what());
            }
            ++reads;
            // A pause between reads: a reader that never closes the file
            // keeps every replacing rename out (see held_for_the_whole_retry_time).
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::make_pair(reads, wrong);
    });
    for (int i = 0; i < 40; ++i) {
        try {
            safeio::atomic_write(data, i % 2 ? a : b);
        } catch (const mf::AccessError& e) {
            done = true;
            reader.get();
            QFAIL(e.what());
        }
    }
    done = true;
    const auto [reads, wrong] = reader.get();
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    QVERIFY(reads > 0);
    QCOMPARE(get(data), a); // the last of the forty
    QCOMPARE(temp_files(dir.path()), 0);
}

// A reader that never lets go: the save fails after the retries, data.json
// keeps its content, and the new content waits in the temporary file the
// message names.
void TestWindowsFiles::held_for_the_whole_retry_time() {
    QTemporaryDir dir;
    const Path data = path_of(dir.filePath(u"data.json"_s));
    put(data, "old");
    Held reader(data, FILE_SHARE_READ);
    QVERIFY(reader.open());
    const Path tmp = safeio::temp_path(data);
    QString message;
    try {
        safeio::atomic_write(data, "new");
    } catch (const mf::AccessError& e) {
        message = QString::fromUtf8(e.what());
    }
    QVERIFY(!message.isEmpty());
    QVERIFY2(message.contains(QString::fromStdWString(tmp.filename().wstring())), qPrintable(message));
    QVERIFY2(message.contains(u"data.json に名前を変えれば"_s), qPrintable(message));
    reader.release();
    QCOMPARE(get(data), std::string("old"));
    QCOMPARE(get(tmp), std::string("new"));
}

// Folder and file names outside the ANSI code page: the store, its backups
// and snapshots (whose own names are Japanese), the listing and the lock.
void TestWindowsFiles::japanese_folder_names() {
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"配信 データ/ミルフォナ①"_s);
    store::set_data_dir(path_of(folder));
    store::save_doc(one_person("星野 ひかり"));
    store::save_doc(one_person("月城 そら"));
    QCOMPARE(store::load_doc()["profiles"][0]["fullName"].get<std::string>(), std::string("月城 そら"));
    QVERIFY(!store::last_error());
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    QVERIFY2(files.contains(u"data.bak.json"_s), qPrintable(files.join(u", "_s)));
    const auto daily = platform::file_system().list(path_of(folder), store::DAILY_PREFIX, ".json");
    QCOMPARE(daily.size(), std::size_t{1});
    QVERIFY(files.contains(mf::text::qs(daily[0])));

    const Path lock = path_of(folder) / platform::to_path(".lock");
    QVERIFY(platform::try_lock_instance(lock));
    QVERIFY(!platform::try_lock_instance(lock));
    QVERIFY(QFileInfo::exists(folder + u"/.lock"_s));
}

// A data folder whose path is longer than MAX_PATH (260): saves with their
// temporary files, backups and snapshots, the listing, the times, the lock.
void TestWindowsFiles::long_folder_paths() {
    QTemporaryDir dir;
    QString folder = dir.path();
    while (folder.size() <= 300)
        folder += u"/配信のデータを入れておくとても長い名前のフォルダ-0123456789"_s;
    store::set_data_dir(path_of(folder));
    store::save_doc(one_person("星野 ひかり"));
    store::save_doc(one_person("月城 そら"));
    QVERIFY(!store::last_error());
    QCOMPARE(store::load_doc()["profiles"][0]["fullName"].get<std::string>(), std::string("月城 そら"));
    const Path data = store::data_path();
    QVERIFY(platform::path_text(data).size() > 260);
    QVERIFY(platform::file_system().is_file(data));
    QVERIFY(platform::file_system().file_size(data) > 0);
    QVERIFY(platform::file_system().modified(data) <= std::filesystem::file_time_type::clock::now());
    QCOMPARE(platform::file_system().list(path_of(folder), store::DAILY_PREFIX, ".json").size(),
             std::size_t{1});
    QVERIFY(platform::file_system().exists(store::bak_path()));
    const Path lock = path_of(folder) / platform::to_path(".lock");
    QVERIFY(platform::try_lock_instance(lock));
    QVERIFY(!platform::try_lock_instance(lock));
}

// Without an override or either variable, the data lives beside the program,
// found from the program's own path (which may hold any characters).
void TestWindowsFiles::data_beside_the_program() {
    const QByteArray data_dir = qgetenv("COLLAB_DATA_DIR");
    const QByteArray app_dir = qgetenv("COLLAB_APP_DIR");
    qunsetenv("COLLAB_DATA_DIR");
    qunsetenv("COLLAB_APP_DIR");
    const QString folder = QString::fromStdWString(store::app_dir().wstring());
    const QString path = QString::fromStdWString(store::data_path().wstring());
    if (!data_dir.isNull())
        qputenv("COLLAB_DATA_DIR", data_dir);
    if (!app_dir.isNull())
        qputenv("COLLAB_APP_DIR", app_dir);
    QCOMPARE(QFileInfo(folder).canonicalFilePath(),
             QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath());
    QCOMPARE(path, QDir::toNativeSeparators(folder + u"/data.json"_s));
    QCOMPARE(mf::text::qs(platform::path_text(store::data_path())).contains(u'/'), false);
}

// A save through a data.json that another program holds: told as a file in
// use (not as a missing permission), without a request to rename anything;
// the new content waits in a temporary file that the next start offers back.
// Let go after a few attempts, the same save goes through.
void TestWindowsFiles::store_save_through_a_held_file() {
    QTemporaryDir dir;
    store::set_data_dir(path_of(dir.path()));
    store::save_doc(one_person("前"));
    store::load_snapshot();
    const Path data = path_of(dir.filePath(u"data.json"_s));
    {
        Held reader(data, FILE_SHARE_READ);
        QVERIFY(reader.open());
        try {
            store::save_doc(mf::document::Snapshot::of(one_person("後")));
            QFAIL("saved over a held file");
        } catch (const mf::SaveFailed& e) {
            const QString why = QString::fromUtf8(e.what());
            QCOMPARE(int(e.problem), int(mf::SaveProblem::HeldByOtherProgram));
            QVERIFY2(why.startsWith(u"data.json をほかのプログラムが使っているため"_s), qPrintable(why));
            QVERIFY2(why.contains(u"OneDrive"_s) && !why.contains(u"名前を変え"_s), qPrintable(why));
            QCOMPARE(why.count(u"保存先"_s), 1);
        }
        reader.release();
    }
    const auto kept = store::kept_saves();
    QCOMPARE(kept.size(), std::size_t(1));
    QCOMPARE(kept[0].people, std::size_t(1));
    store::restore_kept(kept[0]);
    QCOMPARE(store::load_doc()["profiles"][0]["fullName"], Json("後"));
    QCOMPARE(temp_files(dir.path()), 0);

    // Held for a moment only: the retries outlast it.
    Held brief(data, FILE_SHARE_READ);
    QVERIFY(brief.open());
    auto let_go = std::async(std::launch::async, [&brief] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        brief.release();
    });
    store::load_snapshot();
    store::save_doc(mf::document::Snapshot::of(one_person("最後")));
    let_go.get();
    QCOMPARE(store::load_doc()["profiles"][0]["fullName"], Json("最後"));
    QCOMPARE(temp_files(dir.path()), 0);
    store::set_data_dir(std::nullopt);
}

// The text is LF inside the program and in data.json, also on Windows; CR LF
// is written only where a caller puts it into the text.
void TestWindowsFiles::no_carriage_returns_written() {
    QTemporaryDir dir;
    store::set_data_dir(path_of(dir.path()));
    Json doc = one_person("一行目\r\n二行目");
    doc["templates"] = Json::array(
        {Json{{"id", "t1"}, {"name", "書式"}, {"header", "上\r\n"}, {"block", "{fullName}\r\n"}}});
    store::save_doc(doc);
    doc = store::load_doc();
    doc["history"] = *mf::document::detail::history_with(doc["history"], "行1\r\n行2\n", 1);
    store::save_doc(doc);
    store::save_doc(store::load_doc());
    for (const char* name : {"data.json", "data.bak.json"}) {
        const std::string bytes = get(path_of(dir.filePath(QString::fromUtf8(name))));
        QVERIFY2(!bytes.empty(), name);
        QVERIFY2(bytes.find('\r') == std::string::npos, name);
        QVERIFY2(bytes.find('\n') != std::string::npos, name);
    }
    const Path plain = path_of(dir.filePath(u"plain.txt"_s));
    safeio::atomic_write(plain, "a\nb\n");
    QCOMPARE(get(plain), std::string("a\nb\n"));
    safeio::atomic_write(plain, "a\r\nb\r\n");
    QCOMPARE(get(plain), std::string("a\r\nb\r\n"));
}

QTEST_GUILESS_MAIN(TestWindowsFiles)
#include "test_windows_files.moc"
