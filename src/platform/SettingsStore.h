#pragma once

#include <QString>

// The per-user settings store: text values by application, section and name.
namespace platform {

inline const QString kAppName = QStringLiteral("Brevanto");
inline const QString kSection = QStringLiteral("Einstellungen");

QString GetSetting(const QString &appName, const QString &section, const QString &key,
                   const QString &defaultValue = QString());
void SaveSetting(const QString &appName, const QString &section, const QString &key, const QString &value);
bool HasSetting(const QString &appName, const QString &section, const QString &key);

} // namespace platform
