#pragma once

#include "TestEnvironment.h"
#include "run/RunDescription.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// The mailing-run test server (servers/run_server.py) for one test: started on a free
// loopback port, stopped by its PID when the test is done. Its log says what it did.
class RunServer {
public:
    // Empty when the server could not be started; the reason is in error().
    bool start(const QStringList &options = {})
    {
        m_process.setProgram(QStringLiteral(BREVANTO_TEST_PYTHON));
        m_process.setArguments(QStringList{testing::testsDir() + QStringLiteral("/servers/run_server.py"), logPath()} +
                               options);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(10000)) {
            m_error = QStringLiteral("python3 with aiosmtpd could not be started: ") + m_process.errorString();
            return false;
        }
        while (m_process.waitForReadyRead(10000)) {
            const QByteArray line = m_process.readLine().trimmed();
            if (line.startsWith("PORT ")) {
                port = line.mid(5).toInt();
                return true;
            }
        }
        m_error = QStringLiteral("the run test server did not start (python3-aiosmtpd missing?)");
        return false;
    }
    ~RunServer()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished();
    }
    QString error() const { return m_error; }
    QString logPath() const { return m_folder.filePath(QStringLiteral("server.log")); }

    // The lines of the log that begin with the word, without it.
    QStringList events(const QString &word) const
    {
        QFile file(logPath());
        QStringList found;
        if (!file.open(QIODevice::ReadOnly))
            return found;
        const QString prefix = word + QLatin1Char(' ');
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QString text = QString::fromUtf8(line);
            if (text.startsWith(prefix))
                found << text.mid(prefix.size());
        }
        return found;
    }
    // Every address a delivered mail went to, in the order received.
    QStringList delivered() const
    {
        QStringList addresses;
        for (const QString &mail : events(QStringLiteral("delivered")))
            addresses << mail.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        return addresses;
    }

    int port = 0;

private:
    QTemporaryDir m_folder;
    QProcess m_process;
    QString m_error;
};

// Addresses r0@example.de, r1@example.de, …
inline QStringList numbered(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("r%1@example.de").arg(i);
    return list;
}

// A plain run to the server at `port` on loopback, one mail per recipient or in batches.
inline RunDescription describe(int port, const QStringList &recipients, int batch = 0)
{
    RunDescription d;
    d.recipients = recipients;
    d.bccBatch = batch;
    d.subject = QStringLiteral("Rundbrief");
    d.message = QStringLiteral("Hallo,\r\nein Rundbrief.\r\n");
    d.from = QStringLiteral("absender@example.de");
    d.fromName = QStringLiteral("Versand");
    d.smtpHost = QStringLiteral("127.0.0.1");
    d.smtpPort = port;
    return d;
}

// A thousand recipients: every 50th from the 8th refused for good, every 100th from the 26th
// refused for now once, by their addresses on the run server.
inline QStringList thousandRecipients()
{
    QStringList list;
    for (int i = 0; i < 1000; ++i) {
        if (i % 50 == 7)
            list << QStringLiteral("reject550-%1@example.de").arg(i);
        else if (i % 100 == 25)
            list << QStringLiteral("tempfail451-%1@example.de").arg(i);
        else
            list << QStringLiteral("r%1@example.de").arg(i);
    }
    return list;
}
