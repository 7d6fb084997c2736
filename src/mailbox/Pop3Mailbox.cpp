/*
 * Reads a POP3 mailbox through a CurlConnection set up with the POP3 protocol values. open() logs
 * in by sending NOOP. messageKeys() sends UIDL and remembers each key's message number in
 * m_numbers. fetch() looks up that number and requests it as the URL path. fetch() therefore
 * depends on the map from the last messageKeys() call, so keys must be listed before any message
 * is fetched.
 */
#include "Pop3Mailbox.h"

namespace {

// The values the connection works with, as POP3 spells them: its name, the plain and TLS URL
// schemes, the plain and TLS ports, and the CAPA and STLS commands.
const CurlConnection::Protocol kPop3{"POP3", "pop3", "pop3s", kDefaultPop3Port, 995, "CAPA", "STLS"};

} // namespace

Pop3Mailbox::Pop3Mailbox(const MailboxSettings &settings) : m_connection(kPop3, settings) {}

bool Pop3Mailbox::open()
{
    // Logs in; NOOP has a one-line reply.
    QByteArray body;
    return m_connection.request(QStringLiteral("/"), "NOOP", &body, nullptr, false);
}

QList<QByteArray> Pop3Mailbox::messageKeys()
{
    QByteArray body;
    // Cleared before the request, so a failed listing leaves no numbers from an older listing
    // behind.
    m_numbers.clear();
    if (!m_connection.request(QStringLiteral("/"), "UIDL", &body))
        return {};
    QList<QByteArray> keys;
    // Each UIDL line is "number key". For example, "3 abc" adds the key "abc" and maps it to "3".
    for (const QByteArray &line : body.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // Blank lines, such as the one after the final newline, are skipped. simplified() has
        // already removed any trailing carriage return from the fields.
        if (line.trimmed().isEmpty())
            continue;
        bool numeric = false;
        fields.first().toUInt(&numeric);
        // A single line without exactly two fields, or with a non-numeric first field, fails the
        // whole listing. The partial map is cleared, so fetch() then finds no key.
        if (fields.size() != 2 || !numeric) {
            m_connection.setError(QStringLiteral("Die Liste der Nachrichten vom POP3-Server ist nicht lesbar %1.")
                                      .arg(m_connection.serverName()));
            m_numbers.clear();
            return {};
        }
        keys.append(fields[1]);
        // A duplicate key appears twice in the returned list, but the map keeps only the number of
        // its last line.
        m_numbers.insert(fields[1], fields[0]);
    }
    return keys;
}

bool Pop3Mailbox::fetch(const QByteArray &key, QByteArray &message)
{
    // value() gives an empty array for a key that was not in the last listing.
    const QByteArray number = m_numbers.value(key);
    if (number.isEmpty()) {
        m_connection.setError(QStringLiteral("Die Nachricht „%1“ ist nicht in der Liste des POP3-Servers %2.")
                                  .arg(QString::fromLatin1(key), m_connection.serverName()));
        return false;
    }
    // The path "/3" with no custom command asks libcurl for message 3, and the whole message ends
    // up in `message`.
    return m_connection.request(QLatin1Char('/') + QString::fromLatin1(number), {}, &message);
}
