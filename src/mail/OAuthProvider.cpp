#include "mail/OAuthProvider.h"

#include <QStringList>
#include <QUrl>

OAuthProvider OAuthProvider::preset(Kind kind)
{
    OAuthProvider provider;
    provider.kind = kind;
    if (kind == Kind::Microsoft) {
        const QString base = QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/");
        provider.authorizationUrl = base + QStringLiteral("authorize");
        provider.tokenUrl = base + QStringLiteral("token");
        provider.deviceUrl = base + QStringLiteral("devicecode");
        provider.scope = QStringLiteral("https://outlook.office.com/SMTP.Send offline_access");
    } else if (kind == Kind::Google) {
        provider.authorizationUrl = QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth");
        provider.tokenUrl = QStringLiteral("https://oauth2.googleapis.com/token");
        provider.scope = QStringLiteral("https://mail.google.com/");
    }
    return provider;
}

QString OAuthProvider::helpText(Kind kind)
{
    switch (kind) {
    case Kind::Microsoft:
        return QStringLiteral(
            "Registrieren Sie Brevanto einmal als eigene App im Microsoft Entra Admin Center "
            "(entra.microsoft.com, „App-Registrierungen“): Plattform „Mobile und Desktopanwendungen“ mit der "
            "Umleitungs-URI http://localhost, „Öffentliche Clientflows zulassen“ für die Anmeldung mit Code, "
            "API-Berechtigung SMTP.Send. Tragen Sie die Anwendungs-ID (Client-ID) hier ein. "
            "Server: smtp.office365.com:587, Benutzername: Ihre E-Mail-Adresse.");
    case Kind::Google:
        return QStringLiteral(
            "Legen Sie in der Google Cloud Console (console.cloud.google.com, „APIs & Dienste“ → "
            "„Anmeldedaten“) eine OAuth-Client-ID vom Typ „Desktop-App“ an und tragen Sie sie hier ein. "
            "Server: smtp.gmail.com:587, Benutzername: Ihre E-Mail-Adresse.");
    case Kind::Other:
        return QStringLiteral(
            "Tragen Sie die Client-ID Ihrer App-Registrierung beim Anbieter sowie dessen Adressen für "
            "Autorisierung, Token und (falls angeboten) Geräte-Anmeldung und den Bereich (Scope) ein.");
    case Kind::Password:
        break;
    }
    return {};
}

QString OAuthProvider::missing() const
{
    QStringList fields;
    if (clientId.trimmed().isEmpty())
        fields << QStringLiteral("Client-ID");
    if (!QUrl(tokenUrl, QUrl::StrictMode).isValid() || tokenUrl.trimmed().isEmpty())
        fields << QStringLiteral("Token-Adresse");
    if (authorizationUrl.trimmed().isEmpty() && deviceUrl.trimmed().isEmpty())
        fields << QStringLiteral("Autorisierungs- oder Geräte-Adresse");
    if (fields.isEmpty())
        return {};
    return QStringLiteral("Für die Anmeldung mit OAuth2 fehlt: ") + fields.join(QStringLiteral(", ")) +
           QLatin1Char('.');
}
