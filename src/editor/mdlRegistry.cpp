#include "editor/mdlRegistry.h"

#include "platform/SettingsStore.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

namespace mdlRegistry {
namespace {

struct KnownBrowser {
    QString name;
    QStringList programs; // executables on the PATH, the usual one first
};

const QList<KnownBrowser> &knownBrowsers()
{
    static const QList<KnownBrowser> browsers = {
        {QStringLiteral("Firefox"), {QStringLiteral("firefox"), QStringLiteral("firefox-esr")}},
        {QStringLiteral("Chromium"), {QStringLiteral("chromium"), QStringLiteral("chromium-browser")}},
        {QStringLiteral("Google Chrome"), {QStringLiteral("google-chrome"), QStringLiteral("google-chrome-stable")}},
        {QStringLiteral("Epiphany"), {QStringLiteral("epiphany"), QStringLiteral("epiphany-browser")}},
        {QStringLiteral("Falkon"), {QStringLiteral("falkon")}},
        {QStringLiteral("Konqueror"), {QStringLiteral("konqueror")}},
    };
    return browsers;
}

constexpr int kVersionWaitMs = 3000;

// The first word of "--version"'s first line that starts with a digit, a remark in
// parentheses left out ("Mozilla Firefox 115.5.0esr" gives "115.5.0esr"); empty when the
// browser reports none in time.
QString reportedVersion(const QString &program)
{
    QProcess process;
    process.start(program, {QStringLiteral("--version")});
    if (!process.waitForFinished(kVersionWaitMs)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    static const QRegularExpression versionWord(QStringLiteral("(?:^|\\s)(\\d\\S*)"));
    const QString firstLine = QString::fromLocal8Bit(process.readAllStandardOutput()).section(u'\n', 0, 0);
    const QRegularExpressionMatch match = versionWord.match(CutAtParenthesis(firstLine));
    return match.hasMatch() ? match.captured(1) : QString();
}

QString findProgram(const KnownBrowser &browser)
{
    for (const QString &program : browser.programs) {
        const QString path = QStandardPaths::findExecutable(program);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

} // namespace

void DetectBrowsers(const std::function<void(const QString &caption)> &AddPreviewMenuItem)
{
    for (const KnownBrowser &browser : knownBrowsers()) {
        const QString path = findProgram(browser);
        if (path.isEmpty())
            continue;
        const QString version = reportedVersion(path);
        const QString caption = version.isEmpty() ? browser.name : browser.name + u' ' + CutVersion(version, 1);
        AddPreviewMenuItem(caption);
        platform::SaveSetting(platform::kAppName, kBrowsersGroup, caption, path);
    }
}

QString BrowserPath(const QString &caption)
{
    return platform::GetSetting(platform::kAppName, kBrowsersGroup, caption);
}

QString CutAtParenthesis(const QString &text)
{
    const qsizetype parenthesis = text.indexOf(u'(');
    return parenthesis < 0 ? text : text.left(parenthesis);
}

QString CutVersion(const QString &text, int digits)
{
    const qsizetype point = text.indexOf(u'.');
    return point < 0 ? text : text.left(point + 1 + digits);
}

} // namespace mdlRegistry
