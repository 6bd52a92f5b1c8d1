// The program as a process: the start-up self-check and the single-instance
// lock between real processes on one data folder.
#include "../support/child_processes.h"
#include "base/text.h"
#include "core/platform/platform.h"
#include "mf_config.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;
namespace platform = mf::platform;

namespace {

const QString PROGRAM = QStringLiteral(MF_PROGRAM);
// A line of standard output ends as the platform's lines do (CR LF on Windows).
#ifdef Q_OS_WIN
const QString EOL = QStringLiteral("\r\n");
#else
const QString EOL = QStringLiteral("\n");
#endif
const QString HOLDER = QStringLiteral(MF_LOCK_HOLDER);

QProcessEnvironment env_for(const QString& folder, const QString& qpa = u"offscreen"_s) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"COLLAB_DATA_DIR"_s, folder);
    env.remove(u"COLLAB_APP_DIR"_s);
    env.remove(u"DISPLAY"_s); // the program must never need a screen here
    env.remove(u"WAYLAND_DISPLAY"_s);
    if (qpa.isNull())
        env.remove(u"QT_QPA_PLATFORM"_s);
    else
        env.insert(u"QT_QPA_PLATFORM"_s, qpa);
    return env;
}

struct Run {
    int code = -1;
    bool crashed = false;
    QString out;
    QString err; // what the program said on stderr, shown when it crashed
};

Run run_program(const QStringList& args, const QProcessEnvironment& env, int timeout_ms = 120000) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(PROGRAM, args);
    Run r;
    if (!p.waitForFinished(timeout_ms)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.crashed = p.exitStatus() != QProcess::NormalExit;
    r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// A process that holds (or fails to take) the lock of a folder.
class Holder {
public:
    explicit Holder(const QString& folder) {
        p_.start(HOLDER, {folder});
        if (p_.waitForReadyRead(60000))
            answer_ = QString::fromUtf8(p_.readLine()).trimmed();
    }
    ~Holder() { release(); }
    const QString& answer() const { return answer_; }
    void release() {
        if (p_.state() == QProcess::NotRunning)
            return;
        p_.write("\n");
        p_.closeWriteChannel();
        if (!p_.waitForFinished(30000))
            p_.kill();
        p_.waitForFinished();
    }

private:
    QProcess p_;
    QString answer_;
};

QString ask(const QString& folder) {
    Holder h(folder);
    return h.answer();
}

void write_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray read_file(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

class TestProgram : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void check_data();
    void check();
    void check_keeps_the_callers_platform();
    void lock_between_processes();
    void lock_file_is_never_written();
    void lock_is_per_open_file();
    void second_copy_gives_way();
    void different_folders_both_run();
};

// A build without the text-generation components has its one plain template.
#if MF_WITH_TEXT_GENERATION
constexpr int TEMPLATE_KINDS = 12;
#else
constexpr int TEMPLATE_KINDS = 1;
#endif

void TestProgram::initTestCase() {
    MF_SKIP_WITHOUT_CHILD_PROCESSES();
}

void TestProgram::check_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("report");
    const QString line =
        u"起動できました（データ %1 件 / 書式 "_s + QString::number(TEMPLATE_KINDS) + u" 種類）"_s + EOL;
    QTest::newRow("empty folder") << QByteArray() << line.arg(0);
    QTest::newRow("three people")
        << QByteArray("{\"profiles\": [{\"fullName\": \"A\"}, {\"fullName\": \"B\"}, {\"fullName\": \"C\"}]}")
        << line.arg(3);
    QTest::newRow("damaged file") << QByteArray("{not json") << line.arg(0);
}

void TestProgram::check() {
    QFETCH(QByteArray, data);
    QFETCH(QString, report);
    QTemporaryDir dir;
    if (!data.isEmpty())
        write_file(dir.filePath(u"data.json"_s), data);
    // No platform given: check mode chooses the offscreen one itself.
    const Run r = run_program({u"--check"_s}, env_for(dir.path(), QString()));
    QCOMPARE(r.crashed, false);
    QCOMPARE(r.out, report);
    QCOMPARE(r.code, 0);
    QVERIFY(!QFile::exists(dir.filePath(u".lock"_s))); // a check takes no lock
}

void TestProgram::check_keeps_the_callers_platform() {
    QTemporaryDir dir;
    const Run r = run_program({u"--check"_s}, env_for(dir.path(), u"no-such-platform"_s));
    QVERIFY(r.crashed || r.code != 0);
    QVERIFY(!r.out.contains(u"起動できました"_s));
}

void TestProgram::lock_between_processes() {
    QTemporaryDir a;
    QTemporaryDir b;
    {
        Holder first(a.path());
        QCOMPARE(first.answer(), u"locked"_s);
        QCOMPARE(ask(a.path()), u"refused"_s);
        QCOMPARE(ask(b.path()), u"locked"_s);
        // A check runs beside a working copy.
        const Run r = run_program({u"--check"_s}, env_for(a.path()));
        QCOMPARE(r.code, 0);
    }
    QCOMPARE(ask(a.path()), u"locked"_s); // released when its holder ended
}

void TestProgram::lock_file_is_never_written() {
    QTemporaryDir dir;
    const QString lock = dir.filePath(u".lock"_s);
    write_file(lock, "kept as it is");
    {
        Holder h(dir.path());
        QCOMPARE(h.answer(), u"locked"_s);
        QCOMPARE(read_file(lock), QByteArray("kept as it is"));
    }
    QCOMPARE(read_file(lock), QByteArray("kept as it is"));
    // Missing folders are made and the file is created empty, also where
    // the names are not in the system's ANSI code page.
    const QString deep = dir.filePath(u"新しい/配信 データ①"_s);
    QCOMPARE(ask(deep), u"locked"_s);
    QCOMPARE(read_file(deep + u"/.lock"_s), QByteArray());
}

void TestProgram::lock_is_per_open_file() {
    QTemporaryDir dir;
    const auto file = platform::to_path(mf::text::us(dir.filePath(u".lock"_s)));
    QVERIFY(platform::try_lock_instance(file));
    // A second open of the same file in the same process is another copy.
    QVERIFY(!platform::try_lock_instance(file));
    // Reading the file and closing it again must not drop the lock.
    QCOMPARE(read_file(dir.filePath(u".lock"_s)), QByteArray());
    QCOMPARE(ask(dir.path()), u"refused"_s);
}

void TestProgram::second_copy_gives_way() {
    QTemporaryDir dir;
    Holder first(dir.path());
    QCOMPARE(first.answer(), u"locked"_s);
    // The second copy shows its notice, which closes itself, and ends with 0
    // without building the window.
    QElapsedTimer clock;
    clock.start();
    const Run r = run_program({}, env_for(dir.path()));
    QVERIFY2(!r.crashed, qPrintable(r.err));
    QCOMPARE(r.code, 0);
    QVERIFY(clock.elapsed() >= 14000); // the notice stayed until its timer
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u".lock"_s});
}

void TestProgram::different_folders_both_run() {
    QTemporaryDir a;
    QTemporaryDir b;
    Holder first(a.path());
    QCOMPARE(first.answer(), u"locked"_s);
    QProcess other;
    other.setProcessEnvironment(env_for(b.path()));
    other.start(PROGRAM, {});
    QVERIFY(other.waitForStarted(60000));
    // Once the program has made its lock file, give it a moment to lock it,
    // then another process finds it taken.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(b.filePath(u".lock"_s)), 60000);
    QTest::qWait(500);
    QTRY_COMPARE_WITH_TIMEOUT(ask(b.path()), u"refused"_s, 60000);
    QCOMPARE(other.state(), QProcess::Running);
    other.kill();
    other.waitForFinished();
}

QTEST_GUILESS_MAIN(TestProgram)
#include "test_program.moc"
