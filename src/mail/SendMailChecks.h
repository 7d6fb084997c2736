#pragma once

#include <QString>
#include <QtGlobal>

// The mail session's own checks of addresses and hosts, and the host queries it offers:
// a syntax check against a fixed list of top-level domains, name resolution, the local
// host name and an ICMP echo. None of them raises errors; failures give false or empty text.
namespace SendMailChecks {

// The known top-level domains: upper-case codes joined by one blank each.
extern const QString kTopLevelDomains;

// Four decimal parts joined by dots, the first at most 239, the others at most 255.
bool IsDottedAddress(const QString &text);

// A dotted address, or a name of at least two labels whose last label occurs somewhere in
// the top-level domain list (a substring search: "C", "OM" and an empty label are found) or
// is a top-level domain of the system's public suffix list. A name with letters outside
// ASCII is judged in its ASCII form; one without such a form is refused.
bool IsValidHostName(const QString &text);

// Exactly one "@" and a valid host name after it; the part before it is not examined.
bool IsValidEmailAddress(const QString &AddressString);

// The first IPv4 address of the trimmed name in dotted form, or empty. An empty name is
// replaced by the local host name first (the caller's variable receives it).
QString GetIPAddress(QString &sHostName);

// The local host name, or empty.
QString GetIPHost();

// The 32-bit number whose bytes, from the lowest, are the four dotted parts (each modulo 256);
// 0 unless there are exactly four parts. A part that is not a decimal number counts as 0.
quint32 AddressToNumber(const QString &text);

// Sends one echo request to the address or name. True only for a reply from the target
// within the time-out; then Address holds the replying address, RoundTripTime the time in
// milliseconds and DataSize the echoed size ("32 bytes"), and DataMatch whether the echoed
// data equals the data sent. Without a reply the three texts and DataMatch stay as they were.
bool Ping(QString &Address, QString &RoundTripTime, QString &DataSize, bool &DataMatch);

} // namespace SendMailChecks
