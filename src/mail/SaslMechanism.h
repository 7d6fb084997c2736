#pragma once

#include <QByteArray>
#include <QString>

// The SASL mechanisms of an OAuth2 login: OAUTHBEARER (RFC 7628) and Google's and Microsoft's
// XOAUTH2. Both send the token in the first response; a refusal comes as a "334" (SMTP) or
// "+ " (POP3) challenge with base64 JSON, answered by a fixed line before the final failure.
namespace SaslMechanism {

enum class Mechanism { None, OAuthBearer, XOAuth2 };

QByteArray name(Mechanism mechanism);
// The initial client response, base64 without line breaks.
QByteArray initialResponse(Mechanism mechanism, const QString &user, const QString &accessToken, const QString &host,
                           int port);
// What the client answers to an error challenge, base64 (possibly empty).
QByteArray errorChallengeAnswer(Mechanism mechanism);

// The JSON of an error challenge.
struct ErrorChallenge {
    QString status; // "401", "400", "invalid_token" …
    QString scope;  // the scope the server wanted
    QString schemes;
    bool readable = false;
    // The access token itself is what the server refused (expired or unknown): a renewed one may pass.
    bool tokenRefused() const;
};
ErrorChallenge readErrorChallenge(const QByteArray &base64);
// German explanation with the server's own reason: the challenge and its final reply.
QString explain(const ErrorChallenge &challenge, const QString &finalReply);

} // namespace SaslMechanism
