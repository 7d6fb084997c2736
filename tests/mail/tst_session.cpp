#include "TestMain.h"
#include "mail/ServerAddress.h"
#include "mail/clsSendMail.h"
#include "platform/SettingsStore.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

const QString kValidFrom = QStringLiteral("absender@example.de");
const QString kNoRecipient = QStringLiteral("Keine Empfänger-eMail-Adresse angegeben.\r\n");

QString stored(const QString &key)
{
    return platform::GetSetting(platform::kAppName, platform::kSection, key, QStringLiteral("<fehlt>"));
}

void clearStore()
{
    QSettings(platform::kAppName, platform::kAppName).clear();
}

// Runs Send on a session whose data always fails a check, so no connection is ever tried,
// and returns the one explanation reported.
QString explanationOfSend(clsSendMail &session)
{
    QSignalSpy failed(&session, &clsSendMail::SendFailed);
    QSignalSpy succeeded(&session, &clsSendMail::SendSuccesful);
    session.Send();
    if (failed.size() != 1 || !succeeded.isEmpty())
        return QStringLiteral("<%1 failure reports>").arg(failed.size());
    return failed.first().first().toString();
}

} // namespace

class tst_session : public QObject {
    Q_OBJECT
private slots:
    void init() { clearStore(); }

    void newSessionHasDefaults()
    {
        clsSendMail session;
        QCOMPARE(session.SMTPPort(), 25);
        QCOMPARE(session.SMTPHostValidation(), 3);
        QCOMPARE(session.EmailAddressValidation(), 1);
        QCOMPARE(session.ConnectTimeout(), 30);
        QCOMPARE(session.MessageTimeout(), 60);
        QCOMPARE(session.ConnectRetry(), 4);
        QCOMPARE(session.EncodeType(), 0);
        QCOMPARE(session.Priority(), 3);
        QCOMPARE(session.Delimiter(), QStringLiteral(";"));
        QVERIFY(!session.PersistentSettings() && !session.AsHTML() && !session.Receipt());
        QVERIFY(session.Recipient().isEmpty() && session.from().isEmpty() && session.SMTPHost().isEmpty());
        QVERIFY(session.HtmlTextPart() && session.ListUnsubscribe().isEmpty());
    }

    void listAssignment_data()
    {
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<QString>("assigned");
        QTest::addColumn<QString>("readBack");
        QTest::addRow("blanks around entries") << ";"
                                               << " a@example.de ;b@example.de"
                                               << "a@example.de;b@example.de";
        QTest::addRow("CR LF and TAB inside") << ";"
                                              << "a@exa\r\nmple.de;b@ex\tample.de"
                                              << "a@example.de;b@example.de";
        QTest::addRow("lone line feed inside") << ";"
                                               << "a@exa\nmple.de"
                                               << "a@example.de";
        QTest::addRow("first character of a longer delimiter") << ",;"
                                                               << "a@example.de,b@example.de"
                                                               << "a@example.de,b@example.de";
        QTest::addRow("empty delimiter keeps one entry") << ""
                                                         << "a@example.de"
                                                         << "a@example.de";
        QTest::addRow("empty list") << ";"
                                    << ""
                                    << "";
    }
    void listAssignment()
    {
        QFETCH(QString, delimiter);
        QFETCH(QString, assigned);
        QFETCH(QString, readBack);
        clsSendMail session;
        session.setDelimiter(delimiter);
        QCOMPARE(session.Delimiter(), delimiter.left(1));
        session.setRecipient(assigned);
        session.setCcRecipient(assigned);
        session.setBccRecipient(assigned);
        session.setRecipientDisplayName(assigned);
        QCOMPARE(session.Recipient(), readBack);
        QCOMPARE(session.CcRecipient(), readBack);
        QCOMPARE(session.BccRecipient(), readBack);
        QCOMPARE(session.RecipientDisplayName(), readBack);
    }

    void invalidAssignmentsAreReportedTogetherInOrder()
    {
        clsSendMail session;
        session.setFrom(kValidFrom);
        session.setRecipient(QStringLiteral("ok@example.de;kein-at-zeichen"));
        session.setCcRecipient(QStringLiteral("x@y@example.de"));
        session.setBccRecipient(QStringLiteral("bcc@example.de"));
        session.setSMTPPort(0);
        QCOMPARE(explanationOfSend(session), QStringLiteral("Fehlende oder falsche Empfänger-eMail-Adresse.\r\n"
                                                            "Ungültige Cc: Empfänger-eMail-Adresse.\r\n"
                                                            "Ungültiger Remote Port.\r\n"));
    }

    void aMessageFoundTwiceIsListedOnce()
    {
        clsSendMail session;
        session.setFrom(QStringLiteral(" "));
        QVERIFY(session.from().isEmpty());
        QCOMPARE(explanationOfSend(session), "Fehlende oder falsche Absender-eMail-Adresse.\r\n" + kNoRecipient);
    }

    void aValidValueRemovesThePendingMessage()
    {
        clsSendMail session;
        session.setFrom(kValidFrom);
        session.setSMTPPort(0);
        session.setSMTPPort(65536);
        QCOMPARE(session.SMTPPort(), 25);
        session.setSMTPPort(587);
        QCOMPARE(session.SMTPPort(), 587);
        session.setRecipient(QStringLiteral("kaputt"));
        session.setRecipient(QStringLiteral(""));
        QCOMPARE(explanationOfSend(session), kNoRecipient);
        QVERIFY(session.Recipient().isEmpty());
    }

    // A personal unsubscribe link that came out broken must stop that mail, not go out without it.
    void aBrokenUnsubscribeValueStopsTheMail()
    {
        clsSendMail session;
        session.setFrom(kValidFrom);
        session.setListUnsubscribe(QStringLiteral("http://example.de/ab"));
        QCOMPARE(explanationOfSend(session), "Ungültige Abmelde-Adresse oder -Link.\r\n" + kNoRecipient);
        session.setListUnsubscribe(QStringLiteral("kaputt"));
        session.setListUnsubscribe(QStringLiteral("https://example.de/ab"));
        QCOMPARE(explanationOfSend(session), kNoRecipient);
        QCOMPARE(session.ListUnsubscribe(), QStringLiteral("https://example.de/ab"));
    }

    void aReportEmptiesTheList()
    {
        clsSendMail session;
        session.setSMTPPort(0);
        QVERIFY(explanationOfSend(session).startsWith("Ungültiger Remote Port.\r\n"));
        session.setFrom(kValidFrom);
        QCOMPARE(explanationOfSend(session), kNoRecipient);
    }

    void sendChecks_data()
    {
        QTest::addColumn<bool>("asHtml");
        QTest::addColumn<int>("encodeType");
        QTest::addColumn<int>("recipients");
        QTest::addColumn<QString>("explanation");
        QTest::addRow("HTML needs MIME") << true << 1 << 101
                                         << "Das Versenden im HTML-Format erfordert MIME-Verschlüsselung.\r\n"
                                            "Zu viele Empfänger.\r\n";
        QTest::addRow("HTML with another plain encode type") << true << 2 << 0
                                                             << "Das Versenden im HTML-Format erfordert "
                                                                "MIME-Verschlüsselung.\r\n" +
                                                                    kNoRecipient;
    }
    void sendChecks()
    {
        QFETCH(bool, asHtml);
        QFETCH(int, encodeType);
        QFETCH(int, recipients);
        QFETCH(QString, explanation);
        clsSendMail session;
        session.setFrom(kValidFrom);
        session.setAsHTML(asHtml);
        session.setEncodeType(encodeType);
        QStringList addresses;
        for (int i = 0; i < recipients; ++i)
            addresses << QStringLiteral("r%1@example.de").arg(i);
        session.setRecipient(addresses.mid(0, recipients / 2).join(';'));
        session.setBccRecipient(addresses.mid(recipients / 2).join(';'));
        QCOMPARE(explanationOfSend(session), explanation);
    }

    void addressCheckLevelOtherThanOneChecksNothing()
    {
        clsSendMail session;
        session.setEmailAddressValidation(0);
        session.setFrom(QStringLiteral("kein-absender"));
        session.setRecipient(QStringLiteral("kaputt"));
        session.setRecipient(QString());
        QCOMPARE(explanationOfSend(session), kNoRecipient);
    }

    // Server fields: "host", "host:port" or "[IPv6]:port"; the text form round-trips.
    void serverAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("valid");
        QTest::addRow("host alone") << " smtp.example.org " << "smtp.example.org" << 0 << true;
        QTest::addRow("submission port") << "smtp.example.org:587" << "smtp.example.org" << 587 << true;
        QTest::addRow("IPv4 and port") << "192.0.2.1:465" << "192.0.2.1" << 465 << true;
        QTest::addRow("IPv6 in brackets") << "[2001:db8::1]:25" << "2001:db8::1" << 25 << true;
        QTest::addRow("IPv6 in brackets, no port") << "[::1]" << "::1" << 0 << true;
        QTest::addRow("bare IPv6 has no port") << "::1" << "::1" << 0 << true;
        QTest::addRow("highest port") << "h:65535" << "h" << 65535 << true;
        QTest::addRow("port 0") << "h:0" << "h" << 0 << false;
        QTest::addRow("port too high") << "h:65536" << "h" << 0 << false;
        QTest::addRow("empty port") << "h:" << "h" << 0 << false;
        QTest::addRow("port with sign") << "h:+25" << "h" << 0 << false;
        QTest::addRow("port with letters") << "[::1]:smtp" << "::1" << 0 << false;
    }

    void serverAddress()
    {
        QFETCH(QString, text);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(bool, valid);
        const ServerAddress address = ServerAddress::parse(text);
        QCOMPARE(address.host, host);
        QCOMPARE(address.port, port);
        QCOMPARE(address.valid, valid);
        if (valid)
            QCOMPARE(ServerAddress::parse(ServerAddress::format(host, address.portOr(25), 25)).port,
                     port == 25 ? 0 : port);
    }

    void hostAssignment_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("kept");
        QTest::addRow("syntax accepts") << 1 << "smtp.example.de"
                                        << "smtp.example.de";
        QTest::addRow("syntax refuses") << 1 << "localhost"
                                        << "alt.example.de";
        QTest::addRow("resolving accepts") << 3 << "localhost"
                                           << "localhost";
        QTest::addRow("resolving refuses") << 3 << "kein..host"
                                           << "alt.example.de";
        QTest::addRow("no check") << 0 << "irgendwas"
                                  << "irgendwas";
        for (int level : {0, 1, 2, 3})
            QTest::addRow("empty at level %d", level) << level << ""
                                                      << "";
    }
    void hostAssignment()
    {
        QFETCH(int, level);
        QFETCH(QString, host);
        QFETCH(QString, kept);
        clsSendMail session;
        session.setSMTPHostValidation(0);
        session.setSMTPHost(QStringLiteral("alt.example.de"));
        session.setPOP3Host(QStringLiteral("alt.example.de"));
        session.setSMTPHostValidation(level);
        session.setSMTPHost(host);
        session.setPOP3Host(host);
        QCOMPARE(session.SMTPHost(), kept);
        QCOMPARE(session.POP3Host(), kept);
        const QString messages =
            kept == host ? QString()
                         : QStringLiteral("Ungültiger Host Name.\r\nUngültiger oder falsche POP3-Host Name\r\n");
        QCOMPARE(explanationOfSend(session),
                 messages + "Fehlende oder falsche Absender-eMail-Adresse.\r\n" + kNoRecipient);
    }

    void pingLevelKeepsTheAnsweringAddress()
    {
        clsSendMail session;
        session.setSMTPHostValidation(2);
        session.setSMTPHost(QStringLiteral("localhost"));
        if (::geteuid() != 0)
            QSKIP("an ICMP echo needs root here; the refusal is covered by the other levels");
        QCOMPARE(session.SMTPHost(), QStringLiteral("127.0.0.1"));
    }

    void pop3HostLosesNulCharacters()
    {
        clsSendMail session;
        session.setSMTPHostValidation(1);
        session.setPOP3Host(QStringLiteral("pop.exam") + QChar(0) + QStringLiteral("ple.de"));
        QCOMPARE(session.POP3Host(), QStringLiteral("pop.example.de"));
    }

    void changingTheLevelChecksTheHostAgain()
    {
        clsSendMail session;
        session.setFrom(kValidFrom);
        session.setSMTPHostValidation(0);
        session.setSMTPHost(QStringLiteral("nur-ein-name"));
        session.setSMTPHostValidation(1);
        QCOMPARE(session.SMTPHost(), QStringLiteral("nur-ein-name"));
        QCOMPARE(explanationOfSend(session), "Ungültiger Host Name.\r\n" + kNoRecipient);
    }

    void attachmentMustExist()
    {
        QTemporaryDir folder;
        const QString present = folder.filePath(QStringLiteral("da.txt"));
        QFile file(present);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("x") == 1);
        file.close();
        clsSendMail session;
        session.setFrom(kValidFrom);
        session.setAttachment(present + ';' + folder.filePath(QStringLiteral("fehlt.txt")));
        QCOMPARE(session.Attachment(), present + ';' + folder.filePath(QStringLiteral("fehlt.txt")));
        session.setAttachment(folder.path());
        QCOMPARE(explanationOfSend(session),
                 "Die Datei die Sie als Anlage versenden wollten, existiert nicht.\r\n" + kNoRecipient);
        session.setAttachment(present);
        QCOMPARE(explanationOfSend(session), kNoRecipient);
    }

    void contentBase_data()
    {
        QTest::addColumn<QString>("assigned");
        QTest::addColumn<QString>("kept");
        QTest::addRow("folder path") << "www.example.de\\bilder\\neu"
                                     << "http://www.example.de/bilder/neu/";
        QTest::addRow("already a base") << "http://www.example.de/"
                                        << "http://www.example.de/";
        QTest::addRow("scheme in any case") << "HTTP://www.example.de"
                                            << "HTTP://www.example.de/";
        QTest::addRow("empty") << ""
                               << "";
    }
    void contentBase()
    {
        QFETCH(QString, assigned);
        QFETCH(QString, kept);
        clsSendMail session;
        session.setContentBase(assigned);
        QCOMPARE(session.ContentBase(), kept);
    }

    void lineBreaksNeverReachOneLineValues()
    {
        clsSendMail session;
        session.setEmailAddressValidation(0);
        session.setFrom(QStringLiteral("a@example.de>\r\nRCPT TO:<b@example.de"));
        session.setSubject(QStringLiteral("Betreff\r\nBcc: x@example.de"));
        session.setFromDisplayName(QStringLiteral("Name\nX-Kopf: 1"));
        session.setReplyToAddress(QStringLiteral("r@example.de\r"));
        session.setUsername(QStringLiteral("nutzer\r\nQUIT"));
        session.setPassword(QStringLiteral("geheim\r\nQUIT"));
        for (const QString &value : {session.from(), session.subject(), session.FromDisplayName(),
                                     session.ReplyToAddress(), session.Username(), session.Password()})
            QVERIFY2(!value.contains('\r') && !value.contains('\n'), qPrintable(value));
        QCOMPARE(session.subject(), QStringLiteral("BetreffBcc: x@example.de"));
    }

    void settingsAreWrittenInTheirTextForms()
    {
        {
            clsSendMail session;
            session.setPersistentSettings(true);
            session.setSMTPHostValidation(0);
            session.setFrom(QStringLiteral(" absender@example.de "));
            session.setFromDisplayName(QStringLiteral(" Max "));
            session.setSMTPHost(QStringLiteral("smtp.example.de"));
            session.setPOP3Host(QStringLiteral("pop.example.de"));
            session.setSMTPPort(587);
            session.setEmailAddressValidation(0);
            session.setConnectTimeout(10);
            session.setConnectRetry(25);
            session.setMessageTimeout(-30);
            session.setEncodeType(1);
            session.setUsername(QStringLiteral("nutzer"));
            session.setPassword(QStringLiteral("geheim"));
            session.setUseAuthentication(true);
            session.setUsePopAuthentication(false);
            QCOMPARE(session.ConnectRetry(), 4);
            QCOMPARE(session.MessageTimeout(), 30);
        }
        const QList<std::pair<const char *, const char *>> expected = {
            {"PersistentSettings", "-1"}, {"SMTPHostValidation", " 0"},      {"From", " absender@example.de "},
            {"FromDisplayName", " Max "}, {"RemoteHost", "smtp.example.de"}, {"Pop3Host", "pop.example.de"},
            {"RemotePort", " 587"},       {"EmailValidation", " 0"},         {"ConnectTimeout", " 10"},
            {"ConnectRetry", " 25"},      {"MessageTimeout", "-30"},         {"EncodeType", " 1"},
            {"Username", "nutzer"},       {"UseAuthentication", "-1"},       {"UsePopAuthentication", "0"},
            {"Password", "<fehlt>"}};
        for (const auto &[key, text] : expected)
            QCOMPARE(stored(key), QString::fromUtf8(text));

        clsSendMail later;
        QVERIFY(later.PersistentSettings());
        QCOMPARE(later.from(), QStringLiteral(" absender@example.de "));
        QCOMPARE(later.SMTPHost(), QStringLiteral("smtp.example.de"));
        QCOMPARE(later.SMTPPort(), 587);
        QCOMPARE(later.SMTPHostValidation(), 0);
        QCOMPARE(later.ConnectRetry(), 25);
        QCOMPARE(later.MessageTimeout(), -30);
        QCOMPARE(later.EncodeType(), 1);
        QVERIFY(later.UseAuthentication() && !later.UsePopAuthentication());
        QVERIFY(later.Password().isEmpty());
    }

    void storedTextsAreRead_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("flag");
        QTest::addRow("leading blanks") << "   2525" << 2525 << true;
        QTest::addRow("not a number gives the default") << "abc" << 25 << false;
        QTest::addRow("word for true") << "True" << 25 << true;
        QTest::addRow("zero") << "0" << 0 << false;
    }
    void storedTextsAreRead()
    {
        QFETCH(QString, text);
        QFETCH(int, port);
        QFETCH(bool, flag);
        for (const char *key : {"RemotePort", "UseAuthentication"})
            platform::SaveSetting(platform::kAppName, platform::kSection, key, text);
        platform::SaveSetting(platform::kAppName, platform::kSection, "PersistentSettings", "1");
        clsSendMail session;
        QCOMPARE(session.SMTPPort(), port);
        QCOMPARE(session.UseAuthentication(), flag);
    }

    void withoutPersistentSettingsNothingIsWritten()
    {
        clsSendMail session;
        session.setFrom(kValidFrom);
        session.setSMTPPort(587);
        session.setConnectRetry(5);
        session.setUseAuthentication(true);
        session.setUsername(QStringLiteral("nutzer"));
        session.setPersistentSettings(false);
        QVERIFY(QSettings(platform::kAppName, platform::kAppName).allKeys().isEmpty());
    }
};

BREVANTO_TEST_MAIN(tst_session)
#include "tst_session.moc"
