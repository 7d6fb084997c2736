/*
 * Helpers for the SMTP session tests. EventRecorder turns a session's signals into an ordered text
 * log. configureSession points a session at a local test server under a sender domain unique to
 * the test. Spool polls the JSON records and message files that the test server writes to its
 * folder, and composedAsReceived renders a message into memory and undoes its transmission
 * framing. The spool readers match records by the token's domain, so they only find sessions that
 * configureSession set up with the same token.
 */
#include "MailTestSupport.h"

#include "mail/MessageSink.h"

#include <QDir>
#include <QJsonArray>

#include <QJsonDocument>
#include <QTest>
#include <algorithm>
#include <functional>

EventRecorder::EventRecorder(clsSendMail &session)
{
    // Each signal adds one entry in arrival order; the prefixes are what failures and progress
    // strip back off.
    connect(&session, &clsSendMail::Status, this, [this](const QString &text) { events << "Status: " + text; });
    connect(&session, &clsSendMail::Progress, this,
            [this](int percent) { events << QStringLiteral("Progress: %1").arg(percent); });
    connect(&session, &clsSendMail::SendSuccesful, this, [this] { events << QStringLiteral("SendSuccesful"); });
    connect(&session, &clsSendMail::SendFailed, this, [this](const QString &text) { events << "SendFailed: " + text; });
}

QStringList EventRecorder::failures() const
{
    QStringList result;
    for (const QString &event : events)
        if (event.startsWith(QLatin1String("SendFailed: ")))
            result << event.mid(12);
    return result;
}

QList<int> EventRecorder::progress() const
{
    QList<int> result;
    for (const QString &event : events)
        if (event.startsWith(QLatin1String("Progress: ")))
            result << event.mid(10).toInt();
    return result;
}

void configureSession(clsSendMail &session, int port, const QString &token)
{
    session.setSMTPHostValidation(0);
    session.setEmailAddressValidation(0);
    session.setSMTPHost(QStringLiteral("127.0.0.1"));
    session.setSMTPPort(port);
    session.setFrom(QStringLiteral("sender@%1.test").arg(token));
    session.setRecipient(QStringLiteral("to@example.test"));
    session.setSubject(QStringLiteral("Test %1").arg(token));
    // The body has a line holding only a dot, so the message needs dot-stuffing on the way to the
    // server.
    session.setMessage(QStringLiteral("Hallo,\r\ndies ist ein Test.\r\n.\r\nEnde"));
    session.setConnectTimeout(5);
    session.setMessageTimeout(5);
}

namespace {

QList<QJsonObject> waitForRecords(const QString &folder, const QString &prefix, int expected,
                                  const std::function<bool(const QJsonObject &)> &matches)
{
    QList<QJsonObject> found;
    // Polls up to 50 rounds of 100 ms, about five seconds, and rereads every file each round,
    // since the server may still be writing. After a timeout it returns whatever was found, which
    // may be fewer than expected.
    for (int round = 0; round < 50; ++round) {
        found.clear();
        QStringList files = QDir(folder).entryList({prefix + QLatin1String("*.json")}, QDir::Files);
        // Files are sorted by the number after the last '-' and before the first '.', so
        // "session-2.json" comes before "session-10.json", which plain string order would reverse.
        std::sort(files.begin(), files.end(), [](const QString &a, const QString &b) {
            const auto number = [](const QString &name) {
                return name.section(QLatin1Char('-'), -1).section('.', 0, 0).toInt();
            };
            return number(a) < number(b);
        });
        for (const QString &file : files) {
            QFile f(folder + QLatin1Char('/') + file);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            QJsonObject record = QJsonDocument::fromJson(f.readAll()).object();
            // The file path is kept so rawMessage can find the message file beside the record.
            record[QStringLiteral("file")] = f.fileName();
            if (matches(record))
                found << record;
        }
        if (found.size() >= expected)
            break;
        QTest::qWait(100);
    }
    return found;
}

} // namespace

QList<QJsonObject> Spool::sessionRecords(const QString &token, int expected) const
{
    // The recorded lines keep their CRLF, so the domain is matched together with it; for example,
    // token "abc" must end a HELO or EHLO line as "abc.test\r\n".
    const QString domain = token + QLatin1String(".test\r\n");
    return waitForRecords(m_folder, QStringLiteral("session-"), expected, [&](const QJsonObject &r) {
        const QJsonArray lines = r[QStringLiteral("lines")].toArray();
        return std::any_of(lines.begin(), lines.end(), [&](const QJsonValue &line) {
            const QString text = line.toString();
            return (text.startsWith(QLatin1String("EHLO ")) || text.startsWith(QLatin1String("HELO "))) &&
                   text.endsWith(domain);
        });
    });
}

QList<QStringList> Spool::sessions(const QString &token, int expected) const
{
    QList<QStringList> result;
    for (const QJsonObject &record : sessionRecords(token, expected)) {
        QStringList lines;
        for (const QJsonValue &line : record[QStringLiteral("lines")].toArray())
            lines << line.toString().chopped(2);
        result << lines;
    }
    return result;
}

QList<QJsonObject> Spool::messages(const QString &token, int expected) const
{
    const QString sender = QStringLiteral("sender@%1.test").arg(token);
    return waitForRecords(m_folder, QString(), expected,
                          [&](const QJsonObject &r) { return r[QStringLiteral("mail_from")].toString() == sender; });
}

QByteArray Spool::rawMessage(const QJsonObject &message) const
{
    // chopped(5) removes ".json", so ".../7.json" becomes ".../7.eml". An unreadable file gives an
    // empty array.
    QFile file(message[QStringLiteral("file")].toString().chopped(5) + QLatin1String(".eml"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

namespace {
class BufferSink : public MessageSink {
public:
    QByteArray bytes;
    // Accepts every piece and never fails, so a failed render can only come from WriteMessage
    // itself.
    bool write(const QByteArray &piece) override
    {
        bytes += piece;
        return true;
    }
};
} // namespace

QByteArray composedAsReceived(clsSendMail &session)
{
    BufferSink sink;
    if (!session.WriteMessage(sink))
        return {};
    // The Message-ID is removed first; a mail without a well-formed one gets a marker text that
    // fails any exact comparison.
    QByteArray data = withoutMessageId(sink.bytes);
    if (!data.endsWith("\r\n.\r\n"))
        return {};
    // Removing the last three bytes drops the ".\r\n" of the end marker but keeps the CRLF ending
    // the last real line.
    data.chop(3);
    QByteArray unstuffed;
    // Each piece after a '\n' is the start of a line. A leading dot added by stuffing is removed,
    // so "..x" becomes ".x".
    for (const QByteArray &line : data.split('\n')) {
        unstuffed += line.startsWith('.') ? line.mid(1) : line;
        unstuffed += '\n';
    }
    // The text ends in "\r\n", so the last piece is empty, and the '\n' appended after it is one
    // too many.
    unstuffed.chop(1);
    return unstuffed;
}
