// Import: finding people in text, merging them by id and by name, the parts of
// a Document, the summary, and what an import may and may not change on disk.
#include "../support/fault_fs.h"
#include "../support/import_run.h"
#include "../support/store_folder.h"
#include "base/text.h"
#include "core/calendar.h"
#include "core/doc_schema.h"
#include "core/export_data.h"
#include "core/import_data.h"
#include "core/model.h"
#include "core/store.h"

#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <random>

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
namespace im = import_data;

namespace {

std::vector<std::string> names_in(const Path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(platform::path_text(e.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

std::string repeat(std::string_view s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

// A normalised profile.
Json P(const std::string& id, const std::string& name, const std::string& nick = "") {
    return Json{{"id", id},        {"fullName", name}, {"nickname", nick},           {"platform", "YouTube"},
                {"streamUrl", ""}, {"xUrl", ""},       {"otherLinks", Json::array()}};
}
Json with(Json p, const Json& extra) {
    for (auto it = extra.begin(); it != extra.end(); ++it)
        p[it.key()] = it.value();
    return p;
}
Json list_of(std::initializer_list<Json> items) {
    return Json(items);
}

Json history_entry(const std::string& at, const std::string& text) {
    return Json{{"at", at}, {"count", 1}, {"text", text}};
}

// ---- a plain reference for the scan -----------------------------------------

std::size_t height(const Json& v) {
    std::size_t h = 0;
    if (v.is_structured())
        for (const Json& e : v)
            h = std::max(h, height(e));
    return v.is_structured() ? h + 1 : 0;
}

bool only_parts(const Json& list) {
    for (const Json& e : list) {
        const bool full = e.contains("fullName") || e.contains("full_name");
        const bool part =
            e.contains("member_ids") || e.contains("memberIds") || e.contains("block") || e.contains("body");
        if (full || !part)
            return false;
    }
    return true;
}

// Every "[" parsed by the reader itself, with text after the value allowed.
std::vector<std::pair<std::size_t, Json>> reader_lists(std::string_view text) {
    std::vector<std::pair<std::size_t, Json>> found;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '[')
            continue;
        Json v;
        nlohmann::detail::json_sax_dom_parser<Json> sax(v, false);
        if (!Json::sax_parse(text.data() + i, text.data() + text.size(), &sax, Json::input_format_t::json,
                             false))
            continue;
        if (height(v) > std::size_t(doc_schema::MAX_JSON_DEPTH - 1))
            continue;
        if (im::looks_like_profiles(v) && !only_parts(v))
            found.emplace_back(i, std::move(v));
    }
    return found;
}

Json reader_pick(std::string_view text) {
    try {
        doc_schema::detail::parse_json(text::trim(text));
        return nullptr; // JSON as a whole: digging, not scanning
    } catch (const ContentError&) {
    }
    const Json* best = nullptr;
    const auto found = reader_lists(text);
    for (const auto& [at, v] : found)
        if (!best || v.size() > best->size())
            best = &v;
    return best ? *best : Json::array();
}

std::string random_text(std::mt19937& rng) {
    static const std::vector<std::string> parts = {"[",
                                                   "[",
                                                   "[",
                                                   "]",
                                                   "]",
                                                   "{",
                                                   "{",
                                                   "}",
                                                   "}",
                                                   ",",
                                                   ",",
                                                   ":",
                                                   " ",
                                                   "\n",
                                                   "\t",
                                                   "x",
                                                   "01",
                                                   "1",
                                                   "-0.5e3",
                                                   "1e999",
                                                   "true",
                                                   "nul",
                                                   "null",
                                                   "\"name\"",
                                                   "\"name\"",
                                                   "\"fullName\"",
                                                   "\"full_name\"",
                                                   "\"member_ids\"",
                                                   "\"block\"",
                                                   "\"A\"",
                                                   "\"a\\\"b\"",
                                                   "\"[{\"",
                                                   "\\",
                                                   "\"\\u0041\"",
                                                   "\"n\\u0061me\"",
                                                   "\"\\ud83c\\udfa4\"",
                                                   "\"\\ud800\"",
                                                   "\"\\udc00x\"",
                                                   "\xff",
                                                   "\xe3\x81\x82",
                                                   "\"\xe3\x81\x82\"",
                                                   "\"\xed\xa0\x80\"",
                                                   "\"\x01\"",
                                                   "[{\"name\":\"A\"}]",
                                                   "[{\"fullName\":\"B\"},{\"name\":\"C\"}]",
                                                   "{\"name\":\"G\",\"member_ids\":[]}",
                                                   "[{\"name\":\"T\",\"block\":\"b\"}]",
                                                   "{\"name\":1}",
                                                   "[{\"name\":[{\"name\":2}]}]"};
    std::uniform_int_distribution<std::size_t> count(1, 40);
    std::uniform_int_distribution<std::size_t> pick(0, parts.size() - 1);
    std::string out;
    for (std::size_t n = count(rng); n > 0; --n)
        out += parts[pick(rng)];
    return out;
}

} // namespace

class TestImport : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void looks_like_profiles_data();
    void looks_like_profiles();
    void extract_profiles_data();
    void extract_profiles();
    void scan_agrees_with_the_reader_data();
    void scan_agrees_with_the_reader();

    void merge_data();
    void merge();
    void document_parts_data();
    void document_parts();
    void broken_document_parts_data();
    void broken_document_parts();
    void whole_backup_restores_into_an_empty_folder();
    void csv_overwrite_names_what_goes();
    void overwrite_keeps_what_the_file_does_not_say_data();
    void overwrite_keeps_what_the_file_does_not_say();
    void replace_mode();
    void summary_data();
    void summary();

    void import_file_data();
    void import_file();
    void bad_input_changes_nothing_data();
    void bad_input_changes_nothing();
    void preview_changes_nothing_data();
    void preview_changes_nothing();
    void read_only_refuses_and_changes_nothing();

private:
    std::optional<test::StoreFolder> f_;
    Path in(std::string_view name) const { return f_->in(name); }
};

void TestImport::init() {
    f_.emplace(calendar::LocalTime{2024, 5, 1, 9, 30, 15});
}

void TestImport::cleanup() {
    f_.reset();
}

// ---- finding people ----------------------------------------------------------

void TestImport::looks_like_profiles_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("people");
    QTest::addRow("fullName") << R"([{"fullName":"A"}])" << true;
    QTest::addRow("full_name") << R"([{"x":1},{"full_name":"A"}])" << true;
    QTest::addRow("name") << R"([{"name":"A"}])" << true;
    QTest::addRow("empty list") << "[]" << false;
    QTest::addRow("only other hint keys") << R"([{"nickname":"a","url":"b"}])" << false;
    QTest::addRow("an element that is no map") << R"([{"name":"A"},"B"])" << false;
    QTest::addRow("a map") << R"({"name":"A"})" << false;
}

void TestImport::looks_like_profiles() {
    QFETCH(QString, value);
    QFETCH(bool, people);
    QCOMPARE(im::looks_like_profiles(J(value)), people);
}

void TestImport::extract_profiles_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("found");

    QTest::addRow("an array between sentences")
        << u"前置きの文です。[{\"fullName\":\"A\"},{\"fullName\":\"B\"}] 後ろの文です。"_s
        << R"([{"fullName":"A"},{"fullName":"B"}])";
    QTest::addRow("of arrays of two and three, the larger")
        << R"(a [{"name":"A"},{"name":"B"}] b [{"name":"C"},{"name":"D"},{"name":"E"}] c)"
        << R"([{"name":"C"},{"name":"D"},{"name":"E"}])";
    QTest::addRow("of equal arrays, the first") << R"(a [{"name":"A"}] b [{"name":"B"}] c)"
                                                << R"([{"name":"A"}])";
    QTest::addRow("a list inside a found one is tried too")
        << R"(see [{"name":"A","kids":[{"name":"x"},{"name":"y"}]}] end)"
        << R"([{"name":"x"},{"name":"y"}])";
    QTest::addRow("text after the array") << R"([{"name":"A"}] ] } [ "open)"
                                          << R"([{"name":"A"}])";
    QTest::addRow("a key written with escapes") << R"(x [{"n\u0061me":"A"}] y)"
                                                << R"([{"name":"A"}])";
    QTest::addRow("maps without a name key") << R"(x [{"nickname":"a"},{"url":"b"}] y)"
                                             << "[]";
    QTest::addRow("an element that is no map") << R"(x [{"name":"A"}, 1] y)"
                                               << "[]";
    QTest::addRow("brackets but no JSON") << "[[[ [x] [ {] [{] [{\"name\" [{\"name\":}]"
                                          << "[]";
    QTest::addRow("empty text") << ""
                                << "[]";
    QTest::addRow("the old key as a JSON string")
        << R"({"collabProfiles.v2": "[{\"fullName\":\"A\"},{\"fullName\":\"B\"}]"})"
        << R"([{"fullName":"A"},{"fullName":"B"}])";
    QTest::addRow("the old key is dug into first")
        << R"({"other": [{"name":"X"}], "collabProfiles.v2": [{"name":"A"}]})"
        << R"([{"name":"A"}])";
    QTest::addRow("JSON as a whole is only dug into") << R"([1, "x [{\"name\":\"A\"}]", [{"name":"B"}]])"
                                                      << R"([{"name":"B"}])";

    // Each map entry, list element and unwrapped JSON string is one step.
    const Json people = J(R"([{"fullName":"A"}])");
    auto wrapped = [&](int steps) {
        Json v = people;
        for (int i = 0; i < steps; ++i) {
            if (i % 3 == 0)
                v = Json{{"k", v}};
            else if (i % 3 == 1)
                v = Json::array({v});
            else
                v = v.dump();
        }
        return dumpq(v);
    };
    QTest::addRow("6 steps down is found") << wrapped(6) << dumpq(people);
    QTest::addRow("7 steps down is not") << wrapped(7) << "[]";

    // A backup whose groups and templates outnumber its people.
    Json doc = doc_schema::blank_doc();
    doc["profiles"] = list_of({P("p1", "A")});
    for (int i = 0; i < 3; ++i)
        doc["groups"].push_back({{"id", "g" + std::to_string(i)}, {"name", "組"}, {"member_ids", {"p1"}}});
    for (int i = 0; i < 2; ++i)
        doc["templates"].push_back(
            {{"id", "t" + std::to_string(i)}, {"name", "型"}, {"block", "{fullName}"}});
    QTest::addRow("a backup gives its people, not its groups")
        << qs(doc_schema::dump_doc(doc)) << dumpq(doc["profiles"]);
    QTest::addRow("the same between sentences")
        << QString(u"貼り付け: "_s + qs(doc_schema::dump_doc(doc)) + u" 以上"_s) << dumpq(doc["profiles"]);
    doc["profiles"] = Json::array();
    QTest::addRow("a backup without people") << qs(doc_schema::dump_doc(doc)) << "[]";
}

void TestImport::extract_profiles() {
    QFETCH(QString, text);
    QFETCH(QString, found);
    QCOMPARE(dumpq(im::extract_profiles(us(text))), found);
}

void TestImport::scan_agrees_with_the_reader_data() {
    QTest::addColumn<QByteArray>("text");
    const auto depth = static_cast<std::size_t>(doc_schema::MAX_JSON_DEPTH);
    auto deep_people = [](std::size_t h) {
        return "x [{\"name\":\"A\",\"d\":" + repeat("[", h - 2) + repeat("]", h - 2) + "}] y";
    };
    auto add = [](const char* name, const std::string& t) {
        QTest::addRow("%s", name) << QByteArray(t.data(), static_cast<qsizetype>(t.size()));
    };
    add("as deep as the reader takes", deep_people(depth - 1));
    add("one level deeper", deep_people(depth));
    add("unclosed nesting", "a " + repeat("[{\"name\":1,\"a\":", 300) + " b");
    add("closed nesting", "a " + repeat("[{\"name\":1,\"a\":", 300) + "0" + repeat("}]", 300) + " b");
    add("siblings inside an unclosed list", "[{\"name\":1}," + repeat("[{\"name\":2},{\"name\":3}],", 50));
    add("lists inside strings",
        R"(["[{\"name\":1}]", [{"name":"[{\"name\":2}]"}], "[{"name":3},{"name":4}]"])");
    add("a number too large for a double", R"(a [{"name":1e999},{"name":1}] b [{"name":2}] c)");
    add("broken UTF-8 and lone surrogates", "[{\"name\":\"\xff\"},{\"name\":1}] [{\"name\":\"\\ud800\"}] "
                                            "[{\"name\":\"\xed\xa0\x80\"}] [{\"name\":0}]");
    add("control characters in strings", "[{\"name\":\"a\x01\"},{\"name\":1}] [{\"name\":\"\\u0001\"}]");
    add("numbers", "[{\"name\":-0},{\"name\":01}] [{\"name\":1.},{\"name\":2}] [{\"name\":-1.5E+3}]");
    add("white space inside", "x [ \n\t{ \"name\" : \"A\" } ,\r\n{\"name\":\"B\"} ] y [\n]");
    add("groups and templates",
        R"(x [{"name":"G","member_ids":[]}] [{"name":"T","body":""},{"fullName":"P"}])");
    add("generated", "");
}

// The scan gives what parsing at every "[" with the reader would give.
void TestImport::scan_agrees_with_the_reader() {
    QFETCH(QByteArray, text);
    std::vector<std::string> texts;
    if (text.isEmpty()) {
        std::mt19937 rng(20240501);
        for (int i = 0; i < 3000; ++i)
            texts.push_back(random_text(rng));
    } else {
        texts.push_back(bytes_of(text));
    }
    for (const std::string& t : texts) {
        // The scan may accept numbers that only the reader refuses; the
        // chosen list is parsed again, so those never reach the result.
        std::vector<std::pair<std::size_t, std::size_t>> scanned;
        for (const auto& hit : im::detail::scan_lists(t)) {
            try {
                const Json v = doc_schema::detail::parse_json(
                    std::string_view(t).substr(hit.start, hit.end - hit.start));
                QCOMPARE(v.size(), hit.count);
                scanned.emplace_back(hit.start, hit.count);
            } catch (const ContentError&) {
            }
        }
        std::vector<std::pair<std::size_t, std::size_t>> expected;
        for (const auto& [at, v] : reader_lists(t))
            expected.emplace_back(at, v.size());
        QVERIFY2(scanned == expected, t.c_str());

        const Json pick = reader_pick(t);
        if (!pick.is_null())
            QVERIFY2(im::extract_profiles(t) == pick, t.c_str());
    }
}

// ---- merging -------------------------------------------------------------------

void TestImport::merge_data() {
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("incoming");
    QTest::addColumn<QString>("conflict");
    QTest::addColumn<QString>("counts"); // added, updated, skipped
    QTest::addColumn<QString>("conflicting_with");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("replaced"); // stored ids replaced, with what of theirs becomes empty
    QTest::addColumn<QString>("kept");     // stored ids kept although the incoming record differs

    auto row = [](const char* name, const Json& current, const Json& incoming, const char* mode,
                  const char* counts, const char* with, const Json& result, const QString& replaced = {},
                  const char* kept = "") {
        QTest::addRow("%s", name) << dumpq(current) << dumpq(incoming) << QString::fromUtf8(mode)
                                  << QString::fromUtf8(counts) << QString::fromUtf8(with) << dumpq(result)
                                  << replaced << QString::fromUtf8(kept);
    };
    const Json alice = list_of({P("p1", "Alice"), P("p2", "Bob")});
    for (const char* mode : {"skip", "overwrite", "add"}) {
        const std::string m(mode);
        const bool overwrite = m == "overwrite";
        row(("same id, same content: " + m).c_str(), alice, list_of({P("p1", "Alice")}), mode, "0,0,1", "",
            alice);
        // An older copy of a person never undoes later edits, unless asked.
        row(("same id, other content: " + m).c_str(), alice, list_of({P("p1", "Alice", "new")}), mode,
            overwrite ? "0,1,0" : "0,0,1", "",
            overwrite ? list_of({P("p1", "Alice", "new"), P("p2", "Bob")}) : alice,
            overwrite ? u"p1[]"_s : QString(), overwrite ? "" : "p1");
        row(("same id under another name, no name test: " + m).c_str(), alice, list_of({P("p2", "Alice")}),
            mode, overwrite ? "0,1,0" : "0,0,1", "",
            overwrite ? list_of({P("p1", "Alice"), P("p2", "Alice")}) : alice,
            overwrite ? u"p2[]"_s : QString(), overwrite ? "" : "p2");
        row(("two new people of one name: " + m).c_str(), alice,
            list_of({P("n1", "Carol"), P("n2", "ｃａｒｏｌ")}), mode, "2,0,0", "",
            list_of({P("p1", "Alice"), P("p2", "Bob"), P("n1", "Carol"), P("n2", "ｃａｒｏｌ")}));
        row(("nameless never conflicts: " + m).c_str(), list_of({P("p1", "", "a")}),
            list_of({P("n1", "", "a")}), mode, "1,0,0", "", list_of({P("p1", "", "a"), P("n1", "", "a")}));
    }
    row("same content in another key order",
        list_of({with(P("p1", "A"), {{"a", 1}, {"b", {{"x", 1}, {"y", 2}}}})}),
        list_of({with(P("p1", "A"), {{"b", {{"y", 2}, {"x", 1}}}, {"a", 1}})}), "skip", "0,0,1", "",
        list_of({with(P("p1", "A"), {{"a", 1}, {"b", {{"x", 1}, {"y", 2}}}})}));

    const Json three = list_of({P("p1", "山田 太郎"), P("p2", "Bob Smith"), P("p3", "ＡＢＣ")});
    row("spaces differ, skip", three, list_of({P("n1", "山田　太郎", "x")}), "skip", "0,0,1", "p1", three);
    row("spaces differ, overwrite", three, list_of({P("n1", "山田　太郎", "x")}), "overwrite", "0,1,0", "p1",
        list_of({P("p1", "山田　太郎", "x"), P("p2", "Bob Smith"), P("p3", "ＡＢＣ")}), u"p1[]"_s);
    row("spaces differ, add", three, list_of({P("n1", "山田　太郎", "x")}), "add", "1,0,0", "p1",
        list_of({P("p1", "山田 太郎"), P("p2", "Bob Smith"), P("p3", "ＡＢＣ"), P("n1", "山田　太郎", "x")}));
    row("letter case differs, overwrite keeps id and position", three, list_of({P("n1", "BOBSMITH", "y")}),
        "overwrite", "0,1,0", "p2",
        list_of({P("p1", "山田 太郎"), P("p2", "BOBSMITH", "y"), P("p3", "ＡＢＣ")}), u"p2[]"_s);
    row("full-width letters, skip", three, list_of({P("n1", "abc")}), "skip", "0,0,1", "p3", three);
    row("full-width letters, add", three, list_of({P("n1", "abc")}), "add", "1,0,0", "p3",
        list_of({P("p1", "山田 太郎"), P("p2", "Bob Smith"), P("p3", "ＡＢＣ"), P("n1", "abc")}));
    row("any other mode acts as add", three, list_of({P("n1", "abc")}), "merge-please", "1,0,0", "p3",
        list_of({P("p1", "山田 太郎"), P("p2", "Bob Smith"), P("p3", "ＡＢＣ"), P("n1", "abc")}));
    row("of stored people of one name, the first", list_of({P("p1", "Ann"), P("p2", "ann")}),
        list_of({P("n1", "ANN", "z"), P("n2", "Ann")}), "overwrite", "0,2,0", "p1,p1",
        list_of({P("p1", "Ann"), P("p2", "ann")}), u"p1[]"_s);

    // What an overwrite empties is named before it happens.
    const Json full = with(P("p1", "Ann", "あん"), {{"memo", "よく話す"}, {"empty", ""}});
    Json rich = full;
    rich["xUrl"] = "https://x.com/ann";
    rich["streamUrl"] = "https://www.youtube.com/@ann";
    rich["otherLinks"] = J(R"([{"label":"Twitch","url":"https://twitch.tv/ann"},)"
                           R"({"label":"ブログ","url":"https://ann.example"}])");
    Json bare = P("p1", "Ann");
    bare["otherLinks"] = J(R"([{"label":"blog","url":"https://ann.example"}])");
    // Own keys that the incoming record does not have stay; one it has
    // empty is emptied.
    const Json bare_kept = with(bare, {{"memo", "よく話す"}, {"empty", ""}});
    row("overwrite by id names what becomes empty", list_of({rich}), list_of({bare}), "overwrite", "0,1,0",
        "", list_of({bare_kept}), u"p1[ニックネーム,配信アカウントのリンク,X のリンク,「Twitch」のリンク]"_s);
    Json by_name = bare;
    by_name["id"] = "n1";
    row("overwrite by name names it too", list_of({rich}), list_of({by_name}), "overwrite", "0,1,0", "p1",
        list_of({bare_kept}), u"p1[ニックネーム,配信アカウントのリンク,X のリンク,「Twitch」のリンク]"_s);
    row("an own key given empty is emptied", list_of({rich}), list_of({with(by_name, {{"memo", ""}})}),
        "overwrite", "0,1,0", "p1", list_of({with(bare, {{"memo", ""}, {"empty", ""}})}),
        u"p1[ニックネーム,配信アカウントのリンク,X のリンク,「Twitch」のリンク,「memo」の項目]"_s);
    row("the same kept in skip mode", list_of({rich}), list_of({bare}), "skip", "0,0,1", "", list_of({rich}),
        {}, "p1");
    row("names are matched against stored people only", list_of({P("p1", "Ann")}),
        list_of({P("n1", "Zed"), P("n2", "zed"), P("n3", "ann")}), "skip", "2,0,1", "p1",
        list_of({P("p1", "Ann"), P("n1", "Zed"), P("n2", "zed")}));
}

void TestImport::merge() {
    QFETCH(QString, current);
    QFETCH(QString, incoming);
    QFETCH(QString, conflict);
    QFETCH(QString, counts);
    QFETCH(QString, conflicting_with);
    QFETCH(QString, result);

    store::save_doc(Json{{"profiles", J(current)}});
    const auto r = mf::test::imported(mf::test::Apply::Save, [&](const mf::document::Snapshot& held) {
        return import_data::import_profiles(held, J(incoming), import_data::ImportMode::Merge,
                                            mf::import_data::name_conflict_of(us(conflict)));
    });
    QVERIFY2(r.ok(), r.summary().c_str());
    QCOMPARE(r.total, static_cast<long long>(J(incoming).size()));
    QCOMPARE(QStringLiteral("%1,%2,%3").arg(r.added).arg(r.updated).arg(r.skipped), counts);
    QStringList with;
    for (const auto& [in, existing] : r.conflicts) {
        QVERIFY(im::detail::name_key(in) == im::detail::name_key(existing));
        with << qs(existing["id"].get<std::string>());
    }
    QCOMPARE(with.join(u','), conflicting_with);
    QCOMPARE(dumpq(r.profiles), result);
    QCOMPARE(dumpq(store::load_doc()["profiles"]), result);

    QFETCH(QString, replaced);
    QFETCH(QString, kept);
    QStringList told;
    for (const auto& rep : r.replaced) {
        QStringList gone;
        for (const std::string& e : rep.emptied)
            gone << qs(e);
        told << qs(rep.stored["id"].get<std::string>()) + u'[' + gone.join(u',') + u']';
        QCOMPARE(rep.incoming["id"], rep.stored["id"]); // the stored id stays
    }
    QCOMPARE(told.join(u' '), replaced);
    QStringList kept_ids;
    for (const auto& [in, stored] : r.kept) {
        QCOMPARE(in["id"], stored["id"]);
        kept_ids << qs(stored["id"].get<std::string>());
    }
    QCOMPARE(kept_ids.join(u','), kept);
}

void TestImport::document_parts_data() {
    QTest::addColumn<QString>("incoming");
    QTest::addColumn<QString>("conflict");
    QTest::addColumn<bool>("fresh"); // the stored Document has no settings or history of its own
    QTest::addColumn<QString>("groups");
    QTest::addColumn<QString>("templates");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("history");
    QTest::addColumn<QString>("restored"); // the summary's last part

    const Json current_groups = J(R"([{"id":"g1","name":"A組","member_ids":["p1"]}])");
    const Json current_templates = J(
        R"([{"id":"t1","name":"型","header":"","block":"{fullName}","footer":"","link_format":"{label}: {url}"}])");
    const Json current_settings = J(R"({"activeTemplateId":"t1","sortMode":"recent","own":1})");
    auto at = [](int day) {
        return "2024-05-" + QStringLiteral("%1").arg(day, 2, 10, QLatin1Char('0')).toStdString() +
               "T10:00:00";
    };
    Json current_history = Json::array();
    for (int d : {1, 3})
        current_history.push_back(history_entry(at(d), "text " + std::to_string(d)));

    Json incoming = Json::object();
    incoming["profiles"] = list_of({P("p1", "A")});
    incoming["groups"] =
        J(R"([{"id":"g1","name":"違う","member_ids":["p9"]},{"id":"g2","name":"B組","member_ids":["p1"]}])");
    incoming["templates"] =
        J(R"([{"id":"t1","name":"別","block":"x"},{"id":"t2","name":"新","block":"{nickname}"}])");
    incoming["settings"] = J(R"({"sortMode":"created"})");
    incoming["history"] = Json::array({history_entry(at(2), "text 2"), history_entry(at(1), "text 1")});
    const Json norm_templates = doc_schema::norm_templates(incoming["templates"]);
    const Json g2 = incoming["groups"][1];
    const Json groups = Json::array({current_groups[0], g2});
    const Json templates = Json::array({current_templates[0], norm_templates[1]});

    for (const char* mode : {"skip", "add"})
        QTest::addRow("a Document keeps what is stored under its ids: %s", mode)
            << dumpq(incoming) << mode << false << dumpq(groups) << dumpq(templates)
            << dumpq(current_settings) << dumpq(current_history)
            << u"組み合わせ 1 件・書式 1 件も戻しました"_s;
    QTest::addRow("overwrite replaces records of the same id")
        << dumpq(incoming) << "overwrite" << false << dumpq(incoming["groups"]) << dumpq(norm_templates)
        << dumpq(current_settings) << dumpq(current_history) << u"組み合わせ 2 件・書式 2 件も戻しました"_s;

    Json settings = doc_schema::default_settings();
    settings["sortMode"] = "created";
    const Json sorted_history = Json::array({incoming["history"][1], incoming["history"][0]});
    QTest::addRow("settings and history come into a Document without its own")
        << dumpq(incoming) << "skip" << true << dumpq(groups) << dumpq(templates) << dumpq(settings)
        << dumpq(sorted_history) << u"組み合わせ 1 件・書式 1 件・履歴 2 件・設定も戻しました"_s;

    QTest::addRow("a bare list brings only profiles")
        << dumpq(incoming["profiles"]) << "overwrite" << false << dumpq(current_groups)
        << dumpq(current_templates) << dumpq(current_settings) << dumpq(current_history) << "";

    Json long_history = incoming;
    long_history.erase("settings");
    long_history["history"] = Json::array();
    for (int d = 4; d < 4 + 60; ++d)
        long_history["history"].push_back(
            history_entry("2024-06-" + std::to_string(100 + d), "n" + std::to_string(d)));
    QTest::addRow("without settings, a long history keeps the last 50")
        << dumpq(long_history) << "skip" << true << dumpq(groups) << dumpq(templates)
        << dumpq(doc_schema::default_settings()) << dumpq(doc_schema::norm_history(long_history["history"]))
        << u"組み合わせ 1 件・書式 1 件・履歴 50 件も戻しました"_s;

    // People found under a stored name take the group's places of the
    // incoming ones; ids of nobody stay, as every group keeps them.
    Json by_name = Json::object();
    by_name["profiles"] = list_of({P("n1", "ａ"), P("n2", "Z")});
    by_name["groups"] = J(R"([{"id":"g2","name":"B組","member_ids":["n1","p1","n2","p404"]}])");
    for (const char* mode : {"skip", "overwrite", "add"}) {
        const bool added = std::string_view(mode) == "add";
        QTest::addRow("a group follows people found by name: %s", mode)
            << dumpq(by_name) << mode << false
            << dumpq(Json::array(
                   {current_groups[0],
                    {{"id", "g2"},
                     {"name", "B組"},
                     {"member_ids", added ? Json{"n1", "p1", "n2", "p404"} : Json{"p1", "n2", "p404"}}}}))
            << dumpq(current_templates) << dumpq(current_settings) << dumpq(current_history)
            << u"組み合わせ 1 件も戻しました"_s;
    }

    // The built-ins come with the program, never from a file.
    Json builtins = incoming;
    builtins["templates"] = J(
        R"([{"id":"builtin.standard","name":"標準","block":"x"},{"id":"t2","name":"新","block":"{nickname}"}])");
    QTest::addRow("a built-in template is not taken as the user's own")
        << dumpq(builtins) << "overwrite" << false << dumpq(incoming["groups"]) << dumpq(templates)
        << dumpq(current_settings) << dumpq(current_history) << u"組み合わせ 2 件・書式 1 件も戻しました"_s;
}

void TestImport::document_parts() {
    QFETCH(QString, incoming);
    QFETCH(QString, conflict);
    QFETCH(bool, fresh);
    QFETCH(QString, groups);
    QFETCH(QString, templates);
    QFETCH(QString, settings);
    QFETCH(QString, history);
    QFETCH(QString, restored);

    Json doc = doc_schema::blank_doc();
    doc["profiles"] = list_of({P("p1", "A")});
    doc["groups"] = J(R"([{"id":"g1","name":"A組","member_ids":["p1"]}])");
    doc["templates"] = J(
        R"([{"id":"t1","name":"型","header":"","block":"{fullName}","footer":"","link_format":"{label}: {url}"}])");
    if (!fresh) {
        doc["settings"] = J(R"({"activeTemplateId":"t1","sortMode":"recent","own":1})");
        doc["history"] = Json::array(
            {history_entry("2024-05-01T10:00:00", "text 1"), history_entry("2024-05-03T10:00:00", "text 3")});
    }
    doc["custom"] = "kept";
    store::save_doc(doc);
    const std::string before = get(in("data.json"));

    // The preview tells what the import then does, and writes nothing.
    const auto preview =
        mf::test::imported(mf::test::Apply::Preview, [&](const mf::document::Snapshot& held) {
            return import_data::import_doc_obj(held, J(incoming), import_data::ImportMode::Merge,
                                               mf::import_data::name_conflict_of(us(conflict)));
        });
    QCOMPARE(get(in("data.json")), before);
    const auto r = mf::test::imported(mf::test::Apply::Save, [&](const mf::document::Snapshot& held) {
        return import_data::import_doc_obj(held, J(incoming), import_data::ImportMode::Merge,
                                           mf::import_data::name_conflict_of(us(conflict)));
    });
    QVERIFY2(r.ok(), r.summary().c_str());
    QCOMPARE(qs(r.restored_text()), restored);
    QCOMPARE(qs(preview.summary()), qs(r.summary()));
    QVERIFY(restored.isEmpty() || qs(r.summary()).endsWith(u" / "_s + restored));

    const Json after = store::load_doc();
    QCOMPARE(dumpq(after["groups"]), groups);
    QCOMPARE(dumpq(after["templates"]), templates);
    QCOMPARE(dumpq(after["settings"]), settings);
    QCOMPARE(dumpq(after["history"]), history);
    QCOMPARE(after["custom"], Json("kept"));
    QCOMPARE(r.groups.count() + r.templates.count(),
             static_cast<long long>(after["groups"].size() + after["templates"].size()) - 2 +
                 static_cast<long long>(r.groups.replaced.size() + r.templates.replaced.size()));
}

// A broken part of a backup costs only that part: the people come, the
// stored groups and templates stay, and the preview says what was passed over.
void TestImport::broken_document_parts_data() {
    QTest::addColumn<QString>("parts");
    QTest::addColumn<QStringList>("warnings");
    QTest::addRow("not lists") << R"("groups": "oops", "templates": {"id": "t9"})"
                               << QStringList{u"組み合わせの欄が読めないので飛ばしました"_s,
                                              u"書式の欄が読めないので飛ばしました"_s};
    QTest::addRow("entries of the wrong kind")
        << R"("groups": [1, "g", null, {"id": "g9", "name": "", "member_ids": []}],)"
           R"( "templates": [[], {"id": "t9", "name": "本文なし"}, {"id": "t8", "block": 5}])"
        << QStringList{u"使えない組み合わせを 4 件飛ばしました"_s, u"使えない書式を 2 件飛ばしました"_s};
}

void TestImport::broken_document_parts() {
    QFETCH(QString, parts);
    QFETCH(QStringList, warnings);
    Json doc = doc_schema::blank_doc();
    doc["profiles"] = list_of({P("p1", "A")});
    doc["groups"] = J(R"([{"id":"g1","name":"A組","member_ids":["p1"]}])");
    store::save_doc(doc);

    const std::string text = R"({"profiles": [{"id": "p2", "fullName": "B"}], )" + us(parts) + "}";
    const auto r = mf::test::imported(mf::test::Apply::Save, [&](const mf::document::Snapshot& held) {
        return import_data::import_json(held, text, import_data::ImportMode::Merge,
                                        import_data::NameConflict::Overwrite);
    });
    QVERIFY2(r.ok(), r.summary().c_str());
    QStringList told;
    for (const std::string& w : r.warnings)
        told << qs(w);
    QCOMPARE(told, warnings);
    QCOMPARE(r.added, 1LL);
    QVERIFY(qs(r.summary()).contains(u"補正 2 件"_s));
    const Json after = store::load_doc();
    QCOMPARE(after["profiles"].size(), std::size_t(2));
    QCOMPARE(dumpq(after["groups"]), dumpq(doc["groups"]));
    // The one usable template of the second row comes; nothing else does.
    QCOMPARE(after["templates"].size(), std::size_t(parts.contains(u"t8"_s) ? 1 : 0));
}

// Moving to a new computer: the full backup brings back everything it holds.
void TestImport::whole_backup_restores_into_an_empty_folder() {
    Json doc = doc_schema::blank_doc();
    for (int i = 1; i <= 13; ++i)
        doc["profiles"].push_back(P("p" + std::to_string(i), "人" + std::to_string(i)));
    doc["groups"] = J(R"([{"id":"g1","name":"木曜","member_ids":["p1","p2"]},)"
                      R"({"id":"g2","name":"週末","member_ids":["p3"]}])");
    doc["templates"] = J(
        R"([{"id":"t1","name":"自分用","header":"","block":"{fullName}","footer":"","link_format":"{label}: {url}"}])");
    doc["settings"] = J(R"({"activeTemplateId":"t1","sortMode":"created"})");
    doc["history"] = Json::array({history_entry("2024-05-01T10:00:00", "コラボ")});
    store::save_doc(doc);
    const std::string backup = export_data::export_json(mf::document::Snapshot::of(store::load_doc()));

    f_.emplace(calendar::LocalTime{2024, 6, 1, 8, 0, 0}); // the new computer
    const auto found = im::whole_document(backup);
    QVERIFY(found.has_value());
    QCOMPARE(dumpq(im::extract_profiles(backup)), dumpq(doc["profiles"]));
    const auto r = mf::test::imported(mf::test::Apply::Save, [&](const mf::document::Snapshot& held) {
        return import_data::import_doc_obj(held, *found);
    });
    QVERIFY2(r.ok(), r.summary().c_str());
    QCOMPARE(
        qs(r.summary()),
        u"13 件を読み取りました / 新規 13 件 / 上書き 0 件 / 組み合わせ 2 件・書式 1 件・履歴 1 件・設定も戻しました"_s);
    Json after = store::load_doc();
    after["savedAt"] = "";
    QCOMPARE(dumpq(after), dumpq(doc_schema::normalize_doc(doc)));

    // Only a Document as a whole counts; a bare list or CSV does not.
    QVERIFY(!im::whole_document(dumpq(doc["profiles"]).toStdString()));
    QVERIFY(!im::whole_document("fullName\r\nA\r\n"));
    QVERIFY(!im::whole_document("前置き " + backup));
}

// A CSV with an empty X column empties the X link in mode "overwrite", and
// the preview names it; the nickname, which the table has no column for,
// stays.
void TestImport::csv_overwrite_names_what_goes() {
    Json ann = P("p1", "Ann", "あん");
    ann["xUrl"] = "https://x.com/ann";
    store::save_doc(Json{{"profiles", list_of({ann, P("p2", "Bob")})}});
    const std::string before = get(in("data.json"));
    const std::string csv = "fullName,streamUrl,xUrl\r\nAnn,https://www.youtube.com/@ann,\r\nBob,,\r\n";

    const auto skip = mf::test::imported(mf::test::Apply::Preview, [&](const mf::document::Snapshot& held) {
        return import_data::import_csv(held, csv, import_data::ImportMode::Merge,
                                       import_data::NameConflict::Skip);
    });
    QVERIFY(skip.replaced.empty());
    QCOMPARE(skip.skipped, 2LL);

    const auto preview =
        mf::test::imported(mf::test::Apply::Preview, [&](const mf::document::Snapshot& held) {
            return import_data::import_csv(held, csv, import_data::ImportMode::Merge,
                                           import_data::NameConflict::Overwrite);
        });
    QCOMPARE(get(in("data.json")), before);
    QCOMPARE(preview.replaced.size(), std::size_t(2));
    QCOMPARE(preview.replaced[0].stored, ann);
    QCOMPARE(preview.replaced[0].emptied, (std::vector<std::string>{"X のリンク"}));
    QVERIFY(preview.replaced[1].emptied.empty()); // Bob had nothing more to lose

    const auto applied = mf::test::imported(mf::test::Apply::Save, [&](const mf::document::Snapshot& held) {
        return import_data::import_csv(held, csv, import_data::ImportMode::Merge,
                                       import_data::NameConflict::Overwrite);
    });
    QCOMPARE(applied.updated, 2LL);
    const Json stored = store::load_doc()["profiles"];
    QCOMPARE(stored[0]["id"], Json("p1"));
    QCOMPARE(stored[0]["xUrl"], Json(""));
    QCOMPARE(stored[0]["nickname"], Json("あん"));
    QCOMPARE(stored[0]["streamUrl"], Json("https://www.youtube.com/@ann"));
}

// An overwrite takes what the file says of a person, even empty, and keeps
// what it does not say at all: a column the table lacks, a key the record
// lacks.
void TestImport::overwrite_keeps_what_the_file_does_not_say_data() {
    QTest::addColumn<bool>("csv");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("changed"); // keys of the stored record that change; null: removed
    QTest::addColumn<QString>("emptied");

    auto csv = [](const char* name, const char* text, const char* changed, const QString& emptied) {
        QTest::addRow("CSV: %s", name)
            << true << QString::fromUtf8(text) << QString::fromUtf8(changed) << emptied;
    };
    auto json = [](const char* name, const char* text, const char* changed, const QString& emptied) {
        QTest::addRow("JSON: %s", name)
            << false << QString::fromUtf8(text) << QString::fromUtf8(changed) << emptied;
    };
    csv("no nickname, X, link or extra columns",
        "fullName,streamUrl\r\nAnn,https://www.youtube.com/@ann2\r\n",
        R"({"streamUrl": "https://www.youtube.com/@ann2"})", {});
    csv("an empty X cell empties it", "fullName,xUrl\r\nAnn,\r\n", R"({"xUrl": ""})", u"X のリンク"_s);
    csv("an empty platform cell gives the default", "fullName,platform\r\nAnn,\r\n",
        R"({"platform": "YouTube"})", {});
    csv("empty link columns empty the links", "fullName,link1_label,link1_url\r\nAnn,,\r\n",
        R"({"otherLinks": []})", u"「ブログ」のリンク"_s);
    csv("the extra_json column holds every own key", "fullName,extra_json\r\nAnn,\r\n", R"({"memo": null})",
        u"「memo」の項目"_s);
    csv("a reading column under another name", "fullName,ふりがな\r\nAnn,あんな\r\n",
        R"({"reading": "あんな"})", {});
    json("a key it lacks stays", R"([{"fullName": "Ann", "nickname": "アン"}])", R"({"nickname": "アン"})",
         {});
    json("an empty value replaces", R"([{"fullName": "Ann", "streamUrl": "", "memo": ""}])",
         R"({"streamUrl": "", "memo": ""})", u"配信アカウントのリンク,「memo」の項目"_s);
    json("an empty list of links empties them", R"([{"fullName": "Ann", "otherLinks": []}])",
         R"({"otherLinks": []})", u"「ブログ」のリンク"_s);
    json("links under their older name",
         R"([{"fullName": "Ann", "links": [{"label": "note", "url": "https://note.com/ann"}]}])",
         R"({"otherLinks": [{"label": "note", "url": "https://note.com/ann"}]})", u"「ブログ」のリンク"_s);
    json("an alias counts as its field", R"([{"name": "Ann", "twitter": ""}])",
         R"({"xUrl": "", "name": "Ann", "twitter": ""})", u"X のリンク"_s);
    json("a reading alias counts as the reading", R"([{"fullName": "Ann", "furigana": "あんな"}])",
         R"({"reading": "あんな", "furigana": "あんな"})", {});
    json("by id, without a name: the name stays", R"([{"id": "p1", "xUrl": "https://x.com/ann2"}])",
         R"({"xUrl": "https://x.com/ann2"})", {});
}

void TestImport::overwrite_keeps_what_the_file_does_not_say() {
    QFETCH(bool, csv);
    QFETCH(QString, content);
    QFETCH(QString, changed);
    QFETCH(QString, emptied);

    const Json ann = J(R"({"id": "p1", "fullName": "Ann", "nickname": "あん", "platform": "Twitch",
        "streamUrl": "https://www.twitch.tv/ann", "xUrl": "https://x.com/ann",
        "otherLinks": [{"label": "ブログ", "url": "https://ann.example"}], "reading": "あん", "memo": "よく話す"})");
    store::save_doc(Json{{"profiles", list_of({ann, P("p2", "Bob")})}});
    QCOMPARE(dumpq(store::load_doc()["profiles"][0]), dumpq(ann));

    const auto r = mf::test::imported(mf::test::Apply::Save, [&](const mf::document::Snapshot& held) {
        const std::string text = us(content);
        return csv ? import_data::import_csv(held, text, import_data::ImportMode::Merge,
                                             import_data::NameConflict::Overwrite)
                   : import_data::import_json(held, text, import_data::ImportMode::Merge,
                                              import_data::NameConflict::Overwrite);
    });
    QVERIFY2(r.ok(), r.summary().c_str());
    QCOMPARE(r.updated, 1LL);
    Json expected = ann;
    const Json patch = J(changed);
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        if (it->is_null())
            expected.erase(it.key());
        else
            expected[it.key()] = *it;
    }
    const Json stored = store::load_doc()["profiles"];
    QCOMPARE(dumpq(stored[0]), dumpq(expected));
    QCOMPARE(dumpq(stored[1]), dumpq(P("p2", "Bob")));
    QCOMPARE(r.replaced.size(), std::size_t(1));
    QStringList gone;
    for (const std::string& e : r.replaced[0].emptied)
        gone << qs(e);
    QCOMPARE(gone.join(u','), emptied);
}

void TestImport::replace_mode() {
    Json doc = doc_schema::blank_doc();
    doc["profiles"] = list_of({P("p1", "A"), P("p2", "B")});
    doc["groups"] = J(R"([{"id":"g1","name":"A組","member_ids":["p1"]}])");
    doc["settings"]["sortMode"] = "recent";
    doc["history"] = Json::array({history_entry("2024-05-01T10:00:00", "old")});
    doc["custom"] = "dropped";
    store::save_doc(doc);

    Json incoming = Json::object();
    incoming["profiles"] = list_of({P("p2", "B"), P("n1", "C")});
    incoming["groups"] = J(R"([{"id":"g1","name":"新","member_ids":["n1"]}])");
    incoming["history"] = Json::array({history_entry("2024-05-02T10:00:00", "new")});
    const auto r = mf::test::imported(mf::test::Apply::Save, [&](const mf::document::Snapshot& held) {
        return import_data::import_doc_obj(held, incoming, import_data::ImportMode::Replace,
                                           import_data::NameConflict::Skip);
    });
    QCOMPARE(r.total, 2LL);
    QCOMPARE(r.added, 2LL);
    QCOMPARE(r.skipped + r.updated, 0LL);

    Json expected = doc_schema::blank_doc();
    expected["profiles"] = incoming["profiles"];
    expected["groups"] = incoming["groups"];
    expected["history"] = incoming["history"];
    QCOMPARE(dumpq(store::load_doc()), dumpq(expected));
}

void TestImport::summary_data() {
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("updated");
    QTest::addColumn<int>("skipped");
    QTest::addColumn<int>("warnings");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("summary");
    QTest::addRow("three new people")
        << 3 << 3 << 0 << 0 << 0 << "" << u"3 件を読み取りました / 新規 3 件 / 上書き 0 件"_s;
    QTest::addRow("skipped and repaired")
        << 4 << 1 << 1 << 2 << 2 << ""
        << u"4 件を読み取りました / 新規 1 件 / 上書き 1 件 / 同名のため見送り 2 件 / 補正 2 件"_s;
    QTest::addRow("repaired only") << 0 << 0 << 0 << 0 << 1 << ""
                                   << u"0 件を読み取りました / 新規 0 件 / 上書き 0 件 / 補正 1 件"_s;
    QTest::addRow("an error") << 0 << 0 << 0 << 0 << 0 << u"中身が空です"_s
                              << u"取り込めませんでした: 中身が空です"_s;
}

void TestImport::summary() {
    QFETCH(int, total);
    QFETCH(int, added);
    QFETCH(int, updated);
    QFETCH(int, skipped);
    QFETCH(int, warnings);
    QFETCH(QString, error);
    QFETCH(QString, summary);
    im::ImportResult r;
    r.total = total;
    r.added = added;
    r.updated = updated;
    r.skipped = skipped;
    r.warnings.assign(static_cast<std::size_t>(warnings), "w");
    if (!error.isEmpty())
        r.error = us(error);
    QCOMPARE(r.ok(), error.isEmpty());
    QCOMPARE(qs(r.summary()), summary);

    if (total == 3) { // the same from a real import
        const auto real =
            mf::test::imported(mf::test::Apply::Preview, [&](const mf::document::Snapshot& held) {
                return import_data::import_profiles(held, list_of({P("a", "A"), P("b", "B"), P("c", "C")}),
                                                    import_data::ImportMode::Merge,
                                                    import_data::NameConflict::Skip);
            });
        QCOMPARE(qs(real.summary()), summary);
    }
}

// ---- files, bad input and what stays on disk ------------------------------------

void TestImport::import_file_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("error");
    QTest::addRow("a .CSV holding JSON is read as CSV")
        << "data.CSV" << QByteArray(R"([{"fullName":"A"},{"fullName":"B"}])") << 0
        << u"データの行がありません（見出し行だけのようです）"_s;
    QTest::addRow("a .txt beginning with { is JSON")
        << "backup.txt" << QByteArray(R"({"profiles":[{"fullName":"A"},{"fullName":"B"}]})") << 2 << "";
    QTest::addRow("byte order mark and spaces before [ : JSON")
        << "data.json" << QByteArray("\xEF\xBB\xBF \r\n\t[{\"fullName\":\"A\"}]") << 1 << "";
    QTest::addRow("a quotation mark first: JSON inside a JSON string")
        << "old.dat" << QByteArray(R"("[{\"fullName\":\"A\"},{\"fullName\":\"B\"},{\"fullName\":\"C\"}]")")
        << 3 << "";
    QTest::addRow("an older file under the old key as a JSON string")
        << "old.json" << QByteArray(R"({"collabProfiles.v2":"[{\"name\":\"A\"},{\"name\":\"B\"}]"})") << 2
        << "";
    QTest::addRow("a letter first: CSV")
        << "list.txt" << QByteArray("fullName,nickname\r\nA,a\r\nB,b\r\n") << 2 << "";
    QTest::addRow("a CSV in code page 932")
        << "sjis.csv" << QByteArray("fullName\r\n\x8e\x52\x93\x63\r\n") << 1 << "";
    QTest::addRow("a file that is not there")
        << "missing.json" << QByteArray() << 0 << u"ファイルを開けません（"_s;
}

void TestImport::import_file() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(int, total);
    QFETCH(QString, error);
    const Path path = in(us(name));
    if (!content.isEmpty())
        put(path, bytes_of(content));
    const auto r = mf::test::imported(mf::test::Apply::Preview, [&](const mf::document::Snapshot& held) {
        return import_data::import_any_file(held, path, import_data::ImportMode::Merge,
                                            import_data::NameConflict::Skip);
    });
    if (error.isEmpty()) {
        QVERIFY2(r.ok(), r.summary().c_str());
    } else {
        QVERIFY(!r.ok());
        QVERIFY2(qs(*r.error).startsWith(error), r.error->c_str());
    }
    QCOMPARE(r.total, static_cast<long long>(total));
    if (name == u"sjis.csv")
        QCOMPARE(qs(r.profiles[0]["fullName"].get<std::string>()), u"山田"_s);
}

void TestImport::bad_input_changes_nothing_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error"); // the beginning of the error text
    QTest::addRow("JSON: empty") << "json" << QByteArray(" \r\n")
                                 << u"JSON として読めません（中身が空です）"_s;
    QTest::addRow("JSON: broken") << "json" << QByteArray("{\"profiles\": [") << u"JSON として読めません（"_s;
    QTest::addRow("JSON: too deep") << "json" << QByteArray(600, '[')
                                    << u"JSON として読めません（1 行目 512 桁目あたり: 入れ子が深すぎます"_s;
    QTest::addRow("CSV: empty") << "csv" << QByteArray("") << u"中身が空です"_s;
    QTest::addRow("CSV: blank") << "csv" << QByteArray(" \r\n\xE3\x80\x80") << u"中身が空です"_s;
    QTest::addRow("CSV: header only")
        << "csv" << QByteArray("id,fullName\r\n") << u"データの行がありません（見出し行だけのようです）"_s;
    QTest::addRow("CSV: unclosed quotation mark")
        << "csv" << QByteArray("fullName\r\n\"A\r\nB\r\n")
        << u"CSV として読めません（2 行目で始まる引用符が閉じられていません）"_s;
    QTest::addRow("CSV: binary") << "csv" << QByteArray("GIF89a\0\0\x01", 9)
                                 << u"CSV として読めません（1 行目に NUL 文字があります"_s;
    QTest::addRow("CSV: huge field") << "csv" << QByteArray("fullName\n" + QByteArray(2 * 1048576, 'x'))
                                     << u"CSV として読めません（2 行目の項目が長すぎます"_s;
}

void TestImport::bad_input_changes_nothing() {
    QFETCH(QString, kind);
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    store::save_doc(Json{{"profiles", list_of({P("p1", "A")})}});
    store::save_doc(Json{{"profiles", list_of({P("p1", "A"), P("p2", "B")})}});
    const std::string before = get(in("data.json"));
    const auto files = names_in(f_->folder);

    const auto r = kind == u"json"
                       ? mf::test::imported(mf::test::Apply::Save,
                                            [&](const mf::document::Snapshot& held) {
                                                return import_data::import_json(held, bytes_of(text));
                                            })
                       : mf::test::imported(mf::test::Apply::Save, [&](const mf::document::Snapshot& held) {
                             return import_data::import_csv(held, bytes_of(text));
                         });
    QVERIFY(!r.ok());
    QVERIFY2(qs(*r.error).startsWith(error), r.error->c_str());
    QCOMPARE(qs(r.summary()), u"取り込めませんでした: "_s + qs(*r.error));
    QCOMPARE(r.total, 0LL);
    QCOMPARE(get(in("data.json")), before);
    QCOMPARE(names_in(f_->folder), files);
}

void TestImport::preview_changes_nothing_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("conflict");
    for (const char* mode : {"merge", "replace"})
        for (const auto& c : im::CONFLICT_MODES)
            QTest::addRow("%s, %s", mode, std::string(c.key).c_str()) << QString::fromUtf8(mode) << qs(c.key);
}

void TestImport::preview_changes_nothing() {
    QFETCH(QString, mode);
    QFETCH(QString, conflict);
    store::save_doc(Json{{"profiles", list_of({P("p1", "Ann"), P("p2", "Bob")})}});
    const std::string before = get(in("data.json"));
    const auto files = names_in(f_->folder);

    const Json incoming = list_of({P("p1", "Ann", "x"), P("n1", "bob"), P("n2", "Cy")});
    const auto preview =
        mf::test::imported(mf::test::Apply::Preview, [&](const mf::document::Snapshot& held) {
            return import_data::import_profiles(held, incoming, mf::import_data::import_mode_of(us(mode)),
                                                mf::import_data::name_conflict_of(us(conflict)));
        });
    QVERIFY(preview.ok());
    QCOMPARE(get(in("data.json")), before);
    QCOMPARE(names_in(f_->folder), files);

    // The preview is exactly what the import then does.
    const auto applied = mf::test::imported(mf::test::Apply::Save, [&](const mf::document::Snapshot& held) {
        return import_data::import_profiles(held, incoming, mf::import_data::import_mode_of(us(mode)),
                                            mf::import_data::name_conflict_of(us(conflict)));
    });
    QCOMPARE(qs(applied.summary()), qs(preview.summary()));
    QCOMPARE(dumpq(applied.profiles), dumpq(preview.profiles));
    QCOMPARE(dumpq(store::load_doc()["profiles"]), dumpq(preview.profiles));
}

void TestImport::read_only_refuses_and_changes_nothing() {
    store::save_doc(Json{{"profiles", list_of({P("p1", "Ann"), P("p2", "Bob")})}});
    const std::string before = get(in("data.json"));
    const auto files = names_in(f_->folder);
    const Json incoming = list_of({P("n1", "Cy")});
    {
        FaultFs fs;
        fs.fail(FaultFs::Read, -1, "The process cannot access the file", "data.json");

        const auto preview =
            mf::test::imported(mf::test::Apply::Preview, [&](const mf::document::Snapshot& held) {
                return import_data::import_profiles(held, incoming, import_data::ImportMode::Merge,
                                                    import_data::NameConflict::Skip);
            });
        QVERIFY(store::is_readonly());
        QCOMPARE(dumpq(preview.profiles), dumpq(incoming)); // a blank start: only the incoming people

        QVERIFY_THROWS_EXCEPTION(
            SaveRefused, mf::test::imported(mf::test::Apply::Save, [&](const mf::document::Snapshot& held) {
                return import_data::import_profiles(held, incoming, import_data::ImportMode::Merge,
                                                    import_data::NameConflict::Skip);
            }));
        QVERIFY_THROWS_EXCEPTION(
            SaveRefused, mf::test::imported(mf::test::Apply::Save, [&](const mf::document::Snapshot& held) {
                return import_data::import_csv(held, "fullName\r\nCy\r\n");
            }));
        const std::string json = R"([{"fullName":"Cy"}])";
        QVERIFY_THROWS_EXCEPTION(
            SaveRefused, mf::test::imported(mf::test::Apply::Save, [&](const mf::document::Snapshot& held) {
                return import_data::import_json(held, json);
            }));
    }
    QCOMPARE(get(in("data.json")), before);
    QCOMPARE(names_in(f_->folder), files);
    QCOMPARE(dumpq(store::load_doc()["profiles"]), dumpq(list_of({P("p1", "Ann"), P("p2", "Bob")})));
}

QTEST_GUILESS_MAIN(TestImport)
#include "test_import.moc"
