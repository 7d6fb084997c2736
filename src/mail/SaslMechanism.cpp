#include "mail/SaslMechanism.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace SaslMechanism {

QByteArray name(Mechanism mechanism)
{
    switch (mechanism) {
    case Mechanism::OAuthBearer:
        return "OAUTHBEARER";
    case Mechanism::XOAuth2:
        return "XOAUTH2";
    case Mechanism::None:
        break;
    }
    return {};
}

namespace {

// In the GS2 header "," and "=" of the authorization identity are escaped (RFC 5801).
QByteArray gs2Name(const QString &user)
{
    return user.toUtf8().replace("=", "=3D").replace(",", "=2C");
}

// Neither a CR nor an LF nor the separator may reach the server from a setting.
QByteArray clean(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    bytes.removeIf([](char c) { return c == '\r' || c == '\n' || c == '\x01'; });
    return bytes;
}

} // namespace

QByteArray initialResponse(Mechanism mechanism, const QString &user, const QString &accessToken, const QString &host,
                           int port)
{
    QByteArray response;
    if (mechanism == Mechanism::OAuthBearer) {
        response = "n,a=" + gs2Name(clean(user)) + ",\x01host=" + clean(host) + "\x01port=" + QByteArray::number(port) +
                   "\x01";
    } else if (mechanism == Mechanism::XOAuth2) {
        response = "user=" + clean(user) + "\x01";
    } else {
        return {};
    }
    response += "auth=Bearer " + clean(accessToken) + "\x01\x01";
    return response.toBase64();
}

QByteArray errorChallengeAnswer(Mechanism mechanism)
{
    // OAUTHBEARER ends the exchange with a lone %x01; XOAUTH2 with an empty response.
    return mechanism == Mechanism::OAuthBearer ? QByteArray("\x01").toBase64() : QByteArray();
}

bool ErrorChallenge::tokenRefused() const
{
    return !readable || status == QLatin1String("401") || status == QLatin1String("invalid_token");
}

ErrorChallenge readErrorChallenge(const QByteArray &base64)
{
    ErrorChallenge challenge;
    const QByteArray json = QByteArray::fromBase64(base64.trimmed());
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return challenge;
    const QJsonObject object = document.object();
    challenge.readable = true;
    challenge.status = object.value(QLatin1String("status")).toVariant().toString();
    challenge.scope = object.value(QLatin1String("scope")).toString();
    challenge.schemes = object.value(QLatin1String("schemes")).toString();
    return challenge;
}

QString explain(const ErrorChallenge &challenge, const QString &finalReply)
{
    QString text = QStringLiteral("Der Server hat die Anmeldung mit OAuth2 abgelehnt.");
    if (challenge.readable) {
        QStringList details;
        if (!challenge.status.isEmpty())
            details << QStringLiteral("Status %1").arg(challenge.status);
        if (!challenge.scope.isEmpty())
            details << QStringLiteral("verlangter Bereich (Scope): %1").arg(challenge.scope);
        if (!challenge.schemes.isEmpty())
            details << QStringLiteral("Verfahren: %1").arg(challenge.schemes);
        if (challenge.status == QLatin1String("401") || challenge.status == QLatin1String("invalid_token"))
            text += QStringLiteral(" Das Zugangstoken ist abgelaufen oder ungültig.");
        else if (challenge.status == QLatin1String("403") || challenge.status == QLatin1String("insufficient_scope"))
            text += QStringLiteral(" Die Anmeldung erlaubt das Versenden von E-Mails nicht; bitte mit dem "
                                   "richtigen Bereich (Scope) erneut anmelden.");
        if (!details.isEmpty())
            text += QStringLiteral(" (") + details.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    const QString reply = finalReply.trimmed();
    if (!reply.isEmpty())
        text += QStringLiteral(" Antwort des Servers: ") + reply;
    return text;
}

} // namespace SaslMechanism
