// Composes a message with a 200 MB attachment into a sink that only counts, and shows that the
// attachment is streamed: peak memory may grow by less than 64 MB over composing without it.
// (Serial mail, composed the way a run does it, is measured by bench_personalization.)
#include "BenchFile.h"
#include "mail/clsSendMail.h"

#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kMegabytes = 200;
constexpr double kAllowedGrowthMB = 64;

qint64 compose(const QString &attachment, int encodeType)
{
    clsSendMail session;
    session.setEncodeType(encodeType);
    session.setFrom(QStringLiteral("absender@example.de"));
    session.setRecipient(QStringLiteral("empfaenger@example.de"));
    session.setSubject(QStringLiteral("Rundschreiben"));
    session.setMessage(QStringLiteral("Liebe Mitglieder,\r\nanbei die Unterlagen.\r\n").repeated(100));
    session.setAttachment(attachment);
    bench::CountingSink sink;
    if (!session.WriteMessage(sink))
        qFatal("the composition failed");
    return sink.total;
}

} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment environment; // private settings store and data folder
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("attachment.bin"));
    bench::writeRandomFile(path, kMegabytes);

    compose(QString(), 0);
    const double withoutAttachment = bench::peakMemoryMB();
    bool ok = true;
    for (const auto &[encodeType, name] : {std::pair{0, "MIME/base64"}, std::pair{1, "UUencode"}}) {
        QElapsedTimer timer;
        timer.start();
        const qint64 bytes = compose(path, encodeType);
        const double seconds = timer.nsecsElapsed() / 1e9;
        const double growth = bench::peakMemoryMB() - withoutAttachment;
        ok = ok && growth < kAllowedGrowthMB;
        std::printf("%s: %d MB attachment composed in %.2f s = %.0f MB/s of attachment (%.0f MB written); "
                    "peak memory %.1f MB, %.1f MB above the message without attachment (limit %.0f MB)\n",
                    name, kMegabytes, seconds, kMegabytes / seconds, bytes / 1048576.0, bench::peakMemoryMB(), growth,
                    kAllowedGrowthMB);
    }
    return ok ? 0 : 1;
}
