/*
 * Tests AddressScanner by draining it with scanAll, which calls next() until it returns false,
 * counts every step and keeps only the non-null pieces. The data rows show which pieces are cut
 * from sample texts. Trailing full stops, angle brackets and separating commas, semicolons and
 * line breaks are stripped, parentheses are kept, and a text with no dot after the at sign yields
 * nothing. The other cases count one step per at sign and check how a found end is shared between
 * neighbouring at signs.
 */
#include "TestMain.h"
#include "address/AddressScanner.h"

namespace {

QStringList scanAll(const QString &text, int *atCount = nullptr)
{
    AddressScanner scanner(text);
    QStringList found;
    QString piece;
    int steps = 0;
    while (scanner.next(&piece)) {
        ++steps;
        // A step may hand back a null piece, as for an at sign that forms no address; it counts as
        // a step but is not collected.
        if (!piece.isNull())
            found << piece;
    }
    if (atCount)
        *atCount = steps;
    return found;
}

} // namespace

class tst_addressscanner : public QObject {
    Q_OBJECT
private slots:
    void pieces_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::addRow("sentence ends with the address")
            << "Schreiben Sie an info@firma.de. Danke" << QStringList{"info@firma.de"};
        QTest::addRow("full stop at the very end of the text") << "Kontakt: max@x.de." << QStringList{"max@x.de"};
        QTest::addRow("list with comma and blank") << "a@x.de, b@y.de" << QStringList{"a@x.de", "b@y.de"};
        // The address is reported once from the mailto link and once from the link text, so the
        // scanner itself removes no duplicates.
        QTest::addRow("mailto link found twice")
            << "<a href=\"mailto:max@x.de\">max@x.de</a>" << QStringList{"max@x.de", "max@x.de"};
        QTest::addRow("at sign without dot") << "Treffen wir uns @home oder bei mir@daheim?" << QStringList();
        QTest::addRow("line breaks act as blanks")
            << "erste@x.de\r\nzweite@y.de\nDritte@z.de\rvierte@q.de"
            << QStringList{"erste@x.de", "zweite@y.de", "Dritte@z.de", "vierte@q.de"};
        QTest::addRow("angle brackets removed") << "Max <max@x.de>" << QStringList{"max@x.de"};
        QTest::addRow("parentheses kept") << "Max (max@x.de) schrieb" << QStringList{"(max@x.de)"};
        QTest::addRow("quoted header") << "From: \"Max\" <max@x.de>" << QStringList{"max@x.de"};
        // Each at sign is its own step and both report the whole piece, hence the same address
        // twice.
        QTest::addRow("two at signs in one piece") << "x a@b@c.de y" << QStringList{"a@b@c.de", "a@b@c.de"};
        QTest::addRow("dot only before the at sign") << "vor.name@host sagt" << QStringList{"vor.name@host"};
        // With an uppercase closing tag the angle brackets are dropped but /A stays attached to
        // the address.
        QTest::addRow("uppercase closing tag kept") << ">max@x.de</A>" << QStringList{"max@x.de/A"};
        QTest::addRow("empty") << QString() << QStringList();
        QTest::addRow("semicolon list from a mail program")
            << "Anna Müller <anna@firma.de>; Bert <bert@firma.de>;carl@firma.de"
            << QStringList{"anna@firma.de", "bert@firma.de", "carl@firma.de"};
        QTest::addRow("semicolons without blanks") << "a@b.de;c@d.de" << QStringList{"a@b.de", "c@d.de"};
        QTest::addRow("semicolon after the last address") << "a@b.de;" << QStringList{"a@b.de"};
        QTest::addRow("plus addresses taken whole") << "Anna <anna+verein@x.de>, bert+news@y.de. E-Mail:c=d&e@z.de"
                                                    << QStringList{"anna+verein@x.de", "bert+news@y.de", "c=d&e@z.de"};
    }
    void pieces()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(scanAll(text), expected);
    }

    void everyAtSignIsOneStep()
    {
        int steps = 0;
        scanAll("a@b c@d.e @ x@@y.z", &steps);
        QCOMPARE(steps, 5);
    }

    // The end found for one "@" is reused for the next; it must still be the nearest one.
    void sharedEndDelimiterStaysNearest()
    {
        QCOMPARE(scanAll(":a@b.c>d@e.f g"), (QStringList{"a@b.cd@e.f", "d@e.f"}));
        // A quote ends a piece but does not start one.
        QCOMPARE(scanAll("x@y.z\"q@r.s\""), (QStringList{"x@y.z", "x@y.z\"q@r.s"}));
    }
};

BREVANTO_TEST_MAIN(tst_addressscanner)
#include "tst_addressscanner.moc"
