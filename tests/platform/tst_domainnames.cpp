/*
 * Tests the domain-name helpers. asciiAddress converts only the part after the last @ and returns
 * the input unchanged when there is no @ or no ASCII form. asciiHostName returns an empty string
 * for a name it cannot convert. readIcannTopLevelDomains collects upper-cased top-level labels
 * from the ICANN section of a list file. icannTopLevelDomains reads the system list and hands back
 * one shared set.
 */
#include "TestMain.h"
#include "platform/DomainNames.h"

#include <QFile>
#include <QTemporaryDir>

class tst_domainnames : public QObject {
    Q_OBJECT
private slots:
    void asciiAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("ascii");
        // The local part keeps its case in every row; a pure-ASCII domain keeps its case too,
        // while a converted one comes back lowercase, as the capitals row shows.
        QTest::addRow("ascii unchanged") << "Info@Example.DE"
                                         << "Info@Example.DE";
        QTest::addRow("umlaut domain") << "info@müller-bau.de"
                                       << "info@xn--mller-bau-q9a.de";
        QTest::addRow("capitals") << "INFO@MÜLLER.DE"
                                  << "INFO@xn--mller-kva.de";
        QTest::addRow("sharp s kept as itself") << "a@straße.de"
                                                << "a@xn--strae-oqa.de";
        QTest::addRow("umlaut local part untouched") << "jörg@x.de"
                                                     << "jörg@x.de";
        // The empty label between the two dots has no ASCII form, so the whole address is returned
        // as given.
        QTest::addRow("no ASCII form: unchanged") << "a@müller..de"
                                                  << "a@müller..de";
        QTest::addRow("no @") << "müller.de"
                              << "müller.de";
        QTest::addRow("domain after the last @") << "a@b@müller.de"
                                                 << "a@b@xn--mller-kva.de";
    }
    void asciiAddress()
    {
        QFETCH(QString, address);
        QFETCH(QString, ascii);
        QCOMPARE(platform::asciiAddress(address), ascii);
    }

    void asciiHostName()
    {
        QCOMPARE(platform::asciiHostName(QStringLiteral("smtp.example.de")), QStringLiteral("smtp.example.de"));
        QCOMPARE(platform::asciiHostName(QStringLiteral("b.中国")), QStringLiteral("b.xn--fiqs8s"));
        QCOMPARE(platform::asciiHostName(QStringLiteral("mül ler.de")), QString());
    }

    void icannSectionOnly()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("list.dat"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("// before the section\nbefore\n"
                   "// ===BEGIN ICANN DOMAINS===\n"
                   "com\n\n// a comment\nco.uk\n*.ck\n!www.ck\n\xE4\xB8\xAD\xE5\x9B\xBD\n"
                   "berlin trailing words\n  online\t\n"
                   "// ===END ICANN DOMAINS===\n"
                   "// ===BEGIN PRIVATE DOMAINS===\nblogspot.privatetld\n");
        file.close();
        const QSet<QString> domains = platform::readIcannTopLevelDomains(path);
        QCOMPARE(domains, (QSet<QString>{"COM", "UK", "CK", "XN--FIQS8S", "BERLIN", "ONLINE"}));
        // A file that cannot be opened yields an empty set, not an error.
        QCOMPARE(platform::readIcannTopLevelDomains(folder.filePath(QStringLiteral("missing.dat"))), QSet<QString>());
    }

    void systemList()
    {
        QVERIFY2(QFile::exists(QStringLiteral("/usr/share/publicsuffix/public_suffix_list.dat")),
                 "the public suffix list is missing: install the Debian package publicsuffix");
        const QSet<QString> &domains = platform::icannTopLevelDomains();
        for (const char *tld : {"INFO", "BERLIN", "ONLINE", "SHOP", "APP", "DE", "XN--FIQS8S"})
            QVERIFY2(domains.contains(QLatin1String(tld)), tld);
        // The same address on a second call shows the set is built once and kept.
        QCOMPARE(&platform::icannTopLevelDomains(), &domains);
    }
};

BREVANTO_TEST_MAIN(tst_domainnames)
#include "tst_domainnames.moc"
