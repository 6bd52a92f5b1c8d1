// What the program does for the desktop it runs on: where the data goes when
// the program's folder cannot be written, and the self-check's output to a
// console or to a file.
#include "core/data_folder.h"
#include "core/platform/platform.h"

#include <QtTest>

#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;
namespace platform = mf::platform;
namespace store = mf::store;
using platform::Path;

Q_DECLARE_METATYPE(std::u16string)

namespace {

// A standard output that records what it was given.
class FakeOutput final : public platform::detail::OutputSink {
public:
    explicit FakeOutput(bool console) : console_(console) {}
    bool is_console() override { return console_; }
    void write_console(std::u16string_view text) override { wide += text; }
    void write_bytes(std::string_view bytes) override { narrow += bytes; }
    std::u16string wide;
    std::string narrow;

private:
    bool console_;
};

} // namespace

class TestDesktopPlatform : public QObject {
    Q_OBJECT
private slots:
    void data_folder_data();
    void data_folder();
    void output_data();
    void output();
};

void TestDesktopPlatform::data_folder_data() {
    QTest::addColumn<bool>("has_data");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("user_dir");
    QTest::addColumn<bool>("user_has_data");
    QTest::addColumn<bool>("beside_the_program");
    QTest::newRow("a portable folder") << false << true << u"local"_s << false << true;
    QTest::newRow("data there, protected: it stays, saving is refused")
        << true << false << u"local"_s << false << true;
    QTest::newRow("data there and in the user's folder") << true << true << u"local"_s << true << true;
    QTest::newRow("protected and empty: the user's folder") << false << false << u"local"_s << false << false;
    QTest::newRow("a new copy finds the data kept for an older one")
        << false << true << u"local"_s << true << false;
    QTest::newRow("protected, no user folder to go to") << false << false << QString() << false << true;
}

void TestDesktopPlatform::data_folder() {
    QFETCH(bool, has_data);
    QFETCH(bool, writable);
    QFETCH(QString, user_dir);
    QFETCH(bool, user_has_data);
    QFETCH(bool, beside_the_program);
    const Path program = platform::to_path("program");
    const Path user = user_dir.isEmpty() ? Path() : platform::to_path(user_dir.toStdString());
    const Path chosen = store::choose_data_dir({program, has_data, writable}, user, user_has_data);
    QCOMPARE(chosen, beside_the_program ? program : user / platform::to_path(store::USER_DATA_FOLDER));
}

void TestDesktopPlatform::output_data() {
    QTest::addColumn<bool>("console");
    QTest::addColumn<QString>("line_end");
    QTest::newRow("a console, in any code page") << true << u"\r\n"_s;
    QTest::newRow("redirected on Windows") << false << u"\r\n"_s;
    QTest::newRow("a terminal or a file elsewhere") << false << u"\n"_s;
}

// A console gets the lines as UTF-16 through its own call (characters beyond
// the BMP as surrogate pairs); a file or a pipe gets UTF-8 bytes; both with
// the line end asked for after every line.
void TestDesktopPlatform::output() {
    QFETCH(bool, console);
    QFETCH(QString, line_end);
    const std::vector<std::string> lines = {"起動できました（データ 3 件 / 書式 4 種類）", "", "🎮 ①"};
    FakeOutput out(console);
    platform::detail::write_output_lines(out, lines, line_end.toStdString());
    const QString expected =
        u"起動できました（データ 3 件 / 書式 4 種類）"_s + line_end + line_end + u"🎮 ①"_s + line_end;
    if (console) {
        QVERIFY(out.narrow.empty());
        QCOMPARE(QString::fromStdU16String(out.wide), expected);
    } else {
        QVERIFY(out.wide.empty());
        QCOMPARE(out.narrow, expected.toStdString());
    }
    FakeOutput none(console);
    platform::detail::write_output_lines(none, {}, "\n");
    QVERIFY(none.wide.empty() && none.narrow.empty());
}

QTEST_GUILESS_MAIN(TestDesktopPlatform)
#include "test_desktop_platform.moc"
