#include "ImapMailbox.h"

#include "ImapReplies.h"

namespace {

const CurlConnection::Protocol kImap{"IMAP", "imap", "imaps", kDefaultImapPort, kImplicitTlsImapPort, "CAPABILITY",
                                     "STARTTLS"};
const QString kInbox = QStringLiteral("/INBOX");
// UIDs per MOVE/COPY command, so that no command line grows without bound.
constexpr qsizetype kUidsPerCommand = 500;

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
    QByteArray body;
    return m_connection.request(kInbox, text, &body, lines);
}

bool ImapMailbox::fail(const QString &text)
{
    m_connection.setError(text + QLatin1Char(' ') + m_connection.serverName());
    return false;
}

bool ImapMailbox::open()
{
    // Logs in and selects the INBOX.
    return command("NOOP");
}

QList<QByteArray> ImapMailbox::messageKeys()
{
    // One short reply line per message: a SEARCH reply would be one line of any length.
    QByteArray lines;
    if (!command("UID FETCH 1:* (UID)", &lines))
        return {};
    return ImapReplies::fetchedUids(lines);
}

bool ImapMailbox::fetch(const QByteArray &key, QByteArray &message)
{
    if (!isUid(key))
        return fail(QStringLiteral("Ungültige Nachrichtennummer „%1“ für den IMAP-Server").arg(QString::fromLatin1(key)));
    QByteArray lines;
    if (!command("UID FETCH " + key + " BODY.PEEK[]", &lines))
        return false;
    switch (ImapReplies::messageOfUid(lines, key, message)) {
    case ImapReplies::Literal::Found:
        return true;
    case ImapReplies::Literal::Missing:
        return fail(QStringLiteral("Die Nachricht %1 ist nicht mehr im Posteingang des IMAP-Servers")
                        .arg(QString::fromLatin1(key)));
    case ImapReplies::Literal::Damaged:
        break;
    }
    return fail(QStringLiteral("Die Nachricht %1 kam unvollständig oder unlesbar vom IMAP-Server")
                    .arg(QString::fromLatin1(key)));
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
    QByteArray lines;
    if (!command("CAPABILITY", &lines))
        return false;
    const QList<QByteArray> offered = ImapReplies::capabilities(lines);
    const QByteArray target = ImapReplies::quoted(name);
    for (qsizetype first = 0; first < keys.size(); first += kUidsPerCommand) {
        const QByteArray set = keys.mid(first, kUidsPerCommand).join(',');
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
