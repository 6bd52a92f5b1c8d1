/*
 * Checks the UTF-8 text helpers of mf::text: trimming, case folding, lower case, counting, turning
 * JSON values into text, and handling broken bytes. Qt Test runs a slot once for each row its
 * `_data` partner adds, pairing the two by name, so both must be renamed together. The tables hold
 * QStrings, which go in through `us` and are mostly compared after coming back through `qs`.
 * Broken bytes are written as raw std::string literals instead, since decoding them into a QString
 * would already replace them.
 */
#include "base/text.h"

#include <QtTest>

using mf::Json;
namespace text = mf::text;

class TestText : public QObject {
    Q_OBJECT
private slots:
    void trim_data();
    void trim();
    void fold_data();
    void fold();
    void fold_ascii_as_icu();
    void lower();
    void char_count_data();
    void char_count();
    void text_of_data();
    void text_of();
    void invalid_utf8();
    void to_qstring();
};

void TestText::trim_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::addRow("ascii") << QStringLiteral("  a b \t\n") << QStringLiteral("a b");
    // U+3000 takes three bytes in UTF-8 (E3 80 80), so trimming has to recognise whole characters,
    // not single bytes.
    QTest::addRow("ideographic space") << QStringLiteral("\u3000山田\u3000") << QStringLiteral("山田");
    QTest::addRow("no-break and thin spaces")
        << QStringLiteral("\u00a0\u2009x\u202f\u205f") << QStringLiteral("x");
    QTest::addRow("line separators") << QStringLiteral("\u2028x\u2029\u0085") << QStringLiteral("x");
    // Despite its name U+200B lacks Unicode's White_Space property, and so does U+FEFF; both count
    // as text here.
    QTest::addRow("zero width space stays")
        << QStringLiteral("\u200bx\ufeff") << QStringLiteral("\u200bx\ufeff");
    QTest::addRow("info separators stay")
        << QStringLiteral("\u001cx\u001f") << QStringLiteral("\u001cx\u001f");
    // The expected value is a null QString, which compares equal to an empty one, so this row
    // cannot tell the two apart; `to_qstring` does that.
    QTest::addRow("only spaces") << QStringLiteral(" \u3000 ") << QString();
    QTest::addRow("inner kept") << QStringLiteral("a\u3000b") << QStringLiteral("a\u3000b");
}

void TestText::trim() {
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(text::qs(text::trim(text::us(input))), expected);
    QCOMPARE(text::is_trimmed(text::us(input)), input == expected);
    // The copy is made inside the same expression because the string returned by `us` dies at its
    // end, and a view into it would dangle.
    QCOMPARE(text::qs(std::string(text::trim_view(text::us(input)))), expected);
    QCOMPARE(text::is_blank(text::us(input)), expected.isEmpty());
    // Broken UTF-8 at either end is trimmed by the view as by the copy.
    for (const std::string bytes : {"\x81 \xE3\x80\x80", " a\xE3\x80", "\xE3\x80 \x80 ", "\xC2\xA0\x80",
                                    "\xF0\x9F\x98 \xE3\x80\x80\xE3"})
        QCOMPARE(std::string(text::trim_view(text::us(input) + bytes)), text::trim(text::us(input) + bytes));
}

void TestText::fold_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // One character becomes two here, so a folded text can be longer than its source: six letters
    // in, seven out.
    QTest::addRow("full case folding") << QStringLiteral("Straße") << QStringLiteral("strasse");
    QTest::addRow("full-width latin") << QStringLiteral("ＴＡＲＯ") << QStringLiteral("taro");
    QTest::addRow("half-width katakana") << QStringLiteral("ﾀﾛｳ") << QStringLiteral("タロウ");
    QTest::addRow("trimmed first") << QStringLiteral("\u3000Abc ") << QStringLiteral("abc");
    // Folding unites widths, not the two kana scripts: たろう and タロウ remain different keys.
    QTest::addRow("hiragana kept") << QStringLiteral("たろう") << QStringLiteral("たろう");
}

void TestText::fold() {
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(text::qs(text::fold(text::us(input))), expected);
}

void TestText::fold_ascii_as_icu() {
    // ASCII takes a shorter way; every character must fold as ICU folds it.
    for (int c = 0; c < 0x80; ++c) {
        // The outer space and tab force a trim, while `c` sits between letters and must survive
        // even when it is itself a space or NUL. For 'Q' both sides give "abqz".
        const std::string s = std::string(" Ab") + static_cast<char>(c) + "Z\t";
        QVERIFY2(text::fold(s) == text::nfkc_casefold(text::trim(s)), qPrintable(QString::number(c)));
    }
    QCOMPARE(text::fold(" \n"), std::string());
}

void TestText::lower() {
    // U+0130 lowers to two code points, "i" and the combining dot U+0307, so lower case can change
    // the character count too.
    QCOMPARE(text::qs(text::lower("ÀBC İ")), QStringLiteral("àbc i\u0307"));
    QCOMPARE(text::qs(text::ascii_lower("HTTPS://Ä")), QStringLiteral("https://Ä"));
}

void TestText::char_count_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("expected");
    QTest::addRow("empty") << QString() << 0;
    QTest::addRow("ascii with break") << QStringLiteral("a\n") << 2;
    QTest::addRow("japanese") << QStringLiteral("山田 太郎") << 5;
    // The emoji is four UTF-8 bytes and two UTF-16 units but one code point; with "x" the count is
    // 2.
    QTest::addRow("emoji outside the BMP") << QStringLiteral("🎤x") << 2;
}

void TestText::char_count() {
    QFETCH(QString, input);
    QFETCH(int, expected);
    QCOMPARE(text::char_count(text::us(input)), static_cast<std::size_t>(expected));
}

void TestText::text_of_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("expected");
    QTest::addRow("null") << QStringLiteral("null") << QString();
    QTest::addRow("text trimmed") << QStringLiteral("\"\u3000a \"") << QStringLiteral("a");
    QTest::addRow("integer") << QStringLiteral("42") << QStringLiteral("42");
    QTest::addRow("negative") << QStringLiteral("-7") << QStringLiteral("-7");
    QTest::addRow("fraction") << QStringLiteral("1.5") << QStringLiteral("1.5");
    // The parser keeps 2.0 as a float, and its text keeps the fraction, so it stays distinct from
    // the integer 2.
    QTest::addRow("whole float") << QStringLiteral("2.0") << QStringLiteral("2.0");
    QTest::addRow("true") << QStringLiteral("true") << QStringLiteral("True");
    QTest::addRow("false") << QStringLiteral("false") << QStringLiteral("False");
    QTest::addRow("list") << QStringLiteral("[1,\"a\"]") << QStringLiteral("[1,\"a\"]");
    QTest::addRow("empty list") << QStringLiteral("[]") << QString();
    QTest::addRow("empty map") << QStringLiteral("{}") << QString();
}

void TestText::text_of() {
    QFETCH(QString, json);
    QFETCH(QString, expected);
    QCOMPARE(text::qs(text::text_of(Json::parse(text::us(json)))), expected);
}

void TestText::invalid_utf8() {
    // C3 opens a two-byte sequence that "(" cannot continue, so only C3 is replaced and "("
    // survives. The six characters are a, FF, C3, (, b and the cut-off E3 81.
    const std::string bad = "a\xff\xc3(b\xe3\x81";
    // One replacement per maximal invalid prefix: "\xe3\x81" at the end is one.
    QCOMPARE(text::char_count(bad), std::size_t{6});
    QCOMPARE(text::qs(text::sanitize_utf8(bad)), QStringLiteral("a\ufffd\ufffd(b\ufffd"));
    QVERIFY(!text::is_valid_utf8(bad));
    QVERIFY(!text::is_valid_utf8("\xed\xa0\x80"));     // an encoded surrogate
    QVERIFY(!text::is_valid_utf8("\xc0\xaf"));         // overlong
    QVERIFY(!text::is_valid_utf8("\xf4\x90\x80\x80")); // above U+10FFFF
    QVERIFY(text::is_valid_utf8("山田🎤"));
    // After ED only 80 to 9F may follow, so ED fails alone, then A0 and 80 are each stray: three
    // replacements, not one.
    QCOMPARE(text::qs(text::sanitize_utf8("\xed\xa0\x80")), QStringLiteral("\ufffd\ufffd\ufffd"));
    // E3 80 is a U+3000 missing its last byte: the plain space goes, the fragment stays.
    QCOMPARE(text::trim(std::string(" \xe3\x80")), std::string("\xe3\x80"));
    // Broken bytes at either end are characters of their own, never spaces.
    for (const std::string s :
         {"\xe3\x80", "\xe3\x80 ", "x\x80\x80\x80\x80", "x\x80\x80\x80\xe3\x80\x80", "\xe2\xe3\x80\x80",
          "\xf0\xe2\x80\x80", "\xe3\x80\x80\x80", "\xc2\xa0\xff", "\x80", "\xff\xc2\x85"})
        QVERIFY2(text::is_trimmed(s) == (text::trim(s) == s), s.c_str());
}

void TestText::to_qstring() {
    // Every ASCII byte, alone and among others, is its own character; a
    // leading byte order mark stays text; broken bytes are replaced.
    std::string all;
    // Starts at 1; NUL is checked below with an explicit length, since a plain C string would end
    // at it.
    for (int c = 1; c < 0x80; ++c) {
        QCOMPARE(text::qs(std::string(1, static_cast<char>(c))), QString(QChar(c)));
        all.push_back(static_cast<char>(c));
    }
    QCOMPARE(text::qs(all), QString::fromLatin1(all.data(), static_cast<qsizetype>(all.size())));
    QCOMPARE(text::qs(std::string_view("a\0b", 3)), QStringView(u"a\0b", 3).toString());
    // A decoder that strips the mark would lose the first character of the text.
    QCOMPARE(text::qs("\xef\xbb\xbfid"), QStringLiteral("\ufeffid"));
    QCOMPARE(text::qs("p0000001 山田"), QStringLiteral("p0000001 山田"));
    QCOMPARE(text::qs("id\xff"), QStringLiteral("id\ufffd"));
    QVERIFY(!text::qs("").isNull());
    QVERIFY(text::qs("").isEmpty());
}

QTEST_GUILESS_MAIN(TestText)
#include "test_text.moc"
