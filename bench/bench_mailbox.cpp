// Reading the sender's mailbox over IMAP: 5,000 messages, 1,000 of them delivery reports, from a
// local Dovecot (the mail host of the tests, started and stopped here), over STARTTLS.
// ImapMailbox reading and classifying every message against Python imaplib only reading the
// same messages, in the same rounds.
//
// usage: bench_mailbox [MESSAGES] [REPORTS]
#include "PairedRatios.h"
#include "TestEnvironment.h"
#include "bounce/DeliveryReportReader.h"
#include "mailbox/ImapMailbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <cstdio>

namespace {

int kMessages = 5000;
int kReports = 1000;
const char *kUser = "absender-50@verein.example.com";

QString fixtureScript()
{
    return testing::testsDir() + QStringLiteral("/servers/fixture.py");
}

// A report as Postfix writes it, with the returned message's headers; the others are ordinary
// mail of a few kilobytes.
QByteArray message(int i, bool report)
{
    const QByteArray n = QByteArray::number(i);
    if (report)
        return "Return-Path: <>\r\nFrom: Mail Delivery System <MAILER-DAEMON@mx.example.org>\r\n"
               "Subject: Undelivered Mail Returned to Sender\r\nTo: absender-50@verein.example.com\r\n"
               "Auto-Submitted: auto-replied\r\nMIME-Version: 1.0\r\nMessage-Id: <report-" +
               n +
               "@mx.example.org>\r\n"
               "Content-Type: multipart/report; report-type=delivery-status; boundary=\"B" +
               n +
               "\"\r\n\r\n"
               "--B" +
               n +
               "\r\nContent-Type: text/plain\r\n\r\nThis is the mail system at host mx.example.org.\r\n\r\n"
               "<empfaenger" +
               n +
               "@example.org>: host mx.example.org said: 550 5.1.1 User unknown\r\n\r\n"
               "--B" +
               n +
               "\r\nContent-Type: message/delivery-status\r\n\r\nReporting-MTA: dns; mx.example.org\r\n\r\n"
               "Final-Recipient: rfc822; empfaenger" +
               n +
               "@example.org\r\nAction: failed\r\nStatus: 5.1.1\r\n"
               "Diagnostic-Code: smtp; 550 5.1.1 User unknown\r\n\r\n--B" +
               n +
               "\r\n"
               "Content-Type: text/rfc822-headers\r\n\r\nFrom: absender-50@verein.example.com\r\nTo: empfaenger" +
               n + "@example.org\r\nSubject: Rundbrief\r\nMessage-ID: <lauf-" + n +
               "@verein.example.com>\r\n"
               "X-Brevanto-Lauf: 1/" +
               n + "\r\n\r\n--B" + n + "--\r\n";
    QByteArray text = "From: Kunde " + n + " <kunde" + n +
                      "@example.org>\r\nTo: absender-50@verein.example.com\r\n"
                      "Subject: Anfrage " +
                      n + "\r\nMessage-ID: <anfrage-" + n + "@example.org>\r\n\r\n";
    const QByteArray line = "Dies ist eine Zeile einer gewoehnlichen Nachricht im Posteingang des Absenders.\r\n";
    for (int k = 0; k < 20 + i % 60; ++k)
        text += line;
    return text;
}

bool fill(const QString &state)
{
    QTemporaryDir dir;
    QStringList arguments{testing::testsDir() + QStringLiteral("/servers/mailhost.py"), QStringLiteral("drop"), state,
                          QLatin1String(kUser)};
    for (int i = 0; i < kMessages; ++i) {
        // Reports spread evenly among the other mail.
        const bool report = qint64(i) * kReports / kMessages != qint64(i + 1) * kReports / kMessages;
        QFile file(dir.filePath(QStringLiteral("%1.eml").arg(i, 5, 10, QLatin1Char('0'))));
        if (!file.open(QIODevice::WriteOnly) || file.write(message(i, report)) < 0)
            return false;
        arguments << file.fileName();
    }
    return testing::runPython(arguments, nullptr, {}, 600000) == 0;
}

struct Run {
    double seconds = -1;
    qint64 bytes = 0;
    int reports = 0;
};

Run ownRun(const QJsonObject &host)
{
    MailboxSettings settings;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = host["imap"].toInt();
    settings.user = QLatin1String(kUser);
    settings.password = host["password"].toString();
    settings.extraCaCertificates = QSslCertificate::fromPath(host["cert"].toString());
    QElapsedTimer timer;
    timer.start();
    ImapMailbox mailbox(settings);
    Run run;
    if (!mailbox.open()) {
        std::fprintf(stderr, "%s\n", qPrintable(mailbox.errorText()));
        return run;
    }
    const QList<QByteArray> keys = mailbox.messageKeys();
    if (keys.size() != kMessages) {
        std::fprintf(stderr, "listed %lld messages, not %d: %s\n", static_cast<long long>(keys.size()), kMessages,
                     qPrintable(mailbox.errorText()));
        return run;
    }
    QByteArray message;
    for (const QByteArray &key : keys) {
        if (!mailbox.fetch(key, message)) {
            std::fprintf(stderr, "%s\n", qPrintable(mailbox.errorText()));
            return run;
        }
        if (readDeliveryReport(message).kind == DeliveryReport::Kind::Report)
            ++run.reports;
        run.bytes += message.size();
    }
    run.seconds = timer.nsecsElapsed() / 1e9;
    if (run.reports != kReports) {
        std::fprintf(stderr, "classified %d messages as delivery reports, not %d\n", run.reports, kReports);
        run.seconds = -1;
    }
    return run;
}

Run peerRun(const QJsonObject &host)
{
    const QString script = QStringLiteral(R"py(
import imaplib, ssl, sys, time
port, user, password, cafile = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
start = time.perf_counter()
imap = imaplib.IMAP4("127.0.0.1", port)
imap.starttls(ssl.create_default_context(cafile=cafile))
imap.login(user, password)
imap.select("INBOX")
typ, data = imap.uid("FETCH", "1:*", "(UID)")
uids = [line.split(b"UID ")[1].rstrip(b")") for line in data]
total = 0
for uid in uids:
    typ, data = imap.uid("FETCH", uid, "BODY.PEEK[]")
    total += len(data[0][1])
imap.logout()
print(time.perf_counter() - start, total, len(uids))
)py");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {"-c", script, QString::number(host["imap"].toInt()), QLatin1String(kUser),
                  host["password"].toString(), host["cert"].toString()});
    Run run;
    if (!python.waitForFinished(600000) || python.exitCode() != 0) {
        std::fprintf(stderr, "imaplib run failed: %s\n", python.readAllStandardError().constData());
        return run;
    }
    const QList<QByteArray> figures = python.readAllStandardOutput().trimmed().split(' ');
    if (figures.value(2).toInt() != kMessages) {
        std::fprintf(stderr, "imaplib listed %s messages\n", figures.value(2).constData());
        return run;
    }
    run.seconds = figures.value(0).toDouble();
    run.bytes = figures.value(1).toLongLong();
    return run;
}

} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment environment; // private settings store and data folder
    QCoreApplication app(argc, argv);
    if (argc > 1)
        kMessages = std::max(10, std::atoi(argv[1]));
    kReports = argc > 2 ? std::clamp(std::atoi(argv[2]), 0, kMessages) : kMessages / 5;

    QTemporaryDir state;
    // Postfix and Dovecot work in it as users of their own.
    QFile::setPermissions(state.path(), QFile::permissions(state.path()) | QFileDevice::ExeGroup |
                                            QFileDevice::ReadGroup | QFileDevice::ExeOther | QFileDevice::ReadOther);
    if (testing::runPython({fixtureScript(), "start", "mailhost", state.path()}) != 0) {
        std::fprintf(stderr, "the mail host (Postfix, Dovecot) could not be started\n");
        return 2;
    }
    int result = 1;
    QFile info(state.filePath(QStringLiteral("mailhost.json")));
    const QJsonObject host =
        info.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(info.readAll()).object() : QJsonObject();
    if (!host.isEmpty() && fill(state.path())) {
        // Both sides in the same rounds, taking turns at going first; one ratio per round.
        constexpr int kRounds = 5;
        bench::PairedRatios ratios;
        QList<double> own, peer;
        result = 0;
        for (int round = 0; round < kRounds && result == 0; ++round) {
            Run ours, theirs;
            if (round % 2 == 0) {
                ours = ownRun(host);
                theirs = peerRun(host);
            } else {
                theirs = peerRun(host);
                ours = ownRun(host);
            }
            if (ours.seconds < 0 || theirs.seconds < 0 || ours.bytes != theirs.bytes) {
                std::fprintf(stderr, "a run failed or the two sides read different bytes (%lld, %lld)\n",
                             static_cast<long long>(ours.bytes), static_cast<long long>(theirs.bytes));
                result = 1;
                break;
            }
            own << ours.seconds;
            peer << theirs.seconds;
            ratios.add(theirs.seconds / ours.seconds);
        }
        if (result == 0) {
            std::printf("%d messages (%d delivery reports) read over IMAP with STARTTLS from a local Dovecot: "
                        "ImapMailbox with classifying %.2f s, Python imaplib reading only %.2f s (medians; guard for "
                        "reading and classifying: under 10 s)\n",
                        kMessages, kReports, bench::median(own), bench::median(peer));
            ratios.print("imaplib time / ImapMailbox time");
            std::printf("\n");
        }
    } else {
        std::fprintf(stderr, "the mailbox could not be filled\n");
    }
    testing::runPython({fixtureScript(), "stop", "mailhost", state.path()});
    return result;
}
