/*
 * Runs ImapMailbox and Pop3Mailbox against the mail host fixture and against stub servers, through
 * the shared Mailbox interface. The static helpers write message files, read a whole mailbox in
 * the order that interface needs (open, then messageKeys, then one fetch per key) and sort results
 * so that both protocols can be compared with the files the fixture copies off disk. Tests that
 * need the fixture begin with REQUIRE_MAILHOST, which also defines the hostState object used for
 * raw port, host and log lookups. The TLS refusal test starts its own Python server instead, and
 * the OAuth test reads its own state file.
 */
#include "MailHost.h"
#include "TestMain.h"
#include "mailbox/ImapMailbox.h"
#include "mailbox/Pop3Mailbox.h"

#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>

// Reading the sender's mailbox over IMAP and POP3 against a real Postfix and Dovecot: real
// delivery reports, read byte for byte; nothing lost on the server; every failure said in German.
class TestMailbox : public QObject {
    Q_OBJECT

    // A message file in `dir` with `text` (line ends as given).
    static QString writeMessage(const QTemporaryDir &dir, const QString &name, const QByteArray &text)
    {
        QFile file(dir.filePath(name));
        // An empty string is returned when the file cannot be opened or is written short.
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return {};
        return file.fileName();
    }
    static QStringList numberedMessages(const QTemporaryDir &dir, int count)
    {
        QStringList files;
        for (int i = 0; i < count; ++i)
            files << writeMessage(dir, QString::number(i), "Subject: " + QByteArray::number(i) + "\r\n\r\nText\r\n");
        return files;
    }
    static QList<QByteArray> readAll(Mailbox &mailbox)
    {
        // A failed open and a failed fetch part way through both return an empty list, dropping
        // messages already read, so a partial read never looks like a smaller complete mailbox.
        QList<QByteArray> messages;
        if (!mailbox.open()) {
            qWarning() << mailbox.errorText();
            return messages;
        }
        const QList<QByteArray> keys = mailbox.messageKeys();
        for (const QByteArray &key : keys) {
            QByteArray message;
            if (!mailbox.fetch(key, message)) {
                qWarning() << mailbox.errorText();
                return {};
            }
            messages.append(message);
        }
        return messages;
    }
    static QList<QByteArray> sorted(QList<QByteArray> list)
    {
        // The protocols and the disk copy list messages in different orders, so comparisons sort
        // first; the list is taken by value, leaving the caller's copy unsorted.
        std::sort(list.begin(), list.end());
        return list;
    }
    static QString log(const QJsonObject &state, const char *key)
    {
        // The state holds a file path under `key`; a file that cannot be opened gives an empty
        // text.
        QFile file(state[QLatin1String(key)].toString());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private slots:
    // Mail to an unknown user, a full mailbox, a relay that refuses by policy and one that
    // defers comes back as reports; both protocols read them exactly as Dovecot keeps them,
    // and neither deletes or marks anything.
    void realReportsReadByteForByte()
    {
        REQUIRE_MAILHOST(host);
        QTemporaryDir dir;
        const QByteArray sent = "From: absender-1@verein.example.com\r\nTo: Liste <liste@verein.example.com>\r\nSubject: Rundbrief\r\n"
                                "Message-ID: <rundbrief-1@verein.example.com>\r\nX-Brevanto-Lauf: 1/7\r\n\r\nHallo,\r\n"
                                ".eine Zeile mit Punkt am Anfang\r\n..und zwei\r\nGruß\r\n";
        const QString file = writeMessage(dir, QStringLiteral("sent.eml"), sent);
        for (const char *recipient :
             {"unbekannt@verein.example.com", "voll@verein.example.com", "jemand@streng.example.com", "spaeter@zoegernd.example.com", "kunde@verein.example.com"})
            QVERIFY2(host.send("absender-1", QLatin1String(recipient), file), recipient);
        QVERIFY(host.waitFor("absender-1", 4));

        ImapMailbox imap(host.settings("absender-1", "imap"));
        const QList<QByteArray> read = readAll(imap);
        QCOMPARE(read.size(), 4);
        // Byte-for-byte check: the fetched messages must equal the files Dovecot stores, which
        // storedMessages brings to CR LF line ends.
        QCOMPARE(sorted(read), sorted(host.storedMessages("absender-1")));
        QByteArray all = read.join();
        // One status for each failing case: unknown user, full mailbox, refusal by policy, and the
        // deferring relay's delay warning.
        for (const char *status : {"Status: 5.1.1", "Status: 5.2.2", "Status: 5.7.1", "Action: delayed"})
            QVERIFY2(all.contains(status), status);
        // Every report names the mail; the three that return it whole keep its lines starting
        // with a dot as they were (the delay warning returns the headers only).
        for (const QByteArray &report : read)
            QVERIFY(report.contains("\r\nMessage-ID: <rundbrief-1@verein.example.com>\r\n"));
        QCOMPARE(std::count_if(read.begin(), read.end(),
                               [](const QByteArray &report) {
                                   // Lines that began with one or two dots must come back exactly
                                   // as sent, neither doubled nor stripped by the protocol's dot
                                   // handling.
                                   return report.contains("\r\n.eine Zeile mit Punkt am Anfang\r\n..und zwei\r\n");
                               }),
                 3);
        // Reading over IMAP must leave all four messages unseen.
        QCOMPARE(host.unseen("absender-1"), 4);

        Pop3Mailbox pop3(host.settings("absender-1", "pop3"));
        QCOMPARE(sorted(readAll(pop3)), sorted(read));
        // After the POP3 read, all four messages are still on disk.
        QCOMPARE(host.count("absender-1"), 4);

        // Both logins went over TLS, which the server offered.
        const QStringList logins = log(hostState, "log")
                                       .split(QLatin1Char('\n'))
                                       .filter(QStringLiteral("Login: user=<absender-1@verein.example.com>"));
        // Exactly two logins for this user, one per protocol; each log line must carry the ", TLS"
        // marker.
        QCOMPARE(logins.size(), 2);
        for (const QString &line : logins)
            QVERIFY2(line.contains(QStringLiteral(", TLS")), qPrintable(line));
    }

    // Messages beyond what the relays produce, placed straight into the mailbox: other servers'
    // reports, a vacation reply, unrelated mail, a 10 MB report, damaged MIME, and lines that
    // test the reading itself.
    void unusualMessagesReadByteForByte()
    {
        REQUIRE_MAILHOST(host);
        QTemporaryDir dir;
        QByteArray listed;
        // The fixture's samples helper writes its sample messages into dir and prints their paths
        // one per line, which are split below.
        QVERIFY(host.helper(QStringLiteral("samples"),
                            {dir.path(), host.address("absender-4"), QStringLiteral("kunde@example.org"),
                             QStringLiteral("<lauf-4@verein.example.com>"), QStringLiteral("4/1")},
                            &listed));
        QStringList files = QString::fromUtf8(listed).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // At least seven samples come from the fixture; the test does not depend on their exact
        // number.
        QVERIFY(files.size() >= 7);
        // Three more files: a body line of 400000 characters, body lines that look like IMAP and
        // POP3 protocol replies (an untagged FETCH with a literal, a tagged OK, "+OK" and a lone
        // dot), and a message whose last line has no line end.
        files << writeMessage(dir, QStringLiteral("longline.eml"),
                              "Subject: lang\r\n\r\n" + QByteArray(400000, 'x') + "\r\nEnde\r\n")
              << writeMessage(dir, QStringLiteral("reply-lines.eml"),
                              "Subject: Zeilen wie Antworten\r\n\r\n* 1 FETCH (UID 1 BODY[] {3}\r\nA005 OK\r\n"
                              "+OK\r\n.\r\n")
              << writeMessage(dir, QStringLiteral("unended.eml"), "Subject: ohne Zeilenende\r\n\r\nletzte Zeile");
        QVERIFY(host.drop("absender-4", files));
        const QList<QByteArray> stored = sorted(host.storedMessages("absender-4"));
        QCOMPARE(stored.size(), files.size());
        // Confirms that the large sample is really present, so the reads cover a message above 10
        // MB.
        QVERIFY(std::any_of(stored.begin(), stored.end(), [](const QByteArray &m) { return m.size() > 10000000; }));
        ImapMailbox imap(host.settings("absender-4", "imap"));
        QCOMPARE(sorted(readAll(imap)), stored);
        Pop3Mailbox pop3(host.settings("absender-4", "pop3"));
        const QList<QByteArray> overPop3 = sorted(readAll(pop3));
        // POP3 ends every message with a line break, as its end marker needs one.
        QCOMPARE(overPop3.size(), stored.size());
        for (qsizetype i = 0; i < stored.size(); ++i)
            QVERIFY(overPop3[i] == stored[i] || overPop3[i] == stored[i] + "\r\n");
    }

    // Moving creates the folder and loses nothing: with MOVE, and with COPY and the expunge of
    // exactly the moved messages where MOVE is not offered (the second server, which also has
    // no TLS, so the login is plain there).
    void moveKeepsEveryMessage_data()
    {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArray>("port");
        QTest::addRow("MOVE") << QByteArray("absender-2") << QByteArray("imap");
        // Each row uses its own account, so the messages one row drops and moves do not change the
        // other row's counts.
        QTest::addRow("COPY and UID EXPUNGE") << QByteArray("absender-3") << QByteArray("plain_imap");
    }
    void moveKeepsEveryMessage()
    {
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, port);
        REQUIRE_MAILHOST(host);
        QTemporaryDir dir;
        // More messages than one command lists or moves.
        constexpr int kCount = 130;
        QVERIFY(host.drop(user.constData(), numberedMessages(dir, kCount)));
        const QString folder = QStringLiteral("Brevanto/Unzustellbar");

        ImapMailbox imap(host.settings(user.constData(), port.constData()));
        QVERIFY2(imap.open(), qPrintable(imap.errorText()));
        QVERIFY(imap.hasFolders());
        const QList<QByteArray> keys = imap.messageKeys();
        QCOMPARE(keys.size(), kCount);
        // A folder name that would break the command line is refused before anything moves.
        QVERIFY(!imap.moveTo(keys.mid(0, 1), QStringLiteral("Brevanto\r\nA1 DELETE INBOX")));
        QVERIFY2(imap.errorText().contains(QStringLiteral("ungültig")), qPrintable(imap.errorText()));
        QCOMPARE(host.count(user.constData()), kCount);
        // Moves all but the last key into a folder that does not exist yet, so this call must also
        // create it; afterwards the INBOX lists only keys.mid(129).
        QVERIFY2(imap.moveTo(keys.mid(0, kCount - 1), folder), qPrintable(imap.errorText()));
        QCOMPARE(imap.messageKeys(), keys.mid(kCount - 1));
        QCOMPARE(host.count(user.constData()), 1);
        QCOMPARE(host.count(user.constData(), folder), kCount - 1);
        // Into the folder that exists now.
        QVERIFY2(imap.moveTo(keys.mid(kCount - 1), folder), qPrintable(imap.errorText()));
        QCOMPARE(imap.messageKeys(), QList<QByteArray>());
        // A successful move leaves errorText empty, so the empty key list here means an empty
        // INBOX, not a failure.
        QVERIFY(imap.errorText().isEmpty());
        QCOMPARE(host.count(user.constData()), 0);
        QCOMPARE(host.count(user.constData(), folder), kCount);
    }

    // POP3 has no folders: moveTo reports success, yet all 130 messages stay listed and on disk,
    // and a key the server does not know fails with a text that names the POP3 server.
    void pop3NeverDeletesOrMoves()
    {
        REQUIRE_MAILHOST(host);
        QTemporaryDir dir;
        constexpr int kCount = 130;
        QVERIFY(host.drop("absender-5", numberedMessages(dir, kCount)));
        Pop3Mailbox pop3(host.settings("absender-5", "plain_pop3"));
        QVERIFY(!pop3.hasFolders());
        QCOMPARE(readAll(pop3).size(), kCount);
        // moveTo returns true although nothing moves, so a caller cannot tell this case from a
        // move that worked.
        QVERIFY(pop3.moveTo(pop3.messageKeys(), QStringLiteral("Brevanto/Unzustellbar")));
        QCOMPARE(pop3.messageKeys().size(), kCount);
        QCOMPARE(host.count("absender-5"), kCount);
        QByteArray message;
        QVERIFY(!pop3.fetch("no-such-key", message));
        QVERIFY(pop3.errorText().contains(QStringLiteral("POP3-Server")));
    }

    // A server that offers TLS and then refuses it gets no login at all.
    void noLoginWhenOfferedTlsIsRefused_data()
    {
        QTest::addColumn<bool>("imap");
        QTest::addRow("IMAP STARTTLS") << true;
        QTest::addRow("POP3 STLS") << false;
    }
    void noLoginWhenOfferedTlsIsRefused()
    {
        QFETCH(bool, imap);
        QTemporaryDir dir;
        const QString logFile = dir.filePath(QStringLiteral("commands.log"));
        QProcess server;
        // The stub server is told which protocol to speak and where to log the commands it
        // receives; its first line of output is the port it listens on.
        server.start(QStringLiteral(BREVANTO_TEST_PYTHON),
                     {testing::testsDir() + QStringLiteral("/mailbox/refusing_server.py"),
                      imap ? QStringLiteral("imap") : QStringLiteral("pop3"), logFile});
        // Waits up to 10 seconds for the stub to print that line.
        QVERIFY(server.waitForReadyRead(10000));
        const int port = server.readLine().trimmed().toInt();
        QVERIFY(port > 0);
        MailboxSettings settings;
        settings.host = QStringLiteral("127.0.0.1");
        settings.port = port;
        settings.user = QStringLiteral("absender@verein.example.com");
        settings.password = QStringLiteral("Geheimnis-im-Klartext");
        settings.timeoutSeconds = 5;
        // Both protocols go through the Mailbox base pointer, so the same checks apply to each.
        std::unique_ptr<Mailbox> mailbox;
        if (imap)
            mailbox = std::make_unique<ImapMailbox>(settings);
        else
            mailbox = std::make_unique<Pop3Mailbox>(settings);
        QVERIFY(!mailbox->open());
        QVERIFY2(mailbox->errorText().contains(QStringLiteral("verschlüsselte Verbindung")),
                 qPrintable(mailbox->errorText()));
        // The error must name the server as (host:port).
        QVERIFY(mailbox->errorText().contains(QStringLiteral("(127.0.0.1:%1)").arg(port)));
        // The stub is stopped and waited for before its command log is read.
        server.kill();
        server.waitForFinished();
        QFile log(logFile);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray commands = log.readAll();
        QVERIFY(commands.contains(imap ? "STARTTLS" : "STLS"));
        // The log must show the TLS request but neither the password nor the encoded text listed
        // here, and no LOGIN, USER or AUTH command; comparing in upper case catches every
        // spelling, and "AUTH" also covers AUTHENTICATE.
        QVERIFY2(!commands.contains("Geheimnis") && !commands.contains("R2VoZWltbmlz") &&
                     !commands.toUpper().contains("LOGIN ") && !commands.toUpper().contains("USER ") &&
                     !commands.toUpper().contains("AUTH"),
                 commands.constData());
    }

    // Nothing a user types reaches the server as a line of its own.
    void lineBreaksRefused_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("expected");
        QTest::addRow("host") << "127.0.0.1\r\nA1 LOGOUT"
                              << "absender-7@verein.example.com"
                              << "Ungültiger Name des IMAP-Servers";
        QTest::addRow("user") << "127.0.0.1"
                              << "absender-7@verein.example.com\r\nA1 DELETE INBOX"
                              << "enthält einen Zeilenumbruch";
    }
    void lineBreaksRefused()
    {
        QFETCH(QString, host);
        QFETCH(QString, user);
        QFETCH(QString, expected);
        REQUIRE_MAILHOST(mailhost);
        // Starts from a working fixture login and replaces only the host or the user, so the
        // refusal comes from the line break alone.
        MailboxSettings settings = mailhost.settings("absender-7", "imap");
        settings.host = host;
        settings.user = user;
        ImapMailbox imap(settings);
        // open must fail before anything is sent: the host row with an invalid server name, the
        // user row with a text saying that the value contains a line break.
        QVERIFY(!imap.open());
        QVERIFY2(imap.errorText().contains(expected), qPrintable(imap.errorText()));
    }

    // An OAuth2 token is offered with SASL XOAUTH2; one the server does not accept is a refused
    // login, named as such.
    void oauthTokenRefused()
    {
        // Reads the OAuth2 fixture's state file; an empty object means the fixture is not running.
        const QJsonObject oauth = [] {
            QFile file(QStringLiteral(BREVANTO_SERVER_STATE "/oauth.json"));
            return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
        }();
        if (oauth.isEmpty())
            QFAIL("the OAuth2 test server is not running: run this test through ctest (fixture server_oauth)");
        MailboxSettings settings;
        settings.host = QStringLiteral("127.0.0.1");
        settings.port = oauth["pop3"].toInt();
        settings.user = QStringLiteral("postfach-oauth@example.test");
        // No password is set, only a token the server will not accept, so the login can only go
        // through the token path.
        settings.accessToken = QStringLiteral("kein-gueltiges-token");
        Pop3Mailbox pop3(settings);
        QVERIFY(!pop3.open());
        QVERIFY2(pop3.errorText().contains(QStringLiteral("Anmeldung mit OAuth2 abgelehnt")),
                 qPrintable(pop3.errorText()));
        // The fixture writes one JSON line per login attempt; the user and the XOAUTH2 mechanism
        // must both appear, showing that the token was offered by that mechanism.
        QFile logins(oauth["folder"].toString() + QStringLiteral("/logins.jsonl"));
        QVERIFY(logins.open(QIODevice::ReadOnly));
        const QByteArray lines = logins.readAll();
        QVERIFY(lines.contains("\"user\": \"postfach-oauth@example.test\"") &&
                lines.contains("\"mechanism\": \"XOAUTH2\""));
    }

    // Every failure is a German text naming the server, and an empty list that comes with it
    // is never "no mail".
    void failuresAreNamed_data()
    {
        QTest::addColumn<bool>("imap");
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("expected");
        const QString refused = QStringLiteral("hat die Anmeldung abgelehnt");
        // The protocol name is filled in per row, because each text names IMAP or POP3.
        const QString untrusted = QStringLiteral("Zertifikat des %1-Servers ist nicht vertrauenswürdig");
        // Wrong passwords are tried on the plain ports; the certificate rows set trusted to false,
        // so the fixture's CA certificate is not added and verification must fail.
        QTest::addRow("IMAP wrong password") << true << "plain_imap" << true << "falsch" << refused;
        QTest::addRow("POP3 wrong password") << false << "plain_pop3" << true << "falsch" << refused;
        QTest::addRow("IMAP STARTTLS, unknown certificate") << true << "imap" << false << "" << untrusted.arg("IMAP");
        QTest::addRow("POP3 STLS, unknown certificate") << false << "pop3" << false << "" << untrusted.arg("POP3");
        // 993 and 995 are implicit-TLS ports on the fixture's tls_host rather than keys into the
        // state.
        QTest::addRow("IMAP port 993, unknown certificate") << true << "993" << false << "" << untrusted.arg("IMAP");
        QTest::addRow("POP3 port 995, unknown certificate") << false << "995" << false << "" << untrusted.arg("POP3");
        QTest::addRow("IMAP nobody listening") << true << "closed" << true << ""
                                               << "Keine Verbindung zum IMAP-Server";
        QTest::addRow("POP3 server silent") << false << "silent" << true << ""
                                            << "Zeitüberschreitung";
        QTest::addRow("IMAP server silent") << true << "silent" << true << ""
                                            << "Zeitüberschreitung";
    }
    void failuresAreNamed()
    {
        QFETCH(bool, imap);
        QFETCH(QString, where);
        QFETCH(bool, trusted);
        QFETCH(QString, password);
        QFETCH(QString, expected);
        REQUIRE_MAILHOST(host);
        QTcpServer silent; // accepts connections in the kernel, never says a word
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QString address = QStringLiteral("127.0.0.1");
        int port = 0;
        // "silent" uses the listening socket, which completes the TCP handshake but sends no
        // greeting, so the 2-second timeout set below fires; "closed" takes that port and then
        // closes the socket, so connecting is refused; any other value is looked up as a port key
        // in the fixture state.
        if (where == QLatin1String("silent")) {
            port = silent.serverPort();
        } else if (where == QLatin1String("closed")) {
            port = silent.serverPort();
            silent.close();
        } else if (where == QLatin1String("993") || where == QLatin1String("995")) {
            address = hostState["tls_host"].toString();
            port = where.toInt();
        } else {
            port = hostState[where].toInt();
        }
        MailboxSettings settings = host.settings("absender-6", address, port, trusted);
        // An empty password column keeps the fixture's real password.
        if (!password.isEmpty())
            settings.password = password;
        if (where == QLatin1String("silent"))
            settings.timeoutSeconds = 2;
        std::unique_ptr<Mailbox> mailbox;
        if (imap)
            mailbox = std::make_unique<ImapMailbox>(settings);
        else
            mailbox = std::make_unique<Pop3Mailbox>(settings);
        QVERIFY(!mailbox->open());
        const QString server = QStringLiteral("(%1:%2)").arg(address).arg(port);
        QVERIFY2(mailbox->errorText().contains(expected) && mailbox->errorText().contains(server),
                 qPrintable(mailbox->errorText()));
        // After a failed open, messageKeys returns an empty list while errorText still names the
        // server, so the empty list cannot be taken as an empty mailbox.
        QCOMPARE(mailbox->messageKeys(), QList<QByteArray>());
        QVERIFY2(mailbox->errorText().contains(server), qPrintable(mailbox->errorText()));
    }
};

BREVANTO_TEST_MAIN(TestMailbox)
#include "tst_mailbox.moc"
