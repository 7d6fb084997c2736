#pragma once

#include "mail/OAuthGrant.h"
#include "mail/OAuthProvider.h"

#include <QUrl>

#include <functional>

// The login in the browser: authorization code with PKCE (RFC 7636), the redirect taken by a
// listener on the loopback address. Returns when the provider sent the user back, refused,
// or the time ran out; the program stays responsive meanwhile.
namespace OAuthCodeFlow {

// Opens the provider's page for the user; false when no browser could be started.
using Browser = std::function<bool(const QUrl &)>;

// Given the function that cancels the login in progress, once the browser is open.
using Started = std::function<void(const std::function<void()> &cancel)>;

OAuthGrant login(const OAuthProvider &provider, const Browser &openBrowser, int timeoutSeconds = 300,
                 const Started &started = {});

// A PKCE pair: the verifier kept back, and its S256 challenge sent with the authorization.
struct Pkce {
    QByteArray verifier;
    QByteArray challenge;
    static Pkce make();
};

} // namespace OAuthCodeFlow
