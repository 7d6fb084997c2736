#include "platform/SettingsStore.h"

#include <QSettings>

namespace platform {
namespace {

QString keyPath(const QString &section, const QString &key)
{
    return section + QLatin1Char('/') + key;
}

// The store of the batch in progress, if any.
QSettings *batchStore = nullptr;

} // namespace

QString GetSetting(const QString &appName, const QString &section, const QString &key, const QString &defaultValue)
{
    QSettings store(kAppName, appName);
    const QVariant value = store.value(keyPath(section, key));
    return value.isValid() ? value.toString() : defaultValue;
}

void SaveSetting(const QString &appName, const QString &section, const QString &key, const QString &value)
{
    const QString path = keyPath(section, key);
    const auto save = [&](QSettings &store) {
        // Each change rewrites the whole store on the disk and waits for it.
        if (store.value(path) != QVariant(value))
            store.setValue(path, value);
    };
    if (batchStore && appName == batchStore->applicationName()) {
        save(*batchStore);
        return;
    }
    QSettings store(kAppName, appName);
    save(store);
}

void RemoveSetting(const QString &appName, const QString &section, const QString &key)
{
    const QString path = keyPath(section, key);
    if (batchStore && appName == batchStore->applicationName()) {
        batchStore->remove(path);
        return;
    }
    QSettings store(kAppName, appName);
    store.remove(path);
}

bool HasSetting(const QString &appName, const QString &section, const QString &key)
{
    QSettings store(kAppName, appName);
    return store.contains(keyPath(section, key));
}

SettingsBatch::SettingsBatch()
{
    if (!batchStore) {
        m_store = std::make_unique<QSettings>(kAppName, kAppName);
        batchStore = m_store.get();
    }
}

SettingsBatch::~SettingsBatch()
{
    if (m_store)
        batchStore = nullptr;
}

} // namespace platform
