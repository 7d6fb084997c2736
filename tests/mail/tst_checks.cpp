/*
 * Qt Test cases for the static checks in SendMailChecks: the built-in top-level domain list,
 * dotted-quad recognition, e-mail and host-name validation, conversion of a dotted address to a
 * number, name resolution and ICMP echo. Most cases come in pairs: a *_data method adds named
 * rows, and the test method of the same name fetches the columns by name and compares one call's
 * result with the row's expectation. initTestCase runs before every other slot and stops the run
 * when the public suffix list file is missing. The ping tests ask systemAllowsEcho which outcome
 * to expect, so they pass both where the process may send echo requests and where it may not.
 */
#include "TestMain.h"
#include "mail/SendMailChecks.h"

#include <QFile>
#include <QHostInfo>
#include <QSet>

#include <unistd.h>

namespace {

// Names the resolver refuses by itself, so the tests send no query to a DNS server.
const QString kUnresolvable = QStringLiteral("kein..host");

// Decides whether this process may send an ICMP echo without raw-socket rights. Root always may.
// Otherwise the effective group id must lie within the two bounds the kernel lists in
// ping_group_range, inclusive at both ends. An unreadable file, or a content that does not split
// into exactly two fields, counts as not allowed.
bool systemAllowsEcho()
{
    // An effective user id of 0 is root, which the kernel lets open raw sockets whatever the group
    // range says.
    if (::geteuid() == 0)
        return true;
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ping_group_range"));
    if (!range.open(QIODevice::ReadOnly))
        return false;
    // simplified() folds the tab and trailing newline of the file into single blanks, so split('
    // ') yields the two bounds. For example, "1\t0\n" becomes "1 0" and then {"1", "0"}, an empty
    // range that no group id can satisfy.
    const QList<QByteArray> bounds = range.readAll().simplified().split(' ');
    const long gid = long(::getegid());
    // Both comparisons are inclusive. With bounds "0" and "100" and a gid of 100 the result is
    // true; with a gid of 101 it is false.
    return bounds.size() == 2 && bounds[0].toLong() <= gid && gid <= bounds[1].toLong();
}

} // namespace

class tst_checks : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Some checks below find a top-level domain only through this list, so a missing file
        // would make those rows fail for a reason unrelated to the code under test. Stopping here
        // gives one clear message instead.
        QVERIFY2(QFile::exists(QStringLiteral("/usr/share/publicsuffix/public_suffix_list.dat")),
                 "the public suffix list is missing: install the Debian package publicsuffix");
    }

    void topLevelDomainList()
    {
        const QStringList codes = SendMailChecks::kTopLevelDomains.split(u' ');
        // 759 characters are 7 three-letter codes (21 characters) plus 244 two-letter codes (488
        // characters) plus 250 single blanks between the 251 codes: 21 + 488 + 250 = 759.
        QCOMPARE(SendMailChecks::kTopLevelDomains.size(), 759);
        QCOMPARE(codes.size(), 251);
        // Building a set from the codes and getting the same count, 251, proves that no code
        // appears twice.
        QCOMPARE(QSet<QString>(codes.begin(), codes.end()).size(), 251);
        // The list keeps a fixed order: the first seven codes have three letters, and every code
        // after them has two.
        for (qsizetype i = 0; i < codes.size(); ++i)
            QCOMPARE(codes[i].size(), i < 7 ? 3 : 2);
        // The ends of the list are pinned as well, so a reordering shows up even when the lengths
        // still match.
        QCOMPARE(codes.first(), QStringLiteral("COM"));
        QCOMPARE(codes.last(), QStringLiteral("UK"));
    }

    void dottedAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("dotted");
        QTest::addRow("plain") << "10.1.2.3" << true;
        QTest::addRow("upper bounds") << "239.255.255.255" << true;
        QTest::addRow("zeros") << "0.0.0.0" << true;
        // The first part is accepted only up to 239, while 0 passes ("zeros") and the other parts
        // go up to 255 ("upper bounds"). 240 in the first part therefore fails even though it is
        // below 256.
        QTest::addRow("first part 240") << "240.1.2.3" << false;
        QTest::addRow("256 in last part") << "1.2.3.256" << false;
        QTest::addRow("256 in second part") << "1.256.3.4" << false;
        QTest::addRow("three parts") << "1.2.3" << false;
        QTest::addRow("five parts") << "1.2.3.4.5" << false;
        QTest::addRow("empty part") << "1..3.4" << false;
        QTest::addRow("letters") << "a.b.c.d" << false;
        QTest::addRow("sign") << "-1.2.3.4" << false;
        // A run of leading zeros still reads as the value 1, so the length of the text alone does
        // not reject a part. The next row has the same length but a value far too large for a
        // part, and that row is refused.
        QTest::addRow("long run of digits") << "1.2.3.00000000000000000000000000000000000001" << true;
        QTest::addRow("huge number") << "1.2.3.99999999999999999999999999999999999999" << false;
        QTest::addRow("empty") << "" << false;
    }
    void dottedAddress()
    {
        QFETCH(QString, text);
        QFETCH(bool, dotted);
        // Each row calls the check once with the fetched text and compares the boolean result with
        // the expectation.
        QCOMPARE(SendMailChecks::IsDottedAddress(text), dotted);
    }

    void emailAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("valid");
        QTest::addRow("de") << "max@example.de" << true;
        QTest::addRow("com lower case") << "max@example.com" << true;
        QTest::addRow("uk mixed case") << "max@example.Uk" << true;
        QTest::addRow("short") << "a@b.de" << true;
        // Only the final label after the last dot is judged, so an empty label in the middle goes
        // unnoticed and the address passes.
        QTest::addRow("two dots, not looked at") << "a@b..de" << true;
        QTest::addRow("info") << "info@firma.info" << true;
        // "berlin", "online" and "info" have more than three letters, so they cannot come from the
        // built-in list, whose codes all have two or three letters. These rows pass only through
        // the public suffix list that initTestCase requires.
        QTest::addRow("berlin") << "anna@studio.berlin" << true;
        QTest::addRow("online in capitals") << "team@example.ONLINE" << true;
        QTest::addRow("xyz") << "max@example.xyz" << true;
        QTest::addRow("only in the built-in list") << "max@example.yu" << true;
        // A 63-character label may be a valid DNS label, but it is neither a built-in code nor a
        // known suffix, so the address is refused. The next row shows that a 64-character label is
        // refused too.
        QTest::addRow("63-character label, no top-level domain") << "a@b." + QString(63, 'x') << false;
        QTest::addRow("64-character label") << "a@b." + QString(64, 'x') << false;
        QTest::addRow("unknown label") << "max@example.qqq" << false;
        QTest::addRow("umlaut domain") << "info@müller-bau.de" << true;
        QTest::addRow("chinese top-level domain") << "a@b.中国" << true;
        QTest::addRow("same in ASCII form") << "a@b.xn--fiqs8s" << true;
        // When a non-ASCII domain cannot be converted to its ASCII form, for example because of an
        // empty label or a blank, the address is refused rather than judged by its last label.
        QTest::addRow("umlaut domain with two dots, no ASCII form") << "info@müller..de" << false;
        QTest::addRow("umlaut domain with a blank, no ASCII form") << "info@mül ler.de" << false;
        QTest::addRow("umlaut domain, unknown top-level domain") << "info@müller.qqq" << false;
        // The last label is searched for as a piece of the blank-separated code list, not compared
        // with whole codes. So "c" and "om" are found inside "COM", an empty label after a
        // trailing dot is found, and "m o" matches across the blank between two neighbouring
        // codes.
        QTest::addRow("one letter found inside the list") << "max@example.c" << true;
        QTest::addRow("part of a code") << "max@example.om" << true;
        QTest::addRow("name ending in a dot") << "max@example." << true;
        QTest::addRow("two codes across the blank") << "max@example.m o" << true;
        QTest::addRow("two @") << "max@x@example.de" << false;
        QTest::addRow("no @") << "max.example.de" << false;
        QTest::addRow("nothing after @") << "max@" << false;
        // A domain that is a dotted address skips the top-level domain lookup and follows the
        // dottedAddress rules instead, so 240 in the first part or 256 in any part makes the
        // address invalid.
        QTest::addRow("dotted address") << "max@10.1.2.3" << true;
        QTest::addRow("dotted with 240") << "max@240.1.2.3" << false;
        QTest::addRow("dotted with 256") << "max@10.1.256.3" << false;
        // A domain of a single label has no top-level part to look up, so even a name that
        // resolves locally is refused.
        QTest::addRow("single label") << "max@localhost" << false;
        QTest::addRow("blanks around the domain") << "max@ example.de " << true;
        // Everything before the @ passes unchecked, including blanks, umlauts and the dot-atom
        // special characters of the next row.
        QTest::addRow("local part not examined") << "ä b+c@example.de" << true;
        QTest::addRow("dot-atom characters in the local part") << "x!#$%&'*+=?^`{|}~y@example.de" << true;
        QTest::addRow("empty") << "" << false;
        // A NUL byte before the @ is ignored like any other local-part character. In the last
        // label it makes the lookup fail, as the next row shows.
        QTest::addRow("nul in the local part") << QStringLiteral("a") + QChar(0) + QStringLiteral("b@x.de") << true;
        QTest::addRow("nul in the last label") << QStringLiteral("a@x.d") + QChar(0) << false;
        QTest::addRow("last label outside latin-1, unknown") << QStringLiteral("a@x.\u4E2D") << false;
        // A domain of over a million characters still ends in a known code and passes, so the
        // check puts no length limit on the domain.
        QTest::addRow("megabyte domain") << QStringLiteral("a@") + QString(1 << 20, u'x') + QStringLiteral(".de")
                                         << true;
    }
    void emailAddress()
    {
        QFETCH(QString, address);
        QFETCH(bool, valid);
        QCOMPARE(SendMailChecks::IsValidEmailAddress(address), valid);
    }

    // A bare top-level domain is refused as a host name. Blanks around a name are trimmed before
    // the check, and a label with umlauts is accepted.
    void hostNameOfOneLabel()
    {
        QVERIFY(!SendMailChecks::IsValidHostName(QStringLiteral("de")));
        QVERIFY(SendMailChecks::IsValidHostName(QStringLiteral("  mail.example.de  ")));
        QVERIFY(SendMailChecks::IsValidHostName(QStringLiteral("smtp.müller-bau.de")));
    }

    void addressToNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint32>("number");
        // The four parts are packed with the first part in the lowest byte: 1, 2, 3, 4 give
        // 0x04030201. Each part is taken modulo 256, so 256 becomes 0 and 257 becomes 1, which
        // gives 0x04030100. A text with three parts gives 0, and a part that is not a number
        // counts as 0.
        QTest::addRow("lowest byte first") << "1.2.3.4" << quint32(0x04030201);
        QTest::addRow("modulo 256") << "256.257.3.4" << quint32(0x04030100);
        QTest::addRow("loopback") << "127.0.0.1" << quint32(0x0100007F);
        QTest::addRow("three parts") << "1.2.3" << quint32(0);
        QTest::addRow("not a number") << "x.2.3.4" << quint32(0x04030200);
    }
    void addressToNumber()
    {
        QFETCH(QString, text);
        QFETCH(quint32, number);
        QCOMPARE(SendMailChecks::AddressToNumber(text), number);
    }

    void ipAddress()
    {
        // GetIPAddress takes the name by reference. The blanks around " localhost " must not stop
        // the lookup, and the call returns the dotted loopback address.
        QString name = QStringLiteral(" localhost ");
        QCOMPARE(SendMailChecks::GetIPAddress(name), QStringLiteral("127.0.0.1"));
        QString unresolvable = kUnresolvable;
        // A name the resolver refuses gives an empty string, and the name passed in is left
        // exactly as it was.
        QCOMPARE(SendMailChecks::GetIPAddress(unresolvable), QString());
        QCOMPARE(unresolvable, kUnresolvable);
    }
    // An empty name is replaced by the local host name, in the variable passed in. The address
    // returned must then be a dotted address that IsDottedAddress accepts. GetIPHost gives that
    // same name.
    void ipAddressOfEmptyNameIsTheLocalHost()
    {
        QString name;
        const QString address = SendMailChecks::GetIPAddress(name);
        QCOMPARE(name, QHostInfo::localHostName());
        QVERIFY2(SendMailChecks::IsDottedAddress(address), qPrintable(address));
        QCOMPARE(SendMailChecks::GetIPHost(), QHostInfo::localHostName());
    }

    // The loopback target is tried both as a dotted address and as a name that must be resolved
    // first.
    void pingLoopback_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addRow("dotted") << "127.0.0.1";
        QTest::addRow("name") << "localhost";
    }
    void pingLoopback()
    {
        QFETCH(QString, address);
        QString roundTrip, dataSize;
        bool dataMatch = false;
        const bool answered = SendMailChecks::Ping(address, roundTrip, dataSize, dataMatch);
        // Without permission to send an echo the call must report no answer, and none of the
        // output values is checked.
        if (!systemAllowsEcho()) {
            QVERIFY(!answered);
            return;
        }
        QVERIFY(answered);
        // On success the address argument is rewritten to the dotted form that was pinged, even
        // when a name was passed.
        QCOMPARE(address, QStringLiteral("127.0.0.1"));
        // The echo carries 32 bytes of data, and the reply must hold the same bytes that were
        // sent.
        QCOMPARE(dataSize, QStringLiteral("32 bytes"));
        QVERIFY(dataMatch);
        bool isNumber = false;
        // The round-trip time comes back as text. It must parse as an unsigned number and be below
        // 255 on the loopback interface.
        QVERIFY(roundTrip.toUInt(&isNumber) < 255 && isNumber);
    }
    // Targets that cannot be pinged: a name the resolver refuses, a name with an embedded NUL, and
    // a name one mebibyte long.
    void pingWithoutTarget_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addRow("unresolvable name") << kUnresolvable;
        QTest::addRow("nul inside the name") << QStringLiteral("localhost") + QChar(0) + QStringLiteral("x");
        QTest::addRow("megabyte") << QString(1 << 20, u'a');
    }
    void pingWithoutTarget()
    {
        QFETCH(QString, address);
        const QString given = address;
        QString roundTrip, dataSize;
        // dataMatch starts as true so that a call that wrongly sets it to false on failure is
        // caught below.
        bool dataMatch = true;
        QVERIFY(!SendMailChecks::Ping(address, roundTrip, dataSize, dataMatch));
        // A failed ping leaves every output argument untouched: the address as given, both strings
        // empty, and dataMatch still true.
        QCOMPARE(address, given);
        QVERIFY(roundTrip.isEmpty() && dataSize.isEmpty() && dataMatch);
    }
};

BREVANTO_TEST_MAIN(tst_checks)
#include "tst_checks.moc"
