/*
 * Tests recipients::ParseRecipientTable, ComposeRecipientTable and ParsePastedTable on text as
 * other programs write it. Each parse row sets the layout that must be detected (field names,
 * separator, address column and its heading) and the entries. It then writes the table and parses
 * it again, so the written form must read back to the same layout and rows. The compose rows set
 * the exact bytes written, and pastedText decides when pasted text counts as a table at all.
 */
#include "TestMain.h"
#include "address/RecipientTable.h"
#include "platform/CodePage.h"

using recipients::RecipientTable;

namespace {

// Each entry as "address|value|value…".
QStringList rowsOf(const RecipientTable &table)
{
    QStringList rows;
    for (const recipients::RecipientEntry &entry : table.entries)
        rows << (QStringList{entry.address} + entry.values).join(QLatin1Char('|'));
    return rows;
}

} // namespace

// Recipient files as spreadsheets, editors and club software write them.
class tst_recipienttable : public QObject {
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("addressName");
        QTest::addColumn<int>("addressColumn");
        QTest::addColumn<QStringList>("rows");

        QTest::addRow("spreadsheet CSV with header")
            << QByteArray(
                   "E-Mail;Anrede;Vorname;Nachname\r\nanna@x.de;Frau;Anna;M\xFCller\r\nbert@y.de;Herr;Bert;Bauer\r\n")
            << QStringList{"Anrede", "Vorname", "Nachname"} << ";"
            << "E-Mail" << 0 << QStringList{"anna@x.de|Frau|Anna|Müller", "bert@y.de|Herr|Bert|Bauer"};
        // The byte-order mark is dropped, the tab is the separator and the address column is found
        // in the middle under the heading Email.
        QTest::addRow("tab-separated, UTF-8 with byte-order mark, LF")
            << QByteArray("\xEF\xBB\xBFVorname\tEmail\tOrt\nJ\xC3\xBCrgen\tj@x.de\tK\xC3\xB6ln\nEva\te@x.de\tBonn\n")
            << QStringList{"Vorname", "Ort"} << "\t"
            << "Email" << 1 << QStringList{"j@x.de|Jürgen|Köln", "e@x.de|Eva|Bonn"};
        // The address column is found by its heading in any letter case, and that heading is kept
        // in addressName as written.
        QTest::addRow("address column named in any case")
            << QByteArray("Name;ADRESSE\r\nAnna;anna@x.de\r\n") << QStringList{"Name"} << ";"
            << "ADRESSE" << 1 << QStringList{"anna@x.de|Anna"};
        // Without a header, field names come from the column number counting the address column,
        // here Feld2 and Feld3, and addressName falls back to E-Mail.
        QTest::addRow("no header: fields named by their column")
            << QByteArray("anna@x.de;Anna;Berlin\r\nbert@y.de;Bert;Bonn\r\n") << QStringList{"Feld2", "Feld3"} << ";"
            << "E-Mail" << 0 << QStringList{"anna@x.de|Anna|Berlin", "bert@y.de|Bert|Bonn"};
        QTest::addRow("no header, address in the second column")
            << QByteArray("Anna\tanna@x.de\r\nBert\tbert@y.de\r\n") << QStringList{"Feld1"} << "\t"
            << "E-Mail" << 1 << QStringList{"anna@x.de|Anna", "bert@y.de|Bert"};
        // Inside quotes a separator and a doubled quote are data; unquoted cells lose the blanks
        // around them while quoted ones keep theirs.
        QTest::addRow("quoted separator and doubled quotes")
            << QByteArray("E-Mail;Name;Notiz\r\nanna@x.de;\"M\xFCller; Anna\";\"sagt \"\"Hallo\"\"\"\r\n"
                          "\"bert@y.de\"; Bert ;\"  Leerzeichen bleiben \"\r\n")
            << QStringList{"Name", "Notiz"} << ";"
            << "E-Mail" << 0
            << QStringList{"anna@x.de|Müller; Anna|sagt \"Hallo\"", "bert@y.de|Bert|  Leerzeichen bleiben "};
        // A quote that does not open the cell is taken literally.
        QTest::addRow("quote inside a cell is a plain character")
            << QByteArray("anna@x.de;Toni \"der Gro\xDF\x65\" M\xFCller\r\n") << QStringList{"Feld2"} << ";"
            << "E-Mail" << 0 << QStringList{"anna@x.de|Toni \"der Große\" Müller"};
        // Empty lines, blank lines and a line of separators only are skipped, and missing trailing
        // cells read as empty values.
        QTest::addRow("entries without fields, blank and empty rows")
            << QByteArray("E-Mail;Vorname\r\n\r\nanna@x.de;Anna\r\nbert@y.de\r\n;;\r\n  \r\ncarl@z.de;\r\n")
            << QStringList{"Vorname"} << ";"
            << "E-Mail" << 0 << QStringList{"anna@x.de|Anna", "bert@y.de|", "carl@z.de|"};
        // A row with no address is still kept when it has a field value.
        QTest::addRow("a row without an address keeps its fields")
            << QByteArray("E-Mail;Vorname\r\n;Anna\r\n") << QStringList{"Vorname"} << ";"
            << "E-Mail" << 0 << QStringList{"|Anna"};
        // Names cover the longest row, and shorter rows are padded with empty values.
        QTest::addRow("rows of different length without a header")
            << QByteArray("anna@x.de;Anna\r\nbert@y.de;Bert;extra\r\n") << QStringList{"Feld2", "Feld3"} << ";"
            << "E-Mail" << 0 << QStringList{"anna@x.de|Anna|", "bert@y.de|Bert|extra"};
        // This first line has no separator and no @, so it is read as an entry with one empty
        // field, not as headings.
        QTest::addRow("a lone first line without @ is an entry, not a header")
            << QByteArray("kein punkt\r\nanna@x.de;Anna\r\n") << QStringList{"Feld2"} << ";"
            << "E-Mail" << 0 << QStringList{"kein punkt|", "anna@x.de|Anna"};
        QTest::addRow("tab file whose heading holds semicolons")
            << QByteArray("E-Mail\t\"Titel;Grad;Rang\"\nanna@x.de\tDr.\n") << QStringList{"Titel;Grad;Rang"} << "\t"
            << "E-Mail" << 0 << QStringList{"anna@x.de|Dr."};
        // A separator seen only in a row without an address does not make a table: no separator is
        // set and each line stays one bare entry, quotes included.
        QTest::addRow("a separator in an empty row only: read as today")
            << QByteArray("a@x.de\r\n ; \r\n\"b@x.de\"\r\n") << QStringList() << ""
            << "E-Mail" << 0 << QStringList{"a@x.de", ";", "\"b@x.de\""};
        QTest::addRow("files joined with their byte-order marks") << QByteArray("\xEF\xBB\xBF"
                                                                                "a@x.de\n\xEF\xBB\xBF"
                                                                                "b@x.de\n")
                                                                  << QStringList() << ""
                                                                  << "E-Mail" << 0 << QStringList{"a@x.de", "b@x.de"};
        // Lines are trimmed, empty ones skipped, and a line starting with --> is kept as it
        // stands.
        QTest::addRow("bare addresses") << QByteArray("a@x.de\r\n  b@x.de \r\n\r\n-->c\r\n") << QStringList() << ""
                                        << "E-Mail" << 0 << QStringList{"a@x.de", "b@x.de", "-->c"};
        // Tabs only around a single column do not make a table; the addresses are trimmed and kept
        // bare.
        QTest::addRow("one column with tabs around it is bare")
            << QByteArray("\ta@x.de\t\r\n\tb@x.de\t\r\n") << QStringList() << ""
            << "E-Mail" << 0 << QStringList{"a@x.de", "b@x.de"};
    }
    void parse()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, names);
        QFETCH(QString, separator);
        QFETCH(QString, addressName);
        QFETCH(int, addressColumn);
        QFETCH(QStringList, rows);
        const RecipientTable table = recipients::ParseRecipientTable(bytes);
        QCOMPARE(table.layout.names, names);
        // A bare list has a null separator, which is compared here as an empty string.
        QCOMPARE(table.layout.separator.isNull() ? QString() : QString(table.layout.separator), separator);
        QCOMPARE(table.layout.addressName, addressName);
        QCOMPARE(table.layout.addressColumn, addressColumn);
        QCOMPARE(rowsOf(table), rows);

        // What the program writes reads back to the same list.
        const QByteArray written = recipients::ComposeRecipientTable(table);
        const RecipientTable again = recipients::ParseRecipientTable(written);
        QCOMPARE(again.layout, table.layout);
        QCOMPARE(rowsOf(again), rows);
    }

    void compose_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("written");
        // Quotes from the input are dropped where no separator, quote or edge blank needs them,
        // and the address column stays where it was.
        QTest::addRow("quotes only where needed, the address column in its place")
            << QByteArray(
                   "Vorname;Mail;Notiz\r\n\"Anna\";anna@x.de;\"a;b\"\r\n\"Bert\";bert@y.de;\"sagt \"\"ja\"\"\"\r\n"
                   "Carl;carl@z.de;\" innen \"\r\n")
            << QByteArray("Vorname;Mail;Notiz\r\nAnna;anna@x.de;\"a;b\"\r\nBert;bert@y.de;\"sagt \"\"ja\"\"\"\r\n"
                          "Carl;carl@z.de;\" innen \"\r\n");
        // The tab file is written with CRLF line ends, and a semicolon in a value is quoted there
        // too.
        QTest::addRow("tabs stay tabs, a ';' is quoted there too")
            << QByteArray("E-Mail\tName\nanna@x.de\tM\xFCller; Anna\n")
            << QByteArray("E-Mail\tName\r\nanna@x.de\t\"M\xFCller; Anna\"\r\n");
        // A headerless list gets a heading from addressName and the generated field names, and the
        // short row gets an empty trailing cell.
        QTest::addRow("a list without a header line gets one")
            << QByteArray("anna@x.de;Anna\r\nbert@y.de\r\n")
            << QByteArray("E-Mail;Feld2\r\nanna@x.de;Anna\r\nbert@y.de;\r\n");
        // Bare addresses lose the byte-order mark and the surrounding blanks and tabs, and every
        // line ends in CRLF, even one that ended in a lone CR.
        QTest::addRow("bare addresses as always") << QByteArray("\xEF\xBB\xBF  a@x.de\n\tb@x.de\t\r\n-->kaputt\r")
                                                  << QByteArray("a@x.de\r\nb@x.de\r\n-->kaputt\r\n");
        // When a value has no Windows-1252 form, the whole file is written as UTF-8 with a
        // byte-order mark in front.
        QTest::addRow("a value outside Windows-1252 writes UTF-8")
            << QByteArray("E-Mail;Name\r\nl@x.pl;\xC5\x81ukasz\r\n")
            << QByteArray("\xEF\xBB\xBF"
                          "E-Mail;Name\r\nl@x.pl;\xC5\x81ukasz\r\n");
    }
    void compose()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, written);
        QCOMPARE(recipients::ComposeRecipientTable(recipients::ParseRecipientTable(bytes)), written);
    }
    void bareAddressesComposeAsTheListFileDoes()
    {
        const QStringList addresses{"gut@x.de", "-->schlecht", "€uro@x.de", "info@müller-bau.de"};
        RecipientTable table;
        for (const QString &address : addresses)
            table.entries.append({address, {}});
        // A table of addresses with no values writes exactly what ComposeRecipientFile writes for
        // the plain list: the lines in Windows-1252, each followed by CRLF.
        QCOMPARE(recipients::ComposeRecipientTable(table), recipients::ComposeRecipientFile(addresses));
        QCOMPARE(recipients::ComposeRecipientFile(addresses),
                 platform::toWindows1252(addresses.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    }

    // Pasted text becomes a table only when it plainly is one; everything else is searched
    // for addresses as before.
    void pastedText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("rows"); // empty: not a table
        QTest::addRow("cells copied from a spreadsheet")
            << QStringLiteral("E-Mail\tVorname\nanna@x.de\tAnna\nbert@y.de\tBert\n")
            << QStringList{"anna@x.de|Anna", "bert@y.de|Bert"};
        QTest::addRow("CSV lines without header") << QStringLiteral("anna@x.de;Anna\r\nbert@y.de;\"Bert; B.\"")
                                                  << QStringList{"anna@x.de|Anna", "bert@y.de|Bert; B."};
        // Addresses on one line separated by semicolons, with or without names, are an address
        // line and not a table.
        QTest::addRow("address line of a mail program") << QStringLiteral("a@x.de; b@y.de; c@z.de") << QStringList();
        QTest::addRow("names with addresses")
            << QStringLiteral("Anna Müller <anna@x.de>; Bert <bert@y.de>") << QStringList();
        // Semicolons in running text do not make a table either.
        QTest::addRow("a letter") << QStringLiteral("Liebe Kollegen;\r\nbitte an anna@x.de schreiben; danke\r\n")
                                  << QStringList();
        QTest::addRow("bare addresses") << QStringLiteral("a@x.de\nb@y.de") << QStringList();
        // A second address among the fields rules a table out.
        QTest::addRow("a second address among the fields")
            << QStringLiteral("E-Mail;Vertretung\r\nanna@x.de;bert@y.de") << QStringList();
    }
    void pastedText()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, rows);
        const std::optional<RecipientTable> table = recipients::ParsePastedTable(text);
        // has_value must match whether rows are expected, and the rows are compared only when a
        // table was found.
        QCOMPARE(table.has_value(), !rows.isEmpty());
        if (table)
            QCOMPARE(rowsOf(*table), rows);
    }
};

BREVANTO_TEST_MAIN(tst_recipienttable)
#include "tst_recipienttable.moc"
