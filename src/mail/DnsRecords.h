#pragma once

#include <QString>
#include <QStringList>

// Records of one name and type, asked of the same DNS server the MX lookup uses. "No such
// record" and "no answer" are kept apart: a failed question is never taken as an empty one.
namespace modMXQuery {

enum class RecordType : quint16 { A = 1, Mx = 15, Txt = 16, Aaaa = 28 };

struct DnsRecords {
    enum class Outcome {
        Found,    // at least one record of the type
        NoRecord, // the name exists without such records (NODATA)
        NoDomain, // the name does not exist (NXDOMAIN) or cannot exist
        Failed    // no usable answer: time-out, server failure, refusal, a broken reply
    };
    Outcome outcome = Outcome::Failed;
    // TXT: each record's strings joined; A and AAAA: the addresses; MX: the exchanges, most
    // preferred first.
    QStringList values;
    // Why the question failed, in German, naming the server, the type and the name.
    QString failure;
    // Failed because the server did not answer in time.
    bool timedOut = false;

    bool found() const { return outcome == Outcome::Found; }
    bool failed() const { return outcome == Outcome::Failed; }
};

// The type's name as DNS writes it ("TXT", "AAAA").
QString RecordTypeName(RecordType type);

// Asks for the records of `type` at `name` (ASCII form), following what the server answers.
// A name that is not a valid domain name has no records and is not asked for.
DnsRecords LookupRecords(const QString &name, RecordType type);

// The records of `type` in a reply; for tests of the reading alone.
DnsRecords RecordsOfReply(const QByteArray &reply, RecordType type);

} // namespace modMXQuery
