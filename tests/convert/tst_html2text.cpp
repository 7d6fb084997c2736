/*
 * Tests HtmlToText, which turns an HTML mail body into plain text with CRLF line ends, and the
 * string helpers it exports. Each conversion row gives the HTML, an image template, which drops
 * images when empty, and the exact text expected. The newsletter test runs a large generated
 * document through the same function and checks counts and ends rather than exact output.
 */
#include "TestMain.h"
#include "convert/modHTML2Text.h"

using namespace modHTML2Text;

class tst_html2text : public QObject {
    Q_OBJECT
private slots:
    // Ordinary whitespace, CRLF and LF included, folds to one space; only tags produce line
    // breaks.
    void conversion_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("imageTemplate");
        QTest::addColumn<QString>("text");
        const QString dashes(70, u'-');
        QTest::addRow("line breaks and blank runs fold") << "Hallo\r\nWelt   und\n  mehr\r\n\r\nEnde"
                                                         << ""
                                                         << "Hallo Welt und mehr Ende";
        QTest::addRow("br") << "a<br>b"
                            << ""
                            << "a\r\nb";
        // The source break after br is folded away, so only one line end remains.
        QTest::addRow("source break after br adds nothing") << "a<BR>\r\n  b"
                                                            << ""
                                                            << "a\r\nb";
        // A p tag makes an empty line between paragraphs, and it needs no closing tag.
        QTest::addRow("paragraphs") << "<p>a<p>b"
                                    << ""
                                    << "a\r\n\r\nb";
        // A closing tag that would add a second line end in a row adds none, so two /div give one
        // line end.
        QTest::addRow("div closes a line once") << "<div>a</div></div>b"
                                                << ""
                                                << "a\r\nb";
        // Later list items start on a new line with three spaces before the dash; the first item
        // opens the text and shows no indent.
        QTest::addRow("list") << "<ul><li>x<li>y</ul>"
                              << ""
                              << "- x\r\n   - y";
        // Entity names are matched with their case: &auml; and &Auml; differ, and an unknown
        // spelling such as &AUML; stays as written.
        QTest::addRow("entities by case") << "&auml;&Auml;&AUML;&szlig;&lt;&gt;&amp;&quot;"
                                          << ""
                                          << "äÄ&AUML;ß<>&\"";
        // Numeric references stay literal, and so do &plusmn; and &shy;, while &plusm; gives ±,
        // &nbsp; a space and &brvbar; a bar.
        QTest::addRow("entity differences") << "&#228;|&plusmn;|&plusm;|&nbsp;|&brvbar;|&shy;"
                                            << ""
                                            << "&#228;|&plusmn;|±| |||&shy;";
        // An ampersand that starts no known entity is copied as text, with or without a later
        // semicolon.
        QTest::addRow("ampersand as text") << "Fish & Chips; x"
                                           << ""
                                           << "Fish & Chips; x";
        QTest::addRow("ampersand without semicolon") << "a&b"
                                                     << ""
                                                     << "a&b";
        QTest::addRow("link shows its own address") << "<a href=\"http://example.com\">http://example.com</a>"
                                                    << ""
                                                    << "http://example.com";
        QTest::addRow("link shows address without http") << "Siehe <a href=\"http://example.com\">example.com</a>"
                                                         << ""
                                                         << "Siehe example.com";
        QTest::addRow("link with visible name") << "<A HREF=\"http://example.com/x\">Homepage</A>"
                                                << ""
                                                << "Homepage [http://example.com/x]";
        // mailto: is removed in any case, and the href may be unquoted or follow other attributes.
        QTest::addRow("mailto link") << "<a href=mailto:info@example.com>Schreiben</a>"
                                     << ""
                                     << "Schreiben [info@example.com]";
        QTest::addRow("mailto link showing the address")
            << "<a class=x href=\"MAILTO:info@example.com\">info@example.com</a>"
            << ""
            << "info@example.com";
        QTest::addRow("images without template vanish") << "a<img src=x.png alt=Logo>b"
                                                        << ""
                                                        << "ab";
        // Placeholders are matched without case; an image without alt gets Image plus its source
        // as alt text, and two spaces are expected between the two images.
        QTest::addRow("images with template") << "<img src=\"a.png\" alt=\"Das Logo\"><img border=0 src=b.gif>"
                                              << "[%IMGALT|%imgsrc]"
                                              << "[Das Logo|a.png]  [Image b.gif|b.gif]";
        // Inside blockquote each line after a break starts with "> "; the quote's first line and
        // the text after the quote get no prefix.
        QTest::addRow("blockquote") << "<blockquote>x<br>y</blockquote><br>z"
                                    << ""
                                    << "x\r\n> y\r\nz";
        // The empty line a paragraph makes inside a quote gets no prefix; only the text line does.
        QTest::addRow("blockquote paragraph prefixes only the text line") << "a<blockquote><p>x</blockquote>"
                                                                          << ""
                                                                          << "a\r\n\r\n> x";
        // hr becomes a line of its own made of 70 dashes.
        QTest::addRow("rule") << "a<hr>b"
                              << ""
                              << "a\r\n" + dashes + "\r\nb";
        // sigboundary becomes the signature separator, two dashes and a space, on its own line.
        QTest::addRow("signature boundary") << "a<sigboundary>b"
                                            << ""
                                            << "a\r\n-- \r\nb";
        // Inside pre nothing is folded or decoded, tags and entities included, and the end tag is
        // found in any case.
        QTest::addRow("pre keeps everything") << "x<pre>  a <b>&amp;\r\n  c</PRE>d"
                                              << ""
                                              << "x\r\n  a <b>&amp;\r\n  c\r\nd";
        // An unclosed pre gives only a paragraph break, and the text after it is kept.
        QTest::addRow("pre without end") << "x<pre>y"
                                         << ""
                                         << "x\r\n\r\ny";
        // Script content is dropped even when it holds a less-than sign, and the end tag is found
        // in any case.
        QTest::addRow("script skipped") << "a<script>if (x<y) {}</SCRIPT>b"
                                        << ""
                                        << "ab";
        // Without an end tag only the script start tag goes, and the text after it is kept.
        QTest::addRow("script without end") << "a<script>b"
                                            << ""
                                            << "ab";
        // When a body tag exists, only its content is converted, up to /body or the end of the
        // text.
        QTest::addRow("body only") << "<html><title>T</title><BODY bgcolor=white>In</body>Aus"
                                   << ""
                                   << "In";
        QTest::addRow("body without end") << "<head><title>T</title></head><body>\r\nText"
                                          << ""
                                          << "Text";
        // Without a body tag the head is converted too, so the title text stays.
        QTest::addRow("no body converts head too") << "<title>T</title>x"
                                                   << ""
                                                   << "Tx";
        // A lone < is dropped while the spaces on both sides stay, which leaves two spaces.
        QTest::addRow("lone lt disappears") << "a < b"
                                            << ""
                                            << "a  b";
        // Unknown tags and comments vanish while the text between them stays.
        QTest::addRow("unknown tags and comments") << "<h1>T</h1><!-- c --><td>x"
                                                   << ""
                                                   << "Tx";
        QTest::addRow("empty") << ""
                               << ""
                               << "";
    }
    void conversion()
    {
        QFETCH(QString, html);
        QFETCH(QString, imageTemplate);
        QFETCH(QString, text);
        QCOMPARE(HtmlToText(html, imageTemplate), text);
    }

    void helpers()
    {
        // The match ignores case, and text just inserted is not searched again, so replacing x by
        // xx finishes.
        QCOMPARE(ReplaceNoCase("aXa", "x", "xx"), QStringLiteral("axxa"));
        QCOMPARE(ReplaceNoCase("%IMGALT %imgalt.", "%imgalt", "A"), QStringLiteral("A A."));
        // An empty search string leaves the text unchanged.
        QCOMPARE(ReplaceNoCase("abc", "", "z"), QStringLiteral("abc"));
        // Separators inside double quotes do not split; two separators in a row give an empty
        // piece, but a trailing one adds none.
        QCOMPARE(SplitOutsideQuotes("a=\"x y\" b", " "), QStringList({"a=\"x y\"", "b"}));
        QCOMPARE(SplitOutsideQuotes("a  b ", " "), QStringList({"a", "", "b"}));
        // An unclosed quote protects nothing, so the space after it still splits.
        QCOMPARE(SplitOutsideQuotes("a=\"x y", " "), QStringList({"a=\"x", "y"}));
        QCOMPARE(SplitOutsideQuotes("\"p q\" \"r s\"", " "), QStringList({"\"p q\"", "\"r s\""}));
        QCOMPARE(SplitOutsideQuotes("", " "), QStringList());
        // A quote is removed at either end on its own, and a lone quote leaves an empty string.
        QCOMPARE(StripQuotes("\"x\""), QStringLiteral("x"));
        QCOMPARE(StripQuotes("\"x"), QStringLiteral("x"));
        QCOMPARE(StripQuotes("x"), QStringLiteral("x"));
        QCOMPARE(StripQuotes("\""), QString());
    }

    // A newsletter of a few hundred kilobytes: every item, link and entity comes out.
    void newsletter()
    {
        // 2000 items push the document above the 300000 characters checked below.
        const int items = 2000;
        QString html = "<html><head><title>Newsletter</title><style>p{}</style></head>\r\n<body>\r\n";
        for (int i = 0; i < items; ++i) {
            html += QStringLiteral("<h2>Artikel %1</h2>\r\n<p>Sch&ouml;ne   Gr&uuml;&szlig;e, "
                                   "lesen Sie <a href=\"http://example.com/a%1\">mehr</a>.</p>\r\n"
                                   "<ul><li>Punkt eins<li>Punkt &amp; zwei</ul><img src=\"bild%1.png\">\r\n")
                        .arg(i);
        }
        html += "</body></html>";
        QVERIFY(html.size() > 300000);

        // With no template every image vanishes, so the text ends with the last list item.
        const QString text = HtmlToText(html, QString());
        // Each item must come through whole: the space run folded, entities decoded and the link
        // followed by its address.
        QCOMPARE(text.count(QStringLiteral("Schöne Grüße, lesen Sie mehr [http://example.com/a")), items);
        QCOMPARE(text.count(QStringLiteral("\r\n   - Punkt & zwei")), items);
        QVERIFY(!text.contains(u'<'));
        // Each item holds one &amp;, so exactly one & per item means no other entity was left
        // undecoded.
        QCOMPARE(text.count(u'&'), items);
        // The head with its title and style is skipped because a body exists.
        QVERIFY(text.startsWith(QStringLiteral("Artikel 0")));
        QVERIFY(text.endsWith(QStringLiteral("Punkt & zwei")));
    }
};

BREVANTO_TEST_MAIN(tst_html2text)
#include "tst_html2text.moc"
