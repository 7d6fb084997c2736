/*
 * Tests the mail encoders: base64 and uuencode of bytes, base64 decoding, encoded words for header
 * text, and the header and wire templates that fill gaps into fixed text. Each `_data` slot adds
 * named rows that QTest feeds, one at a time, to the slot of the same name. Those slots fetch the
 * columns and compare with one exact expected value. The random tests check against other code
 * rather than fixed strings. Base64 output is checked against a Python script, and each template
 * is checked against encoding the filled-in text as a whole. Fixed seeds make the template rounds
 * repeat the same way on every run.
 */
#include "TestMain.h"
#include "mail/HeaderTemplate.h"
#include "mail/SendMailEncoders.h"
#include "mail/WireTemplate.h"

#include <QRandomGenerator>
#include <QtEndian>

using namespace SendMailEncoders;

namespace {

// Prefixes a block with its size as four big-endian bytes, so many blocks can go to the reference
// script in one stream; a 3-byte block becomes 00 00 00 03 followed by its three bytes.
QByteArray framed(const QByteArray &block)
{
    // All four bytes are overwritten on the next line, so they need no initial value.
    QByteArray frame(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(block.size()), frame.data());
    return frame + block;
}

// Reverses framed: reads a four-byte length, takes that many bytes and moves past both. Fewer than
// four trailing bytes end the loop unread. A length running past the end yields a shorter block,
// because mid clamps to the data, and the later comparisons then fail.
QList<QByteArray> unframed(const QByteArray &stream)
{
    QList<QByteArray> blocks;
    for (qsizetype pos = 0; pos + 4 <= stream.size();) {
        const quint32 length = qFromBigEndian<quint32>(stream.constData() + pos);
        blocks.append(stream.mid(pos + 4, length));
        pos += 4 + length;
    }
    return blocks;
}

} // namespace

// Private slots run as test functions, and QTest pairs each slot with its `_data` slot.
class tst_encoders : public QObject {
    Q_OBJECT
private slots:
    // Base64 lines hold at most 76 digits, each line ending in CRLF. 57 bytes make 19 groups of
    // three and so exactly 76 digits; "xxx" encodes as "eHh4". One more byte starts a second line
    // padded to "eA==".
    void base64Lines_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");
        QTest::addRow("one byte") << QByteArray("a") << QByteArray("YQ==\r\n");
        QTest::addRow("two bytes") << QByteArray("ab") << QByteArray("YWI=\r\n");
        QTest::addRow("three bytes") << QByteArray("abc") << QByteArray("YWJj\r\n");
        QTest::addRow("all bits") << QByteArray("\xFF\xFE\x00", 3) << QByteArray("//4A\r\n");
        const QByteArray line57(57, 'x');
        const QByteArray digits76 = QByteArray("eHh4").repeated(19);
        QTest::addRow("57 bytes: one full line") << line57 << digits76 + "\r\n";
        QTest::addRow("58 bytes: a second short line") << line57 + "x" << digits76 + "\r\neA==\r\n";
        QTest::addRow("114 bytes: two full lines") << line57 + line57 << digits76 + "\r\n" + digits76 + "\r\n";
    }
    void base64Lines()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        QCOMPARE(EncodeBase64Bytes(input), expected);
    }

    // 11400 bytes are exactly 200 lines of 57 bytes. Each line is 76 digits plus CR, so 77
    // characters after splitting on LF. The final LF leaves an empty 201st element.
    void chunkOfAttachmentGivesTwoHundredLines()
    {
        const QByteArray encoded = EncodeBase64Bytes(QByteArray(11400, '\x9C'));
        const QList<QByteArray> lines = encoded.split('\n');
        QCOMPARE(lines.size(), 201);
        QVERIFY(lines.last().isEmpty());
        for (qsizetype i = 0; i < 200; ++i)
            QCOMPARE(lines[i].size(), 77);
    }

    // Python's base64 module is the reference; our decoder must read its output back.
    void base64MatchesPythonOnRandomData()
    {
        QList<QByteArray> blocks;
        auto *random = QRandomGenerator::global();
        QList<int> lengths;
        for (int length = 1; length <= 240; ++length)
            lengths << length;
        // Lengths 1 to 240 cover every padding case and many partial last lines. 11399 to 11401
        // sit around a 200-line boundary, and 65543 is a large length that is not a multiple of
        // 57.
        lengths << 11399 << 11400 << 11401 << 65536 + 7;
        QByteArray request;
        for (int length : lengths) {
            QByteArray block(length, Qt::Uninitialized);
            for (char &c : block)
                c = char(random->bounded(256));
            blocks << block;
            request += framed(block);
        }
        QByteArray reply;
        // The framed blocks are passed in as the script's input and its framed output comes back
        // in reply; a nonzero exit code fails the test before any block is compared.
        QCOMPARE(testing::runPython({testing::testsDir() + "/mail/base64_reference.py"}, &reply, request), 0);
        const QList<QByteArray> expected = unframed(reply);
        QCOMPARE(expected.size(), blocks.size());
        for (qsizetype i = 0; i < blocks.size(); ++i) {
            QCOMPARE(EncodeBase64Bytes(blocks[i]), expected[i]);
            // The reference output carries CRLF line ends, which the decoder treats as invalid
            // (see the decode rows), so they are stripped first.
            const QString bare = QString::fromLatin1(expected[i]).remove(QStringLiteral("\r\n"));
            // The decoder returns bytes as Latin-1 characters in a QString, so toLatin1 gives back
            // the original bytes exactly.
            QCOMPARE(DecodeBase64String(bare).toLatin1(), blocks[i]);
        }
    }

    // Text made only of Latin-1 characters is encoded as Latin-1 bytes, and anything else as
    // UTF-8. "Grüße" becomes 5 bytes and 8 digits, while € becomes E2 82 AC and "4oKs". Empty text
    // gives an empty result with no CRLF.
    void encodeString_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addRow("empty") << QString() << QString();
        QTest::addRow("latin-1 bytes") << QStringLiteral("Grüße") << QStringLiteral("R3L832U=\r\n");
        QTest::addRow("outside latin-1 as utf-8") << QStringLiteral("€") << QStringLiteral("4oKs\r\n");
    }
    void encodeString()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(EncodeBase64String(text), expected);
    }

    // Missing trailing digits decode as zero bits, so "YWJ" reads as "YWJA" and gives a, b and
    // 0x40 '@'. A pad in the first position of a group adds nothing, and groups after pads are
    // still decoded. A CR, LF, blank, NUL or character beyond Latin-1 anywhere makes the whole
    // result empty.
    void decode_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::addRow("login prompt") << QStringLiteral("VXNlcm5hbWU6") << QStringLiteral("Username:");
        QTest::addRow("latin-1 result") << QStringLiteral("R3L832U=") << QStringLiteral("Grüße");
        QTest::addRow("one pad") << QStringLiteral("YWI=") << QStringLiteral("ab");
        QTest::addRow("two pads") << QStringLiteral("YQ==") << QStringLiteral("a");
        QTest::addRow("three digits read as if A followed") << QStringLiteral("YWJ") << QStringLiteral("ab@");
        QTest::addRow("pad first in group gives nothing") << QStringLiteral("=AAA") << QString();
        QTest::addRow("groups after a pad are decoded") << QStringLiteral("YQ==YWJj") << QStringLiteral("aabc");
        QTest::addRow("CR LF inside") << QStringLiteral("YWJj\r\nYWJj") << QString();
        QTest::addRow("blank inside") << QStringLiteral("YW Jj") << QString();
        QTest::addRow("character outside latin-1") << QStringLiteral("YWJ€") << QString();
        QTest::addRow("nul") << QString(QChar(0)) << QString();
        QTest::addRow("empty") << QString() << QString();
    }
    void decode()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(DecodeBase64String(input), expected);
    }

    // The first character is 32 plus the byte count: 3 gives '#', 45 gives 'M' and 63 gives '_'.
    // Zero-valued six-bit digits are written as a backquote, not a space. An empty input is just
    // the backquote count, and more than 63 bytes yields an empty result.
    void uuencode_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");
        QTest::addRow("abc") << QByteArray("abc") << QByteArray("#86)C");
        QTest::addRow("ab") << QByteArray("ab") << QByteArray("\"86(=");
        QTest::addRow("a") << QByteArray("a") << QByteArray("!80==");
        QTest::addRow("nothing") << QByteArray() << QByteArray("`");
        QTest::addRow("zero bits use the backquote") << QByteArray(3, '\0') << QByteArray("#````");
        QTest::addRow("45 bytes") << QByteArray(45, '\xFF') << "M" + QByteArray(60, '_');
        QTest::addRow("63 bytes") << QByteArray(63, 'a') << "_" + QByteArray("86%A").repeated(21);
        QTest::addRow("64 bytes refused") << QByteArray(64, 'a') << QByteArray();
    }
    void uuencode()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        QCOMPARE(UUEncodeLine(input), expected);
    }

    // ASCII text passes unchanged. With quoting it is wrapped in quotes, quote and backslash are
    // escaped, and CR and LF are dropped. Control characters, DEL or non-ASCII force an encoded
    // word. Its charset is ISO-8859-1 when every character fits in Latin-1, else UTF-8, and Q or B
    // is picked by length, with B winning ties. Words are split with CRLF TAB. Example: 42 bytes
    // in B give 56 digits, and with the 15-character prefix and "?=" that makes 73 characters.
    void headerText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("quoting");
        QTest::addColumn<QString>("expected");
        QTest::addRow("ascii") << QStringLiteral("Sommerfest") << false << QStringLiteral("Sommerfest");
        QTest::addRow("ascii quoted") << QStringLiteral("Max Muster") << true << QStringLiteral("\"Max Muster\"");
        QTest::addRow("quote escaped in a phrase") << QStringLiteral("a\"b") << true << QStringLiteral("\"a\\\"b\"");
        QTest::addRow("backslash escaped in a phrase")
            << QStringLiteral("\\\"\\") << true << QStringLiteral("\"\\\\\\\"\\\\\"");
        QTest::addRow("a phrase stays on its line")
            << QStringLiteral("Anna\r\nBerta\n") << true << QStringLiteral("\"AnnaBerta\"");
        QTest::addRow("a control character in a phrase is encoded")
            << QStringLiteral("a\001b") << true << QStringLiteral("=?ISO-8859-1?B?YQFi?=");
        QTest::addRow("a subject keeps its quotes and backslashes")
            << QStringLiteral("\"a\\b\", c") << false << QStringLiteral("\"a\\b\", c");
        QTest::addRow("empty") << QString() << false << QString();
        QTest::addRow("Q word is shorter") << QStringLiteral("Einladung zum Sommerfest für alle") << false
                                           << QStringLiteral("=?ISO-8859-1?Q?Einladung_zum_Sommerfest_f=FCr_alle?=");
        QTest::addRow("B word on a tie or shorter")
            << QStringLiteral("Grüße") << true << QStringLiteral("=?ISO-8859-1?B?R3L832U=?=");
        QTest::addRow("Q escapes = ? _ and controls")
            << QStringLiteral("ä=?_\t(x) und etwas mehr Text") << false
            << QStringLiteral("=?ISO-8859-1?Q?=E4=3D=3F=5F=09(x)_und_etwas_mehr_Text?=");
        QTest::addRow("DEL counts as eight-bit")
            << QStringLiteral("abcdefgh\x7F") << false << QStringLiteral("=?ISO-8859-1?Q?abcdefgh=7F?=");
        QTest::addRow("euro as UTF-8 Q") << QStringLiteral("Preis 5 € pro Person") << false
                                         << QStringLiteral("=?UTF-8?Q?Preis_5_=E2=82=AC_pro_Person?=");
        QTest::addRow("UTF-8 B when shorter") << QStringLiteral("€€") << true << QStringLiteral("=?UTF-8?B?4oKs4oKs?=");
        QTest::addRow("phrase Q word encodes quotes and backslash, B on a tie")
            << QStringLiteral("Müller \"Max\" a\\b") << true
            << QStringLiteral("=?ISO-8859-1?B?TfxsbGVyICJNYXgiIGFcYg==?=");
        QTest::addRow("phrase Q word encodes what a phrase may not hold")
            << QStringLiteral("Dr. Groß <Vorstand>; Schriftführer") << true
            << QStringLiteral("=?ISO-8859-1?Q?Dr=2E_Gro=DF_=3CVorstand=3E=3B_Schriftf=FChrer?=");
        QTest::addRow("phrase Q word encodes comma and parentheses")
            << QStringLiteral("Müller, Anna (Vorstand) Maria Sophie") << true
            << QStringLiteral("=?ISO-8859-1?Q?M=FCller=2C_Anna_=28Vorstand=29_Maria_Sophie?=");
        QTest::addRow("phrase Q word keeps letters, digits and ! * + - /")
            << QStringLiteral("Ä1!*+-/ Ä1!*+-/ Ä1!*+-/") << true
            << QStringLiteral("=?ISO-8859-1?Q?=C41!*+-/_=C41!*+-/_=C41!*+-/?=");
        QTest::addRow("empty quoted") << QString() << true << QStringLiteral("\"\"");
        QTest::addRow("one Latin-1 character") << QStringLiteral("ü") << true << QStringLiteral("=?ISO-8859-1?Q?=FC?=");
        QTest::addRow("display name") << QStringLiteral("Vorname1 Müller-1") << true
                                      << QStringLiteral("=?ISO-8859-1?Q?Vorname1_M=FCller-1?=");
        QTest::addRow("Latin-1 with an emoji is UTF-8")
            << QStringLiteral("Grüße 😀") << true << QStringLiteral("=?UTF-8?B?R3LDvMOfZSDwn5iA?=");
        // Unpaired surrogates cannot go into UTF-8 as they stand, so each becomes '?'. Three of
        // them encode as "Pz8/".
        QTest::addRow("lone surrogates as ?")
            << QString(3, QChar(0xD800)) << false << QStringLiteral("=?UTF-8?B?Pz8/?=");
        QTest::addRow("lone high surrogate before text")
            << QString(QChar(0xD83D)) + QStringLiteral("abä") << false << QStringLiteral("=?UTF-8?B?P2Fiw6Q=?=");
        // 15 prefix characters, 50 x, six for =FC=FC and the closing "?=" add up to 73.
        QTest::addRow("Q word ends at the limit")
            << QString(50, 'x') + QStringLiteral("üü") << false
            << QStringLiteral("=?ISO-8859-1?Q?xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx=FC=FC?=");
        QTest::addRow("Q word keeps a UTF-8 character whole")
            << QString(51, 'x') + QStringLiteral("€") << false
            << QStringLiteral("=?UTF-8?Q?xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx=E2=82=AC?=");
        QTest::addRow("Latin-1 Q words split")
            << QStringLiteral("Sommerfest für alle Mitglieder ").repeated(3) << false
            << QStringLiteral("=?ISO-8859-1?Q?Sommerfest_f=FCr_alle_Mitglieder_Sommerfest_f=FCr_alle?=\r\n\t"
                              "=?ISO-8859-1?Q?_Mitglieder_Sommerfest_f=FCr_alle_Mitglieder_?=");
        QTest::addRow("UTF-8 Q words split")
            << QStringLiteral("Einladung an alle Mitglieder – ").repeated(2) << false
            << QStringLiteral("=?UTF-8?Q?Einladung_an_alle_Mitglieder_=E2=80=93_Einladung_an_al?=\r\n\t"
                              "=?UTF-8?Q?le_Mitglieder_=E2=80=93_?=");
        QTest::addRow("Latin-1 B words split at 42 bytes")
            << QStringLiteral("äöüß").repeated(12) << false
            << QStringLiteral("=?ISO-8859-1?B?5Pb83+T2/N/k9vzf5Pb83+T2/N/k9vzf5Pb83+T2/N/k9vzf5Pb83+T2?=\r\n\t"
                              "=?ISO-8859-1?B?/N/k9vzf?=");
        // The first word takes 42 bytes as 56 digits; the 43rd byte goes alone into a second word
        // as "/w==".
        QTest::addRow("Latin-1 B words, one byte left")
            << QString(43, QChar(0xFF)) << false
            << QStringLiteral("=?ISO-8859-1?B?////////////////////////////////////////////////////////?=\r\n\t"
                              "=?ISO-8859-1?B?/w==?=");
        QTest::addRow("UTF-8 B words keep characters whole")
            << QStringLiteral("ä€😀").repeated(5) << true
            << QStringLiteral("=?UTF-8?B?w6Tigqzwn5iAw6Tigqzwn5iAw6Tigqzwn5iAw6Tigqzwn5iAw6Tigqw=?=\r\n\t"
                              "=?UTF-8?B?8J+YgA==?=");
    }
    // Both the quoted and the unquoted form are compared as one exact string, folding included.
    void headerText()
    {
        QFETCH(QString, text);
        QFETCH(bool, quoting);
        QFETCH(QString, expected);
        QCOMPARE(EncodeHeaderText(text, quoting), expected);
    }

    // Each row is long enough to need several encoded words, and the prefix is what every word
    // must begin with.
    void longHeaderTextIsFolded_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("prefix");
        QTest::addRow("latin-1 Q words") << QStringLiteral("Sommerfest für alle Mitglieder ").repeated(6)
                                         << QStringLiteral("=?ISO-8859-1?");
        QTest::addRow("latin-1 B words") << QStringLiteral("äöüß").repeated(30) << QStringLiteral("=?ISO-8859-1?B?");
        QTest::addRow("UTF-8 B words keep characters whole")
            << QStringLiteral("ä€😀").repeated(25) << QStringLiteral("=?UTF-8?B?");
        QTest::addRow("UTF-8 Q words") << QStringLiteral("Einladung an alle Mitglieder – ").repeated(6)
                                       << QStringLiteral("=?UTF-8?Q?");
    }
    void longHeaderTextIsFolded()
    {
        QFETCH(QString, text);
        QFETCH(QString, prefix);
        // Words are separated by CRLF TAB, so splitting on it yields the separate encoded words.
        const QStringList words = EncodeHeaderText(text, false).split(QStringLiteral("\r\n\t"));
        QVERIFY(words.size() > 1);
        QString decoded;
        QByteArray utf8;
        for (const QString &word : words) {
            QVERIFY2(word.startsWith(prefix) && word.endsWith("?="), qPrintable(word));
            // 75 characters is the size limit that each encoded word is held to.
            QVERIFY(word.size() <= 75);
            // Splitting "=?charset?X?payload?=" on '?' puts the charset at section 1, the encoding
            // at 2 and the payload at 3.
            const QString payload = word.section('?', 3, 3);
            QVERIFY(!payload.isEmpty());
            QByteArray bytes;
            if (word.section('?', 2, 2) == "B") {
                bytes = DecodeBase64String(payload).toLatin1();
            } else {
                // Q payloads write blanks as '_' and other bytes as =XX, so '=' is passed as the
                // escape character in place of '%'.
                bytes = payload.toLatin1().replace('_', ' ');
                bytes = QByteArray::fromPercentEncoding(bytes, '=');
            }
            if (prefix.contains("UTF-8")) {
                // Decoding each word alone must give no replacement character, which shows no
                // UTF-8 sequence was cut between two words.
                QVERIFY(!QString::fromUtf8(bytes).contains(QChar::ReplacementCharacter));
                utf8 += bytes;
            } else {
                decoded += QString::fromLatin1(bytes);
            }
        }
        QCOMPARE(prefix.contains("UTF-8") ? QString::fromUtf8(utf8) : decoded, text);
    }

    // 1 MiB of ü must encode without failing. 2^20 'A' digits decode to three quarters as many
    // bytes, which is 786432, or 3 << 18.
    void hugeAndOddInputDoNotBreak()
    {
        const QString megabyte = QString(1 << 20, QChar(0xFC));
        QVERIFY(EncodeHeaderText(megabyte, true).size() > megabyte.size());
        QCOMPARE(DecodeBase64String(QString(1 << 20, 'A')).size(), 3 << 18);
        QVERIFY(EncodeHeaderText(QString(3, QChar(0xD800)), false).startsWith("=?UTF-8?"));
    }

    // A subject filled in from its template is exactly the filled-in text set as a whole: on
    // one line, trimmed, and encoded.
    void headerTemplateMatchesTheWholeText_data()
    {
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<QStringList>("values");
        // There is always one more piece than gaps. Here a fixed text is followed by one gap and
        // an empty closing piece.
        const QStringList invitation{QStringLiteral("Einladung für "), QString()};
        QTest::addRow("plain ASCII") << QStringList{"Rundbrief an ", ""} << QStringList{"Anna"};
        QTest::addRow("one Latin-1 word") << invitation << QStringList{"Jörg"};
        QTest::addRow("empty value") << invitation << QStringList{""};
        QTest::addRow("gap not given") << QStringList{"Für ", " und ", "!"} << QStringList{"Anna"};
        QTest::addRow("value makes it long")
            << invitation << QStringList{QStringLiteral("Mitglied des Vereins der Freunde des Sommerfestes")};
        QTest::addRow("B shorter") << QStringList{"ä", ""} << QStringList{QStringLiteral("öüßäöüß")};
        QTest::addRow("value in UTF-8") << invitation << QStringList{QStringLiteral("Łukasz €")};
        QTest::addRow("line break in value") << invitation << QStringList{"Anna\r\nBerta"};
        QTest::addRow("line breaks in pieces") << QStringList{"Grüße\r\nan ", "\n"} << QStringList{"Anna"};
        QTest::addRow("blank value at the end") << invitation << QStringList{" \t"};
        QTest::addRow("no-break space at the end") << invitation << QStringList{QStringLiteral("Anna\u00a0")};
        QTest::addRow("blank piece at the start") << QStringList{" ", " grüßt"} << QStringList{"Anna"};
        QTest::addRow("DEL in value") << QStringList{"Hallo ", ""} << QStringList{QStringLiteral("A\x7f")};
        QTest::addRow("Q characters of = ? _") << invitation << QStringList{"a=b?c_d"};
    }
    void headerTemplateMatchesTheWholeText()
    {
        QFETCH(QStringList, pieces);
        QFETCH(QStringList, values);
        // The views point into values, which must stay alive while fill reads them.
        QList<QStringView> gaps(values.cbegin(), values.cend());
        QString filled = pieces.first();
        for (qsizetype i = 1; i < pieces.size(); ++i)
            filled += values.value(i - 1) + pieces[i];
        // The expected result is the whole text with every CR and LF removed and outer whitespace
        // trimmed.
        const QString whole = filled.remove(u'\r').remove(u'\n').trimmed();
        QString text = QStringLiteral("left from the last mail");
        // Both outputs start with stale content, so the test fails if fill appends to them instead
        // of replacing them.
        QString encoded = QStringLiteral("=?ISO-8859-1?Q?left_from_the_last_mail?=");
        HeaderTemplate(pieces).fill(gaps, text, encoded);
        QCOMPARE(text, whole);
        QCOMPARE(encoded, EncodeHeaderText(whole, false));
    }
    void headerTemplateMatchesOnRandomValues()
    {
        // A fixed seed makes any failing round repeat the same way on every run.
        QRandomGenerator random(7);
        const char16_t alphabet[] = {u'a',  u'Z',  u' ', u'=', u'?', u'_', u'\t',
                                     u'\r', u'\n', 0x7e, 0x7f, 0xa0, 0xfc, 0x20ac};
        const auto randomText = [&](int maximum) {
            QString text;
            for (int i = random.bounded(maximum + 1); i > 0; --i)
                text += random.bounded(3) ? QChar(u'a' + random.bounded(26)) : QChar(alphabet[random.bounded(14)]);
            return text;
        };
        QString text;
        QString encoded;
        // text and encoded are reused across the 20000 rounds, so each fill must fully overwrite
        // the previous round's results.
        for (int round = 0; round < 20000; ++round) {
            const QStringList pieces{randomText(20), randomText(8), randomText(20)};
            const QStringList values{randomText(30), randomText(30)};
            const QList<QStringView> gaps(values.cbegin(), values.cend());
            HeaderTemplate(pieces).fill(gaps, text, encoded);
            const QString whole = QString(pieces[0] + values[0] + pieces[1] + values[1] + pieces[2])
                                      .remove(u'\r')
                                      .remove(u'\n')
                                      .trimmed();
            QCOMPARE(text, whole);
            QCOMPARE(encoded, EncodeHeaderText(whole, false));
        }
    }

    // A message filled in from its template goes on the wire exactly as the filled-in text
    // prepared as a whole; and that text keeps every character, only stuffing dots and cutting
    // lines, with no line longer than 998 bytes and no bare CR or LF.
    void wireTemplateMatchesOnRandomValues()
    {
        QRandomGenerator random(11);
        // The 16 tokens mix every kind of line break, dots at line starts that call for stuffing,
        // eight-bit and non-Latin-1 characters, a surrogate pair, and DEL.
        const QStringList tokens{" ", ".", "\r\n", "\r\n.", "\r", "\n",   "\n\r", "ü",
                                 "ÿ", "€", "😀",    "=",     "\t", "\x7f", "..",   "\r\n\r\n"};
        const auto randomText = [&](int maximum, bool breaks) {
            QString text;
            for (int i = random.bounded(maximum + 1); i > 0; --i) {
                const int pick = random.bounded(40);
                // Runs of 300 to 1199 characters go past the line limit, which forces cuts. With
                // 'ä' each character takes two bytes in UTF-8, and the optional blanks give places
                // to cut.
                if (pick == 0) // a long line, with or without blanks
                    text += QString(random.bounded(300, 1200), random.bounded(2) ? u'x' : u'ä') +
                            (random.bounded(2) ? QStringLiteral(" .y ") : QString());
                else if (pick < 16)
                    text += tokens[random.bounded(tokens.size())];
                else
                    text += QChar(u'a' + random.bounded(26));
            }
            // In three rounds out of four the values carry no line breaks, so both kinds of value
            // get tested.
            if (!breaks)
                text.remove(u'\r').remove(u'\n');
            return text;
        };
        for (int round = 0; round < 3000; ++round) {
            QStringList pieces;
            QStringList values;
            // Zero to three gaps, with one more piece than gaps.
            const int gaps = random.bounded(4);
            for (int i = 0; i <= gaps; ++i)
                pieces << randomText(60, true);
            const bool breaksInValues = random.bounded(4) == 0;
            for (int i = 0; i < gaps; ++i)
                values << randomText(random.bounded(3) ? 6 : 40, breaksInValues);
            const QList<QStringView> views(values.cbegin(), values.cend());
            const WireTemplate wire(pieces);
            const QString whole = wire.text(views);
            const WireText::Bytes filled = wire.fill(views);
            // The filled bytes, encoding flags included, must match preparing the whole text at
            // once.
            const WireText::Bytes prepared = WireText::prepared(whole, true);
            QCOMPARE(filled.bytes, prepared.bytes);
            QCOMPARE(filled.utf8, prepared.utf8);
            QCOMPARE(filled.eightBit, prepared.eightBit);

            // Tells whether any character of whole lies above the given code point.
            const auto any = [&whole](char16_t above) {
                return std::any_of(whole.cbegin(), whole.cend(), [above](QChar c) { return c.unicode() > above; });
            };
            // UTF-8 is used exactly when some character is beyond Latin-1. The eight-bit flag is
            // set exactly when some character is above 126, which includes DEL.
            QCOMPARE(prepared.utf8, any(0xFF));
            QCOMPARE(prepared.eightBit, any(126));
            QString unstuffed;
            // Every line but the last must end in CRLF. No line may hold a CR of its own or exceed
            // kMaxLineBytes without its line end.
            const QList<QByteArray> lines = prepared.bytes.split('\n');
            for (qsizetype i = 0; i < lines.size(); ++i) {
                const bool last = i + 1 == lines.size();
                QVERIFY(last || lines[i].endsWith('\r'));
                const QByteArray bare = last ? lines[i] : lines[i].chopped(1);
                QVERIFY2(bare.size() <= WireText::kMaxLineBytes, qPrintable(QString::number(bare.size())));
                QVERIFY(!bare.contains('\r'));
                const QString text = prepared.utf8 ? QString::fromUtf8(bare) : QString::fromLatin1(bare);
                // One leading dot per line is the stuffing and is removed, and the lines are
                // joined without breaks.
                unstuffed += text.startsWith(u'.') ? text.sliced(1) : text;
            }
            // Line breaks are dropped on both sides, so this checks that every character survives
            // in order, wherever lines were cut or breaks were normalized.
            QCOMPARE(unstuffed, withCrLf(whole).remove(QStringLiteral("\r\n")));
        }
    }
};

// The test class is declared with Q_OBJECT in this source file, so the moc output for it is
// included after it.
BREVANTO_TEST_MAIN(tst_encoders)
#include "tst_encoders.moc"
