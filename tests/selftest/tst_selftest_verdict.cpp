/*
 * Checks the verdict pieces without a network: parsing of Authentication-Results values, picking
 * the receiving host's fields, the verdict lines built from a whole received mail, relaxed domain
 * alignment, and SelfTestReadBack's waiting loop. The read-back tests use an in-memory mailbox
 * that gains one message per opened session. MailboxSessions hands out each session as a fresh
 * object forwarding to that one mailbox, so counts and contents persist across tries. The mail()
 * helper puts the fields added in transit above From and the mail's own fields below it, which is
 * how the tests tell a host's field from a forged one.
 */
#include "TestMain.h"
#include "mailbox/Mailbox.h"
#include "selftest/AuthenticationResults.h"
#include "selftest/DkimCoverage.h"
#include "selftest/ReceivedMail.h"
#include "selftest/SelfTestReadBack.h"
#include "selftest/SelfTestVerdict.h"

#include <QTest>

namespace {

// A received mail: the fields added on the way, then the mail's own header from From on.
QByteArray mail(const QByteArrayList &addedOnTheWay, const QByteArrayList &ownFields = {},
                const QByteArray &from = "vorstand@verein.test")
{
    QByteArray text;
    for (const QByteArray &field : addedOnTheWay)
        text += field + "\r\n";
    text += "From: \"Vorstand\" <" + from +
            ">\r\nTo: <kasse@verein.test>\r\nSubject: [Test] Rundbrief\r\n"
            "Message-ID: <abc.1@verein.test>\r\n";
    // Fields listed here follow Message-ID and belong to the mail's own header; an
    // Authentication-Results field placed here is expected not to count.
    for (const QByteArray &field : ownFields)
        text += field + "\r\n";
    // A blank line ends the header; the body is a single short line.
    return text + "\r\nHallo\r\n";
}

// The header is folded with CRLF and a tab, and the h= list breaks between list-unsubscribe and
// list-unsubscribe-post. The rows expecting both fields covered therefore need the field unfolded
// before h= is split.
const QByteArray kSigned = "DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/simple; d=verein.test; s=mail;\r\n"
                           "\th=from:to:subject:message-id:list-unsubscribe:\r\n\t list-unsubscribe-post; bh=x; b=y";
const QByteArray kUnsubscribe = "List-Unsubscribe: <https://verein.test/ab?u=1>";
const QByteArray kPost = "List-Unsubscribe-Post: List-Unsubscribe=One-Click";

bool containsLine(const QStringList &lines, const QString &text)
{
    for (const QString &line : lines)
        if (line.contains(text))
            return true;
    return false;
}

// A mailbox in memory whose messages arrive one per try, as mail arriving late would.
class ArrivingMailbox : public Mailbox {
public:
    // Messages in the mailbox now; their keys are 1-based positions in this list.
    QList<QByteArray> present;
    // Messages still to come, moved over one per open().
    QList<QByteArray> arriving;
    // Counts every open(), that is every session the read-back started.
    int sessions = 0;
    bool failFetch = false;

    bool open() override
    {
        // Each session lets at most one more message arrive, so a message waits as many sessions
        // as there are messages queued before it.
        ++sessions;
        if (!arriving.isEmpty())
            present << arriving.takeFirst();
        return true;
    }
    QList<QByteArray> messageKeys() override
    {
        QList<QByteArray> keys;
        // Keys run 1, 2, … and fetch() turns them back into indexes.
        for (int i = 0; i < present.size(); ++i)
            keys << QByteArray::number(i + 1);
        return keys;
    }
    bool fetch(const QByteArray &key, QByteArray &message) override
    {
        if (failFetch) {
            m_error = QStringLiteral("Verbindung zum IMAP-Server abgebrochen");
            return false;
        }
        // A key out of range gives an empty message through QList::value rather than failing.
        message = present.value(key.toInt() - 1);
        return true;
    }
    bool moveTo(const QList<QByteArray> &, const QString &) override { return true; }
    bool hasFolders() const override { return true; }
    QString errorText() const override { return m_error; }

private:
    QString m_error;
};

// Hands out one mailbox object per session, all over the same messages.
class MailboxSessions {
public:
    explicit MailboxSessions(ArrivingMailbox &box) : m_box(box) {}
    SelfTestReadBack::MailboxOpener opener()
    {
        // This lambda captures this, so the MailboxSessions object must outlive every
        // SelfTestReadBack using the opener. Each call makes a new Session owned by the caller.
        return [this]() -> std::unique_ptr<Mailbox> { return std::make_unique<Session>(m_box); };
    }

private:
    // Every call is forwarded to the shared ArrivingMailbox, so separate session objects see one
    // message list and one session count.
    class Session : public Mailbox {
    public:
        explicit Session(ArrivingMailbox &box) : m_box(box) {}
        bool open() override { return m_box.open(); }
        QList<QByteArray> messageKeys() override { return m_box.messageKeys(); }
        bool fetch(const QByteArray &key, QByteArray &message) override { return m_box.fetch(key, message); }
        bool moveTo(const QList<QByteArray> &keys, const QString &folder) override
        {
            return m_box.moveTo(keys, folder);
        }
        bool hasFolders() const override { return true; }
        QString errorText() const override { return m_box.errorText(); }

    private:
        ArrivingMailbox &m_box;
    };
    ArrivingMailbox &m_box;
};

QByteArray withId(const QByteArray &id)
{
    return "From: <a@verein.test>\r\nMessage-ID: " + id + "\r\n\r\nText\r\n";
}

} // namespace

class tst_SelfTestVerdict : public QObject {
    Q_OBJECT

private slots:
    void parsesFields_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("authservId");
        QTest::addColumn<QStringList>("results"); // "method=result prop=value …" per result
        QTest::addColumn<int>("unreadable");

        QTest::addRow("three methods, comments")
            << "mx.verein.test; spf=pass (sender SPF authorized) smtp.mailfrom=vorstand@verein.test;\r\n"
               "\tdkim=pass (2048-bit key; unprotected) header.d=verein.test header.i=@verein.test header.b=AbC;"
               " dmarc=pass (p=reject dis=none) header.from=verein.test"
            << "mx.verein.test"
            << QStringList{"spf=pass smtp.mailfrom=vorstand@verein.test",
                           "dkim=pass header.b=AbC header.d=verein.test header.i=@verein.test",
                           "dmarc=pass header.from=verein.test"}
            << 0;
        // The version suffix /1 is dropped from the method, and the quoted semicolon inside reason
        // does not end the statement. Reason is not kept among the properties.
        QTest::addRow("version, quoted id and value, reason")
            << "\"mx (ein) test\" 1; dkim/1=fail reason=\"signature ; verification failed\" header.d=x.test"
            << "mx (ein) test" << QStringList{"dkim=fail header.d=x.test"} << 0;
        // A bare none is read as no results, not as an unreadable statement.
        QTest::addRow("none") << "mx.test; none"
                              << "mx.test" << QStringList{} << 0;
        QTest::addRow("none of one method")
            << "mx.test; spf=none (kein Eintrag) smtp.mailfrom=a@b.test; dmarc=none header.from=b.test"
            << "mx.test" << QStringList{"spf=none smtp.mailfrom=a@b.test", "dmarc=none header.from=b.test"} << 0;
        // Method and result come out in lower case, and the nested comments in both the id and the
        // result are skipped whole.
        QTest::addRow("nested comment, upper case")
            << "mx.test (Postfix (Debian)); SPF=SoftFail (mechanism ~all (matched)) smtp.mailfrom=a@b.test"
            << "mx.test" << QStringList{"spf=softfail smtp.mailfrom=a@b.test"} << 0;
        // A statement with no =result is counted as unreadable, while the statement after it is
        // still read.
        QTest::addRow("a statement without result")
            << "mx.test; spf smtp.mailfrom=a@b.test; dmarc=none header.from=b.test"
            << "mx.test" << QStringList{"dmarc=none header.from=b.test"} << 1;
        // Without an authserv-id the id is empty, and nothing after the semicolon becomes a result
        // or an unreadable entry.
        QTest::addRow("no authserv-id") << "; spf=pass"
                                        << "" << QStringList{} << 0;
    }
    void parsesFields()
    {
        QFETCH(QString, value);
        QFETCH(QString, authservId);
        QFETCH(QStringList, results);
        QFETCH(int, unreadable);
        const AuthenticationResultsField field = AuthenticationResults::parse(value);
        QCOMPARE(field.authservId, authservId);
        QStringList read;
        // Each result is rebuilt as method=result followed by its properties in the order the
        // container yields them. The expected strings list them by key, with header.b before
        // header.d, not in field order.
        for (const AuthenticationResult &result : field.results) {
            QStringList parts{result.method + '=' + result.result};
            for (auto it = result.properties.cbegin(); it != result.properties.cend(); ++it)
                parts << it.key() + '=' + it.value();
            read << parts.join(' ');
        }
        QCOMPARE(read, results);
        QCOMPARE(field.unreadable.size(), unreadable);
    }

    void keepsCommentsAndReasons()
    {
        const AuthenticationResultsField field =
            AuthenticationResults::parse("mx.test; dmarc=fail (p=reject dis=none) header.from=anders.test (from); "
                                         "spf=fail reason=\"nicht erlaubt\"");
        QCOMPARE(field.results.size(), 2);
        // The two comments of one result, one before its property and one after it, are joined
        // with a semicolon and a space.
        QCOMPARE(field.results[0].comment, QStringLiteral("p=reject dis=none; from"));
        QCOMPARE(field.results[1].reason, QStringLiteral("nicht erlaubt"));
    }

    // Only the receiving host's fields count: those under the topmost field's authserv-id.
    void believesOnlyTheReceivingHost()
    {
        // The topmost field fixes the id. The third field matches it despite the upper case, so
        // two results count, while the relay's dkim=pass between them is dropped.
        const AuthenticationResultsField host = AuthenticationResults::ofReceivingHost(
            {"mx.empfang.test; dkim=fail header.d=verein.test", "relay.absender.test; dkim=pass header.d=verein.test",
             "MX.empfang.test; spf=fail smtp.mailfrom=a@verein.test"});
        QCOMPARE(host.authservId, QStringLiteral("mx.empfang.test"));
        QCOMPARE(host.results.size(), 2);
        QCOMPARE(host.results[0].result, QStringLiteral("fail"));
        QCOMPARE(host.results[1].method, QStringLiteral("spf"));

        // When the topmost field has no id, the id stays empty even though a later field has one,
        // and the topmost field's text is reported as unreadable.
        const AuthenticationResultsField unknown =
            AuthenticationResults::ofReceivingHost({"; spf=pass", "mx.test; spf=pass"});
        QVERIFY(unknown.authservId.isEmpty());
        QCOMPARE(unknown.unreadable, QStringList{"; spf=pass"});
    }

    void verdicts_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QStringList>("expected"); // parts of lines, each must be found

        const QByteArray pass = "Authentication-Results: mx.empfang.test; dkim=pass header.d=verein.test header.s=mail";
        const QByteArray spfDmarc =
            "Authentication-Results: mx.empfang.test; spf=pass smtp.mailfrom=vorstand@verein.test;"
            " dmarc=pass (p=reject dis=none) header.from=verein.test";
        // The two fields of mx.empfang.test are read together, giving SPF, DKIM and DMARC lines
        // from separate fields. The Received field and the signature above them sit among the
        // added fields.
        QTest::addRow("all passed, both covered")
            << mail({pass, spfDmarc, "Received: from submit", kSigned}, {kUnsubscribe, kPost})
            << QStringList{
                   "Der empfangende Server mx.empfang.test meldet:",
                   "SPF: bestanden (spf=pass smtp.mailfrom=vorstand@verein.test)",
                   "DKIM: bestanden (dkim=pass header.d=verein.test header.s=mail), Signatur von d=verein.test, "
                   "zur Absenderdomain verein.test ausgerichtet.",
                   "DMARC: bestanden (dmarc=pass header.from=verein.test (p=reject dis=none))",
                   "List-Unsubscribe und List-Unsubscribe-Post sind von der DKIM-Signatur von d=verein.test "
                   "abgedeckt"};
        // A signature alone yields only its domain and its alignment; without the host's field its
        // validity stays open.
        QTest::addRow("no field of the receiving host")
            << mail({kSigned}, {kUnsubscribe, kPost})
            << QStringList{
                   "Der empfangende Server hat kein Authentication-Results-Feld hinzugefügt",
                   "DKIM: Signatur von d=verein.test, zur Absenderdomain verein.test ausgerichtet; ob sie gültig "
                   "ist, hat der empfangende Server nicht gemeldet."};
        QTest::addRow("forged field in the mail's own header is not believed")
            << mail({"Received: from submit"},
                    {"Authentication-Results: mx.empfang.test; spf=pass smtp.mailfrom=vorstand@verein.test"})
            << QStringList{"Der empfangende Server hat kein Authentication-Results-Feld hinzugefügt",
                           "DKIM: Die Testmail trägt keine DKIM-Signatur.",
                           "List-Unsubscribe: Die Testmail enthält kein List-Unsubscribe-Feld"};
        // The comment (not permitted) appears after the properties inside the parentheses. Without
        // a DKIM-Signature field, the List-Unsubscribe field counts as unprotected.
        QTest::addRow("spf fail, dmarc reject, unsigned")
            << mail({"Authentication-Results: mx.empfang.test; spf=fail (not permitted) smtp.mailfrom=info@anders.test",
                     "Authentication-Results: mx.empfang.test; dmarc=fail (p=reject dis=reject) "
                     "header.from=anders.test"},
                    {kUnsubscribe}, "info@anders.test")
            << QStringList{"SPF: nicht bestanden (spf=fail smtp.mailfrom=info@anders.test (not permitted))",
                           "DKIM: Die Testmail trägt keine DKIM-Signatur.",
                           "DMARC: nicht bestanden (dmarc=fail header.from=anders.test (p=reject dis=reject))",
                           "List-Unsubscribe: Ohne DKIM-Signatur ist das Feld nicht geschützt"};
        // The signing domain provider.test is not aligned with verein.test, and the line quotes
        // the signature's h= list to show which field is left out.
        QTest::addRow("post field not covered, signature of the provider")
            << mail({"Authentication-Results: mx.empfang.test; dkim=pass header.d=provider.test",
                     "DKIM-Signature: v=1; d=provider.test; s=k; h=from:to:list-unsubscribe; b=z"},
                    {kUnsubscribe, kPost})
            << QStringList{"SPF: Der empfangende Server mx.empfang.test nennt kein SPF-Ergebnis.",
                           "Signatur von d=provider.test, nicht zur Absenderdomain verein.test ausgerichtet.",
                           "DMARC: Der empfangende Server mx.empfang.test nennt kein DMARC-Ergebnis.",
                           "Die DKIM-Signatur von d=provider.test deckt List-Unsubscribe-Post nicht ab "
                           "(h=from:to:list-unsubscribe)"};
        // Of the two signatures the test expects the one whose result passed, news.verein.test,
        // which still aligns with verein.test under relaxed alignment, over the failed
        // parent-domain one.
        QTest::addRow("aligned subdomain signature preferred over a failed one")
            << mail({"Authentication-Results: mx.empfang.test; dkim=fail header.d=verein.test;"
                     " dkim=pass header.d=news.verein.test",
                     "DKIM-Signature: v=1; d=verein.test; s=a; h=from",
                     "DKIM-Signature: v=1; d=news.verein.test; s=b;"
                     " h=from:list-unsubscribe:list-unsubscribe-post"},
                    {kUnsubscribe, kPost})
            << QStringList{"DKIM: bestanden (dkim=pass header.d=news.verein.test), Signatur von d=news.verein.test, "
                           "zur Absenderdomain verein.test ausgerichtet.",
                           "von der DKIM-Signatur von d=news.verein.test abgedeckt"};
        QTest::addRow("nothing published")
            << mail({"Authentication-Results: mx.empfang.test; spf=none smtp.mailfrom=a@verein.test; dkim=none;"
                     " dmarc=none header.from=verein.test"})
            << QStringList{"SPF: kein SPF-Eintrag (spf=none smtp.mailfrom=a@verein.test).",
                           "DKIM: Die Testmail trägt keine DKIM-Signatur; der empfangende Server meldet keine Signatur "
                           "(dkim=none).",
                           "DMARC: kein DMARC-Eintrag (dmarc=none header.from=verein.test)."};
        // The bare dkim statement is unreadable, so the signature gets no result and the statement
        // is quoted back.
        QTest::addRow("signature without a result, unreadable statement")
            << mail({"Authentication-Results: mx.empfang.test; spf=pass smtp.mailfrom=a@verein.test; dkim", kSigned})
            << QStringList{"DKIM: Signatur von d=verein.test, zur Absenderdomain verein.test ausgerichtet; der "
                           "empfangende Server mx.empfang.test nennt kein Ergebnis für sie.",
                           "Nicht lesbar im Authentication-Results-Feld von mx.empfang.test: „dkim“"};
        // When the topmost field lacks an id, its text is quoted in the verdict.
        QTest::addRow("topmost field unreadable")
            << mail({"Authentication-Results: =kaputt", "Authentication-Results: mx.test; spf=pass"})
            << QStringList{"Das oberste Authentication-Results-Feld ist nicht lesbar: „=kaputt“"};
    }
    void verdicts()
    {
        QFETCH(QByteArray, message);
        QFETCH(QStringList, expected);
        const QStringList lines = SelfTestVerdict::lines(ReceivedMail(message));
        for (const QString &text : expected)
            QVERIFY2(containsLine(lines, text), qPrintable(text + "\n  not in:\n" + lines.join('\n')));
    }

    void unforgeableMethodsStaySilent()
    {
        // Without the host's field nothing may be called passed.
        const QStringList lines = SelfTestVerdict::lines(
            ReceivedMail(mail({}, {"Authentication-Results: mx.empfang.test; spf=pass; dkim=pass; dmarc=pass"})));
        // No line may contain the word for passed.
        QVERIFY(!containsLine(lines, "bestanden"));
    }

    void alignment_data()
    {
        QTest::addColumn<QString>("signing");
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("alignment");
        // Domains are compared without regard to case.
        QTest::addRow("same") << "verein.test"
                              << "VEREIN.test" << int(Alignment::Aligned);
        QTest::addRow("parent signs for subdomain") << "example.de"
                                                    << "news.example.de" << int(Alignment::Aligned);
        // co.uk is a public suffix, so a.co.uk and b.co.uk share no organizational domain and are
        // not aligned.
        QTest::addRow("public suffix between") << "a.co.uk"
                                               << "b.co.uk" << int(Alignment::NotAligned);
        QTest::addRow("provider") << "gmx.net"
                                  << "verein-frohsinn.de" << int(Alignment::NotAligned);
        // An empty signing domain is not aligned.
        QTest::addRow("no signing domain") << ""
                                           << "verein.de" << int(Alignment::NotAligned);
    }
    void alignment()
    {
        QFETCH(QString, signing);
        QFETCH(QString, from);
        QFETCH(int, alignment);
        QCOMPARE(int(relaxedAlignment(signing, from)), alignment);
    }

    void readsTheMailWhenItArrives()
    {
        ArrivingMailbox box;
        box.present = {withId("<alt@verein.test>")};
        box.arriving = {withId("<vorher@verein.test>"), withId("<andere@verein.test>"), withId("<test.7@verein.test>")};
        MailboxSessions sessions(box);
        // The opener comes from MailboxSessions, so each try opens a new Session over the same
        // box.
        SelfTestReadBack readBack(sessions.opener(), 10, 10);
        QString error;
        QVERIFY(readBack.noteExistingMessages(error));
        // The wanted message is third in the queue and each opened session moves one over, so it
        // appears with the third session and the count ends at 3.
        const SelfTestReadBack::Outcome outcome = readBack.find("<test.7@verein.test>");
        QCOMPARE(outcome.error, QString());
        QCOMPARE(outcome.message, withId("<test.7@verein.test>"));
        // A fresh session for every try: a POP3 session sees no mail that arrived during it.
        QCOMPARE(box.sessions, 3);
    }

    void saysWhenTheMailDoesNotArrive()
    {
        ArrivingMailbox box;
        box.present = {withId("<alt@verein.test>")};
        MailboxSessions sessions(box);
        // One second of waiting leaves room for more than two sessions, each opening the mailbox
        // afresh.
        SelfTestReadBack readBack(sessions.opener(), 1, 100);
        const SelfTestReadBack::Outcome outcome = readBack.find("test.7@verein.test");
        QVERIFY(outcome.message.isEmpty());
        QCOMPARE(outcome.error, QStringLiteral("Die Testmail ist nach 1 Sekunden nicht im Postfach angekommen."));
        QVERIFY(box.sessions > 2);
    }

    void saysWhenTheMailboxCannotBeRead()
    {
        ArrivingMailbox box;
        box.present = {withId("<test.7@verein.test>")};
        // Fetch fails on the first try, and the read-back gives up at once instead of retrying, so
        // only one session is opened.
        box.failFetch = true;
        MailboxSessions sessions(box);
        SelfTestReadBack readBack(sessions.opener(), 5, 10);
        const SelfTestReadBack::Outcome outcome = readBack.find("<test.7@verein.test>");
        // The error is the mailbox's errorText behind a fixed prefix.
        QCOMPARE(outcome.error,
                 QStringLiteral("Das Postfach ist nicht lesbar: Verbindung zum IMAP-Server abgebrochen"));
        QCOMPARE(box.sessions, 1);

        // An opener that returns no mailbox yields the fixed reason kein Postfach eingetragen
        // behind the same prefix.
        SelfTestReadBack nothing([] { return std::unique_ptr<Mailbox>(); }, 5, 10);
        QCOMPARE(nothing.find("<x@y>").error,
                 QStringLiteral("Das Postfach ist nicht lesbar: kein Postfach eingetragen"));
    }
};

BREVANTO_TEST_MAIN(tst_SelfTestVerdict)
#include "tst_selftest_verdict.moc"
