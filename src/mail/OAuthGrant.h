#pragma once

#include <QString>

// What a login brought: the tokens, or the German reason why there are none.
struct OAuthGrant {
    QString accessToken;
    QString refreshToken;
    int expiresIn = 0; // seconds
    QString error;

    bool ok() const { return error.isEmpty() && !accessToken.isEmpty(); }
};
