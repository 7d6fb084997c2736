// Mails over a link with 10 ms round trips: Postfix's smtp-sink behind a relay that holds every
// chunk for 5 ms in each direction. clsSendMail and Python's smtplib go through the same relay
// in the same rounds, taking turns at going first: 1,000 single mails, then 100 mails of 50
// blind copies each. clsSendMail goes twice: as a run sends, each mail's envelope with the end
// of the one before, and mail by mail as a single Send does, each envelope on its own.
#include "PairedRatios.h"
#include "SmtpSink.h"
#include "mail/clsSendMail.h"

#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <cstdio>

namespace {

constexpr int kSingleMails = 1000;
constexpr int kBatchMails = 100;
constexpr int kBlindCopies = 50;
constexpr int kDelayMs = 5;

QString messageText()
{
    QString text;
    while (text.size() < 1800)
        text += QStringLiteral("Dies ist eine Zeile des Rundbriefs mit etwas Text darin.\r\n");
    return text;
}

QStringList recipientsOf(int mail, bool batches)
{
    if (!batches)
        return {QStringLiteral("empfaenger%1@example.com").arg(mail)};
    QStringList addresses;
    for (int i = 0; i < kBlindCopies; ++i)
        addresses << QStringLiteral("empfaenger%1-%2@example.com").arg(mail).arg(i);
    return addresses;
}

MailRecipient recipientOf(int mail, bool batches)
{
    MailRecipient recipient;
    (batches ? recipient.bcc : recipient.to) = MailRecipient::addresses(recipientsOf(mail, batches));
    return recipient;
}

// Seconds for `mails` mails of one prepared mailing on one connection, or -1 on any failure.
// `ahead`: each mail names the one after it, as a run does.
double ownRun(quint16 port, int mails, bool batches, bool ahead)
{
    clsSendMail session;
    session.setSMTPHostValidation(0);
    session.setSMTPHost(QStringLiteral("127.0.0.1"));
    session.setSMTPPort(port);
    session.setFrom(QStringLiteral("absender@example.com"));
    session.setSubject(QStringLiteral("Rundbrief"));
    session.setMessage(messageText());
    int failures = 0, successes = 0;
    QObject::connect(&session, &clsSendMail::SendFailed, [&](const QString &why) {
        if (failures++ == 0)
            std::fprintf(stderr, "SendFailed: %s\n", qPrintable(why));
    });
    QObject::connect(&session, &clsSendMail::SendSuccesful, [&] { ++successes; });
    QElapsedTimer timer;
    timer.start();
    const PreparedMailing mailing = session.PrepareMailing();
    if (!session.Connect())
        return -1;
    MailRecipient recipient = recipientOf(0, batches);
    for (int i = 0; i < mails; ++i) {
        MailRecipient next = recipientOf(i + 1, batches);
        if (ahead && i + 1 < mails)
            session.setFollowingMail(mailing, next);
        session.Send(mailing, recipient);
        recipient = std::move(next);
    }
    session.Disconnect();
    const double seconds = timer.nsecsElapsed() / 1e9;
    return failures == 0 && successes == mails ? seconds : -1;
}

double smtplibRun(quint16 port, int mails, bool batches)
{
    const QString script = QStringLiteral(R"(
import smtplib, sys, time
port, count, copies = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
line = "Dies ist eine Zeile des Rundbriefs mit etwas Text darin.\r\n"
body = ("From: absender@example.com\r\nTo: x@example.com\r\nSubject: Rundbrief\r\n\r\n" + line * 32).encode()
start = time.perf_counter()
s = smtplib.SMTP("127.0.0.1", port)
s.ehlo("example.com")
for i in range(count):
    rcpts = ["empfaenger%d-%d@example.com" % (i, j) for j in range(copies)] if copies else ["empfaenger%d@example.com" % i]
    s.sendmail("absender@example.com", rcpts, body)
s.quit()
print(time.perf_counter() - start)
)");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {"-c", script, QString::number(port), QString::number(mails),
                                                      QString::number(batches ? kBlindCopies : 0)});
    if (!python.waitForFinished(900000) || python.exitCode() != 0) {
        std::fprintf(stderr, "smtplib run failed: %s\n", python.readAllStandardError().constData());
        return -1;
    }
    return python.readAllStandardOutput().trimmed().toDouble();
}

} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment environment; // private settings store and data folder
    QCoreApplication app(argc, argv);
    SmtpSink sink;
    if (!sink.start()) {
        std::fprintf(stderr, "smtp-sink (package postfix) could not be started\n");
        return 2;
    }
    QProcess relay;
    relay.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(BREVANTO_BENCH_DIR "/latency_relay.py"),
                                                     QString::number(sink.port), QString::number(kDelayMs)});
    if (!relay.waitForReadyRead(10000)) {
        std::fprintf(stderr, "the latency relay did not start: %s\n", relay.readAllStandardError().constData());
        return 2;
    }
    const auto port = quint16(relay.readLine().trimmed().toUInt());

    bool met = true;
    const struct {
        const char *what;
        int mails;
        bool batches;
        double overSmtplib;
        double overMailByMail;
    } runs[] = {{"single mails of about 2 KB", kSingleMails, false, 3.5, 1.8},
                {"mails of 50 blind copies each", kBatchMails, true, 10.0, 1.0}};
    // Each round runs every side, in an order that turns each round, and gives one ratio for
    // each pair.
    constexpr int kRounds = 3;
    for (const auto &run : runs) {
        bench::PairedRatios overSmtplib, overMailByMail;
        QList<double> aheadRates, mailByMailRates, peerRates;
        for (int round = 0; round < kRounds; ++round) {
            double seconds[3] = {-1, -1, -1}; // envelope ahead, mail by mail, smtplib
            for (int turn = 0; turn < 3; ++turn) {
                const int side = (round + turn) % 3;
                seconds[side] = side == 2 ? smtplibRun(port, run.mails, run.batches)
                                          : ownRun(port, run.mails, run.batches, side == 0);
            }
            if (seconds[0] <= 0 || seconds[1] <= 0 || seconds[2] <= 0)
                return 1;
            overSmtplib.add(seconds[2] / seconds[0]);
            overMailByMail.add(seconds[1] / seconds[0]);
            aheadRates << run.mails / seconds[0];
            mailByMailRates << run.mails / seconds[1];
            peerRates << run.mails / seconds[2];
        }
        std::printf("%d %s through a relay with 5 ms each way: clsSendMail %.1f mails/s with the next envelope "
                    "ahead, %.1f mails/s mail by mail, Python smtplib %.1f mails/s (medians)\n  ",
                    run.mails, run.what, bench::median(aheadRates), bench::median(mailByMailRates),
                    bench::median(peerRates));
        overSmtplib.print("ahead / smtplib");
        std::printf(" (target >= %.1f)\n  ", run.overSmtplib);
        overMailByMail.print("ahead / mail by mail");
        std::printf(" (target >= %.1f)\n", run.overMailByMail);
        std::fflush(stdout);
        met = met && overSmtplib.median() >= run.overSmtplib && overMailByMail.median() >= run.overMailByMail;
    }
    relay.closeWriteChannel();
    if (!relay.waitForFinished(5000))
        relay.kill();
    return met ? 0 : 1;
}
