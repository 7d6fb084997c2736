#include "mailing/RecentLists.h"

#include "platform/SettingsStore.h"

#include <QComboBox>

namespace recipients {
namespace {

QString settingName(int number)
{
    return QStringLiteral("Empfangerliste_") + QString::number(number);
}

QString recentList(int number)
{
    return platform::GetSetting(platform::kAppName, platform::kSection, settingName(number));
}

} // namespace

void AddRecentList(const QString &path)
{
    QStringList paths{path};
    for (int number = 1; number <= kRecentListCount; ++number) {
        const QString older = recentList(number);
        if (!older.isEmpty() && !paths.contains(older))
            paths.append(older);
    }
    paths.resize(kRecentListCount);
    for (int number = 1; number <= kRecentListCount; ++number)
        platform::SaveSetting(platform::kAppName, platform::kSection, settingName(number), paths.at(number - 1));
}

void LoadRecentLists(QComboBox *combo)
{
    combo->clear();
    for (int number = 1; number <= kRecentListCount; ++number) {
        const QString path = recentList(number);
        // Stores written before paths were kept once may hold one twice.
        if (!path.isEmpty() && combo->findText(path) < 0)
            combo->addItem(path);
    }
    combo->setEnabled(combo->count() > 0);
    if (combo->count() > 0)
        combo->setCurrentIndex(0);
}

} // namespace recipients
