#include "mail/SendMailChecks.h"

#include "platform/DomainNames.h"
#include "platform/HostLookup.h"
#include "platform/IcmpEcho.h"

#include <QHostAddress>
#include <QRandomGenerator>
#include <QSet>
#include <QStringList>
#include <QtEndian>

#include <algorithm>

namespace SendMailChecks {

const QString kTopLevelDomains = QStringLiteral(
    "COM ORG NET EDU GOV MIL INT AF AL DZ AS AD AO AI AQ AG AR AM AW AC AU AT AZ BS BH BD BB BY BZ BT BJ BE BM BO "
    "BA BW BV BR IO BN BG BF BI KH CM CA CV KY CF TD CL CN CX CC CO KM CD CG CK CR CI HR CU CY CZ DK DJ DM DO TP EC "
    "EG SV GQ ER EE ET FK FO FJ FI FR GF PF TF GA GM GE DE GH GI GR GL GD GP GU GT GG GN GW GY HT HM VA HN HK HU IS "
    "IN ID IR IQ IE IM IL IT JM JP JE JO KZ KE KI KP KR KW KG LA LV LB LS LR LY LI LT LU MO MK MG MW MY MV ML MT MH "
    "MQ MR MU YT MX FM MD MC MN MS MA MZ MM NA NR NP NL AN NC NZ NI NE NG NU NF MP NO OM PK PW PA PG PY PE PH PN PL "
    "PT PR QA RE RO RU RW KN LC VC WS SM ST SA SN SC SL SG SK SI SB SO ZA GS ES LK SH PM SD SR SJ SZ SE CH SY TW TJ "
    "TZ TH TG TK TO TT TN TR TM TC TV UG UA AE GB US UM UY UZ VU VE VN VG VI WF EH YE YU ZR ZM ZW UK");

namespace {

constexpr int kEchoDataSize = 32;
constexpr int kEchoTimeoutMs = 255;
constexpr int kReplyDataRoom = 250;

bool isDecimal(QStringView part)
{
    return !part.isEmpty() && std::ranges::all_of(part, [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The value of a decimal text, capped so that long runs of digits cannot overflow.
int cappedValue(QStringView digits)
{
    int value = 0;
    for (QChar c : digits)
        value = qMin(value * 10 + (c.unicode() - u'0'), 1000);
    return value;
}

QByteArray randomEchoData()
{
    QByteArray data(kEchoDataSize, '\0');
    for (char &byte : data)
        byte = char(QRandomGenerator::global()->bounded(1, 256));
    return data;
}

QString dottedFromNetworkOrder(quint32 address)
{
    return QHostAddress(qFromBigEndian(address)).toString();
}

// The echoed data is followed by the unused, zeroed room of a fixed reply buffer: the
// data counts as compared when a NUL ends it within that room.
void compareEchoedData(const QByteArray &echoed, const QByteArray &sent, bool &DataMatch)
{
    QByteArray inBuffer = echoed.left(kReplyDataRoom);
    if (inBuffer.size() < kReplyDataRoom)
        inBuffer.append('\0');
    const qsizetype nul = inBuffer.indexOf('\0', 1);
    if (nul > 0)
        DataMatch = inBuffer.left(nul) == sent;
}

// Whether the label occurs anywhere in the list text, as a search of that text would tell. The
// names in the list are short, so every piece of them is kept for a lookup instead: every
// recipient of a run passes here.
bool occursInTopLevelDomains(QStringView label)
{
    static const QSet<QStringView> pieces = [] {
        QSet<QStringView> all;
        for (const QStringView name : QStringView(kTopLevelDomains).split(u' ')) {
            for (qsizetype from = 0; from < name.size(); ++from) {
                for (qsizetype length = 1; from + length <= name.size(); ++length)
                    all.insert(name.sliced(from, length));
            }
        }
        return all;
    }();
    if (label.isEmpty() || label.contains(u' '))
        return kTopLevelDomains.contains(label);
    return pieces.contains(label);
}

} // namespace

bool IsDottedAddress(const QString &text)
{
    // Every address of a mail is checked: a name, by far the usual case, is told apart without
    // splitting it.
    if (text.count(u'.') != 3)
        return false;
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return false;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (!isDecimal(parts[i]) || cappedValue(parts[i]) > (i == 0 ? 239 : 255))
            return false;
    }
    return true;
}

bool IsValidHostName(const QString &text)
{
    // An umlaut name is judged in the ASCII form it is delivered in; one without such a
    // form is no host name at all.
    const QString host = platform::asciiHostName(text.trimmed());
    if (IsDottedAddress(host))
        return true;
    const qsizetype lastDot = host.lastIndexOf(u'.');
    if (lastDot < 0)
        return false;
    // Only the last label is compared, in upper case; every recipient of a run passes here,
    // so the whole name is not converted.
    const QString lastLabel = QStringView(host).sliced(lastDot + 1).toString().toUpper();
    return occursInTopLevelDomains(lastLabel) || platform::icannTopLevelDomains().contains(lastLabel);
}

bool IsValidEmailAddress(const QString &AddressString)
{
    if (AddressString.count(u'@') != 1)
        return false;
    const QString domain = AddressString.mid(AddressString.indexOf(u'@') + 1);
    return !domain.isEmpty() && IsValidHostName(domain);
}

QString GetIPHost()
{
    return platform::localHostName();
}

QString GetIPAddress(QString &sHostName)
{
    if (sHostName.isEmpty())
        sHostName = GetIPHost();
    return platform::resolveIPv4(sHostName.trimmed());
}

quint32 AddressToNumber(const QString &text)
{
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return 0;
    quint32 number = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        quint32 byte = 0;
        if (isDecimal(parts[i])) {
            for (QChar c : parts[i])
                byte = (byte * 10 + quint32(c.unicode() - u'0')) % 256;
        }
        number |= byte << (8 * i);
    }
    return number;
}

bool Ping(QString &Address, QString &RoundTripTime, QString &DataSize, bool &DataMatch)
{
    const QString target = IsDottedAddress(Address) ? Address : GetIPAddress(Address);
    if (target.isEmpty())
        return false;

    const QByteArray data = randomEchoData();
    // The number's lowest byte is the first part: in memory that is network order on a
    // little-endian machine, and the conversion makes it so everywhere.
    const quint32 targetNumber = qToLittleEndian(AddressToNumber(target));
    const platform::EchoReply reply = platform::sendEcho(targetNumber, data, kEchoTimeoutMs);
    if (!reply.received)
        return false;

    RoundTripTime = QString::number(reply.roundTripMs);
    Address = dottedFromNetworkOrder(reply.address);
    DataSize = QString::number(reply.data.size()) + QStringLiteral(" bytes");
    compareEchoedData(reply.data, data, DataMatch);
    return reply.address == targetNumber;
}

} // namespace SendMailChecks
