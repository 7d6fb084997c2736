#pragma once

#include "mail/OAuthGrant.h"
#include "mail/OAuthProvider.h"
#include "mail/OAuthTokens.h"

#include <memory>

// The user's OAuth2 login: the provider as chosen on the SMTP/POP3 page and the tokens of the
// last login, the refresh token kept in the keyring (or enciphered where there is none).
class OAuthAccount {
public:
    OAuthAccount();

    const OAuthProvider &provider() const { return m_tokens->provider(); }
    // Another provider or client ID: the tokens go along and are renewed for it when used.
    void setProvider(const OAuthProvider &provider);
    bool loggedIn() const { return !m_tokens->refreshToken().isEmpty(); }
    // The tokens of a login; the refresh token is kept. Returns the keyring's German complaint, if any.
    QString takeGrant(const OAuthGrant &grant);
    // The refresh token kept from an earlier login; returns the keyring's German complaint, if any.
    QString loadKept();
    OAuthTokens *tokens() { return m_tokens.get(); }

private:
    void keepRefreshToken(const QString &token);

    std::unique_ptr<OAuthTokens> m_tokens;
    QString m_keepError;
};
