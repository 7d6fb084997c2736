#include "GuiTestMain.h"
#include "ListFileTools.h"
#include "MessageBoxRecorder.h"
#include "address/RecipientFile.h"
#include "files/MessageFile.h"
#include "platform/CodePage.h"
#include "platform/PlainTextField.h"

#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStringEncoder>
#include <QTemporaryDir>

// Recipient and message files as today's editors, spreadsheets and mail programs write them.
namespace {

// A customer list of 1,000: 30 with today's long top-level domains, 20 with umlaut domains.
QStringList customerAddresses()
{
    static const QStringList longDomains{"firma.info",    "studio.berlin",   "example.online",   "laden.shop",
                                         "tool.website",  "haus.immobilien", "bild.photography", "koeln.koeln",
                                         "kanzlei.legal", "x.agency"};
    static const QStringList umlautDomains{"müller-bau.de", "straße.de", "köln-shop.de", "bäckerei-jäger.at"};
    QStringList addresses;
    for (int i = 0; i < 1000; ++i) {
        if (i % 33 == 5 && i < 990)
            addresses << QStringLiteral("kunde%1@%2").arg(i).arg(longDomains[i % longDomains.size()]);
        else if (i % 50 == 7)
            addresses << QStringLiteral("info%1@%2").arg(i).arg(umlautDomains[i % umlautDomains.size()]);
        else
            addresses << QStringLiteral("kunde.%1@firma%2.de").arg(i).arg(i % 13);
    }
    return addresses;
}

QByteArray utf16(QStringConverter::Encoding order, const QString &text)
{
    QStringEncoder encoder(order, QStringConverter::Flag::WriteBom);
    return encoder(text);
}

// Each entry as "address|value|value…".
QStringList rowsOf(const QListWidget &list)
{
    const QList<QStringList> values = recipients::fieldValues(&list);
    QStringList rows;
    for (int row = 0; row < list.count(); ++row)
        rows << (QStringList{list.item(row)->text()} + values.value(row)).join(QLatin1Char('|'));
    return rows;
}

} // namespace

class tst_fileencodings : public QObject {
    Q_OBJECT
private slots:
    void customerListsLoadWhole_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QStringList addresses = customerAddresses();
        const QString crLf = addresses.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
        QTest::addRow("UTF-8 with byte-order mark") << QByteArray("\xEF\xBB\xBF") + crLf.toUtf8();
        QTest::addRow("UTF-8 from a Linux editor") << (addresses.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
        QTest::addRow("Windows-1252") << platform::toWindows1252(crLf);
        QTest::addRow("tab-separated export") << platform::toWindows1252(
            QLatin1Char('\t') + addresses.join(QStringLiteral("\t\r\n\t")) + QStringLiteral("\t\r\n"));
    }
    void customerListsLoadWhole()
    {
        QFETCH(QByteArray, bytes);
        const QStringList addresses = customerAddresses();
        QCOMPARE(addresses.filter(QRegularExpression(QStringLiteral("\\.[a-z]{4,}$"))).size(), 30);
        QTemporaryDir dir;
        const QString path = writeFile(dir, QStringLiteral("kunden.txt"), bytes);
        MessageBoxRecorder boxes;
        QListWidget list;
        QVERIFY(recipients::ReadRecipientFile(&list, path));
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(entriesOf(list), addresses);
    }

    // Exports as spreadsheets and editors really write them: read whole, or refused with the
    // line and the cause while the list stays as it was.
    void awkwardTablesLoadRightOrNotAtAll_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("rows"); // after "vorher@x.de|"
        QTest::addColumn<QString>("problem");  // empty: loaded
        const QByteArray header("E-Mail;Vorname;Nachname;Ort\r\n");
        QTest::addRow("line break in a quoted cell")
            << header + "anna@example.org;Anna;\"Cramer\r\nHinterhaus\";Ort A\r\nbert@example.org;Bert;Bauer;Ort B\r\n"
            << QStringList{"anna@example.org|Anna|Cramer\nHinterhaus|Ort A", "bert@example.org|Bert|Bauer|Ort B"}
            << QString();
        QTest::addRow("quoted separator, doubled quote and line feed across lines")
            << QByteArray("E-Mail;Notiz\na@x.de;\"eins;\n\"\"zwei\"\"\rdrei\"\nb@x.de;vier\n")
            << QStringList{"a@x.de|eins;\n\"zwei\"\ndrei", "b@x.de|vier"} << QString();
        QTest::addRow("quote left open")
            << header + "anna@example.org;Anna;Cramer;Ort A\r\ncarla@example.org;\"Carla;Cramer;Ort C\r\n"
            << QStringList() << "Zeile 3: Ein Anführungszeichen wird bis zum Dateiende nicht geschlossen.";
        QTest::addRow("quote left open after a cell over two lines")
            << QByteArray("E-Mail;Notiz\r\na@x.de;\"eins\rzwei\"\r\nb@x.de;\"offen\r\n") << QStringList()
            << "Zeile 4: Ein Anführungszeichen wird bis zum Dateiende nicht geschlossen.";
        QTest::addRow("NUL in a cell") << QByteArray("E-Mail;Vorname\r\nanna@x.de;An") + QByteArray(1, '\0') + "na\r\n"
                                       << QStringList() << "Zeile 2: Ein Feld enthält ein Steuerzeichen (Code 0).";
        QTest::addRow("control character on the second line of a quoted cell")
            << QByteArray("E-Mail;Notiz\r\na@x.de;\"eins\r\nzw\x01"
                          "ei\"\r\n")
            << QStringList() << "Zeile 3: Ein Feld enthält ein Steuerzeichen (Code 1).";
        QTest::addRow("more cells than the header line")
            << QByteArray("E-Mail;Vorname\r\nanna@x.de;Anna\r\nbert@y.de;Bert;extra\r\n") << QStringList()
            << "Zeile 3: Die Zeile hat 3 Felder, die Kopfzeile nur 2.";
        QTest::addRow("empty cells after the last column count for nothing")
            << QByteArray("E-Mail;Vorname\r\nanna@x.de;Anna;;\r\n") << QStringList{"anna@x.de|Anna"} << QString();
        QTest::addRow("line break in an address")
            << QByteArray("E-Mail;Vorname\r\n\"anna@x.de\r\n\";Anna\r\n") << QStringList()
            << "Zeile 2: Die Adresse enthält einen Zeilenumbruch.";
        QTest::addRow("Unicode text, UTF-16LE")
            << utf16(QStringConverter::Utf16LE, "E-Mail\tName\r\nj@x.de\tJürgen Łukasz\r\ne@x.de\tEva\r\n")
            << QStringList{"j@x.de|Jürgen Łukasz", "e@x.de|Eva"} << QString();
        QTest::addRow("bare addresses, UTF-16BE")
            << utf16(QStringConverter::Utf16BE, "anna@x.de\r\nbert@x.de\r\ncarl@x.de\r\n")
            << QStringList{"anna@x.de", "bert@x.de", "carl@x.de"} << QString();
    }
    void awkwardTablesLoadRightOrNotAtAll()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, rows);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        const QString path = writeFile(dir, QStringLiteral("export.csv"), bytes);
        MessageBoxRecorder boxes;
        QListWidget list;
        list.addItem(QStringLiteral("vorher@x.de"));
        QString cause;
        QCOMPARE(recipients::ReadRecipientFile(&list, path, &cause), problem.isEmpty());
        QCOMPARE(cause, problem);
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(list.item(0)->text(), QStringLiteral("vorher@x.de"));
        QCOMPARE(rowsOf(list).mid(1), rows);
        if (!problem.isEmpty())
            QVERIFY(recipients::fieldLayout(&list).names.isEmpty());
    }

    // Entries the program writes come back as they were, in today's format where it can.
    void recipientListWrittenAndReadBack_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("windows1252");
        QTest::addRow("umlaut domain fits Windows-1252") << QStringList{"info@müller-bau.de", "a@b.info"} << true;
        QTest::addRow("marked entry outside Windows-1252") << QStringList{"a@b.de", "-->łukasz@wrocław.pl"} << false;
    }
    void recipientListWrittenAndReadBack()
    {
        QFETCH(QStringList, entries);
        QFETCH(bool, windows1252);
        QTemporaryDir dir;
        QListWidget list;
        list.addItems(entries);
        const QString path = dir.filePath(QStringLiteral("liste.adr"));
        QVERIFY(recipients::WriteRecipientFile(&list, path));
        const QByteArray bytes = readFile(path);
        QCOMPARE(bytes.startsWith("\xEF\xBB\xBF"), !windows1252);
        if (windows1252)
            QCOMPARE(bytes, platform::toWindows1252(entries.join("\r\n") + "\r\n"));
        QCOMPARE(recipients::ParseRecipientLines(bytes), entries);
    }

    void messageFilesLoadToTheSameText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QString text = QStringLiteral("Sehr geehrte Damen und Herren,\r\n\r\nunser „Sommerfest“ – Eintritt 5 € –"
                                            " findet in der Kölner Straße statt.\r\n\r\nViele Grüße\r\n");
        QTest::addRow("Windows-1252") << platform::toWindows1252(text);
        QTest::addRow("UTF-8") << text.toUtf8();
        QTest::addRow("UTF-8 with byte-order mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    }
    void messageFilesLoadToTheSameText()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = writeFile(dir, QStringLiteral("brief.txt"), bytes);
        QPlainTextEdit edit;
        platform::PlainTextField field(&edit);
        MessageFile::ReadMessageFile(field, path);
        QCOMPARE(edit.toPlainText(), QStringLiteral("Sehr geehrte Damen und Herren,\n\nunser „Sommerfest“ – Eintritt "
                                                    "5 € – findet in der Kölner Straße statt.\n\nViele Grüße\n"));
    }

    void messageOutsideWindows1252WrittenAndReadBack()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("brief.txt"));
        const QString text = QStringLiteral("Dzień dobry, Łukasz!\r\nGrüße aus Köln");
        MessageBoxRecorder boxes;
        QVERIFY(MessageFile::WriteTextFile(path, text));
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(readFile(path), QByteArray("\xEF\xBB\xBF") + (text + "\r\n").toUtf8());
        QPlainTextEdit edit;
        platform::PlainTextField field(&edit);
        MessageFile::ReadMessageFile(field, path);
        QCOMPARE(field.text(), text + "\r\n");
    }
};

BREVANTO_GUI_TEST_MAIN(tst_fileencodings)
#include "tst_fileencodings.moc"
