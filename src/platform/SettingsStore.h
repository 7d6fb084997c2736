#pragma once

#include <QString>

#include <memory>

class QSettings;

// The per-user settings store: text values by application, section and name.
namespace platform {

inline const QString kAppName = QStringLiteral("Brevanto");
inline const QString kSection = QStringLiteral("Einstellungen");

QString GetSetting(const QString &appName, const QString &section, const QString &key,
                   const QString &defaultValue = QString());
void SaveSetting(const QString &appName, const QString &section, const QString &key, const QString &value);
void RemoveSetting(const QString &appName, const QString &section, const QString &key);
bool HasSetting(const QString &appName, const QString &section, const QString &key);

// While one exists, the program's settings saved meanwhile reach the disk together when it
// ends, instead of each rewriting the store on its own.
class SettingsBatch {
public:
    SettingsBatch();
    ~SettingsBatch();
    SettingsBatch(const SettingsBatch &) = delete;
    SettingsBatch &operator=(const SettingsBatch &) = delete;

private:
    std::unique_ptr<QSettings> m_store;
};

} // namespace platform
