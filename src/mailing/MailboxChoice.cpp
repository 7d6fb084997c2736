/*
 * Builds the sender's mailbox from the server page. The IMAP server is used when one is entered,
 * otherwise the POP3 server. The address is parsed into host and port. The page's user name is
 * added, together with either an OAuth access token from the token source or the page's password.
 * Every failure returns null with a German text in `error`.
 */
#include "mailing/MailboxChoice.h"

#include "mail/OAuthTokenSource.h"
#include "mail/ServerAddress.h"
#include "mailbox/ImapMailbox.h"
#include "mailbox/Pop3Mailbox.h"
#include "mailing/ServerPage.h"

#include <QLineEdit>

namespace MailboxChoice {

std::unique_ptr<Mailbox> forSender(const ServerPage &server, OAuthTokenSource *tokens, QString &error)
{
    const QString imap = server.txtIMAPServer()->text().trimmed();
    const QString pop3 = server.txtPOPServer()->text().trimmed();
    if (imap.isEmpty() && pop3.isEmpty()) {
        error = QStringLiteral("Es ist weder ein IMAP- noch ein POP3-Server eingetragen (Seite „SMTP / POP3“): Über "
                               "einen von beiden liest Brevanto das Postfach des Absenders.");
        return nullptr;
    }
    // An IMAP entry wins whenever both are filled. The error text names whichever one was parsed.
    const ServerAddress address = ServerAddress::parse(imap.isEmpty() ? pop3 : imap);
    if (!address.valid || address.host.isEmpty()) {
        error = QStringLiteral("Der %1-Server „%2“ ist keine gültige Angabe.")
                    .arg(imap.isEmpty() ? QStringLiteral("POP3") : QStringLiteral("IMAP"), imap.isEmpty() ? pop3 : imap);
        return nullptr;
    }
    MailboxSettings settings;
    settings.host = address.host;
    settings.port = address.port;
    settings.user = server.txtUserName()->text().trimmed();
    if (tokens) {
        // A non-empty error from the token source ends the attempt with that text, and no mailbox
        // is built.
        const OAuthTokenSource::Token token = tokens->accessToken(false);
        if (!token.error.isEmpty()) {
            error = token.error;
            return nullptr;
        }
        settings.accessToken = token.accessToken;
    } else {
        // The password is taken untrimmed, unlike the server and user fields.
        settings.password = server.txtPassword()->text();
    }
    if (imap.isEmpty())
        return std::make_unique<Pop3Mailbox>(settings);
    return std::make_unique<ImapMailbox>(settings);
}

} // namespace MailboxChoice
