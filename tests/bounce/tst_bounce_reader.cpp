/*
 * Tests readDeliveryReport, which turns the raw bytes of a mailbox message into a DeliveryReport.
 * The report holds a kind (report, automatic reply or unrelated), the returned mail's Message-ID
 * and run header, the failed recipients with action, status, bounce class and diagnostic, the
 * report's own Message-ID and date, and a damage note. Sample messages come from a reports folder
 * under the tests directory, and each is also fed with CR LF line ends. Built-in mails cover
 * header-only variants, a forwarded copy, headerless and empty input, and returned mails over ten
 * megabytes. Every prefix of three reports cut before the closing boundary must read as damaged.
 */
#include "TestMain.h"
#include "bounce/DeliveryReportReader.h"

#include <QFile>
#include <thread>

namespace {

// A missing or unreadable file yields an empty array. Callers that check isEmpty then fail the
// test instead of reading an empty message.
QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(BREVANTO_TESTS_DIR "/bounce/reports/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray withCrLf(QByteArray text)
{
    // Folding CR LF to LF first keeps existing pairs from becoming CR CR LF. For example,
    // "a\r\nb\n" becomes "a\nb\n" and then "a\r\nb\r\n".
    return text.replace("\r\n", "\n").replace("\n", "\r\n");
}

// A plain mail with the given extra header lines.
QByteArray mailWithHeaders(const QByteArray &headers, const QByteArray &body = "Hallo.\n")
{
    // The headers argument must end in a newline. The added "\n" then forms the blank line that
    // ends the header block before the body.
    return "From: Kim <kim@example.org>\nTo: newsletter@sender.example\nSubject: Re: Neuigkeiten\n"
           "Message-ID: <x-1@example.org>\n" +
           headers + "\n" + body;
}

// A returned mail of about `size` bytes with a large attachment; its headers come first.
QByteArray largeReturnedMail(qsizetype size)
{
    // The returned mail's Message-ID and run header come before the huge attachment, so the reader
    // must find them in the copy's headers despite its size.
    QByteArray mail = "From: \"Newsletter\" <newsletter@sender.example>\nSubject: Preisliste\n"
                      "Message-ID: <big-1.run-a@sender.example>\nX-Brevanto-Lauf: run-a; 30\nMIME-Version: 1.0\n"
                      "Content-Type: multipart/mixed; boundary=\"big\"\n\n--big\nContent-Type: text/plain\n\n"
                      "Liebe Leser,\n\n--big\nContent-Type: application/pdf; name=\"preise.pdf\"\n"
                      "Content-Transfer-Encoding: base64\n\n";
    // Each line is 76 base64-valid characters plus a newline, 77 bytes in all, as a base64
    // attachment would look.
    const QByteArray line = QByteArray(76, 'Q') + '\n';
    // Reserving up front avoids repeated reallocation while the mail grows to about ten megabytes.
    mail.reserve(size + 200);
    // The loop stops at the first size not below size, so the mail can pass size by up to one
    // line. The closing boundary adds more, so the size check in the test holds.
    while (mail.size() < size)
        mail += line;
    return mail + "\n--big--\n";
}

using Kind = DeliveryReport::Kind;

} // namespace

// These declarations let the report kind and the bounce class be used as QTest data columns.
Q_DECLARE_METATYPE(DeliveryReport::Kind)
Q_DECLARE_METATYPE(BounceClass)

// Messages of the sender's mailbox read as delivery reports: the standard and the common
// forms, automatic answers, other mail, damaged and very large reports.
class tst_bounce_reader : public QObject {
    Q_OBJECT
private slots:
    // The reader runs in worker threads: GMime is set up once, whichever thread comes
    // first (this runs before any other reading).
    void readsFromSeveralThreadsAtOnce()
    {
        // Each thread writes only its own element of reports and reads message without changing
        // it. All threads are joined before any result is checked.
        const QByteArray message = fixture(QStringLiteral("postfix_batch.eml"));
        // The list gets its four elements before the threads start and is never resized, so the
        // references the lambdas hold stay valid.
        QList<DeliveryReport> reports(4);
        std::vector<std::thread> threads;
        for (DeliveryReport &report : reports)
            threads.emplace_back([&report, &message] { report = readDeliveryReport(message); });
        for (std::thread &thread : threads)
            thread.join();
        // Every thread must get the same full result as a single read of this fixture.
        for (const DeliveryReport &report : reports) {
            QCOMPARE(report.kind, Kind::Report);
            QCOMPARE(report.recipients.size(), 2);
            QCOMPARE(report.returnedMessageId, QByteArray("batch-7.run-a@sender.example"));
        }
    }

    void kinds_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QByteArray>("returnedMessageId");
        QTest::addColumn<QByteArray>("runHeader");
        QTest::addColumn<int>("recipients");
        QTest::addColumn<QString>("damage"); // a part of the expected note; empty: no damage

        struct Row {
            const char *file;
            Kind kind;
            QByteArray returnedMessageId;
            QByteArray runHeader;
            int recipients;
            QString damage;
        };
        // Expected values per fixture. An automatic reply can still carry the returned IDs while
        // listing no recipients. The truncated report keeps its IDs and one recipient and adds a
        // damage note. The report missing its status loses everything except the damage note.
        const Row rows[] = {
            {"postfix_batch.eml", Kind::Report, "batch-7.run-a@sender.example", "run-a; 10+3", 2, {}},
            {"global_utf8.eml", Kind::Report, "m-12.run-a@sender.example", "run-a; 12", 1, {}},
            {"headers_only_policy.eml", Kind::Report, "m-4.run-a@sender.example", "run-a; 4", 1, {}},
            {"exim_plain.eml", Kind::Report, "batch-2.run-a@sender.example", "run-a; 20+3", 3, {}},
            {"qmail_plain.eml", Kind::Report, "m-7.run-a@sender.example", "run-a; 7", 1, {}},
            {"vacation.eml", Kind::AutoReply, "m-5.run-a@sender.example", "run-a; 5", 0, {}},
            {"read_receipt.eml", Kind::AutoReply, {}, {}, 0, {}},
            {"unrelated.eml", Kind::Unrelated, {}, {}, 0, {}},
            {"damaged_truncated.eml", Kind::Report, "m-9.run-a@sender.example", "run-a; 9", 1, "abgeschnitten"},
            {"damaged_missing_status.eml", Kind::Report, {}, {}, 0, "keinen Zustellstatus"},
        };
        // Each fixture is added twice, once as stored and once with CR LF line ends, with the same
        // expectations.
        for (const Row &row : rows) {
            const QByteArray message = fixture(QString::fromLatin1(row.file));
            // A missing fixture fails here, with its file name as the message.
            QVERIFY2(!message.isEmpty(), row.file);
            QTest::addRow("%s", row.file)
                << message << row.kind << row.returnedMessageId << row.runHeader << row.recipients << row.damage;
            QTest::addRow("%s (CR LF)", row.file) << withCrLf(message) << row.kind << row.returnedMessageId
                                                  << row.runHeader << row.recipients << row.damage;
        }
        // Only the content type changes, so the returned headers must be read the same as under
        // text/rfc822-headers.
        QByteArray globalHeaders = fixture(QStringLiteral("headers_only_policy.eml"));
        globalHeaders.replace("Content-Type: text/rfc822-headers", "Content-Type: message/global-headers");
        QTest::addRow("returned headers as message/global-headers")
            << globalHeaders << Kind::Report << QByteArray("m-4.run-a@sender.example") << QByteArray("run-a; 4") << 1
            << QString();
        QByteArray noBoundary = fixture(QStringLiteral("damaged_truncated.eml"));
        // Without the boundary parameter the kind is still Report, but no part can be found. IDs
        // and recipients come back empty, and a damage note is set.
        noBoundary.replace("; boundary=\"77AA/mx\"", "");
        QTest::addRow("report without its boundary")
            << noBoundary << Kind::Report << QByteArray() << QByteArray() << 0 << QStringLiteral("keine Grenze");
        // Auto-reply headers alone, in an otherwise plain mail, make the kind AutoReply.
        QTest::addRow("X-Autoreply") << mailWithHeaders("X-Autoreply: yes\n") << Kind::AutoReply << QByteArray()
                                     << QByteArray() << 0 << QString();
        QTest::addRow("X-Autorespond") << mailWithHeaders("X-Autorespond: Urlaub\n") << Kind::AutoReply << QByteArray()
                                       << QByteArray() << 0 << QString();
        QTest::addRow("Precedence auto_reply") << mailWithHeaders("Precedence: auto_reply\n") << Kind::AutoReply
                                               << QByteArray() << QByteArray() << 0 << QString();
        // "Auto-Submitted: no" and the list headers below leave the mail Unrelated, so the
        // header's name alone is not enough.
        QTest::addRow("Auto-Submitted no") << mailWithHeaders("Auto-Submitted: no\n") << Kind::Unrelated << QByteArray()
                                           << QByteArray() << 0 << QString();
        QTest::addRow("mailing list") << mailWithHeaders("Precedence: bulk\nList-Id: <leser.example.org>\n")
                                      << Kind::Unrelated << QByteArray() << QByteArray() << 0 << QString();
        // A reader forwarding our mail whole is no report, though it carries our header.
        QTest::addRow("forwarded by a person")
            << mailWithHeaders(
                   "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"f\"\n",
                   "--f\nContent-Type: text/plain\n\nBitte austragen.\n--f\nContent-Type: message/rfc822\n\n"
                   "Message-ID: <m-3.run-a@sender.example>\nX-Brevanto-Lauf: run-a; 3\n\nText\n--f--\n")
            << Kind::Unrelated << QByteArray("m-3.run-a@sender.example") << QByteArray("run-a; 3") << 0 << QString();
        // Input without any header line, including stray control bytes, and empty input both give
        // Unrelated with a damage note.
        QTest::addRow("no headers at all") << QByteArray("nur Text ohne Kopfzeilen\n\x01\x02") << Kind::Unrelated
                                           << QByteArray() << QByteArray() << 0 << QStringLiteral("nicht lesbar");
        QTest::addRow("empty") << QByteArray() << Kind::Unrelated << QByteArray() << QByteArray() << 0
                               << QStringLiteral("nicht lesbar");
    }
    // The damage note is checked as a fragment, and an empty expected note demands an empty note
    // exactly.
    void kinds()
    {
        QFETCH(QByteArray, message);
        QFETCH(Kind, kind);
        QFETCH(QByteArray, returnedMessageId);
        QFETCH(QByteArray, runHeader);
        QFETCH(int, recipients);
        QFETCH(QString, damage);
        const DeliveryReport report = readDeliveryReport(message);
        QCOMPARE(report.kind, kind);
        QCOMPARE(report.returnedMessageId, returnedMessageId);
        QCOMPARE(report.runHeader, runHeader);
        QCOMPARE(report.recipients.size(), recipients);
        if (damage.isEmpty())
            QCOMPARE(report.damage, QString());
        else
            QVERIFY2(report.damage.contains(damage), qPrintable(report.damage));
    }

    void recipients_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("originalAddress");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("status");
        QTest::addColumn<BounceClass>("bounceClass");
        QTest::addColumn<QString>("diagnostic"); // a part of it

        // Enhanced status codes set the class in these rows: 5.1.1 is Hard, 5.2.2 is Soft, 5.7.1
        // is Policy. An empty original address means the report gave none.
        QTest::addRow("postfix, unknown user")
            << "postfix_batch.eml" << 0 << "nobody@example.org"
            << "nobody@example.org"
            << "failed"
            << "5.1.1" << BounceClass::Hard
            << "550 5.1.1 <nobody@example.org>: Recipient address rejected: User unknown";
        // The original address keeps its case as written, even though it differs from the final
        // address.
        QTest::addRow("postfix, full, expanded alias") << "postfix_batch.eml" << 1 << "full@example.org"
                                                       << "Full.Box@Example.ORG"
                                                       << "failed"
                                                       << "5.2.2" << BounceClass::Soft << "552 5.2.2 Mailbox full";
        QTest::addRow("global report, UTF-8 address") << "global_utf8.eml" << 0 << "jürgen@bücher.example"
                                                      << "jürgen@bücher.example"
                                                      << "failed"
                                                      << "5.1.1" << BounceClass::Hard << "Empfänger unbekannt";
        QTest::addRow("policy refusal") << "headers_only_policy.eml" << 0 << "Kunde@Shop.Example"
                                        << ""
                                        << "failed"
                                        << "5.7.1" << BounceClass::Policy << "client host blocked using zen.example";
        QTest::addRow("exim, remote code") << "exim_plain.eml" << 0 << "nobody@example.com"
                                           << ""
                                           << "failed"
                                           << "5.1.1" << BounceClass::Hard << "User unknown in virtual mailbox table";
        // Plain-text reports may carry no status code. The class then comes from the text:
        // "Unrouteable address" is Hard and a bare 552 is Soft.
        QTest::addRow("exim, unrouteable, permanent") << "exim_plain.eml" << 1 << "gone@nowhere.invalid"
                                                      << ""
                                                      << "failed"
                                                      << "" << BounceClass::Hard << "Unrouteable address";
        QTest::addRow("exim, bare 552") << "exim_plain.eml" << 2 << "stuffed@example.com"
                                        << ""
                                        << "failed"
                                        << "" << BounceClass::Soft << "exceeded storage allocation";
        // Here address, original address and action are all expected empty, yet the status and
        // class are still filled in.
        QTest::addRow("qmail") << "qmail_plain.eml" << 0 << ""
                               << ""
                               << ""
                               << "5.1.1" << BounceClass::Hard << "no mailbox here by that name";
        QTest::addRow("damaged, kept") << "damaged_truncated.eml" << 0 << "lost@example.org"
                                       << ""
                                       << "failed"
                                       << "5.1.1" << BounceClass::Hard << "Mailbox does not exist";
    }
    void recipients()
    {
        QFETCH(QString, file);
        QFETCH(int, index);
        QFETCH(QString, address);
        QFETCH(QString, originalAddress);
        QFETCH(QString, action);
        QFETCH(QString, status);
        QFETCH(BounceClass, bounceClass);
        QFETCH(QString, diagnostic);
        const QByteArray message = fixture(file);
        QVERIFY(!message.isEmpty());
        const DeliveryReport report = readDeliveryReport(message);
        // Checking the index first turns a missing recipient into a test failure instead of
        // out-of-range access.
        QVERIFY(index < report.recipients.size());
        const ReportedRecipient &recipient = report.recipients[index];
        QCOMPARE(recipient.address, address);
        QCOMPARE(recipient.originalAddress, originalAddress);
        QCOMPARE(recipient.action, action);
        QCOMPARE(recipient.status, status);
        QCOMPARE(recipient.bounceClass, bounceClass);
        QVERIFY2(recipient.diagnostic.contains(diagnostic), qPrintable(recipient.diagnostic));
    }

    // However a report is cut short, reading it neither crashes nor takes it as complete.
    void cutShortReportIsDamaged_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("closingBoundary");
        QTest::addRow("postfix") << "postfix_batch.eml" << QByteArray("--4AB12.1765875605/mx.example.org--");
        QTest::addRow("global") << "global_utf8.eml" << QByteArray("--g1--");
        QTest::addRow("headers only") << "headers_only_policy.eml" << QByteArray("--=_dsn_5511--");
    }
    void cutShortReportIsDamaged()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, closingBoundary);
        const QByteArray message = fixture(file);
        // end is where the closing boundary starts. Every prefix from length 0 up to end - 1 lacks
        // the complete closing delimiter.
        const qsizetype end = message.indexOf(closingBoundary);
        // A positive end also shows the fixture loaded and contains that boundary.
        QVERIFY(end > 0);
        for (qsizetype length = 0; length < end; ++length) {
            // first(length) is valid because length stays below end, which lies within the
            // message.
            const DeliveryReport report = readDeliveryReport(message.first(length));
            QVERIFY2(!report.damage.isEmpty(), qPrintable(QStringLiteral("cut after %1 bytes").arg(length)));
        }
    }

    void ownIdentityAndDate()
    {
        const DeliveryReport report = readDeliveryReport(fixture(QStringLiteral("postfix_batch.eml")));
        // The report's own Message-ID is expected without angle brackets.
        QCOMPARE(report.messageId, QByteArray("20261216090005.4AB12@mx.example.org"));
        QCOMPARE(report.date.toUTC(), QDateTime(QDate(2026, 12, 16), QTime(9, 0, 5), Qt::UTC));
        // Besides the UTC instant, the date must keep its sender offset of 3600 seconds.
        QCOMPARE(report.date.offsetFromUtc(), 3600);
    }

    void largeReportWithWholeMessage_data()
    {
        QTest::addColumn<QByteArray>("message");
        // The returned mail is built once and embedded in two report forms. One is a multipart
        // report with the copy as a message/rfc822 part. The other is a plain-text report with the
        // copy after a separator line and the failed address in X-Failed-Recipients.
        const QByteArray returned = largeReturnedMail(10 * 1024 * 1024);
        QTest::addRow("report with message/rfc822")
            << "From: MAILER-DAEMON@mx.example.org\nTo: newsletter@sender.example\nSubject: Undelivered Mail\n"
               "Message-ID: <big-dsn@mx.example.org>\nMIME-Version: 1.0\n"
               "Content-Type: multipart/report; report-type=delivery-status; boundary=\"R\"\n\n"
               "--R\nContent-Type: text/plain\n\nNot delivered.\n\n--R\nContent-Type: message/delivery-status\n\n"
               "Reporting-MTA: dns; mx.example.org\n\nFinal-Recipient: rfc822; big@example.org\nAction: failed\n"
               "Status: 5.1.1\n\n--R\nContent-Type: message/rfc822\n\n" +
                   returned + "\n--R--\n";
        QTest::addRow("exim with the copy in its text")
            << "From: Mail Delivery System <Mailer-Daemon@mail.example.com>\nTo: newsletter@sender.example\n"
               "X-Failed-Recipients: big@example.org\nSubject: Mail delivery failed\nMessage-ID: "
               "<big-exim@example.com>\n\n"
               "This is a permanent error. The following address(es) failed:\n\n  big@example.org\n"
               "    550 5.1.1 User unknown\n\n------ This is a copy of the message, including all the headers. "
               "------\n\n" +
                   returned;
    }
    // Both forms must be read in full: no damage note, the Message-ID and run header from the
    // copy's headers, and one Hard recipient.
    void largeReportWithWholeMessage()
    {
        QFETCH(QByteArray, message);
        // This guards that the input really exceeds ten megabytes, so a smaller mail cannot let
        // the test pass.
        QVERIFY(message.size() > 10 * 1024 * 1024);
        const DeliveryReport report = readDeliveryReport(message);
        QCOMPARE(report.kind, Kind::Report);
        QCOMPARE(report.damage, QString());
        QCOMPARE(report.returnedMessageId, QByteArray("big-1.run-a@sender.example"));
        QCOMPARE(report.runHeader, QByteArray("run-a; 30"));
        QCOMPARE(report.recipients.size(), 1);
        QCOMPARE(report.recipients.first().address, QStringLiteral("big@example.org"));
        QCOMPARE(report.recipients.first().bounceClass, BounceClass::Hard);
    }
};

BREVANTO_TEST_MAIN(tst_bounce_reader)
#include "tst_bounce_reader.moc"
