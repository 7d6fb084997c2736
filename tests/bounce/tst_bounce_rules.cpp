/*
 * Table-driven Qt tests for the bounce rules and the run header. classify judges a report's Action
 * and Status. impliedStatusCode derives a status code from free reply text. refusalBounce and
 * DeliveryStatusFields::parse build failure records from an SMTP refusal or a delivery report, and
 * both are checked against the same hard, soft and policy classes. Each _data slot fills rows that
 * QTest feeds, one at a time, to the slot of the same name without the suffix, which fetches each
 * column by name and type. RunHeader is checked in both directions: formatting then parsing must
 * give back an equal header, and malformed values must be refused either way.
 */
#include "TestMain.h"
#include "bounce/BounceClassification.h"
#include "bounce/DeliveryStatusFields.h"
#include "bounce/RunHeader.h"

using OptionalClass = std::optional<BounceClass>;
// Registers the optional class and RunHeader as metatypes so that QTest columns and QFETCH can
// carry them.
Q_DECLARE_METATYPE(OptionalClass)
Q_DECLARE_METATYPE(RunHeader)

namespace {
// Short names for the expected results, so each row reads as input plus outcome; none means the
// recipient is no bounce at all.
const OptionalClass none = std::nullopt;
const OptionalClass hard = BounceClass::Hard;
const OptionalClass soft = BounceClass::Soft;
const OptionalClass policy = BounceClass::Policy;
} // namespace

// The judgement of status codes and reply texts, and the run header's two directions.
class tst_bounce_rules : public QObject {
    Q_OBJECT
private slots:
    // Rows pair a report's Action value and Status code with the expected class; within a
    // permanent code, the subject and detail decide.
    void classification_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("status");
        QTest::addColumn<OptionalClass>("expected");
        QTest::addRow("no such mailbox") << "failed"
                                         << "5.1.1" << hard;
        QTest::addRow("bad domain") << "failed"
                                    << "5.1.2" << hard;
        QTest::addRow("domain takes no mail") << "failed"
                                              << "5.1.10" << hard;
        // 5.1.7 and 5.1.8 share the 5.1 subject with the hard rows above, yet both are expected as
        // policy.
        QTest::addRow("bad sender address") << "failed"
                                            << "5.1.7" << policy;
        QTest::addRow("bad sender domain") << "failed"
                                           << "5.1.8" << policy;
        QTest::addRow("mailbox disabled") << "failed"
                                          << "5.2.1" << hard;
        // Within the 5.2 subject the detail decides: 5.2.1 is hard, 5.2.2 soft and 5.2.3 policy.
        QTest::addRow("mailbox full") << "failed"
                                      << "5.2.2" << soft;
        QTest::addRow("too large for mailbox") << "failed"
                                               << "5.2.3" << policy;
        QTest::addRow("system full") << "failed"
                                     << "5.3.1" << soft;
        QTest::addRow("too large for system") << "failed"
                                              << "5.3.4" << policy;
        QTest::addRow("domain unroutable") << "failed"
                                           << "5.4.4" << hard;
        QTest::addRow("routing loop") << "failed"
                                      << "5.4.6" << soft;
        QTest::addRow("expired") << "failed"
                                 << "5.4.7" << soft;
        QTest::addRow("protocol") << "failed"
                                  << "5.5.2" << policy;
        QTest::addRow("content") << "failed"
                                 << "5.6.0" << policy;
        QTest::addRow("spam") << "failed"
                              << "5.7.1" << policy;
        // A permanent code with no known cause, whether 5.0.0 or an unlisted subject like 5.9.9,
        // falls back to soft rather than hard.
        QTest::addRow("no cause") << "failed"
                                  << "5.0.0" << soft;
        QTest::addRow("unknown subject") << "failed"
                                         << "5.9.9" << soft;
        // A failed action with a temporary 4.x code stays soft, so the code and not the action
        // sets the class here.
        QTest::addRow("temporary but failed") << "failed"
                                              << "4.4.7" << soft;
        // A delayed action overrides even 5.1.1 and gives soft.
        QTest::addRow("delayed wins over 5.1.1") << "delayed"
                                                 << "5.1.1" << soft;
        // With an empty action the code alone decides, so a permanent 5.1.1 is still hard.
        QTest::addRow("no action, permanent") << ""
                                              << "5.1.1" << hard;
        // Text after the code, such as a parenthesised comment, must not stop the code from being
        // read.
        QTest::addRow("comment after code") << "failed"
                                            << "5.1.1 (bad destination mailbox)" << hard;
        // Capitalised Failed still counts as a failure, and with no code at all the class falls
        // back to soft.
        QTest::addRow("failed without code") << "Failed"
                                             << "" << soft;
        // Successful actions give no class whatever the code, and with an empty action a 2.x code
        // does the same.
        QTest::addRow("delivered") << "delivered"
                                   << "2.0.0" << none;
        QTest::addRow("relayed") << "relayed"
                                 << "" << none;
        QTest::addRow("expanded") << "expanded"
                                  << "2.0.0" << none;
        QTest::addRow("success code only") << ""
                                           << "2.0.0" << none;
    }
    void classification()
    {
        QFETCH(QString, action);
        QFETCH(QString, status);
        QFETCH(OptionalClass, expected);
        // Whole optionals are compared, so a class where none is expected fails as surely as a
        // wrong class.
        QCOMPARE(bounce::classify(action, status), expected);
    }

    // Rows give reply text, whether the caller already knows the failure is permanent, and the
    // expected code; an empty expectation means nothing could be derived.
    void impliedStatus_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("permanent");
        QTest::addColumn<QString>("expected");
        QTest::addRow("enhanced code") << "550 5.1.1 <a@b.example>: User unknown" << false << "5.1.1";
        // The code is also found in the (#x.y.z) form appended to some replies.
        QTest::addRow("qmail code") << "Sorry, no mailbox here by that name. (#5.1.1)" << false << "5.1.1";
        // A dotted number with four parts, such as an IPv4 address or a version, must not be taken
        // for an x.y.z code.
        QTest::addRow("IP address is no code") << "host 10.5.1.2 refused" << false << "";
        QTest::addRow("version is no code") << "Exim 4.5.1.3 said" << false << "";
        // Without an enhanced code, a 5xx reply code together with words for an unknown user maps
        // to 5.1.1.
        QTest::addRow("reply code with unknown user") << "550 User unknown" << false << "5.1.1";
        // The reply code is also found at the start of a later, indented line, not only at the
        // start of the text.
        QTest::addRow("reply code on a later line") << "host mx.b.example\n    550 User unknown" << false << "5.1.1";
        // A 4xx reply code beats the permanent flag: the result is the generic 4.0.0, and the
        // unknown-user words are not applied to a temporary reply.
        QTest::addRow("temporary reply on a later line, said permanent")
            << "host mx.b.example\n    450 User unknown, try later" << true << "4.0.0";
        // A 5xx reply whose words match no known cause yields the generic 5.0.0.
        QTest::addRow("reply code without cause") << "550 Mailbox unavailable" << false << "5.0.0";
        QTest::addRow("temporary reply names unknown user") << "450 User unknown here, try later" << true << "4.0.0";
        // Words with no reply code are used only when the caller says the failure is permanent;
        // otherwise nothing is derived.
        QTest::addRow("permanent, unrouteable") << "Unrouteable address" << true << "5.1.1";
        QTest::addRow("not said permanent, unrouteable") << "Unrouteable address" << false << "";
        // Permanent, with neither a code nor known words, gives the generic 5.0.0.
        QTest::addRow("permanent, no cause") << "retry time not reached" << true << "5.0.0";
        // 5500 stands inside the text and has four digits, so it is no reply code; without the
        // permanent flag the matching words are then ignored.
        QTest::addRow("number inside text is no reply") << "size 5500 bytes, user unknown" << false << "";
    }
    void impliedStatus()
    {
        QFETCH(QString, text);
        QFETCH(bool, permanent);
        QFETCH(QString, expected);
        QCOMPARE(bounce::impliedStatusCode(text, permanent), expected);
    }

    // Rows give a refusal reply for one recipient and the fields refusalBounce must build: a 5xx
    // reply is recorded as failed, a 4xx reply as delayed.
    void refusalAtRcpt_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("status");
        QTest::addColumn<BounceClass>("expected");
        QTest::addRow("unknown user") << "550 5.1.1 <a@b.example>: Recipient address rejected: User unknown"
                                      << "failed"
                                      << "5.1.1" << BounceClass::Hard;
        // A multi-line reply with code-dash continuation still yields 5.1.1, and its CRLF must
        // vanish from the diagnostic checked below.
        QTest::addRow("multi-line reply")
            << "550-5.1.1 The email account that you tried to reach does not exist.\r\n550 5.1.1 https://support"
            << "failed"
            << "5.1.1" << BounceClass::Hard;
        QTest::addRow("full") << "552 5.2.2 Mailbox full"
                              << "failed"
                              << "5.2.2" << BounceClass::Soft;
        QTest::addRow("relay denied") << "554 5.7.1 <a@b.example>: Relay access denied"
                                      << "failed"
                                      << "5.7.1" << BounceClass::Policy;
        // Without an enhanced code the status stays empty, yet the class still comes from the
        // words: an unknown user is hard, an unexplained refusal soft.
        QTest::addRow("old server, unknown user") << "550 No such user here"
                                                  << "failed"
                                                  << "" << BounceClass::Hard;
        QTest::addRow("old server, no cause") << "550 Requested action not taken"
                                              << "failed"
                                              << "" << BounceClass::Soft;
        // A 4xx refusal keeps its own 4.2.0 code and is soft.
        QTest::addRow("greylisted") << "450 4.2.0 Greylisted, try again"
                                    << "delayed"
                                    << "4.2.0" << BounceClass::Soft;
    }
    void refusalAtRcpt()
    {
        QFETCH(QString, reply);
        QFETCH(QString, action);
        QFETCH(QString, status);
        QFETCH(BounceClass, expected);
        const ReportedRecipient recipient = bounce::refusalBounce(QStringLiteral("a@b.example"), reply);
        QCOMPARE(recipient.address, QStringLiteral("a@b.example"));
        QCOMPARE(recipient.action, action);
        QCOMPARE(recipient.status, status);
        QCOMPARE(recipient.bounceClass, expected);
        // The stored diagnostic is the reply with every whitespace run, including the CRLF of
        // multi-line replies, collapsed to one space and both ends trimmed.
        QCOMPARE(recipient.diagnostic, reply.simplified());
    }

    // Each row is one per-recipient group of a delivery report, written with bare line feeds for
    // readability; the slot converts them to CRLF and adds a per-message group in front.
    void statusFields_data()
    {
        QTest::addColumn<QByteArray>("group");
        QTest::addColumn<OptionalClass>("expected");
        // A generic 5.0.0 status is refined by the enhanced code inside Diagnostic-Code, here
        // 5.7.1, so the class is policy rather than soft.
        QTest::addRow("5.0.0 with the remote's 5.7.1")
            << QByteArray("Final-Recipient: rfc822; a@b.example\nAction: failed\nStatus: 5.0.0\n"
                          "Diagnostic-Code: smtp; 550 5.7.1 Message rejected as spam\n")
            << policy;
        // When the diagnostic has no enhanced code, its words refine 5.0.0 instead, giving hard
        // for an unknown user.
        QTest::addRow("5.0.0 with the remote's words for an unknown user")
            << QByteArray("Final-Recipient: rfc822; a@b.example\nAction: failed\nStatus: 5.0.0\n"
                          "Diagnostic-Code: smtp; 550 User unknown\n")
            << hard;
        // Only the generic permanent code is refined: a 4.0.0 status stays soft even though the
        // diagnostic names 5.1.1.
        QTest::addRow("temporary code keeps its class")
            << QByteArray("Final-Recipient: rfc822; a@b.example\nAction: failed\nStatus: 4.0.0\n"
                          "Diagnostic-Code: smtp; 550 5.1.1 User unknown\n")
            << soft;
        // A failed action with neither Status nor Diagnostic-Code still counts as a soft failure.
        QTest::addRow("failed without status or words")
            << QByteArray("Final-Recipient: rfc822; a@b.example\nAction: failed\n") << soft;
        // A delivered recipient counts as a group but adds no failure.
        QTest::addRow("delivered is left out")
            << QByteArray("Final-Recipient: rfc822; a@b.example\nAction: delivered\nStatus: 2.0.0\n") << none;
    }
    void statusFields()
    {
        QFETCH(QByteArray, group);
        QFETCH(OptionalClass, expected);
        const DeliveryStatusFields fields =
            DeliveryStatusFields::parse("Reporting-MTA: dns; mx.b.example\r\n\r\n" + group.replace("\n", "\r\n"));
        // The per-message group is not counted, so every row expects exactly one recipient group,
        // failed or not.
        QCOMPARE(fields.recipientGroups, 1);
        // failures holds only recipients that received a class, so a row expecting none needs an
        // empty list.
        QCOMPARE(fields.failures.size(), expected ? 1 : 0);
        if (expected) {
            QCOMPARE(fields.failures.first().bounceClass, *expected);
            QCOMPARE(fields.failures.first().address, QStringLiteral("a@b.example"));
        }
    }

    // Rows pair a run id, a position, where 0 is the first, and a count with the exact header
    // value: a count of 1 writes only the position, and a larger count adds +count.
    void runHeaderRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("runId");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("count");
        QTest::addColumn<QByteArray>("value");
        QTest::addRow("single mail") << QByteArray("20261216T101500-4f2a") << 17 << 1
                                     << QByteArray("20261216T101500-4f2a; 17");
        QTest::addRow("blind-copy batch") << QByteArray("run_1.a") << 40 << 20 << QByteArray("run_1.a; 40+20");
        QTest::addRow("first position") << QByteArray("r") << 0 << 1 << QByteArray("r; 0");
    }
    void runHeaderRoundTrip()
    {
        QFETCH(QByteArray, runId);
        QFETCH(int, position);
        QFETCH(int, count);
        QFETCH(QByteArray, value);
        // parse must give back a header equal to the one just formatted, which needs RunHeader to
        // compare by value.
        const RunHeader header{runId, position, count};
        QCOMPARE(header.format(), value);
        QCOMPARE(RunHeader::parse(value), std::optional(header));
    }

    // Malformed values that parse must refuse with nullopt rather than read in part.
    void runHeaderRefusesForeignForms_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addRow("no semicolon") << QByteArray("run-a 4");
        QTest::addRow("no run id") << QByteArray("; 4");
        QTest::addRow("no position") << QByteArray("run-a;");
        QTest::addRow("negative position") << QByteArray("run-a; -4");
        QTest::addRow("zero count") << QByteArray("run-a; 4+0");
        QTest::addRow("text after position") << QByteArray("run-a; 4 x");
        QTest::addRow("blank in run id") << QByteArray("run a; 4");
        // 99999999999 exceeds 2147483647, the largest 32-bit int, so the number must be refused
        // rather than wrapped.
        QTest::addRow("overlong number") << QByteArray("run-a; 99999999999");
    }
    void runHeaderRefusesForeignForms()
    {
        QFETCH(QByteArray, value);
        QCOMPARE(RunHeader::parse(value), std::nullopt);
    }

    // Blanks around the run id, the semicolon and the plus sign are accepted when parsing.
    void runHeaderParsesSpacesAndFolding()
    {
        QCOMPARE(RunHeader::parse("  run-a ;  4 + 3 "), std::optional(RunHeader{"run-a", 4, 3}));
    }

    // Headers for which format must return an empty value: a line break would start a further
    // header line, a semicolon would split the id, and an empty id, a negative position or a zero
    // count could not be parsed back.
    void runHeaderFormatKeepsForeignTextOut_data()
    {
        QTest::addColumn<RunHeader>("header");
        QTest::addRow("line break in run id") << RunHeader{"run\r\nBcc: x@y", 1, 1};
        QTest::addRow("semicolon in run id") << RunHeader{"run;2", 1, 1};
        QTest::addRow("empty run id") << RunHeader{"", 1, 1};
        QTest::addRow("negative position") << RunHeader{"run", -1, 1};
        QTest::addRow("no members") << RunHeader{"run", 1, 0};
    }
    void runHeaderFormatKeepsForeignTextOut()
    {
        QFETCH(RunHeader, header);
        QVERIFY(header.format().isEmpty());
    }
};

BREVANTO_TEST_MAIN(tst_bounce_rules)
#include "tst_bounce_rules.moc"
