#pragma once

#include "mail/MessageSink.h"

#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <ctime>
#include <sys/resource.h>

namespace bench {

// Writes `megabytes` of random data in 1 MB pieces, so creating it costs no memory.
// A benchmark without its input cannot measure anything: failing stops the process.
inline void writeRandomFile(const QString &path, int megabytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    QList<quint32> words(1 << 18);
    for (int i = 0; i < megabytes; ++i) {
        QRandomGenerator::global()->fillRange(words.data(), words.size());
        if (file.write(reinterpret_cast<const char *>(words.constData()), words.size() * 4) != words.size() * 4)
            qFatal("cannot write %s", qPrintable(path));
    }
}

// The process's peak resident memory so far, in megabytes.
inline double peakMemoryMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// The addresses of a run's list, made before anything is measured: a run has them at hand.
inline QStringList recipients(int count)
{
    QStringList list;
    list.reserve(count);
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("empfaenger%1@example.com").arg(i);
    return list;
}

// CPU time of this thread: the client's own share, however busy the rest of the machine is.
inline double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

// A sink that only counts what a composition writes to it.
class CountingSink : public MessageSink {
public:
    bool write(const QByteArray &bytes) override
    {
        total += bytes.size();
        return true;
    }
    qint64 total = 0;
};

} // namespace bench
