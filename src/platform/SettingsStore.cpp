#include "platform/SettingsStore.h"

#include <QSettings>

namespace platform {
namespace {

QString keyPath(const QString &section, const QString &key)
{
    return section + QLatin1Char('/') + key;
}

} // namespace

QString GetSetting(const QString &appName, const QString &section, const QString &key, const QString &defaultValue)
{
    QSettings store(kAppName, appName);
    const QVariant value = store.value(keyPath(section, key));
    return value.isValid() ? value.toString() : defaultValue;
}

void SaveSetting(const QString &appName, const QString &section, const QString &key, const QString &value)
{
    QSettings store(kAppName, appName);
    store.setValue(keyPath(section, key), value);
}

bool HasSetting(const QString &appName, const QString &section, const QString &key)
{
    QSettings store(kAppName, appName);
    return store.contains(keyPath(section, key));
}

} // namespace platform
