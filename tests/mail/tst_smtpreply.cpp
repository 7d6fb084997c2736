#include "TestMain.h"
#include "mail/SmtpReply.h"

// Replies must be judged whole, whatever pieces TCP delivers them in.
class TestSmtpReply : public QObject {
    Q_OBJECT

private:
    static QList<QByteArray> feed(ReplyAssembler &assembler, const QList<QByteArray> &pieces)
    {
        QList<QByteArray> replies;
        for (const QByteArray &piece : pieces) {
            if (!assembler.append(piece))
                replies.append("OVERFLOW");
            SmtpReply reply;
            while (assembler.takeReply(reply))
                replies.append(reply.text);
        }
        return replies;
    }

private slots:
    void senderRefusals_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("refusesSender");
        QTest::addRow("Gmail daily limit") << QByteArray("550-5.4.5 Daily user sending limit exceeded.\r\n550 5.4.5 "
                                                         "More at support.google.com\r\n")
                                           << true;
        QTest::addRow("Microsoft quota")
            << QByteArray("554 5.2.0 STOREDRV.Submission.Exception:SubmissionQuotaExceededException\r\n") << true;
        QTest::addRow("5.2.0 without a quota") << QByteArray("554 5.2.0 Mailbox unavailable\r\n") << false;
        QTest::addRow("IONOS limit") << QByteArray("450 4.7.0 Mail send limit exceeded, try again later\r\n") << true;
        QTest::addRow("4.7.1 without a limit") << QByteArray("450 4.7.1 Client host rejected\r\n") << false;
        QTest::addRow("421") << QByteArray("421 4.3.2 Service not available\r\n") << true;
        QTest::addRow("432 connections") << QByteArray("432 4.3.2 Concurrent connections limit exceeded\r\n") << true;
        QTest::addRow("454 logins") << QByteArray("454 4.7.0 Too many login attempts\r\n") << true;
        QTest::addRow("unknown recipient") << QByteArray("550 5.1.1 <x@y.de>: User unknown\r\n") << false;
        QTest::addRow("mailbox full") << QByteArray("452 4.2.2 Mailbox full\r\n") << false;
        QTest::addRow("no enhanced code") << QByteArray("451 limit exceeded\r\n") << false;
        QTest::addRow("x.4.5 congestion") << QByteArray("451 4.4.5 Insufficient system storage\r\n") << true;
    }
    // Quota and rate replies refuse the sender for now, not the recipient they came at.
    void senderRefusals()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, refusesSender);
        QCOMPARE(SmtpReply{reply}.refusesSender(), refusesSender);
    }

    void smtpReplies_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QList<QByteArray>>("replies");
        const QByteArray ehlo = "250-smtp.test\r\n250-AUTH PLAIN LOGIN\r\n250 HELP\r\n";
        QTest::addRow("one piece") << QList<QByteArray>{ehlo} << QList<QByteArray>{ehlo};
        QTest::addRow("split after the first line")
            << QList<QByteArray>{"250-smtp.test\r\n", "250-AUTH PLAIN LOGIN\r\n250 HELP\r\n"}
            << QList<QByteArray>{ehlo};
        QTest::addRow("split inside the code")
            << QList<QByteArray>{"25", "0 OK\r", "\n"} << QList<QByteArray>{"250 OK\r\n"};
        QTest::addRow("two replies in one piece")
            << QList<QByteArray>{"250 OK\r\n354 go ahead\r\n"} << QList<QByteArray>{"250 OK\r\n", "354 go ahead\r\n"};
        QTest::addRow("reply and a half") << QList<QByteArray>{"250 OK\r\n550-no\r\n", "550 such user\r\n"}
                                          << QList<QByteArray>{"250 OK\r\n", "550-no\r\n550 such user\r\n"};
        QTest::addRow("bare line feeds and a code alone")
            << QList<QByteArray>{"220-a\n220\n"} << QList<QByteArray>{"220-a\n220\n"};
        QTest::addRow("no line end yet") << QList<QByteArray>{"250 OK"} << QList<QByteArray>{};
    }

    void smtpReplies()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QList<QByteArray>, replies);
        ReplyAssembler assembler;
        assembler.reset(ReplyAssembler::Protocol::Smtp);
        QCOMPARE(feed(assembler, pieces), replies);
    }

    void pop3Replies()
    {
        ReplyAssembler assembler;
        assembler.reset(ReplyAssembler::Protocol::Pop3);
        QCOMPARE(feed(assembler, {"+OK Dovecot ready.\r\n-ERR [AUTH] Authentication failed.\r\n"}),
                 (QList<QByteArray>{"+OK Dovecot ready.\r\n", "-ERR [AUTH] Authentication failed.\r\n"}));
        assembler.expectPop3MultiLine();
        QCOMPARE(feed(assembler, {"+OK\r\nSTLS\r\n", "USER\r\n.\r\n+OK next\r\n"}),
                 (QList<QByteArray>{"+OK\r\nSTLS\r\nUSER\r\n.\r\n", "+OK next\r\n"}));
        assembler.expectPop3MultiLine();
        QCOMPARE(feed(assembler, {"-ERR unknown command\r\n"}), QList<QByteArray>{"-ERR unknown command\r\n"});
    }

    void linesWithoutLineEnds()
    {
        const SmtpReply reply{"250-a\r\n250 b\n"};
        QCOMPARE(reply.lines(), (QList<QByteArray>{"250-a", "250 b"}));
        QVERIFY(SmtpReply{"+ok x\r\n"}.code() == "+OK");
    }

    // A peer that never ends its line or its reply must not make memory grow without bound.
    void endlessDataOverflows()
    {
        ReplyAssembler assembler;
        assembler.reset(ReplyAssembler::Protocol::Smtp);
        const QByteArray noLineEnd(ReplyAssembler::kMaxReplyBytes / 2 + 1, '2');
        QVERIFY(assembler.append(noLineEnd));
        QVERIFY(!assembler.append(noLineEnd));

        QByteArray continuation;
        while (continuation.size() <= ReplyAssembler::kMaxReplyBytes)
            continuation += "220-still going\r\n";
        QVERIFY(!assembler.append(continuation));
        QVERIFY(assembler.append("250 OK\r\n"));
        QCOMPARE(feed(assembler, {}), QList<QByteArray>{});
        SmtpReply reply;
        QVERIFY(assembler.takeReply(reply));
        QCOMPARE(reply.text, QByteArray("250 OK\r\n"));
    }
};

BREVANTO_TEST_MAIN(TestSmtpReply)
#include "tst_smtpreply.moc"
