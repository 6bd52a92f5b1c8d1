// Safe file access: retries, the size limit, decoding, atomic replacement.
#include "../support/fault_fs.h"
#include "../support/files.h"
#include "base/text.h"
#include "core/safeio.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fstream>

using namespace mf;
using platform::Path;
using test::FaultFs;
using test::get;
using test::put;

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
    QTest::addRow("utf-16 with mark, ascii only, is code page 932")
        << QByteArray("\xFF\xFE"
                      "A\0B\0",
                      6)
        << QStringLiteral("\uf8f3\uf8f2A") + QChar(0) + QLatin1Char('B') + QChar(0);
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
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("newline");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addRow("utf-8") << "utf-8"
                           << "\n"
                           << QByteArray("a\nb") << QByteArray("a\nb");
    QTest::addRow("utf-8 with mark") << "utf-8-sig"
                                     << "\n"
                                     << QByteArray("名") << QByteArray("\xEF\xBB\xBF名");
    QTest::addRow("CR LF kept") << "utf-8"
                                << "" << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb\r\n");
    QTest::addRow("LF kept") << "utf-8"
                             << "" << QByteArray("a\nb\n") << QByteArray("a\nb\n");
    QTest::addRow("translated") << "utf-8"
                                << "\r\n"
                                << QByteArray("a\nb") << QByteArray("a\r\nb");
}

void TestSafeio::write_encodings() {
    QFETCH(QString, encoding);
    QFETCH(QString, newline);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const Path p = tmp_path(dir, "out.txt");
    safeio::atomic_write(p, std::string_view(text.constData(), text.size()), text::us(encoding),
                         text::us(newline));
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
        safeio::atomic_write(p, "new", "utf-8", "\n", cleanup);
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

QTEST_GUILESS_MAIN(TestSafeio)
#include "test_safeio.moc"
