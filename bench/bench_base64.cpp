// Encodes a 200 MB file with EncodeBase64Bytes in the session's 11400-byte chunks and compares
// the throughput with coreutils' `base64 -w 76` on the same file, both writing to /dev/null,
// in rounds that time both, taking turns on who goes first; the median of the rounds' ratios
// counts.
#include "BenchFile.h"
#include "PairedRatios.h"
#include "mail/SendMailEncoders.h"

#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kMegabytes = 200;
constexpr int kRounds = 5;

double ownSeconds(const QString &path)
{
    QFile input(path);
    QFile output(QProcess::nullDevice());
    if (!input.open(QIODevice::ReadOnly) || !output.open(QIODevice::WriteOnly))
        qFatal("cannot open the benchmark files");
    QByteArray chunk(11400, Qt::Uninitialized);
    QElapsedTimer timer;
    timer.start();
    for (qint64 count; (count = input.read(chunk.data(), chunk.size())) > 0;)
        output.write(SendMailEncoders::EncodeBase64Bytes(QByteArrayView(chunk.constData(), count)));
    return timer.nsecsElapsed() / 1e9;
}

double coreutilsSeconds(const QString &path)
{
    QProcess base64;
    base64.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    base64.start(QStringLiteral("base64"), {QStringLiteral("-w"), QStringLiteral("76"), path});
    if (!base64.waitForFinished(-1) || base64.exitCode() != 0)
        qFatal("coreutils base64 did not run");
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment environment; // private settings store and data folder
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("attachment.bin"));
    bench::writeRandomFile(path, kMegabytes);
    QList<double> own, peer;
    bench::PairedRatios ratios;
    for (int round = 0; round < kRounds; ++round) {
        double ownTime, peerTime;
        if (round % 2 == 0) {
            ownTime = ownSeconds(path);
            peerTime = coreutilsSeconds(path);
        } else {
            peerTime = coreutilsSeconds(path);
            ownTime = ownSeconds(path);
        }
        own << ownTime;
        peer << peerTime;
        ratios.add(peerTime / ownTime);
    }
    const double ratio = ratios.median();
    std::printf("base64 of %d MB, %d rounds: EncodeBase64Bytes median %.0f MB/s, coreutils base64 -w 76 median %.0f "
                "MB/s, ratio median %.2f (rounds %.2f to %.2f; target >= 1.0)\n",
                kMegabytes, kRounds, kMegabytes / bench::median(own), kMegabytes / bench::median(peer), ratio,
                ratios.lowest(), ratios.highest());
    return ratio >= 1.0 ? 0 : 1;
}
