// The output facade with present, absent, incomplete, failing and
// wrong-kind components.
#include "base/text.h"
#include "core/model.h"
#include "mf_config.h"

#include <QtTest>

#include <stdexcept>

using mf::Component;
using mf::Json;
using mf::model::Facade;
using mf::text::qs;

namespace {

const char* SAMPLE_URL = "https://www.example.com/live/kensa";

Json check_sample() {
    return Json::array({{{"id", "x"},
                         {"fullName", "検査 太郎"},
                         {"nickname", ""},
                         {"platform", "YouTube"},
                         {"streamUrl", SAMPLE_URL},
                         {"xUrl", ""},
                         {"otherLinks", Json::array()}}});
}

Json two_people() {
    return Json::parse(R"([
      {"id":"1","fullName":"山田 太郎","nickname":"タロウ","platform":"YouTube","streamUrl":"S1","xUrl":"X1",
       "otherLinks":[{"label":"BOOTH","url":"B1"}]},
      {"id":"2","fullName":"鈴木 花子","nickname":"","platform":"Twitch","streamUrl":"S2","xUrl":"","otherLinks":[]}])");
}

Component throwing_template() {
    Component c;
    c.module = "features/template";
    auto boom = [](const Json&) -> Json { throw std::runtime_error("boom"); };
    c.entries["render_output"] = boom;
    c.entries["render"] = boom;
    return c;
}

QStringList notes_of(const Facade& f) {
    QStringList out;
    for (const auto& n : f.fallback_notes())
        out << qs(n);
    return out;
}

} // namespace

class TestFacade : public QObject {
    Q_OBJECT
private slots:
    void absent_components();
    void own_renderer_data();
    void own_renderer();
    void failing_entry_noted_once();
    void wrong_kind_skipped();
    void defaults_from_tables();
    void own_link_rules_data();
    void own_link_rules();
    void failing_platform_swallowed();
    void real_components();
    void program_wide_facade();
    void sites();
    void site_counts();
    void paste_warnings_data();
    void paste_warnings();
    void youtube_safe_and_hashtags();
};

void TestFacade::absent_components() {
    Facade f(nullptr, nullptr);
    const std::string expected = std::string("検査 太郎\nYouTube: ") + SAMPLE_URL + "\n\n";
    QCOMPARE(qs(f.render_output(check_sample())), qs(expected));
    QVERIFY(f.fallback_notes().empty());

    const Json builtins = f.builtin_templates();
    QCOMPARE(builtins.size(), std::size_t{1});
    QCOMPARE(builtins[0]["name"], Json("標準"));
    QCOMPARE(builtins[0]["block"], Json(std::string(mf::model::STANDARD_BLOCK)));

    QCOMPARE(f.platforms().size(), std::size_t{9});
    QCOMPARE(f.platforms().back(), Json("bilibili"));
    QCOMPARE(f.default_template()["id"], Json("builtin.standard"));
    QCOMPARE(f.default_template()["body"], f.default_template()["block"]);

    QCOMPARE(qs(f.output_stats(std::string(5000, 'a'))), QStringLiteral("5000 文字"));
    std::string emoji;
    for (int i = 0; i < 5001; ++i)
        emoji += "🎤";
    QCOMPARE(qs(f.output_stats(emoji)),
             QStringLiteral("5001 文字\u3000⚠ YouTube の上限 5000 文字を超えています"));
}

void TestFacade::own_renderer_data() {
    QTest::addColumn<QString>("tmpl");
    QTest::addColumn<QString>("expected");
    QTest::addRow("brackets stay literal, empty line drops")
        << R"({"header":"【本日のコラボメンバー（{count}名）】\n\n","block":"▼{fullName}[（{nickname}）]\n{platform}　{streamUrl}\nX　{xUrl}\n{links}\n\n","link_format":"{label}　{url}"})"
        << QStringLiteral("【本日のコラボメンバー（2名）】\n\n▼山田 "
                          "太郎[（タロウ）]\nYouTube\u3000S1\nX\u3000X1\nBOOTH\u3000B1\n\n"
                          "Twitch\u3000S2\n\n");
    QTest::addRow("japanese keys") << R"({"block":"{名前}（{番号}）"})"
                                   << QStringLiteral("山田 太郎（1）鈴木 花子（2）");
    QTest::addRow("spaced key is unknown and drops its line")
        << R"({"block":"{ fullName }\n{index}\n"})" << QStringLiteral("1\n2\n");
    QTest::addRow("names in header, count in footer, no names in footer")
        << R"({"header":"{names}\n","block":"","footer":"{count}人\n{names}"})"
        << QStringLiteral("山田 太郎、鈴木 花子\n山田 太郎\nYouTube: S1\nX: X1\nBOOTH: B1\n\n鈴木 "
                          "花子\nTwitch: S2\n\n2人");
    QTest::addRow("white space only gives nothing") << R"({"block":" {xHandle} \n "})" << QString();
}

void TestFacade::own_renderer() {
    QFETCH(QString, tmpl);
    QFETCH(QString, expected);
    Facade f(nullptr, nullptr);
    QCOMPARE(qs(f.render_output(two_people(), Json::parse(mf::text::us(tmpl)))), expected);
    QCOMPARE(qs(f.render_output(Json::array(), Json::parse(mf::text::us(tmpl)))), QString());
}

void TestFacade::failing_entry_noted_once() {
    const Component c = throwing_template();
    Facade f(&c, nullptr);
    const QString out = qs(f.render_output(check_sample()));
    QCOMPARE(out, qs(std::string("検査 太郎\nYouTube: ") + SAMPLE_URL + "\n\n"));
    const QStringList want{
        QStringLiteral("features.template.render_output が失敗したので内蔵の処理に切り替えました: boom"),
        QStringLiteral("features.template.render が失敗したので内蔵の処理に切り替えました: boom")};
    QCOMPARE(notes_of(f), want);
    f.render_output(two_people());
    QCOMPARE(notes_of(f), want);
}

void TestFacade::wrong_kind_skipped() {
    Component c;
    c.module = "features/template";
    int render_calls = 0;
    c.entries["render_output"] = [](const Json&) { return Json(42); };
    c.entries["render"] = [&](const Json& args) {
        ++render_calls;
        return Json("rendered " + std::to_string(args[0].size()));
    };
    c.entries["stats_text"] = [](const Json&) { return Json::array(); };
    c.entries["all_presets"] = [](const Json&) { return Json("not a list"); };
    Facade f(&c, nullptr);
    QCOMPARE(qs(f.render_output(two_people())), QStringLiteral("rendered 2"));
    QCOMPARE(render_calls, 1);
    QCOMPARE(qs(f.output_stats("ab")), QStringLiteral("2 文字"));
    QCOMPARE(f.builtin_templates().size(), std::size_t{1});
    QVERIFY(f.fallback_notes().empty());
}

void TestFacade::defaults_from_tables() {
    Component c;
    c.module = "features/template";
    c.tables["PRESETS"] = Json::array();
    c.tables["BUILTIN"] =
        Json::parse(R"([{"id":""},"x",{"id":"mine","name":"M","body":"{fullName}"},{"id":"two"}])");
    Facade f(&c, nullptr);
    const Json list = f.builtin_templates();
    QCOMPARE(list.size(), std::size_t{2});
    QCOMPARE(
        qs(f.default_template().dump()),
        QStringLiteral(
            R"({"id":"mine","name":"M","body":"{fullName}","block":"{fullName}","header":"","footer":"","link_format":"{label}: {url}"})"));

    Component d;
    d.module = "features/template";
    d.entries["restore_standard"] = [](const Json&) {
        return Json::parse(R"({"id":"s","header":"","block":""})");
    };
    Facade g(&d, nullptr);
    QCOMPARE(qs(g.default_template().dump()), qs(Json{{"id", "s"},
                                                      {"header", ""},
                                                      {"block", std::string(mf::model::STANDARD_BLOCK)},
                                                      {"body", std::string(mf::model::STANDARD_BLOCK)},
                                                      {"footer", ""},
                                                      {"link_format", "{label}: {url}"},
                                                      {"name", "標準"}}
                                                     .dump()));
}

void TestFacade::own_link_rules_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("field");
    QTest::addRow("bare domain with path")
        << QStringLiteral(" twitch.tv/taro ") << QStringLiteral("https://twitch.tv/taro")
        << QStringLiteral("Twitch") << QStringLiteral("stream");
    QTest::addRow("domain then query unchanged")
        << QStringLiteral("example.com?x=1") << QStringLiteral("example.com?x=1") << QString()
        << QStringLiteral("other");
    QTest::addRow("subdomain of twitch")
        << QStringLiteral("https://clips.twitch.tv/a") << QStringLiteral("https://clips.twitch.tv/a")
        << QStringLiteral("Twitch") << QStringLiteral("stream");
    QTest::addRow("tiktok counts as stream here")
        << QStringLiteral("https://www.tiktok.com/@a") << QStringLiteral("https://www.tiktok.com/@a")
        << QStringLiteral("TikTok") << QStringLiteral("stream");
    QTest::addRow("x with user and port")
        << QStringLiteral("HTTPS://me@X.com:443/taro") << QStringLiteral("HTTPS://me@X.com:443/taro")
        << QStringLiteral("X") << QStringLiteral("x");
    QTest::addRow("protocol-relative")
        << QStringLiteral("//youtu.be/abc") << QStringLiteral("https://youtu.be/abc") << QString()
        << QStringLiteral("other"); // no scheme, so no host
    QTest::addRow("look-alike host") << QStringLiteral("https://notx.com/a")
                                     << QStringLiteral("https://notx.com/a") << QString()
                                     << QStringLiteral("other");
    QTest::addRow("handle stays") << QStringLiteral("@taro") << QStringLiteral("@taro") << QString()
                                  << QStringLiteral("other");
    QTest::addRow("empty") << QStringLiteral("\u3000") << QString() << QString() << QStringLiteral("other");
}

void TestFacade::own_link_rules() {
    QFETCH(QString, input);
    QFETCH(QString, url);
    QFETCH(QString, label);
    QFETCH(QString, field);
    Facade f(nullptr, nullptr);
    const Json in(mf::text::us(input));
    QCOMPARE(qs(f.normalize_url(in)), url);
    QCOMPARE(qs(f.label_for(in)), label);
    QCOMPARE(qs(f.suggest_field(in)), field);
}

void TestFacade::failing_platform_swallowed() {
    Component p;
    p.module = "features/platforms";
    auto boom = [](const Json&) -> Json { throw std::runtime_error("bad"); };
    p.entries["normalize_url"] = boom;
    p.entries["label_for"] = boom;
    p.entries["suggest_field"] = [](const Json&) { return Json(1); };
    p.entries["stream_platforms"] = [](const Json&) { return Json::array(); };
    Facade f(nullptr, &p);
    QCOMPARE(qs(f.normalize_url(Json("twitch.tv/a"))), QStringLiteral("https://twitch.tv/a"));
    QCOMPARE(qs(f.label_for(Json("twitch.tv/a"))), QStringLiteral("Twitch"));
    QCOMPARE(qs(f.suggest_field(Json("x.com/a"))), QStringLiteral("x"));
    QCOMPARE(f.platforms().size(), std::size_t{9});
    QVERIFY(f.fallback_notes().empty());
}

void TestFacade::real_components() {
#if MF_WITH_TEXT_GENERATION
    Facade f(mf::model::builtin_template_component(), mf::model::builtin_platform_component());
    QCOMPARE(f.platforms().size(), std::size_t{12});
    QCOMPARE(f.platforms().front(), Json("YouTube"));
    QCOMPARE(f.platforms().back(), Json("その他"));
    QCOMPARE(f.default_template()["id"], Json("builtin.standard"));
    QCOMPARE(f.default_template()["body"], Json(std::string(mf::model::STANDARD_BLOCK)));
    QCOMPARE(f.builtin_templates().size(), std::size_t{12});
    QCOMPARE(qs(f.render_output(check_sample())),
             qs(std::string("検査 太郎\nYouTube: ") + SAMPLE_URL + "\n\n"));
    // The real renderer knows optional parts; the own one does not.
    QCOMPARE(qs(f.render_output(two_people(), Json{{"block", "{fullName}[（{nickname}）]\n"}})),
             QStringLiteral("山田 太郎（タロウ）\n鈴木 花子\n"));
    QCOMPARE(qs(f.normalize_url(Json("<https://youtu.be/a?si=x>"))), QStringLiteral("https://youtu.be/a"));
    QCOMPARE(qs(f.suggest_field(Json("https://www.tiktok.com/@a"))), QStringLiteral("other"));
    QVERIFY(f.fallback_notes().empty());
#else
    QVERIFY(mf::model::builtin_template_component() == nullptr);
    QVERIFY(mf::model::builtin_platform_component() == nullptr);
#endif
}

void TestFacade::program_wide_facade() {
    const Component c = throwing_template();
    mf::model::set_components(&c, nullptr);
    mf::model::render_output(check_sample());
    QCOMPARE(mf::model::fallback_notes().size(), std::size_t{2});
    mf::model::set_components(nullptr, nullptr);
    QVERIFY(mf::model::fallback_notes().empty());
    QCOMPARE(mf::model::platform_list().size(), std::size_t{9});
}

void TestFacade::sites() {
    using mf::model::Site;
    QCOMPARE(mf::model::site_of(Json{{"target", "x"}}), Site::X);
    QCOMPARE(mf::model::site_of(Json{{"target", "bluesky"}}), Site::Bluesky);
    for (const Json& t : {Json(), Json::object(), Json{{"target", "tiktok"}}, Json{{"target", 1}}, Json("x")})
        QCOMPARE(mf::model::site_of(t), Site::YouTube);
    for (const auto& choice : mf::model::SITES())
        QCOMPARE(mf::model::site_from_key(mf::model::site_key(choice.site)), choice.site);
    QCOMPARE(mf::model::SITES().front().site, Site::YouTube);
}

void TestFacade::site_counts() {
    using mf::model::Site;
    const std::string long_x(281, 'a');
    // Without the template component: characters, and nothing said about X.
    Facade bare(nullptr, nullptr);
    QCOMPARE(qs(bare.output_stats(long_x, Site::X)), QStringLiteral("281 文字"));
    QCOMPARE(qs(bare.output_stats("あい", Site::Bluesky)), QStringLiteral("2 文字"));
    QVERIFY(!bare.over_limit(long_x, Site::X));
    QCOMPARE(qs(bare.output_stats(std::string(5001, 'a'), Site::YouTube)),
             QStringLiteral("5001 文字\u3000⚠ YouTube の上限 5000 文字を超えています"));
    QVERIFY(bare.over_limit(std::string(5001, 'a'), Site::YouTube));
#if MF_WITH_TEXT_GENERATION
    Facade f(mf::model::builtin_template_component(), mf::model::builtin_platform_component());
    QCOMPARE(
        qs(f.output_stats(long_x, Site::X)),
        QStringLiteral("X: 281 / 280（全角 141 / 140 字）\u3000⚠ X の上限 280（全角 140 字）を超えています"));
    QVERIFY(f.over_limit(long_x, Site::X));
    QVERIFY(!f.over_limit(long_x, Site::Bluesky));
    QCOMPARE(qs(f.output_stats("abc", Site::YouTube)), QStringLiteral("3 文字"));
    // The two X posts among the built-ins say so.
    int x_posts = 0;
    for (const Json& t : f.builtin_templates())
        x_posts += mf::model::site_of(t) == Site::X;
    QCOMPARE(x_posts, 2);
#endif
    QVERIFY(bare.fallback_notes().empty());
}

void TestFacade::paste_warnings_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("site");
    QTest::addColumn<QStringList>("warnings");
    const QString angle = QStringLiteral(
        "⚠ YouTube は「<」「>」の入った概要欄を受け付けません（全角の「＜」「＞」なら通ります）");
    QString tags15, tags16;
    for (int i = 1; i <= 16; ++i)
        (i <= 15 ? tags15 : tags16) += QStringLiteral("#tag%1 ").arg(i);
    tags16 = tags15 + tags16;
    const int yt = int(mf::model::Site::YouTube);
    const int x = int(mf::model::Site::X);
    QTest::addRow("plain text") << QStringLiteral("山田 太郎\nhttps://x.com/taro") << yt << QStringList();
    QTest::addRow("a player named <3") << QStringLiteral("ゲスト: <3") << yt << QStringList{angle};
    QTest::addRow("only >") << QStringLiteral("a > b") << yt << QStringList{angle};
    QTest::addRow("full-width forms pass") << QStringLiteral("＜3＞") << yt << QStringList();
    QTest::addRow("15 hashtags pass") << tags15 << yt << QStringList();
    QTest::addRow("16 hashtags")
        << tags16 << yt
        << QStringList{
               QStringLiteral("⚠ ハッシュタグが 16 個あります。YouTube は 15 個を超えるとすべて無視します")};
    QTest::addRow("both, in order") << tags16 + QStringLiteral("<") << yt
                                    << QStringList{angle, QStringLiteral(
                                                              "⚠ ハッシュタグが 16 個あります。YouTube は 15 "
                                                              "個を超えるとすべて無視します")};
    QTest::addRow("X takes angle brackets") << QStringLiteral("<3") << x << QStringList();
    QTest::addRow("X refuses a byte order mark")
        << QStringLiteral("告知\uFEFF") << x
        << QStringList{
               QStringLiteral("⚠ X が受け付けない文字（U+FEFF など、目に見えない文字）が入っています")};
    QTest::addRow("bluesky checks nothing")
        << QStringLiteral("<\uFEFF") << int(mf::model::Site::Bluesky) << QStringList();
}

void TestFacade::paste_warnings() {
    QFETCH(QString, text);
    QFETCH(int, site);
    QFETCH(QStringList, warnings);
    QStringList got;
    for (const auto& w : mf::model::paste_warnings(mf::text::us(text), mf::model::Site(site)))
        got << qs(w.text);
    QCOMPARE(got, warnings);
}

void TestFacade::youtube_safe_and_hashtags() {
    QCOMPARE(qs(mf::model::youtube_safe("<3 a>b <<")), QStringLiteral("＜3 a＞b ＜＜"));
    QCOMPARE(qs(mf::model::youtube_safe("山田 → 🎤")), QStringLiteral("山田 → 🎤"));
    // Tags start a word; "#" inside a link, alone or doubled is none.
    QCOMPARE(mf::model::hashtag_count("#a ＃b\n#c https://x.com/#d # ## e#f"), std::size_t{3});
}

QTEST_GUILESS_MAIN(TestFacade)
#include "test_facade.moc"
