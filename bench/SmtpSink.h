/*
 * Runs smtp-sink as a child process on a loopback port for a benchmark to send to. start() picks
 * the port, launches the sink and waits for its greeting; port is meaningful only after it returns
 * true. cpuSeconds() reads the child's CPU use, and the destructor stops it.
 */
#pragma once

#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <unistd.h>

// smtp-sink in the foreground on a free loopback port, stopped by its PID when done.
class SmtpSink {
public:
    bool start()
    {
        // The probe borrows a free port from the system and closes, so the sink can bind it next.
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost))
            return false;
        port = probe.serverPort();
        probe.close();
        QStringList arguments{"-h", "sink.test", "-a", QStringLiteral("127.0.0.1:%1").arg(port), "256"};
        if (geteuid() == 0)
            arguments = QStringList{"-u", "nobody"} + arguments;
        m_process.start(QStringLiteral("/usr/sbin/smtp-sink"), arguments);
        if (!m_process.waitForStarted())
            return false;
        // Up to 100 tries of a 200 ms wait plus a 50 ms pause, about 25 s in all, until a 220
        // greeting shows the sink accepts.
        for (int i = 0; i < 100; ++i) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            if (socket.waitForReadyRead(200) && socket.readAll().startsWith("220"))
                return true;
            QThread::msleep(50);
        }
        return false;
    }
    ~SmtpSink()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished();
    }
    // CPU seconds the server has used so far.
    double cpuSeconds() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(m_process.processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return 0;
        // Splitting after the last ')' skips the command name, which may hold spaces; indexes 12
        // and 13 are then utime and stime in clock ticks.
        const QList<QByteArray> fields = stat.readAll().split(')').last().split(' ');
        return (fields.value(12).toDouble() + fields.value(13).toDouble()) / sysconf(_SC_CLK_TCK);
    }
    quint16 port = 0;

private:
    QProcess m_process;
};
