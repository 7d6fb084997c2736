/*
 * Composes a message with one attachment under various names and checks how the name is written.
 * For the data-driven names, the composed text must be all ASCII with short lines and is handed to
 * a Python script that parses it and reports each attachment's filename, name and size as JSON.
 * Separate tests pin the exact headers for an ASCII name, the continuation lines for a long name,
 * and the begin line of uuencode.
 */
#include "MailTestSupport.h"
#include "TestMain.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>

// Attachment names as mail programs write and read them: ASCII names as they always were,
// others in RFC 2231 and RFC 2047 form, never as raw 8-bit header bytes.
class tst_attachmentnames : public QObject {
    Q_OBJECT

    QTemporaryDir m_files;

    // The content is the 15-byte text written here, which is why the reader must report a size of
    // 15. If it cannot be written, the whole run stops.
    QString attachmentNamed(const QString &name)
    {
        QFile file(m_files.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write("%PDF-1.2 Inhalt") != 15)
            qFatal("cannot write the attachment");
        return file.fileName();
    }

    // encodeType is 0 in most tests and 1 in the uuencode test.
    static void setUp(clsSendMail &session, const QString &attachment, int encodeType)
    {
        session.setEmailAddressValidation(0);
        session.setFrom(QStringLiteral("absender@example.de"));
        session.setRecipient(QStringLiteral("empfaenger@example.de"));
        session.setSubject(QStringLiteral("Unterlagen"));
        session.setMessage(QStringLiteral("Anbei die Unterlagen."));
        session.setEncodeType(encodeType);
        session.setAttachment(attachment);
    }

private slots:
    void nameAsTheReaderShowsIt_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addRow("umlauts in Latin-1") << QStringLiteral("Präsentation März 2026.pdf");
        QTest::addRow("long Cyrillic name") << QStringLiteral(
            "Отчёт о продажах за 2026 год — итоговая версия для руководства и всех партнёров компании.pdf");
        QTest::addRow("quotes") << QStringLiteral("Ärger \"Zitat\".txt");
        QTest::addRow("Japanese") << QStringLiteral("日本語の資料.docx");
        QTest::addRow("ASCII") << QStringLiteral("Bericht 2026 (final).pdf");
    }
    void nameAsTheReaderShowsIt()
    {
        QFETCH(QString, name);
        clsSendMail session;
        setUp(session, attachmentNamed(name), 0);
        const QByteArray data = composedAsReceived(session);
        QVERIFY(!data.isEmpty());

        // The text is ASCII and the content base64: any byte above 0x7F would stand in a header.
        QVERIFY(std::all_of(data.cbegin(), data.cend(), [](char c) { return uchar(c) < 0x80; }));
        // Each line, split at '\n' so its '\r' counts, must be at most 100 bytes.
        for (const QByteArray &line : data.split('\n'))
            QVERIFY2(line.size() <= 100, line.constData());

        QByteArray reply;
        // The script reads the composed message and writes its JSON report into reply; exit code 0
        // means it ran to the end.
        QCOMPARE(testing::runPython({testing::testsDir() + "/mail/attachment_names.py"}, &reply, data), 0);
        const QJsonArray attachments = QJsonDocument::fromJson(reply).array();
        QCOMPARE(attachments.size(), 1);
        // The Content-Disposition filename and the Content-Type name must both decode back to the
        // original text.
        QCOMPARE(attachments[0]["filename"].toString(), name);
        QCOMPARE(attachments[0]["name"].toString(), name);
        QCOMPARE(attachments[0]["size"].toInt(), 15);
    }

    void asciiNameAsAlways()
    {
        clsSendMail session;
        setUp(session, attachmentNamed(QStringLiteral("Bericht 2026.pdf")), 0);
        const QByteArray data = composedAsReceived(session);
        // An ASCII name stays a quoted string on a folded line starting with a tab, in both
        // headers.
        QVERIFY(data.contains("Content-Type: application/pdf;\r\n\tname=\"Bericht 2026.pdf\"\r\n"
                              "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment;\r\n"
                              "\tfilename=\"Bericht 2026.pdf\"\r\n\r\n"));
    }

    void longNameContinuesOverShortLines()
    {
        // Twelve repeats plus ".pdf" give 124 characters, far more than one header line can take.
        const QString name = QStringLiteral("Übersicht ").repeated(12) + QStringLiteral(".pdf");
        clsSendMail session;
        setUp(session, attachmentNamed(name), 0);
        const QByteArray data = composedAsReceived(session);
        // Takes the text from the disposition header up to the blank line that ends the headers.
        // This assumes only one "Content-Disposition" appears.
        const QByteArray disposition = data.mid(data.indexOf("Content-Disposition: attachment;\r\n"),
                                                data.indexOf("\r\n\r\n", data.indexOf("Content-Disposition")) -
                                                    data.indexOf("Content-Disposition"));
        const QList<QByteArray> lines = disposition.split('\n');
        QVERIFY2(lines.size() > 3, disposition.constData());
        // The first segment is percent-encoded UTF-8: "Ü" is %C3%9C and the space is %20.
        QVERIFY(lines[1].startsWith("\tfilename*0*=UTF-8''%C3%9Cbersicht%20"));
        QVERIFY(lines[2].startsWith("\tfilename*1*="));
        for (const QByteArray &line : lines)
            QVERIFY2(line.size() <= 78, line.constData());
    }

    void uuencodeKeepsItsBeginLine()
    {
        const QString name = QStringLiteral("Präsentation März 2026.pdf");
        clsSendMail session;
        setUp(session, attachmentNamed(name), 1);
        const QByteArray data = composedAsReceived(session);
        // The begin line carries mode 600 and the name as Latin-1 bytes, and no filename parameter
        // is written.
        QVERIFY(data.contains("\r\nbegin 600 " + name.toLatin1() + "\r\n"));
        QVERIFY(!data.contains("filename"));
    }
};

BREVANTO_TEST_MAIN(tst_attachmentnames)
#include "tst_attachmentnames.moc"
