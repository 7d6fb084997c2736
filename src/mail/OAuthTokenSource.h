#pragma once

#include <QString>

// Where the mail session gets the access tokens for an OAuth2 login (SASL OAUTHBEARER or
// XOAUTH2) instead of a password.
class OAuthTokenSource {
public:
    struct Token {
        QString accessToken;
        // German; set when no token could be had.
        QString error;
        // The provider no longer honours the login (a revoked or expired refresh token):
        // only a new login by the user helps, no retry.
        bool loginExpired = false;
    };

    virtual ~OAuthTokenSource() = default;
    // A valid access token, renewed first when it runs out soon or when `renew` is set
    // (the server refused the one it had).
    virtual Token accessToken(bool renew) = 0;
    // Whether the token in use runs out soon: a connection logged in with it should log in
    // again before the next mail.
    virtual bool expiresSoon() const = 0;
};
