#include "files/modGetTempFile.h"

#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>

namespace modGetTempFile {
namespace {

constexpr int kAttempts = 100;

QString trimmedBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == u' ')
        ++begin;
    while (end > begin && text[end - 1] == u' ')
        --end;
    return text.mid(begin, end - begin);
}

void reportFailure(int number, const QString &description)
{
    const QStringList lines = {
        QStringLiteral("Unexpected Error Returned"),
        QStringLiteral("At   modGetTempFile  fnGetTempPath"),
        QStringLiteral("Nmbr ") + QString::number(number),
        QStringLiteral("Desc ") + description,
        QStringLiteral("Srce ") + platform::kAppTitle,
        QStringLiteral("Time ") + platform::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
        QStringLiteral("Path ") + platform::ProgramFolder(),
    };
    platform::showMessageBox(lines.join(u'\n'), QStringLiteral("You have a Problem!"), platform::BoxIcon::Error);
}

} // namespace

QString fnGetTempPath(const QString &prefix, const QString &folder)
{
    const QString namePrefix = trimmedBlanks(prefix);
    QString directory = trimmedBlanks(folder);
    if (directory.size() < 2)
        directory = QDir::tempPath();
    if (!directory.endsWith(u'/'))
        directory += u'/';

    // The file is created with O_EXCL: a name another process took in the meantime is
    // never handed out, the next number is tried instead.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const QString unique =
            QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        const QString path = directory + namePrefix + unique.toUpper() + QStringLiteral(".tmp");
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return QFileInfo(path).absoluteFilePath();
        const int number = errno;
        if (number != EEXIST) {
            reportFailure(number, file.errorString());
            return {};
        }
    }
    reportFailure(EEXIST, QStringLiteral("Kein freier Name für eine temporäre Datei in %1").arg(directory));
    return {};
}

} // namespace modGetTempFile
