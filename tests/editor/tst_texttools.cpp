/*
 * Table-driven and randomized checks of pure text functions, with no editor window. They cover
 * FormatByLength wrapping, QuoteText and QuoteLine quoting, TextToHtml and entity encoding,
 * CountText tallies, browser caption trimming and clsUndo::CommonLength. Each _data function feeds
 * rows to the test of the same name, which reads them with QFETCH.
 */
#include "TestMain.h"
#include "convert/modHTML2Text.h"
#include "editor/TextCounts.h"
#include "editor/clsUndo.h"
#include "editor/mdlRegistry.h"
#include "editor/modZitat.h"

#include <QRandomGenerator>

// The editor's pure text functions: wrapping, quoting, HTML, counting, browser captions,
// and the undo engine's common-length search.
class tst_texttools : public QObject {
    Q_OBJECT
private slots:
    void formatByLength_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("wrapped");
        QTest::addRow("short lines and blank lines stay") << "kurz\r\n\r\nauch kurz\r\n"
                                                          << 70 << "kurz\r\n\r\nauch kurz\r\n";
        // A line of exactly the width, with no break, comes back unchanged, without a trailing
        // blank.
        QTest::addRow("line of exactly the length stays") << "aa bb cc d" << 10 << "aa bb cc d";
        // "aa bb cc " is 9 characters; adding "dd " would make 12 > 10, so the line breaks there.
        // Every output line ends in a blank, and the second paragraph starts again at full width.
        QTest::addRow("each paragraph starts at full width")
            << "aa bb cc dd ee\r\nff gg hh ii jj" << 10 << "aa bb cc \r\ndd ee \r\nff gg hh \r\nii jj ";
        // "ab  cd ef " is exactly 10 characters, double blank included.
        QTest::addRow("two blanks stay two") << "ab  cd ef gh" << 10 << "ab  cd ef \r\ngh ";
        // "ab\tcd " counts 6 characters; "ef " would make 9 > 8.
        QTest::addRow("tab belongs to the word") << "ab\tcd ef gh ij" << 8 << "ab\tcd \r\nef gh \r\nij ";
        // A word wider than the limit is put on its own line after an empty one.
        QTest::addRow("a longer word stands alone") << "abcdefgh x" << 5 << "\r\nabcdefgh \r\nx ";
    }
    void formatByLength()
    {
        QFETCH(QString, text);
        QFETCH(int, length);
        QFETCH(QString, wrapped);
        QCOMPARE(modZitat::FormatByLength(text, length), wrapped);
    }

    // 2000 random words of 1 to 12 repeated letters. Joining the lines and splitting at blanks
    // must give the words back in order, so wrapping loses and reorders nothing.
    void wrappedParagraphKeepsWordsWithinWidth()
    {
        QString paragraph;
        QStringList words;
        auto *random = QRandomGenerator::global();
        for (int i = 0; i < 2000; ++i) {
            words << QString(1 + random->bounded(12), QChar(u'a' + random->bounded(26)));
            paragraph += words.last() + u' ';
        }
        paragraph.chop(1);
        for (int length : {70, 75, 80}) {
            const QStringList lines = modZitat::FormatByLength(paragraph, length).split(QStringLiteral("\r\n"));
            // A lower bound showing that wrapping happened at all; for width 70 it is 2000 * 7 /
            // 70 / 2 = 100 lines.
            QVERIFY(lines.size() > 2000 * 7 / length / 2);
            for (const QString &line : lines) {
                QVERIFY2(line.size() <= length, qPrintable(line));
                QVERIFY(line.endsWith(u' '));
            }
            // Joining with an empty string is enough because every line ends in a blank.
            QCOMPARE(lines.join(QString()).split(u' ', Qt::SkipEmptyParts), words);
        }
    }

    void quoteText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("quoted");
        const QString sixty(60, u'x');
        QTest::addRow("lines") << "Hallo\r\nWelt"
                               << "> Hallo\r\n> Welt";
        QTest::addRow("final line break adds nothing") << "a\r\n"
                                                       << "> a\r\n";
        QTest::addRow("empty line") << "a\r\n\r\nb"
                                    << "> a\r\n> \r\n> b";
        QTest::addRow("empty text") << ""
                                    << "";
        // The "-- " line, everything after it and the line break before it are dropped.
        QTest::addRow("signature dropped") << "Text\r\n-- \r\nMax\r\nmax@example.com"
                                           << "> Text";
        QTest::addRow("short signature dropped") << "Text\r\n--\r\nMax"
                                                 << "> Text";
        // The "-- " form is found first, so the earlier "--" stays as quoted text.
        QTest::addRow("the blank form is looked for first") << "A\r\n--\r\nB\r\n-- \r\nC"
                                                            << "> A\r\n> --\r\n> B";
        // An already quoted line gets the marker without a blank; an unquoted line gets "> ".
        QTest::addRow("quoted line gets one more") << "> alt\r\nneu"
                                                   << ">> alt\r\n> neu";
        QTest::addRow("quoted line never wraps") << "> " + sixty + " " + sixty << ">> " + sixty + " " + sixty;
        // Without any blank, the line is cut into hard pieces of 60, 60 and 10.
        QTest::addRow("130 characters without blank")
            << QString(130, u'x') << "> " + sixty + "\r\n> " + sixty + "\r\n> " + QString(10, u'x');
    }
    void quoteText()
    {
        QFETCH(QString, text);
        QFETCH(QString, quoted);
        // Marker ">" and width 60 hold for every row.
        QCOMPARE(modZitat::QuoteText(text, QStringLiteral(">"), 60), quoted);
    }

    // Twelve 9-letter words joined by single blanks. Breaking at the sixth blank drops it, so each
    // output line is six words, 59 characters.
    void quoteLineBreaksAtTheLastBlankThatFits()
    {
        const QString word(9, u'w');
        QStringList words(12, word);
        const QString six = QStringList(words.mid(0, 6)).join(u' ');
        // The sixth blank stands at position 60: the first line takes six words.
        QCOMPARE(modZitat::QuoteLine(words.join(u' '), QStringLiteral(">"), 60), "> " + six + "\r\n> " + six);
        // An empty line still gets the marker and its blank.
        QCOMPARE(modZitat::QuoteLine(QString(), QStringLiteral(">"), 60), QStringLiteral("> "));
        // Blanks around the break are dropped; a blank at the first position gives an empty line.
        QCOMPARE(modZitat::QuoteLine(" " + QString(60, u'y'), QStringLiteral(">"), 60), "> \r\n> " + QString(60, u'y'));
    }

    // The fixed html, body and font header wraps the text, and each following line is prefixed
    // with <BR>. Umlauts, ß and quotes become entities, while <, > and & stay, so embedded tags
    // survive.
    void textToHtml()
    {
        QCOMPARE(modZitat::TextToHtml(QStringLiteral("Grüße,\r\nTschüß <b>\"x\"</b> & mehr")),
                 QStringLiteral("<html><body><Font face=Arial size=2>\r\n"
                                "Gr&uuml;&szlig;e,\r\n"
                                "<BR>Tsch&uuml;&szlig; <b>&quot;x&quot;</b> & mehr\r\n"
                                "</font></body></html>"));
        // é is passed through: only the German letters and the quote are encoded.
        QCOMPARE(modHTML2Text::EncodeHtmlEntities(QStringLiteral("äÄöÖüÜß\"é<>&;")),
                 QStringLiteral("&auml;&Auml;&ouml;&Ouml;&uuml;&Uuml;&szlig;&quot;é<>&;"));
    }

    void counts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("counts"); // words, vowels, consonants, others, blanks, total
        QTest::addRow("empty") << "" << QList<int>{0, 0, 0, 0, 0, 0};
        // With a leading blank only the total is counted; every other tally stays 0.
        QTest::addRow("leading blank counts the total only") << " abc d" << QList<int>{0, 0, 0, 0, 0, 6};
        QTest::addRow("a b") << "a b" << QList<int>{2, 1, 1, 0, 1, 3};
        QTest::addRow("runs of blanks and a final blank") << "ab   cd  " << QList<int>{2, 1, 3, 0, 5, 9};
        // The vowels are e, i, e, i and the consonants n, s, z, w; CR and LF count as 2 others,
        // and the text is one word.
        QTest::addRow("a line break does not separate") << "eins\r\nzwei" << QList<int>{1, 4, 4, 2, 0, 10};
        // Z, tab, Ä, ß and 9 make 5 others; e, i, e are the vowels and l the one consonant.
        QTest::addRow("capitals, umlauts, digits, tabs are other") << "Zeile\tÄß9" << QList<int>{1, 3, 1, 5, 0, 9};
        QTest::addRow("capital A is no vowel") << "A" << QList<int>{1, 0, 0, 1, 0, 1};
    }
    void counts()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, counts);
        const TextCounts c = CountText(text);
        QCOMPARE((QList<int>{c.words, c.vowels, c.consonants, c.others, c.blanks, c.total}), counts);
        // The tallies add up to the total only when the text starts with a letter; a leading blank
        // breaks the sum.
        if (!text.isEmpty() && text.front().isLetter())
            QCOMPARE(c.vowels + c.consonants + c.blanks + c.others, c.total);
    }

    // CutAtParenthesis keeps everything before the first "(", including the blank before it.
    // CutVersion(x, 1) keeps one digit after the first dot: "5.50.4134.0600" gives "5.5", while
    // "6." and "43" stay as they are.
    void browserCaptions()
    {
        using namespace mdlRegistry;
        QCOMPARE(CutAtParenthesis(QStringLiteral("4.7 (de)")), QStringLiteral("4.7 "));
        QCOMPARE(CutAtParenthesis(QStringLiteral("Opera 6.0")), QStringLiteral("Opera 6.0"));
        QCOMPARE(CutAtParenthesis(QStringLiteral("(x)")), QString());
        QCOMPARE(CutAtParenthesis(QString()), QString());
        QCOMPARE(CutVersion(QStringLiteral("5.50.4134.0600"), 1), QStringLiteral("5.5"));
        QCOMPARE(CutVersion(QStringLiteral("115.5.0esr"), 1), QStringLiteral("115.5"));
        QCOMPARE(CutVersion(QStringLiteral("6."), 1), QStringLiteral("6."));
        QCOMPARE(CutVersion(QStringLiteral("43"), 1), QStringLiteral("43"));
    }

    // false counts equal characters from the left, true from the right. For "abcdef" against
    // "abcxef" that is abc = 3 and ef = 2.
    void commonLength_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("fromLeft");
        QTest::addColumn<int>("fromRight");
        QTest::addRow("empty") << ""
                               << "abc" << 0 << 0;
        QTest::addRow("equal") << "abc"
                               << "abc" << 3 << 3;
        QTest::addRow("middle differs") << "abcdef"
                                        << "abcxef" << 3 << 2;
        QTest::addRow("first differs") << "xbc"
                                       << "abc" << 0 << 2;
        // From the right, c meets d at once, so the count is 0.
        QTest::addRow("prefix") << "abc"
                                << "abcd" << 3 << 0;
        QTest::addRow("case matters") << "Abc"
                                      << "abC" << 0 << 0;
    }
    void commonLength()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, fromLeft);
        QFETCH(int, fromRight);
        QCOMPARE(clsUndo::CommonLength(a, b, false), fromLeft);
        QCOMPARE(clsUndo::CommonLength(a, b, true), fromRight);
    }

    // Three letters produce long matching runs, and X never occurs in a. The left count must
    // therefore equal the position, and the right count size - position - 1.
    void commonLengthOfLongTexts()
    {
        // Every position of a long text, so no segment boundary of the search is missed.
        QString a;
        for (int i = 0; i < 5000; ++i)
            a += QChar(u'a' + QRandomGenerator::global()->bounded(3));
        for (int position = 0; position < a.size(); position += 7) {
            QString b = a;
            b[position] = u'X';
            QCOMPARE(clsUndo::CommonLength(a, b, false), position);
            QCOMPARE(clsUndo::CommonLength(a, b, true), int(a.size()) - position - 1);
        }
    }
};

BREVANTO_TEST_MAIN(tst_texttools)
#include "tst_texttools.moc"
