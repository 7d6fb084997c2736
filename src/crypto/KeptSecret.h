#pragma once

#include <QString>

// A secret of the program (a password, a refresh token) kept in the desktop keyring, or,
// where there is none, enciphered in the settings store under its setting name as before.
// A secret found enciphered while a keyring works is moved into the keyring once and
// removed from the settings.
namespace KeptSecret {

struct Loaded {
    QString value;
    QString error; // German; the keyring could not be read or written
};

Loaded load(const QString &key, const QString &settingName);
// Returns the German reason when the keyring refused it; the secret then stays enciphered
// in the settings, so nothing is lost.
QString save(const QString &key, const QString &settingName, const QString &secret);

// Shown where secrets are entered while no keyring is available.
inline const QString kNoKeyringNotice =
    QStringLiteral("Kein Schlüsselbund des Desktops verfügbar: Kennwörter und Anmeldungen werden wie bisher "
                   "verschlüsselt in den Einstellungen gespeichert.");

} // namespace KeptSecret
