#include "crypto/KeptSecret.h"

#include "crypto/modEncrypt.h"
#include "platform/SecretStore.h"
#include "platform/SettingsStore.h"

namespace KeptSecret {

using namespace platform;
namespace {

QString enciphered(const QString &settingName)
{
    return GetSetting(kAppName, kSection, settingName, QString());
}

void storeEnciphered(const QString &settingName, const QString &secret)
{
    SaveSetting(kAppName, kSection, settingName, modEncrypt::Encrypt(secret, modEncrypt::PasswordKey()));
}

} // namespace

Loaded load(const QString &key, const QString &settingName)
{
    const QString stored = enciphered(settingName);
    if (!SecretStore::available())
        return {modEncrypt::Decrypt(stored, modEncrypt::PasswordKey()), {}};
    if (!stored.isEmpty()) {
        const QString secret = modEncrypt::Decrypt(stored, modEncrypt::PasswordKey());
        const SecretStore::Result moved = SecretStore::write(key, secret);
        // The settings keep it until the keyring holds it.
        if (moved.status == SecretStore::Status::Ok)
            RemoveSetting(kAppName, kSection, settingName);
        return {secret, moved.status == SecretStore::Status::Ok ? QString() : moved.error};
    }
    const SecretStore::Result read = SecretStore::read(key);
    if (read.status == SecretStore::Status::Ok || read.status == SecretStore::Status::NotFound)
        return {read.value, {}};
    return {{}, read.error};
}

QString save(const QString &key, const QString &settingName, const QString &secret)
{
    if (!SecretStore::available()) {
        storeEnciphered(settingName, secret);
        return {};
    }
    const SecretStore::Result written = SecretStore::write(key, secret);
    if (written.status == SecretStore::Status::Ok) {
        RemoveSetting(kAppName, kSection, settingName);
        return {};
    }
    storeEnciphered(settingName, secret);
    return written.error;
}

} // namespace KeptSecret
