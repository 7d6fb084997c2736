/*
 * Checks BounceMatcher, built for run "run-a" with the seven sent mails in kRun. It must turn a
 * DeliveryReport into one BounceMatch per reported recipient, or a single unmatched one when the
 * report names none. Each match carries the recipient's index in the report, the run position or
 * -1, and a reason only when unmatched. The data-driven rows show the order of evidence: the
 * returned Message-ID first, then the run header, then the address. A batch Message-ID or batch
 * header limits the address to that batch's members. Automatic replies and unrelated mail must
 * give no matches at all.
 */
#include "TestMain.h"
#include "bounce/BounceMatcher.h"

// These declarations let DeliveryReport and its Kind be stored in QTest data columns and read back
// with QFETCH.
Q_DECLARE_METATYPE(DeliveryReport)
Q_DECLARE_METATYPE(DeliveryReport::Kind)

namespace {

// Run "run-a": a single mail, a blind-copy batch of three, a mixed-case address, the first
// address once more, and an internationalised one.
const QList<SentMail> kRun{
    {0, QStringLiteral("a@example.org"), "m-0.run-a@sender.example"},
    {1, QStringLiteral("b1@example.org"), "batch-1.run-a@sender.example"},
    {2, QStringLiteral("b2@example.org"), "batch-1.run-a@sender.example"},
    {3, QStringLiteral("b3@example.org"), "batch-1.run-a@sender.example"},
    {4, QStringLiteral("Kim@Example.org"), "m-4.run-a@sender.example"},
    {5, QStringLiteral("a@example.org"), "m-5.run-a@sender.example"},
    {6, QStringLiteral("jürgen@bücher.example"), "m-6.run-a@sender.example"},
};

// Builds a report of kind Report with exactly one recipient. Empty arguments leave those fields
// empty, and originalAddress defaults to empty, so most rows give only the final address.
DeliveryReport report(const QByteArray &returnedMessageId, const QByteArray &runHeader, const QString &address,
                      const QString &originalAddress = {})
{
    DeliveryReport report;
    report.kind = DeliveryReport::Kind::Report;
    report.returnedMessageId = returnedMessageId;
    report.runHeader = runHeader;
    ReportedRecipient recipient;
    recipient.address = address;
    recipient.originalAddress = originalAddress;
    report.recipients << recipient;
    return report;
}

} // namespace

// Reports matched to a run's recipients by returned Message-ID, run header or address, and
// never guessed.
class tst_bounce_matcher : public QObject {
    Q_OBJECT
private slots:
    void match_data()
    {
        QTest::addColumn<DeliveryReport>("report");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("reason"); // a part of it, when unmatched

        QTest::addRow("Message-ID, address changed by forwarding")
            << report("m-0.run-a@sender.example", {}, QStringLiteral("a@forward.example")) << 0 << QString();
        QTest::addRow("Message-ID of a batch, member by address")
            << report("batch-1.run-a@sender.example", {}, QStringLiteral("b2@EXAMPLE.org")) << 2 << QString();
        QTest::addRow("Message-ID of a batch, member by original address")
            << report("batch-1.run-a@sender.example", {}, QStringLiteral("inbox@internal.example"),
                      QStringLiteral("b3@example.org"))
            << 3 << QString();
        QTest::addRow("Message-ID of a batch, no member named")
            << report("batch-1.run-a@sender.example", {}, QStringLiteral("a@example.org")) << -1
            << QStringLiteral("kein Empfänger des zurückgekommenen Blindkopie-Versands");
        QTest::addRow("Message-ID of a batch, no address at all")
            << report("batch-1.run-a@sender.example", {}, {}) << -1 << QStringLiteral("nicht, welcher Empfänger");
        // A Message-ID from run-b rejects the report, even though its address sits at position 0
        // of this run.
        QTest::addRow("Message-ID of another run")
            << report("m-0.run-b@sender.example", {}, QStringLiteral("a@example.org")) << -1
            << QStringLiteral("stammt nicht aus diesem Versandlauf");
        // A rewritten Message-ID unknown to the run falls through to the run header, which names
        // position 4.
        QTest::addRow("new Message-ID, our run header")
            << report("rewritten@gateway.example", "run-a; 4", QStringLiteral("kim@example.org")) << 4 << QString();
        // A single-mail header decides alone, and the unrelated address is ignored.
        QTest::addRow("run header of a single mail")
            << report({}, "run-a; 4", QStringLiteral("someone@else.example")) << 4 << QString();
        QTest::addRow("run header of a batch")
            << report({}, "run-a; 1+3", QStringLiteral("b3@example.org")) << 3 << QString();
        QTest::addRow("run header of a batch, outsider named")
            << report({}, "run-a; 1+3", QStringLiteral("Kim@Example.org")) << -1
            << QStringLiteral("kein Empfänger des zurückgekommenen");
        QTest::addRow("run header claiming a huge batch")
            << report({}, "run-a; 0+999999999", QStringLiteral("Kim@Example.org")) << 4 << QString();
        QTest::addRow("run header of another run") << report({}, "run-b; 4", QStringLiteral("Kim@Example.org")) << -1
                                                   << QStringLiteral("anderen Versandlauf (run-b)");
        QTest::addRow("run header, position not mailed")
            << report({}, "run-a; 99", QStringLiteral("Kim@Example.org")) << -1 << QStringLiteral("Position 99");
        // Without the semicolon the header cannot be read, and the address at position 4 is not
        // used as a fallback.
        QTest::addRow("run header unreadable")
            << report({}, "run-a 4", QStringLiteral("Kim@Example.org")) << -1 << QStringLiteral("nicht lesbar");
        QTest::addRow("address, domain in other case")
            << report({}, {}, QStringLiteral("Kim@EXAMPLE.ORG")) << 4 << QString();
        // The local part is compared exactly, so kim does not match the run's Kim.
        QTest::addRow("address, local part in other case")
            << report({}, {}, QStringLiteral("kim@example.org")) << -1
            << QStringLiteral("Kein Empfänger dieses Versandlaufs hat die Adresse kim@example.org");
        QTest::addRow("address twice in the run: first position")
            << report({}, {}, QStringLiteral("a@example.org")) << 0 << QString();
        QTest::addRow("original address when the final one is unknown")
            << report({}, {}, QStringLiteral("inbox@internal.example"), QStringLiteral("b1@example.org")) << 1
            << QString();
        // The ASCII form of the domain must match the run's Unicode domain at position 6.
        QTest::addRow("internationalised domain in ASCII form")
            << report({}, {}, QStringLiteral("jürgen@xn--bcher-kva.example")) << 6 << QString();
        QTest::addRow("nothing to go by")
            << report({}, {}, {}) << -1 << QStringLiteral("weder die zurückgekommene Mail");
    }
    // Each row's report has one recipient, so exactly one match with recipientIndex 0 is expected,
    // and matched() must agree with position >= 0.
    void match()
    {
        QFETCH(DeliveryReport, report);
        QFETCH(int, position);
        QFETCH(QString, reason);
        const QList<BounceMatch> matches = BounceMatcher("run-a", kRun).match(report);
        QCOMPARE(matches.size(), 1);
        QCOMPARE(matches.first().recipientIndex, 0);
        QCOMPARE(matches.first().position, position);
        QCOMPARE(matches.first().matched(), position >= 0);
        // An empty expected reason is compared exactly, because contains() of an empty string
        // would always pass.
        if (reason.isEmpty())
            QCOMPARE(matches.first().reason, QString());
        else
            QVERIFY2(matches.first().reason.contains(reason), qPrintable(matches.first().reason));
    }

    // Two recipients of one batch report are matched separately and in report order: b3 goes to 3,
    // b1 goes to 1. recipientIndex tells which reported recipient each match belongs to.
    void eachRecipientOfABatchReport()
    {
        DeliveryReport batch = report("batch-1.run-a@sender.example", "run-a; 1+3", QStringLiteral("b3@example.org"));
        // The copied recipient differs from the first only in its address.
        batch.recipients << batch.recipients.first();
        batch.recipients.last().address = QStringLiteral("b1@example.org");
        const QList<BounceMatch> matches = BounceMatcher("run-a", kRun).match(batch);
        QCOMPARE(matches.size(), 2);
        QCOMPARE(matches[0].position, 3);
        QCOMPARE(matches[1].position, 1);
        QCOMPARE(matches[1].recipientIndex, 1);
    }

    // A report naming no recipient still yields one unmatched match with a reason, even though its
    // Message-ID alone would point to position 0.
    void reportWithoutFailuresStaysUnmatched()
    {
        DeliveryReport empty = report("m-0.run-a@sender.example", {}, {});
        empty.recipients.clear();
        const QList<BounceMatch> matches = BounceMatcher("run-a", kRun).match(empty);
        QCOMPARE(matches.size(), 1);
        QVERIFY(!matches.first().matched());
        QVERIFY(matches.first().reason.contains(QStringLiteral("keinen gescheiterten Empfänger")));
    }

    void onlyReportsAreMatched_data()
    {
        QTest::addColumn<DeliveryReport::Kind>("kind");
        QTest::addRow("vacation reply") << DeliveryReport::Kind::AutoReply;
        QTest::addRow("other mail") << DeliveryReport::Kind::Unrelated;
    }
    // Automatic replies and unrelated mail give an empty list, even when Message-ID, run header
    // and address all point to position 0.
    void onlyReportsAreMatched()
    {
        QFETCH(DeliveryReport::Kind, kind);
        DeliveryReport other = report("m-0.run-a@sender.example", "run-a; 0", QStringLiteral("a@example.org"));
        other.kind = kind;
        QVERIFY(BounceMatcher("run-a", kRun).match(other).isEmpty());
    }
};

BREVANTO_TEST_MAIN(tst_bounce_matcher)
#include "tst_bounce_matcher.moc"
