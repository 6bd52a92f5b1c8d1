/*
 * Starts the program at the path MF_APP_NAME_TOOL as a child process for each row of a table and
 * compares its exit code and the exact bytes of its standard output with that row.
 */
#include "app/app_name.h"

#include <QProcess>
#include <QtTest>

class TestAppName : public QObject {
    Q_OBJECT
private slots:
    void query_data();
    void query();
};

void TestAppName::query_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("output");
    // Without an argument the output has no line end, unlike the rows that name a known key.
    QTest::addRow("no argument") << QStringList() << 0 << QByteArray("Mirufona");
    QTest::addRow("APP_NAME") << QStringList{QStringLiteral("APP_NAME")} << 0 << QByteArray("ミルフォナ\n");
    QTest::addRow("MODEL") << QStringList{QStringLiteral("MODEL")} << 0 << QByteArray("MF-72\n");
    QTest::addRow("EXE_NAME") << QStringList{QStringLiteral("EXE_NAME")} << 0 << QByteArray("Mirufona\n");
    QTest::addRow("VERSION") << QStringList{QStringLiteral("VERSION")} << 0 << QByteArray("1.0\n");
    // Keys are matched by case: VERSION is known, version is not.
    QTest::addRow("unknown key") << QStringList{QStringLiteral("version")} << 1 << QByteArray();
    QTest::addRow("empty key") << QStringList{QString()} << 1 << QByteArray();
}

void TestAppName::query() {
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QByteArray, output);
    QProcess p;
    p.start(QStringLiteral(MF_APP_NAME_TOOL), args);
    // Also false when the program cannot be started, so a wrong path fails here.
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), status);
#ifdef Q_OS_WIN
    // A line on the standard output of a Windows program ends in CR LF.
    output.replace("\n", "\r\n");
#endif
    QCOMPARE(p.readAllStandardOutput(), output);
}

QTEST_GUILESS_MAIN(TestAppName)
#include "test_app_name.moc"
