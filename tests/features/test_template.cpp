// The template language, the renderer and the built-in templates.
#include "features/template/template.h"

#include "base/text.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using mf::Json;
using mf::text::qs;
namespace tpl = mf::tpl;

namespace {

// Every test that renders a date passes this fixed day, so {date} gives "2026/09/03" whenever the
// suite runs. The current date is used only where a test checks the default or the fallback to
// today.
constexpr tpl::Date kDay{std::chrono::year{2026}, std::chrono::month{9}, std::chrono::day{3}};

// Rows carry JSON as QString so that failures print readably, and this turns it into a value at
// the last moment. Text that is not valid JSON throws here, so a typing slip in a row shows up as
// an exception and not as a wrong result.
Json js(const QString& s) {
    return Json::parse(mf::text::us(s));
}
// Comparing dumps compares text, so the order of the keys counts as well as their values. A table
// or value map whose fields are reordered fails the tests that use this.
QString dumped(const Json& v) {
    return qs(v.dump());
}

// Lists are compared as QStringList because QCOMPARE can then report the index and the two strings
// that differ.
QStringList qlist(const std::vector<std::string>& v) {
    QStringList out;
    for (const auto& s : v)
        out << qs(s);
    return out;
}

// A readable picture of a token list: T(text) P(key) G[...].
QString show(const std::vector<tpl::Token>& tokens) {
    // Flattens a token list into one line so that a row can state the expected structure as a
    // string. For example x{a}[y{b}]z becomes T(x) P(a) G[T(y) P(b)] T(z), with one space between
    // tokens. Spaces inside the parentheses belong to the token, as in "T( c])".
    QStringList parts;
    for (const auto& t : tokens) {
        switch (t.kind) {
        case tpl::Token::Text:
            parts << u"T("_s + qs(t.text) + u")"_s;
            break;
        case tpl::Token::Ph:
            parts << u"P("_s + qs(t.text) + u")"_s;
            break;
        case tpl::Token::Group:
            // A group's tokens live in inner and not in text, so the picture needs a recursive
            // call. Groups do not nest in this language, which keeps the recursion one level deep.
            parts << u"G["_s + show(t.inner) + u"]"_s;
            break;
        }
    }
    return parts.join(u' ');
}

// The two people of the worked examples, with stand-in URL texts.
const QString kPeople =
    uR"([{"id":"p1","fullName":"山田 太郎","nickname":"タロウ","platform":"YouTube","streamUrl":"S1",
          "xUrl":"X1","otherLinks":[{"label":"BOOTH","url":"B1"}]},
         {"id":"p2","fullName":"鈴木 花子","nickname":"","platform":"Twitch","streamUrl":"S2",
          "xUrl":"","otherLinks":[]}])"_s;

// Must match the checker's message letter for letter. The component test spells the same sentence
// out again in its own row, so a change of wording has to be made in both places.
const QString kEmptyBlockMessage = u"本文が空です。1人ぶんの書き方を入れてください。"_s;

} // namespace

// Most slots come in pairs: the one ending in _data fills a table and Qt Test then runs its
// partner once per row. QFETCH finds a column by name and type, so the names in addColumn and
// QFETCH have to agree, and the values streamed into a row must follow the order and exact types
// of the columns. Expected texts are written out by hand and are not built from the template code,
// apart from a few rows and checks that compare one table or entry with another.
class TestTemplate : public QObject {
    Q_OBJECT

private slots:
    void workedExamples_data();
    void workedExamples();
    void builtinsRenderSamples_data();
    void builtinsRenderSamples();
    void findClose_data();
    void findClose();
    void tokenize_data();
    void tokenize();
    void renderText_data();
    void renderText();
    void render_data();
    void render();
    void linkList_data();
    void linkList();
    void personValues();
    void globalValues_data();
    void globalValues();
    void dates();
    void stats_data();
    void stats();
    void tokensIn_data();
    void tokensIn();
    void unknownKeys();
    void unbalanced_data();
    void unbalanced();
    void checkTemplate_data();
    void checkTemplate();
    void builtinTables();
    void helpTables();
    void sampleProfiles();
    void builtinCopy_data();
    void builtinCopy();
    void describe_data();
    void describe();
    void isStandard_data();
    void isStandard();
    void copiesAreIndependent();
    void componentEntries_data();
    void componentEntries();
    void componentCopies();
    void componentTables();
    void componentSurvivesWrongArguments();
    void badInput_data();
    void badInput();
};

void TestTemplate::workedExamples_data() {
    QTest::addColumn<QString>("tmpl");
    QTest::addColumn<QString>("expected");
    // A null template stands for the standard one. The second person has an empty xUrl and no
    // links, so those two lines vanish, while the blank line that ends the block holds no
    // placeholder and stays.
    QTest::addRow("standard template")
        << u"null"_s << u"山田 太郎\nYouTube: S1\nX: X1\nBOOTH: B1\n\n鈴木 花子\nTwitch: S2\n\n"_s;
    QTest::addRow("header, optional nickname, link format")
        << uR"({"header":"【本日のコラボメンバー（{count}名）】\n\n",
                "block":"▼{fullName}[（{nickname}）]\n{platform}\u3000{streamUrl}\nX\u3000{xUrl}\n{links}\n\n",
                "link_format":"{label}\u3000{url}"})"_s
        << u"【本日のコラボメンバー（2名）】\n\n▼山田 "
           u"太郎（タロウ）\nYouTube\u3000S1\nX\u3000X1\nBOOTH\u3000B1\n\n"
           u"▼鈴木 花子\nTwitch\u3000S2\n\n"_s;
}

void TestTemplate::workedExamples() {
    QFETCH(QString, tmpl);
    QFETCH(QString, expected);
    QCOMPARE(qs(tpl::render(js(kPeople), js(tmpl), kDay)), expected);
}

void TestTemplate::builtinsRenderSamples_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("expected");
    // Sixteen box-drawing characters make the rule line of builtin.divider. The header of that
    // template is checked against the same length in builtinTables, so both change together.
    const QString D = QString(16, QChar(0x2500));
    QTest::addRow("standard") << u"builtin.standard"_s
                              << u"山田 太郎\nYouTube: https://www.youtube.com/@taro\nX: https://x.com/taro\n"
                                 u"BOOTH: https://taro.booth.pm/\n\n"
                                 u"鈴木 花子\nTwitch: https://www.twitch.tv/hanako\n\n"_s;
    // The number comes from {index}, which counts from 1 in the order of the list.
    QTest::addRow("numbered")
        << u"builtin.numbered"_s
        << u"1. 山田 太郎\nYouTube: https://www.youtube.com/@taro\nX: https://x.com/taro\n"
           u"BOOTH: https://taro.booth.pm/\n\n"
           u"2. 鈴木 花子\nTwitch: https://www.twitch.tv/hanako\n\n"_s;
    QTest::addRow("headline") << u"builtin.headline"_s
                              << u"【本日のコラボメンバー（2名）】\n\n"
                                 u"▼山田 太郎（タロウ）\nYouTube\u3000https://www.youtube.com/@taro\n"
                                 u"X\u3000https://x.com/taro\nBOOTH\u3000https://taro.booth.pm/\n\n"
                                 u"▼鈴木 花子\nTwitch\u3000https://www.twitch.tv/hanako\n\n"_s;
    // The rule is printed once by the header and once after each person, so two people give three
    // rules and no blank lines between them.
    QTest::addRow("divider") << u"builtin.divider"_s
                             << D +
                                    u"\n山田 太郎（タロウ）\nYouTube: https://www.youtube.com/@taro\n"
                                    u"X: https://x.com/taro\nBOOTH: https://taro.booth.pm/\n"_s +
                                    D + u"\n鈴木 花子\nTwitch: https://www.twitch.tv/hanako\n"_s + D +
                                    u"\n"_s;
    QTest::addRow("bullet") << u"builtin.bullet"_s
                            << u"・山田 太郎（タロウ）\n\u3000└ YouTube: https://www.youtube.com/@taro\n"
                               u"\u3000└ X: https://x.com/taro\n\u3000└ BOOTH: https://taro.booth.pm/\n\n"
                               u"・鈴木 花子\n\u3000└ Twitch: https://www.twitch.tv/hanako\n\n"_s;
    QTest::addRow("emoji") << u"builtin.emoji"_s
                           << u"🎤 山田 太郎（タロウ）\n🎥 YouTube: https://www.youtube.com/@taro\n"
                              u"🐦 X: https://x.com/taro\n🔗 BOOTH: https://taro.booth.pm/\n\n"
                              u"🎤 鈴木 花子\n🎥 Twitch: https://www.twitch.tv/hanako\n\n"_s;
    QTest::addRow("honorific")
        << u"builtin.honorific"_s
        << u"山田 太郎 さん\nYouTube: https://www.youtube.com/@taro\nX: https://x.com/taro\n"
           u"BOOTH: https://taro.booth.pm/\n\n"
           u"鈴木 花子 さん\nTwitch: https://www.twitch.tv/hanako\n\n"_s;
    QTest::addRow("compact") << u"builtin.compact"_s
                             << u"山田 太郎\u3000→\u3000https://www.youtube.com/@taro\n"
                                u"鈴木 花子\u3000→\u3000https://www.twitch.tv/hanako\n"_s;
    // The second person has no X URL to take a handle from, so her first line ends after the name,
    // without the handle or the wide space before it. The streaming line does not depend on it and
    // is printed as usual.
    QTest::addRow("handle") << u"builtin.handle"_s
                            << u"山田 太郎\u3000@taro\nYouTube: https://www.youtube.com/@taro\n"
                               u"BOOTH: https://taro.booth.pm/\n\n"
                               u"鈴木 花子\nTwitch: https://www.twitch.tv/hanako\n\n"_s;
    // The opening sentence is filled from the joined names of all people, while the lines below
    // come from the block. The missing X link again costs the second person only the link and the
    // space before it.
    QTest::addRow("sns") << u"builtin.sns"_s
                         << u"本日は山田 太郎、鈴木 花子さんとコラボします！\n\n"
                            u"山田 太郎\u3000https://x.com/taro\n鈴木 花子\n"_s;
    // The date comes from kDay. The footer has no final line break, so the expected text ends
    // directly after the last tag, which shows that the renderer adds none of its own.
    QTest::addRow("hashtag") << u"builtin.hashtag"_s
                             << u"2026/09/03\u3000コラボ配信します！\n出演：山田 太郎、鈴木 花子\n\n"
                                u"山田 太郎\u3000@taro\n鈴木 花子\n\n#コラボ配信 #生配信"_s;
    QTest::addRow("bilingual")
        << u"builtin.bilingual"_s
        << u"▼ コラボメンバー / Collab Members（2）\n\n"
           u"山田 太郎（タロウ）\n\u3000Stream（YouTube）: https://www.youtube.com/@taro\n"
           u"\u3000X: https://x.com/taro\n\u3000BOOTH: https://taro.booth.pm/\n\n"
           u"鈴木 花子\n\u3000Stream（Twitch）: https://www.twitch.tv/hanako\n\n"
           u"ご視聴ありがとうございました。\nThank you for watching!\n"_s;
}

// Ties three things together: the built-in's text, the sample people and the renderer. Changing
// the sample people therefore changes the expected text of each row here, and also the values
// checked in personValues.
void TestTemplate::builtinsRenderSamples() {
    QFETCH(QString, id);
    QFETCH(QString, expected);
    const Json t = tpl::builtin_copy(mf::text::us(id));
    // An unknown id gives null, and render would quietly treat null as the standard template.
    // Without this check a mistyped id would show up as a puzzling difference in text, or not at
    // all if the row expected the standard layout.
    QVERIFY(t.is_object());
    QCOMPARE(qs(tpl::render(tpl::sample_profiles(), t, kDay)), expected);
}

// The result is the byte index of the first closer that is not part of a doubled pair, or -1.
// Pairs are consumed from the left, which decides what an odd run means.
void TestTemplate::findClose_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("expected");
    QTest::addRow("plain") << u"ab}c"_s << 0 << 2;
    // Indexes 1 and 2 form an escaped pair and are skipped together, so the search goes on at 3
    // and stops at the closer at 4.
    QTest::addRow("doubled closer skipped") << u"a}}b}"_s << 0 << 4;
    QTest::addRow("only a doubled closer") << u"a}}"_s << 0 << -1;
    // The first two closers are taken as a pair and the third, at index 2, closes. Testing only
    // the neighbour of each closer, without consuming pairs, could pick another position.
    QTest::addRow("odd run ends in a closer") << u"}}}"_s << 0 << 2;
    // The search keeps no nesting depth. Two openers before the closer make no difference, and
    // this is why groups and keys end at their first free closer.
    QTest::addRow("openers not counted") << u"{{}"_s << 0 << 2;
    QTest::addRow("none") << u"abc"_s << 0 << -1;
    // A start beyond the text has to report "not found" and must not read past the end.
    QTest::addRow("start past the end") << u"}"_s << 5 << -1;
}

void TestTemplate::findClose() {
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, expected);
    // Only the brace is passed as closer here. The same rule for square brackets is covered
    // through whole lines in the tokenizer rows.
    QCOMPARE(tpl::detail::find_close(mf::text::us(text), static_cast<std::size_t>(start), '}'), expected);
}

void TestTemplate::tokenize_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");
    QTest::addRow("text, placeholder, group") << u"x{a}[y{b}]z"_s << u"T(x) P(a) G[T(y) P(b)] T(z)"_s;
    // The doubled closer keeps the key open but is not reduced to one brace: the key text is a}}b
    // as typed. The values map is looked up with that same raw spelling, as a row in renderText
    // shows.
    QTest::addRow("doubled closer inside a key") << u"{a}}b}"_s << u"P(a}}b)"_s;
    // The group ends at the first closing bracket, so the inner opening bracket is plain text
    // inside it and the rest, " c]", falls outside as text.
    QTest::addRow("groups do not nest") << u"[a [b] c]"_s << u"G[T(a [b)] T( c])"_s;
    QTest::addRow("escaped braces") << u"{{fullName}}"_s << u"T({fullName})"_s;
    QTest::addRow("escaped brackets") << u"[[x]]"_s << u"T([x])"_s;
    // Inside a group the doubled brackets are escapes too. They neither end the group nor stay
    // doubled, which leaves a]b[c as its text.
    QTest::addRow("escapes inside a group") << u"[a]]b[[c]"_s << u"G[T(a]b[c)]"_s;
    QTest::addRow("key trimmed, ideographic space too")
        << u"{ foo }{\u3000bar\u3000}"_s << u"P(foo) P(bar)"_s;
    QTest::addRow("empty keys") << u"{}{ }"_s << u"P() P()"_s;
    QTest::addRow("opener without closer") << u"{abc"_s << u"T({abc)"_s;
    // After the opener the two closers count as an escaped pair, so no closer is left for the key.
    // The opener then becomes plain text and the pair shrinks to one brace, giving {x}.
    QTest::addRow("closer escaped away") << u"{x}}"_s << u"T({x})"_s;
    // With three closers the first two are consumed as a pair and the third ends the key, so the
    // key is x}} with its pair kept as typed.
    QTest::addRow("odd closer run closes") << u"{x}}}"_s << u"P(x}})"_s;
    QTest::addRow("stray closers") << u"}a]"_s << u"T(}a])"_s;
    // Whichever opener comes first wins. The brace opens at index 0, so the bracket belongs to the
    // key and the later closing bracket is stray text.
    QTest::addRow("bracket inside a key") << u"{a[b}c]"_s << u"P(a[b) T(c])"_s;
    // The group's end is found first and its content is tokenized on its own. The brace inside has
    // no closer before that end, so it stays text, and the closing brace after the group cannot
    // reach back to it.
    QTest::addRow("brace cut by group end") << u"[{a]b}]"_s << u"G[T({a)] T(b}])"_s;
    // A bracket that never closes turns into text, but what follows it is still read normally, so
    // {b} remains a placeholder. The literal bracket and the letter after it merge into one text
    // token.
    QTest::addRow("bracket without closer") << u"[a{b}"_s << u"T([a) P(b)"_s;
    // The first opener takes the only closer, so the key is a{b. The second opener is not given a
    // chance to form the shorter key b.
    QTest::addRow("later opener still closes") << u"{a{b}"_s << u"P(a{b)"_s;
}

void TestTemplate::tokenize() {
    QFETCH(QString, line);
    QFETCH(QString, expected);
    QCOMPARE(show(tpl::detail::tokenize(mf::text::us(line))), expected);
}

void TestTemplate::renderText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("values");
    // Null and an empty list are different cases. Null makes {links} an ordinary key read from the
    // values, while an empty list removes the lines that use it.
    QTest::addColumn<QString>("links"); // JSON; null means no links list
    QTest::addColumn<QString>("expected");
    // A line goes away, break included, when a placeholder outside a group is empty. Here b is
    // empty, so the whole "B: " line disappears and no blank line is left behind.
    QTest::addRow("line dropped on empty value")
        << u"A: {a}\nB: {b}\nC"_s << uR"({"a":"1","b":""})"_s << u"null"_s << u"A: 1\nC"_s;
    // Only a value of length zero counts as empty. A single space keeps both the group and the
    // line.
    QTest::addRow("spaces are not empty") << u"[{a}]x\n{a}"_s << uR"({"a":" "})"_s << u"null"_s << u" x\n "_s;
    QTest::addRow("group vanishes, line stays") << u"X: [{x}]"_s << uR"({"x":""})"_s << u"null"_s << u"X: "_s;
    // A group can empty a line but cannot remove it. Only an empty placeholder outside a group
    // drops the line, so the blank line stays here.
    QTest::addRow("vanished group leaves empty line")
        << u"a\n[{x}]\nb"_s << uR"({"x":""})"_s << u"null"_s << u"a\n\nb"_s;
    QTest::addRow("group kept") << u"{n}[（{k}）]"_s << uR"({"n":"太郎","k":"タロウ"})"_s << u"null"_s
                                << u"太郎（タロウ）"_s;
    QTest::addRow("empty inside group spares the line")
        << u"{n}[（{k}）]"_s << uR"({"n":"太郎","k":""})"_s << u"null"_s << u"太郎"_s;
    // A key missing from the values is printed back in braces and not treated as empty, so the
    // line is kept. The spaces around the key are lost on the way: { foo } comes out as {foo}.
    QTest::addRow("unknown keys literal and trimmed")
        << u"{ foo } {x} {name}"_s << uR"({"x":"1"})"_s << u"null"_s << u"{foo} 1 {name}"_s;
    QTest::addRow("escapes") << u"{{fullName}} [[a]] [b]]c[[d]"_s << u"{}"_s << u"null"_s
                             << u"{fullName} [a] b]c[d"_s;
    // The key in the values map has to carry the doubled closer too, since the tokenizer passes it
    // on unreduced.
    QTest::addRow("key with doubled closer") << u"{a}}b}"_s << uR"({"a}}b":"v"})"_s << u"null"_s << u"v"_s;
    QTest::addRow("non-nesting group") << u"[a [b] c]"_s << u"{}"_s << u"null"_s << u"a [b c]"_s;
    QTest::addRow("openers without closers") << u"{a{a{a [b"_s << u"{}"_s << u"null"_s << u"{a{a{a [b"_s;
    // CR LF and a lone CR both become a single LF, so CR LF must be taken as one break. Otherwise
    // an extra blank line would appear after the first line.
    QTest::addRow("CR LF and lone CR") << u"{a}\r\nb\rc"_s << uR"({"a":"1"})"_s << u"null"_s << u"1\nb\nc"_s;
    QTest::addRow("trailing break kept") << u"{a}\n"_s << uR"({"a":"1"})"_s << u"null"_s << u"1\n"_s;
    QTest::addRow("empty text") << u""_s << u"{}"_s << u"null"_s << u""_s;
    // Numbers print as their digits and a JSON true prints as "True" with a capital letter, unlike
    // JSON's own spelling.
    QTest::addRow("non-text values") << u"{n} {b}"_s << uR"({"n":42,"b":true})"_s << u"null"_s
                                     << u"42 True"_s;
    QTest::addRow("null value is empty") << u"{a}\nx"_s << uR"({"a":null})"_s << u"null"_s << u"x"_s;
    // A line with {links} is repeated once per link with all its other parts, so the dash and the
    // value of a appear on both copies.
    QTest::addRow("links repeat the line") << u"top\n- {links} ({a})\nend"_s << uR"({"a":"1"})"_s
                                           << uR"(["L1","L2"])"_s << u"top\n- L1 (1)\n- L2 (1)\nend"_s;
    QTest::addRow("group vanishes per link")
        << u"[{nickname}] {links}"_s << uR"({"nickname":""})"_s << uR"(["A","B","C"])"_s << u" A\n B\n C"_s;
    // With an empty list there are zero copies of the line. The vanished group before it plays no
    // part in that.
    QTest::addRow("no links: line disappears")
        << u"top\n[{nickname}] {links}\nend"_s << uR"({"nickname":""})"_s << u"[]"_s << u"top\nend"_s;
    // The rule about empty values applies to each copy separately. Since nickname is empty in
    // both, neither survives even though the links have text.
    QTest::addRow("empty value beside links drops every copy")
        << u"top\n{links} {nickname}\nend"_s << uR"({"nickname":""})"_s << uR"(["A","B"])"_s << u"top\nend"_s;
    // The list decides the number of copies even when {links} stands in a group. The second link
    // is empty, so in its copy the group vanishes and the bare x remains.
    QTest::addRow("links inside a group") << u"x[ {links}]"_s << u"{}"_s << uR"(["A",""])"_s << u"x A\nx"_s;
    // Without a list the value is inserted as it is, line break included, so text around the
    // placeholder would not be repeated for each link.
    QTest::addRow("without a list the value is used")
        << u"{links}"_s << uR"({"links":"A\nB"})"_s << u"null"_s << u"A\nB"_s;
    QTest::addRow("list ignored by lines without links")
        << u"{a}"_s << uR"({"a":"1"})"_s << uR"(["x","y"])"_s << u"1"_s;
}

void TestTemplate::renderText() {
    QFETCH(QString, text);
    QFETCH(QString, values);
    QFETCH(QString, links);
    QFETCH(QString, expected);
    std::optional<std::vector<std::string>> list;
    // Only an array sets the optional. An empty array gives an engaged but empty list, which
    // render_text treats differently from no list at all, so testing for emptiness here would lose
    // that case.
    if (const Json l = js(links); l.is_array())
        list = l.get<std::vector<std::string>>();
    QCOMPARE(qs(tpl::render_text(mf::text::us(text), js(values), list)), expected);
}

void TestTemplate::render_data() {
    QTest::addColumn<QString>("profiles");
    QTest::addColumn<QString>("tmpl");
    QTest::addColumn<QString>("expected");
    const QString standard = u"山田 太郎\nYouTube: S1\nX: X1\nBOOTH: B1\n\n鈴木 花子\nTwitch: S2\n\n"_s;
    // An empty selection gives an empty text even if header and footer hold fixed words.
    QTest::addRow("no profiles: no header or footer")
        << u"[]"_s << uR"({"header":"H\n","block":"x","footer":"F"})"_s << u""_s;
    // A single person passed without the surrounding list is not accepted as one person. It counts
    // as nobody.
    QTest::addRow("profiles not a list") << uR"({"fullName":"A"})"_s << u"null"_s << u""_s;
    QTest::addRow("empty map is standard") << kPeople << u"{}"_s << standard;
    QTest::addRow("other kinds are standard") << kPeople << u"[1,2]"_s << standard;
    // Empty fields fall back one at a time: the block and the link format take their standard
    // values, while the header given by the template is kept.
    QTest::addRow("empty block is standard, header kept")
        << kPeople << uR"({"header":"H\n","block":"","link_format":""})"_s << u"H\n"_s + standard;
    // A plain JSON string is used as the block, with no header or footer, and is printed once per
    // person.
    QTest::addRow("bare text is the block") << kPeople << uR"("---\n")"_s << u"---\n---\n"_s;
    // Blocks are joined with nothing between them, so a block has to end with its own line break
    // if people are to start on new lines.
    QTest::addRow("block without trailing break")
        << kPeople << uR"({"block":"{fullName}"})"_s << u"山田 太郎鈴木 花子"_s;
    QTest::addRow("CR LF template") << kPeople << uR"({"block":"{fullName}\r\n{platform}\r\n"})"_s
                                    << u"山田 太郎\nYouTube\n鈴木 花子\nTwitch\n"_s;
    // The two sets of keys do not mix. {fullName} in the header and {count} in the block are
    // unknown there, so they are printed back and do not empty the line.
    QTest::addRow("keys of the wrong part are literal")
        << kPeople << uR"({"header":"{fullName}/{count}\n","block":"{count}:{index}\n"})"_s
        << u"{fullName}/2\n{count}:1\n{count}:2\n"_s;
    // People without a name are left out of {names} but still counted. The names line is therefore
    // dropped as empty while the count says 2.
    QTest::addRow("nameless people drop the names line")
        << uR"([{"fullName":""},{"nickname":"x"}])"_s
        << uR"({"header":"{names}\n{count}人\n","block":"-\n"})"_s << u"2人\n-\n-\n"_s;
    QTest::addRow("footer with date and names")
        << kPeople << uR"({"block":"{index}\n","footer":"{date} {names}"})"_s
        << u"1\n2\n2026/09/03 山田 太郎、鈴木 花子"_s;
    // Compare this with the next row: with the group, the second person keeps a bare "X: ", and
    // without it the empty xUrl removes the line.
    QTest::addRow("optional X part") << kPeople << uR"({"block":"X: [{xUrl}]\n"})"_s << u"X: X1\nX: \n"_s;
    QTest::addRow("X line dropped") << kPeople << uR"({"block":"X: {xUrl}\n"})"_s << u"X: X1\n"_s;
    QTest::addRow("unknown key stays") << kPeople << uR"({"block":"{name}\n"})"_s << u"{name}\n{name}\n"_s;
    // Only the empty placeholder drops a line. The second person loses the nickname line but keeps
    // the line made of spaces, because it holds fixed text.
    QTest::addRow("spaces around a kept line stay")
        << kPeople << uR"({"block":"{nickname}\n\u3000 \n"})"_s << u"タロウ\n\u3000 \n\u3000 \n"_s;
    // The nickname line is dropped and a line with one space remains. A result with nothing but
    // white space is then returned as an empty text.
    QTest::addRow("white space only result")
        << uR"([{"fullName":"A"}])"_s << uR"({"block":"{nickname}\n \n"})"_s << u""_s;
    QTest::addRow("template link format")
        << kPeople << uR"({"block":"* {links}\n","link_format":"<{label}>"})"_s << u"* <BOOTH>\n"_s;
    // The link is inserted as one value that contains a break, so the star appears before its
    // first line only. Lines are repeated per link, not per line of a link.
    QTest::addRow("two-line link format")
        << kPeople << uR"({"block":"* {links}\n","link_format":"{label}\n{url}"})"_s << u"* BOOTH\nB1\n"_s;
    QTest::addRow("xHandle from the X URL")
        << uR"([{"fullName":"A","xUrl":"https://x.com/taro"},{"fullName":"B"}])"_s
        << uR"({"block":"{fullName}[ {xHandle}]\n"})"_s << u"A @taro\nB\n"_s;
    // A number works as a name or as the block, and the block 42 is printed as "42". The footer
    // opens with its own break because that block has none.
    QTest::addRow("non-text fields") << uR"([{"fullName":7,"platform":null}])"_s
                                     << uR"({"block":42,"footer":"\n{count}"})"_s << u"42\n1"_s;
    // Entries that are not maps still take their place in the list and get an index, with their
    // fields read as empty.
    QTest::addRow("profiles that are not maps")
        << uR"([1,"x"])"_s << uR"({"block":"#{index}\n"})"_s << u"#1\n#2\n"_s;
}

void TestTemplate::render() {
    QFETCH(QString, profiles);
    QFETCH(QString, tmpl);
    QFETCH(QString, expected);
    QCOMPARE(qs(tpl::render(js(profiles), js(tmpl), kDay)), expected);
    // The two functions have to agree on every row, so a difference introduced in one of them
    // shows up here.
    QCOMPARE(qs(tpl::render_output(js(profiles), js(tmpl), kDay)), expected);
}

void TestTemplate::linkList_data() {
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("expected");
    // The five entries cover a full link, an empty label, a missing url, the fields in the other
    // order and something that is not a map.
    const QString links =
        uR"({"otherLinks":[{"label":"A","url":"u"},{"label":"","url":"v"},{"label":"B"},{"url":"w","label":"C"},7]})"_s;
    // The default format sits on one line with both fields, so a missing label or url drops that
    // line and the entry with it. Only the first and fourth entries are complete.
    QTest::addRow("default format drops half links")
        << links << u"{label}: {url}"_s << QStringList{u"A: u"_s, u"C: w"_s};
    QTest::addRow("empty format is the default") << links << u""_s << QStringList{u"A: u"_s, u"C: w"_s};
    QTest::addRow("url only") << links << u"{url}"_s << QStringList{u"u"_s, u"v"_s, u"w"_s};
    // Each line of the format lives or dies separately. An entry with only a url gives "v", one
    // with only a label gives "B", and the number 7 loses both lines and so gives no entry.
    QTest::addRow("two-line entries drop lines one by one")
        << links << u"{label}\n{url}"_s << QStringList{u"A\nu"_s, u"v"_s, u"B"_s, u"C\nw"_s};
    // No placeholder can be empty here, so nothing is dropped. Even the number 7 produces an
    // entry, giving five in all.
    QTest::addRow("no placeholders keeps every entry")
        << links << u"link"_s << QStringList{u"link"_s, u"link"_s, u"link"_s, u"link"_s, u"link"_s};
    QTest::addRow("links not a list") << uR"({"otherLinks":"x"})"_s << u""_s << QStringList{};
    QTest::addRow("profile not a map") << u"null"_s << u""_s << QStringList{};
}

void TestTemplate::linkList() {
    QFETCH(QString, profile);
    QFETCH(QString, format);
    QFETCH(QStringList, expected);
    QCOMPARE(qlist(tpl::link_list(js(profile), mf::text::us(format))), expected);
    // link_lines must be the same list joined with single line breaks, with none after the last
    // entry.
    QCOMPARE(qs(tpl::link_lines(js(profile), mf::text::us(format))), expected.join(u"\n"_s));
}

void TestTemplate::personValues() {
    const Json people = tpl::sample_profiles();
    const QString first =
        uR"({"fullName":"山田 太郎","nickname":"タロウ","platform":"YouTube",)"
        uR"("streamUrl":"https://www.youtube.com/@taro","xUrl":"https://x.com/taro",)"
        uR"("xHandle":"@taro","youtubeHandle":"@taro","links":"https://taro.booth.pm/","index":"3"})"_s;
    // Index 3 and the format "{url}" differ from the defaults on purpose, to show that both
    // arguments arrive. With that format links holds the URL without its label. The handles are
    // derived from the two URLs and are not fields of the person.
    QCOMPARE(dumped(tpl::person_values(people[0], 3, "{url}")), first);
    // Values are taken as they stand, spaces included.
    const Json spaced = js(uR"({"fullName":" A "})"_s);
    const QString bare =
        uR"({"fullName":" A ","nickname":"","platform":"","streamUrl":"","xUrl":"","xHandle":"",)"
        uR"("youtubeHandle":"","links":"","index":"1"})"_s;
    // Left-out arguments give index 1. Missing fields appear as empty strings and are not absent
    // from the map, since an absent key would be printed back in braces by the renderer.
    QCOMPARE(dumped(tpl::person_values(spaced)), bare);
}

void TestTemplate::globalValues_data() {
    QTest::addColumn<QString>("profiles");
    QTest::addColumn<QString>("expected");
    QTest::addRow("two people") << kPeople
                                << uR"({"count":"2","names":"山田 太郎、鈴木 花子","date":"2026/09/03"})"_s;
    // The middle person has no name and is skipped in names without leaving a doubled separator,
    // yet the count is 3.
    QTest::addRow("nameless still counted") << uR"([{"fullName":"A"},{},{"fullName":"C"}])"_s
                                            << uR"({"count":"3","names":"A、C","date":"2026/09/03"})"_s;
    // For nobody the count is an empty string and not "0", so a line that uses {count} would be
    // dropped like one with any other empty value.
    QTest::addRow("nobody") << u"[]"_s << uR"({"count":"","names":"","date":"2026/09/03"})"_s;
}

void TestTemplate::globalValues() {
    QFETCH(QString, profiles);
    QFETCH(QString, expected);
    QCOMPARE(dumped(tpl::global_values(js(profiles), kDay)), expected);
}

void TestTemplate::dates() {
    using namespace std::chrono;
    // Month and day are padded to two digits, so 5 January becomes 2026/01/05.
    QCOMPARE(qs(tpl::format_date(year_month_day{year{2026}, month{1}, day{5}})), u"2026/01/05"_s);
    // Qt supplies an independent idea of today in local time. A date taken in UTC would differ
    // from it for part of the day in most time zones.
    const QDate today = QDate::currentDate();
    const QString expected = today.toString(u"yyyy/MM/dd"_s);
    QCOMPARE(qs(tpl::format_date(tpl::local_today())), expected);
    // With no date argument global_values must use today. The list is empty because only the date
    // matters here.
    QCOMPARE(qs(tpl::global_values(Json::array())["date"].get<std::string>()), expected);
}

void TestTemplate::stats_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("chars");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("over");
    QTest::addColumn<QString>("line");
    // The warning is appended to the count with a wide space in front, so the expected line is the
    // count followed by this text.
    const QString warn5000 = u"\u3000⚠ YouTube の上限 5000 文字を超えています"_s;
    // An empty text has zero lines. Any other text has one more line than it has breaks, as the
    // next row shows.
    QTest::addRow("empty") << u""_s << 5000 << 0 << 0 << false << u"0 文字"_s;
    QTest::addRow("line break counts") << u"a\n"_s << 5000 << 2 << 2 << false << u"2 文字"_s;
    // Both CR and LF count as characters, giving 4, but together they form one break, giving 2
    // lines.
    QTest::addRow("CR LF") << u"a\r\nb"_s << 5000 << 4 << 2 << false << u"4 文字"_s;
    // The emoji takes two UTF-16 units and four UTF-8 bytes but counts as one character. Using the
    // length of either string type would give a wrong total.
    QTest::addRow("emoji outside BMP is one") << u"🎤あ"_s << 5000 << 2 << 1 << false << u"2 文字"_s;
    // The limit itself is still allowed. Only 5001 characters set the flag, as the next row
    // checks.
    QTest::addRow("at the limit") << QString(5000, u'a') << 5000 << 5000 << 1 << false << u"5000 文字"_s;
    QTest::addRow("one over") << QString(5001, u'a') << 5000 << 5001 << 1 << true
                              << u"5001 文字"_s + warn5000;
    // Each x is replaced by an emoji, which makes 5001 characters out of 10002 UTF-16 units. The
    // result must match the plain row above it.
    QTest::addRow("emoji over") << QString(5001, u'x').replace(u'x', u"🐦"_s) << 5000 << 5001 << 1 << true
                                << u"5001 文字"_s + warn5000;
    // The warning quotes the limit that was passed in and not the usual 5000.
    QTest::addRow("own limit") << u"abc"_s << 2 << 3 << 1 << true
                               << u"3 文字\u3000⚠ YouTube の上限 2 文字を超えています"_s;
}

void TestTemplate::stats() {
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(int, chars);
    QFETCH(int, lines);
    QFETCH(bool, over);
    QFETCH(QString, line);
    const std::string t = mf::text::us(text);
    const tpl::Stats s = tpl::stats(t, limit);
    QCOMPARE(s.chars, static_cast<std::size_t>(chars));
    QCOMPARE(s.lines, static_cast<std::size_t>(lines));
    QCOMPARE(s.limit, limit);
    QCOMPARE(s.over, over);
    QCOMPARE(qs(tpl::stats_text(t, limit)), line);
}

void TestTemplate::tokensIn_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    // Keys are collected across lines and from inside groups, and a repeated key keeps the place
    // of its first use.
    QTest::addRow("first use order, once each")
        << u"{b}{a}[{b}{c}]\n{a}{d}"_s << QStringList{u"b"_s, u"a"_s, u"c"_s, u"d"_s};
    // Both keys trim to the empty string, so they are one and the same key and are listed once.
    QTest::addRow("empty keys") << u"{} { }"_s << QStringList{u""_s};
    QTest::addRow("CR LF lines") << u"{a}\r\n{ b }"_s << QStringList{u"a"_s, u"b"_s};
    // Only {b} is a placeholder. The doubled braces make {a} plain text, and the doubled brackets
    // around {b} make no group.
    QTest::addRow("escapes are no keys") << u"{{a}} [[{b}]]"_s << QStringList{u"b"_s};
    QTest::addRow("no keys") << u""_s << QStringList{};
}

void TestTemplate::tokensIn() {
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(qlist(tpl::tokens_in(mf::text::us(text))), expected);
}

void TestTemplate::unknownKeys() {
    // {name} is used twice but reported once, and { foo } is reported in its trimmed form.
    QCOMPARE(qlist(tpl::unknown_keys("{name}{fullName}{ foo }{name}{index}", tpl::PERSON_KEYS)),
             (QStringList{u"name"_s, u"foo"_s}));
    QCOMPARE(qlist(tpl::unknown_keys("{count}{names}{date}", tpl::GLOBAL_KEYS)), QStringList{});
    // With an empty list of known keys every key in the text is unknown, in order of use.
    QCOMPARE(qlist(tpl::unknown_keys("{label}{url}", {})), (QStringList{u"label"_s, u"url"_s}));
}

void TestTemplate::unbalanced_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    // These build the expected message from the two counts, opener first. The field label at the
    // front is the one the test passes in.
    const auto brace = [](int open, int close) {
        return u"本文：波かっこ の数が合いません（{ が %1 個、} が %2 個）。閉じ忘れていませんか。"_s
            .arg(open)
            .arg(close);
    };
    const auto bracket = [](int open, int close) {
        return u"本文：角かっこ の数が合いません（[ が %1 個、] が %2 個）。閉じ忘れていませんか。"_s
            .arg(open)
            .arg(close);
    };
    QTest::addRow("balanced") << u"{a}[b]"_s << QStringList{};
    // Order plays no part in this check. A closer before its opener still gives one of each, so
    // nothing is reported.
    QTest::addRow("only counts compared") << u"}{]["_s << QStringList{};
    QTest::addRow("escapes ignored") << u"{{ ]] [[ }}"_s << QStringList{};
    QTest::addRow("lone opener") << u"{a"_s << QStringList{brace(1, 0)};
    // One doubled pair is taken out as an escape and a single opener is left, so the message says
    // 1 and not 3.
    QTest::addRow("odd run of openers") << u"{{{"_s << QStringList{brace(1, 0)};
    // Of the three closers two form an escape and one remains to match the opener, giving one of
    // each.
    QTest::addRow("doubled closer pairs with opener") << u"{a}}}"_s << QStringList{};
    QTest::addRow("odd run of closers") << u"}}}"_s << QStringList{brace(0, 1)};
    // When both kinds are out of balance there are two messages, with braces first. Callers that
    // show the list rely on this order staying the same.
    QTest::addRow("braces before brackets") << u"[{"_s << QStringList{brace(1, 0), bracket(1, 0)};
    QTest::addRow("stray bracket closer") << u"a]"_s << QStringList{bracket(0, 1)};
}

void TestTemplate::unbalanced() {
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(qlist(tpl::unbalanced("本文", mf::text::us(text))), expected);
}

void TestTemplate::checkTemplate_data() {
    QTest::addColumn<QString>("tmpl");
    QTest::addColumn<QStringList>("expected");
    QTest::addRow("standard is clean")
        << u"{}"_s.replace(u"{}"_s, dumped(tpl::default_template())) << QStringList{};
    // The checker complains about a missing template, while render would use the standard one for
    // the same null. The two must not be assumed to treat an absent template alike.
    QTest::addRow("absent") << u"null"_s << QStringList{kEmptyBlockMessage};
    // Spaces, wide spaces and line breaks alone count as an empty block. The check then goes on to
    // the header, so one run reports both problems.
    QTest::addRow("blank block, lone brace in header")
        << uR"({"block":" \u3000\n","header":"{"})"_s
        << QStringList{
               kEmptyBlockMessage,
               u"見出し：波かっこ の数が合いません（{ が 1 個、} が 0 個）。閉じ忘れていませんか。"_s};
    // Each unknown key is reported once even if it appears on several lines, and the balance
    // message for a field follows its key messages.
    QTest::addRow("unknown keys then brackets")
        << uR"({"block":"{name}\n{foo}{name}["})"_s
        << QStringList{u"本文：{name} は使えません（そのまま出力されます）"_s,
                       u"本文：{foo} は使えません（そのまま出力されます）"_s,
                       u"本文：角かっこ の数が合いません（[ が 1 個、] が 0 個）。閉じ忘れていませんか。"_s};
    // The JSON lists the fields in reverse, which shows that the report follows a fixed order of
    // its own. The unclosed {url is not a placeholder, so it is missed by the key check and
    // appears only in the count of 2 openers to 1 closer.
    QTest::addRow("fields in order")
        << uR"({"link_format":"{nickname} {url","footer":"{index}","header":"{fullName}","block":"{fullName}"})"_s
        << QStringList{
               u"見出し：{fullName} は使えません（そのまま出力されます）"_s,
               u"締め：{index} は使えません（そのまま出力されます）"_s,
               u"リンクの書き方：{nickname} は使えません（そのまま出力されます）"_s,
               u"リンクの書き方：波かっこ の数が合いません（{ が 2 個、} が 1 個）。閉じ忘れていませんか。"_s};
    QTest::addRow("global keys allowed around")
        << uR"({"block":"x","header":"{count}{names}","footer":"{date}"})"_s << QStringList{};
    // The string is checked as a block, where {count} is not among the known keys, so it is
    // reported even though a header could use it.
    QTest::addRow("bare text is the block")
        << uR"("{count}")"_s << QStringList{u"本文：{count} は使えません（そのまま出力されます）"_s};
}

void TestTemplate::checkTemplate() {
    QFETCH(QString, tmpl);
    QFETCH(QStringList, expected);
    QCOMPARE(qlist(tpl::check_template(js(tmpl))), expected);
}

void TestTemplate::builtinTables() {
    // The order is part of the test. The checks further down pick built-ins by position, and other
    // tests use positions 0 and 5 as well.
    const QStringList ids{u"builtin.standard"_s,  u"builtin.numbered"_s, u"builtin.headline"_s,
                          u"builtin.divider"_s,   u"builtin.bullet"_s,   u"builtin.emoji"_s,
                          u"builtin.honorific"_s, u"builtin.compact"_s,  u"builtin.handle"_s,
                          u"builtin.sns"_s,       u"builtin.hashtag"_s,  u"builtin.bilingual"_s};
    QCOMPARE(qlist(tpl::BUILTIN_IDS), ids);
    const Json& all = tpl::BUILTIN;
    QCOMPARE(all.size(), std::size_t(12));
    const std::vector<std::string> keys{"id", "name", "desc", "header", "block", "footer", "link_format"};
    for (std::size_t i = 0; i < all.size(); ++i) {
        std::vector<std::string> got;
        // The keys are gathered in stored order, so the comparison after the loop fails for a
        // missing, extra or moved field alike. All fields have to be strings.
        for (const auto& [k, v] : all[i].items()) {
            got.push_back(k);
            QVERIFY(v.is_string());
        }
        // The two X posts say where they go; every other one is a YouTube
        // description, which carries no target.
        std::vector<std::string> want = keys;
        // The target key is expected last, after the seven common ones. Adding it to another
        // built-in, or in another position, fails the comparison below.
        if (ids[int(i)] == u"builtin.sns"_s || ids[int(i)] == u"builtin.hashtag"_s) {
            want.push_back("target");
            QCOMPARE(qs(all[i]["target"].get<std::string>()), u"x"_s);
        }
        QCOMPARE(qlist(got), qlist(want));
        QCOMPARE(qs(all[i]["id"].get<std::string>()), ids[int(i)]);
        QVERIFY(!all[i]["desc"].get<std::string>().empty());
    }
    QCOMPARE(dumped(all), dumped(tpl::all_builtins()));
    QCOMPARE(dumped(all), dumped(tpl::all_presets()));
    // The first built-in must be made of the same texts as the separate constants, since the
    // constants are also what an empty block or link format falls back to.
    QCOMPARE(qs(all[0]["block"].get<std::string>()), qs(std::string(tpl::STANDARD_BLOCK)));
    QCOMPARE(qs(all[0]["link_format"].get<std::string>()), qs(std::string(tpl::DEFAULT_LINK_FORMAT)));
    QCOMPARE(qs(all[0]["name"].get<std::string>()), u"標準"_s);
    QCOMPARE(qs(all[5]["name"].get<std::string>()), u"絵文字つき（🎥🐦🔗）"_s);
    QCOMPARE(qs(all[3]["header"].get<std::string>()), QString(16, QChar(0x2500)) + u"\n"_s);
    QCOMPARE(qs(all[9]["desc"].get<std::string>()),
             u"名前と X のリンクだけ。告知のポストにそのまま貼れる。"_s);
    // The default template is the first built-in, so moving another one to the front would change
    // the default.
    QCOMPARE(dumped(tpl::default_template()), dumped(all[0]));
}

void TestTemplate::helpTables() {
    const auto rows = [](const std::vector<tpl::HelpRow>& v) {
        QStringList out;
        for (const auto& [ph, what] : v)
            out << qs(ph) + u" = "_s + qs(what);
        return out;
    };
    // The help is compared word for word and in order. A changed explanation has to be changed
    // here too.
    QCOMPARE(
        rows(tpl::PLACEHOLDER_HELP),
        (QStringList{
            u"{fullName} = フルネーム（必須）"_s, u"{nickname} = ニックネーム（概要欄には出ない呼び名）"_s,
            u"{platform} = YouTube などのサイト名"_s, u"{streamUrl} = 配信アカウントのリンク"_s,
            u"{xUrl} = X（Twitter）のリンク"_s, u"{xHandle} = X の @なまえ"_s,
            u"{youtubeHandle} = 配信リンクが YouTube の @ リンクのときの @ハンドル（概要欄ではチャンネルへのリンクになる）"_s,
            u"{links} = その他リンク（1本ずつ改行して並ぶ）"_s, u"{index} = 並び順の番号（1から）"_s}));
    QCOMPARE(rows(tpl::PLACEHOLDER_HELP_GLOBAL),
             (QStringList{u"{count} = 選んだ人数"_s, u"{names} = 全員のフルネームを「、」でつないだもの"_s,
                          u"{date} = 今日の日付（2026/09/03）"_s}));
    QCOMPARE(rows(tpl::PLACEHOLDER_HELP_LINK),
             (QStringList{u"{label} = リンク名"_s, u"{url} = リンクの URL"_s}));
    // The help lists exactly the keys the renderer knows, in the same order.
    const auto keys = [](const std::vector<tpl::HelpRow>& v) {
        std::vector<std::string> out;
        // Takes the braces off a help entry: "{url}" has 5 characters, so 3 are kept from position
        // 1.
        for (const auto& row : v)
            out.push_back(row.first.substr(1, row.first.size() - 2));
        return out;
    };
    QCOMPARE(qlist(keys(tpl::PLACEHOLDER_HELP)), qlist(tpl::PERSON_KEYS));
    QCOMPARE(qlist(keys(tpl::PLACEHOLDER_HELP_GLOBAL)), qlist(tpl::GLOBAL_KEYS));
    QCOMPARE(qlist(keys(tpl::PLACEHOLDER_HELP_LINK)), qlist(tpl::LINK_KEYS));
}

void TestTemplate::sampleProfiles() {
    const QString expected =
        uR"([{"id":"sample1","fullName":"山田 太郎","nickname":"タロウ","platform":"YouTube",)"
        uR"("streamUrl":"https://www.youtube.com/@taro","xUrl":"https://x.com/taro",)"
        uR"("otherLinks":[{"label":"BOOTH","url":"https://taro.booth.pm/"}]},)"
        uR"({"id":"sample2","fullName":"鈴木 花子","nickname":"","platform":"Twitch",)"
        uR"("streamUrl":"https://www.twitch.tv/hanako","xUrl":"","otherLinks":[]}])"_s;
    // The complete value is pinned because other tests build their expected texts on these two
    // people. The second one has an empty nickname, an empty xUrl and no links, which is what
    // exercises dropped lines and groups.
    QCOMPARE(dumped(tpl::sample_profiles()), expected);
}

void TestTemplate::builtinCopy_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name"); // empty: absent
    QTest::addRow("compact") << u"builtin.compact"_s << u"コンパクト（1人1行）"_s;
    QTest::addRow("last one") << u"builtin.bilingual"_s << u"英語併記（海外向け）"_s;
    QTest::addRow("user identifier") << u"tabc1234"_s << u""_s;
    QTest::addRow("empty") << u""_s << u""_s;
    // Ids are compared exactly, so a capital letter is enough to make one unknown.
    QTest::addRow("case matters") << u"builtin.Standard"_s << u""_s;
}

void TestTemplate::builtinCopy() {
    QFETCH(QString, id);
    QFETCH(QString, name);
    const Json t = tpl::builtin_copy(mf::text::us(id));
    // An empty name in the row means the id is not a built-in and null is expected. Returning here
    // keeps the field lookups below away from a null value.
    if (name.isEmpty()) {
        QVERIFY(t.is_null());
        return;
    }
    QCOMPARE(qs(t["id"].get<std::string>()), id);
    QCOMPARE(qs(t["name"].get<std::string>()), name);
}

void TestTemplate::describe_data() {
    QTest::addColumn<QString>("tmpl");
    QTest::addColumn<QString>("expected");
    QTest::addRow("own description") << uR"({"id":"builtin.sns","desc":"mine"})"_s << u"mine"_s;
    // The id alone selects the built-in's description, even if the template carries another name.
    QTest::addRow("built-in's description") << uR"({"id":"builtin.sns","name":"copy"})"_s
                                            << u"名前と X のリンクだけ。告知のポストにそのまま貼れる。"_s;
    // An empty description counts as none, so the built-in's text is used here as well.
    QTest::addRow("empty own description") << uR"({"id":"builtin.compact","desc":""})"_s
                                           << u"1人を1行に詰める。大人数のとき、5000字に収めたいとき。"_s;
    // With no description of its own and an id that belongs to no built-in there is nothing to
    // fall back to, and the result is empty.
    QTest::addRow("user template") << uR"({"id":"tabc1234","block":"x"})"_s << u""_s;
    QTest::addRow("empty map") << u"{}"_s << u""_s;
    QTest::addRow("absent") << u"null"_s << u""_s;
}

void TestTemplate::describe() {
    QFETCH(QString, tmpl);
    QFETCH(QString, expected);
    QCOMPARE(qs(tpl::describe(js(tmpl))), expected);
}

void TestTemplate::isStandard_data() {
    QTest::addColumn<QString>("tmpl");
    QTest::addColumn<bool>("expected");
    QTest::addRow("standard") << dumped(tpl::default_template()) << true;
    // Only the id is compared. The next case is the reverse: all the content of the standard
    // template under another id does not count as standard.
    QTest::addRow("id only") << uR"({"id":"builtin.standard"})"_s << true;
    Json renamed = tpl::default_template();
    renamed["id"] = "tabc1234";
    QTest::addRow("copy with a new id") << dumped(renamed) << false;
    QTest::addRow("another built-in") << dumped(tpl::builtin_copy("builtin.numbered")) << false;
    QTest::addRow("empty map") << u"{}"_s << false;
    QTest::addRow("absent") << u"null"_s << false;
    // A bare string is a block text and not an id, even when it spells the id of the standard
    // template.
    QTest::addRow("bare text") << uR"("builtin.standard")"_s << false;
}

void TestTemplate::isStandard() {
    QFETCH(QString, tmpl);
    QFETCH(bool, expected);
    QCOMPARE(tpl::is_standard(js(tmpl)), expected);
}

void TestTemplate::copiesAreIndependent() {
    // This must be a real copy taken before any change. A reference would follow a damaged table,
    // and the comparisons below would then pass by comparing the table with itself.
    const Json before = tpl::BUILTIN;
    Json d = tpl::default_template();
    d["block"] = "changed";
    QCOMPARE(dumped(tpl::default_template()), dumped(before[0]));
    // Changing an element and removing one cover both ways a shared list could be damaged: through
    // its items and through its length.
    Json all = tpl::all_builtins();
    all[1]["name"] = "changed";
    all.erase(0);
    Json c = tpl::builtin_copy("builtin.emoji");
    c["id"] = "t0000000";
    // Comparing the whole table catches a change that leaked through any of the copies made so
    // far.
    QCOMPARE(dumped(tpl::BUILTIN), dumped(before));
    QCOMPARE(dumped(tpl::builtin_copy("builtin.emoji")), dumped(before[5]));
    Json s = tpl::sample_profiles();
    s[0]["fullName"] = "x";
    QCOMPARE(qs(tpl::sample_profiles()[0]["fullName"].get<std::string>()), u"山田 太郎"_s);
}

void TestTemplate::componentEntries_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("args");
    QTest::addColumn<QString>("expected");
    const QString two = uR"([{"fullName":"A"},{"fullName":"B"}])"_s;
    // The component takes its arguments as a JSON array in the order of the function's parameters.
    // The date goes in with hyphens and comes out with slashes.
    QTest::addRow("render with a date")
        << u"render"_s << u"["_s + two + uR"(,{"header":"{date}\n","block":"{fullName}\n"},"2026-09-03"])"_s
        << uR"("2026/09/03\nA\nB\n")"_s;
    QTest::addRow("render_output") << u"render_output"_s << u"["_s + two + uR"(,"{index}{fullName}"])"_s
                                   << uR"("1A2B")"_s;
    // A missing list of people counts as nobody, so the answer is an empty string and not an
    // error.
    QTest::addRow("render without arguments") << u"render"_s << u"[]"_s << uR"("")"_s;
    QTest::addRow("render_text with links")
        << u"render_text"_s << uR"(["{a} {links}",{"a":"1"},["x","y"]])"_s << uR"("1 x\n1 y")"_s;
    // A null argument is treated like one left out, so the default link format applies.
    QTest::addRow("link_list default format")
        << u"link_list"_s << uR"([{"otherLinks":[{"label":"A","url":"u"}]},null])"_s << uR"(["A: u"])"_s;
    QTest::addRow("link_lines own format")
        << u"link_lines"_s << uR"([{"otherLinks":[{"label":"A","url":"u"},{"url":"v"}]},"{url}"])"_s
        << uR"("u\nv")"_s;
    QTest::addRow("person_values default index")
        << u"person_values"_s << uR"([{"fullName":"A"}])"_s
        << uR"({"fullName":"A","nickname":"","platform":"","streamUrl":"","xUrl":"","xHandle":"","youtubeHandle":"","links":"","index":"1"})"_s;
    QTest::addRow("global_values") << u"global_values"_s << uR"([[{"fullName":"A"}],"2026-09-03"])"_s
                                   << uR"({"count":"1","names":"A","date":"2026/09/03"})"_s;
    QTest::addRow("stats") << u"stats"_s << uR"(["a\n"])"_s
                           << uR"({"chars":2,"lines":2,"limit":5000,"over":false})"_s;
    // The second argument replaces the default limit of 5000 used in the row above it.
    QTest::addRow("stats_text with limit") << u"stats_text"_s << uR"(["abc",2])"_s
                                           << uR"("3 文字\u3000⚠ YouTube の上限 2 文字を超えています")"_s;
    QTest::addRow("tokens_in") << u"tokens_in"_s << uR"(["{a}{b}{a}"])"_s << uR"(["a","b"])"_s;
    QTest::addRow("unknown_keys") << u"unknown_keys"_s << uR"(["{a}{b}",["a"]])"_s << uR"(["b"])"_s;
    QTest::addRow("unbalanced")
        << u"unbalanced"_s << uR"(["L","{"])"_s
        << uR"(["L：波かっこ の数が合いません（{ が 1 個、} が 0 個）。閉じ忘れていませんか。"])"_s;
    QTest::addRow("check_template") << u"check_template"_s << u"[null]"_s
                                    << uR"(["本文が空です。1人ぶんの書き方を入れてください。"])"_s;
    QTest::addRow("builtin_copy unknown") << u"builtin_copy"_s << uR"(["nope"])"_s << u"null"_s;
    QTest::addRow("is_standard") << u"is_standard"_s << uR"([{"id":"builtin.standard"}])"_s << u"true"_s;
    QTest::addRow("describe") << u"describe"_s << uR"([{"id":"builtin.standard"}])"_s
                              << uR"("名前・配信・X・その他リンクを並べる、いちばん基本の形。")"_s;
}

void TestTemplate::componentEntries() {
    QFETCH(QString, entry);
    QFETCH(QString, args);
    QFETCH(QString, expected);
    const mf::Entry* e = tpl::component().entry(mf::text::us(entry));
    // An unknown name gives a null pointer. QVERIFY leaves the function on failure, so the call
    // below does not run on it.
    QVERIFY(e);
    QCOMPARE(dumped((*e)(js(args))), dumped(js(expected)));
}

void TestTemplate::componentCopies() {
    const auto call = [](const char* name) { return (*tpl::component().entry(name))(Json::array()); };
    QCOMPARE(dumped(call("all_builtins")), dumped(tpl::BUILTIN));
    QCOMPARE(dumped(call("all_presets")), dumped(tpl::BUILTIN));
    QCOMPARE(dumped(call("default_template")), dumped(tpl::BUILTIN[0]));
    QCOMPARE(dumped(call("sample_profiles")), dumped(tpl::sample_profiles()));
    // A bad date falls back to today instead of failing the whole text.
    const Json args = js(uR"([[{}], {"header":"{date}\n","block":"-"}, "2026-13-40"])"_s);
    const QString expected = qs(tpl::format_date(tpl::local_today())) + u"\n-"_s;
    QCOMPARE(qs((*tpl::component().entry("render"))(args).get<std::string>()), expected);
}

void TestTemplate::componentTables() {
    const mf::Component& c = tpl::component();
    QCOMPARE(qs(c.module), u"features/template"_s);
    // All names are looked up before any table is dereferenced below, and the name is passed as
    // the message so that a failure says which one is missing.
    for (const char* name :
         {"BUILTIN", "PRESETS", "BUILTIN_IDS", "DEFAULT_TEMPLATE_ID", "DEFAULT_LINK_FORMAT", "STANDARD_BLOCK",
          "YOUTUBE_LIMIT", "PERSON_KEYS", "GLOBAL_KEYS", "LINK_KEYS", "PLACEHOLDER_HELP",
          "PLACEHOLDER_HELP_GLOBAL", "PLACEHOLDER_HELP_LINK"})
        QVERIFY2(c.table(name), name);
    QCOMPARE(dumped(*c.table("BUILTIN")), dumped(tpl::BUILTIN));
    QCOMPARE(dumped(*c.table("PRESETS")), dumped(tpl::BUILTIN));
    QCOMPARE(c.table("BUILTIN_IDS")->size(), std::size_t(12));
    // The limit has to be a JSON number. A string "5000" would dump with quotes and fail.
    QCOMPARE(dumped(*c.table("YOUTUBE_LIMIT")), dumped(Json(5000)));
    QCOMPARE(dumped(*c.table("DEFAULT_TEMPLATE_ID")), dumped(Json("builtin.standard")));
    QCOMPARE(dumped(*c.table("DEFAULT_LINK_FORMAT")), dumped(Json("{label}: {url}")));
    QCOMPARE(dumped(*c.table("STANDARD_BLOCK")),
             dumped(Json("{fullName}\n{platform}: {streamUrl}\nX: {xUrl}\n{links}\n\n")));
    const QString help_link = uR"([["{label}","リンク名"],["{url}","リンクの URL"]])"_s;
    QCOMPARE(dumped(*c.table("PLACEHOLDER_HELP_LINK")), help_link);
    const QString global_keys = uR"(["count","names","date"])"_s;
    QCOMPARE(dumped(*c.table("GLOBAL_KEYS")), global_keys);
}

void TestTemplate::componentSurvivesWrongArguments() {
    // Arguments of the wrong shape: not an array at all, too many, or each of the wrong type. The
    // value -1e300 is far outside the range of an int, and converting it without a check is
    // undefined behaviour in C++.
    const QStringList argsList{u"null"_s,
                               u"\"x\""_s,
                               u"{}"_s,
                               u"[1,2,3,4]"_s,
                               u"[{},{},{}]"_s,
                               u"[[],[],[]]"_s,
                               u"[true,-1e300,\"x\"]"_s,
                               u"[\"{\",\"[\",\"}\"]"_s};
    // The loop runs over the registered entries and not over a fixed list of names, so a new entry
    // is covered as soon as it is registered.
    for (const auto& [name, entry] : tpl::component().entries) {
        for (const QString& a : argsList) {
            try {
                const Json r = entry(js(a));
                (void)r.dump();
            } catch (const std::exception& e) {
                // Names the entry and the arguments, since a bare exception text would not tell
                // which combination failed.
                QFAIL(qPrintable(qs(name) + u" "_s + a + u": "_s + qs(e.what())));
            }
        }
    }
}

void TestTemplate::badInput_data() {
    QTest::addColumn<QByteArray>("text");
    const auto rep = [](const char* unit, int n) { return QByteArray(unit).repeated(n); };
    // These pair up into 50000 escapes. The row guards against handling each pair by a recursive
    // call, which could exhaust the stack.
    QTest::addRow("100000 opening braces") << rep("{", 100000);
    // Searching to the end of the text again for each opener would cost about 50000 searches over
    // 50000 bytes on average, or 2.5 billion steps. The rows with unclosed openers are here to
    // make such growth noticeable.
    QTest::addRow("openers never closed") << rep("{a", 50000);
    QTest::addRow("brackets never closed") << rep("[a", 50000);
    QTest::addRow("mixed openers") << rep("[{", 50000);
    QTest::addRow("mixed openers reversed") << rep("{[", 50000);
    // The odd number leaves one lone closer of each kind after 49999 pairs.
    QTest::addRow("closers only") << rep("}", 99999) + rep("]", 99999);
    // All closers after the opener pair up, so the search reads the whole text and still finds no
    // end for the key.
    QTest::addRow("opener before escaped closers") << "{" + rep("}}", 50000);
    // Here the group does close, so the cost of the unclosed keys falls on the tokenizing of the
    // group's content.
    QTest::addRow("group full of unclosed keys") << "[" + rep("{a", 50000) + "]";
    QTest::addRow("many placeholders") << rep("{a}[{b}]", 20000);
    QTest::addRow("many links lines") << rep("{links}\n", 20000);
    QTest::addRow("many CRs") << rep("\r", 100000);
    QTest::addRow("many line breaks") << rep("\r\n", 50000);
    // Broken sequences stand outside, inside a key and inside a group, so trimming and cutting
    // have to cope with bytes that form no character.
    QTest::addRow("invalid UTF-8") << QByteArray("\xff\xfe{\xc3}[\xe3\x81]{ \xa0 }\x80");
    QTest::addRow("lone brackets") << QByteArray("{ } [ ] {{ }}} [[[ ]");
    QTest::addRow("empty") << QByteArray();
}

void TestTemplate::badInput() {
    QFETCH(QByteArray, text);
    const std::string t = text.toStdString();
    // Raw bytes in the values too; only a slice, since every {links} line
    // repeats the link text and the output would grow with the square.
    const std::string v = t.substr(0, 64);
    Json people = tpl::sample_profiles();
    people[0]["fullName"] = v;
    people[0]["otherLinks"].push_back(Json{{"label", v}, {"url", v}});
    // The text goes through each field in turn because header, block, footer and link format take
    // different paths. The other fields keep their default values.
    for (const char* field : {"header", "block", "footer", "link_format"}) {
        Json tm = tpl::default_template();
        tm[field] = t;
        (void)tpl::render(people, tm, kDay);
        // Unknown keys are reported once each, so even the row with 40000 placeholders, which use
        // only two keys, yields a handful of messages. Reporting each use would break this bound.
        QVERIFY(tpl::check_template(tm).size() < 100);
    }
    (void)tpl::render(people, Json(t), kDay);
    (void)tpl::render_text(t, tpl::person_values(people[0]), std::vector<std::string>{v, "x"});
    (void)tpl::tokens_in(t);
    (void)tpl::unbalanced("L", t);
    // The statistics must count broken bytes by the same rule as the shared text helper, so that
    // two parts of the program do not show different lengths for one text.
    QCOMPARE(tpl::stats(t).chars, mf::text::char_count(t));
    // Goes through the component as well, with the text as a bare block, because a result handed
    // out there has to be dumped as JSON.
    const Json out = (*tpl::component().entry("render"))(Json::array({people, Json(t)}));
    QVERIFY(out.is_string());
    (void)out.dump(); // valid UTF-8 by now
}

// Supplies a main function with a QCoreApplication, which is enough as no test opens a window. The
// moc file is included below because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_GUILESS_MAIN(TestTemplate)
#include "test_template.moc"
