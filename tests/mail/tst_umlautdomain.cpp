/*
 * Sends one mail through clsSendMail to addresses with umlaut domains and with an attachment whose
 * file name has umlauts, then checks what the test SMTP server recorded. A per-process token picks
 * this run's entries out of the spool, which holds both the SMTP dialogue and the stored message.
 * The checks cover the envelope and headers carrying the IDNA (punycode) form, a message made only
 * of 7-bit bytes, and a Python script that decodes the attachment so its name and SHA-256 can be
 * compared with the original.
 */
#include "MailTestSupport.h"
#include "ServerState.h"
#include "TestMain.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <algorithm>

// A mail to an umlaut domain with an umlaut attachment name, as the test SMTP server
// receives it: the envelope and the address headers carry the domain's ASCII form.
class tst_umlautdomain : public QObject {
    Q_OBJECT
private slots:
    void deliveredInAsciiForm()
    {
        REQUIRE_SERVER(smtp, "smtp");
        const Spool spool(smtp[QStringLiteral("spool")].toString(), QStringLiteral("plain"));
        // The process id makes the token unique to this run, so the spool lookups below find only
        // this session and this message, even when earlier runs left entries behind.
        const QString token = QStringLiteral("umlaut%1").arg(QCoreApplication::applicationPid());

        QTemporaryDir folder;
        const QString name = QStringLiteral("Präsentation März 2026.pdf");
        // 500 copies of a 9-byte line give 4500 bytes, so the base64 body runs over many lines.
        const QByteArray content = QByteArray("%PDF-1.2\n").repeated(500);
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        file.close();

        clsSendMail session;
        configureSession(session, smtp[QStringLiteral("plain")].toInt(), token);
        session.setEmailAddressValidation(1);
        session.setRecipient(QStringLiteral("info@müller-bau.de"));
        session.setRecipientDisplayName(QStringLiteral("Müller Bau"));
        // Two Cc addresses are separated by a semicolon, and only the second has an umlaut domain,
        // so only that one is checked for a converted RCPT below.
        session.setCcRecipient(QStringLiteral("team@example.de;anna@köln.example.de"));
        session.setReplyToAddress(QStringLiteral("antwort@straße.de"));
        session.setAttachment(file.fileName());
        EventRecorder recorder(session);
        session.Send();
        QVERIFY2(recorder.failures().isEmpty(), qPrintable(recorder.failures().join('|')));
        QCOMPARE(recorder.count("SendSuccesful"), 1);
        // The protocol shows the address as the user typed it.
        QVERIFY(recorder.events.contains("Status: [eMail AN: info@müller-bau.de]"));

        const QList<QStringList> sessions = spool.sessions(token);
        QCOMPARE(sessions.size(), 1);
        // The SMTP envelope must carry the ASCII form of the domain, not the form the user typed.
        QVERIFY(sessions[0].contains("RCPT TO: <info@xn--mller-bau-q9a.de>"));
        QVERIFY(sessions[0].contains("RCPT TO: <anna@xn--kln-sna.example.de>"));

        const QList<QJsonObject> messages = spool.messages(token);
        QCOMPARE(messages.size(), 1);
        const QByteArray raw = spool.rawMessage(messages[0]);
        // The display name is an encoded word, Q-encoded in ISO-8859-1 with an underscore for the
        // space, while the address itself stays in the ASCII form.
        QVERIFY(raw.contains("\r\nTo: =?ISO-8859-1?Q?M=FCller_Bau?= <info@xn--mller-bau-q9a.de>\r\n"));
        // The second Cc address sits on a folded continuation line that starts with a tab, with
        // the address quoted as its own display name.
        QVERIFY(raw.contains("\r\n\t\"anna@xn--kln-sna.example.de\" <anna@xn--kln-sna.example.de>\r\n"));
        QVERIFY(raw.contains("\r\nReply-to: <antwort@xn--strae-oqa.de>\r\n"));
        // The text is ASCII and the attachment base64: a byte above 0x7F would stand in a header.
        QVERIFY(std::all_of(raw.cbegin(), raw.cend(), [](char c) { return uchar(c) < 0x80; }));

        QByteArray output;
        // chopped(5) drops the last five characters of the spool record's file name and ".eml" is
        // appended, naming the raw message stored beside the record; the script prints JSON
        // mapping each attachment name to a hash.
        QCOMPARE(testing::runPython({testing::testsDir() + "/mail/check_received.py",
                                     messages[0]["file"].toString().chopped(5) + ".eml"},
                                    &output),
                 0);
        const QJsonObject attachments = QJsonDocument::fromJson(output).object()["attachments"].toObject();
        // Exactly one attachment, and its decoded name must equal the original umlaut name.
        QCOMPARE(attachments.keys(), QStringList{name});
        QCOMPARE(attachments[name].toString(),
                 QString(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
    }
};

BREVANTO_TEST_MAIN(tst_umlautdomain)
#include "tst_umlautdomain.moc"
