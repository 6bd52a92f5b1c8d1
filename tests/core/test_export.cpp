// Export as JSON and CSV, and reading CSV back: the format byte for byte, the
// lenient reader, and a lossless round trip through the store.
#include "../support/fault_fs.h"
#include "../support/import_run.h"
#include "../support/store_folder.h"
#include "base/text.h"
#include "core/calendar.h"
#include "core/csv.h"
#include "core/doc_schema.h"
#include "core/export_data.h"
#include "core/import_data.h"
#include "core/model.h"
#include "core/store.h"

#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <fstream>

using namespace mf;
using platform::Path;
using test::bytes_of;
using test::dumpq;
using test::FaultFs;
using test::get;
using test::J;
using test::put;
using text::qs;
using text::us;
using namespace Qt::StringLiterals;
namespace ex = export_data;

namespace {

// write_csv puts these three bytes in front of the text. export_csv and csv_of return the text
// without them, so in-memory comparisons must leave them out.
const std::string BOM = "\xEF\xBB\xBF";
// The six columns that open every written table. Numbered link columns come next when someone has
// links, and extra_json is last, which is why the expected texts append to this.
const std::string HEAD = "id,fullName,nickname,platform,streamUrl,xUrl";

// The size is passed explicitly, so a NUL byte inside the text does not cut it short, and
// comparisons cover the exact bytes.
QByteArray qb(const std::string& s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

std::string repeat(std::string_view s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

// A JSON object text nested `levels` deep ({"k": {"k": ... {}}}).
std::string nested_object(std::size_t levels) {
    // Three levels give {"k": {"k": {}}}: the innermost {} counts as a level, hence the minus one.
    // levels must be at least 1, because the unsigned subtraction would wrap round for 0.
    return repeat("{\"k\": ", levels - 1) + "{}" + repeat("}", levels - 1);
}

// Profiles that use everything a profile can hold.
Json rich_profiles() {
    // The three profiles have 3, 0 and 1 links, so the table needs link columns up to link3 and
    // two of its records must be padded. The CR LF in the memo survives a round trip because extra
    // keys travel as JSON, where line breaks are escaped. In a plain quoted cell the reader would
    // turn it into a single LF.
    Json list = Json::array();
    list.push_back(
        {{"id", "p1"},
         {"fullName", "山田, 太郎"},
         {"nickname", "たろ\"う\""},
         {"platform", "YouTube"},
         {"streamUrl", "https://www.youtube.com/@taro"},
         {"xUrl", "https://x.com/taro"},
         {"otherLinks",
          Json::array({Json{{"label", "BOOTH"}, {"url", "https://taro.booth.pm/"}},
                       Json{{"label", "ブログ, 日記"}, {"url", "https://example.com/?a=1&b=\"2\""}},
                       Json{{"label", "Fanbox"}, {"url", "https://taro.fanbox.cc/"}}})},
         {"memo", "一行目\n二行目, \"引用\"\r\n三行目"},
         {"tags",
          Json::array({"歌", "ゲーム", Json::object({{"deep", Json::array({1, 2.5, true, nullptr})}})})},
         {"rank", 3},
         {"ratio", 0.25},
         {"active", false},
         {"nothing", nullptr},
         {"emoji", "🎤\t="},
         {"name", "別名"}});
    // The reader turns a CR LF inside quotes into one LF. round_trip therefore compares with what
    // load_doc returned and not with this literal, so anything that saving and loading do to the
    // name has already happened by then.
    list.push_back({{"id", "p2"},
                    {"fullName", "Alice\r\nSmith"}, // one name, two lines
                    {"nickname", ""},
                    {"platform", "Twitch"},
                    {"streamUrl", ""},
                    {"xUrl", ""},
                    {"otherLinks", Json::array()}});
    // The last two keys are named like columns of the table itself. They have to travel inside the
    // extra_json cell, while the real link1_url column carries the address of this person's one
    // link. Mixing the two would lose one of the values.
    list.push_back({{"id", "p3"},
                    {"fullName", ""},
                    {"nickname", "ななし"},
                    {"platform", "=cmd|' /C calc'!A0"},
                    {"streamUrl", "https://example.com/,x"},
                    {"xUrl", ""},
                    {"otherLinks", Json::array({Json{{"label", "リンク"}, {"url", "https://a.example/"}}})},
                    {"extra_json", "{\"not\": \"mine\"}"},
                    {"link1_url", "kept as an extra key"}});
    return list;
}

} // namespace

// Qt Test runs each private slot as a test and takes the rows for it from the slot of the same
// name ending in _data. A new test must be declared here to be run at all.
class TestExport : public QObject {
    Q_OBJECT
private slots:
    // Runs before each row of each test, and cleanup after it, so no row sees files or clock
    // changes left by another. The _data functions run before init, while f_ is still empty, so
    // they must not use f_ or in().
    void init();
    void cleanup();

    void csv_layout_data();
    void csv_layout();
    void one_line_json_data();
    void one_line_json();
    void exports_from_a_snapshot();
    void failed_writes_leave_the_target();
    void suggested_filename_data();
    void suggested_filename();

    void reader_data();
    void reader();
    void reader_refuses_data();
    void reader_refuses();
    void rows_data();
    void rows();
    void cell_json_depth();

    void round_trip_data();
    void round_trip();
    void reading_column_data();
    void reading_column();

private:
    // Optional so that init can build a fresh folder for each row and cleanup can destroy it at a
    // known moment.
    std::optional<test::StoreFolder> f_;
    // Valid only between init and cleanup, since it dereferences f_ without a check.
    Path in(std::string_view name) const { return f_->in(name); }
};

void TestExport::init() {
    f_.emplace(calendar::LocalTime{2024, 5, 1, 9, 30, 15});
}

void TestExport::cleanup() {
    f_.reset();
}

// ---- writing -------------------------------------------------------------------

void TestExport::csv_layout_data() {
    QTest::addColumn<QString>("profiles");
    QTest::addColumn<QByteArray>("csv");

    // Even an empty list gives the header, with extra_json but without link columns.
    QTest::addRow("no profiles") << "[]" << qb(HEAD + ",extra_json\r\n");
    // The profile with the most links sets the number of link columns, and the others are padded.
    // Record a has 6 base cells, 4 link cells and extra_json, so 11 cells and 10 commas.
    QTest::addRow("links 0, 2 and 1 give columns up to link2_url")
        << R"([{"id":"a","fullName":"A","nickname":"","platform":"YouTube","streamUrl":"","xUrl":"","otherLinks":[]},
              {"id":"b","fullName":"B","nickname":"","platform":"YouTube","streamUrl":"","xUrl":"","otherLinks":[
                 {"label":"L1","url":"https://1"},{"label":"L2","url":"https://2"}]},
              {"id":"c","fullName":"C","nickname":"","platform":"YouTube","streamUrl":"","xUrl":"","otherLinks":[
                 {"label":"L3","url":"https://3"}]}])"
        << qb(HEAD + ",link1_label,link1_url,link2_label,link2_url,extra_json\r\n"
                     "a,A,,YouTube,,,,,,,\r\n"
                     "b,B,,YouTube,,,L1,https://1,L2,https://2,\r\n"
                     "c,C,,YouTube,,,L3,https://3,,,\r\n");
    // Keys that have no column of their own are gathered into one JSON object. A profile without
    // such keys gets an empty cell and not {}.
    QTest::addRow("one extra key, quoted with its quotes doubled")
        << R"([{"id":"a","fullName":"A","nickname":"","platform":"YouTube","streamUrl":"","xUrl":"","otherLinks":[],
                "memo":"x"},
              {"id":"b","fullName":"B","nickname":"","platform":"YouTube","streamUrl":"","xUrl":"","otherLinks":[]}])"
        << qb(HEAD + ",extra_json\r\n"
                     "a,A,,YouTube,,,\"{\"\"memo\"\": \"\"x\"\"}\"\r\n"
                     "b,B,,YouTube,,,\r\n");
    // A lone CR forces quotes just as LF does, because the reader ends a record at either. Leading
    // spaces need none, since the reader keeps them as part of the field.
    QTest::addRow("comma, line break and quote are quoted; leading spaces are not")
        << R"([{"id":"a","fullName":"Yamada, Taro","nickname":"line\nbreak","platform":"  spaced",
                "streamUrl":"say \"hi\"","xUrl":"cr\rhere","otherLinks":[]}])"
        << qb(HEAD + ",extra_json\r\n"
                     "a,\"Yamada, Taro\",\"line\nbreak\",  spaced,\"say \"\"hi\"\"\",\"cr\rhere\",\r\n");
    // True is written with a capital letter, while null and an empty list both become an empty
    // cell. These types do not come back from the table as they were.
    QTest::addRow("values that are no text in their text form")
        << R"([{"id":7,"fullName":42,"nickname":true,"platform":null,"streamUrl":1.5,"xUrl":[],
                "otherLinks":[{"label":2,"url":"https://x"}]}])"
        << qb(HEAD + ",link1_label,link1_url,extra_json\r\n"
                     "7,42,True,,1.5,,2,https://x,\r\n");
    QTest::addRow("non-ASCII as itself")
        << R"([{"id":"a","fullName":"山田","nickname":"","platform":"YouTube","streamUrl":"","xUrl":"",
                "otherLinks":[],"よみ":"やまだ"}])"
        << qb(HEAD + ",extra_json\r\na,山田,,YouTube,,,\"{\"\"よみ\"\": \"\"やまだ\"\"}\"\r\n");
}

void TestExport::csv_layout() {
    QFETCH(QString, profiles);
    QFETCH(QByteArray, csv);
    QCOMPARE(qb(csv::csv_of(J(profiles))), csv);
}

void TestExport::one_line_json_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text");
    // A space follows each comma and colon, also in nested values, but empty objects stay {}.
    QTest::addRow("members") << R"({"a":1,"b":[1,2,{"c":null}],"d":{}})"
                             << R"({"a": 1, "b": [1, 2, {"c": null}], "d": {}})";
    // The input is a raw string, so \n and the others are JSON escapes that parsing turns into
    // real characters. Writing must escape them again, or the cell would span lines; the slash and
    // é stay as they are.
    QTest::addRow("escapes on one line") << R"({"t":"a\nb\t\"c\"\\ / é \u0001"})"
                                         << "{\"t\": \"a\\nb\\t\\\"c\\\"\\\\ / é \\u0001\"}";
    // A float with a whole value keeps its .0, so 2.0 is read back as a float and not as an
    // integer.
    QTest::addRow("numbers") << R"({"i":-3,"f":2.0,"g":0.1,"e":1e300})"
                             << R"({"i": -3, "f": 2.0, "g": 0.1, "e": 1e+300})";
    QTest::addRow("empty") << "{}"
                           << "{}";
}

void TestExport::one_line_json() {
    QFETCH(QString, value);
    QFETCH(QString, text);
    QCOMPARE(qs(csv::detail::one_line_json(J(value))), text);
}

// The document is saved and loaded first, so the exports are compared with what the store really
// holds, including a top-level key of no special meaning, custom.
void TestExport::exports_from_a_snapshot() {
    Json doc = doc_schema::blank_doc();
    doc["profiles"] = rich_profiles();
    doc["custom"] = Json{{"kept", true}};
    store::save_doc(doc);
    const Json loaded = store::load_doc();
    const document::Snapshot held = document::Snapshot::of(loaded);

    const std::string json = ex::export_json(held);
    QCOMPARE(qs(json), qs(doc_schema::dump_doc(loaded)));
    QCOMPARE(Json::parse(json)["savedAt"], Json(""));
    QCOMPARE(Json::parse(json)["custom"], Json({{"kept", true}}));

    ex::write_json(in("backup.json"), json);
    QCOMPARE(qb(get(in("backup.json"))), qb(json)); // no byte order mark, LF as is

    const std::string csv = ex::export_csv(held);
    // The table covers only the profiles. Other top-level keys such as custom are found in the
    // JSON export alone.
    QCOMPARE(qb(csv), qb(csv::csv_of(loaded["profiles"])));
    QVERIFY(!csv.starts_with(BOM));
    ex::write_csv(in("table.csv"), csv);
    QCOMPARE(qb(get(in("table.csv"))), qb(BOM + csv));
}

void TestExport::failed_writes_leave_the_target() {
    store::save_doc(Json{{"profiles", rich_profiles()}});
    put(in("out.csv"), "old");
    {
        // The fault lasts as long as this block, and both writers must meet it: each has to throw
        // while the old file is still in place.
        FaultFs fs;
        fs.fail(FaultFs::Replace, -1, "Access is denied", "out.csv");
        QVERIFY_THROWS_EXCEPTION(AccessError, ex::write_csv(in("out.csv"), "a,b\r\n"));
        QVERIFY_THROWS_EXCEPTION(AccessError, ex::write_json(in("out.csv"), "{}"));
    }
    QCOMPARE(qb(get(in("out.csv"))), QByteArray("old"));
    // A failed replace must not leave its temporary file behind either. Only the folder's direct
    // entries are looked at.
    for (const auto& e : std::filesystem::directory_iterator(f_->folder))
        QVERIFY2(platform::path_text(e.path().filename()).find(".tmp-") == std::string::npos,
                 platform::path_text(e.path()).c_str());

    // An export never replaces the data it was made from.
    const std::string before = get(in("data.json"));
    put(in("data.bak.json"), "backup");
    // The last spelling names the same file as the first, so a plain comparison of path texts
    // would let it through.
    for (const char* own : {"data.json", "data.bak.json", "./data.json"}) {
        try {
            ex::refuse_own_file(f_->folder / own, store::own_files());
            QFAIL("the export replaced the data");
        } catch (const AccessError& e) {
            QVERIFY2(std::string(e.what()).starts_with("保存中のデータ（"), e.what());
        }
    }
    // A path that is none of the store's own files must be accepted without an exception; one
    // thrown here would fail the test.
    ex::refuse_own_file(in("elsewhere.json"), store::own_files());
    // refuse_own_file only checks: after the refusals both files must hold the same bytes as
    // before.
    QCOMPARE(qb(get(in("data.json"))), qb(before));
    QCOMPARE(qb(get(in("data.bak.json"))), QByteArray("backup"));
}

// An empty kind stands for calling the function without an argument, which must give the json
// name.
void TestExport::suggested_filename_data() {
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addRow("csv of 1 May 2024")
        << 2024 << 5 << 1 << "csv" << u"ミルフォナ-バックアップ-20240501.csv"_s;
    // Month and day are padded to two digits: 2025, 1, 3 becomes 20250103.
    QTest::addRow("json of 3 January 2025")
        << 2025 << 1 << 3 << "" << u"ミルフォナ-バックアップ-20250103.json"_s;
}

void TestExport::suggested_filename() {
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(QString, kind);
    QFETCH(QString, name);
    // Replaces the time set in init. One second before midnight, the name must still carry the
    // same day.
    f_->time = {year, month, day, 23, 59, 59};
    QCOMPARE(qs(kind.isEmpty() ? ex::suggested_filename() : ex::suggested_filename(us(kind))), name);
}

// ---- reading -------------------------------------------------------------------

void TestExport::reader_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("records");
    // CR LF counts as one line end, and the last record needs none: a,b then c, d and e make four
    // records.
    QTest::addRow("CR LF, LF and CR end records")
        << QByteArray("a,b\r\nc\nd\re") << R"([["a","b"],["c"],["d"],["e"]])";
    // Only a line with nothing on it is skipped. A line holding just a pair of quotes is a record
    // with one empty field, as the row on empty fields shows.
    QTest::addRow("empty lines are skipped") << QByteArray("\r\n\na\r\n\r\n\rb\n\n") << R"([["a"],["b"]])";
    // A quote opens a quoted field only as the field's first character. Later ones are kept, and a
    // doubled one stays doubled.
    QTest::addRow("a quote inside an unquoted field is a character")
        << QByteArray("a\"b,c\"\"d\"") << R"([["a\"b","c\"\"d\""]])";
    // Once the quoted part is closed, the rest is read as unquoted text, so the quotes around y
    // remain in the field.
    QTest::addRow("text after a closing quote joins the field")
        << QByteArray("\"ab\"cd,\"x\" \"y\"") << R"([["abcd","x \"y\""]])";
    QTest::addRow("doubled quotes and commas inside quotes")
        << QByteArray("\"a\"\"b\",\"c,d\"") << R"([["a\"b","c,d"]])";
    QTest::addRow("quoted fields span lines, each line end one LF")
        << QByteArray("\"x\r\ny\nz\rv\",w\r\nnext") << R"([["x\ny\nz\nv","w"],["next"]])";
    // The space comes first, so the quote after it is no longer at the start of the field and is
    // an ordinary character.
    QTest::addRow("leading spaces belong to the field") << QByteArray(" a, \"b\"") << R"([[" a"," \"b\""]])";
    QTest::addRow("empty fields") << QByteArray(",a,\r\n\"\"\r\n,") << R"([["","a",""],[""],["",""]])";
    QTest::addRow("non-ASCII") << QByteArray("山田,\"太郎\"") << R"([["山田","太郎"]])";
}

void TestExport::reader() {
    QFETCH(QByteArray, csv);
    QFETCH(QString, records);
    const auto got = csv::detail::read_csv(bytes_of(csv));
    QCOMPARE(dumpq(Json(got)), dumpq(J(records)));
}

// An empty reason marks input that the reader must accept.
void TestExport::reader_refuses_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("reason");
    // The message gives the line on which the quote was opened, here 2, and not the end of the
    // text where the reader gave up.
    QTest::addRow("unclosed quotation mark")
        << QByteArray("id,fullName\r\na,\"open\r\nb,c\r\n") << u"2 行目で始まる引用符が閉じられていません"_s;
    QTest::addRow("binary with NUL") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)
                                     << u"3 行目に NUL 文字があります（文字のファイルではないようです）"_s;
    // One character more than the limit, in quotes on the second line. The next row has exactly
    // the limit and passes, so the pair pins the boundary.
    const QByteArray huge =
        "fullName\n\"" + QByteArray(static_cast<qsizetype>(csv::CSV_FIELD_MAX) + 1, 'x') + "\"\n";
    QTest::addRow("a field beyond the limit") << huge << u"2 行目の項目が長すぎます（1048576 文字まで）"_s;
    const QByteArray at_limit =
        "fullName\n" + QByteArray(static_cast<qsizetype>(csv::CSV_FIELD_MAX), 'x') + "\n";
    QTest::addRow("a field at the limit") << at_limit << QString();
}

void TestExport::reader_refuses() {
    QFETCH(QByteArray, csv);
    QFETCH(QString, reason);
    try {
        const Json rows = csv::parse_csv_rows(bytes_of(csv));
        QVERIFY2(reason.isEmpty(), "the reader took it");
        QCOMPARE(rows.size(), std::size_t(1));
    } catch (const ContentError& e) {
        // This also catches a refusal of input that should pass: the message is then compared with
        // an empty reason and shows up in the failure.
        QCOMPARE(qs(e.what()), reason);
    }
}

void TestExport::rows_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("rows");
    const std::string base = R"("id":"","fullName":"","nickname":"","platform":"","streamUrl":"","xUrl":"")";
    // Builds one expected profile: the six base keys empty, then rest, which is an empty
    // otherLinks unless given. The keys in over are assigned afterwards, so a base value is
    // replaced and its key is not written twice.
    auto row = [&](const std::string& over, const std::string& rest = R"("otherLinks":[])") {
        Json r = Json::parse("{" + base + "," + rest + "}");
        const Json o = Json::parse("{" + over + "}");
        for (auto it = o.begin(); it != o.end(); ++it)
            r[it.key()] = it.value();
        return r;
    };
    auto rows = [](std::initializer_list<Json> list) { return dumpq(Json(list)); };

    QTest::addRow("byte order marks and blank text") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF \r\n\t") << "[]";
    QTest::addRow("header only") << QByteArray("id,fullName\r\n") << "[]";
    // Spaces around a name are kept. Link cells and readings, in contrast, are trimmed.
    QTest::addRow("values unchanged, BOM dropped")
        << QByteArray("\xEF\xBB\xBFid,fullName,nickname\r\np1, A ,\r\n")
        << rows({row(R"("id":"p1","fullName":" A ")")});
    // Unknown columns are dropped. They do not become extra keys; only the extra_json cell can add
    // those.
    QTest::addRow("columns in another order, with more columns")
        << QByteArray("note,xUrl,fullName,name\r\nx,https://x.com/a,A,ignored\r\n")
        << rows({row(R"("fullName":"A","xUrl":"https://x.com/a")")});
    // Names are matched by exact case. No column is recognised here, so the record holds nothing
    // and is left out.
    QTest::addRow("column names in another case give no base values")
        << QByteArray("ID,FullName,Nickname\r\np1,A,a\r\n") << "[]";
    // Cells missing at the end of a record read as empty, and cells without a header name are
    // ignored.
    QTest::addRow("short records and cells beyond the header")
        << QByteArray("id,fullName,nickname\r\np1\r\np2,B,b,extra,more\r\n")
        << rows({row(R"("id":"p1")"), row(R"("id":"p2","fullName":"B","nickname":"b")")});
    // The last cell the record really has counts. The second record stops after one cell, so C is
    // kept and not overwritten with an empty value.
    QTest::addRow("of a repeated column the last counts")
        << QByteArray("fullName,fullName\r\nA,B\r\nC\r\n")
        << rows({row(R"("fullName":"B")"), row(R"("fullName":"C")")});
    // Link 2 has a label, but its address is blank after trimming, so it is passed over. Reading
    // goes on and still finds link 3.
    QTest::addRow("link columns, trimmed, a link without URL passed over")
        << QByteArray("fullName,link1_label,link1_url,link2_label,link2_url,link3_label,link3_url\r\n"
                      "A, L1 , https://1 ,L2,  ,,https://3\r\n")
        << rows({row(R"("fullName":"A")",
                     R"("otherLinks":[{"label":"L1","url":"https://1"},{"label":"","url":"https://3"}])")});
    QTest::addRow("link1_url without link1_label")
        << QByteArray("fullName,link1_url\r\nA,https://x.com/a\r\n")
        << rows({row(R"("fullName":"A")", R"("otherLinks":[{"label":"","url":"https://x.com/a"}])")});
    // Numbering has to start at 1 in the header. A missing first link column ends the search,
    // unlike an empty cell in a column that exists.
    QTest::addRow("link 2 without link 1 gives no links")
        << QByteArray("fullName,link2_label,link2_url\r\nA,L,https://2\r\n")
        << rows({row(R"("fullName":"A")")});
    // A record without a name is still kept when it has a link.
    QTest::addRow("otherLinks column holding JSON, no name")
        << QByteArray("otherLinks\r\n\"[{\"\"label\"\":\"\"L\"\",\"\"url\"\":\"\"https://a\"\"}]\"\r\n")
        << rows({row("", R"("otherLinks":[{"label":"L","url":"https://a"}])")});
    QTest::addRow("otherLinks column only when the link columns gave none")
        << QByteArray("fullName,link1_url,otherLinks\r\nA,https://1,\"[\"\"https://2\"\"]\"\r\n")
        << rows({row(R"("fullName":"A")", R"("otherLinks":[{"label":"","url":"https://1"}])")});
    // Broken JSON and JSON of the wrong kind are treated alike: the person is kept without links
    // and no error is raised.
    QTest::addRow("otherLinks that is no JSON list gives no links")
        << QByteArray("fullName,otherLinks\r\nA,[oops\r\nB,\"{\"\"a\"\":1}\"\r\n")
        << rows({row(R"("fullName":"A")"), row(R"("fullName":"B")")});
    // otherLinks has no column in this table, yet the profile already has that key, so the 1 from
    // extra_json cannot replace it. Only memo is new and gets added.
    QTest::addRow("extra_json adds keys but replaces none")
        << QByteArray("id,fullName,extra_json\r\n"
                      "p1,A,\"{\"\"fullName\"\": \"\"X\"\", \"\"otherLinks\"\": 1, \"\"memo\"\": [1, "
                      "{\"\"a\"\": null}]}\"\r\n")
        << rows({row(R"("id":"p1","fullName":"A")", R"("otherLinks":[],"memo":[1,{"a":null}])")});
    QTest::addRow("extra_json that is no JSON object is ignored")
        << QByteArray("fullName,extra_json\r\nA,{broken\r\nB,[1]\r\nC,  \r\n")
        << rows({row(R"("fullName":"A")"), row(R"("fullName":"B")"), row(R"("fullName":"C")")});
    // Two of the four records remain. An extra key whose value is empty text does not count as
    // content, and neither do cells of spaces.
    QTest::addRow("a record of only an id or only extra keys is kept")
        << QByteArray("id,extra_json\r\np9,\r\n,\"{\"\"k\"\": 1}\"\r\n,\"{\"\"k\"\": \"\"\"\"}\"\r\n , \r\n")
        << rows({row(R"("id":"p9")"), row("", R"("otherLinks":[],"k":1)")});
}

void TestExport::rows() {
    QFETCH(QByteArray, csv);
    QFETCH(QString, rows);
    QCOMPARE(dumpq(csv::parse_csv_rows(bytes_of(csv))), rows);
}

// A JSON cell is read only as deep as a Document can hold it: the deepest one
// accepted comes back from data.json intact.
void TestExport::cell_json_depth() {
    const auto depth = static_cast<std::size_t>(csv::CELL_JSON_DEPTH);
    // Doubles each quote so that the JSON text fits into a single quoted cell: {"a": 1} becomes
    // {""a"": 1}.
    auto csv_with = [](const std::string& extra) {
        std::string cell;
        for (char c : extra)
            cell += c == '"' ? std::string("\"\"") : std::string(1, c);
        return "fullName,extra_json\r\nA,\"" + cell + "\"\r\n";
    };
    // The object around deep is itself a level, so depth - 1 levels inside it make exactly depth,
    // and the next text is one level too many.
    const std::string deepest = "{\"deep\": " + nested_object(depth - 1) + "}";
    const std::string too_deep = "{\"deep\": " + nested_object(depth) + "}";

    QVERIFY(csv::parse_csv_rows(csv_with(deepest))[0].contains("deep"));
    // Too much depth costs only the extra keys. The record is still there, or [0] would have
    // nothing to return.
    QVERIFY(!csv::parse_csv_rows(csv_with(too_deep))[0].contains("deep"));

    // Parsing alone does not prove the limit: the value also has to pass through saving and
    // loading, which is why the import is applied to the store here.
    const auto result = mf::test::imported(mf::test::Apply::Save, [&](const mf::document::Snapshot& held) {
        return import_data::import_csv(held, csv_with(deepest));
    });
    QVERIFY(result.ok());
    const Json loaded = store::load_doc();
    QVERIFY2(!store::last_error(), store::last_error().value_or("").c_str());
    QCOMPARE(loaded["profiles"].size(), std::size_t(1));
    QCOMPARE(loaded["profiles"][0]["deep"], Json::parse(nested_object(depth - 1)));
}

// ---- the way back ----------------------------------------------------------------

void TestExport::round_trip_data() {
    QTest::addColumn<QString>("conflict");
    // Taking the rows from the list of modes means that a mode added later is tested as well. The
    // key is copied into a string because %s needs text that ends in NUL.
    for (const auto& mode : import_data::CONFLICT_MODES)
        QTest::addRow("%s", std::string(mode.key).c_str()) << qs(mode.key);
}

// Export, then import in every conflict mode: everyone is skipped and nothing,
// extra keys and links included, is lost or changed.
void TestExport::round_trip() {
    QFETCH(QString, conflict);
    Json doc = doc_schema::blank_doc();
    doc["profiles"] = rich_profiles();
    store::save_doc(doc);
    // The loaded document, and not the literal, is the reference for every comparison below.
    const Json before = store::load_doc();
    QCOMPARE(before["profiles"].size(), std::size_t(3));

    const std::string csv = ex::export_csv(document::Snapshot::of(before));
    // Checks the table text by itself first, so that a failure here points to writing or parsing
    // and not to the merge.
    QCOMPARE(dumpq(csv::parse_csv_text(csv)), dumpq(before["profiles"]));

    ex::write_csv(in("table.csv"), csv);
    const auto result = mf::test::imported(mf::test::Apply::Save, [&](const mf::document::Snapshot& held) {
        return import_data::import_file(held, in("table.csv"), import_data::ImportMode::Merge,
                                        mf::import_data::name_conflict_of(us(conflict)));
    });
    QVERIFY2(result.ok(), result.summary().c_str());
    QCOMPARE(result.total, 3LL);
    QCOMPARE(result.skipped, 3LL);
    // The imported people equal the stored ones, so even a mode that would otherwise update or add
    // has nothing to do.
    QCOMPARE(result.added + result.updated, 0LL);
    QVERIFY(result.conflicts.empty());
    QVERIFY(result.warnings.empty());
    // The whole document is compared, so the import must leave everything outside the profiles
    // alone too.
    QCOMPARE(dumpq(store::load_doc()), dumpq(before));
}

void TestExport::reading_column_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("reading");
    // The reading is trimmed, though a full name in the same record would keep its spaces.
    QTest::addRow("own column") << QByteArray("fullName,reading\r\n三浦, みうら \r\n") << u"みうら"_s;
    QTest::addRow("spreadsheet name") << QByteArray("fullName,フリガナ\r\n三浦,ミウラ\r\n") << u"ミウラ"_s;
    // An empty cell in the first column does not settle the matter; the search goes on, and
    // furigana is not used because ふりがな already gave a value.
    QTest::addRow("first non-empty of them")
        << QByteArray("fullName,reading,ふりがな,furigana\r\n三浦,,みうら,miura\r\n") << u"みうら"_s;
    QTest::addRow("kept in extra_json by an older table")
        << QByteArray("fullName,extra_json\r\n三浦,\"{\"\"reading\"\": \"\"みうら\"\"}\"\r\n") << u"みうら"_s;
    QTest::addRow("none") << QByteArray("fullName,よみ\r\n三浦,みうちゃん\r\n") << QString();
}

// A person's reading has a column of its own in the table, read back under
// the names spreadsheets give it; "よみ" stays the nickname's.
void TestExport::reading_column() {
    QFETCH(QByteArray, csv);
    QFETCH(QString, reading);
    const Json people = csv::parse_csv_text(csv.toStdString());
    QCOMPARE(people.size(), std::size_t{1});
    QCOMPARE(qs(mf::model::profile_reading(people[0])), reading);

    // Written back: the column after the base ones, only when someone has a
    // reading, and not again in extra_json; the same people come back.
    const std::string table = csv::csv_of(people);
    // Records end in CR LF, so the text before the first CR is the header.
    const std::string header = table.substr(0, table.find('\r'));
    // The column must be there exactly when there is a reading. Searching with both commas is
    // possible because base columns stand before it and extra_json after it.
    QCOMPARE(header.find(",reading,") != std::string::npos, !reading.isEmpty());
    // Inside a quoted cell a JSON key appears with doubled quotes, so this pattern would betray a
    // second copy of the reading in extra_json.
    QVERIFY(table.find("\"\"reading\"\"") == std::string::npos);
    QCOMPARE(mf::model::profile_reading(csv::parse_csv_text(table)[0]), us(reading));
}

// Runs the tests with a core application only, so no display is needed. The moc file has to be
// included below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestExport)
#include "test_export.moc"
