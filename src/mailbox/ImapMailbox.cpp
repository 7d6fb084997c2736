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
    // Logs in and selects the INBOX.
    QByteArray untagged;
    return m_connection.request(kInbox, "NOOP", &untagged);
}

QList<QByteArray> ImapMailbox::messageKeys()
{
    // Selecting again gives the current count.
    QByteArray lines;
    if (!command("SELECT INBOX", &lines))
        return {};
    const qint64 count = ImapReplies::existing(lines);
    if (count < 0) {
        fail(QStringLiteral("Die Anzahl der Nachrichten im Posteingang des IMAP-Servers ist nicht lesbar"));
        return {};
    }
    QList<QByteArray> keys;
    m_unread.clear();
    m_listed.clear();
    for (qint64 first = 1; first <= count; first += kMessagesPerCommand) {
        const qint64 last = qMin(count, first + kMessagesPerCommand - 1);
        if (!command("FETCH " + QByteArray::number(first) + ':' + QByteArray::number(last) + " (UID FLAGS)", &lines))
            return {};
        for (const ImapReplies::Listed &message : ImapReplies::fetchedMessages(lines)) {
            keys.append(message.uid);
            m_listed.insert(message.uid);
            if (!message.seen)
                m_unread.insert(message.uid);
        }
    }
    return keys;
}

bool ImapMailbox::isUnread(const QByteArray &uid, bool &unread)
{
    if (m_listed.contains(uid)) {
        unread = m_unread.contains(uid);
        return true;
    }
    QByteArray lines;
    if (!command("UID FETCH " + uid + " (FLAGS)", &lines))
        return false;
    const QList<ImapReplies::Listed> found = ImapReplies::fetchedMessages(lines);
    unread = !found.isEmpty() && !found.first().seen;
    return true;
}

bool ImapMailbox::fetch(const QByteArray &key, QByteArray &message)
{
    message.clear();
    if (!isUid(key))
        return fail(QStringLiteral("Ungültige Nachrichtennummer „%1“ für den IMAP-Server").arg(QString::fromLatin1(key)));
    bool unread = false;
    if (!isUnread(key, unread))
        return false;
    if (!m_connection.request(kInbox + QStringLiteral(";UID=") + QString::fromLatin1(key), {}, &message)) {
        message.clear();
        return false;
    }
    if (unread && !command("UID STORE " + key + " -FLAGS.SILENT (\\Seen)")) {
        message.clear();
        return false;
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
    // The INBOX selected again: a connection libcurl had to make anew has nothing selected.
    QByteArray lines;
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
