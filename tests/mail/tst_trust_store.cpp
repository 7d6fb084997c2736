#include "GuiTestMain.h"
#include "MailTestSupport.h"
#include "MessageBoxRecorder.h"
#include "ServerState.h"
#include "mailing/frmMain.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

// Servers whose authority is installed in the system's trust store (fixture server_trusted):
// the sessions here are given no certificate of their own, so only the store can make them trust.
class TestTrustStore : public QObject {
    Q_OBJECT

    QJsonObject m_trusted;
    int m_case = 0;

    QString token() { return QStringLiteral("trust%1-%2").arg(QCoreApplication::applicationPid()).arg(++m_case); }
    Spool spool(const char *kind) const { return Spool(m_trusted["spool"].toString(), QLatin1String(kind)); }
    static void login(clsSendMail &session)
    {
        session.setUseAuthentication(true);
        session.setUsername(QStringLiteral("tester"));
        session.setPassword(QStringLiteral("secret-tester"));
    }
    static QString logSince(const QString &path, qint64 from)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        file.seek(from);
        return QString::fromUtf8(file.readAll());
    }
    // The metadata of the mails a kind of listener stored from `sender`, waiting for one.
    QList<QJsonObject> mailsFrom(const char *kind, const QString &sender) const
    {
        const QDir folder(m_trusted["spool"].toString() + QLatin1Char('/') + QLatin1String(kind));
        QList<QJsonObject> found;
        for (int round = 0; round < 50 && found.isEmpty(); ++round) {
            for (const QString &name : folder.entryList({"[0-9]*.json"}, QDir::Files)) {
                QFile file(folder.filePath(name));
                if (file.open(QIODevice::ReadOnly)) {
                    const QJsonObject mail = QJsonDocument::fromJson(file.readAll()).object();
                    if (mail["mail_from"].toString() == sender)
                        found << mail;
                }
            }
            if (found.isEmpty())
                QTest::qWait(100);
        }
        return found;
    }

private slots:
    void initTestCase()
    {
        m_trusted = serverState(QStringLiteral("trusted"));
        if (m_trusted.isEmpty())
            QFAIL("the servers with a trusted authority are not running: run this test through ctest "
                  "(fixture server_trusted)");
    }

    void smtpTrustedThroughTheStore_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addRow("STARTTLS") << "starttls" << "localhost" << m_trusted["starttls"].toInt();
        QTest::addRow("STARTTLS on 587") << "submission" << m_trusted["implicit_tls_host"].toString() << 587;
        QTest::addRow("TLS from the start on 465") << "implicit_tls" << m_trusted["implicit_tls_host"].toString()
                                                   << 465;
    }

    void smtpTrustedThroughTheStore()
    {
        QFETCH(QString, kind);
        QFETCH(QString, host);
        QFETCH(int, port);
        const QString t = token();
        clsSendMail session;
        configureSession(session, port, t);
        session.setSMTPHost(host);
        login(session);
        EventRecorder recorder(session);
        session.Send();
        QCOMPARE(recorder.failures(), QStringList());
        const QList<QJsonObject> messages = Spool(m_trusted["spool"].toString(), kind).messages(t);
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0]["tls"].toBool());
        QCOMPARE(messages[0]["auth_user"].toString(), QStringLiteral("tester"));
    }

    void pop3TrustedThroughTheStore_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addRow("STLS") << "127.0.0.1" << m_trusted["pop3"].toInt();
        QTest::addRow("TLS from the start on 995") << m_trusted["pop3s_host"].toString() << 995;
    }

    void pop3TrustedThroughTheStore()
    {
        QFETCH(QString, host);
        QFETCH(int, port);
        clsSendMail session;
        configureSession(session, m_trusted["plain"].toInt(), token());
        session.setUsePopAuthentication(true);
        session.setPOP3Host(host);
        session.setPOP3Port(port);
        session.setUsername(QStringLiteral("tester"));
        session.setPassword(QStringLiteral("secret"));
        const QString log = m_trusted["pop3_log"].toString();
        const qint64 start = QFileInfo(log).size();
        EventRecorder recorder(session);
        QVERIFY(session.Connect());
        session.Disconnect();
        QCOMPARE(recorder.failures(), QStringList());
        QTRY_VERIFY(logSince(log, start).contains(QRegularExpression("Login: user=<tester>, method=PLAIN.*TLS")));
    }

    // The certificate names localhost and the TLS address: reaching the same server as 127.0.0.1
    // is a wrong name, refused before any credential is sent, whoever signed the certificate.
    void wrongNameIsRefused()
    {
        const QString t = token();
        clsSendMail session;
        configureSession(session, m_trusted["starttls"].toInt(), t);
        login(session);
        EventRecorder recorder(session);
        QVERIFY(!session.Connect());
        QCOMPARE(recorder.failures().size(), 1);
        QVERIFY2(recorder.failures()[0].startsWith("Das Zertifikat des Servers ist nicht vertrauenswürdig"),
                 qPrintable(recorder.failures()[0]));
        const QList<QStringList> sessions = spool("starttls").sessions(t);
        QCOMPARE(sessions.size(), 1);
        QCOMPARE(sessions[0], (QStringList{"EHLO " + t + ".test", "STARTTLS"}));
    }

    // A provider's submission ports typed into the main window's server field.
    void mainWindowServerWithPort_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("port");
        QTest::addRow("host:587, STARTTLS") << "submission" << 587;
        QTest::addRow("host:465, TLS from the start") << "implicit_tls" << 465;
    }

    void mainWindowServerWithPort()
    {
        QFETCH(QString, kind);
        QFETCH(int, port);
        const QString sender = QStringLiteral("sender@%1.de").arg(token());
        MessageBoxRecorder boxes;
        frmMain window;
        window.findChild<QLineEdit *>("txtSubject")->setText("Rundbrief");
        window.findChild<QPlainTextEdit *>("txtMsg")->setPlainText("Hallo,\nein Rundbrief.\n");
        window.findChild<QLineEdit *>("txtFromName")->setText("Versand");
        window.findChild<QLineEdit *>("txtFrom")->setText(sender);
        window.findChild<QLineEdit *>("txtServer")->setText(
            QStringLiteral("%1:%2").arg(m_trusted["implicit_tls_host"].toString()).arg(port));
        window.findChild<QCheckBox *>("ckLogin")->setChecked(true);
        window.findChild<QLineEdit *>("txtUserName")->setText("tester");
        window.findChild<QLineEdit *>("txtPassword")->setText("secret-tester");
        window.findChild<QListWidget *>("lstEmpfaenger")->addItem("empfaenger@beispiel.de");
        window.findChild<QCheckBox *>("chkRueckfrage")->setChecked(false);
        QTest::mouseClick(window.findChild<QPushButton *>("cmdSend"), Qt::LeftButton);
        QVERIFY2(boxes.count() == 0, qPrintable(boxes.count() ? boxes.last().text : QString()));
        const QList<QJsonObject> mails = mailsFrom(qPrintable(kind), sender);
        QCOMPARE(mails.size(), 1);
        QVERIFY(mails[0]["tls"].toBool());
        QCOMPARE(mails[0]["auth_user"].toString(), QStringLiteral("tester"));
        window.close();
    }
};

BREVANTO_GUI_TEST_MAIN(TestTrustStore)
#include "tst_trust_store.moc"
