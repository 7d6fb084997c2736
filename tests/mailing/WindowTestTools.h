#pragma once

#include "platform/SettingsStore.h"

#include <QApplication>
#include <QSettings>
#include <QTimer>
#include <QWidget>
#include <functional>

// Small tools the main-window tests share.
namespace windowtest {

inline void clearStore()
{
    QSettings(platform::kAppName, platform::kAppName).clear();
}

inline QString stored(const QString &name)
{
    return platform::GetSetting(platform::kAppName, platform::kSection, name, QStringLiteral("<missing>"));
}

inline void store(const QString &name, const QString &value)
{
    platform::SaveSetting(platform::kAppName, platform::kSection, name, value);
}

// Hands the next modal window to `answer` once it shows (nullptr when none appeared), and
// closes it afterwards if `answer` did not, so a failed check never leaves a test waiting.
inline void whenModalShows(std::function<void(QWidget *)> answer, int delayMs = 0)
{
    QTimer::singleShot(delayMs, qApp, [answer] {
        QWidget *modal = QApplication::activeModalWidget();
        answer(modal);
        if (modal && modal->isVisible())
            modal->close();
    });
}

} // namespace windowtest
