#include "mailing/OAuthAccount.h"

#include "crypto/KeptSecret.h"

namespace {

// In the keyring under this name; enciphered in this setting where there is no keyring.
const QString kRefreshSecret = QStringLiteral("OAuth2-Refresh-Token");
const QString kRefreshSetting = QStringLiteral("OAuthAnmeldung");

bool sameProvider(const OAuthProvider &a, const OAuthProvider &b)
{
    return a.kind == b.kind && a.authorizationUrl == b.authorizationUrl && a.tokenUrl == b.tokenUrl &&
           a.deviceUrl == b.deviceUrl && a.scope == b.scope && a.clientId == b.clientId;
}

} // namespace

OAuthAccount::OAuthAccount() : m_tokens(std::make_unique<OAuthTokens>(OAuthProvider{}))
{
    m_tokens->setRefreshTokenKeeper([this](const QString &token) { keepRefreshToken(token); });
}

void OAuthAccount::setProvider(const OAuthProvider &provider)
{
    if (sameProvider(provider, m_tokens->provider()))
        return;
    const QString refresh = m_tokens->refreshToken();
    m_tokens = std::make_unique<OAuthTokens>(provider);
    m_tokens->setTokens({}, refresh, 0);
    m_tokens->setRefreshTokenKeeper([this](const QString &token) { keepRefreshToken(token); });
}

QString OAuthAccount::takeGrant(const OAuthGrant &grant)
{
    m_keepError.clear();
    m_tokens->setTokens(grant.accessToken, grant.refreshToken, grant.expiresIn);
    return m_keepError;
}

QString OAuthAccount::loadKept()
{
    const KeptSecret::Loaded kept = KeptSecret::load(kRefreshSecret, kRefreshSetting);
    m_tokens->setRefreshTokenKeeper({});
    m_tokens->setTokens({}, kept.value, 0);
    m_tokens->setRefreshTokenKeeper([this](const QString &token) { keepRefreshToken(token); });
    return kept.error;
}

void OAuthAccount::keepRefreshToken(const QString &token)
{
    m_keepError = KeptSecret::save(kRefreshSecret, kRefreshSetting, token);
}
