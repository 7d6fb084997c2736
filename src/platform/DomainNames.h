#pragma once

#include <QSet>
#include <QString>

// Domain names as the mail system carries them: internationalised names in their ASCII
// (ACE, "xn--") form, and the top-level domains the system's public suffix list knows.
namespace platform {

// The ASCII form of a host name; an ASCII name is returned unchanged. Empty when the name
// holds characters outside ASCII and has no ASCII form.
QString asciiHostName(const QString &name);

// The address with the domain after its last "@" in ASCII form. Unchanged when that domain
// is ASCII already or has no ASCII form, so a check still sees the offending character.
QString asciiAddress(const QString &address);

// The top-level domains of the ICANN section of the system's public suffix list, upper
// case, in ASCII form; read once per process. Empty when the list is missing.
const QSet<QString> &icannTopLevelDomains();

// The same read from the given file: the last label of every rule between the ICANN
// section's begin and end lines.
QSet<QString> readIcannTopLevelDomains(const QString &path);

// The organisational domain of a host name by the system's public suffix list (its ICANN and
// private rules): the public suffix and one label more, in lower case ASCII. The name itself
// when it is a public suffix; empty when the list is missing or unreadable.
QString organisationalDomain(const QString &name);

// The same by the list in the given file.
QString organisationalDomain(const QString &name, const QString &listPath);

} // namespace platform
