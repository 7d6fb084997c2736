#pragma once

#include <QString>

// Where an OAuth2 login goes: the provider's endpoints, the scope the mail needs and the
// client ID of the user's own app registration (a public client: no secret).
struct OAuthProvider {
    // The login choices, also the stored value "Anmeldung".
    enum class Kind { Password = 0, Microsoft = 1, Google = 2, Other = 3 };

    Kind kind = Kind::Password;
    QString authorizationUrl;
    QString tokenUrl;
    QString deviceUrl; // empty: the provider has no device flow
    QString scope;
    QString clientId;

    // The endpoints and scope of Microsoft and Google; for the other kinds, empty fields.
    static OAuthProvider preset(Kind kind);
    // Text that tells where to register the app, German.
    static QString helpText(Kind kind);
    // What is missing before a login can start, German; empty when nothing is.
    QString missing() const;
};
