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
    for (int number = 1; number < kRecentListCount; ++number)
        paths.append(recentList(number));
    for (int number = 1; number <= kRecentListCount; ++number)
        platform::SaveSetting(platform::kAppName, platform::kSection, settingName(number), paths.at(number - 1));
}

void LoadRecentLists(QComboBox *combo)
{
    for (int number = 1; number <= kRecentListCount; ++number) {
        const QString path = recentList(number);
        if (!path.isEmpty())
            combo->addItem(path);
    }
    if (combo->count() == 0)
        return;
    combo->setEnabled(true);
    combo->setCurrentIndex(0);
}

} // namespace recipients
