#include "mail/OAuthTokens.h"

#include "mail/OAuthHttp.h"

#include <QUrlQuery>

#include <algorithm>

namespace {

// A token is renewed this long before it runs out, at most a minute, at least a quarter of its life.
qint64 renewalMarginMs(qint64 lifetimeMs)
{
    return std::min<qint64>(60 * 1000, lifetimeMs / 4);
}

} // namespace

OAuthTokens::OAuthTokens(OAuthProvider provider) : m_provider(std::move(provider))
{}

void OAuthTokens::setTokens(const QString &accessToken, const QString &refreshToken, int expiresInSeconds)
{
    m_accessToken = accessToken;
    // Without "expires_in" the server decides; the token counts as good for an hour.
    m_lifetimeMs = qint64(expiresInSeconds > 0 ? expiresInSeconds : 3600) * 1000;
    m_expiry = QDeadlineTimer(m_lifetimeMs);
    if (!refreshToken.isEmpty() && refreshToken != m_refreshToken) {
        m_refreshToken = refreshToken;
        if (m_keeper)
            m_keeper(refreshToken);
    }
}

bool OAuthTokens::expiresSoon() const
{
    return m_accessToken.isEmpty() || m_expiry.remainingTime() <= renewalMarginMs(m_lifetimeMs);
}

OAuthTokenSource::Token OAuthTokens::accessToken(bool renewNow)
{
    if (renewNow || expiresSoon())
        return renew();
    return {m_accessToken, {}, false};
}

OAuthTokenSource::Token OAuthTokens::renew()
{
    m_accessToken.clear();
    if (m_refreshToken.isEmpty())
        return {{}, QStringLiteral("Es liegt keine OAuth2-Anmeldung vor. Bitte melden Sie sich zuerst an."), true};
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
    form.addQueryItem(QStringLiteral("refresh_token"), m_refreshToken);
    form.addQueryItem(QStringLiteral("client_id"), m_provider.clientId.trimmed());
    if (!m_provider.scope.isEmpty())
        form.addQueryItem(QStringLiteral("scope"), m_provider.scope);
    const OAuthHttp::Answer answer = OAuthHttp::postForm(m_network, QUrl(m_provider.tokenUrl), form);
    const QString access = answer.json.value(QLatin1String("access_token")).toString();
    if (answer.httpStatus == 200 && !access.isEmpty()) {
        setTokens(access, answer.json.value(QLatin1String("refresh_token")).toString(),
                  answer.json.value(QLatin1String("expires_in")).toVariant().toInt());
        return {m_accessToken, {}, false};
    }
    if (!answer.networkError.isEmpty())
        return {
            {}, QStringLiteral("Das OAuth2-Zugangstoken konnte nicht erneuert werden. ") + answer.networkError, false};
    // A refresh token the provider no longer honours needs the user; anything else may pass later.
    const bool loginExpired = answer.json.value(QLatin1String("error")).toString() == QLatin1String("invalid_grant");
    return {{},
            QStringLiteral("Das OAuth2-Zugangstoken konnte nicht erneuert werden. ") +
                OAuthHttp::explainError(answer.json),
            loginExpired};
}
