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
