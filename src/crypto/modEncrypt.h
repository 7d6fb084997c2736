#pragma once

#include <QString>

// The cipher that protects the POP3 password in the settings store: each character of the
// password becomes two letters "a"-"p". A key of up to 10 characters runs the 80-bit form,
// a key of 11 to 16 characters the 128-bit form; a longer key is refused with a box.
namespace modEncrypt {

// The key is a setting so that it is not fixed in the program; the default keeps the values
// stored with it readable.
inline const QString kKeySetting = QStringLiteral("PasswortSchluessel");
inline const QString kDefaultKey = QStringLiteral("Brv#7q2Lxe");

// The key from the settings store, or the default.
QString PasswordKey();

QString Encrypt(const QString &text, const QString &key);
QString Decrypt(const QString &stored, const QString &key);

} // namespace modEncrypt
