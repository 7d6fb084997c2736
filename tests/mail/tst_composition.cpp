/*
 * Qt Test cases for clsSendMail's message composition, which compare the output byte for byte with
 * literal expected text. compose runs WriteMessage into a CaptureSink and passes the collected
 * bytes through withoutMessageId, while initTestCase installs a fixed clock so that the Date line
 * is constant. The exactBytes rows are lambdas that configure a fresh session; the same rows also
 * check that a mailing built once with PrepareMailing and written by MailComposer gives each
 * recipient the same bytes as a session set up for that recipient alone. Further cases cover
 * single header lines, List-Id and List-Unsubscribe, how message text is prepared, content types,
 * the Status and SendFailed signals, and a Python parser that reads the result independently. Test
 * files live in a QTemporaryDir that exists from initTestCase to cleanupTestCase.
 */
#include "MessageIdLine.h"
#include "TestMain.h"
#include "mail/MailComposer.h"
#include "mail/MessageSink.h"
#include "mail/UnsubscribeTargets.h"
#include "mail/clsSendMail.h"
#include "platform/Clock.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>

using Setup = std::function<void(clsSendMail &)>;
// Registering the std::function type lets it serve as a QTest data column, so a row can carry the
// code that configures a session and QFETCH can take it back out.
Q_DECLARE_METATYPE(Setup)

namespace {

// Gathers the composed pieces; refuses the piece after `acceptPieces` when that is set.
class CaptureSink : public MessageSink {
public:
    // Accepts pieces while fewer than acceptPieces have been taken, or without limit while
    // acceptPieces is negative. With acceptPieces set to 2, the first two calls append and return
    // true, the third returns false, and pieces stays at 2.
    bool write(const QByteArray &bytes) override
    {
        if (acceptPieces >= 0 && pieces >= acceptPieces)
            return false;
        ++pieces;
        data += bytes;
        return true;
    }
    // Every accepted piece, concatenated in the order written.
    QByteArray data;
    // The number of pieces accepted so far. A refused piece is not counted.
    int pieces = 0;
    // A negative value means every piece is accepted. Zero refuses the very first piece.
    int acceptPieces = -1;
};

// Created in initTestCase and deleted in cleanupTestCase. fileIn and writeFile resolve every test
// file inside it.
QTemporaryDir *folder = nullptr;

QString fileIn(const QString &name)
{
    return folder->filePath(name);
}

// QVERIFY and QCOMPARE in a helper record the failure but return only from this helper, so the
// calling test goes on after a write has failed.
void writeFile(const QString &name, const QByteArray &content)
{
    QFile file(fileIn(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

// size / 4 + 1 words always cover size bytes, even when size is not a multiple of 4. For 14 bytes
// that makes 4 words (16 bytes) of which 14 are kept; for 0 it makes 1 word of which nothing is
// kept.
QByteArray randomBytes(qsizetype size)
{
    QList<quint32> words(size / 4 + 1);
    QRandomGenerator::global()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char *>(words.constData()), size);
}

// 14 December 2026, 12:00:00 at UTC+1.
void setFixedClock()
{
    // The Date lines in kBasicHeader and in the exact expected bytes depend on this clock.
    // zoneOffset replaces it for one test and then calls setFixedClock again.
    platform::setClockForTesting([] { return QDateTime(QDate(2026, 12, 14), QTime(12, 0), Qt::OffsetFromUTC, 3600); });
}

// A fresh sink is used for each call, so composing twice never mixes output. A refusal yields a
// marker that cannot equal any expected message, so the comparison fails and shows the marker.
QByteArray compose(clsSendMail &session)
{
    CaptureSink sink;
    if (!session.WriteMessage(sink))
        return QByteArrayLiteral("<refused>");
    return withoutMessageId(sink.data);
}

QByteArray headerOf(const QByteArray &data)
{
    // Keeps everything up to and including the CR LF of the last header line, dropping the empty
    // line and the body. Without an empty line indexOf gives -1, and -1 + 2 = 1 keeps just the
    // first byte.
    return data.left(data.indexOf("\r\n\r\n") + 2);
}

// The smallest session that composes: kBasicHeader is exactly the header it produces under the
// fixed clock.
void basics(clsSendMail &session)
{
    session.setFrom(QStringLiteral("absender@example.de"));
    session.setRecipient(QStringLiteral("empfaenger@example.de"));
    session.setSubject(QStringLiteral("Test"));
    session.setMessage(QStringLiteral("Hallo"));
}

// A missing display name is written as the address in quotes, as the From and To lines here show.
const QByteArray kBasicHeader = "From: \"absender@example.de\" <absender@example.de>\r\n"
                                "To: \"empfaenger@example.de\" <empfaenger@example.de>\r\n"
                                "Subject: Test\r\n"
                                "Date: Mon, 14 Dec 2026 12:00:00 +0100\r\n";
// The part header that a plain ASCII text gets. Text with umlauts switches to 8bit, and text
// outside Latin-1 switches to utf-8 instead.
const QByteArray kPlainTextPart = "Content-Type: text/plain;\r\n"
                                  "\tcharset=\"iso-8859-1\"\r\n"
                                  "Content-Transfer-Encoding: 7bit\r\n";
// The content of daten.bin, which the UUencode row turns into the begin, data and end lines it
// expects.
const QByteArray kUULetter = "Serienbrief an alle Mitglieder des Vereins 2026, Anhang 1..";

} // namespace

class tst_composition : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        folder = new QTemporaryDir;
        writeFile(QStringLiteral("daten.bin"), kUULetter);
        writeFile(QStringLiteral("bild.png"), "PNG-Bild");
        setFixedClock();
    }
    void cleanupTestCase()
    {
        // An empty function removes the test clock, so later code reads the real time again.
        platform::setClockForTesting({});
        delete folder;
    }

    void exactBytes_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QByteArray>("expected");
        // The display name is trimmed and Q-encoded because of its umlaut, while the subject is
        // B-encoded. The Bcc address appears nowhere in the header, the Reply-to address loses its
        // blanks, and umlauts in the text select 8bit. The LF in the text becomes CR LF, the line
        // that starts with a dot gets a second dot, and the message ends with a lone dot line.
        QTest::addRow("MIME text with umlauts")
            << Setup([](clsSendMail &s) {
                   basics(s);
                   s.setFromDisplayName(QStringLiteral(" Max Müller "));
                   s.setCcRecipient(QStringLiteral("kopie@example.de"));
                   s.setCcDisplayName(QStringLiteral("Kopie"));
                   s.setBccRecipient(QStringLiteral("geheim@example.de"));
                   s.setSubject(QStringLiteral("Grüße"));
                   s.setReplyToAddress(QStringLiteral(" antwort@example.de "));
                   s.setMessage(QStringLiteral("Grüße aus Köln\n.Punkt"));
               })
            << QStringLiteral("From: =?ISO-8859-1?Q?Max_M=FCller?= <absender@example.de>\r\n"
                              "To: \"empfaenger@example.de\" <empfaenger@example.de>\r\n"
                              "Cc: \"Kopie\" <kopie@example.de>\r\n"
                              "Subject: =?ISO-8859-1?B?R3L832U=?=\r\n"
                              "Reply-to: <antwort@example.de>\r\n"
                              "Date: Mon, 14 Dec 2026 12:00:00 +0100\r\n"
                              "MIME-Version: 1.0\r\n"
                              "Content-Type: text/plain;\r\n"
                              "\tcharset=\"iso-8859-1\"\r\n"
                              "Content-Transfer-Encoding: 8bit\r\n"
                              "\r\n\r\n"
                              "Grüße aus Köln\r\n..Punkt\r\n\r\n\r\n.\r\n")
                   .toLatin1();
        // Encode type 1 writes no MIME lines. The body text comes first, then the file as begin,
        // data and end lines, and then the closing dot line.
        QTest::addRow("UUencode with one attachment")
            << Setup([](clsSendMail &s) {
                   basics(s);
                   s.setEncodeType(1);
                   s.setAttachment(fileIn(QStringLiteral("daten.bin")));
               })
            << kBasicHeader + "\r\n\r\nHallo\r\n\r\n\r\n"
                              "begin 600 daten.bin\r\n"
                              "M4V5R:65N8G)I968@86X@86QL92!-:71G;&EE9&5R(&1E<R!697)E:6YS(#(P\r\n"
                              "..,C8L($%N:&%N9R`Q+BX=\r\n"
                              "end\r\n.\r\n";
        // Without the text part, HTML goes out exactly as it always has.
        QTest::addRow("HTML with an inline image, no text part")
            << Setup([](clsSendMail &s) {
                   basics(s);
                   s.setAsHTML(true);
                   s.setHtmlTextPart(false);
                   s.setContentBase(QStringLiteral("www.example.de"));
                   s.setMessage(QStringLiteral("<p>Bild:</p><img src=\"C:\\Bilder\\BILD.png\">"));
                   s.setAttachment(fileIn(QStringLiteral("bild.png")));
               })
            << kBasicHeader + "MIME-Version: 1.0\r\n"
                              "Content-Type: multipart/related;\r\n"
                              "\tboundary=\"----_=_NextPart_000_0000B522.02FAF080\"\r\n"
                              "\r\n"
                              "This is a multi-part message in MIME format.\r\n\r\n"
                              "------_=_NextPart_000_0000B522.02FAF080\r\n"
                              "Content-Type: text/html;\r\n"
                              "\tcharset=\"iso-8859-1\"\r\n"
                              "Content-Transfer-Encoding: 7bit\r\n"
                              "Content-Base: \"http://www.example.de/\"\r\n"
                              "\r\n\r\n"
                              "<p>Bild:</p><img src=\"cid:bild.png\">\r\n\r\n\r\n"
                              "------_=_NextPart_000_0000B522.02FAF080\r\n"
                              "Content-Type: image/png;\r\n"
                              "\tname=\"bild.png\"\r\n"
                              "Content-Transfer-Encoding: base64\r\n"
                              "Content-Disposition: attachment;\r\n"
                              "\tfilename=\"bild.png\"\r\n"
                              "Content-ID: <bild.png>\r\n"
                              "\r\n"
                              "UE5HLUJpbGQ=\r\n"
                              "\r\n"
                              "------_=_NextPart_000_0000B522.02FAF080--\r\n"
                              ".\r\n";
        // A file name in plain text, outside any tag, is not linked. The message becomes
        // multipart/mixed and the image part has no Content-ID.
        QTest::addRow("file name outside a tag, no text part")
            << Setup([](clsSendMail &s) {
                   basics(s);
                   s.setAsHTML(true);
                   s.setHtmlTextPart(false);
                   s.setMessage(QStringLiteral("<p>Siehe bild.png</p>"));
                   s.setAttachment(fileIn(QStringLiteral("bild.png")));
               })
            << kBasicHeader + "MIME-Version: 1.0\r\n"
                              "Content-Type: multipart/mixed;\r\n"
                              "\tboundary=\"----_=_NextPart_000_0000B522.02FAF080\"\r\n"
                              "\r\n"
                              "This is a multi-part message in MIME format.\r\n\r\n"
                              "------_=_NextPart_000_0000B522.02FAF080\r\n"
                              "Content-Type: text/html;\r\n"
                              "\tcharset=\"iso-8859-1\"\r\n"
                              "Content-Transfer-Encoding: 7bit\r\n"
                              "\r\n\r\n"
                              "<p>Siehe bild.png</p>\r\n\r\n\r\n"
                              "------_=_NextPart_000_0000B522.02FAF080\r\n"
                              "Content-Type: image/png;\r\n"
                              "\tname=\"bild.png\"\r\n"
                              "Content-Transfer-Encoding: base64\r\n"
                              "Content-Disposition: attachment;\r\n"
                              "\tfilename=\"bild.png\"\r\n"
                              "\r\n"
                              "UE5HLUJpbGQ=\r\n"
                              "\r\n"
                              "------_=_NextPart_000_0000B522.02FAF080--\r\n"
                              ".\r\n";
        // The text part is the HTML as sent, converted: one stuffed dot less in the source, its
        // own dot-stuffing and its own 8bit for the entity that became a letter.
        QTest::addRow("HTML with a text part")
            << Setup([](clsSendMail &s) {
                   basics(s);
                   s.setAsHTML(true);
                   s.setMessage(QStringLiteral("<p>Hallo &auml;</p>\n.Punkt<br>.Ende"));
               })
            << kBasicHeader + QStringLiteral("MIME-Version: 1.0\r\n"
                                             "Content-Type: multipart/alternative;\r\n"
                                             "\tboundary=\"----_=_NextPart_001_0000B522.02FAF080\"\r\n"
                                             "\r\n"
                                             "This is a multi-part message in MIME format.\r\n\r\n"
                                             "------_=_NextPart_001_0000B522.02FAF080\r\n"
                                             "Content-Type: text/plain;\r\n"
                                             "\tcharset=\"iso-8859-1\"\r\n"
                                             "Content-Transfer-Encoding: 8bit\r\n"
                                             "\r\n\r\n"
                                             "Hallo ä .Punkt\r\n..Ende\r\n\r\n\r\n"
                                             "------_=_NextPart_001_0000B522.02FAF080\r\n"
                                             "Content-Type: text/html;\r\n"
                                             "\tcharset=\"iso-8859-1\"\r\n"
                                             "Content-Transfer-Encoding: 7bit\r\n"
                                             "\r\n\r\n"
                                             "<p>Hallo &auml;</p>\r\n..Punkt<br>.Ende\r\n\r\n\r\n"
                                             "------_=_NextPart_001_0000B522.02FAF080--\r\n"
                                             ".\r\n")
                                  .toLatin1();
        // Text part and inline image together nest the parts: multipart/related with the _000_
        // boundary holds a multipart/alternative with the _001_ boundary, and the image part comes
        // after it. The text part here is pure ASCII, so it stays 7bit.
        QTest::addRow("HTML with a text part and an inline image")
            << Setup([](clsSendMail &s) {
                   basics(s);
                   s.setAsHTML(true);
                   s.setContentBase(QStringLiteral("www.example.de"));
                   s.setMessage(QStringLiteral("<p>Bild:</p><img src=\"C:\\Bilder\\BILD.png\">"));
                   s.setAttachment(fileIn(QStringLiteral("bild.png")));
               })
            << kBasicHeader + "MIME-Version: 1.0\r\n"
                              "Content-Type: multipart/related;\r\n"
                              "\tboundary=\"----_=_NextPart_000_0000B522.02FAF080\"\r\n"
                              "\r\n"
                              "This is a multi-part message in MIME format.\r\n\r\n"
                              "------_=_NextPart_000_0000B522.02FAF080\r\n"
                              "Content-Type: multipart/alternative;\r\n"
                              "\tboundary=\"----_=_NextPart_001_0000B522.02FAF080\"\r\n"
                              "\r\n"
                              "------_=_NextPart_001_0000B522.02FAF080\r\n"
                              "Content-Type: text/plain;\r\n"
                              "\tcharset=\"iso-8859-1\"\r\n"
                              "Content-Transfer-Encoding: 7bit\r\n"
                              "\r\n\r\n"
                              "Bild:\r\n\r\n\r\n"
                              "------_=_NextPart_001_0000B522.02FAF080\r\n"
                              "Content-Type: text/html;\r\n"
                              "\tcharset=\"iso-8859-1\"\r\n"
                              "Content-Transfer-Encoding: 7bit\r\n"
                              "Content-Base: \"http://www.example.de/\"\r\n"
                              "\r\n\r\n"
                              "<p>Bild:</p><img src=\"cid:bild.png\">\r\n\r\n\r\n"
                              "------_=_NextPart_001_0000B522.02FAF080--\r\n"
                              "\r\n"
                              "------_=_NextPart_000_0000B522.02FAF080\r\n"
                              "Content-Type: image/png;\r\n"
                              "\tname=\"bild.png\"\r\n"
                              "Content-Transfer-Encoding: base64\r\n"
                              "Content-Disposition: attachment;\r\n"
                              "\tfilename=\"bild.png\"\r\n"
                              "Content-ID: <bild.png>\r\n"
                              "\r\n"
                              "UE5HLUJpbGQ=\r\n"
                              "\r\n"
                              "------_=_NextPart_000_0000B522.02FAF080--\r\n"
                              ".\r\n";
    }
    void exactBytes()
    {
        QFETCH(Setup, setup);
        QFETCH(QByteArray, expected);
        clsSendMail session;
        setup(session);
        // The second compose of the same session must match too, so state left behind by one
        // composition cannot change the next.
        QCOMPARE(compose(session), expected);
        // Linking inline files again on the next mail of a run changes nothing.
        QCOMPARE(compose(session), expected);
    }

    // A mailing prepared once and sent to several recipients gives each the very mail the
    // session composes for that recipient alone.
    void preparedMailingServesEveryRecipient_data() { exactBytes_data(); }
    void preparedMailingServesEveryRecipient()
    {
        QFETCH(Setup, setup);
        clsSendMail prepared;
        setup(prepared);
        // The mailing is prepared once, before the loop, and is shared by all three recipients.
        const PreparedMailing mailing = prepared.PrepareMailing();
        const QList<QPair<QString, QString>> recipients = {
            {"eins@example.de", ""}, {"zwei@bücher.example", "Zoë Zwei"}, {"drei@example.de", "Drei, \"D\""}};
        for (const auto &[address, name] : recipients) {
            clsSendMail single;
            setup(single);
            single.setRecipient(address);
            single.setRecipientDisplayName(name);
            // The Cc is cleared on the single session because the MailRecipient below lists only
            // one To address and nothing else.
            single.setCcRecipient(QString());
            MailRecipient recipient;
            recipient.to = {MailAddress::of(address, name)};
            CaptureSink sink;
            QString failure;
            // write takes the sink, a callback for status texts, which is ignored here, and a
            // string for a failure message. It must succeed for every recipient.
            QVERIFY(MailComposer(mailing, recipient)
                        .write(
                            sink, [](const QString &) {}, failure));
            QCOMPARE(withoutMessageId(sink.data), compose(single));
        }
    }

    void headerLines_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QByteArray>("present");
        QTest::addColumn<QByteArray>("absent");
        // Addresses and display names are split at ';' and paired by position. ";Bärbel;" leaves a
        // and c without names, so they fall back to the quoted address, while Bärbel is B-encoded.
        // Each further address goes on a folded line that starts with a tab.
        QTest::addRow("three To addresses are folded") << Setup([](clsSendMail &s) {
            basics(s);
            s.setRecipient(QStringLiteral("a@example.de;b@example.de;c@example.de"));
            s.setRecipientDisplayName(QStringLiteral(";Bärbel;"));
        })
                                                       << QByteArray("To: \"a@example.de\" <a@example.de>, \r\n"
                                                                     "\t=?ISO-8859-1?B?QuRyYmVs?= <b@example.de>, \r\n"
                                                                     "\t\"c@example.de\" <c@example.de>\r\nSubject: ")
                                                       << QByteArray("Cc: ");
        // With only blind copies the To line stays empty, and the Bcc address appears nowhere in
        // the header.
        QTest::addRow("blind copies only") << Setup([](clsSendMail &s) {
            basics(s);
            s.setRecipient(QString());
            s.setBccRecipient(QStringLiteral("geheim@example.de"));
        }) << QByteArray("\r\nTo: \r\nSubject: Test\r\n")
                                           << QByteArray("geheim");
        // The priority lines follow MIME-Version directly, before Content-Type.
        QTest::addRow("high priority") << Setup([](clsSendMail &s) {
            basics(s);
            s.setPriority(1);
        }) << QByteArray("MIME-Version: 1.0\r\nX-Priority: 1\r\nX-MSMail-Priority: High\r\nContent-Type: ")
                                       << QByteArray();
        // The number follows the last call, but the word stays the one set by priority 5, so
        // priority 2 is written with Low.
        QTest::addRow("priority 2 keeps the earlier word") << Setup([](clsSendMail &s) {
            basics(s);
            s.setPriority(5);
            s.setPriority(2);
        }) << QByteArray("X-Priority: 2\r\nX-MSMail-Priority: Low\r\n")
                                                           << QByteArray();
        // Priority 3 removes the lines that priority 1 had added, and the header then matches the
        // basic one exactly.
        QTest::addRow("normal priority writes no priority lines") << Setup([](clsSendMail &s) {
            basics(s);
            s.setPriority(1);
            s.setPriority(3);
        }) << kBasicHeader + "MIME-Version: 1.0\r\n" + kPlainTextPart
                                                                  << QByteArray("Priority");
        // The receipt request goes to the sender's address and uses the sender's display name.
        QTest::addRow("receipt") << Setup([](clsSendMail &s) {
            basics(s);
            s.setFromDisplayName(QStringLiteral("Max"));
            s.setReceipt(true);
        }) << QByteArray("MIME-Version: 1.0\r\nDisposition-Notification-To: \"Max\" <absender@example.de>\r\n")
                                 << QByteArray();
        // A character outside Latin-1 switches the text's charset to utf-8, and iso-8859-1 no
        // longer appears anywhere in the header.
        QTest::addRow("text outside Latin-1 is sent as UTF-8") << Setup([](clsSendMail &s) {
            basics(s);
            s.setMessage(QStringLiteral("Preis: 5 €"));
        }) << QByteArray("\tcharset=\"utf-8\"\r\nContent-Transfer-Encoding: 8bit\r\n")
                                                               << QByteArray("iso-8859-1");
        // Even with a priority and a receipt requested, a UUencoded message has no MIME-Version
        // line.
        QTest::addRow("UUencode writes no MIME lines") << Setup([](clsSendMail &s) {
            basics(s);
            s.setEncodeType(1);
            s.setPriority(1);
            s.setReceipt(true);
        }) << kBasicHeader << QByteArray("MIME");
        // The blanks are trimmed, the umlaut domain is written in its ASCII form, and a mailto
        // target gets the subject Abmelden. A mail target alone adds no List-Unsubscribe-Post
        // line, and the List-Id line follows right after.
        QTest::addRow("unsubscribe by mail")
            << Setup([](clsSendMail &s) {
                   basics(s);
                   s.setListUnsubscribe(QStringLiteral(" abmelden@müller.de "));
               })
            << QByteArray("\r\nList-Unsubscribe: <mailto:abmelden@xn--mller-kva.de?subject=Abmelden>\r\n"
                          "List-Id: \"Test\" <test.example.de>\r\nMIME-Version: ")
            << QByteArray("List-Unsubscribe-Post");
        // The host is written in its ASCII form and the ö in the query is percent-encoded as its
        // UTF-8 bytes. A link adds the One-Click Post line, and without an address no mailto is
        // written.
        QTest::addRow("unsubscribe by link")
            << Setup([](clsSendMail &s) {
                   basics(s);
                   s.setListUnsubscribe(QStringLiteral("https://müller.de/abmelden?id=Jörg&liste=1"));
               })
            << QByteArray("\r\nList-Unsubscribe: <https://xn--mller-kva.de/abmelden?id=J%C3%B6rg&liste=1>\r\n"
                          "List-Unsubscribe-Post: List-Unsubscribe=One-Click\r\nList-Id: ")
            << QByteArray("mailto");
        // The link is written first even though the address comes first in the value. Any run of
        // blanks separates the two. Too long for one line, the header folds after the comma onto a
        // line that starts with a blank.
        QTest::addRow("unsubscribe both, link first, folded")
            << Setup([](clsSendMail &s) {
                   basics(s);
                   s.setListUnsubscribe(
                       QStringLiteral("abmelden@example.de   https://example.de/newsletter/abmelden?empfaenger=12345"));
               })
            << QByteArray("\r\nList-Unsubscribe: <https://example.de/newsletter/abmelden?empfaenger=12345>,\r\n"
                          " <mailto:abmelden@example.de?subject=Abmelden>\r\n"
                          "List-Unsubscribe-Post: List-Unsubscribe=One-Click\r\n")
            << QByteArray();
        // The same pair fits on one line when it is short enough, so no fold is written.
        QTest::addRow("unsubscribe both, short enough for one line") << Setup([](clsSendMail &s) {
            basics(s);
            s.setListUnsubscribe(QStringLiteral("https://ex.de/a a@ex.de"));
        }) << QByteArray("\r\nList-Unsubscribe: <https://ex.de/a>, <mailto:a@ex.de?subject=Abmelden>\r\n")
                                                                     << QByteArray();
        // The unsubscribe header does not depend on MIME: a UUencoded mail carries it, and still
        // no MIME line.
        QTest::addRow("UUencode carries the unsubscribe header too") << Setup([](clsSendMail &s) {
            basics(s);
            s.setEncodeType(1);
            s.setListUnsubscribe(QStringLiteral("a@ex.de"));
        }) << QByteArray("\r\nList-Unsubscribe: <mailto:a@ex.de?subject=Abmelden>\r\n")
                                                                     << QByteArray("MIME");
        // A value of blanks only clears the earlier setting, and no List- line is written at all.
        QTest::addRow("no unsubscribe header when empty") << Setup([](clsSendMail &s) {
            basics(s);
            s.setListUnsubscribe(QStringLiteral("a@ex.de"));
            s.setListUnsubscribe(QStringLiteral("  "));
        }) << kBasicHeader + "MIME-Version: 1.0\r\n" << QByteArray("List-");
    }
    void headerLines()
    {
        QFETCH(Setup, setup);
        QFETCH(QByteArray, present);
        QFETCH(QByteArray, absent);
        clsSendMail session;
        setup(session);
        const QByteArray header = headerOf(compose(session));
        QVERIFY2(header.contains(present), header.constData());
        // An empty absent value skips the second check. A present value must be found anywhere in
        // the header, not only at its start.
        QVERIFY2(absent.isEmpty() || !header.contains(absent), header.constData());
    }

    // The list's name, read back by Python: a header phrase and a label under the sender's domain.
    void listIdNamesTheList_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<QString>("id");
        // 22 characters repeated 4 times make an 88-character name, too long for one DNS label.
        const QString longName = QStringLiteral("Mitgliederversammlung ").repeated(4);
        // The phrase is the list name or, when that is empty, the subject. The id is a label built
        // from it: lower case, umlauts and ß written out, accents dropped, every other run of
        // characters turned into one '-'. The sender's domain follows the label.
        QTest::addRow("subject when no name is given") << "info@example.de"
                                                       << "Einladung zum Sommerfest"
                                                       << ""
                                                       << "Einladung zum Sommerfest"
                                                       << "einladung-zum-sommerfest.example.de";
        QTest::addRow("umlauts written out") << "info@example.de"
                                             << "Test"
                                             << "Grüße aus Öhringen – Straßenfest"
                                             << "Grüße aus Öhringen – Straßenfest"
                                             << "gruesse-aus-oehringen-strassenfest.example.de";
        QTest::addRow("accents keep their letter") << "info@example.de"
                                                   << "Test"
                                                   << "Café Crème 2026"
                                                   << "Café Crème 2026"
                                                   << "cafe-creme-2026.example.de";
        QTest::addRow("quotes, comma and backslash in the phrase") << "info@example.de"
                                                                   << "Test"
                                                                   << "Verein \"Frohsinn\", Ost\\West"
                                                                   << "Verein \"Frohsinn\", Ost\\West"
                                                                   << "verein-frohsinn-ost-west.example.de";
        // CR LF in the name turns into a blank, so the name cannot start a Bcc header line of its
        // own. The test body checks that no Bcc line appears.
        QTest::addRow("a line break cannot start a header") << "info@example.de"
                                                            << "Test"
                                                            << "Liste\r\nBcc: x@evil.example"
                                                            << "Liste Bcc: x@evil.example"
                                                            << "liste-bcc-x-evil-example.example.de";
        // The label is cut at 63 characters: 21 + 1 + 21 + 1 + 19 letters. A name this long leaves
        // the phrase empty.
        QTest::addRow("long name: label cut, phrase left out")
            << "info@example.de"
            << "Test" << longName << ""
            << "mitgliederversammlung-mitgliederversammlung-mitgliederversammlu.example.de";
        // When no character of the name can go into a label, the label falls back to liste, while
        // the phrase keeps the name.
        QTest::addRow("nothing of the name fits a label") << "info@example.de"
                                                          << "Test"
                                                          << "€ € €"
                                                          << "€ € €"
                                                          << "liste.example.de";
        // The sender's domain is written in its lower-case ASCII form.
        QTest::addRow("domain in ASCII form") << "info@Müller.de"
                                              << "Test"
                                              << "Chor"
                                              << "Chor"
                                              << "chor.xn--mller-kva.de";
    }
    void listIdNamesTheList()
    {
        QFETCH(QString, from);
        QFETCH(QString, subject);
        QFETCH(QString, name);
        QFETCH(QString, phrase);
        QFETCH(QString, id);
        clsSendMail session;
        basics(session);
        session.setFrom(from);
        session.setSubject(subject);
        session.setListId(name);
        // An unsubscribe target is set because List-Id is only written together with
        // List-Unsubscribe, as the end of this test checks.
        session.setListUnsubscribe(QStringLiteral("abmelden@example.de"));
        const QByteArray data = compose(session);
        QVERIFY2(!headerOf(data).contains("\r\nBcc"), data.constData());

        QByteArray reply;
        // The composed bytes go to the script, which answers with JSON. Empty problems and defects
        // arrays, and exactly one List-Id, mean the header was read cleanly.
        QCOMPARE(testing::runPython({testing::testsDir() + "/mail/parse_message.py"}, &reply, data), 0);
        const QJsonObject parsed = QJsonDocument::fromJson(reply).object();
        QCOMPARE(parsed["problems"].toArray(), QJsonArray());
        QCOMPARE(parsed["defects"].toArray(), QJsonArray());
        const QJsonArray listIds = parsed["list_ids"].toArray();
        QCOMPARE(listIds.size(), 1);
        QCOMPARE(listIds[0]["phrase"].toString(), phrase);
        QCOMPARE(listIds[0]["id"].toString(), id);

        // Without unsubscribe lines the mail is no list mail: no List-Id either.
        session.setListUnsubscribe(QString());
        QVERIFY(!compose(session).contains("List-Id"));
    }

    // A run of personal mails assigns a new HTML text per mail: the text part must follow it.
    void textPartFollowsTheMessage()
    {
        clsSendMail session;
        basics(session);
        session.setAsHTML(true);
        session.setMessage(QStringLiteral("<p>Liebe Anna,</p>"));
        // The text part is built from the HTML at each composition, so the second message has the
        // new text and nothing of the first.
        QVERIFY(compose(session).contains("\r\n\r\nLiebe Anna,\r\n\r\n\r\n------_=_NextPart_001_"));
        session.setMessage(QStringLiteral("<p>Lieber Bernd,</p>"));
        const QByteArray second = compose(session);
        QVERIFY(second.contains("\r\n\r\nLieber Bernd,\r\n\r\n\r\n------_=_NextPart_001_"));
        QVERIFY(!second.contains("Anna"));
        // Turning the text part off drops the multipart/alternative wrapper.
        session.setHtmlTextPart(false);
        QVERIFY(!compose(session).contains("alternative"));
        // Plain text has no text part to add.
        session.setHtmlTextPart(true);
        session.setAsHTML(false);
        QVERIFY(!compose(session).contains("alternative"));
    }

    void unsubscribeValues_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("url");
        // A valid value holds at most one address and one https link, separated by any whitespace.
        // The fields left out come back empty, and an empty value is valid with both empty.
        QTest::addRow("empty") << "" << true << ""
                               << "";
        QTest::addRow("address") << "abmelden@example.de" << true << "abmelden@example.de"
                                 << "";
        QTest::addRow("link") << "https://example.de/ab" << true << ""
                              << "https://example.de/ab";
        QTest::addRow("link and address, tab between")
            << "https://example.de/ab\tabmelden@example.de" << true << "abmelden@example.de"
            << "https://example.de/ab";
        // Only https links are accepted: plain http, a link without a host, and a link with a
        // blank inside are all refused.
        QTest::addRow("plain http") << "http://example.de/ab" << false << ""
                                    << "";
        QTest::addRow("link without host") << "https:///ab" << false << ""
                                           << "";
        QTest::addRow("link with a blank inside") << "https://example.de/a b" << false << ""
                                                  << "";
        // Two targets of the same kind are refused, as is a word without @, and a mailto: prefix
        // written out by hand.
        QTest::addRow("two addresses") << "a@example.de b@example.de" << false << ""
                                       << "";
        QTest::addRow("two links") << "https://a.de https://b.de" << false << ""
                                   << "";
        QTest::addRow("no address") << "abmelden" << false << ""
                                    << "";
        QTest::addRow("mailto written out") << "mailto:a@example.de" << false << ""
                                            << "";
        // 19 + 950 = 969 characters is too long for a header line, so the link is refused.
        QTest::addRow("link too long for a header line") << "https://example.de/" + QString(950, 'a') << false << ""
                                                         << "";
    }
    void unsubscribeValues()
    {
        QFETCH(QString, value);
        QFETCH(bool, valid);
        const std::optional<UnsubscribeTargets> targets = UnsubscribeTargets::parse(value);
        QCOMPARE(targets.has_value(), valid);
        // The address and url columns are fetched only for a valid value, since invalid rows leave
        // nothing to compare.
        if (targets) {
            QFETCH(QString, address);
            QFETCH(QString, url);
            QCOMPARE(targets->address, address);
            QCOMPARE(targets->url, url);
        }
    }

    void zoneOffset_data()
    {
        QTest::addColumn<int>("secondsEastOfUtc");
        QTest::addColumn<QString>("offset");
        // Seconds east of UTC become a sign, two digits of hours and two of minutes. 19800 s = 5 h
        // 30 min gives +0530, -12600 s = -3 h 30 min gives -0330, and 0 is written as +0000 with a
        // plus sign.
        QTest::addRow("winter in Germany") << 3600 << "+0100";
        QTest::addRow("summer in Germany") << 7200 << "+0200";
        QTest::addRow("New York") << -18000 << "-0500";
        QTest::addRow("India") << 19800 << "+0530";
        QTest::addRow("Newfoundland") << -12600 << "-0330";
        QTest::addRow("UTC") << 0 << "+0000";
    }
    void zoneOffset()
    {
        QFETCH(int, secondsEastOfUtc);
        QFETCH(QString, offset);
        // The test clock is replaced just for this test, with the offset from the row.
        platform::setClockForTesting([secondsEastOfUtc] {
            return QDateTime(QDate(2027, 3, 7), QTime(9, 5, 3), Qt::OffsetFromUTC, secondsEastOfUtc);
        });
        clsSendMail session;
        basics(session);
        const QByteArray header = headerOf(compose(session));
        // The fixed clock is restored before the check, because a failing QVERIFY returns at once
        // and would otherwise leave this clock for the tests that follow.
        setFixedClock();
        // The day is written without a leading zero ("7") but the hour with one ("09").
        QVERIFY2(header.contains("\r\nDate: Sun, 7 Mar 2027 09:05:03 " + offset.toLatin1() + "\r\n"),
                 header.constData());
    }

    void messagePreparation_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("prepared");
        const QString words = QStringLiteral("wort ");
        // setMessage stuffs a dot at the start of every line, including the first, and turns CR,
        // LF and CR LF alike into CR LF. A line longer than 998 bytes is cut after its last blank
        // within the limit, and without a blank it is cut hard at 998 bytes.
        QTest::addRow("dot and blank") << ". "
                                       << ".. ";
        QTest::addRow("dot alone on a later line") << "a\r\n."
                                                   << "a\r\n..";
        QTest::addRow("line feeds become CR LF") << "a\nb\r\nc\rd"
                                                 << "a\r\nb\r\nc\r\nd";
        QTest::addRow("empty") << ""
                               << "";
        // "wort " has 5 characters, so 199 words take 995 characters while 200 would take 1000,
        // which is more than 998. The cut lines keep their closing blank, and the rest is 500 -
        // 199 - 199 = 102 words.
        QTest::addRow("2500 characters with blanks")
            << words.repeated(500) << words.repeated(199) + "\r\n" + words.repeated(199) + "\r\n" + words.repeated(102);
        // Without blanks the cuts fall hard at 998: 998 + 998 + 504 = 2500.
        QTest::addRow("2500 characters without blanks")
            << QString(2500, 'x') << QString(998, 'x') + "\r\n" + QString(998, 'x') + "\r\n" + QString(504, 'x');
        // A piece that starts with a dot after a cut begins a new line, so it is stuffed like any
        // other line.
        QTest::addRow("a cut piece starting with a dot") << QString(998, 'x') + ".y" << QString(998, 'x') + "\r\n..y";
        // The stuffed dot counts toward the limit. The first line ends after the blank at 991
        // characters, the next holds ".." and 996 y (998 bytes), and 1500 - 996 = 504 y remain.
        QTest::addRow("a long cut piece starting with a dot keeps the limit")
            << QString(990, 'x') + " ." + QString(1500, 'y')
            << QString(990, 'x') + " \r\n.." + QString(996, 'y') + "\r\n" + QString(504, 'y');
        QTest::addRow("998 characters stay one line") << QString(998, 'x') + "\r\nb" << QString(998, 'x') + "\r\nb";
        QTest::addRow("999 characters are cut") << "a\r\n" + QString(999, 'x') << "a\r\n" + QString(998, 'x') + "\r\nx";
        // Umlauts are sent as Latin-1, one byte each, so 999 of them are cut into 998 and 1.
        QTest::addRow("999 Latin-1 umlauts are cut")
            << QString(999, QChar(0xE4)) << QString(998, QChar(0xE4)) + "\r\n" + QChar(0xE4);
        // The euro sign is three bytes in UTF-8: 332 × 3 = 996 fits in 998, while 333 × 3 = 999
        // does not, so 600 signs are cut into 332 and 268.
        QTest::addRow("332 euro signs stay one line") << QString(332, QChar(0x20AC)) << QString(332, QChar(0x20AC));
        QTest::addRow("lone CR among CR LF") << "a\r\nb\rc\r\n"
                                             << "a\r\nb\r\nc\r\n";
        QTest::addRow("lone LF at the end") << "a\r\nb\n"
                                            << "a\r\nb\r\n";
        QTest::addRow("dot after an umlaut line") << "\u00e4\r\n.x"
                                                  << "\u00e4\r\n..x";
        QTest::addRow("UTF-8 lines are cut by their bytes")
            << QString(600, QChar(0x20AC)) << QString(332, QChar(0x20AC)) + "\r\n" + QString(268, QChar(0x20AC));
    }
    void messagePreparation()
    {
        QFETCH(QString, text);
        QFETCH(QString, prepared);
        clsSendMail session;
        session.setMessage(text);
        // Message() returns the prepared text, not the text that was set.
        QCOMPARE(session.Message(), prepared);
    }

    void contentType_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("type");
        // The type is chosen by extension, ignoring case, and only from the last part of the path,
        // whether the separator is a slash or a backslash. An unknown extension, no extension, or
        // a dot only in a folder name gives the default that was passed in.
        QTest::addRow("png") << "bild.png"
                             << "image/png";
        QTest::addRow("pdf in capitals") << "NACHRICHT.PDF"
                                         << "application/pdf";
        QTest::addRow("text") << "C:\\texte\\brief.txt"
                              << "text/plain";
        QTest::addRow("no extension") << "LIESMICH"
                                      << "application/octet-stream";
        QTest::addRow("unknown extension") << "daten.xyzzy"
                                           << "application/octet-stream";
        QTest::addRow("dot in a folder name only") << "ordner.png/datei"
                                                   << "application/octet-stream";
    }
    void contentType()
    {
        QFETCH(QString, file);
        QFETCH(QString, type);
        clsSendMail session;
        QCOMPARE(session.GetContentType(file, QStringLiteral("application/octet-stream")), type);
    }

    void attachmentsAreAnnounced()
    {
        clsSendMail session;
        basics(session);
        session.setAsHTML(true);
        session.setMessage(QStringLiteral("<img src=\"bild.png\">"));
        // Two files separated by ';': the first is linked from the img tag and the second is a
        // plain attachment.
        session.setAttachment(fileIn(QStringLiteral("bild.png")) + ';' + fileIn(QStringLiteral("daten.bin")));
        QSignalSpy status(&session, &clsSendMail::Status);
        compose(session);
        // Status is emitted once per file, the inline file before the attachment, and the two
        // texts differ for the two kinds.
        QCOMPARE(status.size(), 2);
        QCOMPARE(status[0].first().toString(), QStringLiteral("Sende eingebundene Datei: bild.png..."));
        QCOMPARE(status[1].first().toString(), QStringLiteral("Sende Anlage:  daten.bin..."));
    }

    void aRefusedPieceStopsTheComposition()
    {
        clsSendMail session;
        basics(session);
        session.setAttachment(fileIn(QStringLiteral("bild.png")));
        CaptureSink sink;
        // Two pieces are accepted and the third write is refused.
        sink.acceptPieces = 2;
        QSignalSpy failed(&session, &clsSendMail::SendFailed);
        // A refused write stops the composition: no further piece is written and the result is
        // false. SendFailed is not emitted for a refusal by the sink.
        QVERIFY(!session.WriteMessage(sink));
        QCOMPARE(sink.pieces, 2);
        QVERIFY(failed.isEmpty());
    }

    void anUnreadableAttachmentIsReported()
    {
        writeFile(QStringLiteral("weg.bin"), "bald weg");
        clsSendMail session;
        basics(session);
        session.setAttachment(fileIn(QStringLiteral("weg.bin")));
        // The file exists when it is set as the attachment but is gone by the time the message is
        // composed, so reading it is what fails.
        QVERIFY(QFile::remove(fileIn(QStringLiteral("weg.bin"))));
        QSignalSpy failed(&session, &clsSendMail::SendFailed);
        CaptureSink sink;
        QVERIFY(!session.WriteMessage(sink));
        // The failure is reported once, with a text that starts with the attachment's path. The
        // closing dot line is not written, so an incomplete message is never ended as if it were
        // whole.
        QCOMPARE(failed.size(), 1);
        QVERIFY(failed[0].first().toString().startsWith(QStringLiteral("Die Anlage ") + fileIn("weg.bin")));
        QVERIFY(!sink.data.endsWith(".\r\n"));
    }

    // Python's email package reads what we wrote: names, subject, text and every attachment.
    void independentParserReadsTheMessage_data()
    {
        QTest::addColumn<int>("encodeType");
        QTest::addRow("MIME") << 0;
        QTest::addRow("UUencode") << 1;
    }
    void independentParserReadsTheMessage()
    {
        QFETCH(int, encodeType);
        QStringList paths;
        QList<QByteArray> contents;
        // 0, 1 and 14 bytes are short files. 57 bytes fill exactly one 76-character base64 line
        // and 58 spill into a second; 11400 = 200 × 57 and 11401 sit on and just past a full line
        // as well. 5 << 20 = 5242880 bytes is a large file.
        for (qsizetype size : {0, 1, 14, 57, 58, 11400, 11401, 5 << 20}) {
            contents << randomBytes(size);
            paths << fileIn(QStringLiteral("zufall-%1.bin").arg(size));
            writeFile(QStringLiteral("zufall-%1.bin").arg(size), contents.last());
        }
        // Four repeats cut to 200 characters give a subject with umlauts, an en dash and euro
        // signs that needs several encoded words.
        const QString subject =
            QStringLiteral("Einladung für alle Mitglieder: Sommerfest – 5 € Eintritt, ").repeated(4).left(200);
        // The text holds a line of a lone dot that must be stuffed, a euro sign that forces UTF-8,
        // and a 1200-character line that must be cut.
        const QString text =
            QStringLiteral("Liebe Mitglieder,\r\n.\r\nwir grüßen euch. Preis: 5 €\r\n") + QString(1200, 'z');
        clsSendMail session;
        session.setEncodeType(encodeType);
        session.setFrom(QStringLiteral("absender@example.de"));
        session.setFromDisplayName(QStringLiteral("Jörg Müller"));
        session.setRecipient(QStringLiteral("a@example.de;b@example.de"));
        // The names pair by position at ';'. a gets a name with a comma and quotes, and b gets an
        // empty name, so the address stands in as its name, as the checks below confirm.
        session.setRecipientDisplayName(QStringLiteral("Ärger, \"Anna\";"));
        session.setCcRecipient(QStringLiteral("c@example.de"));
        // A Cc display name this long needs several encoded words in the header.
        session.setCcDisplayName(QStringLiteral("Zoë ÖÄÜ Straßenbahn-Betriebsgesellschaft mit beschränkter Haftung"));
        session.setSubject(subject);
        session.setMessage(text);
        session.setAttachment(paths.join(';'));
        const QByteArray data = compose(session);

        QByteArray reply;
        QCOMPARE(testing::runPython({testing::testsDir() + "/mail/parse_message.py"}, &reply, data), 0);
        const QJsonObject parsed = QJsonDocument::fromJson(reply).object();
        QCOMPARE(parsed["problems"].toArray(), QJsonArray());
        QCOMPARE(parsed["subject"].toString(), subject);
        QCOMPARE(parsed["from"][0]["name"].toString(), QStringLiteral("Jörg Müller"));
        QCOMPARE(parsed["to"][1]["name"].toString(), QStringLiteral("b@example.de"));
        QCOMPARE(parsed["to"][1]["address"].toString(), QStringLiteral("b@example.de"));
        // Python keeps the folding blank between two encoded words of a display name, which
        // RFC 2047 says to drop; the subject shows that the words themselves are right.
        QCOMPARE(parsed["cc"][0]["name"].toString().simplified(), session.CcDisplayName());
        // Only the MIME form is checked for defects, for the quoted name, for the charset and for
        // the body text. The text is compared after undoing the dot-stuffing, and only up to
        // blanks at its ends.
        if (encodeType == 0) {
            QCOMPARE(parsed["defects"].toArray(), QJsonArray());
            QCOMPARE(parsed["to"][0]["name"].toString(), QStringLiteral("Ärger, \"Anna\""));
            QCOMPARE(parsed["texts"][0]["charset"].toString(), QStringLiteral("utf-8"));
            const QString unstuffed = session.Message().replace("\r\n..", "\r\n.");
            QCOMPARE(parsed["texts"][0]["text"].toString().trimmed(), unstuffed.trimmed());
        }
        const QJsonArray attachments = parsed["attachments"].toArray();
        QCOMPARE(attachments.size(), contents.size());
        for (qsizetype i = 0; i < contents.size(); ++i) {
            // Every attachment must come back under its file name without folders, with the same
            // size and the same SHA-256. In the MIME form it must also carry the generic type that
            // .bin gets.
            QCOMPARE(attachments[i]["name"].toString(), paths[i].section('/', -1));
            QCOMPARE(attachments[i]["size"].toInt(), contents[i].size());
            QCOMPARE(attachments[i]["sha256"].toString(),
                     QString::fromLatin1(QCryptographicHash::hash(contents[i], QCryptographicHash::Sha256).toHex()));
            if (encodeType == 0)
                QCOMPARE(attachments[i]["type"].toString(), QStringLiteral("application/octet-stream"));
        }
    }
};

BREVANTO_TEST_MAIN(tst_composition)
#include "tst_composition.moc"
