// How X and Bluesky measure a post, and the YouTube handle placeholder.
#include "features/platforms/platforms.h"
#include "features/template/sites.h"
#include "features/template/template.h"

#include "base/text.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using mf::Json;
using mf::text::qs;
using mf::text::us;
namespace tpl = mf::tpl;

namespace {

// Returns an empty string when times is zero or less, since the loop body then does not run.
QString repeated(const QString& piece, int times) {
    QString out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// X's weight of one code point outside links and emoji, written down from
// its published configuration, for checking whole outputs.
int published_weight(char32_t c) {
    // The ranges are inclusive and work on one code point at a time, so there is no composing and
    // no grouping here. U+2019 falls in the third range and gives 1; U+2026 lies between the last
    // two ranges and gives 2, as does any kana.
    const bool light = c <= 0x10FF || (c >= 0x2000 && c <= 0x200D) || (c >= 0x2010 && c <= 0x201F) ||
                       (c >= 0x2032 && c <= 0x2037);
    return light ? 1 : 2;
}

} // namespace

// Qt Test finds the private slots by name and runs them in the order declared. A slot ending in
// _data fills a table, and the slot of the same name without that ending runs once for each row.
// The two slots with no table run once.
class TestSites : public QObject {
    Q_OBJECT
private slots:
    void x_count_data();
    void x_count();
    void x_count_lines_data();
    void x_count_lines();
    void bluesky_count_data();
    void bluesky_count();
    void x_templates_count_by_the_rule();
    void youtube_handle_data();
    void youtube_handle();
    void component_entries();
};

// The values streamed into a row must match the columns in number, order and type, because x_count
// fetches them by these names and types.
void TestSites::x_count_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("weighted");
    QTest::addColumn<int>("links");
    QTest::addColumn<bool>("invalid");
    QTest::addColumn<bool>("over");

    QTest::addRow("ascii") << u"Hello world"_s << 11 << 0 << false << false;
    QTest::addRow("kana") << u"こんにちは"_s << 10 << 0 << false << false;
    QTest::addRow("full-width brackets and U+3000") << u"（）【】\u3000"_s << 10 << 0 << false << false;
    // Two kanji at 2 each, one space and five ASCII characters: 4 + 1 + 5 = 10.
    QTest::addRow("mixed") << u"配信 live!"_s << 10 << 0 << false << false;
    // The first four characters weigh 1 each and the ellipsis U+2026 weighs 2, so 4 + 2 = 6.
    QTest::addRow("light punctuation ranges, not the ellipsis")
        << u"\u2010\u2014\u2019\u2032\u2026"_s << 6 << 0 << false << false;
    QTest::addRow("U+10FF light, U+1100 heavy") << u"\u10FF\u1100"_s << 3 << 0 << false << false;
    QTest::addRow("arrows, boxes and triangles are heavy") << u"→─▼└・"_s << 10 << 0 << false << false;
    // A link weighs 23 however long it is, so neither its path nor its query changes the total.
    QTest::addRow("long link with scheme")
        << u"https://www.youtube.com/@taro/a/very/long/path/that/is/much/longer/than/twenty-three"_s << 23
        << 1 << false << false;
    QTest::addRow("link with query") << u"https://www.youtube.com/watch?v=abc123&t=10"_s << 23 << 1 << false
                                     << false;
    QTest::addRow("link without scheme, with a path") << u"booth.pm/items/123"_s << 23 << 1 << false << false;
    // This row and the next two fix when a domain with no scheme and no path counts as a link. As
    // plain text it weighs its eight letters and dot; as a link it would weigh 23.
    QTest::addRow("bare two-part country domain is text") << u"booth.pm"_s << 8 << 0 << false << false;
    QTest::addRow("bare subdomain is a link") << u"taro.booth.pm"_s << 23 << 1 << false << false;
    QTest::addRow("bare generic domain is a link") << u"example.com"_s << 23 << 1 << false << false;
    // Both links weigh 23, and the two letters and three spaces weigh 1 each: 46 + 5 = 51.
    QTest::addRow("several links") << u"a https://x.com/taro b.com c"_s << 51 << 2 << false << false;
    QTest::addRow("link at the end") << u"見てね https://x.com/taro"_s << 30 << 1 << false << false;
    QTest::addRow("link right after kana") << u"見てねhttps://x.com/taro"_s << 29 << 1 << false << false;
    // The link stops at the first kana, which is then weighed as text: 23 + 2 + 2 = 27.
    QTest::addRow("kana ends the link") << u"https://x.com/taroさん"_s << 27 << 1 << false << false;
    QTest::addRow("full stop after the link") << u"https://x.com/taro."_s << 24 << 1 << false << false;
    QTest::addRow("closing bracket after the link")
        << u"（https://x.com/taro）"_s << 27 << 1 << false << false;
    QTest::addRow("no top-level domain, no link") << u"http://localhost/a"_s << 18 << 0 << false << false;
    QTest::addRow("mail-like text is no link") << u"a@example.com"_s << 13 << 0 << false << false;
    QTest::addRow("one emoji") << u"🎤"_s << 2 << 0 << false << false;
    QTest::addRow("emoji in a row") << u"🎤🎥🐦🔗"_s << 8 << 0 << false << false;
    // Three emoji held together by zero-width joiners are weighed as a single emoji, so 2 and not
    // 6 or more.
    QTest::addRow("zwj family") << u"👨\u200D👩\u200D👧"_s << 2 << 0 << false << false;
    QTest::addRow("flag") << u"🇯🇵"_s << 2 << 0 << false << false;
    QTest::addRow("keycap") << u"1\uFE0F\u20E3"_s << 2 << 0 << false << false;
    QTest::addRow("skin tone") << u"👍🏽"_s << 2 << 0 << false << false;
    QTest::addRow("heart with presentation selector") << u"❤\uFE0F"_s << 2 << 0 << false << false;
    // The text is composed before it is weighed. Taken apart, this pair would give 1 + 1 = 2, and
    // the ga below would give 2 + 2 = 4.
    QTest::addRow("decomposed e composes to one light") << u"e\u0301"_s << 1 << 0 << false << false;
    QTest::addRow("decomposed ga composes to one heavy") << u"か\u3099"_s << 2 << 0 << false << false;
    // A forbidden character marks the text invalid but still adds its weight: 3 + 2 = 5.
    QTest::addRow("byte order mark") << u"abc\uFEFF"_s << 5 << 0 << true << false;
    QTest::addRow("U+FFFE") << u"a\uFFFE"_s << 3 << 0 << true << false;
    QTest::addRow("U+FFFF") << u"a\uFFFF"_s << 3 << 0 << true << false;
    // The limit itself is allowed; over becomes true only from 281.
    QTest::addRow("exactly 280") << QString(280, u'a') << 280 << 0 << false << false;
    QTest::addRow("281") << QString(281, u'a') << 281 << 0 << false << true;
    QTest::addRow("140 kana are 280") << QString(140, QChar(0x3042)) << 280 << 0 << false << false;
    QTest::addRow("141 kana are over") << QString(141, QChar(0x3042)) << 282 << 0 << false << true;
    // Each piece is a 23-weight link and a space, so 11 * 24 = 264, and the 16 letters bring it to
    // exactly 280.
    QTest::addRow("links fill up to 280")
        << repeated(u"https://x.com/a "_s, 11) + QString(16, u'a') << 280 << 11 << false << false;
}

void TestSites::x_count() {
    QFETCH(QString, text);
    QFETCH(int, weighted);
    QFETCH(int, links);
    QFETCH(bool, invalid);
    QFETCH(bool, over);
    const tpl::XCount c = tpl::x_count(us(text));
    QCOMPARE(int(c.weighted), weighted);
    QCOMPARE(int(c.links), links);
    QCOMPARE(c.invalid_chars, invalid);
    QCOMPARE(c.over, over);
    // Being within the limit is not enough for valid(): a text of weight 0 is not valid either.
    QCOMPARE(c.valid(), !invalid && !over && weighted > 0);
    // The full-width figure is half the weight rounded up, so 281 gives 141.
    QCOMPARE(int(c.full_width()), (weighted + 1) / 2);
}

void TestSites::x_count_lines_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("line");
    QTest::addRow("x within") << QString(134, QChar(0x3042)) << u"x"_s
                              << u"X: 268 / 280（全角 134 / 140 字）"_s;
    QTest::addRow("x odd weight rounds up") << u"abc"_s << u"x"_s << u"X: 3 / 280（全角 2 / 140 字）"_s;
    QTest::addRow("x over")
        << QString(141, QChar(0x3042)) << u"x"_s
        << u"X: 282 / 280（全角 141 / 140 字）\u3000⚠ X の上限 280（全角 140 字）を超えています"_s;
    QTest::addRow("bluesky within") << u"こんにちは"_s << u"bluesky"_s << u"Bluesky: 5 / 300 字"_s;
    QTest::addRow("bluesky over graphemes")
        << QString(301, u'a') << u"bluesky"_s
        << u"Bluesky: 301 / 300 字\u3000⚠ Bluesky の上限 300 字を超えています"_s;
    // 200 families are only 200 graphemes, but at 18 bytes each they come to 3600 bytes. The byte
    // figures appear in the line only in this case; the row above, over by graphemes, leaves them
    // out.
    QTest::addRow("bluesky over bytes")
        << repeated(u"👨\u200D👩\u200D👧"_s, 200) << u"bluesky"_s
        << u"Bluesky: 200 / 300 字（3600 / 3000 バイト）\u3000⚠ Bluesky の上限 3000 バイトを超えています"_s;
    QTest::addRow("youtube is the character count")
        << QString(5001, u'a') << u"youtube"_s
        << u"5001 文字\u3000⚠ YouTube の上限 5000 文字を超えています"_s;
    // A site name that is not known gets the YouTube wording, a bare character count without a
    // limit shown.
    QTest::addRow("unknown site is youtube") << u"abc"_s << u"tiktok"_s << u"3 文字"_s;
}

void TestSites::x_count_lines() {
    QFETCH(QString, text);
    QFETCH(QString, site);
    QFETCH(QString, line);
    QCOMPARE(qs(tpl::site_stats_text(us(text), us(site))), line);
    // The expected line also decides the expected flag, so the warning text and site_over cannot
    // drift apart without failing here.
    QCOMPARE(tpl::site_over(us(text), us(site)), line.contains(u"⚠"_s));
}

void TestSites::bluesky_count_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("graphemes");
    QTest::addColumn<int>("bytes");
    QTest::addRow("empty") << QString() << 0 << 0;
    QTest::addRow("ascii") << u"abc"_s << 3 << 3;
    QTest::addRow("kana") << u"あい"_s << 2 << 6;
    // Bytes are UTF-8: three emoji of 4 bytes and two joiners of 3 bytes make 12 + 6 = 18.
    QTest::addRow("zwj family is one") << u"👨\u200D👩\u200D👧"_s << 1 << 18;
    QTest::addRow("flag is one") << u"🇯🇵"_s << 1 << 8;
    // One grapheme, yet 3 + 3 = 6 bytes: the bytes are those of the text as given, not of its
    // composed form, which would take 3.
    QTest::addRow("decomposed ga is one") << u"か\u3099"_s << 1 << 6;
    // Unlike on X, a link has no fixed weight here.
    QTest::addRow("links count in full") << u"https://bsky.app/profile/taro"_s << 29 << 29;
    QTest::addRow("CR LF is one") << u"a\r\nb"_s << 3 << 4;
}

void TestSites::bluesky_count() {
    QFETCH(QString, text);
    QFETCH(int, graphemes);
    QFETCH(int, bytes);
    const tpl::BlueskyCount c = tpl::bluesky_count(us(text));
    QCOMPARE(int(c.graphemes), graphemes);
    QCOMPARE(int(c.bytes), bytes);
}

void TestSites::x_templates_count_by_the_rule() {
    // The two built-in X posts, for 1 to 10 people: each X link weighs 23,
    // every other character by the published ranges (the outputs hold no
    // emoji and no other link).
    for (const char* id : {"builtin.sns", "builtin.hashtag"}) {
        // With no data table, the template id and the number of people are looped over by hand.
        // The first failed check returns from the slot, so later combinations are then not run.
        const Json t = tpl::builtin_copy(id);
        QCOMPARE(qs(t.value("target", std::string())), u"x"_s);
        Json people = Json::array();
        for (int n = 1; n <= 10; ++n) {
            const std::string x_url = "https://x.com/streamer_" + std::to_string(n);
            people.push_back({{"id", "p" + std::to_string(n)},
                              {"fullName", "配信者" + std::to_string(n) + " はなこ"},
                              {"nickname", ""},
                              {"platform", "YouTube"},
                              {"streamUrl", "https://www.youtube.com/@streamer" + std::to_string(n)},
                              {"xUrl", x_url},
                              {"otherLinks", Json::array()}});
            // A fixed date keeps the rendered text the same on whatever day the test runs.
            const std::string out =
                tpl::render(people, t, std::chrono::year{2026} / std::chrono::month{9} / std::chrono::day{3});
            // The expected weight is worked out apart from x_count: the known links are cut from a
            // copy and counted, and what remains is weighed one code point at a time.
            std::string rest = out;
            int links = 0;
            for (int k = 1; k <= n; ++k) {
                const std::string url = "https://x.com/streamer_" + std::to_string(k);
                // The search starts again from the front after each cut, so a link that appears
                // twice is counted twice.
                for (auto at = rest.find(url); at != std::string::npos; at = rest.find(url)) {
                    // Only whole links: "_1" must not be taken out of "_10".
                    const std::size_t end = at + url.size();
                    // A digit after the match means a longer number, and the break ends the search
                    // for this k. That relies on the whole "_1" links standing before "_10" in the
                    // output, as they do when people are rendered in list order.
                    if (end < rest.size() && rest[end] >= '0' && rest[end] <= '9')
                        break;
                    rest.erase(at, url.size());
                    ++links;
                }
            }
            // With 3 links and 40 kana left over, for example, this would come to 69 + 80 = 149.
            int expected = 23 * links;
            for (char32_t c : mf::text::to_u32(rest))
                expected += published_weight(c);
            const tpl::XCount c = tpl::x_count(out);
            // The message names the template and the number of people, which a plain comparison
            // inside these loops would not show.
            QVERIFY2(int(c.weighted) == expected,
                     qPrintable(
                         u"%1, %2 people: %3 against %4"_s.arg(qs(id)).arg(n).arg(c.weighted).arg(expected)));
            QCOMPARE(int(c.links), links);
            QCOMPARE(c.over, expected > 280);
        }
    }
}

// An empty handle in the second column means that no handle can be read from the address.
void TestSites::youtube_handle_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("handle");
    QTest::addRow("handle link") << u"https://www.youtube.com/@taro"_s << u"@taro"_s;
    QTest::addRow("handle with a page") << u"https://youtube.com/@taro/live"_s << u"@taro"_s;
    QTest::addRow("mobile, no scheme") << u"m.youtube.com/@taro?si=abc"_s << u"@taro"_s;
    // Percent escapes are decoded as UTF-8, three bytes for each of the two kana.
    QTest::addRow("escaped handle") << u"https://www.youtube.com/@%E3%81%9F%E3%82%8D"_s << u"@たろ"_s;
    QTest::addRow("channel id link") << u"https://www.youtube.com/channel/UC123"_s << QString();
    QTest::addRow("lone @") << u"https://www.youtube.com/@"_s << QString();
    // An @ path is not enough; the host has to be YouTube's.
    QTest::addRow("another site") << u"https://www.twitch.tv/@taro"_s << QString();
    QTest::addRow("empty") << QString() << QString();
}

void TestSites::youtube_handle() {
    QFETCH(QString, url);
    QFETCH(QString, handle);
    QCOMPARE(qs(mf::platforms::youtube_handle_of(us(url))), handle);
    const Json person = {{"fullName", "A"}, {"streamUrl", us(url)}};
    // The square brackets mark an optional part. When the handle is empty, the whole part goes,
    // including its leading space, so the result is "A" and not "A ".
    QCOMPARE(qs(tpl::render(Json::array({person}), Json("{fullName}[ {youtubeHandle}]"))),
             handle.isEmpty() ? u"A"_s : u"A "_s + handle);
}

// The same functions are reached here by name through the component, with their arguments in one
// JSON array and the result returned as JSON.
void TestSites::component_entries() {
    const mf::Component& c = tpl::component();
    const auto* stats = c.entry("site_stats_text");
    const auto* over = c.entry("site_over");
    // Both pointers are checked before they are dereferenced below, so a missing entry fails the
    // test instead of crashing it.
    QVERIFY(stats && over);
    QCOMPARE(qs((*stats)(Json::array({"abc", "x"})).get<std::string>()), u"X: 3 / 280（全角 2 / 140 字）"_s);
    QCOMPARE((*over)(Json::array({std::string(281, 'a'), "x"})), Json(true));
    // A null text with no site argument must give false, not an error.
    QCOMPARE((*over)(Json::array({nullptr})), Json(false));
}

// The guiless main runs without a display. The moc output is included after it because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSites)
#include "test_sites.moc"
