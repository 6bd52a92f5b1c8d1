// Link cleanup and service recognition: tables of pasted links as users
// really paste them, and inputs that must never break anything.
#include "base/text.h"
#include "features/platforms/platforms.h"

#include <QTest>

#include <optional>
#include <string>

using namespace mf;
using namespace mf::platforms;
using namespace std::string_literals;

namespace {

// QCOMPARE prints QString values when they differ, so results and expectations pass through here
// and a failing row shows both texts.
QString q(std::string_view s) {
    return text::qs(s);
}

// Compares JSON by its written text, which keeps types apart: the string "42" is written with
// quotes and the number 42 without, so one cannot pass for the other.
QString js(const Json& v) {
    return q(v.dump());
}

// Works because sanitizing replaces bad bytes and leaves well-formed text as it is; any difference
// from the input therefore means the input was not valid UTF-8.
bool valid_utf8(const std::string& s) {
    return text::sanitize_utf8(s) == s;
}

// The text shown for a detection result, so that rows can say "absent" as "".
std::string shown(const std::optional<Service>& s) {
    // A found service gives for example "X / x", and even empty fields would leave the " / ", so a
    // found service cannot be confused with the empty text for none.
    return s ? s->name + " / " + s->kind : std::string();
}

} // namespace

// Qt Test runs each slot as a test and calls the slot of the same name ending in _data first, to
// fill its table; the test then runs once per row, with QFETCH reading columns by name. A renamed
// test must keep that pairing, and the column names and types in both halves must agree.
class TestPlatforms : public QObject {
    Q_OBJECT

private slots:
    void normalizeUrl_data();
    void normalizeUrl();
    void splitUrl_data();
    void splitUrl();
    void hostOf_data();
    void hostOf();
    void matches_data();
    void matches();
    void hasScheme_data();
    void hasScheme();
    void looksLikeHost_data();
    void looksLikeHost();
    void detect_data();
    void detect();
    void everySuffixFindsItsOwnRow();
    void suggestField_data();
    void suggestField();
    void streamPlatforms();
    void trackingParams();
    void handleOf_data();
    void handleOf();
    void badInputNeverBreaks_data();
    void badInputNeverBreaks();
    void componentEntries();
    void componentTables();
};

// The rows fix the order of the steps as well as their results: trim, unwrap, add a scheme, then
// drop tracking parameters. Each later step relies on the earlier one, so moving a step shows up
// in the rows that combine them.
void TestPlatforms::normalizeUrl_data() {
    QTest::addColumn<std::string>("input");
    QTest::addColumn<std::string>("expected");
    // The parameters are std::string because a value streamed into a row must have exactly the
    // column's type, and a bare literal would be a char pointer. The name goes through "%s" since
    // addRow takes a printf format.
    const auto row = [](const char* name, const std::string& input, const std::string& expected) {
        QTest::addRow("%s", name) << input << expected;
    };

    // Trimming and unwrapping.
    row("empty", "", "");
    // U+3000, the ideographic space, counts as white space along with the ASCII ones, so trimming
    // has to work on characters and not on single bytes.
    row("white space only", " \t\u3000 ", "");
    row("spaces around, scheme added", "  youtube.com/@hanako \n", "https://youtube.com/@hanako");
    row("ideographic spaces", "\u3000twitch.tv/hanako\u3000", "https://twitch.tv/hanako");
    row("angle brackets", "<https://x.com/hanako>", "https://x.com/hanako");
    // The text is trimmed again after the brackets go; with the inner spaces left in place it
    // would not look like a host and would get no scheme.
    row("corner brackets with spaces inside", "「 twitch.tv/hanako 」", "https://twitch.tv/hanako");
    row("lenticular brackets", "【https://booth.pm/ja】", "https://booth.pm/ja");
    row("double quotes", "\"x.com/taro\"", "https://x.com/taro");
    row("single quotes", "'x.com/taro'", "https://x.com/taro");
    row("parentheses", "(x.com/taro)", "https://x.com/taro");
    // Pairs are tried in a fixed order, angle brackets before parentheses, so here "(x.com/taro)"
    // is left after the first and "x.com/taro" after the second.
    row("angle outside parentheses: both go", "<(x.com/taro)>", "https://x.com/taro");
    // The same order seen from the other side: the angle brackets are not outermost when their
    // turn comes, and once the parentheses are gone there is no second round.
    row("parentheses outside angle: angle stays", "(<https://x.com/a>)", "<https://x.com/a>");
    row("quotes then parentheses", "\"(x.com/a)\"", "https://x.com/a");
    row("pair around nothing", "「」", "");
    row("pair around spaces", "< \u3000 >", "");
    // A lone quote is both the first and the last character, so unwrapping must ask for at least
    // two characters before it removes a pair.
    row("one quote is no pair", "\"", "\"");
    row("lone open bracket", "[", "[");
    row("lone close bracket", "]", "]");
    row("slashes only", "//", "//");
    row("colon only", ":", ":");
    // Each of the three bad bytes becomes its own U+FFFD and the space between them stays.
    row("invalid UTF-8 becomes U+FFFD", "\xff\xfe \xc3", "\uFFFD\uFFFD \uFFFD");

    // Scheme rules.
    row("scheme-relative", "//twitch.tv/hanako", "https://twitch.tv/hanako");
    // The "https:" is added only when what follows the slashes looks like a host; "hanako" has no
    // dot, so the text stays as typed.
    row("scheme-relative, no host", "//hanako", "//hanako");
    // Tracking removal is for web links: under another scheme even si, which is on the list,
    // stays.
    row("other scheme untouched", "ftp://example.com/a?si=1", "ftp://example.com/a?si=1");
    row("bare name", "taro", "taro");
    row("handle", "@taro", "@taro");
    row("mailto", "mailto:taro@example.com", "mailto:taro@example.com");
    // The digits after the colon make this a port and not a scheme, but "localhost" has no dot and
    // so is no recognisable host either; neither rule applies and the text is left alone.
    row("name, port and path", "localhost:8080/live", "localhost:8080/live");
    row("digit in top-level label", "a.1b", "a.1b");
    // The dots come after the colon, where they say nothing about a host; "foo" alone has none, so
    // no scheme is put in front.
    row("dot only after the colon", "foo:bar.example.com/x", "foo:bar.example.com/x");
    // Differs from the localhost row only by the dot in the name, which is enough for the scheme
    // to be added.
    row("host with port", "example.com:8080/live", "https://example.com:8080/live");
    row("letters of any script", "例え.テスト/a", "https://例え.テスト/a");
    row("no query: case, www and slash kept", "HTTPS://WWW.Example.com/Path/",
        "HTTPS://WWW.Example.com/Path/");

    // Tracking parameters.
    row("youtube keeps v and t in order", "https://www.youtube.com/watch?v=abc&si=xyz&t=42",
        "https://www.youtube.com/watch?v=abc&t=42");
    // When the last parameter goes, the question mark goes with it, so no bare "?" is left at the
    // end.
    row("only si: question mark goes", "https://youtu.be/abc?si=xyz", "https://youtu.be/abc");
    // On X the names s and t are dropped in addition to the general list; neither is on that list.
    row("x post loses s and t", "https://x.com/taro/status/1?s=20&t=abc", "https://x.com/taro/status/1");
    row("twitter keeps others", "https://twitter.com/taro?s=20&lang=ja", "https://twitter.com/taro?lang=ja");
    // The host is reduced to twitter.com for the X check only; the user, the "mobile." and the
    // port are written back unchanged.
    row("x subdomain, user and port", "https://user@mobile.twitter.com:443/taro?t=1",
        "https://user@mobile.twitter.com:443/taro");
    row("s and t stay off X", "https://www.twitch.tv/a?s=1&t=2", "https://www.twitch.tv/a?s=1&t=2");
    // A host counts as X only when it is equal to the domain or ends with a dot and the domain.
    // "notx.com" fails that, so t stays while the general si is still removed.
    row("look-alike of X keeps t", "https://notx.com/a?t=1&si=1", "https://notx.com/a?t=1");
    row("names in capitals", "https://example.com/a?UTM_SOURCE=x&id=1", "https://example.com/a?id=1");
    // Holds the fourteen names that trackingParams lists, plus one that must survive. A name added
    // to the set should be added here too, so that its removal is tested and not just its
    // presence.
    row("every listed name",
        "https://example.com/?si=1&igsh=1&gclid=1&fbclid=1&igshid=1&utm_id=1&feature=1&ref_src=1&ref_url=1"
        "&utm_term=1&utm_medium=1&utm_source=1&utm_content=1&utm_campaign=1&keep=1",
        "https://example.com/?keep=1");
    // Removing a parameter means the URL is put together again from its parts: the scheme comes
    // out in lower case, while host and path keep their case.
    row("capital scheme lowered on rebuild", "HTTPS://WWW.YouTube.com/Watch?v=1&si=x",
        "https://WWW.YouTube.com/Watch?v=1");
    // With no parameter to remove, the input must come back byte for byte. The doubled "&", the
    // flag without "=", the plain slash and the lower-case escape would each change in a rebuild.
    row("nothing removed: exactly as typed", "HTTPS://WWW.YouTube.com/Watch?v=1&&flag&q=a/b+c%7e",
        "HTTPS://WWW.YouTube.com/Watch?v=1&&flag&q=a/b+c%7e");
    // What a rebuild does to the parameters that stay: the slash in a value becomes %2F, "flag"
    // gains an "=", the empty piece between two "&" disappears, and a lone "=" remains as an empty
    // name with an empty value.
    row("rebuild is canonical", "https://example.com/a?q=a/b&flag&&=&utm_medium=x#top",
        "https://example.com/a?q=a%2Fb&flag=&=#top");
    // Values are decoded and encoded again. The escaped kana and the "+" come out as they went in,
    // "*" becomes %2A, the characters ~ . _ - stay plain, and the stray percent sign after 100
    // becomes %25.
    row("rebuild encodes", "https://example.com/?n=%E3%81%82+b&m=*~._-&p=100%&fbclid=1",
        "https://example.com/?n=%E3%81%82+b&m=%2A~._-&p=100%25");
    // Escapes that do not decode to UTF-8 turn into U+FFFD, which is written as %EF%BF%BD. The
    // cut-off sequence of two bytes gives one replacement, not two.
    row("invalid escapes become U+FFFD", "https://example.com/?a=%FF&b=%E3%81&gclid=1",
        "https://example.com/?a=%EF%BF%BD&b=%EF%BF%BD");
    // %73 is the letter s, so the name has to be decoded before it is looked up among the tracking
    // names.
    row("escaped tracking name", "https://example.com/?%73i=1&a=1", "https://example.com/?a=1");
    // The t=5 here is in the fragment, which is not searched for parameters.
    row("fragment kept", "https://youtu.be/abc?si=1#t=5", "https://youtu.be/abc#t=5");
    row("empty fragment dropped", "https://youtu.be/abc?si=1#", "https://youtu.be/abc");
    row("scheme added, then cleaned", "youtu.be/abc?si=1", "https://youtu.be/abc");
    // The colons inside the brackets belong to the address; only the one after the closing bracket
    // starts the port.
    row("bracketed IPv6 host", "https://[::1]:8080/a?si=1", "https://[::1]:8080/a");

    // A URL that cannot be split comes back as it stood after the scheme step.
    row("open bracket only", "https://[::1/a?si=1", "https://[::1/a?si=1");
    row("close bracket only", "https://a]b/?si=1", "https://a]b/?si=1");
    // Balanced brackets are not enough: what they hold must be an IPv6 address, otherwise the
    // split fails and even si stays in place.
    row("bracketed non-address", "https://[notipv6]/a?si=1", "https://[notipv6]/a?si=1");
}

void TestPlatforms::normalizeUrl() {
    QFETCH(std::string, input);
    QFETCH(std::string, expected);
    QCOMPARE(q(normalize_url(input)), q(expected));
}

// The splitter only cuts: it neither lowers case, decodes, nor separates user, host and port. The
// rows therefore expect each part exactly as typed.
void TestPlatforms::splitUrl_data() {
    QTest::addColumn<std::string>("url");
    QTest::addColumn<bool>("ok");
    // "-" marks a part that is absent, as against present and empty.
    QTest::addColumn<std::string>("scheme");
    QTest::addColumn<std::string>("authority");
    QTest::addColumn<std::string>("path");
    QTest::addColumn<std::string>("query");
    QTest::addColumn<std::string>("fragment");
    const auto row = [](const char* name, const std::string& url, bool ok, const std::string& scheme,
                        const std::string& authority, const std::string& path, const std::string& query,
                        const std::string& fragment) {
        QTest::addRow("%s", name) << url << ok << scheme << authority << path << query << fragment;
    };

    row("every part", "HTTPS://u:pw@Host.com:8080/p/a?x=1&y#frag", true, "HTTPS", "u:pw@Host.com:8080",
        "/p/a", "x=1&y", "frag");
    // The fragment is cut off before the query is looked for, so a question mark behind the "#"
    // belongs to the fragment and the query is absent.
    row("question mark in fragment", "https://a.com/p#f?x", true, "https", "a.com", "/p", "-", "f?x");
    row("empty query and fragment", "https://a.com?#", true, "https", "a.com", "", "", "");
    row("no authority", "mailto:taro@example.com", true, "mailto", "-", "taro@example.com", "-", "-");
    // A missing scheme is given as "" and not "-", because the scheme has no presence flag as
    // authority, query and fragment have.
    row("scheme-relative", "//a.com/x", true, "", "a.com", "/x", "-", "-");
    // The authority is present because of the two slashes, though nothing stands between them and
    // the path; the mailto row has no slashes and so no authority at all.
    row("empty authority", "https:///p", true, "https", "", "/p", "-", "-");
    // A scheme must start with a letter. When the text before the colon does not qualify, nothing
    // is cut there and the whole text, colon included, becomes the path.
    row("digit first: no scheme", "1abc:foo", true, "", "-", "1abc:foo", "-", "-");
    row("underscore: no scheme", "a_b:c", true, "", "-", "a_b:c", "-", "-");
    row("scheme chars", "a+b-c.d:x", true, "a+b-c.d", "-", "x", "-", "-");
    // Brackets are checked in the authority only, so an unmatched one in the path does no harm.
    row("bracket in path", "http://a.com/[x", true, "http", "a.com", "/[x", "-", "-");
    row("IPv6 with port", "http://[2001:db8::1]:80/", true, "http", "[2001:db8::1]:80", "/", "-", "-");
    row("IPv6 full", "http://[1:2:3:4:5:6:7:8]", true, "http", "[1:2:3:4:5:6:7:8]", "", "-", "-");
    // The elision may stand for a single group: seven written groups and "::" make eight.
    row("IPv6 elided end", "http://[1:2:3:4:5:6:7::]", true, "http", "[1:2:3:4:5:6:7::]", "", "-", "-");
    row("IPv6 all zero", "http://[::]", true, "http", "[::]", "", "-", "-");
    // The dotted tail takes the place of the last two groups.
    row("IPv6 with IPv4 tail", "http://[::ffff:192.0.2.1]", true, "http", "[::ffff:192.0.2.1]", "", "-", "-");
    row("IPv6 with zone", "http://[fe80::1%eth0]", true, "http", "[fe80::1%eth0]", "", "-", "-");

    // The five empty strings fill the columns that splitUrl does not read for a failing row; they
    // carry the s suffix to match the std::string columns.
    const auto fails = [](const char* name, const std::string& url) {
        QTest::addRow("fails: %s", name) << url << false << ""s
                                         << ""s
                                         << ""s
                                         << ""s
                                         << ""s;
    };
    fails("open bracket only", "http://[::1/");
    fails("close bracket only", "http://::1]/");
    fails("empty brackets", "http://[]/");
    fails("nine groups", "http://[1:2:3:4:5:6:7:8:9]/");
    // Eight groups already fill the address, so the "::" has nothing left to stand for.
    fails("eight groups and elision", "http://[1:2:3:4:5:6:7:8::]/");
    // With two elisions there is no telling how many groups each one replaces.
    fails("two elisions", "http://[1::2::3]/");
    fails("single leading colon", "http://[:1]/");
    fails("single trailing colon", "http://[1:]/");
    fails("five hex digits", "http://[12345::]/");
    fails("not hex", "http://[::g]/");
    fails("IPv4 in brackets", "http://[127.0.0.1]/");
    fails("IPv4 tail out of range", "http://[::1.2.3.256]/");
    fails("IPv4 tail leading zero", "http://[::01.2.3.4]/");
    // Seven groups plus a tail worth two come to nine, one more than an address holds.
    fails("IPv4 tail too long", "http://[1:2:3:4:5:6:7:1.2.3.4]/");
    fails("empty zone", "http://[fe80::1%]/");
    fails("future form", "http://[v1.x]/");
    fails("brackets around a name", "http://[example.com]/");
}

// A failed split has no parts to look at, so the test must return before the first use of parts->,
// which would be undefined on an empty optional.
void TestPlatforms::splitUrl() {
    QFETCH(std::string, url);
    QFETCH(bool, ok);
    const auto parts = detail::split_url(url);
    QCOMPARE(parts.has_value(), ok);
    if (!ok)
        return;
    QFETCH(std::string, scheme);
    QFETCH(std::string, authority);
    QFETCH(std::string, path);
    QFETCH(std::string, query);
    QFETCH(std::string, fragment);
    // Absent and empty parts both hold an empty string, so the presence flag decides, and an
    // absent part is shown as "-". A row whose real value were "-" could not be told from an
    // absent one.
    const auto part = [](bool present, const std::string& value) { return q(present ? value : "-"); };
    QCOMPARE(q(parts->scheme), q(scheme));
    QCOMPARE(part(parts->has_authority, parts->authority), q(authority));
    QCOMPARE(q(parts->path), q(path));
    QCOMPARE(part(parts->has_query, parts->query), q(query));
    QCOMPARE(part(parts->has_fragment, parts->fragment), q(fragment));
}

void TestPlatforms::hostOf_data() {
    QTest::addColumn<std::string>("url");
    QTest::addColumn<std::string>("host");
    const auto row = [](const char* name, const std::string& url, const std::string& host) {
        QTest::addRow("%s", name) << url << host;
    };

    row("user, port, trailing dot, case", "https://User:pw@WWW.Example.COM.:8080/x", "example.com");
    row("last at sign wins", "https://a@b@c.com/", "c.com");
    row("www then m", "https://www.m.youtube.com/", "youtube.com");
    row("m then www: only m", "https://m.www.youtube.com/", "www.youtube.com");
    row("www at most once", "https://www.www.a.com", "www.a.com");
    row("mobile", "https://mobile.twitter.com", "twitter.com");
    row("ja", "https://ja.wikipedia.org", "wikipedia.org");
    row("leading dots", "https://..a.com../", "a.com");
    row("dots only", "https://.../", "");
    row("IPv6 keeps brackets", "https://u@[2001:DB8::1]:443/", "[2001:db8::1]");
    // Without "//" there is no authority, and host_of adds no scheme of its own; pasted text has
    // to go through normalize_url before a host can be found.
    row("no authority", "x.com/taro", "");
    row("split fails", "https://[::1/", "");
    row("non-ASCII lowered", "https://ÄBC.example/", "äbc.example");
}

void TestPlatforms::hostOf() {
    QFETCH(std::string, url);
    QFETCH(std::string, host);
    QCOMPARE(q(detail::host_of(url)), q(host));
}

void TestPlatforms::matches_data() {
    QTest::addColumn<std::string>("host");
    QTest::addColumn<std::string>("suffix");
    QTest::addColumn<bool>("expected");
    const auto row = [](const char* name, const std::string& host, const std::string& suffix, bool expected) {
        QTest::addRow("%s", name) << host << suffix << expected;
    };

    row("equal", "youtube.com", "youtube.com", true);
    row("subdomain", "gaming.youtube.com", "youtube.com", true);
    // Comparing the endings alone would accept this; the character before the suffix has to be a
    // dot unless both are equal.
    row("same letters, no dot", "notyoutube.com", "youtube.com", false);
    row("suffix in the middle", "youtube.com.example.net", "youtube.com", false);
    row("shorter host", "com", "youtube.com", false);
    row("empty host", "", "youtube.com", false);
}

void TestPlatforms::matches() {
    QFETCH(std::string, host);
    QFETCH(std::string, suffix);
    QFETCH(bool, expected);
    QCOMPARE(detail::matches(host, suffix), expected);
}

// Tells "name:" as a scheme from "host:port". Digits after the colon or a dot in the name speak
// for a host, and a scheme name has to start with a letter.
void TestPlatforms::hasScheme_data() {
    QTest::addColumn<std::string>("head");
    QTest::addColumn<bool>("expected");
    const auto row = [](const char* name, const std::string& head, bool expected) {
        QTest::addRow("%s", name) << head << expected;
    };

    row("mailto", "mailto:taro@example.com", true);
    row("nothing after colon", "abc:", true);
    row("letter of another script", "ドメイン:x", true);
    row("port", "localhost:8080", false);
    // Digits of other scripts count as a port too, so a number typed in full-width form is not
    // taken for something behind a scheme.
    row("full-width digit", "localhost:８０", false);
    row("dotted name", "a.b:c", false);
    row("empty name", ":x", false);
    row("digit first", "1a:b", false);
    row("no colon", "abc", false);
}

void TestPlatforms::hasScheme() {
    QFETCH(std::string, head);
    QFETCH(bool, expected);
    QCOMPARE(detail::has_scheme(head), expected);
}

// Only the text before the first slash, question mark, hash or colon is judged. It needs a dot
// with something before it, no spaces, and a last label of at least two letters of any script.
void TestPlatforms::looksLikeHost_data() {
    QTest::addColumn<std::string>("text");
    QTest::addColumn<bool>("expected");
    const auto row = [](const char* name, const std::string& text, bool expected) {
        QTest::addRow("%s", name) << text << expected;
    };

    row("domain", "example.com", true);
    row("port and path", "example.com:8080/x", true);
    // The dot in the query plays no part; the row passes because of the one in "example.com". The
    // rows with a dot only in the path or fragment show the opposite case.
    row("dot in query only", "example.com?q=a.b", true);
    row("letters of any script", "例え.テスト", true);
    row("empty", "", false);
    row("one-letter label", "a.b", false);
    row("digit in label", "a.1b", false);
    row("dot only in path", "localhost/x.y", false);
    row("dot only in fragment", "x#a.b", false);
    row("leading dot", ".example.com", false);
    row("space", "exa mple.com", false);
    row("scheme", "mailto:a@b.com", false);
    row("dot only after the colon", "foo:8080.com", false);
    row("invalid UTF-8 label", "a.c\xff", false);
}

void TestPlatforms::looksLikeHost() {
    QFETCH(std::string, text);
    QFETCH(bool, expected);
    QCOMPARE(detail::looks_like_host(text), expected);
}

void TestPlatforms::detect_data() {
    QTest::addColumn<std::string>("url");
    QTest::addColumn<std::string>("name"); // empty: no service
    QTest::addColumn<std::string>("kind");

    const auto row = [](const char* url, const char* name, std::string_view kind) {
        QTest::addRow("%s", *url ? url : "(empty)")
            << std::string(url) << std::string(name) << std::string(kind);
    };
    // One row per service and per domain, written as users paste them.
    row("https://live.nicovideo.jp/watch/lv123", "ニコニコ生放送", KIND_STREAM);
    // This host also ends in ".nicovideo.jp", which is a service of its own, so the result depends
    // on the live rule being found first.
    row("https://sp.live.nicovideo.jp/watch/lv1", "ニコニコ生放送", KIND_STREAM);
    row("https://www.youtube.com/@hanako", "YouTube", KIND_STREAM);
    row("https://youtu.be/abc?si=1", "YouTube", KIND_STREAM);
    row("https://www.youtube-nocookie.com/embed/abc", "YouTube", KIND_STREAM);
    row("twitch.tv/hanako", "Twitch", KIND_STREAM);
    row("https://twitcasting.tv/hanako", "ツイキャス", KIND_STREAM);
    row("https://www.openrec.tv/user/hanako", "OPENREC", KIND_STREAM);
    row("https://www.showroom-live.com/r/hanako", "SHOWROOM", KIND_STREAM);
    row("https://whowatch.tv/profile/t:hanako", "ふわっち", KIND_STREAM);
    row("https://mixch.tv/u/123", "ミクチャ", KIND_STREAM);
    row("https://kick.com/hanako", "Kick", KIND_STREAM);
    row("https://live.bilibili.com/123", "bilibili", KIND_STREAM);
    row("https://www.nicovideo.jp/user/1", "ニコニコ", KIND_STREAM);
    row("https://nico.ms/sm9", "ニコニコ", KIND_STREAM);
    row("https://x.com/hanako", "X", KIND_X);
    row("twitter.com/hanako", "X", KIND_X);
    row("https://www.tiktok.com/@hanako", "TikTok", KIND_SOCIAL);
    row("https://www.instagram.com/hanako/", "Instagram", KIND_SOCIAL);
    row("https://instagr.am/p/abc", "Instagram", KIND_SOCIAL);
    row("https://discord.gg/abc", "Discord", KIND_SOCIAL);
    row("https://discord.com/invite/abc", "Discord", KIND_SOCIAL);
    row("https://discordapp.com/invite/abc", "Discord", KIND_SOCIAL);
    row("https://bsky.app/profile/hanako.bsky.social", "Bluesky", KIND_SOCIAL);
    row("https://misskey.io/@hanako", "Misskey", KIND_SOCIAL);
    row("https://www.threads.net/@hanako", "Threads", KIND_SOCIAL);
    row("https://www.threads.com/@hanako", "Threads", KIND_SOCIAL);
    row("https://www.facebook.com/hanako", "Facebook", KIND_SOCIAL);
    // The same kind of overlap: the host ends in ".dlsite.com", yet must give Ci-en and not
    // DLsite.
    row("https://ci-en.dlsite.com/creator/123", "Ci-en", KIND_OTHER);
    row("https://ci-en.net/creator/123", "Ci-en", KIND_OTHER);
    row("https://note.com/hanako", "note", KIND_OTHER);
    row("https://booth.pm/ja/items/1", "BOOTH", KIND_OTHER);
    row("https://hanako.booth.pm/items/1", "BOOTH", KIND_OTHER);
    row("https://hanako.fanbox.cc/", "pixivFANBOX", KIND_OTHER);
    row("https://www.pixiv.net/users/1", "pixiv", KIND_OTHER);
    row("https://www.dlsite.com/maniax/work/=/product_id/RJ1.html", "DLsite", KIND_OTHER);
    row("https://suzuri.jp/hanako", "SUZURI", KIND_OTHER);
    row("https://skeb.jp/@hanako", "Skeb", KIND_OTHER);
    row("https://marshmallow-qa.com/hanako", "マシュマロ", KIND_OTHER);
    row("https://odaibako.net/u/hanako", "お題箱", KIND_OTHER);
    row("https://peing.net/ja/hanako", "質問箱", KIND_OTHER);
    row("https://odysee.com/@hanako", "Odysee", KIND_OTHER);
    row("https://www.amazon.co.jp/hz/wishlist/ls/ABC", "ほしい物リスト", KIND_OTHER);
    row("https://www.amazon.jp/hz/wishlist/ls/ABC", "ほしい物リスト", KIND_OTHER);
    row("https://amzn.to/abc", "ほしい物リスト", KIND_OTHER);
    row("https://amzn.asia/d/abc", "ほしい物リスト", KIND_OTHER);
    row("https://lit.link/hanako", "リンク集", KIND_OTHER);
    row("https://linktr.ee/hanako", "リンク集", KIND_OTHER);
    row("https://potofu.me/hanako", "リンク集", KIND_OTHER);
    row("https://profcard.info/u/abc", "リンク集", KIND_OTHER);
    row("https://bio.link/hanako", "リンク集", KIND_OTHER);
    row("https://steamcommunity.com/id/hanako", "Steam", KIND_OTHER);
    row("https://store.steampowered.com/app/1", "Steam", KIND_OTHER);
    row("https://github.com/hanako", "GitHub", KIND_OTHER);
    row("https://www.patreon.com/hanako", "Patreon", KIND_OTHER);
    row("https://ko-fi.com/hanako", "投げ銭", KIND_OTHER);
    row("https://doneru.jp/hanako", "投げ銭", KIND_OTHER);

    // Disguises that must not hide the service.
    row("https://m.youtube.com/watch?v=1", "YouTube", KIND_STREAM);
    row("https://www.m.youtube.com/watch?v=1", "YouTube", KIND_STREAM);
    row("https://mobile.twitter.com/hanako", "X", KIND_X);
    row("https://ja.nicovideo.jp/", "ニコニコ", KIND_STREAM);
    row("https://user:pw@x.com:443/a", "X", KIND_X);
    row("https://x.com./a", "X", KIND_X);
    row("HTTPS://WWW.X.COM/A", "X", KIND_X);
    // Detection cleans its input as normalize_url does: the spaces, the U+3000 and the angle
    // brackets go and a scheme is added before the host is read.
    row("  <x.com/hanako>\u3000", "X", KIND_X);
    row("//www.twitch.tv/hanako", "Twitch", KIND_STREAM);

    // Nothing to recognise.
    row("https://notyoutube.com/watch", "", "");
    // The known domain stands at the front of the host and not at its end, so the site belongs to
    // example.net and must not be recognised.
    row("https://youtube.com.example.net/", "", "");
    row("https://example.com/", "", "");
    row("hanako", "", "");
    row("@hanako", "", "");
    row("", "", "");
    row("https://[::1]/", "", "");
    row("https://[x.com/a", "", "");
}

// The three functions must agree on the name; where detect gives no value, the other two give an
// empty string. The call is written platforms::detect because a bare detect would mean this test
// method.
void TestPlatforms::detect() {
    QFETCH(std::string, url);
    QFETCH(std::string, name);
    QFETCH(std::string, kind);
    const auto expected = name.empty() ? std::nullopt : std::optional<Service>(Service{name, kind});
    QCOMPARE(q(shown(platforms::detect(url))), q(shown(expected)));
    QCOMPARE(q(detect_platform(url)), q(name));
    QCOMPARE(q(label_for(url)), q(name));
}

void TestPlatforms::everySuffixFindsItsOwnRow() {
    // An earlier row must never swallow a later, more specific one.
    for (const Rule& rule : RULES) {
        // A rule without suffixes would skip the loop below and pass without being tested.
        QVERIFY(!rule.suffixes.empty());
        for (const std::string& suffix : rule.suffixes) {
            const Service own{rule.name, rule.kind};
            for (const std::string& url :
                 {"https://" + suffix + "/a", "https://shop." + suffix + "/a", suffix}) {
                const auto got = platforms::detect(url);
                // Comparing an empty optional with a service counts as different, so an
                // unrecognised link fails here as well as a wrong one. The first mismatch ends the
                // test.
                if (got != own)
                    QFAIL(qPrintable(q(url + " gives " + shown(got) + ", not " + shown(own))));
            }
        }
    }
}

// Four kinds of service share three fields: social and other services both go to "other", as does
// a link nobody recognises, so the result is never empty in these rows.
void TestPlatforms::suggestField_data() {
    QTest::addColumn<std::string>("url");
    QTest::addColumn<std::string>("field");
    const auto row = [](const char* name, const std::string& url, const std::string& field) {
        QTest::addRow("%s", name) << url << field;
    };

    row("tiktok", "https://www.tiktok.com/@hanako", "other");
    row("instagram", "https://www.instagram.com/hanako", "other");
    row("booth", "https://hanako.booth.pm/", "other");
    row("x", "https://x.com/hanako", "x");
    row("twitter", "twitter.com/hanako", "x");
    row("twitch", "https://www.twitch.tv/hanako", "stream");
    row("niconico live", "https://live.nicovideo.jp/watch/lv1", "stream");
    row("unrecognised", "https://example.com/", "other");
    row("empty", "", "other");
}

void TestPlatforms::suggestField() {
    QFETCH(std::string, url);
    QFETCH(std::string, field);
    QCOMPARE(q(suggest_field(url)), q(field));
}

// Compares the order as well as the names. The list ends with "その他", which is a choice to offer
// and not a service that a row of detect_data expects.
void TestPlatforms::streamPlatforms() {
    const std::vector<std::string> expected = {"YouTube", "Twitch",   "ニコニコ生放送", "ツイキャス",
                                               "OPENREC", "SHOWROOM", "ふわっち",       "ミクチャ",
                                               "Kick",    "bilibili", "ニコニコ",       "その他"};
    QCOMPARE(stream_platforms(), expected);
}

// Whole sets are compared, so a name added or lost in the code fails here. The parentheses around
// the second set keep its comma from splitting the macro's arguments.
void TestPlatforms::trackingParams() {
    const std::set<std::string> all = {"si",         "igsh",       "gclid",       "fbclid",      "igshid",
                                       "utm_id",     "feature",    "ref_src",     "ref_url",     "utm_term",
                                       "utm_medium", "utm_source", "utm_content", "utm_campaign"};
    QCOMPARE(TRACKING_PARAMS, all);
    QCOMPARE(TRACKING_PARAMS_X, (std::set<std::string>{"s", "t"}));
}

// A handle is the first path segment that is not empty on X, the segment after "user" or one
// starting with "@" on YouTube, and the bare text itself when there is no link.
void TestPlatforms::handleOf_data() {
    QTest::addColumn<std::string>("url");
    QTest::addColumn<std::string>("handle");
    const auto row = [](const char* name, const std::string& url, const std::string& handle) {
        QTest::addRow("%s", name) << url << handle;
    };

    row("x profile", "https://x.com/taro", "@taro");
    row("post under a user", "https://twitter.com/taro/status/123", "@taro");
    row("pasted with tracking", "\u3000 x.com/taro?s=20 ", "@taro");
    // "i" is one of the site's own pages, not a user; home, intent and status are held back in the
    // same way, whatever their case.
    row("list page", "https://x.com/i/lists/1", "");
    row("home", "https://x.com/home", "");
    row("intent", "https://twitter.com/intent/tweet?text=a", "");
    row("reserved word in capitals", "https://x.com/Status/1", "");
    row("youtube user", "https://www.youtube.com/user/hanako", "@hanako");
    row("youtube user in capitals", "https://www.youtube.com/USER/hanako", "@hanako");
    row("youtube user without name", "https://www.youtube.com/user/", "");
    // A channel id is no handle, and putting "@" before it would name something else, so the
    // answer is empty.
    row("youtube channel", "https://www.youtube.com/channel/UC123", "");
    row("youtube watch", "https://www.youtube.com/watch?v=1", "");
    row("youtube handle", "https://www.youtube.com/@hanako/videos", "@hanako");
    row("empty segments skipped", "https://x.com//taro/", "@taro");
    row("bare handle", "@taro", "@taro");
    row("bare name", "taro", "@taro");
    // Leading at signs are taken off and a single one put back, which gives "@taro" for "taro",
    // "@taro" and "@@taro" alike, while "@" alone leaves nothing.
    row("many at signs", "@@taro", "@taro");
    row("at sign only", "@", "");
    row("host only", "https://x.com/", "");
    // The segment is used undecoded: %40 does not count as an at sign, so one is put before it.
    row("escapes stay", "https://x.com/%40taro", "@%40taro");
    row("split fails", "https://[::1/taro", "");
    row("empty", "", "");
    row("white space", "\u3000", "");
}

void TestPlatforms::handleOf() {
    QFETCH(std::string, url);
    QFETCH(std::string, handle);
    QCOMPARE(q(handle_of(url)), q(handle));
}

// The long rows aim at loops and recursion whose cost or depth grows with the input, the short
// ones at cuts around a missing character. No exact results are listed, only what must hold for
// any input.
void TestPlatforms::badInputNeverBreaks_data() {
    QTest::addColumn<std::string>("input");
    const auto row = [](const char* name, const std::string& input) { QTest::addRow("%s", name) << input; };

    row("100000 letters", std::string(100000, 'a'));
    row("100000 dots", std::string(100000, '.'));
    row("100000 open brackets", std::string(100000, '['));
    row("long host with tracking", "https://"s + std::string(100000, 'a') + ".com/?si=1&a=b");
    // A hundred thousand empty parameters come before the one to be removed, so the whole query
    // has to be walked and rebuilt.
    row("long query", "https://x.com/?"s + std::string(100000, '&') + "s=1");
    // None of the thirty thousand percent signs starts a valid escape, and the si at the end
    // forces all of them through decoding and encoding.
    row("long escapes", "https://a.com/?q="s + std::string(30000, '%') + "%E3&si=1");
    row("long path of segments", "https://x.com"s + std::string(100000, '/') + "taro");
    row("long IPv6 brackets", "https://["s + std::string(100000, ':') + "]/?si=1");
    row("open bracket", "[");
    row("close bracket", "]");
    row("slashes", "//");
    row("colon", ":");
    row("question mark", "?");
    row("hash", "#");
    row("percent", "https://a.com/?%");
    row("scheme only", "https://");
    row("brackets in authority", "https://[]]:[/?si=1");
    row("at signs and colons", "https://@:@:/?t=1");
    row("invalid UTF-8", "\xff\xfe\xc3");
    row("invalid UTF-8 in a URL", "https://x.com/\xe3\x81?s=\xff&k=\xc0\xaf");
    row("invalid UTF-8 host", "\xff\xfe.com/a");
    // The s suffix keeps the length; made from a plain literal, the string would end at the NUL
    // and the row would test only "x.com/".
    row("NUL inside", "x.com/\0taro?si=1"s);
    row("lone corner bracket", "「");
}

// Reaching the end without a crash or an exception is half of the test; the rest is that the texts
// are valid UTF-8 and that the field is one of the three known ones.
void TestPlatforms::badInputNeverBreaks() {
    QFETCH(std::string, input);
    const std::string cleaned = normalize_url(input);
    QVERIFY(valid_utf8(cleaned));
    QVERIFY(valid_utf8(handle_of(input)));
    QVERIFY(valid_utf8(label_for(input)));
    const std::string field = suggest_field(input);
    QVERIFY(field == "stream" || field == "x" || field == "other");

    // The JSON entries must give values that can be written out.
    const Json args = Json::array({input});
    // Goes through the entries as registered, so a new one is covered without a change here. Even
    // null is written as "null", which makes an empty text a sure failure.
    for (const auto& [name, entry] : component().entries)
        QVERIFY(!entry(args).dump().empty());
}

void TestPlatforms::componentEntries() {
    const Component& c = component();
    QCOMPARE(q(c.module), q("features/platforms"));
    // An unknown name gives a null pointer; checking them all here keeps the calls below, which
    // dereference the entry, from using one.
    for (const char* name : {"normalize_url", "detect", "detect_platform", "label_for", "suggest_field",
                             "stream_platforms", "handle_of"})
        QVERIFY2(c.entry(name) != nullptr, name);

    // Results are compared as JSON text, which also proves they can be written.
    const auto call = [&c](const char* name, const Json& args) { return q((*c.entry(name))(args).dump()); };
    QCOMPARE(call("normalize_url", Json::array({" youtu.be/a?si=1 "})), js("https://youtu.be/a"));
    // A missing argument, a null and arguments that are no array are all read as an empty string,
    // not reported as an error.
    QCOMPARE(call("normalize_url", Json::array()), js(""));
    QCOMPARE(call("normalize_url", Json::array({nullptr})), js(""));
    QCOMPARE(call("normalize_url", Json::object()), js(""));
    // A number is taken as its text, so the result is the string "42" in quotes and not a JSON
    // number.
    QCOMPARE(call("normalize_url", Json::array({42})), js("42"));
    QCOMPARE(call("normalize_url", Json::array({1.5})), js("1.5"));
    QCOMPARE(call("normalize_url", Json::array({"\xff"})), js("\uFFFD"));
    // The values are written out instead of using KIND_X, so a change of the text that callers
    // receive is noticed here.
    Json x_service = Json::object();
    x_service["name"] = "X";
    x_service["kind"] = "x";
    QCOMPARE(call("detect", Json::array({"x.com/taro"})), js(x_service));
    // No service is a JSON null, not an empty object or string; a missing argument gives the same.
    QCOMPARE(call("detect", Json::array({"taro"})), js(nullptr));
    QCOMPARE(call("detect", Json::array()), js(nullptr));
    QCOMPARE(call("detect_platform", Json::array({"https://twitch.tv/a"})), js("Twitch"));
    QCOMPARE(call("label_for", Json::array({"https://booth.pm/"})), js("BOOTH"));
    QCOMPARE(call("suggest_field", Json::array({"https://twitch.tv/a"})), js("stream"));
    QCOMPARE(call("suggest_field", Json::array()), js("other"));
    QCOMPARE(call("stream_platforms", Json::array()), js(stream_platforms()));
    QCOMPARE(call("handle_of", Json::array({"https://x.com/taro?s=1"})), js("@taro"));
    QCOMPARE(call("handle_of", Json::array({nullptr})), js(""));
}

// The tables given out as JSON must say the same as the C++ constants; the rules are compared row
// by row because their order decides which one matches first.
void TestPlatforms::componentTables() {
    const Component& c = component();
    const Json* rules = c.table("RULES");
    QVERIFY(rules && rules->is_array());
    // Equal sizes are checked first so that the index in the loop stays inside the JSON array.
    QCOMPARE(rules->size(), RULES.size());
    for (std::size_t i = 0; i < RULES.size(); ++i) {
        const Json& row = (*rules)[i];
        QCOMPARE(row.at("name").get<std::string>(), RULES[i].name);
        QCOMPARE(row.at("kind").get<std::string>(), RULES[i].kind);
        QCOMPARE(row.at("suffixes").get<std::vector<std::string>>(), RULES[i].suffixes);
    }
    // A fixed count makes a lost or added rule stand out, which comparing the two tables with each
    // other would not; adding a service means changing this number and adding rows to detect_data.
    QCOMPARE(RULES.size(), std::size_t(37));

    // Reading into a set ignores the order of the JSON array. A missing table becomes an empty
    // set, which then fails against the constants, since neither of them is empty.
    const auto as_set = [&c](const char* name) {
        const Json* t = c.table(name);
        return t && t->is_array() ? t->get<std::set<std::string>>() : std::set<std::string>();
    };
    QCOMPARE(as_set("TRACKING_PARAMS"), TRACKING_PARAMS);
    QCOMPARE(as_set("TRACKING_PARAMS_X"), TRACKING_PARAMS_X);

    for (const auto& [name, value] :
         {std::pair{"KIND_STREAM", KIND_STREAM}, std::pair{"KIND_X", KIND_X},
          std::pair{"KIND_SOCIAL", KIND_SOCIAL}, std::pair{"KIND_OTHER", KIND_OTHER}}) {
        const Json* t = c.table(name);
        // Both the pointer and the type are checked before get reads the string; the table's name
        // is the message on failure.
        QVERIFY2(t && t->is_string(), name);
        QCOMPARE(q(t->get<std::string>()), q(value));
    }
}

// Starts the tests with a QCoreApplication only, so no display is needed. The moc file is included
// below because a class with Q_OBJECT is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestPlatforms)
#include "test_platforms.moc"
