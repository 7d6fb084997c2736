#include "ImapMailbox.h"

#include "ImapReplies.h"

namespace {

const CurlConnection::Protocol kImap{"IMAP", "imap", "imaps", kDefaultImapPort, kImplicitTlsImapPort, "CAPABILITY",
                                     "STARTTLS"};
const QString kInbox = QStringLiteral("/INBOX");
// Messages per listing, MOVE or COPY command. libcurl refuses a reply of many lines (Debian's
// 7.88 already at about 150 short ones: it counts them against its 300 KB limit for headers);
// small parts keep every reply far below that, at one round trip per part.
constexpr qsizetype kMessagesPerCommand = 40;

bool isUid(const QByteArray &key)
{
    if (key.isEmpty() || key.size() > 10)
        return false;
    for (char c : key)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

ImapMailbox::ImapMailbox(const MailboxSettings &settings) : m_connection(kImap, settings) {}

bool ImapMailbox::command(const QByteArray &text, QByteArray *lines)
{
    // Commands go to the server's root: libcurl selects the INBOX for a mailbox URL on its own.
    QByteArray untagged;
    return m_connection.request(QStringLiteral("/"), text, lines ? lines : &untagged);
}

bool ImapMailbox::fail(const QString &text)
{
    m_connection.setError(text + QLatin1Char(' ') + m_connection.serverName());
    return false;
}

bool ImapMailbox::open()
{
    return selectReadOnly();
}

bool ImapMailbox::selectReadOnly(QByteArray *lines)
{
    // A request naming the INBOX makes libcurl log in and select it for writing, once per
    // connection; EXAMINE then selects it again read-only, and libcurl, which keeps it as
    // selected, fetches from it without selecting anew. A new connection undoes that.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QByteArray untagged;
        if (!m_connection.request(kInbox, "NOOP", &untagged) || !command("EXAMINE INBOX", lines))
            return false;
        m_readOnly = !m_connection.madeNewConnection();
        if (m_readOnly)
            return true;
    }
    return fail(QStringLiteral("Die Verbindung zum IMAP-Server bricht immer wieder ab"));
}

QList<QByteArray> ImapMailbox::messageKeys()
{
    QByteArray lines;
    if (!selectReadOnly(&lines))
        return {};
    const qint64 count = ImapReplies::existing(lines);
    if (count < 0) {
        fail(QStringLiteral("Die Anzahl der Nachrichten im Posteingang des IMAP-Servers ist nicht lesbar"));
        return {};
    }
    QList<QByteArray> keys;
    m_unread.clear();
    for (qint64 first = 1; first <= count; first += kMessagesPerCommand) {
        const qint64 last = qMin(count, first + kMessagesPerCommand - 1);
        if (!command("FETCH " + QByteArray::number(first) + ':' + QByteArray::number(last) + " (UID FLAGS)", &lines))
            return {};
        for (const ImapReplies::Listed &message : ImapReplies::fetchedMessages(lines)) {
            keys.append(message.uid);
            if (!message.seen)
                m_unread.insert(message.uid);
        }
    }
    return keys;
}

bool ImapMailbox::fetch(const QByteArray &key, QByteArray &message)
{
    message.clear();
    if (!isUid(key))
        return fail(QStringLiteral("Ungültige Nachrichtennummer „%1“ für den IMAP-Server").arg(QString::fromLatin1(key)));
    if (!m_readOnly && !selectReadOnly())
        return false;
    if (!m_connection.request(kInbox + QStringLiteral(";UID=") + QString::fromLatin1(key), {}, &message)) {
        message.clear();
        return false;
    }
    if (m_connection.madeNewConnection()) {
        // libcurl had to connect anew and selected the INBOX for writing: the message is marked
        // read now, and was not before.
        m_readOnly = false;
        if (m_unread.contains(key) && !command("UID STORE " + key + " -FLAGS.SILENT (\\Seen)")) {
            message.clear();
            return false;
        }
    }
    return true;
}

bool ImapMailbox::serverFolderName(const QString &folder, QByteArray &name)
{
    // Names beyond ASCII would need IMAP's modified UTF-7; the folders used here need none.
    for (QChar c : folder)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e || c == QLatin1Char('%') || c == QLatin1Char('*'))
            return fail(QStringLiteral("Der Ordnername „%1“ ist für den IMAP-Server ungültig").arg(folder));
    if (folder.isEmpty())
        return fail(QStringLiteral("Kein Ordnername für den IMAP-Server"));
    QByteArray lines;
    if (!command("LIST \"\" \"\"", &lines))
        return false;
    const QByteArray delimiter = ImapReplies::hierarchyDelimiter(lines);
    name = folder.toLatin1();
    if (!delimiter.isEmpty())
        name.replace('/', delimiter);
    return true;
}

bool ImapMailbox::ensureFolder(const QByteArray &name)
{
    QByteArray lines;
    if (!command("LIST \"\" " + ImapReplies::quoted(name), &lines))
        return false;
    if (ImapReplies::listsMailbox(lines))
        return true;
    // Subscribed too, so that the user's mail program shows the new folder.
    return command("CREATE " + ImapReplies::quoted(name)) && command("SUBSCRIBE " + ImapReplies::quoted(name));
}

bool ImapMailbox::moveTo(const QList<QByteArray> &keys, const QString &folder)
{
    for (const QByteArray &key : keys)
        if (!isUid(key))
            return fail(QStringLiteral("Ungültige Nachrichtennummer „%1“ für den IMAP-Server").arg(QString::fromLatin1(key)));
    QByteArray name;
    if (keys.isEmpty())
        return true;
    if (!serverFolderName(folder, name) || !ensureFolder(name))
        return false;
    // Moving needs the INBOX selected for writing.
    QByteArray lines;
    m_readOnly = false;
    if (!command("SELECT INBOX") || !command("CAPABILITY", &lines))
        return false;
    const QList<QByteArray> offered = ImapReplies::capabilities(lines);
    const QByteArray target = ImapReplies::quoted(name);
    for (qsizetype first = 0; first < keys.size(); first += kMessagesPerCommand) {
        const QByteArray set = keys.mid(first, kMessagesPerCommand).join(',');
        if (offered.contains("MOVE")) {
            if (!command("UID MOVE " + set + ' ' + target))
                return false;
        } else if (!command("UID COPY " + set + ' ' + target)) {
            return false;
        } else if (offered.contains("UIDPLUS")) {
            if (!command("UID STORE " + set + " +FLAGS.SILENT (\\Deleted)") || !command("UID EXPUNGE " + set))
                return false;
        }
    }
    return true;
}
