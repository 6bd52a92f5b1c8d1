// Profile records, search, sort and duplicate detection.
#include "base/text.h"
#include "core/model.h"

#include <QtTest>

#include <map>

using mf::Json;
namespace model = mf::model;
using mf::text::qs;

namespace {
Json J(const char* s) {
    return Json::parse(s);
}
QString dumpq(const Json& j) {
    return qs(j.dump());
}
QStringList names_of(const Json& list) {
    QStringList out;
    for (const Json& p : list)
        out << qs(p.value("fullName", std::string()));
    return out;
}
} // namespace

class TestModel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void normalize_profile_data();
    void normalize_profile();
    void aliases_make_extra_keys();
    void links_data();
    void links();
    void normalize_profiles_data();
    void normalize_profiles();
    void hint_keys();
    void new_id_shape();
    void make_and_validate();
    void display_and_summary_data();
    void display_and_summary();
    void hostile_values();

    void search_data();
    void search();
    void nickname_exact();
    void sort_data();
    void sort();
    void reading_data();
    void reading();
    void duplicates_data();
    void duplicates();
    void duplicates_index_equals_scan();
    void profile_index_data();
    void profile_index();
    void profile_index_in_parts();
};

void TestModel::initTestCase() {
    // Link labels below come from the facade's own host table, so the
    // expectations hold with and without the platform component.
    model::set_components(nullptr, nullptr);
}

void TestModel::normalize_profile_data() {
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("expected");
    QTest::addRow("core keys in order, defaults")
        << R"({"fullName":" 山田\u3000太郎 ","id":"a"})"
        << R"({"id":"a","fullName":"山田　太郎","nickname":"","platform":"YouTube","streamUrl":"","xUrl":"","otherLinks":[]})";
    QTest::addRow("white space wins over later aliases")
        << R"({"id":"a","fullName":"   ","name":"A"})"
        << R"({"id":"a","fullName":"","nickname":"","platform":"YouTube","streamUrl":"","xUrl":"","otherLinks":[],"name":"A"})";
    QTest::addRow("zero and false count as empty")
        << R"({"id":"a","fullName":0,"name":"A","nickname":false,"nick":"N"})"
        << R"({"id":"a","fullName":"A","nickname":"N","platform":"YouTube","streamUrl":"","xUrl":"","otherLinks":[],"name":"A","nick":"N"})";
    QTest::addRow("dropped aliases are not kept")
        << R"({"id":"a","full_name":"F","stream_url":"S","x_url":"X","hiddenNickname":"H","links":["https://twitch.tv/a"]})"
        << R"({"id":"a","fullName":"F","nickname":"H","platform":"YouTube","streamUrl":"S","xUrl":"X","otherLinks":[{"label":"Twitch","url":"https://twitch.tv/a"}]})";
    QTest::addRow("japanese keys")
        << R"({"id":"a","名前":"佐藤","ニックネーム":"さっちゃん","配信サイト":"Twitch","配信URL":"U"})"
        << R"({"id":"a","fullName":"佐藤","nickname":"さっちゃん","platform":"Twitch","streamUrl":"U","xUrl":"","otherLinks":[],"名前":"佐藤","ニックネーム":"さっちゃん","配信サイト":"Twitch","配信URL":"U"})";
    QTest::addRow("numbers as text")
        << R"({"id":7,"fullName":1.5,"nickname":2.0,"platform":true})"
        << R"({"id":"7","fullName":"1.5","nickname":"2.0","platform":"True","streamUrl":"","xUrl":"","otherLinks":[]})";
    QTest::addRow("otherLinks null falls to links")
        << R"({"id":"a","fullName":"F","otherLinks":null,"links":{"BOOTH":"https://taro.booth.pm/"}})"
        << R"({"id":"a","fullName":"F","nickname":"","platform":"YouTube","streamUrl":"","xUrl":"","otherLinks":[{"label":"BOOTH","url":"https://taro.booth.pm/"}]})";
    QTest::addRow("line breaks become LF")
        << R"({"id":"a","fullName":"上\r\n中\r下\n","nickname":"\r\n","otherLinks":[{"label":"A\r\nB","url":"U"}]})"
        << R"({"id":"a","fullName":"上\n中\n下","nickname":"","platform":"YouTube","streamUrl":"","xUrl":"","otherLinks":[{"label":"A\nB","url":"U"}]})";
    // A stored record is kept as it is; one that only looks stored is repaired.
    QTest::addRow("stored record unchanged")
        << R"({"id":"a","fullName":"山田　太郎","nickname":"たろ","platform":"Twitch","streamUrl":"S","xUrl":"","otherLinks":[{"label":"L","url":"U"}],"memo":{"k":[1]}})"
        << R"({"id":"a","fullName":"山田　太郎","nickname":"たろ","platform":"Twitch","streamUrl":"S","xUrl":"","otherLinks":[{"label":"L","url":"U"}],"memo":{"k":[1]}})";
    QTest::addRow("stored shape, empty fields filled from aliases")
        << R"({"id":"a","fullName":"F","nickname":"","platform":"","streamUrl":"S","xUrl":"","otherLinks":[],"nick":"N","x_url":"X"})"
        << R"({"id":"a","fullName":"F","nickname":"N","platform":"YouTube","streamUrl":"S","xUrl":"X","otherLinks":[],"nick":"N"})";
    QTest::addRow("stored shape, texts and links repaired")
        << R"({"id":" a","fullName":"F\u3000","nickname":"\r\n","platform":"P","streamUrl":7,"xUrl":"","otherLinks":[{"label":"","url":"https://x.com/t"},{"url":"U","label":"L"},{"label":"L","url":"U","x":1}]})"
        << R"({"id":"a","fullName":"F","nickname":"","platform":"P","streamUrl":"7","xUrl":"","otherLinks":[{"label":"X","url":"https://x.com/t"},{"label":"L","url":"U"},{"label":"L","url":"U"}]})";
    QTest::addRow("stored shape, keys out of order")
        << R"({"fullName":"F","id":"a","nickname":"","platform":"P","streamUrl":"","xUrl":"","otherLinks":[]})"
        << R"({"id":"a","fullName":"F","nickname":"","platform":"P","streamUrl":"","xUrl":"","otherLinks":[]})";
    QTest::addRow("plain text is a name")
        << R"("鈴木 花子")"
        << R"({"id":"*","fullName":"鈴木 花子","nickname":"","platform":"YouTube","streamUrl":"","xUrl":"","otherLinks":[]})";
}

void TestModel::normalize_profile() {
    QFETCH(QString, raw);
    QFETCH(QString, expected);
    Json p = model::normalize_profile(Json::parse(mf::text::us(raw)));
    Json want = Json::parse(mf::text::us(expected));
    if (want["id"] == "*") {
        const std::string id = p["id"].get<std::string>();
        QVERIFY2(id.size() == 8 && id[0] == 'p', id.c_str());
        want["id"] = id;
    }
    QCOMPARE(dumpq(p), dumpq(want));
}

void TestModel::aliases_make_extra_keys() {
    Json p = model::normalize_profile(J(R"({"name":"山田 太郎","url":"U1","twitter":"U2"})"));
    QCOMPARE(p["fullName"], Json("山田 太郎"));
    QCOMPARE(p["streamUrl"], Json("U1"));
    QCOMPARE(p["xUrl"], Json("U2"));
    std::vector<std::string> keys;
    for (auto it = p.begin(); it != p.end(); ++it)
        keys.push_back(it.key());
    const std::vector<std::string> want = {"id",   "fullName",   "nickname", "platform", "streamUrl",
                                           "xUrl", "otherLinks", "name",     "url",      "twitter"};
    QVERIFY(keys == want);
    // An identifier in use is replaced, the original is only read.
    model::IdSet used{"a"};
    Json q = model::normalize_profile(J(R"({"id":"a","fullName":"x"})"), used);
    QVERIFY(q["id"] != "a");
    QCOMPARE(used.size(), std::size_t{1});
}

void TestModel::links_data() {
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("expected");
    QTest::addRow("map of label to url") << R"({"BOOTH":"https://taro.booth.pm/"})"
                                         << R"([{"label":"BOOTH","url":"https://taro.booth.pm/"}])";
    QTest::addRow("single unknown url") << R"("https://example.com/a")"
                                        << R"([{"label":"リンク","url":"https://example.com/a"}])";
    QTest::addRow("blank text") << R"("  ")"
                                << "[]";
    QTest::addRow("pairs, second named by service")
        << R"([["名前","https://example.com/"],["","https://www.twitch.tv/x"]])"
        << R"([{"label":"名前","url":"https://example.com/"},{"label":"Twitch","url":"https://www.twitch.tv/x"}])";
    QTest::addRow("link maps with other key names")
        << R"([{"title":"T","href":" https://a.example/ "},{"name":"","link":"https://x.com/t"},{"label":"no url"}])"
        << R"([{"label":"T","url":"https://a.example/"},{"label":"X","url":"https://x.com/t"}])";
    QTest::addRow("odd shapes") << R"([null, 0, [], ["only"], {"url":""}])"
                                << R"([{"label":"リンク","url":"0"},{"label":"リンク","url":"[\"only\"]"}])";
    QTest::addRow("number is not a list") << "42"
                                          << "[]";
}

void TestModel::links() {
    QFETCH(QString, raw);
    QFETCH(QString, expected);
    QCOMPARE(dumpq(model::normalize_links(Json::parse(mf::text::us(raw)))), expected);
}

void TestModel::normalize_profiles_data() {
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QStringList>("warnings");
    QTest::addRow("renumbered, blank id not counted")
        << R"([{"id":"a","fullName":"1"},{"id":"a","fullName":"2"},{"id":"","fullName":"3"}])"
        << QStringList{QStringLiteral("a"), QStringLiteral("*"), QStringLiteral("*")}
        << QStringList{QStringLiteral("ID が重なっていた 1 件に新しい ID を振り直しました")};
    QTest::addRow("empty record does not reserve its id")
        << R"([{"id":"a"},{"id":"a","fullName":"real"}])" << QStringList{QStringLiteral("a")}
        << QStringList{QStringLiteral("中身が空の行を 1 件飛ばしました")};
    QTest::addRow("platform only is empty, skipped before renumbered")
        << R"([{"platform":"Twitch"},null,{"id":"b","xUrl":"u"},{"id":"b","nickname":"n"}])"
        << QStringList{QStringLiteral("b"), QStringLiteral("*")}
        << QStringList{QStringLiteral("中身が空の行を 2 件飛ばしました"),
                       QStringLiteral("ID が重なっていた 1 件に新しい ID を振り直しました")};
    QTest::addRow("stored records with one id")
        << R"([{"id":"a","fullName":"1","nickname":"","platform":"P","streamUrl":"","xUrl":"","otherLinks":[]},
               {"id":"a","fullName":"2","nickname":"","platform":"P","streamUrl":"","xUrl":"","otherLinks":[]}])"
        << QStringList{QStringLiteral("a"), QStringLiteral("*")}
        << QStringList{QStringLiteral("ID が重なっていた 1 件に新しい ID を振り直しました")};
    QTest::addRow("not a list") << R"({"fullName":"x"})" << QStringList() << QStringList();
}

void TestModel::normalize_profiles() {
    QFETCH(QString, raw);
    QFETCH(QStringList, ids);
    QFETCH(QStringList, warnings);
    std::vector<std::string> w;
    Json list = model::normalize_profiles(Json::parse(mf::text::us(raw)), &w);
    QCOMPARE(list.size(), static_cast<std::size_t>(ids.size()));
    std::set<std::string> seen;
    for (int i = 0; i < ids.size(); ++i) {
        const std::string id = list[i]["id"].get<std::string>();
        if (ids[i] != QStringLiteral("*"))
            QCOMPARE(qs(id), ids[i]);
        QVERIFY(seen.insert(id).second);
    }
    QStringList got;
    for (const auto& s : w)
        got << qs(s);
    QCOMPARE(got, warnings);
}

void TestModel::hint_keys() {
    const auto& k = model::PROFILE_HINT_KEYS;
    QCOMPARE(k.size(), std::size_t{26});
    QCOMPARE(qs(k.front()), QStringLiteral("channel"));
    QCOMPARE(qs(k[16]), QStringLiteral("x_url"));
    QCOMPARE(qs(k[17]), QStringLiteral("なまえ"));
    QCOMPARE(qs(k[23]), QStringLiteral("配信サイト"));
    QCOMPARE(qs(k[24]), QStringLiteral("otherLinks"));
    QCOMPARE(qs(k[25]), QStringLiteral("links"));
}

void TestModel::new_id_shape() {
    model::IdSet used;
    for (int i = 0; i < 500; ++i) {
        const std::string id = model::new_id(used, "g");
        QCOMPARE(id.size(), std::size_t{8});
        QCOMPARE(id[0], 'g');
        for (char c : id.substr(1))
            QVERIFY(model::detail::ID_CHARS.find(c) != std::string_view::npos);
        QVERIFY(used.insert(id).second);
    }
}

void TestModel::make_and_validate() {
    Json p =
        model::make_profile(" 山田 ", "", " ", "twitch.tv/taro", "", J(R"([{"label":"","url":" "}])"), "");
    QCOMPARE(
        dumpq(p),
        QStringLiteral(
            R"({"id":"","fullName":"山田","nickname":"","platform":"YouTube","streamUrl":"https://twitch.tv/taro","xUrl":"","otherLinks":[]})"));
    QVERIFY(model::validate(p).empty());

    const Json noname = model::make_profile("\u3000");
    QCOMPARE(model::validate(noname), std::vector<std::string>{"フルネームは必須です"});
    const Json badlinks =
        J(R"({"fullName":"","otherLinks":[{"label":" ","url":"u"},{"label":"","url":"v"}]})");
    QCOMPARE(model::validate(badlinks),
             (std::vector<std::string>{"フルネームは必須です", "その他リンクにリンク名がありません"}));
}

void TestModel::display_and_summary_data() {
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("summary");
    QTest::addRow("full")
        << R"({"fullName":"山田","nickname":" タロウ ","platform":"YouTube","streamUrl":"","xUrl":"U","otherLinks":[{},{}]})"
        << QStringLiteral("山田") << QStringLiteral("［タロウ］  •  U  •  ＋2件"); // no stream link: no site
    QTest::addRow("name only") << R"({"fullName":"A","platform":"YouTube"})" << QStringLiteral("A")
                               << QStringLiteral("-");
    QTest::addRow("a stream link shows its site")
        << R"({"fullName":"A","platform":"YouTube","streamUrl":"S"})" << QStringLiteral("A")
        << QStringLiteral("YouTube  •  S");
    QTest::addRow("no name, no platform")
        << R"({"fullName":" ","platform":""})" << QStringLiteral("(名前なし)") << QStringLiteral("-");
    QTest::addRow("stream url before x url")
        << R"({"fullName":"A","platform":"Twitch","streamUrl":"S","xUrl":"X"})" << QStringLiteral("A")
        << QStringLiteral("Twitch  •  S");
}

void TestModel::display_and_summary() {
    QFETCH(QString, profile);
    QFETCH(QString, display);
    QFETCH(QString, summary);
    const Json p = Json::parse(mf::text::us(profile));
    QCOMPARE(qs(model::display_name(p)), display);
    QCOMPARE(qs(model::summary_line(p)), summary);
}

void TestModel::hostile_values() {
    // Nothing given to the normalisers throws; every result is usable.
    Json deep = Json::array();
    for (int i = 0; i < 200; ++i)
        deep = Json::array({deep});
    const std::string huge(1 << 20, 'a');
    const Json inputs = Json::array({nullptr, 1, -1.5, true, "x", Json::array(), Json::object(), deep,
                                     Json{{"fullName", deep}, {"otherLinks", deep}},
                                     Json{{"fullName", huge}, {"otherLinks", huge}},
                                     Json{{"id", Json::object()}, {"nickname", Json::array({1, 2})}}});
    for (const Json& raw : inputs) {
        std::vector<std::string> w;
        const Json list = model::normalize_profiles(Json::array({raw, raw}), &w);
        for (const Json& p : list) {
            QCOMPARE(p.begin().key(), std::string("id"));
            QVERIFY(!p["platform"].get<std::string>().empty());
            model::summary_line(p);
            model::validate(p);
        }
        model::normalize_profile(raw);
        model::normalize_links(raw);
        model::search(Json::array({raw}), "a");
        model::sorted_profiles(Json::array({raw}));
        model::duplicate_hits(raw, Json::array({raw, raw}));
    }
}

// ---- search, sort, duplicates ------------------------------------------

void TestModel::search_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("found");
    QTest::addRow("spaces only find nothing") << QStringLiteral(" \u3000 ") << QStringList();
    QTest::addRow("full-width query") << QStringLiteral("ＹＡＭＡ") << QStringList{QStringLiteral("yamada")};
    QTest::addRow("hiragana does not find katakana") << QStringLiteral("たろう") << QStringList();
    QTest::addRow("full-width space meets ascii space")
        << QStringLiteral("山田\u3000太") << QStringList{QStringLiteral("山田 太郎")};
    QTest::addRow("no word split") << QStringLiteral("山田太郎") << QStringList();
    QTest::addRow("whole nickname") << QStringLiteral("タロウ") << QStringList{QStringLiteral("山田 太郎")};
    QTest::addRow("half-width nickname") << QStringLiteral("ﾀﾛｳ") << QStringList{QStringLiteral("山田 太郎")};
    QTest::addRow("part of a nickname does not match, part of a name does")
        << QStringLiteral("タロ") << QStringList{QStringLiteral("タロー商店")};
    QTest::addRow("folding Straße") << QStringLiteral("STRASSE") << QStringList{QStringLiteral("Straße")};
}

namespace {
Json search_list() {
    return J(R"([{"id":"1","fullName":"yamada","nickname":""},
                 {"id":"2","fullName":"山田 太郎","nickname":"タロウ"},
                 {"id":"3","fullName":"タロー商店","nickname":""},
                 {"id":"4","fullName":"Straße","nickname":""}])");
}
} // namespace

void TestModel::search() {
    QFETCH(QString, query);
    QFETCH(QStringList, found);
    QCOMPARE(names_of(model::search(search_list(), mf::text::us(query))), found);
}

void TestModel::nickname_exact() {
    const Json list = J(R"([{"fullName":"A","nickname":"Taro"},{"fullName":"B","nickname":""},
                            {"fullName":"C","nickname":"ｔａｒｏ"},{"fullName":"taro","nickname":"x"}])");
    QCOMPARE(names_of(model::match_nickname_exact(list, "TARO")),
             (QStringList{QStringLiteral("A"), QStringLiteral("C")}));
    QVERIFY(model::match_nickname_exact(list, "\u3000").empty());
    QVERIFY(model::match_nickname_exact(list, "").empty());
}

void TestModel::sort_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("order");
    // Digits sort as text and before Latin letters; the stored text breaks the
    // tie of "Abe" and "abe"; hiragana sits right before its katakana form.
    const QStringList by_name{QStringLiteral("10"),  QStringLiteral("2"),      QStringLiteral("Abe"),
                              QStringLiteral("abe"), QStringLiteral("さとう"), QStringLiteral("サトウ"),
                              QStringLiteral("佐藤")};
    QTest::addRow("name") << QStringLiteral("name") << by_name;
    QTest::addRow("unknown mode sorts by name") << QStringLiteral("bogus") << by_name;
    QTest::addRow("created") << QStringLiteral("created")
                             << QStringList{QStringLiteral("佐藤"),   QStringLiteral("さとう"),
                                            QStringLiteral("サトウ"), QStringLiteral("Abe"),
                                            QStringLiteral("2"),      QStringLiteral("10"),
                                            QStringLiteral("abe")};
    QTest::addRow("recent") << QStringLiteral("recent")
                            << QStringList{QStringLiteral("abe"),    QStringLiteral("10"),
                                           QStringLiteral("2"),      QStringLiteral("Abe"),
                                           QStringLiteral("サトウ"), QStringLiteral("さとう"),
                                           QStringLiteral("佐藤")};
}

void TestModel::sort() {
    QFETCH(QString, mode);
    QFETCH(QStringList, order);
    const Json list =
        J(R"([{"fullName":"佐藤"},{"fullName":"さとう"},{"fullName":"サトウ"},{"fullName":"Abe"},
                            {"fullName":"2"},{"fullName":"10"},{"fullName":"abe"}])");
    QCOMPARE(names_of(model::sorted_profiles(list, mf::text::us(mode))), order);
    const auto key = model::sort_key(Json("ｻﾄｳ"));
    QCOMPARE(qs(key.first), QStringLiteral("さとう"));
    QCOMPARE(qs(key.second), QStringLiteral("ｻﾄｳ"));
}

void TestModel::reading_data() {
    // Kanji names sort by their reading when they have one; everyone else
    // keeps the order of their names, among themselves and around them.
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("found");
    QTest::addRow("part of a reading") << QStringLiteral("らいし") << QStringList{QStringLiteral("白石")};
    QTest::addRow("katakana query, hiragana reading")
        << QStringLiteral("シライシ") << QStringList{QStringLiteral("白石")};
    QTest::addRow("half-width katakana query")
        << QStringLiteral("ﾐｳﾗ") << QStringList{QStringLiteral("三浦")};
    QTest::addRow("name still found") << QStringLiteral("星") << QStringList{QStringLiteral("星野")};
    QTest::addRow("an empty reading finds nothing") << QStringLiteral("ほしの") << QStringList();
}

void TestModel::reading() {
    QFETCH(QString, query);
    QFETCH(QStringList, found);
    const Json raw = J(R"([{"fullName":"星野","reading":""},{"fullName":"三浦","reading":" ミウラ\u3000"},
                           {"fullName":"白石","reading":"しらいし"},{"fullName":"さとう"},
                           {"fullName":"佐藤"},{"fullName":"あべ"}])");
    const Json list = model::normalize_profiles(raw);
    QCOMPARE(names_of(model::search(list, mf::text::us(query))), found);
    // Normalised like the other texts, kept after the core keys.
    QCOMPARE(list[1]["reading"], Json("ミウラ"));
    QCOMPARE(list[1].items().begin().key(), std::string("id"));
    QCOMPARE(qs(model::profile_reading(list[1])), QStringLiteral("ミウラ"));
    QCOMPARE(names_of(model::sorted_profiles(list)),
             (QStringList{QStringLiteral("あべ"), QStringLiteral("さとう"), QStringLiteral("白石"),
                          QStringLiteral("三浦"), QStringLiteral("佐藤"), QStringLiteral("星野")}));
    QCOMPARE(qs(model::sort_key(list[1]).first), QStringLiteral("みうら"));
    QCOMPARE(qs(model::sort_key(list[1]).second), QStringLiteral("三浦"));
    // A reading that is not a text becomes one; the form's setter trims and
    // removes an empty one.
    const Json n = model::normalize_profile(J(R"({"fullName":"A","reading":12})"));
    QCOMPARE(n["reading"], Json("12"));
    Json p = model::make_profile("三浦");
    model::set_reading(p, "\u3000みうら ");
    QCOMPARE(p["reading"], Json("みうら"));
    model::set_reading(p, " ");
    QVERIFY(!p.contains("reading"));
    // Imported records bring it under other names; their own reading, even
    // an empty one, counts first, and "よみ" stays the nickname.
    const Json named = model::normalize_profiles(
        J(R"([{"fullName":"三浦","ふりがな":" みうら "},{"fullName":"白石","reading":"","furigana":"x"},
              {"fullName":"星野","よみ":"ほっしー","よみがな":"ほしの"}])"));
    QCOMPARE(named[0]["reading"], Json("みうら"));
    QCOMPARE(named[1]["reading"], Json(""));
    QCOMPARE(named[2]["reading"], Json("ほしの"));
    QCOMPARE(named[2]["nickname"], Json("ほっしー"));
    QCOMPARE(model::normalize_profiles(named), named); // normal as it is
}

void TestModel::duplicates_data() {
    QTest::addColumn<QString>("probe");
    QTest::addColumn<QString>("leave_out");
    QTest::addColumn<QStringList>("hits"); // "id:reason"
    QTest::addRow("name before x url")
        << R"({"id":"n","fullName":"山田","xUrl":"https://x.com/y"})" << QString()
        << QStringList{QStringLiteral("a:同じ名前"), QStringLiteral("d:同じXのURL")};
    QTest::addRow("nickname after case folding")
        << R"({"id":"n","fullName":"Z","nickname":"taro"})" << QString()
        << QStringList{QStringLiteral("b:同じニックネーム")};
    QTest::addRow("empty stream urls never match")
        << R"({"id":"n","fullName":"Q","streamUrl":""})" << QString() << QStringList();
    QTest::addRow("www differs") << R"({"id":"n","fullName":"Q","streamUrl":"https://www.youtube.com/@a"})"
                                 << QString() << QStringList{QStringLiteral("c:同じ配信URL")};
    QTest::addRow("copy under another id")
        << R"({"id":"zz","fullName":"山田","xUrl":"https://x.com/y"})" << QStringLiteral("zz")
        << QStringList{QStringLiteral("a:同じ名前"), QStringLiteral("d:同じXのURL")};
    QTest::addRow("own record left out")
        << R"({"id":"a","fullName":"山田","xUrl":"https://x.com/y"})" << QStringLiteral("a")
        << QStringList{QStringLiteral("d:同じXのURL")};
}

namespace {
Json dup_list() {
    return J(R"([{"id":"a","fullName":"山田","nickname":"","streamUrl":"","xUrl":"https://x.com/Y"},
                 {"id":"b","fullName":"B","nickname":"Taro","streamUrl":"","xUrl":""},
                 {"id":"c","fullName":"C","nickname":"","streamUrl":"https://WWW.youtube.com/@a","xUrl":""},
                 {"id":"d","fullName":"D","nickname":"","streamUrl":"https://youtube.com/@a","xUrl":"https://x.com/y"}])");
}
QStringList hit_strings(const std::vector<model::DuplicateHit>& hits) {
    QStringList out;
    for (const auto& h : hits)
        out << qs((*h.other)["id"].get<std::string>() + ":" + h.reason);
    return out;
}
} // namespace

void TestModel::duplicates() {
    QFETCH(QString, probe);
    QFETCH(QString, leave_out);
    QFETCH(QStringList, hits);
    const Json list = dup_list();
    const Json p = Json::parse(mf::text::us(probe));
    const auto index = model::duplicate_index(list);
    QCOMPARE(hit_strings(model::duplicate_hits(p, list, mf::text::us(leave_out))), hits);
    QCOMPARE(hit_strings(model::duplicate_hits(p, list, mf::text::us(leave_out), &index)), hits);
}

void TestModel::duplicates_index_equals_scan() {
    // Every stored record against its own list, both ways: the record itself is
    // skipped by identity, an equal copy is not.
    Json list = dup_list();
    list.push_back(list[0]);
    const auto index = model::duplicate_index(list);
    for (const Json& p : list) {
        QCOMPARE(hit_strings(model::duplicate_hits(p, list, "", &index)),
                 hit_strings(model::duplicate_hits(p, list)));
    }
    QCOMPARE(hit_strings(model::duplicate_hits(list[0], list)),
             (QStringList{QStringLiteral("d:同じXのURL"), QStringLiteral("a:同じ名前")}));
}

// ---- the kept index -------------------------------------------------------

namespace {
// Odd shapes on purpose: numbers and lists where texts belong, a missing id,
// a repeated id, an equal copy, a bare text, kana in both forms.
Json index_list() {
    return J(R"([{"id":"a","fullName":"山田","nickname":"","streamUrl":"","xUrl":"https://x.com/Y"},
                 {"id":"b","fullName":"B","nickname":"Taro","streamUrl":"","xUrl":""},
                 {"id":"c","fullName":"C","nickname":"","streamUrl":"https://WWW.youtube.com/@a","xUrl":""},
                 {"id":"d","fullName":"D","nickname":"","streamUrl":"https://youtube.com/@a","xUrl":"https://x.com/y"},
                 {"id":"e","fullName":"さとう","nickname":"ｔａｒｏ"},
                 {"id":"r1","fullName":"白石","nickname":"","reading":"しらいし"},
                 {"id":"r2","fullName":"三浦","nickname":"","reading":" ミウラ "},
                 {"id":"r3","fullName":"星野","nickname":"","reading":""},
                 {"id":"r4","fullName":"山田 花子","nickname":"","reading":"やまだ はなこ"},
                 {"id":"f","fullName":"サトウ","nickname":12},
                 {"fullName":"山田 太郎","nickname":"タロウ"},
                 {"id":7,"fullName":["x"],"nickname":"12"},
                 {"id":"a","fullName":"山田","xUrl":"https://x.com/y"},
                 "ただの文字",
                 {"id":"h","fullName":"Straße","nickname":""},
                 {"id":"i","fullName":"abe","nickname":"taro"},
                 {"id":"j","fullName":" ＳＴＲＡＳＳＥ\u3000","nickname":""},
                 {"id":"k","fullName":"ＡＢＥ","nickname":"ﾀﾛｳ"},
                 {"id":"l","fullName":"  Abe ","nickname":"TARO "}])");
}

// The hits of each query, and their orders, against the pure functions.
void compare_searches(const model::ProfileIndex& index, const Json& list) {
    for (const char* query : {"taro", "TARO", "山田", "ﾀﾛｳ", "12", "strasse", "", " \u3000 ", "a", "ただ",
                              "しらい", "ミウ", "ﾔﾏﾀﾞ", "はなこ"}) {
        const auto hits = index.search(query);
        Json copies = Json::array();
        for (std::size_t i : hits)
            copies.push_back(list[i]);
        QCOMPARE(copies, model::search(list, query));
        Json exact = Json::array();
        for (std::size_t i : index.match_nickname_exact(query))
            exact.push_back(list[i]);
        QCOMPARE(exact, model::match_nickname_exact(list, query));
        for (const char* mode : {"name", "created", "recent", "bogus"}) {
            Json sorted = Json::array();
            for (std::size_t i : index.sorted(hits, mode))
                sorted.push_back(list[i]);
            QCOMPARE(sorted, model::sorted_profiles(copies, mode));
        }
    }
}

// Everything the index answers, against the pure functions over the same list.
void compare_index(const model::ProfileIndex& index, const Json& list) {
    QCOMPARE(index.size(), list.size());
    compare_searches(index, list);
    for (const char* mode : {"name", "recent", "bogus"}) {
        Json sorted = Json::array();
        for (std::size_t i : index.all_sorted(mode))
            sorted.push_back(list[i]);
        QCOMPARE(sorted, model::sorted_profiles(list, mode));
    }
    // Hits sorted again once the order of everyone is known, by their
    // places in it: the same orders, ties (equal names) included.
    compare_searches(index, list);
    for (std::size_t i = 0; i < list.size(); ++i) {
        for (const std::string& leave_out : {std::string(), index.id_at(i), std::string("a")}) {
            const auto expected = model::duplicate_hits(list[i], list, leave_out);
            const auto got = index.duplicate_hits(i, list, leave_out);
            QCOMPARE(got.size(), expected.size());
            for (std::size_t k = 0; k < got.size(); ++k) {
                QCOMPARE(got[k].position, expected[k].position);
                QCOMPARE(got[k].other, expected[k].other);
                QCOMPARE(qs(got[k].reason), qs(expected[k].reason));
            }
            QCOMPARE(qs(index.first_duplicate_reason(i, leave_out)),
                     expected.empty() ? QString() : qs(expected.front().reason));
        }
        // The first record of an id.
        const auto at = index.position_of(index.id_at(i));
        QVERIFY(at && *at <= i);
        QCOMPARE(index.id_at(*at), index.id_at(i));
        QCOMPARE(index.first_with_id_at(i), *at);
    }
    QVERIFY(!index.position_of("nobody"));
}
} // namespace

void TestModel::profile_index_data() {
    // Steps on the list after the index was built, each kept in step by the
    // index's own update; the result must equal an index built afresh.
    QTest::addColumn<QString>("steps");
    QTest::addRow("built") << QString();
    QTest::addRow("append a duplicate") << QStringLiteral("append");
    QTest::addRow("replace: name now shared, x url gone") << QStringLiteral("replace");
    QTest::addRow("replace with another id") << QStringLiteral("reid");
    QTest::addRow("erase first, middle and last") << QStringLiteral("erase");
    QTest::addRow("all of them") << QStringLiteral("append replace erase reid append");
}

void TestModel::profile_index() {
    QFETCH(QString, steps);
    Json list = index_list();
    model::ProfileIndex index;
    index.build(list);
    // An order of everyone kept from before a step must not outlive it.
    index.all_sorted("name");
    for (const QString& step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (step == QLatin1String("append")) {
            list.push_back(
                J(R"({"id":"n","fullName":"ｻﾄｳ","nickname":"TARO","streamUrl":"https://youtube.com/@a"})"));
            index.append(list.back());
        } else if (step == QLatin1String("replace")) {
            list[3] = J(R"({"id":"d","fullName":"山田","nickname":"","streamUrl":"https://youtube.com/@a"})");
            index.replace(3, list[3]);
        } else if (step == QLatin1String("reid")) {
            list[1] = J(R"({"id":"a","fullName":"B2","nickname":"Taro"})");
            index.replace(1, list[1]);
        } else if (step == QLatin1String("erase")) {
            const std::vector<std::size_t> gone = {0, 4, list.size() - 1};
            Json kept = Json::array();
            for (std::size_t i = 0; i < list.size(); ++i)
                if (std::find(gone.begin(), gone.end(), i) == gone.end())
                    kept.push_back(list[i]);
            list = kept;
            index.erase(gone);
        }
    }
    compare_index(index, list);
}

// Many profiles: their keys are made by parts in threads. The index answers
// as the pure functions do, also for the profiles at the edges of the parts.
void TestModel::profile_index_in_parts() {
    const Json base = index_list();
    Json list = Json::array();
    const std::size_t n = model::ProfileIndex::PARALLEL_KEYS_FROM + 905;
    std::vector<std::string> ids;
    std::map<std::string, std::size_t> first;
    for (std::size_t i = 0; i < n; ++i) {
        Json p = base[i % base.size()];
        // Every seventh shares the id of the one before it; what is no
        // record has no id.
        ids.push_back(p.is_object() ? "x" + std::to_string(i % 7 == 6 ? i - 1 : i) : std::string());
        if (p.is_object())
            p["id"] = ids.back();
        first.try_emplace(ids.back(), i);
        list.push_back(std::move(p));
    }
    model::ProfileIndex index;
    index.build(list);
    QCOMPARE(index.size(), n);
    for (const char* query : {"taro", "山田", "ﾀﾛｳ", "strasse", "x"}) {
        Json hits = Json::array();
        for (std::size_t i : index.search(query))
            hits.push_back(list[i]);
        QCOMPARE(hits, model::search(list, query));
    }
    Json sorted = Json::array();
    for (std::size_t i : index.all_sorted("name"))
        sorted.push_back(list[i]);
    QCOMPARE(sorted, model::sorted_profiles(list, "name"));
    for (std::size_t parts = 1; parts <= 4; ++parts)
        for (const std::size_t edge : {n * parts / 4 - 1, std::min(n - 1, n * parts / 4)}) {
            for (std::size_t i = edge > 0 ? edge - 1 : 0; i <= std::min(n - 1, edge + 1); ++i) {
                QCOMPARE(index.id_at(i), ids[i]);
                QCOMPARE(index.first_with_id_at(i), first.at(ids[i]));
                const auto expected = model::duplicate_hits(list[i], list, index.id_at(i));
                const auto got = index.duplicate_hits(i, list, index.id_at(i));
                QCOMPARE(got.size(), expected.size());
                for (std::size_t k = 0; k < got.size(); ++k)
                    QCOMPARE(got[k].position, expected[k].position);
            }
        }
}

QTEST_GUILESS_MAIN(TestModel)
#include "test_model.moc"
