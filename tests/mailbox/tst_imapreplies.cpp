/*
 * Feeds fixed IMAP reply texts to the ImapReplies parsers and checks what each extracts: FETCH
 * listings with UID and seen state, EXISTS counts, LIST hierarchy delimiters, capabilities and
 * quoting.
 */
#include "TestMain.h"
#include "mailbox/ImapReplies.h"

// Reading what the mailbox needs out of IMAP reply lines.
class TestImapReplies : public QObject {
    Q_OBJECT

private slots:
    void listings()
    {
        const QList<ImapReplies::Listed> listed = ImapReplies::fetchedMessages(
            "* 1 FETCH (UID 4 FLAGS (\\Seen \\Answered))\r\n* 2 FETCH (FLAGS () UID 9)\r\n* 3 EXISTS\r\n"
            "* 3 FETCH (FLAGS (\\Seen))\r\n* 4 FETCH (FLAGS ($Seen) UID 12)\r\n");
        // The third FETCH has no UID and is left out, so three entries remain; their UIDs 4, 9 and
        // 12, joined in order, give "4912".
        QCOMPARE(listed.size(), 3);
        QCOMPARE(listed[0].uid + listed[1].uid + listed[2].uid, QByteArray("4912"));
        // Only the system flag \Seen counts, so "$Seen" in the last line leaves that message
        // unseen.
        QVERIFY(listed[0].seen && !listed[1].seen && !listed[2].seen);
        QCOMPARE(ImapReplies::existing("* 0 EXISTS\r\n* 0 RECENT\r\n"), 0);
        // With several EXISTS lines, the last one gives the count.
        QCOMPARE(ImapReplies::existing("* 17 EXISTS\r\n* 18 EXISTS\r\n"), 18);
        // -1 marks the absence of any EXISTS line, unlike a real 0.
        QCOMPARE(ImapReplies::existing("* OK [UIDNEXT 5]\r\n"), -1);
        QCOMPARE(ImapReplies::hierarchyDelimiter("* LIST (\\Noselect) \".\" \"\"\r\nA1 OK\r\n"), QByteArray("."));
        QCOMPARE(ImapReplies::hierarchyDelimiter("* LIST (\\Noselect) \"\\\\\" \"\"\r\n"), QByteArray("\\"));
        // A NIL delimiter yields an empty result.
        QCOMPARE(ImapReplies::hierarchyDelimiter("* LIST (\\Noselect) NIL \"\"\r\n"), QByteArray());
        QVERIFY(!ImapReplies::listsMailbox("A1 OK List completed.\r\n"));
        QVERIFY(ImapReplies::capabilities("* CAPABILITY IMAP4rev1 MOVE\r\nA1 OK\r\n").contains("MOVE"));
        // A double quote and a backslash each get a backslash in front, and the whole is wrapped
        // in double quotes.
        QCOMPARE(ImapReplies::quoted("a\"b\\c"), QByteArray("\"a\\\"b\\\\c\""));
    }
};

BREVANTO_TEST_MAIN(TestImapReplies)
#include "tst_imapreplies.moc"
