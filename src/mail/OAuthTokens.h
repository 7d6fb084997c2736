#pragma once

#include "mail/OAuthProvider.h"
#include "mail/OAuthTokenSource.h"

#include <QDeadlineTimer>
#include <QNetworkAccessManager>

#include <functional>

// The tokens of one OAuth2 login: the short-lived access token, renewed with the refresh
// token before it runs out and when a server refuses it.
class OAuthTokens : public OAuthTokenSource {
public:
    explicit OAuthTokens(OAuthProvider provider);

    const OAuthProvider &provider() const { return m_provider; }
    // The tokens a login or a renewal brought; an empty refresh token keeps the one held.
    void setTokens(const QString &accessToken, const QString &refreshToken, int expiresInSeconds);
    QString refreshToken() const { return m_refreshToken; }
    // Called with each new refresh token (providers may rotate it), so it can be kept.
    void setRefreshTokenKeeper(std::function<void(const QString &)> keeper) { m_keeper = std::move(keeper); }

    Token accessToken(bool renew) override;
    bool expiresSoon() const override;

private:
    Token renew();

    OAuthProvider m_provider;
    QNetworkAccessManager m_network;
    QString m_accessToken;
    QString m_refreshToken;
    QDeadlineTimer m_expiry;
    qint64 m_lifetimeMs = 0;
    std::function<void(const QString &)> m_keeper;
};
