#include "MailTestSupport.h"
#include "ServerState.h"
#include "TestMain.h"
#include "convert/modHTML2Text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

// HTML mail with its text part and the unsubscribe headers, sent through the real session to
// the test SMTP server and read back as a mail reader does (Python's email, policy default).
class tst_htmlmail : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    int m_sent = 0;

    QString writeFile(const QString &name, const QByteArray &content)
    {
        QFile file(m_folder.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(file.fileName()));
        return file.fileName();
    }

    // Sends one mail prepared by `setup` and returns the reader's view of what arrived.
    template <typename Setup> QJsonObject sendAndRead(Setup setup)
    {
        const QJsonObject smtp = serverState(QStringLiteral("smtp"));
        if (smtp.isEmpty())
            qFatal("the test server 'smtp' is not running: run the test through ctest (fixture server_smtp)");
        const Spool spool(smtp[QStringLiteral("spool")].toString(), QStringLiteral("plain"));
        const QString token = QStringLiteral("html%1x%2").arg(QCoreApplication::applicationPid()).arg(++m_sent);
        clsSendMail session;
        configureSession(session, smtp[QStringLiteral("plain")].toInt(), token);
        setup(session);
        EventRecorder recorder(session);
        session.Send();
        if (recorder.count(QStringLiteral("SendSuccesful")) != 1)
            qWarning().noquote() << recorder.failures().join('|');
        const QList<QJsonObject> messages = spool.messages(token);
        if (messages.size() != 1)
            return {};
        QByteArray output;
        if (testing::runPython({testing::testsDir() + "/mail/mime_parts.py",
                                messages[0]["file"].toString().chopped(5) + ".eml"},
                               &output) != 0)
            return {};
        return QJsonDocument::fromJson(output).object();
    }

    static QString lines(QString text) { return text.replace(QLatin1String("\r\n"), QLatin1String("\n")).trimmed(); }

private slots:
    void textPartBesideTheHtml_data()
    {
        QTest::addColumn<bool>("textPart");
        QTest::addColumn<QString>("attachment");
        QTest::addColumn<QString>("tree");
        QTest::addRow("HTML alone") << true << "" << "multipart/alternative[text/plain,text/html]";
        QTest::addRow("with an attachment") << true << "programm.pdf"
                                            << "multipart/mixed[multipart/alternative[text/plain,text/html],"
                                               "application/pdf]";
        // The alternative is the root of the related part, so the HTML in it finds the image.
        QTest::addRow("with an inline image") << true << "logo.png"
                                              << "multipart/related[multipart/alternative[text/plain,text/html],"
                                                 "image/png]";
        QTest::addRow("text part switched off") << false << "" << "text/html";
        QTest::addRow("switched off, with an attachment") << false << "programm.pdf"
                                                          << "multipart/mixed[text/html,application/pdf]";
    }
    void textPartBesideTheHtml()
    {
        QFETCH(bool, textPart);
        QFETCH(QString, attachment);
        QFETCH(QString, tree);
        const QString html = QStringLiteral(
            "<html><head><title>Rundbrief</title></head><body>\n"
            "<h1>Sommerfest</h1><p>Liebe Mitglieder,<br>wir laden euch ein: Grill &amp; Musik f&uuml;r 5 &euro;.</p>\n"
            ".Punkt am Zeilenanfang<ul><li>Samstag<li>Sonntag</ul>"
            "<p><img src=\"C:\\Bilder\\logo.png\" alt=\"Logo\"> Mehr unter "
            "<a href=\"https://verein.example/fest\">unserer Seite</a>.</p>\n</body></html>");
        const QJsonObject read = sendAndRead([&](clsSendMail &s) {
            s.setAsHTML(true);
            s.setHtmlTextPart(textPart);
            s.setMessage(html);
            if (!attachment.isEmpty())
                s.setAttachment(writeFile(attachment, "Inhalt der Datei " + attachment.toUtf8()));
        });
        QVERIFY2(!read.isEmpty(), "the mail did not arrive or could not be read");
        QCOMPARE(read["tree"].toString(), tree);
        QCOMPARE(read["defects"].toArray(), QJsonArray());
        QCOMPARE(read["missing_cids"].toArray(), QJsonArray());
        QString sentHtml = html;
        if (attachment == QLatin1String("logo.png"))
            sentHtml.replace(QLatin1String("C:\\Bilder\\logo.png"), QLatin1String("cid:logo.png"));
        QCOMPARE(lines(read["html"].toString()), lines(sentHtml));
        if (textPart) {
            const QString converted = modHTML2Text::HtmlToText(sentHtml, QString());
            QVERIFY(converted.contains(QStringLiteral("Grill & Musik für 5 &euro;.")));
            QCOMPARE(lines(read["plain"].toString()), lines(converted));
        } else {
            QVERIFY(read["plain"].isNull());
        }
    }

    void unsubscribeHeaders_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("post");
        QTest::addRow("address") << "abmelden@verein.example" << "<mailto:abmelden@verein.example?subject=Abmelden>"
                                 << "";
        QTest::addRow("link") << "https://verein.example/ab?wer=a%40b.example"
                              << "<https://verein.example/ab?wer=a%40b.example>" << "List-Unsubscribe=One-Click";
        QTest::addRow("both, link first")
            << "abmelden@verein.example https://verein.example/newsletter/abmelden?empfaenger=4711"
            << "<https://verein.example/newsletter/abmelden?empfaenger=4711>, "
               "<mailto:abmelden@verein.example?subject=Abmelden>"
            << "List-Unsubscribe=One-Click";
        QTest::addRow("none") << "" << "" << "";
    }
    void unsubscribeHeaders()
    {
        QFETCH(QString, value);
        QFETCH(QString, header);
        QFETCH(QString, post);
        const QJsonObject read = sendAndRead([&](clsSendMail &s) { s.setListUnsubscribe(value); });
        QVERIFY2(!read.isEmpty(), "the mail did not arrive or could not be read");
        QCOMPARE(read["defects"].toArray(), QJsonArray());
        // The parser unfolds the header; the folding itself is checked on the composed bytes.
        QCOMPARE(read["list_unsubscribe"].toString(), header);
        QCOMPARE(read["list_unsubscribe_post"].toString(), post);
        QCOMPARE(read["list_unsubscribe"].isNull(), header.isEmpty());
    }
};

BREVANTO_TEST_MAIN(tst_htmlmail)
#include "tst_htmlmail.moc"
