#include "MailTestSupport.h"
#include "ServerState.h"
#include "TestMain.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

// A newsletter as SpamAssassin's local rules judge it: an HTML mail without a text part or
// without a Message-ID is marked down by MIME_HTML_ONLY and MISSING_MID.
class tst_spamscore : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;

    // The rules SpamAssassin found in the mail as the test server received it.
    QStringList rulesHit(bool textPart, const QString &token)
    {
        const QJsonObject smtp = serverState(QStringLiteral("smtp"));
        if (smtp.isEmpty()) {
            qWarning("the test server 'smtp' is not running: run the test through ctest (fixture server_smtp)");
            return {};
        }
        QFile attachment(m_folder.filePath(QStringLiteral("Programm Sommerfest.pdf")));
        if (!attachment.open(QIODevice::WriteOnly) || attachment.write(QByteArray("%PDF-1.2\n").repeated(200)) < 0)
            return {};
        attachment.close();

        clsSendMail session;
        configureSession(session, smtp[QStringLiteral("plain")].toInt(), token);
        session.setFromDisplayName(QStringLiteral("Turnverein Musterstadt"));
        session.setRecipient(QStringLiteral("mitglied@example.test"));
        session.setRecipientDisplayName(QStringLiteral("Anna Muster"));
        session.setSubject(QStringLiteral("Einladung zum Sommerfest"));
        session.setAsHTML(true);
        session.setHtmlTextPart(textPart);
        session.setMessage(QStringLiteral(
            "<html><body><h1>Sommerfest 2026</h1><p>Liebe Mitglieder,</p><p>am Samstag, dem 4. Juli, feiern wir "
            "unser Sommerfest auf dem Vereinsgel&auml;nde. Es gibt Kuchen, Musik und Spiele f&uuml;r die Kinder. "
            "Das Programm liegt dieser Mail bei.</p><p>Wir freuen uns auf euch!<br>Euer Vorstand</p>"
            "</body></html>"));
        session.setListUnsubscribe(QStringLiteral("abmelden@example.test"));
        session.setAttachment(attachment.fileName());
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
        spamassassin.setStandardInputFile(messages[0]["file"].toString().chopped(5) + ".eml");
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
    }

    void newsletterWithTextPartPasses()
    {
        const QStringList rules = rulesHit(true, QStringLiteral("spam%1on").arg(QCoreApplication::applicationPid()));
        QVERIFY2(!rules.isEmpty(), "SpamAssassin gave no verdict");
        QVERIFY2(!rules.contains(QStringLiteral("MIME_HTML_ONLY")), qPrintable(rules.join(' ')));
        QVERIFY2(!rules.contains(QStringLiteral("MISSING_MID")), qPrintable(rules.join(' ')));
        QVERIFY2(rules.contains(QStringLiteral("HTML_MESSAGE")), qPrintable(rules.join(' ')));
    }

    // The same newsletter without its text part: the rule that the text part avoids does hit.
    void withoutTextPartTheRuleHits()
    {
        const QStringList rules = rulesHit(false, QStringLiteral("spam%1off").arg(QCoreApplication::applicationPid()));
        QVERIFY2(rules.contains(QStringLiteral("MIME_HTML_ONLY")), qPrintable(rules.join(' ')));
    }
};

BREVANTO_TEST_MAIN(tst_spamscore)
#include "tst_spamscore.moc"
