// Safe file access: retries, the size limit, decoding, atomic replacement;
// and a worker thread giving way to the window.
#include "../support/fault_fs.h"
#include "../support/files.h"
#include "base/text.h"
#include "core/platform/platform.h"
#include "core/safeio.h"

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>
#ifdef Q_OS_UNIX
#include <cerrno>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

// fchmod as a file system without permission bits answers it (FAT through
// FUSE: ENOSYS; a share that refuses: EPERM), while refused_chmod is set;
// the system's own otherwise. The store's code reaches this definition
// before the C library's.
namespace {
int refused_chmod = 0;
int chmod_refusals = 0;
} // namespace
extern "C" int fchmod(int fd, mode_t mode) {
    if (refused_chmod) {
        ++chmod_refusals;
        errno = refused_chmod;
        return -1;
    }
    using Real = int (*)(int, mode_t);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "fchmod"));
    return real(fd, mode);
}
#endif

using namespace mf;
using platform::Path;
using test::FaultFs;
using test::get;
using test::put;

Q_DECLARE_METATYPE(mf::safeio::Encoding)
Q_DECLARE_METATYPE(mf::safeio::Newline)

namespace {

Path tmp_path(const QTemporaryDir& dir, const char* name) {
    return platform::to_path(text::us(dir.path())) / name;
}

const std::vector<double> FIVE_READ_WAITS{0.02, 0.05, 0.08, 0.12, 0.2};

} // namespace

class TestSafeio : public QObject {
    Q_OBJECT
private slots:
    void read_retries_then_succeeds();
    void read_gives_up_with_last_error();
    void size_limit();
    void decode_data();
    void decode();
    void read_text_file_decodes();
    void write_encodings_data();
    void write_encodings();
    void write_creates_folders_and_replaces();
    void rename_keeps_failing_data();
    void rename_keeps_failing();
    void early_failures_raise_at_once_data();
    void early_failures_raise_at_once();
    void only_plain_files_are_read();
    void absent_is_told_from_unknown();
    void writes_through_a_link_data();
    void writes_through_a_link();
    void permissions_are_kept();
    void permissions_are_best_effort_data();
    void permissions_are_best_effort();
};

void TestSafeio::read_retries_then_succeeds() {
    QTemporaryDir dir;
    const Path p = tmp_path(dir, "data.json");
    put(p, "abc");
    FaultFs fs;
    test::SleepRecorder sleeps;
    fs.fail(FaultFs::Read, 5, "sharing violation");
    QCOMPARE(safeio::read_bytes(p), std::string("abc"));
    QCOMPARE(fs.calls(FaultFs::Read), 6);
    QCOMPARE(sleeps.waits, FIVE_READ_WAITS);
}

void TestSafeio::read_gives_up_with_last_error() {
    QTemporaryDir dir;
    const Path p = tmp_path(dir, "data.json");
    put(p, "abc");
    FaultFs fs;
    test::SleepRecorder sleeps;
    fs.fail(FaultFs::Read, 5, "first");
    fs.fail(FaultFs::Read, 1, "last");
    try {
        safeio::read_bytes(p);
        QFAIL("no error");
    } catch (const AccessError& e) {
        QVERIFY2(std::string(e.what()).starts_with("last: "), e.what());
    }
    QCOMPARE(fs.calls(FaultFs::Read), 6);
    QCOMPARE(sleeps.waits, FIVE_READ_WAITS);

    // A missing file is retried like any other access error.
    sleeps.waits.clear();
    QVERIFY_THROWS_EXCEPTION(AccessError, safeio::read_bytes(tmp_path(dir, "missing.json")));
    QCOMPARE(sleeps.waits, FIVE_READ_WAITS);
}

void TestSafeio::size_limit() {
    QTemporaryDir dir;
    const Path p = tmp_path(dir, "big.json");
    {
        std::ofstream f(p, std::ios::binary);
        f.seekp(static_cast<std::streamoff>(safeio::MAX_FILE_BYTES - 1));
        f.put('x');
    }
    QCOMPARE(safeio::read_bytes(p).size(), static_cast<std::size_t>(safeio::MAX_FILE_BYTES));
    {
        std::ofstream f(p, std::ios::binary | std::ios::app);
        f.put('y');
    }
    test::SleepRecorder sleeps;
    try {
        safeio::read_bytes(p);
        QFAIL("no error");
    } catch (const ContentError& e) {
        QCOMPARE(text::qs(e.what()), QStringLiteral("ファイルが大きすぎます(64.0 MB)"));
    }
    QVERIFY(sleeps.waits.empty()); // not an access problem: no retries
}

void TestSafeio::decode_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::addRow("utf-8") << QByteArray("山田 abc") << QStringLiteral("山田 abc");
    QTest::addRow("one byte order mark dropped") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF"
                                                               "a")
                                                 << QStringLiteral("\ufeffa");
    QTest::addRow("code page 932 japanese")
        << QByteArray("\x93\xFA\x96\x7B\x8C\xEA\x83\x5E\x83\x8D\x83\x45") << QStringLiteral("日本語タロウ");
    QTest::addRow("code page 932 half-width kana") << QByteArray("\xC0\xDB\xB3") << QStringLiteral("ﾀﾛｳ");
    QTest::addRow("code page 932 single bytes") << QByteArray("\x80\xA0\xFD\xFE\xFF"
                                                              "A")
                                                << QStringLiteral("\u0080\uf8f0\uf8f1\uf8f2\uf8f3A");
    // A byte order mark decides, although code page 932 takes these bytes too.
    QTest::addRow("utf-16 with mark, ascii only, is utf-16") << QByteArray("\xFF\xFE"
                                                                           "A\0B\0",
                                                                           6)
                                                             << QStringLiteral("AB");
    QTest::addRow("utf-16 big-endian with mark, ascii only")
        << QByteArray("\xFE\xFF\0{\0}", 6) << QStringLiteral("{}");
    QTest::addRow("utf-16 little-endian without mark")
        << QByteArray("A\0\0\x81", 4) << QStringLiteral("A\u8100");
    QTest::addRow("utf-16 big-endian with mark")
        << QByteArray("\xFE\xFF\x81\x00", 4) << QStringLiteral("\u8100");
    QTest::addRow("utf-16 surrogate pair")
        << QByteArray("\x3C\xD8\xA4\xDF\x00\x81", 6) << QStringLiteral("🎤\u8100");
    QTest::addRow("nothing fits: replacement") << QByteArray("\x81\x00"
                                                             "A",
                                                             3)
                                               << QStringLiteral("\ufffd") + QChar(0) + QLatin1Char('A');
    QTest::addRow("empty") << QByteArray() << QString();
}

void TestSafeio::decode() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    const std::string out = safeio::decode_text(std::string_view(bytes.constData(), bytes.size()));
    QVERIFY(text::is_valid_utf8(out));
    QCOMPARE(text::qs(out), expected);
}

void TestSafeio::read_text_file_decodes() {
    QTemporaryDir dir;
    const Path p = tmp_path(dir, "sjis.csv");
    put(p, "\x96\xBC\x91\x4F,\x83\x5E\x83\x8D\x83\x45\r\n");
    QCOMPARE(text::qs(safeio::read_text_file(p)), QStringLiteral("名前,タロウ\r\n"));
}

void TestSafeio::write_encodings_data() {
    QTest::addColumn<safeio::Encoding>("encoding");
    QTest::addColumn<safeio::Newline>("newline");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("bytes");
    using safeio::Encoding;
    using safeio::Newline;
    QTest::addRow("utf-8") << Encoding::Utf8 << Newline::Keep << QByteArray("a\nb") << QByteArray("a\nb");
    QTest::addRow("utf-8 with mark") << Encoding::Utf8Sig << Newline::Keep << QByteArray("名")
                                     << QByteArray("\xEF\xBB\xBF名");
    QTest::addRow("CR LF kept") << Encoding::Utf8 << Newline::Keep << QByteArray("a\r\nb\r\n")
                                << QByteArray("a\r\nb\r\n");
    QTest::addRow("LF kept") << Encoding::Utf8 << Newline::Keep << QByteArray("a\nb\n")
                             << QByteArray("a\nb\n");
    QTest::addRow("translated") << Encoding::Utf8 << Newline::Crlf << QByteArray("a\nb")
                                << QByteArray("a\r\nb");
}

void TestSafeio::write_encodings() {
    QFETCH(safeio::Encoding, encoding);
    QFETCH(safeio::Newline, newline);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const Path p = tmp_path(dir, "out.txt");
    safeio::atomic_write(p, std::string_view(text.constData(), text.size()), encoding, newline);
    QCOMPARE(QByteArray::fromStdString(get(p)), bytes);
}

void TestSafeio::write_creates_folders_and_replaces() {
    QTemporaryDir dir;
    const Path p = tmp_path(dir, "a") / "b" / "data.json";
    safeio::atomic_write(p, "old");
    safeio::atomic_write(p, "new");
    QCOMPARE(get(p), std::string("new"));
    const auto names = platform::real_file_system().list(p.parent_path(), "", "");
    QCOMPARE(names.size(), std::size_t{1}); // no temporary file left behind

    const std::string tmp = platform::path_text(safeio::temp_path(p).filename());
    const std::string want = "data.json.tmp-" + std::to_string(platform::process_id()) + "-" +
                             std::to_string(platform::thread_id());
    QCOMPARE(tmp, want);
}

void TestSafeio::rename_keeps_failing_data() {
    QTest::addColumn<bool>("cleanup");
    QTest::addRow("content kept in the temporary file") << false;
    QTest::addRow("cleanup removes it") << true;
}

void TestSafeio::rename_keeps_failing() {
    QFETCH(bool, cleanup);
    QTemporaryDir dir;
    const Path p = tmp_path(dir, "data.json");
    put(p, "old");
    FaultFs fs;
    test::SleepRecorder sleeps;
    fs.fail(FaultFs::Replace, -1, "locked");
    const Path tmp = safeio::temp_path(p);
    try {
        safeio::atomic_write(p, "new", safeio::Encoding::Utf8, safeio::Newline::Keep,
                             cleanup ? safeio::OnFail::Cleanup : safeio::OnFail::KeepTemporary);
        QFAIL("no error");
    } catch (const AccessError& e) {
        const QString msg = text::qs(e.what());
        const QString last = QStringLiteral("locked: ") + text::qs(platform::path_text(p));
        if (cleanup) {
            QCOMPARE(msg, last + QStringLiteral("\n書き出し先: ") + text::qs(platform::path_text(p)));
        } else {
            QCOMPARE(msg,
                     last + QStringLiteral("\n書いた中身は ") +
                         text::qs(platform::path_text(tmp.filename())) +
                         QStringLiteral(
                             " に残してあります（このファイルを data.json に名前を変えれば元に戻せます）。"));
        }
    }
    QCOMPARE(fs.calls(FaultFs::Replace), 10);
    QCOMPARE(sleeps.waits, (std::vector<double>{0.02, 0.05, 0.08, 0.12, 0.2, 0.3, 0.4, 0.5, 0.6}));
    QCOMPARE(get(p), std::string("old"));
    QCOMPARE(platform::real_file_system().exists(tmp), !cleanup);
    if (!cleanup)
        QCOMPARE(get(tmp), std::string("new"));
}

void TestSafeio::early_failures_raise_at_once_data() {
    QTest::addColumn<int>("op");
    QTest::addRow("folder cannot be made") << int(FaultFs::MakeDirs);
    QTest::addRow("temporary file cannot be written") << int(FaultFs::Write);
}

void TestSafeio::early_failures_raise_at_once() {
    QFETCH(int, op);
    QTemporaryDir dir;
    const Path p = tmp_path(dir, "data.json");
    put(p, "old");
    FaultFs fs;
    test::SleepRecorder sleeps;
    fs.fail(static_cast<FaultFs::Op>(op), 1, "No space left on device");
    try {
        safeio::atomic_write(p, "new");
        QFAIL("no error");
    } catch (const AccessError& e) {
        QVERIFY2(std::string(e.what()).starts_with("No space left on device"), e.what());
    }
    QCOMPARE(fs.calls(static_cast<FaultFs::Op>(op)), 1);
    QCOMPARE(fs.calls(FaultFs::Replace), 0);
    QVERIFY(sleeps.waits.empty());
    QCOMPARE(get(p), std::string("old"));
}

void TestSafeio::only_plain_files_are_read() {
#ifndef Q_OS_UNIX
    QSKIP("named pipes in a folder are a POSIX thing");
#else
    QTemporaryDir dir;
    const Path fifo = tmp_path(dir, "data.json");
    QCOMPARE(::mkfifo(fifo.c_str(), 0644), 0);
    test::SleepRecorder sleeps;
    // Opening it for reading would wait for a writer for ever.
    try {
        safeio::read_bytes(fifo);
        QFAIL("a named pipe was read");
    } catch (const platform::NotAFileError& e) {
        QVERIFY2(std::string(e.what()).starts_with(platform::NOT_A_FILE_TEXT), e.what());
    }
    QVERIFY(sleeps.waits.empty()); // it will not become a file by waiting
    QVERIFY(!platform::real_file_system().is_file(fifo));
    QVERIFY_THROWS_EXCEPTION(platform::NotAFileError, safeio::read_bytes("/dev/null"));
#endif
}

void TestSafeio::absent_is_told_from_unknown() {
    QTemporaryDir dir;
    auto& fs = platform::real_file_system();
    const Path file = tmp_path(dir, "data.json");
    put(file, "x");
    QVERIFY(fs.exists(file));
    QVERIFY(!fs.exists(tmp_path(dir, "missing.json")));
    QVERIFY(!fs.exists(file / "below-a-file.json"));
#ifdef Q_OS_UNIX
    // A loop of links cannot be looked into: that is not "absent".
    const Path loop = tmp_path(dir, "loop.json");
    std::filesystem::create_symlink(loop, loop);
    QVERIFY_THROWS_EXCEPTION(AccessError, fs.exists(loop));
    // A link to nothing is absent: a write creates its target.
    const Path dangling = tmp_path(dir, "dangling.json");
    std::filesystem::create_symlink(tmp_path(dir, "nowhere.json"), dangling);
    QVERIFY(!fs.exists(dangling));
#endif
}

void TestSafeio::writes_through_a_link_data() {
    QTest::addColumn<bool>("target_exists");
    QTest::addColumn<bool>("chain"); // a link to a link to the file
    QTest::addRow("link to a file") << true << false;
    QTest::addRow("link to a link to a file") << true << true;
    QTest::addRow("link to a file not made yet") << false << false;
}

void TestSafeio::writes_through_a_link() {
#ifndef Q_OS_UNIX
    QSKIP("symbolic links need rights on Windows");
#else
    QFETCH(bool, target_exists);
    QFETCH(bool, chain);
    QTemporaryDir dir;
    const Path synced = tmp_path(dir, "synced");
    const Path data_dir = tmp_path(dir, "data");
    std::filesystem::create_directories(synced);
    std::filesystem::create_directories(data_dir);
    const Path target = synced / "real.json";
    if (target_exists)
        put(target, "old");
    const Path link = data_dir / "data.json";
    if (chain) {
        std::filesystem::create_symlink(target, synced / "via.json");
        std::filesystem::create_symlink("../synced/via.json", link);
    } else {
        std::filesystem::create_symlink("../synced/real.json", link);
    }
    safeio::atomic_write(link, "new");
    QVERIFY(std::filesystem::is_symlink(link));
    QCOMPARE(get(target), std::string("new"));
    QCOMPARE(get(link), std::string("new"));
    // Each folder holds only what it held: no temporary file anywhere.
    QCOMPARE(platform::real_file_system().list(data_dir, "", "").size(), std::size_t{1});
    QCOMPARE(platform::real_file_system().list(synced, "", "").size(), std::size_t{chain ? 2u : 1u});

    // A rename that keeps failing names the whole path of what it left.
    FaultFs fs;
    test::SleepRecorder sleeps;
    fs.fail(FaultFs::Replace, -1, "locked");
    try {
        safeio::atomic_write(link, "newer");
        QFAIL("no error");
    } catch (const AccessError& e) {
        // The way the link leads, as the system follows it.
        const Path resolved = platform::real_file_system().link_target(link);
        QVERIFY(std::filesystem::equivalent(resolved, target));
        const std::string tmp = platform::path_text(safeio::temp_path(resolved));
        QVERIFY2(std::string(e.what()).find("書いた中身は " + tmp + " に残してあります（このファイルを " +
                                            platform::path_text(resolved) + " に名前を変えれば") !=
                     std::string::npos,
                 e.what());
    }
    QCOMPARE(get(target), std::string("new"));
#endif
}

void TestSafeio::permissions_are_kept() {
#ifndef Q_OS_UNIX
    QSKIP("POSIX permission bits");
#else
    QTemporaryDir dir;
    const Path p = tmp_path(dir, "data.json");
    put(p, "old");
    auto perms = [&] { return std::filesystem::status(p).permissions(); };
    using std::filesystem::perms;
    std::filesystem::permissions(p, perms::owner_read | perms::owner_write | perms::group_read);
    safeio::atomic_write(p, "new");
    QCOMPARE(get(p), std::string("new"));
    QCOMPARE(perms(), perms::owner_read | perms::owner_write | perms::group_read);

    // Marked read-only: reported, not replaced by a writable file. Checked on
    // the bits, so it holds for an administrator too.
    std::filesystem::permissions(p, perms::owner_read | perms::group_read | perms::others_read);
    try {
        safeio::atomic_write(p, "newer");
        QFAIL("a read-only file was replaced");
    } catch (const AccessError& e) {
        QVERIFY2(std::string(e.what()).starts_with(platform::READ_ONLY_FILE_TEXT), e.what());
    }
    QCOMPARE(get(p), std::string("new"));
    QCOMPARE(perms(), perms::owner_read | perms::group_read | perms::others_read);
    QCOMPARE(platform::real_file_system().list(dir.path().toStdString(), "", "").size(), std::size_t{1});
#endif
}

void TestSafeio::permissions_are_best_effort_data() {
    QTest::addColumn<int>("error");
    QTest::addRow("no chmod on this file system (ENOSYS)") << ENOSYS;
    QTest::addRow("chmod not permitted (EPERM)") << EPERM;
}

void TestSafeio::permissions_are_best_effort() {
#ifndef Q_OS_UNIX
    QSKIP("POSIX permission bits");
#else
    QFETCH(int, error);
    QTemporaryDir dir;
    const Path p = tmp_path(dir, "data.json");
    put(p, "old");
    using std::filesystem::perms;
    std::filesystem::permissions(p, perms::owner_read | perms::owner_write);
    refused_chmod = error;
    chmod_refusals = 0;
    try {
        safeio::atomic_write(p, "new");
    } catch (const AccessError& e) {
        refused_chmod = 0;
        QFAIL(e.what());
    }
    refused_chmod = 0;
    QCOMPARE(chmod_refusals, 1);
    // The content is in place; the bits are what the file system gives.
    QCOMPARE(get(p), std::string("new"));
    QCOMPARE(platform::real_file_system().list(dir.path().toStdString(), "", "").size(), std::size_t{1});
#endif
}

QTEST_GUILESS_MAIN(TestSafeio)
#include "test_safeio.moc"
