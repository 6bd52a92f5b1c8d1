// The Document format: reading, finding the profiles, normalising, writing.
#include "../support/files.h"
#include "base/text.h"
#include "core/doc_schema.h"
#include "core/errors.h"
#include "core/model.h"

#include <QRegularExpression>
#include <QtTest>

#include <set>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;
using mf::Json;
namespace ds = mf::doc_schema;
namespace model = mf::model;
using mf::test::dumpq;
using mf::test::J;
using mf::text::qs;
using mf::text::us;

namespace {

// Turns the collected warnings into the list type Qt Test can print, so a failed comparison shows
// the Japanese messages as text.
QStringList qlist(const std::vector<std::string>& v) {
    QStringList out;
    for (const auto& s : v)
        out << qs(s);
    return out;
}
// Reserves the full length first, because the nesting rows build texts of 100000 repeats. n may be
// zero, which gives an empty text, but not negative: the cast would turn it into a huge size and
// reserve would throw.
std::string repeat(std::string_view s, int n) {
    std::string out;
    out.reserve(s.size() * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}
// n lists or maps, one inside the other.
std::string nested_lists(int n) {
    // The innermost list is empty, so the depth is exactly n: nested_lists(3) gives [[[]]]. The
    // opening bracket of level k stands at column k, which the expected places in nesting_data
    // rely on.
    return repeat("[", n) + repeat("]", n);
}
// n must be at least 1, since the innermost map is written apart: nested_maps(1) is {} and
// nested_maps(2) is {"a":{}}. One opening takes five characters, so the bracket of level k stands
// at column 5 * (k - 1) + 1.
std::string nested_maps(int n) {
    return repeat("{\"a\":", n - 1) + "{}" + repeat("}", n - 1);
}

// Identifiers made by the program are unpredictable: an expected "g*" stands
// for any new identifier with that prefix, which must also be unique.
void mask_new_ids(Json& list, const Json& expected) {
    // A failing check in this helper marks the test as failed but returns only from the helper. A
    // caller that must not go on has to ask QTest::currentTestFailed() afterwards.
    QVERIFY(list.is_array() && expected.is_array());
    QCOMPARE(list.size(), expected.size());
    // Holds the ids as they came, fixed ones too, so a new id that repeats a given one is caught
    // as well.
    std::set<std::string> seen;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string id = list[i]["id"].get<std::string>();
        QVERIFY2(seen.insert(id).second, id.c_str());
        const std::string want = expected[i]["id"].get<std::string>();
        // Only a two-character pattern such as "g*" is a wildcard. A fixed id such as "g1" is left
        // alone here and is checked when the caller compares the whole texts.
        if (want.size() == 2 && want[1] == '*') {
            // A new id is the prefix letter followed by seven characters, eight in total. The next
            // check starts at index 1, so the prefix itself need not belong to the id alphabet.
            QVERIFY2(id.size() == 8 && id[0] == want[0], id.c_str());
            QVERIFY2(id.find_first_not_of(model::detail::ID_CHARS, 1) == std::string::npos, id.c_str());
            // Writing the pattern over the real id lets the caller compare the two dumps as plain
            // text, key order included.
            list[i]["id"] = want;
        }
    }
}

// The blank Document with some keys replaced (in place) or added (at the end).
QString doc_with(const std::string& overlay) {
    Json doc = ds::blank_doc();
    const Json o = Json::parse(overlay);
    // A replaced value is put in whole and is not merged: an overlay that names "settings" must
    // spell out the defaults it wants to keep.
    for (auto it = o.begin(); it != o.end(); ++it)
        doc[it.key()] = it.value();
    return dumpq(doc);
}

// The message of the content error, as raw bytes.
std::string content_error(const std::string& text) {
    // Only the content error is caught. Another kind of exception leaves the helper and fails the
    // test, so the reader cannot pass by throwing the wrong type.
    try {
        ds::decode_json(text);
    } catch (const mf::ContentError& e) {
        return e.what();
    }
    // A marker that stands for acceptance. nesting() compares against this exact text, so both
    // places must change together.
    return "<no error>";
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot named like another with
// _data at the end fills the table first, and its partner then runs once for each row, fetching
// the columns by name with QFETCH. A renamed slot or column must therefore be renamed on both
// sides. The rows compare dumped text rather than values in most places, so key order and the
// written form of numbers are checked too.
class TestDocSchema : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this slot by its name, once, before the first test.
    void initTestCase();
    void constants_and_blank();
    void looks_like_profiles_data();
    void looks_like_profiles();
    void dump_normalized_data();
    void dump_normalized();

    void decode_data();
    void decode();
    void decode_errors_data();
    void decode_errors();
    void nesting_data();
    void nesting();
    void nesting_at_the_limit_survives_a_save();
    void long_text_reads_as_before();

    void extract_data();
    void extract();

    void normalize_data();
    void normalize();
    void pass_through_order();
    void groups_data();
    void groups();
    void templates_data();
    void templates();
    void history_data();
    void history();
    void history_keeps_the_last_fifty();
    void history_text_limit_data();
    void history_text_limit();
    void settings_data();
    void settings();

    void writer_exact_text();
    void writer_strings_data();
    void writer_strings();
    void round_trip();
};

// The components are set for the whole run and are not put back by a later slot, so the tests here
// share this one setup.
void TestDocSchema::initTestCase() {
    // The default template comes from the facade's own fallback, so the
    // expectations hold with and without the text-generation components.
    model::set_components(nullptr, nullptr);
}

// Pins the values the file format rests on. Later tests write the same figures as literals, such
// as 20000 characters, so a changed constant should fail here first.
void TestDocSchema::constants_and_blank() {
    QCOMPARE(ds::SCHEMA, 1);
    QCOMPARE(qs(ds::APP_TITLE), QStringLiteral("ミルフォナ"));
    // history_keeps_the_last_fifty derives its first kept entry, "t10", from this value.
    QCOMPARE(ds::HISTORY_MAX, std::size_t{50});
    QCOMPARE(ds::HISTORY_TEXT_MAX, std::size_t{20000});
    QCOMPARE(dumpq(ds::default_settings()),
             QStringLiteral(R"({"activeTemplateId":"builtin.standard","sortMode":"name"})"));
    // The comparison is of text, so it fixes the order of the top-level keys as well as their
    // values. A normalised Document puts its own keys in this same order, ahead of foreign ones.
    QCOMPARE(dumpq(ds::blank_doc()),
             QStringLiteral(
                 R"({"schema":1,"app":"ミルフォナ","savedAt":"","profiles":[],"groups":[],"templates":[],)"
                 R"("settings":{"activeTemplateId":"builtin.standard","sortMode":"name"},"history":[]})"));
    // Every blank Document is a fresh value.
    Json a = ds::blank_doc();
    a["settings"]["sortMode"] = "recent";
    QCOMPARE(ds::blank_doc()["settings"]["sortMode"], Json("name"));
}

// A list counts as profiles when it is empty or when a map in it has a hint key. Other elements do
// not spoil it, and the value under the hint key is not looked at.
void TestDocSchema::looks_like_profiles_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("expected");
    // This answer matters to extract_profiles: an empty list under an unrelated key is taken as
    // the profiles, as the row "first empty list wins" shows.
    QTest::addRow("empty list") << "[]" << true;
    QTest::addRow("map with a hint key") << R"([1, {"nickname": ""}])" << true;
    QTest::addRow("hint key holding null") << R"([{"fullName": null}])" << true;
    QTest::addRow("japanese hint key") << R"([{"名前": "佐藤"}])" << true;
    QTest::addRow("maps without hint keys") << R"([{}, {"foo": 1}])" << false;
    QTest::addRow("texts only") << R"(["山田"])" << false;
    QTest::addRow("a map is no list") << R"({"fullName": "A"})" << false;
    // The check does not open texts. Reading JSON held in a string is done by extract_profiles
    // before a list is judged.
    QTest::addRow("text holding a list") << R"("[]")" << false;
}

void TestDocSchema::looks_like_profiles() {
    QFETCH(QString, value);
    QFETCH(bool, expected);
    QCOMPARE(ds::looks_like_profiles(J(value)), expected);
}

// Inputs the reader must accept. The first column is bytes, because byte order marks and UTF-8
// sequences have to reach the reader as they are.
void TestDocSchema::decode_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("expected");
    const Json list = J(R"([{"fullName":"山田"}])");
    // dump() gives the JSON text of the list, and wrapping that text in a Json and dumping it
    // again quotes and escapes it: the file content is then one JSON string with a document
    // inside. The next line adds a second such wrapping.
    const std::string in_string = Json(list.dump()).dump();
    const std::string in_string_twice = Json(in_string).dump();

    QTest::addRow("byte order mark and white space")
        << QByteArray("\xEF\xBB\xBF \n\t{\"a\": 1}\r\n") << R"({"a":1})";
    QTest::addRow("several marks") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF[]") << "[]";
    QTest::addRow("ideographic spaces around") << QByteArray("\xE3\x80\x80 [1] \xE3\x80\x80") << "[1]";
    // The value 3 replaces 1 but "a" stays ahead of "b". Comparing the dumped text is what makes
    // the position visible.
    QTest::addRow("last repeated key wins, first place kept")
        << QByteArray(R"({"a": 1, "b": 2, "a": 3})") << R"({"a":3,"b":2})";
    QTest::addRow("json inside a string") << QByteArray(in_string.c_str()) << R"([{"fullName":"山田"}])";
    QTest::addRow("padded json inside a string") << QByteArray(R"("  {\"a\": [1]}\n ")") << R"({"a":[1]})";
    // The outer text gives a string, and the content of that string is read once more. The result
    // is again a string and stays one, so the expected text is the list with a single wrapping
    // left.
    QTest::addRow("one level only") << QByteArray(in_string_twice.c_str()) << qs(Json(list.dump()).dump());
    // The number is beyond 64-bit integers, so it is read as a floating-point value and loses
    // digits instead of being refused.
    QTest::addRow("huge integer") << QByteArray("123456789012345678901234567890") << "1.2345678901234568e+29";
    // Underflow is accepted and 1e-400 becomes 0.0, while overflow is an error in
    // decode_errors_data. The sign of -0.0 is kept, and 18446744073709551615, the largest unsigned
    // 64-bit value, stays an exact integer.
    QTest::addRow("tiny number") << QByteArray("[1e-400, -0.0, 18446744073709551615]")
                                 << "[0.0,-0.0,18446744073709551615]";
    // The two surrogate escapes join into one character, while the escaped zero character is kept
    // inside the string and written as an escape again.
    QTest::addRow("escapes and surrogate pair")
        << QByteArray(R"(["\u3042\ud83d\ude00\n\u0000"])") << QStringLiteral("[\"あ😀\\n\\u0000\"]");
}

void TestDocSchema::decode() {
    QFETCH(QByteArray, text);
    QFETCH(QString, expected);
    QCOMPARE(dumpq(ds::decode_json(text.toStdString())), expected);
}

// Inputs the reader must refuse, with the wording the user sees. Most messages begin with a place,
// and the rows for empty content and for numbers out of range have none, so those are compared
// exactly.
void TestDocSchema::decode_errors_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message"); // exact when it starts with "=", else contained
    QTest::addRow("empty") << QByteArray("") << "=中身が空です";
    QTest::addRow("white space") << QByteArray(" \t\r\n\xE3\x80\x80") << "=中身が空です";
    QTest::addRow("byte order mark only") << QByteArray("\xEF\xBB\xBF") << "=中身が空です";
    // Marks and blanks are removed in whatever mix they come, so a text made only of them counts
    // as empty rather than as broken JSON.
    QTest::addRow("marks and blanks mixed")
        << QByteArray(" \xEF\xBB\xBF \xEF\xBB\xBF\xE3\x80\x80\n") << "=中身が空です";
    // Columns count from 1 and point at the offending character: in "[1] x" the x is the fifth.
    QTest::addRow("trailing garbage")
        << QByteArray("[1] x") << "1 行目 5 桁目あたり: 値のあとに余計なものがあります";
    QTest::addRow("two values") << QByteArray("{} {}") << "値のあとに余計なものがあります";
    QTest::addRow("unclosed") << QByteArray(R"({"a":)") << "途中で終わっています";
    // The place is that of the closing bracket, column 4, and not that of the comma before it.
    QTest::addRow("trailing comma") << QByteArray("[1,]") << "1 行目 4 桁目あたり: ここに「]」は来られません";
    QTest::addRow("single quotes") << QByteArray("{'a': 1}")
                                   << "JSON では使えない語があります（文字列は \" で囲みます）";
    QTest::addRow("comment") << QByteArray("[1] // note") << "値のあとに余計なものがあります";
    QTest::addRow("not a number") << QByteArray("NaN") << "JSON では使えない語があります";
    // Broken bytes have a message of their own only inside a string. The next row has one outside,
    // where it is reported as a word JSON does not know.
    QTest::addRow("invalid utf-8") << QByteArray("[\"\xFF\xFE\"]") << "UTF-8 として読めない文字があります";
    QTest::addRow("invalid utf-8 outside strings") << QByteArray("[\xC3]") << "JSON では使えない語があります";
    QTest::addRow("lone surrogate") << QByteArray(R"(["\ud800"])") << "\\u で書かれた文字が壊れています";
    QTest::addRow("lone low surrogate") << QByteArray(R"("\udc00")") << "\\u で書かれた文字が壊れています";
    QTest::addRow("raw control character") << QByteArray("[\"a\x01\"]") << "制御文字がそのまま入っています";
    // The number is well formed, so the fault is its size. This message carries no line or column,
    // hence the exact comparison.
    QTest::addRow("number overflow") << QByteArray("[1e400]") << "=数が大きすぎます";
    QTest::addRow("negative overflow") << QByteArray("-1e400") << "=数が大きすぎます";
    // A string at the root has its content read as JSON, so ordinary words in quotes are an error
    // here and not a value.
    QTest::addRow("plain text inside a string")
        << QByteArray(R"("hello")") << "JSON では使えない語があります";
    // The inner text holds only blanks. It is reported as ending too early, not as empty: the
    // empty message belongs to a file that has no content itself.
    QTest::addRow("empty string") << QByteArray(R"("  ")") << "途中で終わっています";
    QTest::addRow("broken json inside a string") << QByteArray(R"("[1,")") << "途中で終わっています";
}

void TestDocSchema::decode_errors() {
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    // The bytes are checked before they become a QString. A QString cannot hold broken UTF-8, so
    // converting first would hide the fault being looked for.
    const std::string raw = content_error(text.toStdString());
    // The text reaches message boxes and the Document: it must be UTF-8 even
    // when the reader quotes broken input.
    QVERIFY(mf::text::sanitize_utf8(raw) == raw);
    const QString got = qs(raw);
    // Exact messages leave here, because they carry no place and would fail the pattern below.
    if (message.startsWith(QLatin1Char('='))) {
        QCOMPARE(got, message.mid(1));
        return;
    }
    QVERIFY2(got.contains(message), qPrintable(got));
    // In the user's words: where ("N 行目 M 桁目あたり: "), then why.
    QVERIFY2(QRegularExpression(u"^\\d+ 行目 \\d+ 桁目あたり: \\S"_s).match(got).hasMatch(), qPrintable(got));
    // The messages of the JSON library carry the mark "json.exception"; finding it would mean that
    // the library's English text had reached the user.
    QVERIFY2(!got.contains(QLatin1String("json.exception")), qPrintable(got));
}

// The depth limit is 512 levels, and 511 when the root is a list. The rows give the place of the
// first bracket beyond it, worked out from the length of what stands before.
void TestDocSchema::nesting_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("place"); // of the bracket one level too deep; empty when accepted
    // The name goes through "%s", so a percent sign in it could not be taken as a format.
    const auto row = [](const char* name, const std::string& text, const char* place) {
        QTest::addRow("%s", name) << QByteArray::fromStdString(text) << QString::fromUtf8(place);
    };
    // The root is a list, so level 512 is the first too deep, and in a run of brackets that level
    // stands at column 512.
    row("100000 lists", nested_lists(100000), "1 行目 512 桁目");
    // The root is a map, so level 513 is the first too deep. With five characters for a level it
    // stands at column 5 * 512 + 1 = 2561.
    row("100000 maps", nested_maps(100000), "1 行目 2561 桁目");
    // The text also ends too early, but the depth is reported, so the limit takes effect before
    // the missing brackets matter.
    row("100000 unclosed lists", repeat("[", 100000), "1 行目 512 桁目");
    // The column is counted within the inner text: the opening quote of the file is not included,
    // or this would be 513.
    row("100000 lists inside a string", Json(nested_lists(100000)).dump(), "1 行目 512 桁目");
    // The depth is followed past a finished value. The nested part begins at column 5 as level 2,
    // so level k stands at column k + 3, and level 512 at 515.
    row("deep value after a shallow one", "[1, " + nested_lists(600) + "]", "1 行目 515 桁目");
    row("brackets inside strings do not count", "[\"" + repeat("[{", 100000) + "\"]", "");
    // If the escaped quote were taken as the end of the string, the 1000 brackets after it would
    // count and the text would be refused.
    row("escaped quote keeps the string open", "[\"\\\"" + repeat("[", 1000) + "\"]", "");
    // The opposite case: the two backslashes are one escaped backslash, so the quote after them
    // does close the string. Six characters come before the nested part, whose first bracket is
    // level 2 at column 7, and level 512 therefore stands at column 517.
    row("escaped backslash ends the string", "[\"\\\\\"," + nested_lists(600) + "]", "1 行目 517 桁目");
    // Lines are counted everywhere, inside strings too (where a raw line
    // break is itself an error the reader reports later).
    row("later line", "{\"a\": \"x\ny\",\n  \"b\": " + nested_lists(600) + "}", "3 行目 519 桁目");
    // 512 maps are accepted and 513 are refused in the next row, which holds the limit from both
    // sides.
    row("maps at the limit", nested_maps(ds::MAX_JSON_DEPTH), "");
    row("maps past the limit", nested_maps(ds::MAX_JSON_DEPTH + 1), "1 行目 2561 桁目");
    // A list at the root may become the profiles of a Document: one level less.
    row("list at the limit", nested_lists(ds::MAX_JSON_DEPTH - 1), "");
    // With the root as a list, 512 levels are already one too many, although as many maps pass.
    row("list past the limit", nested_lists(ds::MAX_JSON_DEPTH), "1 行目 512 桁目");
}

void TestDocSchema::nesting() {
    QFETCH(QByteArray, text);
    QFETCH(QString, place);
    const QString got = qs(content_error(text.toStdString()));
    if (place.isEmpty()) {
        QCOMPARE(got, QStringLiteral("<no error>"));
        return;
    }
    // The place must open the message, so a right column on a wrong line does not pass. The text
    // that follows shows that depth was the reason.
    QVERIFY2(got.startsWith(place + u"あたり: 入れ子が深すぎます（"_s), qPrintable(got));
}

void TestDocSchema::nesting_at_the_limit_survives_a_save() {
    // Whatever the reader accepts, the Document made of it must read again
    // after it is written: profiles found at the root or inside a string move
    // one level down into the Document.
    const auto deep_profiles = [](int depth) { // a list of `depth` levels
        // The outer list and the profile map are two levels and the extra key "x" holds the rest:
        // for a depth of 511 that is 509 nested lists.
        return "[{\"fullName\":\"A\",\"x\":" + nested_lists(depth - 2) + "}]";
    };
    // The limit is taken from the header, so the test follows when the constant changes.
    const int limit = ds::MAX_JSON_DEPTH;
    // The same deep profiles arrive in five ways: as the root list, under "profiles" beside a deep
    // foreign key, as text under an old storage key, as text under an unrelated key, and as a
    // whole document wrapped in a string. In a Document the 511 levels become 512, just at the
    // limit.
    const std::vector<std::string> inputs = {
        deep_profiles(limit - 1),
        "{\"profiles\":" + deep_profiles(limit - 1) + ",\"keep\":" + nested_maps(limit - 1) + "}",
        Json::object({{"collabProfiles.v2", deep_profiles(limit - 1)}}).dump(),
        Json::object({{"backup", deep_profiles(limit - 1)}}).dump(),
        Json(deep_profiles(limit - 1)).dump(),
    };
    for (const std::string& input : inputs) {
        std::vector<std::string> warnings;
        const Json doc = ds::normalize_doc(ds::decode_json(input), &warnings);
        // Without this check a list passed over as unreadable would go unnoticed: an empty
        // Document also survives the save and read below.
        QCOMPARE(doc["profiles"].size(), std::size_t{1});
        const std::string text = ds::dump_doc(doc);
        // Reading the written text must neither throw nor change a value. This would fail if the
        // reader allowed a root list one level deeper, since the saved file could then not be
        // opened.
        QCOMPARE(ds::decode_json(text), doc);
    }
    // One level more inside a string is too deep to read and counts as absent.
    std::vector<std::string> warnings;
    // The inner list has 512 levels and would make 513 in the Document. The failure does not leave
    // normalize_doc as an error: the result has no profiles and carries the usual warning that
    // none were found.
    const Json doc = ds::normalize_doc(
        ds::decode_json(Json::object({{"collabProfiles.v2", deep_profiles(limit)}}).dump()), &warnings);
    QCOMPARE(doc["profiles"], Json::array());
    QCOMPARE(qlist(warnings), QStringList{QStringLiteral("プロフィールの配列が見つかりませんでした")});
}

void TestDocSchema::long_text_reads_as_before() {
    // A long Document, one profile on each line.
    const int people = 6000;
    std::string text = "{\"schema\": 1,\n\"profiles\": [\n";
    for (int i = 0; i < people; ++i)
        text += R"({"id": "p)" + std::to_string(i) + R"(", "fullName": "吉田　ひかり, \"[)" +
                std::to_string(i) +
                R"(]\"", "otherLinks": [{"label": "BOOTH", "url": "https://x.booth.pm/"}]})" +
                (i + 1 < people ? ",\n" : "\n");
    const std::string tail = "],\n\"groups\": [{\"id\": \"g1\", \"memberIds\": [\"p1\", \"p2\"]}]\n}\n";
    // The library's own parser serves as the reference for a long valid text. The names hold
    // escaped quotes and brackets, which a reader that splits or scans the text could mistake for
    // structure.
    QCOMPARE(ds::decode_json(text + tail), Json::parse(text + tail));

    // A fault is told where it is, as the plain reading tells it.
    std::string broken = text + tail;
    const std::string item = "\"p4000\", ";
    broken.replace(broken.find(item), item.size(), "\"p4000\",, ");
    const QString error = qs(content_error(broken));
    QVERIFY2(error.startsWith(u"4003 行目 "_s) && error.contains(u"ここに「,」は来られません"_s),
             qPrintable(error));
    // Too deep, in the middle of the list.
    std::string deep = text + tail;
    deep.insert(deep.find("{\"id\": \"p3000\""), nested_lists(600) + ", ");
    const QString too_deep = qs(content_error(deep));
    QVERIFY2(too_deep.startsWith(u"3003 行目 511 桁目あたり: 入れ子が深すぎます（512 段まで）"_s),
             qPrintable(too_deep));
    // The last of repeated keys holds, in the first one's place.
    const Json repeated = ds::decode_json(text + "],\n\"profiles\": \"later\"\n}\n");
    // The first "profiles" holds 6000 records and the second a plain text. Nothing of the long
    // list may remain, though it was read first.
    QCOMPARE(repeated, Json::parse(R"({"schema": 1, "profiles": "later"})"));
}

// The known keys are tried in a fixed order and without a warning. After them the remaining keys
// are searched in the order of the input, and a find there is reported with the name of the key.
void TestDocSchema::extract_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected"); // "absent" for none
    QTest::addColumn<QStringList>("warnings");
    const QStringList none;
    QTest::addRow("bare list") << R"([{"fullName":"A"}])"
                               << R"([{"fullName":"A"}])" << none;
    QTest::addRow("empty bare list") << "[]"
                                     << "[]" << none;
    // A list at the root gets no second chance: without a hint key the answer is absent, and no
    // warning is given here. The warning that nothing was found comes from normalize_doc.
    QTest::addRow("list without hint keys") << R"([{"foo":1}])"
                                            << "absent" << none;
    QTest::addRow("scalar") << "5"
                            << "absent" << none;
    // "data" stands first in the text, yet "profiles" wins: the order is that of the program and
    // not of the file.
    QTest::addRow("profiles before data") << R"({"data":[{"fullName":"D"}],"profiles":[{"nickname":"P"}]})"
                                          << R"([{"nickname":"P"}])" << none;
    // The key alone is not enough. Its list must look like profiles, or the search goes on to the
    // next key.
    QTest::addRow("unusable profiles fall through to data")
        << R"({"profiles":[1,2],"data":[{"fullName":"D"}]})"
        << R"([{"fullName":"D"}])" << none;
    QTest::addRow("old storage key holding json text")
        << R"({"collabProfiles.v2":"[{\"fullName\":\"古い\"}]"})"
        << R"([{"fullName":"古い"}])" << none;
    // The three keys are given in the reverse of the order in which they are tried, so taking the
    // first one in the file would fail.
    QTest::addRow("old keys in their order")
        << R"({"list":[{"fullName":"L"}],"items":[{"fullName":"I"}],"collabProfiles":[{"fullName":"C"}]})"
        << R"([{"fullName":"C"}])" << none;
    QTest::addRow("broken text counts as absent")
        << R"({"collabProfiles.v2":"[{","items":[{"fullName":"I"}]})"
        << R"([{"fullName":"I"}])" << none;
    QTest::addRow("other key") << R"({"title":"x","members":[{"fullName":"M"}]})"
                               << R"([{"fullName":"M"}])"
                               << QStringList{QStringLiteral("「members」の中からデータを取り出しました")};
    QTest::addRow("other key holding json text")
        << R"({"backup":" [{\"fullName\":\"S\"}] "})"
        << R"([{"fullName":"S"}])" << QStringList{QStringLiteral("「backup」の中からデータを取り出しました")};
    // A text that cannot be read as JSON is skipped in silence. Only the key that supplied the
    // list is named in a warning.
    QTest::addRow("broken text passed over")
        << R"({"a":"[oops","b":[{"fullName":"B"}]})"
        << R"([{"fullName":"B"}])" << QStringList{QStringLiteral("「b」の中からデータを取り出しました")};
    // "title" is no list, and the empty "groups" is accepted as it stands. The better list under
    // "people" is then not reached.
    QTest::addRow("first empty list wins")
        << R"({"title":"x","groups":[],"people":[{"fullName":"P"}]})"
        << "[]" << QStringList{QStringLiteral("「groups」の中からデータを取り出しました")};
    // The search stays at the top level: "profiles" inside the map "d" is not found, even though
    // an empty list would do.
    QTest::addRow("nothing usable") << R"({"a":1,"b":"text","c":[1,2],"d":{"profiles":[]}})"
                                    << "absent" << none;
}

void TestDocSchema::extract() {
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QFETCH(QStringList, warnings);
    std::vector<std::string> got_warnings;
    const auto got = ds::extract_profiles(J(value), &got_warnings);
    // An absent result and an empty list are different answers, so the missing value is given its
    // own word.
    QCOMPARE(got ? dumpq(*got) : QStringLiteral("absent"), expected);
    QCOMPARE(qlist(got_warnings), warnings);
    // Without a warnings list the answer is the same.
    const auto again = ds::extract_profiles(J(value));
    // The warnings argument may be left out, and its absence must not change whether a list is
    // found.
    QCOMPARE(again.has_value(), got.has_value());
}

void TestDocSchema::normalize_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected_text");
    QTest::addColumn<QStringList>("warnings");
    const QStringList none;
    const QString not_found = QStringLiteral("プロフィールの配列が見つかりませんでした");
    const QString blank = dumpq(ds::blank_doc());
    // A profile in its full normalised form. The order of the keys matters, since the expected
    // Documents are compared as text, and the rows below reach this form from just an id and a
    // name.
    const std::string prof_a =
        R"({"id":"a","fullName":"A","nickname":"","platform":"YouTube","streamUrl":"","xUrl":"","otherLinks":[]})";

    // The three header values are not taken over from the input, even a higher schema number: the
    // result is the blank Document.
    QTest::addRow("header reset")
        << R"({"schema":7,"app":"別のアプリ","savedAt":"2024-05-01T10:00:00","profiles":[]})" << blank
        << none;
    QTest::addRow("bare list") << R"([{"id":"a","fullName":"A"}])"
                               << doc_with("{\"profiles\":[" + prof_a + "]}") << none;
    // The older key with text is used although an empty list stands beside it. Both old keys then
    // disappear, so the profiles are not stored twice.
    QTest::addRow("old storage key holding json text, key dropped")
        << R"({"collabProfiles.v2":"[{\"id\":\"a\",\"fullName\":\"A\"}]","collabProfiles":[]})"
        << doc_with("{\"profiles\":[" + prof_a + "]}") << none;
    // A foreign key is different from an old storage key: it is copied to the end of the Document
    // unchanged, even after its list was used.
    QTest::addRow("other key found and kept")
        << R"({"members":[{"id":"a","fullName":"A"}]})"
        << doc_with("{\"profiles\":[" + prof_a + R"(],"members":[{"id":"a","fullName":"A"}]})")
        << QStringList{QStringLiteral("「members」の中からデータを取り出しました")};
    // The same list serves twice. As a profile the record gets a new "p" id and its name as
    // fullName, while the original "name" stays as an extra key; as a group it gets a new "g" id
    // and an empty member list.
    QTest::addRow("list found under groups is read and stays")
        << R"({"groups":[{"name":"A"}]})"
        << doc_with(
               R"({"profiles":[{"id":"p*","fullName":"A","nickname":"","platform":"YouTube","streamUrl":"","xUrl":"","otherLinks":[],"name":"A"}],
                        "groups":[{"id":"g*","name":"A","member_ids":[]}]})")
        << QStringList{QStringLiteral("「groups」の中からデータを取り出しました")};
    QTest::addRow("nothing found") << R"({"title":"x","n":1})" << doc_with(R"({"title":"x","n":1})")
                                   << QStringList{not_found};
    QTest::addRow("document is a number") << "5" << blank << QStringList{not_found};
    QTest::addRow("document is plain text") << R"("山田")" << blank << QStringList{not_found};
    QTest::addRow("document is null") << "null" << blank << QStringList{not_found};
    // The null, the empty list and the empty map are the three skipped rows. The first profile
    // keeps the id "a" and the second is given a new one, so both warnings appear, in this order.
    QTest::addRow("profile warnings passed along")
        << R"({"profiles":[null,[],{},{"id":"a","fullName":"A"},{"id":"a","fullName":"B"}]})"
        << doc_with(
               "{\"profiles\":[" + prof_a +
               R"(,{"id":"p*","fullName":"B","nickname":"","platform":"YouTube","streamUrl":"","xUrl":"","otherLinks":[]}]})")
        << QStringList{QStringLiteral("中身が空の行を 3 件飛ばしました"),
                       QStringLiteral("ID が重なっていた 1 件に新しい ID を振り直しました")};

    // Wrong types at every level: each becomes its default or is repaired.
    QTest::addRow("profiles a number") << R"({"profiles":5})" << blank << QStringList{not_found};
    // The surprising warning has a reason: "settings" is an empty list, which passes as a list of
    // profiles. As settings it is of the wrong type, and the defaults are used.
    QTest::addRow("wrong types at the top")
        << R"({"profiles":5,"groups":"x","templates":[1,null,{},"t",[]],"history":{},"settings":[]})" << blank
        << QStringList{QStringLiteral("「settings」の中からデータを取り出しました")};
    QTest::addRow("all null")
        << R"({"profiles":null,"groups":null,"templates":null,"history":null,"settings":null})" << blank
        << QStringList{not_found};
    // Empty containers turn into empty text and filled ones into their JSON text: the block {}
    // becomes "", the body [1] becomes "[1]". The third group has neither name nor members and the
    // third history entry has no text, so both are dropped. The null under sortMode stays, as
    // setting values are not checked.
    QTest::addRow("wrong types inside records")
        << R"({"profiles":[],
              "groups":[{"name":5,"member_ids":"p1"},{"name":{},"memberIds":[[],{},null,1]},{"name":[]}],
              "templates":[{"block":{}},{"body":[1],"name":7,"link_format":null}],
              "history":[{"text":5,"count":"x","at":[]},{"text":{"a":1},"at":2024},{"text":[]}],
              "settings":{"sortMode":null}})"
        << doc_with(
               R"({"groups":[{"id":"g*","name":"5","member_ids":[]},{"id":"g*","name":"名称未設定","member_ids":["1"]}],
                   "templates":[{"id":"t*","name":"名称未設定","header":"","block":"","footer":"","link_format":"{label}: {url}"},
                                {"id":"t*","name":"7","header":"","block":"[1]","footer":"","link_format":"{label}: {url}"}],
                   "settings":{"activeTemplateId":"builtin.standard","sortMode":null},
                   "history":[{"at":"","count":0,"text":"5"},{"at":"2024","count":0,"text":"{\"a\":1}"}]})")
        << none;
}

void TestDocSchema::normalize() {
    QFETCH(QString, value);
    QFETCH(QString, expected_text);
    QFETCH(QStringList, warnings);
    const Json expected = J(expected_text);
    std::vector<std::string> got_warnings;
    // The argument is a temporary, which normalize_doc is free to use up. The second half of the
    // test passes a constant value instead, so the two ways of calling are held to the same
    // result.
    Json doc = ds::normalize_doc(J(value), &got_warnings);
    // New ids are drawn at random and must be masked before the texts are compared. The test stops
    // when the helper fails, because its checks return only from the helper.
    for (const char* key : {"profiles", "groups", "templates"}) {
        mask_new_ids(doc[key], expected[key]);
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(dumpq(doc), dumpq(expected));
    QCOMPARE(qlist(got_warnings), warnings);

    // The same from a value that is kept: it is read and left as it was.
    const Json kept = J(value);
    std::vector<std::string> kept_warnings;
    Json again = ds::normalize_doc(kept, &kept_warnings);
    for (const char* key : {"profiles", "groups", "templates"}) {
        mask_new_ids(again[key], expected[key]);
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(dumpq(again), dumpq(expected));
    QCOMPARE(qlist(kept_warnings), warnings);
    // Guards callers that go on using their value: normalising must not move parts out of it or
    // edit it.
    QCOMPARE(kept, J(value));
}

void TestDocSchema::pass_through_order() {
    // The keys are mixed on purpose: foreign ones stand before, between and after the known ones,
    // and both old storage keys are present.
    const Json input = J(R"({"zeta":1,"profiles":[],"collabProfiles.v2":"[]","alpha":{"x":[1,{"y":null}]},
                             "collabProfiles":[],"schema":3,"history":[],"mid":"テキスト","app":"x"})");
    const Json doc = ds::normalize_doc(input);
    QStringList keys;
    for (auto it = doc.begin(); it != doc.end(); ++it)
        keys << qs(it.key());
    // The Document's own keys come first in their fixed order, whether or not the input had them.
    // The foreign ones follow in the order of the input, zeta, alpha, mid, and the old storage
    // keys are gone.
    QCOMPARE(keys.join(QLatin1Char(',')),
             QStringLiteral("schema,app,savedAt,profiles,groups,templates,settings,history,zeta,alpha,mid"));
    QCOMPARE(doc["alpha"], input["alpha"]);
    QCOMPARE(doc["mid"], input["mid"]);
    // A normalised Document normalises to itself.
    QCOMPARE(ds::normalize_doc(doc), doc);
}

void TestDocSchema::groups_data() {
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("expected");
    // Trimming comes before the comparison, so " p1 " is a repeat of "p1". The ideographic space
    // counts as white space and leaves an empty id, which is dropped.
    QTest::addRow("memberIds trimmed, empties and repeats dropped")
        << R"([{"id":"g1","name":"A","memberIds":["p1"," p1 ","","p2","\u3000"]}])"
        << R"([{"id":"g1","name":"A","member_ids":["p1","p2"]}])";
    QTest::addRow("member_ids null falls to memberIds")
        << R"([{"id":"g1","name":"A","member_ids":null,"memberIds":["p1"]}])"
        << R"([{"id":"g1","name":"A","member_ids":["p1"]}])";
    QTest::addRow("member_ids wins over memberIds")
        << R"([{"id":"g1","name":"A","member_ids":["p2"],"memberIds":["p1"]}])"
        << R"([{"id":"g1","name":"A","member_ids":["p2"]}])";
    // Only null counts as missing. A value of the wrong type still takes precedence over memberIds
    // and gives an empty list, so "p9" is not used.
    QTest::addRow("member list not a list")
        << R"([{"id":"g1","name":"A","member_ids":"p1","memberIds":["p9"]}])"
        << R"([{"id":"g1","name":"A","member_ids":[]}])";
    // Numbers and booleans become text, the latter with a capital letter: true gives "True".
    QTest::addRow("ids as text") << R"([{"id":7,"name":" チーム\u3000","member_ids":[3,true]}])"
                                 << R"([{"id":"7","name":"チーム","member_ids":["3","True"]}])";
    // Members are enough to keep a group, and a blank name is then replaced by the placeholder.
    // The next row shows that blank member ids do not count.
    QTest::addRow("nameless group with members")
        << R"([{"id":"g1","name":" ","member_ids":["p1"]}])"
        << R"([{"id":"g1","name":"名称未設定","member_ids":["p1"]}])";
    QTest::addRow("group with neither name nor members dropped")
        << R"([{"id":"g1","name":"  ","member_ids":["", " "]},{"id":"g2"}])"
        << "[]";
    // The first id is trimmed to "g1" before the second is compared with it, so the second group
    // is the one that gets a new id.
    QTest::addRow("blank, repeated and trimmed ids")
        << R"([{"id":" g1 ","name":"A"},{"id":"g1","name":"B"},{"id":"","name":"C"},{"name":"D"}])"
        << R"([{"id":"g1","name":"A","member_ids":[]},{"id":"g*","name":"B","member_ids":[]},
              {"id":"g*","name":"C","member_ids":[]},{"id":"g*","name":"D","member_ids":[]}])";
    // Records are dropped before ids are handed out. Otherwise the nameless first group would
    // claim "g1" and the kept one would lose its id without need, breaking references to it.
    QTest::addRow("a dropped group takes no id") << R"([{"id":"g1"},{"id":"g1","name":"B"}])"
                                                 << R"([{"id":"g1","name":"B","member_ids":[]}])";
    QTest::addRow("not maps skipped") << R"([1,"g",null,[],{"name":"A","id":"x"}])"
                                      << R"([{"id":"x","name":"A","member_ids":[]}])";
    QTest::addRow("not a list") << R"({"id":"g1","name":"A"})"
                                << "[]";
}

void TestDocSchema::groups() {
    QFETCH(QString, raw);
    QFETCH(QString, expected);
    std::vector<std::string> warnings;
    Json got = ds::norm_groups(J(raw), &warnings);
    const Json want = J(expected);
    mask_new_ids(got, want);
    QCOMPARE(dumpq(got), dumpq(want));
    // Dropped groups and changed ids are not reported here, unlike repeated ids of profiles.
    QVERIFY(warnings.empty());
}

void TestDocSchema::templates_data() {
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("expected");
    // As with groups, the first holder keeps the id and the comparison is made after trimming.
    QTest::addRow("repeated id renumbered")
        << R"([{"id":"t1","name":"A","block":"x"},{"id":" t1 ","name":"B","block":"y"}])"
        << R"([{"id":"t1","name":"A","header":"","block":"x","footer":"","link_format":"{label}: {url}"},
                                                  {"id":"t*","name":"B","header":"","block":"y","footer":"","link_format":"{label}: {url}"}])";
    // A known set of keys is written in a fixed order and the rest is left out, unlike profiles,
    // whose extra keys are kept.
    QTest::addRow("body becomes block, desc and others dropped")
        << R"([{"desc":"説明","id":"a","body":"{fullName}\n\n","name":"N","extra":1}])"
        << R"([{"id":"a","name":"N","header":"","block":"{fullName}\n\n","footer":"","link_format":"{label}: {url}"}])";
    QTest::addRow("block wins over body")
        << R"([{"id":"a","name":"N","block":"B","body":"X"}])"
        << R"([{"id":"a","name":"N","header":"","block":"B","footer":"","link_format":"{label}: {url}"}])";
    QTest::addRow("null block falls to body")
        << R"([{"id":"a","name":"N","block":null,"body":"X"}])"
        << R"([{"id":"a","name":"N","header":"","block":"X","footer":"","link_format":"{label}: {url}"}])";
    // A template needs a block or a body that is not null. A header alone does not keep it.
    QTest::addRow("without block or body dropped")
        << R"([{"id":"a","name":"N","header":"H"},{"id":"b","block":null,"body":null}])"
        << "[]";
    // An empty text is not the same as a missing one: the key is there, so the template stays,
    // with a new id and the placeholder name.
    QTest::addRow("empty block stays empty")
        << R"([{"block":""}])"
        << R"([{"id":"t*","name":"名称未設定","header":"","block":"","footer":"","link_format":"{label}: {url}"}])";
    // White space is part of the output a template produces, so it is not trimmed. The name keeps
    // its blanks too, in contrast to the name of a group.
    QTest::addRow("texts keep their white space")
        << R"([{"id":"a","name":" 名前 ","header":"=== 本日 ===\n","block":"  {nickname}\n","footer":"\n#タグ ","link_format":" - {label} {url}"}])"
        << R"([{"id":"a","name":" 名前 ","header":"=== 本日 ===\n","block":"  {nickname}\n","footer":"\n#タグ ","link_format":" - {label} {url}"}])";
    QTest::addRow("empty name and link format get defaults")
        << R"([{"id":"a","name":"","block":"x","link_format":""}])"
        << R"([{"id":"a","name":"名称未設定","header":"","block":"x","footer":"","link_format":"{label}: {url}"}])";
    // The target is trimmed before it is compared, so " bluesky " is accepted. The key is written
    // only for the two post targets: "youtube" and an unknown word both lead to a template without
    // it.
    QTest::addRow("target of an X or Bluesky post kept last, YouTube and unknown ones dropped")
        << R"([{"target":"x","id":"a","name":"N","block":"x"},{"id":"b","name":"N","block":"x","target":" bluesky "},
              {"id":"c","name":"N","block":"x","target":"youtube"},{"id":"d","name":"N","block":"x","target":"tiktok"}])"
        << R"([{"id":"a","name":"N","header":"","block":"x","footer":"","link_format":"{label}: {url}","target":"x"},
              {"id":"b","name":"N","header":"","block":"x","footer":"","link_format":"{label}: {url}","target":"bluesky"},
              {"id":"c","name":"N","header":"","block":"x","footer":"","link_format":"{label}: {url}"},
              {"id":"d","name":"N","header":"","block":"x","footer":"","link_format":"{label}: {url}"}])";
    // The texts follow the same conversion as elsewhere: false gives "False" and the list ["f"]
    // its JSON text. The result is then an ordinary template with text in its fields.
    QTest::addRow("values turned into text")
        << R"([{"id":5,"name":1.5,"block":2,"header":false,"footer":["f"]}])"
        << R"([{"id":"5","name":"1.5","header":"False","block":"2","footer":"[\"f\"]","link_format":"{label}: {url}"}])";
    QTest::addRow("not maps skipped") << R"([1,null,"t",[],{}])"
                                      << "[]";
    QTest::addRow("not a list") << R"({"block":"x"})"
                                << "[]";
}

void TestDocSchema::templates() {
    QFETCH(QString, raw);
    QFETCH(QString, expected);
    std::vector<std::string> warnings;
    Json got = ds::norm_templates(J(raw), &warnings);
    const Json want = J(expected);
    mask_new_ids(got, want);
    QCOMPARE(dumpq(got), dumpq(want));
    QVERIFY(warnings.empty());
}

void TestDocSchema::history_data() {
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("expected");
    // The argument is put into the record as raw JSON, so quotes must be passed along to make a
    // text: "\"3\"" gives the string "3", and "3" gives a number.
    const auto entry = [](const char* count) {
        return QStringLiteral(R"([{"at":"2024-05-01T20:00:00","count":%1,"text":"t"}])")
            .arg(QLatin1String(count));
    };
    // The result when a count cannot be used: the entry is kept and only its count becomes 0.
    const QString zero = entry("0");
    QTest::addRow("count as text") << entry("\"3\"") << entry("3");
    QTest::addRow("count padded") << entry("\" 4 \"") << entry("4");
    QTest::addRow("count with leading zeros") << entry("\"007\"") << entry("7");
    QTest::addRow("count number") << entry("12") << entry("12");
    QTest::addRow("count negative") << entry("-1") << zero;
    QTest::addRow("count fractional") << entry("2.5") << zero;
    // The type decides, not the value: 2.0 is a floating-point number and is not taken as 2, while
    // the text "3" is accepted.
    QTest::addRow("count whole float") << entry("2.0") << zero;
    QTest::addRow("count word") << entry("\"three\"") << zero;
    QTest::addRow("count boolean") << entry("true") << zero;
    QTest::addRow("count null") << entry("null") << zero;
    // The digits are well formed but do not fit the integer type, so the result is 0 rather than
    // an error or a wrapped number.
    QTest::addRow("count beyond any number") << entry("\"99999999999999999999999\"") << zero;
    QTest::addRow("count missing") << R"([{"at":"a","text":"t"}])"
                                   << R"([{"at":"a","count":0,"text":"t"}])";
    QTest::addRow("at missing, text kept as copied") << R"([{"text":"  一行\n","count":1}])"
                                                     << R"([{"at":"","count":1,"text":"  一行\n"}])";
    // Only the boolean true sets the mark. For other values the key is left out instead of being
    // written as false.
    QTest::addRow("truncated true kept, others not")
        << R"([{"at":"a","text":"x","truncated":true},{"at":"b","text":"y","truncated":false},{"at":"c","text":"z","truncated":"yes"}])"
        << R"([{"at":"a","count":0,"text":"x","truncated":true},{"at":"b","count":0,"text":"y"},{"at":"c","count":0,"text":"z"}])";
    // An entry lives by its text, so a date alone does not keep it. The empty list turns into
    // empty text and is dropped like a missing one.
    QTest::addRow("empty texts dropped")
        << R"([{"at":"a","text":""},{"at":"b"},{"at":"c","text":null},{"at":"d","text":[]},1,"text",null])"
        << "[]";
    QTest::addRow("not a list") << R"({"text":"x"})"
                                << "[]";
}

void TestDocSchema::history() {
    QFETCH(QString, raw);
    QFETCH(QString, expected);
    QCOMPARE(dumpq(ds::norm_history(J(raw))), dumpq(J(expected)));
}

void TestDocSchema::history_keeps_the_last_fifty() {
    Json raw = Json::array();
    for (int i = 0; i < 60; ++i)
        raw.push_back(Json{{"text", "t" + std::to_string(i)}});
    raw.push_back(Json{{"text", ""}}); // dropped before counting
    const Json got = ds::norm_history(raw);
    QCOMPARE(got.size(), ds::HISTORY_MAX);
    // Of t0 to t59 the last fifty are t10 to t59. Had the list been cut before the empty entry was
    // removed, that entry would use up a place and the first one left would be t11.
    QCOMPARE(got.front()["text"], Json("t10"));
    QCOMPARE(got.back()["text"], Json("t59"));
}

// The limit itself is allowed: 20000 characters stay whole and unmarked, and the mark appears from
// 20001.
void TestDocSchema::history_text_limit_data() {
    QTest::addColumn<int>("chars");
    QTest::addColumn<int>("kept");
    QTest::addColumn<bool>("truncated");
    QTest::addRow("at the limit") << 20000 << 20000 << false;
    QTest::addRow("one past") << 20001 << 20000 << true;
    QTest::addRow("far past") << 50000 << 20000 << true;
}

void TestDocSchema::history_text_limit() {
    QFETCH(int, chars);
    QFETCH(int, kept);
    QFETCH(bool, truncated);
    // Characters, not bytes: "あ" is three bytes, "😀" four.
    std::string text = repeat("あ", chars - 1) + "😀";
    // At 20000 characters the text is 19999 * 3 + 4 = 60001 bytes. A limit counted in bytes would
    // cut it much earlier, and one counted in UTF-16 units would take the last character for two.
    const Json got = ds::norm_history(Json::array({Json{{"text", text}}}));
    const std::string& out = got[0]["text"].get_ref<const std::string&>();
    QCOMPARE(mf::text::char_count(out), static_cast<std::size_t>(kept));
    // What is kept must be the unchanged beginning of the text, so the cut may neither split a
    // character nor add a sign of its own.
    QVERIFY(text.compare(0, out.size(), out) == 0);
    QCOMPARE(got[0].contains("truncated"), truncated);
    if (truncated)
        QCOMPARE(got[0]["truncated"], Json(true));
}

// The given map is laid over the defaults: the default keys stay first, and unknown keys follow. A
// value that is not a map is ignored as a whole.
void TestDocSchema::settings_data() {
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("expected");
    const QString defaults = QStringLiteral(R"({"activeTemplateId":"builtin.standard","sortMode":"name"})");
    QTest::addRow("overlay keeps other keys")
        << R"({"theme":"dark","sortMode":"recent"})"
        << R"({"activeTemplateId":"builtin.standard","sortMode":"recent","theme":"dark"})";
    // Values are taken as they are, even a number where the default is a text, so code that reads
    // the settings cannot rely on their types.
    QTest::addRow("any value type stays") << R"({"activeTemplateId":5,"density":[1]})"
                                          << R"({"activeTemplateId":5,"sortMode":"name","density":[1]})";
    QTest::addRow("empty map") << "{}" << defaults;
    QTest::addRow("list") << "[]" << defaults;
    QTest::addRow("text") << R"("recent")" << defaults;
    QTest::addRow("null") << "null" << defaults;
}

void TestDocSchema::settings() {
    QFETCH(QString, settings);
    QFETCH(QString, expected);
    // The list of profiles is given so that the search for one does not come into it, as it would
    // for the row where the settings are a list.
    Json input = J(QStringLiteral(R"({"profiles":[],"groups":[]})"));
    input["settings"] = J(settings);
    QCOMPARE(dumpq(ds::normalize_doc(input)["settings"]), expected);
}

// Compares a whole written file character by character: two blanks for each level, non-ASCII text
// as itself, and empty lists and maps closed on the same line.
void TestDocSchema::writer_exact_text() {
    Json doc = ds::normalize_doc(J(QStringLiteral(
        R"({"profiles":[{"id":"p1","fullName":"山田 太郎","otherLinks":[{"label":"BOOTH","url":"https://x.booth.pm/"}]}],
            "groups":[{"id":"g1","name":"いつもの","member_ids":["p1"]}],
            "history":[{"at":"2024-05-01T20:00:00","count":1,"text":"山田\n"}],
            "extra":{}})")));
    // The stamp is set after normalising, because normalize_doc empties it.
    doc["savedAt"] = "2024-05-01T20:00:01";
    const QString expected = QStringLiteral("{\n"
                                            "  \"schema\": 1,\n"
                                            "  \"app\": \"ミルフォナ\",\n"
                                            "  \"savedAt\": \"2024-05-01T20:00:01\",\n"
                                            "  \"profiles\": [\n"
                                            "    {\n"
                                            "      \"id\": \"p1\",\n"
                                            "      \"fullName\": \"山田 太郎\",\n"
                                            "      \"nickname\": \"\",\n"
                                            "      \"platform\": \"YouTube\",\n"
                                            "      \"streamUrl\": \"\",\n"
                                            "      \"xUrl\": \"\",\n"
                                            "      \"otherLinks\": [\n"
                                            "        {\n"
                                            "          \"label\": \"BOOTH\",\n"
                                            "          \"url\": \"https://x.booth.pm/\"\n"
                                            "        }\n"
                                            "      ]\n"
                                            "    }\n"
                                            "  ],\n"
                                            "  \"groups\": [\n"
                                            "    {\n"
                                            "      \"id\": \"g1\",\n"
                                            "      \"name\": \"いつもの\",\n"
                                            "      \"member_ids\": [\n"
                                            "        \"p1\"\n"
                                            "      ]\n"
                                            "    }\n"
                                            "  ],\n"
                                            "  \"templates\": [],\n"
                                            "  \"settings\": {\n"
                                            "    \"activeTemplateId\": \"builtin.standard\",\n"
                                            "    \"sortMode\": \"name\"\n"
                                            "  },\n"
                                            "  \"history\": [\n"
                                            "    {\n"
                                            "      \"at\": \"2024-05-01T20:00:00\",\n"
                                            "      \"count\": 1,\n"
                                            "      \"text\": \"山田\\n\"\n"
                                            "    }\n"
                                            "  ],\n"
                                            "  \"extra\": {}\n"
                                            "}");
    const std::string text = ds::dump_doc(doc);
    QCOMPARE(qs(text), expected);
    QVERIFY(text.rfind("{\n  \"schema\": 1,\n", 0) == 0);
    // The text ends with the closing brace, without a line break after it.
    QCOMPARE(text.back(), '}');
}

// Both columns are bytes, because one row holds broken UTF-8, which a QString could not carry to
// the test.
void TestDocSchema::writer_strings_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("written");
    // The length is passed because the value contains a zero byte. Without it the array would end
    // there, and neither the zero nor the z would be tested.
    QTest::addRow("control characters")
        << QByteArray("a\x1f\x01\0z", 5) << QByteArray(R"("a\u001f\u0001\u0000z")");
    QTest::addRow("short escapes") << QByteArray("\b\f\n\r\t") << QByteArray(R"("\b\f\n\r\t")");
    QTest::addRow("quote and backslash") << QByteArray("\"\\") << QByteArray(R"("\"\\")");
    QTest::addRow("slash and delete as themselves") << QByteArray("/\x7f") << QByteArray("\"/\x7f\"");
    QTest::addRow("non-ascii as itself")
        << QByteArray("ミルフォナ é 😀 \xE3\x80\x80") << QByteArray("\"ミルフォナ é 😀 \xE3\x80\x80\"");
    QTest::addRow("line separators as themselves")
        << QByteArray("\xE2\x80\xA8\xE2\x80\xA9") << QByteArray("\"\xE2\x80\xA8\xE2\x80\xA9\"");
    // A single bad byte becomes the three bytes of U+FFFD and the characters around it stay, so a
    // stray byte does not make a save fail.
    QTest::addRow("broken utf-8 replaced") << QByteArray("a\xFFz") << QByteArray("\"a\xEF\xBF\xBDz\"");
}

void TestDocSchema::writer_strings() {
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, written);
    Json doc = ds::blank_doc();
    // The stamp serves as the carrier: it is a plain text at the top level and the writer puts it
    // out as given.
    doc["savedAt"] = value.toStdString();
    const std::string text = ds::dump_doc(doc);
    // The line is searched for with its indent and the comma after it, so characters added before
    // or after the value do not pass.
    const std::string line = "\n  \"savedAt\": " + written.toStdString() + ",\n";
    QVERIFY2(text.find(line) != std::string::npos, text.c_str());
}

void TestDocSchema::round_trip() {
    // The Document is already in normal form apart from its stamp, so normalising has nothing to
    // repair. It includes values that are easily lost: 2.0 beside 1.5, -0.0, 1e100, null, empty
    // containers, and a group member "gone" that has no profile and must stay.
    const Json rich = J(QStringLiteral(R"({
        "schema": 1, "app": "ミルフォナ", "savedAt": "2024-05-01T20:00:00",
        "profiles": [
            {"id": "p1", "fullName": "山田\u3000太郎", "nickname": "やまだ", "platform": "Twitch",
             "streamUrl": "https://www.twitch.tv/yamada", "xUrl": "https://x.com/yamada",
             "otherLinks": [{"label": "BOOTH", "url": "https://yamada.booth.pm/"}],
             "memo": {"好き": ["猫", 1.5, 2.0, -0.0, 1e100, null, true]}},
            {"id": "p2", "fullName": "Ann \"A\" \\ B", "nickname": "", "platform": "YouTube", "streamUrl": "",
             "xUrl": "", "otherLinks": [], "tags": []}
        ],
        "groups": [{"id": "g1", "name": "いつもの", "member_ids": ["p2", "p1", "gone"]}],
        "templates": [{"id": "t1", "name": "短め", "header": "今日のメンバー\n", "block": "{nickname}\t{streamUrl}\n",
                       "footer": "", "link_format": "{label}={url}"}],
        "settings": {"activeTemplateId": "t1", "sortMode": "created", "extra": {"a": [[], {}]}},
        "history": [{"at": "2024-05-01T19:00:00", "count": 2, "text": "ctl \u0001 \u001f end", "truncated": true}],
        "zz": {"nested": [{"k": "v"}], "empty": {}}
    })"));
    const Json first = ds::normalize_doc(rich);
    const std::string text = ds::dump_doc(first);
    const Json read = ds::decode_json(text);
    // Checks writer and reader alone. The next step adds a second normalising and demands the same
    // text again, so opening and saving a file repeatedly does not alter it.
    QCOMPARE(read, first);
    const std::string again = ds::dump_doc(ds::normalize_doc(read));
    QCOMPARE(qs(again), qs(text));
    // Nothing of the rich Document is lost but the save stamp.
    Json expected = rich;
    // The stamp is the one expected difference. The dumps are then compared, which also shows that
    // no key has changed its place.
    expected["savedAt"] = "";
    QCOMPARE(dumpq(first), dumpq(expected));
}

// The save's writer, which normalises and writes one profile at a time, must
// give the very text of writing the normalised Document as a whole. (Every
// record has an id: a new one would be drawn at random on each side.)
void TestDocSchema::dump_normalized_data() {
    QTest::addColumn<QString>("input");
    QTest::addRow("blank") << QStringLiteral("{}");
    QTest::addRow("not a document") << QStringLiteral("42");
    // The blank records test the count as well as the text: a writer that goes record by record
    // must place its commas by what it writes and not by what it reads.
    QTest::addRow("bare list with blank records") << QStringLiteral(
        R"([{"id":"a","name":" 山田 "},{"id":"b","nick":"x"},{},{"id":"c","fullName":"\u3000"}])");
    QTest::addRow("full document with extras and odd values")
        << QStringLiteral(R"({"schema":1,"app":"x","savedAt":"old","extra":{"k":[1,2]},
            "profiles":[{"id":"p1","fullName":"A\nB","nickname":3,"otherLinks":[["note","https://n/"],"https://x.com/a"],
                         "more":{"deep":[{"a":null}]}},
                        {"id":"p2","fullName":"C","links":{"BOOTH":"https://b/"}}],
            "groups":[{"id":"g1","name":"g","member_ids":["p1"]}],"templates":[{"id":"t1","name":"t","body":"{fullName}\n"}],
            "settings":{"sortMode":"recent","x":1},"history":[{"text":"t","count":"2"}],"zzz":"last"})");
    // The profiles come from text under the old key, since "profiles" itself holds no list.
    // Writing one profile at a time must make the same choice as normalising as a whole.
    QTest::addRow("profiles under an older key")
        << QStringLiteral(R"({"collabProfiles.v2":"[{\"id\":\"o\",\"name\":\"古い\"}]","profiles":"none"})");
}

void TestDocSchema::dump_normalized() {
    QFETCH(QString, input);
    Json value = Json::parse(input.toStdString());
    // The bad bytes are added after parsing, because neither the QString column nor the parser
    // would let them through. Of the rows only the bare list is an array, and its first element is
    // a map that can take the key.
    if (value.is_array() && !value.empty())
        value[0]["bad"] = std::string("\xC3\x28"); // invalid UTF-8 is written as U+FFFD both ways
    const Json header = {{"schema", 1}, {"app", "ミルフォナ"}, {"savedAt", "2026-01-02T03:04:05"}};
    // The reference is built the long way: normalise, put in the header values, then write. The
    // value is used again below, so this call must leave it unchanged.
    Json whole = ds::normalize_doc(value);
    for (auto it = header.begin(); it != header.end(); ++it)
        whole[it.key()] = it.value();
    // No row has this many profiles, so the number shows when the count is not set.
    std::size_t people = 99;
    QCOMPARE(ds::dump_normalized(value, header, &people), ds::dump_doc(whole));
    // The count must be that of the profiles written, not of the records in the input.
    QCOMPARE(people, whole["profiles"].size());
}

// Makes a main function without a graphical interface, so the tests run where there is no display.
QTEST_GUILESS_MAIN(TestDocSchema)
#include "test_doc_schema.moc"
