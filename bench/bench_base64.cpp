// Encodes a 200 MB file with EncodeBase64Bytes in the session's 11400-byte chunks and compares
// the throughput with coreutils' `base64 -w 76` on the same file, both writing to /dev/null.
#include "BenchFile.h"
#include "mail/SendMailEncoders.h"

#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kMegabytes = 200;
constexpr int kRounds = 3;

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
    double own = 1e9, peer = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        own = std::min(own, ownSeconds(path));
        peer = std::min(peer, coreutilsSeconds(path));
    }
    const double ratio = peer / own;
    std::printf("base64 of %d MB (best of %d): EncodeBase64Bytes %.0f MB/s, coreutils base64 -w 76 %.0f MB/s, "
                "ratio %.2f (target >= 1.0)\n",
                kMegabytes, kRounds, kMegabytes / own, kMegabytes / peer, ratio);
    return ratio >= 1.0 ? 0 : 1;
}
