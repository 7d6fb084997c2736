#pragma once

#include <QString>
#include <memory>

class Mailbox;
class OAuthTokenSource;
class ServerPage;

// The sender's own mailbox as the SMTP/POP3 page names it: the IMAP server when one is
// entered, else the POP3 server, with the page's user name and password or the OAuth2 login.
namespace MailboxChoice {

// Nothing, with `error` set (German), when no mailbox server is entered.
std::unique_ptr<Mailbox> forSender(const ServerPage &server, OAuthTokenSource *tokens, QString &error);

} // namespace MailboxChoice
