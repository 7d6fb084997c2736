#include "MailTestSupport.h"
#include "ServerState.h"
#include "TestMain.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>

// A newsletter as SpamAssassin's local rules judge it: an HTML mail without a text part or
// without a Message-ID is marked down by MIME_HTML_ONLY and MISSING_MID, a short list mail
// without List-Id by LIST_PARTIAL_SHORT_MSG.
class tst_spamscore : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    QString m_lastMail;

    QString attachmentPath() const { return m_folder.filePath(QStringLiteral("Programm Sommerfest.pdf")); }

    // The club's newsletter: HTML with an attachment and an unsubscribe address.
    std::function<void(clsSendMail &)> newsletter(bool textPart) const
    {
        return [this, textPart](clsSendMail &session) {
            session.setFromDisplayName(QStringLiteral("Turnverein Musterstadt"));
            session.setSubject(QStringLiteral("Einladung zum Sommerfest"));
            session.setAsHTML(true);
            session.setHtmlTextPart(textPart);
            session.setMessage(QStringLiteral(
                "<html><body><h1>Sommerfest 2026</h1><p>Liebe Mitglieder,</p><p>am Samstag, dem 4. Juli, feiern wir "
                "unser Sommerfest auf dem Vereinsgel&auml;nde. Es gibt Kuchen, Musik und Spiele f&uuml;r die Kinder. "
                "Das Programm liegt dieser Mail bei.</p><p>Wir freuen uns auf euch!<br>Euer Vorstand</p>"
                "</body></html>"));
            session.setListUnsubscribe(QStringLiteral("abmelden@example.test"));
            session.setAttachment(attachmentPath());
        };
    }

    // The rules SpamAssassin found in the mail, as composed, the way the test server received it.
    QStringList rulesHit(const QString &token, const std::function<void(clsSendMail &)> &compose)
    {
        const QJsonObject smtp = serverState(QStringLiteral("smtp"));
        if (smtp.isEmpty()) {
            qWarning("the test server 'smtp' is not running: run the test through ctest (fixture server_smtp)");
            return {};
        }
        clsSendMail session;
        configureSession(session, smtp[QStringLiteral("plain")].toInt(), token);
        session.setRecipient(QStringLiteral("mitglied@example.test"));
        session.setRecipientDisplayName(QStringLiteral("Anna Muster"));
        compose(session);
        EventRecorder recorder(session);
        session.Send();
        const QList<QJsonObject> messages =
            Spool(smtp[QStringLiteral("spool")].toString(), QStringLiteral("plain")).messages(token);
        if (recorder.count(QStringLiteral("SendSuccesful")) != 1 || messages.size() != 1) {
            qWarning() << "the mail did not arrive:" << recorder.failures();
            return {};
        }

        QProcess spamassassin;
        // Its own home: SpamAssassin writes user preferences there.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_folder.path());
        spamassassin.setProcessEnvironment(environment);
        const QString mail = messages[0]["file"].toString().chopped(5) + ".eml";
        m_lastMail = mail;
        spamassassin.setStandardInputFile(mail);
        spamassassin.start(QStringLiteral("spamassassin"), {QStringLiteral("-t"), QStringLiteral("-L")});
        if (!spamassassin.waitForFinished(180000) || spamassassin.exitStatus() != QProcess::NormalExit) {
            qWarning() << "spamassassin did not finish:" << spamassassin.readAllStandardError();
            return {};
        }
        // "X-Spam-Status: No, score=… tests=A,B,\n\tC autolearn=…", folded over several lines.
        const QString output = QString::fromUtf8(spamassassin.readAllStandardOutput());
        static const QRegularExpression status(QStringLiteral("^X-Spam-Status: (.*(?:\\n[ \\t].*)*)"),
                                               QRegularExpression::MultilineOption);
        const QRegularExpressionMatch match = status.match(output);
        if (!match.hasMatch()) {
            qWarning().noquote() << "spamassassin wrote no X-Spam-Status:" << output.left(2000);
            return {};
        }
        static const QRegularExpression tests(QStringLiteral("tests=([A-Z0-9_,\\s]*)"));
        QString list = tests.match(match.captured(1)).captured(1);
        return list.remove(QRegularExpression(QStringLiteral("\\s"))).split(u',', Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("spamassassin")).isEmpty())
            QFAIL("spamassassin is missing: install the Debian package spamassassin (scripts/setup.sh test)");
        QFile attachment(attachmentPath());
        QVERIFY(attachment.open(QIODevice::WriteOnly));
        QVERIFY(attachment.write(QByteArray("%PDF-1.2\n").repeated(200)) > 0);
    }

    void newsletterWithTextPartPasses()
    {
        const QStringList rules =
            rulesHit(QStringLiteral("spam%1on").arg(QCoreApplication::applicationPid()), newsletter(true));
        QVERIFY2(!rules.isEmpty(), "SpamAssassin gave no verdict");
        QVERIFY2(!rules.contains(QStringLiteral("MIME_HTML_ONLY")), qPrintable(rules.join(' ')));
        QVERIFY2(!rules.contains(QStringLiteral("MISSING_MID")), qPrintable(rules.join(' ')));
        QVERIFY2(rules.contains(QStringLiteral("HTML_MESSAGE")), qPrintable(rules.join(' ')));
    }

    // The same newsletter without its text part: the rule that the text part avoids does hit.
    void withoutTextPartTheRuleHits()
    {
        const QStringList rules =
            rulesHit(QStringLiteral("spam%1off").arg(QCoreApplication::applicationPid()), newsletter(false));
        QVERIFY2(rules.contains(QStringLiteral("MIME_HTML_ONLY")), qPrintable(rules.join(' ')));
    }

    // A few personal lines of HTML with an unsubscribe address: a list that does not name itself is
    // marked down by LIST_PARTIAL_SHORT_MSG; the List-Id that goes with the address avoids it.
    void shortNewsletterNamesItsList()
    {
        const QStringList rules =
            rulesHit(QStringLiteral("spam%1short").arg(QCoreApplication::applicationPid()), [](clsSendMail &session) {
                session.setFromDisplayName(QStringLiteral("Chor Musterstadt"));
                session.setSubject(QStringLiteral("Chorprobe fällt aus"));
                session.setAsHTML(true);
                session.setMessage(QStringLiteral("<html><body><p>Liebe Anna,</p><p>die Probe am Donnerstag "
                                                  "f&auml;llt aus.</p><p>Viele Gr&uuml;&szlig;e<br>Eure "
                                                  "Chorleitung</p></body></html>"));
                session.setListUnsubscribe(QStringLiteral("abmelden@example.test"));
            });
        QVERIFY2(!rules.isEmpty(), "SpamAssassin gave no verdict");
        QVERIFY2(!rules.contains(QStringLiteral("LIST_PARTIAL_SHORT_MSG")), qPrintable(rules.join(' ')));
        QFile mail(m_lastMail);
        QVERIFY(mail.open(QIODevice::ReadOnly));
        static const QRegularExpression listId(
            QStringLiteral("\r\nList-Id: [^\r\n]+ <chorprobe-faellt-aus\\.[a-z0-9.-]+>\r\n"));
        QVERIFY(listId.match(QString::fromLatin1(mail.readAll())).hasMatch());
    }
};

BREVANTO_TEST_MAIN(tst_spamscore)
#include "tst_spamscore.moc"
