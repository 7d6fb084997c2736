#include "MailTestSupport.h"
#include "ServerState.h"
#include "TestMain.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

// Servers that go silent, flood, hang up or answer late: every failure ends in exactly one
// SendFailed with its message, and never in SendSuccesful.
class TestFaults : public QObject {
    Q_OBJECT

    QJsonObject m_smtp, m_sink;
    int m_case = 0;

    QString token() { return QStringLiteral("fault%1-%2").arg(QCoreApplication::applicationPid()).arg(++m_case); }

private slots:
    void initTestCase()
    {
        m_smtp = serverState(QStringLiteral("smtp"));
        m_sink = serverState(QStringLiteral("sink"));
        if (m_smtp.isEmpty() || m_sink.isEmpty())
            QFAIL("the aiosmtpd and smtp-sink test servers are not running: run this test through ctest "
                  "(fixtures server_smtp, server_sink)");
    }

    void failures_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("messageTimeout");
        QTest::addColumn<QString>("explanation");
        // Failures while connecting name the server; "{server}" stands for it.
        const QString timeout = QStringLiteral("Timeout-Fehler: Der SMTP-Host reagiert bzw. antwortet nicht.\r\n");
        const QString overrun = QStringLiteral("Der Server sendet eine Antwort, die zu lang ist oder nicht endet. "
                                               "({server})\r\n");
        const QString hungUp = QStringLiteral("Der Server hat die Verbindung unerwartet beendet.\r\n");
        QTest::addRow("accepts but never greets")
            << m_smtp["silent"].toInt() << 5
            << QStringLiteral("Timeout-Fehler: Der SMTP-Host reagiert bzw. antwortet nicht. ({server})\r\n");
        QTest::addRow("10 MB without a line end") << m_smtp["flood"].toInt() << 5 << overrun;
        QTest::addRow("a reply that never ends") << m_smtp["endless"].toInt() << 5 << overrun;
        QTest::addRow("connection dropped during DATA") << m_smtp["drop_data"].toInt() << 5 << hungUp;
        QTest::addRow("silent disconnect at RCPT") << m_sink["quit_at_rcpt"].toInt() << 5 << hungUp;
        QTest::addRow("final reply later than MessageTimeout") << m_sink["slow_data"].toInt() << 1 << timeout;
        QTest::addRow("421 at MAIL") << m_sink["421_at_mail"].toInt() << 5
                                     << "421 4.0.0 Server closing connection\r\n\r\n";
    }

    void failures()
    {
        QFETCH(int, port);
        QFETCH(int, messageTimeout);
        QFETCH(QString, explanation);
        clsSendMail session;
        configureSession(session, port, token());
        session.setConnectRetry(2);
        session.setConnectTimeout(1);
        session.setMessageTimeout(messageTimeout);
        EventRecorder recorder(session);
        session.Send();
        QTest::qWait(200); // late socket notifications must not add a second report
        QCOMPARE(recorder.failures(),
                 QStringList{explanation.replace(QStringLiteral("{server}"), QStringLiteral("127.0.0.1:%1").arg(port))});
        QCOMPARE(recorder.count("SendSuccesful"), 0);
    }

    void refusedConnection()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const int port = probe.serverPort();
        probe.close();
        clsSendMail session;
        configureSession(session, port, token());
        EventRecorder recorder(session);
        QVERIFY(!session.Connect());
        QCOMPARE(recorder.failures(),
                 QStringList{QStringLiteral("Der Server hat die Verbindung abgelehnt. (127.0.0.1:%1)\r\n").arg(port)});
    }

    // smtp-sink is a real server for the plain path as well.
    void smtpSinkAcceptsTheMail()
    {
        clsSendMail session;
        configureSession(session, m_sink["fast"].toInt(), token());
        EventRecorder recorder(session);
        QVERIFY(session.Connect());
        session.Send();
        session.Send();
        session.Disconnect();
        QCOMPARE(recorder.failures(), QStringList());
        QCOMPARE(recorder.count("SendSuccesful"), 2);
    }

    // The server goes away without a word after the first mail, while the session is idle:
    // nothing is reported then, and the next Send connects again.
    void silentHangUpWhileIdleThenConnectedAgain()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        int connections = 0;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *client = server.nextPendingConnection();
            ++connections;
            client->write("220 scripted\r\n");
            const auto inData = std::make_shared<bool>(false);
            connect(client, &QTcpSocket::readyRead, client, [client, inData] {
                while (client->canReadLine()) {
                    const QByteArray line = client->readLine();
                    if (*inData) {
                        if (line == ".\r\n") {
                            *inData = false;
                            client->write("250 queued\r\n");
                            client->disconnectFromHost();
                        }
                    } else if (line.startsWith("DATA")) {
                        *inData = true;
                        client->write("354 go ahead\r\n");
                    } else if (line.startsWith("QUIT")) {
                        client->write("221 bye\r\n");
                        client->disconnectFromHost();
                    } else {
                        client->write("250 ok\r\n");
                    }
                }
            });
        });
        clsSendMail session;
        configureSession(session, server.serverPort(), token());
        EventRecorder recorder(session);
        QVERIFY(session.Connect());
        session.Send();
        QTest::qWait(300); // the hang-up arrives while nobody waits for the server
        session.Send();
        session.Disconnect();
        QCOMPARE(recorder.failures(), QStringList());
        QCOMPARE(recorder.count("SendSuccesful"), 2);
        QCOMPARE(connections, 2);
    }

    // A slow server sends every reply in pieces of a few bytes, a piece every 5 ms, the EHLO
    // reply too: each reply is judged whole, the pipelined envelope still works, and the event
    // loop keeps turning while the session waits (the server itself lives on that loop).
    void repliesInManySlowPieces()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QStringList received;
        QTcpSocket *client = nullptr;
        QByteArray unsent;
        QTimer dribble;
        dribble.setInterval(5);
        connect(&dribble, &QTimer::timeout, this, [&] {
            if (unsent.isEmpty() || !client)
                return;
            client->write(unsent.left(3));
            unsent.remove(0, 3);
        });
        dribble.start();
        bool inData = false;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            client = server.nextPendingConnection();
            unsent += "220-slow.test greets\r\n220 slowly\r\n";
            connect(client, &QTcpSocket::readyRead, client, [&] {
                while (client->canReadLine()) {
                    const QByteArray line = client->readLine();
                    if (inData) {
                        if (line == ".\r\n") {
                            inData = false;
                            unsent += "250 2.0.0 queued\r\n";
                        }
                        continue;
                    }
                    received << QString::fromLatin1(line.trimmed());
                    if (line.startsWith("EHLO"))
                        unsent += "250-slow.test\r\n250-PIPELINING\r\n250-8BITMIME\r\n250 SIZE 1000000\r\n";
                    else if (line.startsWith("DATA")) {
                        inData = true;
                        unsent += "354 go ahead\r\n";
                    } else if (line.startsWith("QUIT"))
                        unsent += "221 bye\r\n";
                    else
                        unsent += "250 2.1.0 ok\r\n";
                }
            });
        });
        clsSendMail session;
        const QString t = token();
        configureSession(session, server.serverPort(), t);
        session.setCcRecipient(QStringLiteral("cc@example.test"));
        EventRecorder recorder(session);
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
        ticker.start(10);
        QElapsedTimer elapsed;
        elapsed.start();
        session.Send();
        const qint64 ms = elapsed.elapsed();
        QCOMPARE(recorder.failures(), QStringList());
        QCOMPARE(recorder.count("SendSuccesful"), 1);
        QCOMPARE(received, (QStringList{"EHLO " + t + ".test", "MAIL FROM: <sender@" + t + ".test>",
                                        "RCPT TO: <to@example.test>", "RCPT TO: <cc@example.test>", "DATA", "QUIT"}));
        QCOMPARE(session.LastReply(), QStringLiteral("250 2.0.0 queued"));
        QVERIFY2(ms > 200, qPrintable(QStringLiteral("%1 ms").arg(ms))); // the pieces really came slowly
        QVERIFY2(ticks * 20 >= ms, qPrintable(QStringLiteral("%1 ticks in %2 ms").arg(ticks).arg(ms)));
    }

    // A line break inside a value never reaches the server as a second command.
    void noCommandInjection()
    {
        const QString t = token();
        clsSendMail session;
        configureSession(session, m_smtp["plain"].toInt(), t);
        session.setRecipient(QStringLiteral("to@example.test\nRSET"));
        session.Send();
        const QList<QStringList> sessions = Spool(m_smtp["spool"].toString(), QStringLiteral("plain")).sessions(t);
        QCOMPARE(sessions.size(), 1);
        QVERIFY(!sessions[0].contains("RSET"));
        QVERIFY(!sessions[0].contains("RSET>"));
    }
};

BREVANTO_TEST_MAIN(TestFaults)
#include "tst_faults.moc"
