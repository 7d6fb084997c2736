#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

TestEnvironment::TestEnvironment()
{
    const QString base = m_root.path();
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString folder = base + QLatin1Char('/') + QString::fromLatin1(name).toLower();
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(name, QFile::encodeName(folder));
    }
}

namespace testing {

QString testsDir()
{
    return QStringLiteral(BREVANTO_TESTS_DIR);
}

int runPython(const QStringList &arguments, QByteArray *output, const QByteArray &input, int timeoutMs)
{
    const QString python = QStringLiteral(BREVANTO_TEST_PYTHON);
    if (!QFile::exists(python))
        qFatal("Debian's %s is missing: the independent checks cannot run", qPrintable(python));
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(python, arguments);
    if (!process.waitForStarted())
        qFatal("cannot start %s", qPrintable(python));
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output)
        *output = process.readAllStandardOutput();
    const QByteArray errors = process.readAllStandardError();
    if (!errors.isEmpty())
        qWarning().noquote() << QString::fromUtf8(errors);
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace testing
