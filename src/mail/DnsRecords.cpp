/*
 * Asks the DNS server for one name's records of one type and reads the reply datagram into a
 * DnsRecords. LookupRecords checks the name, sends the question through AskNameServer and turns
 * each transport failure into a German sentence. RecordsOfReply reads the header, passes over the
 * questions and walks the answers with DnsReplyReader, and valueOf decodes each record's data by
 * type. LookupRecords wraps the reading's short failure text in a sentence naming the type and the
 * name.
 */
#include "mail/DnsRecords.h"

#include "mail/DnsReplyReader.h"
#include "mail/modMXQuery.h"

#include <QHostAddress>
#include <QRandomGenerator>

#include <algorithm>

namespace modMXQuery {

namespace {

// Response codes from the low four bits of the flags: 0 means no error, 3 means the name does not
// exist.
constexpr int kNoError = 0;
constexpr int kNameError = 3;
// Limits in characters: a dotted name of 253 characters takes 255 bytes as length-prefixed labels
// ending in the root byte.
constexpr int kMaxLabel = 63;
constexpr int kMaxName = 253;

// Only codes other than 0 and 3 arrive here, since RecordsOfReply handles those first; codes
// without a name are shown by their number.
QString rcodeName(int rcode)
{
    switch (rcode) {
    case 1:
        return QStringLiteral("FORMERR");
    case 2:
        return QStringLiteral("SERVFAIL");
    case 4:
        return QStringLiteral("NOTIMP");
    case 5:
        return QStringLiteral("REFUSED");
    default:
        return QStringLiteral("Fehlercode %1").arg(rcode);
    }
}

DnsRecords failedWith(const QString &failure)
{
    DnsRecords records;
    records.failure = failure;
    return records;
}

bool isQueryableName(const QString &name)
{
    // Each dot-separated label must hold 1 to 63 printable ASCII characters other than space, so a
    // trailing dot or two dots in a row leave an empty label and refuse the name.
    if (name.isEmpty() || name.size() > kMaxName)
        return false;
    const QStringList labels = name.split(QLatin1Char('.'));
    return std::all_of(labels.begin(), labels.end(), [](const QString &label) {
        return !label.isEmpty() && label.size() <= kMaxLabel && label.toLatin1().size() == label.size() &&
               std::all_of(label.begin(), label.end(), [](QChar c) { return c.unicode() > 32 && c.unicode() < 127; });
    });
}

// The value of one record's data, by type; nothing when the data does not fit the type.
std::optional<QString> valueOf(const DnsReplyReader &reader, RecordType type, qsizetype at, quint16 length)
{
    switch (type) {
    case RecordType::A:
    case RecordType::Aaaa: {
        const int size = type == RecordType::A ? 4 : 16;
        const std::optional<QByteArray> bytes = reader.readBytes(at, length);
        // The data must be exactly 4 or 16 bytes long; readBytes also rejects data running past
        // the datagram's end.
        if (!bytes || length != size)
            return std::nullopt;
        const QHostAddress address =
            size == 4 ? QHostAddress(quint32(quint8(bytes->at(0))) << 24 | quint8(bytes->at(1)) << 16 |
                                     quint8(bytes->at(2)) << 8 | quint8(bytes->at(3)))
                      : QHostAddress(reinterpret_cast<const quint8 *>(bytes->constData()));
        return address.toString();
    }
    case RecordType::Txt: {
        // One or more character strings, each after its length byte, joined without a gap.
        const std::optional<QByteArray> bytes = reader.readBytes(at, length);
        if (!bytes)
            return std::nullopt;
        QByteArray text;
        // Data 03 'a' 'b' 'c' 01 'd' gives "abcd"; a length byte reaching past the data marks the
        // record as broken, and empty data gives an empty text.
        for (qsizetype i = 0; i < bytes->size();) {
            const qsizetype part = quint8(bytes->at(i));
            if (i + 1 + part > bytes->size())
                return std::nullopt;
            text += bytes->mid(i + 1, part);
            i += 1 + part;
        }
        return QString::fromUtf8(text);
    }
    case RecordType::Mx: {
        if (length < 3) // the preference and at least the root of a name
            return std::nullopt;
        qsizetype position = at + 2;
        return reader.readName(position);
    }
    }
    return std::nullopt;
}

} // namespace

QString RecordTypeName(RecordType type)
{
    switch (type) {
    case RecordType::A:
        return QStringLiteral("A");
    case RecordType::Mx:
        return QStringLiteral("MX");
    case RecordType::Txt:
        return QStringLiteral("TXT");
    case RecordType::Aaaa:
        return QStringLiteral("AAAA");
    }
    return {};
}

DnsRecords RecordsOfReply(const QByteArray &reply, RecordType type)
{
    const DnsReplyReader reader(reply);
    // Bytes 0 and 1 hold the identifier, which this reading skips; the flags, the question count
    // and the answer count follow.
    qsizetype position = 2;
    const std::optional<quint16> flags = reader.readNumber(position);
    const std::optional<quint16> questions = reader.readNumber(position);
    const std::optional<quint16> answers = reader.readNumber(position);
    // Without the 0x8000 bit the datagram is a query, not a response.
    if (!flags || !questions || !answers || !(*flags & 0x8000))
        return failedWith(QStringLiteral("die Antwort ist keine gültige DNS-Antwort"));
    const int rcode = *flags & 0x000F;
    if (rcode == kNameError) {
        DnsRecords none;
        none.outcome = DnsRecords::Outcome::NoDomain;
        return none;
    }
    if (rcode != kNoError)
        return failedWith(QStringLiteral("der DNS-Server meldet %1").arg(rcodeName(rcode)));

    position = 12;
    for (int i = 0; i < *questions; ++i) {
        if (!reader.readName(position) || !reader.skip(position, 4))
            return failedWith(QStringLiteral("die DNS-Antwort ist unvollständig"));
    }
    QList<std::pair<quint16, QString>> found; // preference (MX) and value
    for (int i = 0; i < *answers; ++i) {
        const bool header = reader.readName(position).has_value();
        const std::optional<quint16> recordType = header ? reader.readNumber(position) : std::nullopt;
        std::optional<quint16> length;
        // Class and TTL (6 bytes) are skipped to reach the data length; readBytes then checks that
        // the whole data lies inside the reply before any of it is read.
        if (recordType && reader.skip(position, 6))
            length = reader.readNumber(position);
        if (!length || !reader.readBytes(position, *length))
            return failedWith(QStringLiteral("die DNS-Antwort ist unvollständig"));
        // Other types (the CNAME that leads to the records) are passed over.
        if (*recordType == quint16(type)) {
            const std::optional<QString> value = valueOf(reader, type, position, *length);
            if (!value)
                return failedWith(
                    QStringLiteral("ein %1-Eintrag der DNS-Antwort ist beschädigt").arg(RecordTypeName(type)));
            // The preference is read through a copy so that position stays at the data's start for
            // the step past it; valueOf has already required at least 3 bytes of MX data.
            qsizetype preferenceAt = position;
            found.append({type == RecordType::Mx ? *reader.readNumber(preferenceAt) : quint16(0), *value});
        }
        position += *length;
    }
    // Sorting stably by preference alone keeps equal preferences in reply order: MX 20 a, 10 b, 20
    // c gives b, a, c; other types all carry 0 and stay as received.
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    DnsRecords records;
    // A reply holding only other types, such as a CNAME, counts as NoRecord.
    records.outcome = found.isEmpty() ? DnsRecords::Outcome::NoRecord : DnsRecords::Outcome::Found;
    for (const auto &[preference, value] : std::as_const(found))
        records.values << value;
    return records;
}

DnsRecords LookupRecords(const QString &name, RecordType type)
{
    const QString what = QStringLiteral("%1-Eintrag von %2").arg(RecordTypeName(type), name);
    if (!isQueryableName(name)) {
        // No such name can exist: nothing is asked, and nothing failed.
        DnsRecords none;
        none.outcome = DnsRecords::Outcome::NoDomain;
        return none;
    }
    // A fresh identifier for each question, so a stray or forged datagram is not taken as its answer.
    const auto id = quint16(QRandomGenerator::global()->bounded(1, 0x10000));
    DnsFailure failure = DnsFailure::None;
    // The identifier lies in 1 to 65535, as bounded excludes its upper limit; the reply is read
    // only when failure stays None.
    const QByteArray reply = AskNameServer(BuildQuery(name, quint16(type), id), failure);
    switch (failure) {
    case DnsFailure::None:
        break;
    case DnsFailure::NoServer:
        return failedWith(QStringLiteral("Für die Frage nach dem %1 ist kein DNS-Server eingetragen.").arg(what));
    case DnsFailure::NoSocket:
    case DnsFailure::SendFailed:
        return failedWith(QStringLiteral("Die Frage nach dem %1 konnte nicht gesendet werden.").arg(what));
    case DnsFailure::NoServerAddress:
        return failedWith(QStringLiteral("Die Adresse des DNS-Servers %1 ist unbekannt.").arg(ServerList().value(0)));
    case DnsFailure::NoReply: {
        DnsRecords silent = failedWith(QStringLiteral("Der DNS-Server %1 hat auf die Frage nach dem %2 nicht "
                                                      "geantwortet (Zeitüberschreitung).")
                                           .arg(ServerList().value(0), what));
        // timedOut lets a caller tell a silent server apart from other failures that share the
        // Failed outcome.
        silent.timedOut = true;
        return silent;
    }
    }
    DnsRecords records = RecordsOfReply(reply, type);
    // A reply reporting SERVFAIL for the MX question of example.org becomes "Die Frage nach dem
    // MX-Eintrag von example.org ist gescheitert: der DNS-Server meldet SERVFAIL."
    if (records.failed())
        records.failure = QStringLiteral("Die Frage nach dem %1 ist gescheitert: %2.").arg(what, records.failure);
    return records;
}

} // namespace modMXQuery
