#pragma once

#include <QString>

class DnsAnswers;

// The DMARC policy for a From domain (RFC 7489): the record at _dmarc.<domain>, else the one
// of its organisational domain by the public suffix list, whose sp= then applies.
struct DmarcPolicy {
    enum class Outcome {
        Found,   // a usable record
        None,    // neither the domain nor its organisational domain has one
        Invalid, // a record without a usable p=, or more than one
        Failed   // the DNS did not answer; nothing is known
    };
    Outcome outcome = Outcome::None;
    QString recordName; // where the deciding record was read, "_dmarc.verein.de"
    QString record;     // its text
    QString policy;     // "none", "quarantine" or "reject", as it applies to the domain
    int percent = 100;  // pct=
    QString problem;    // in German, for Invalid and Failed
};

namespace DmarcLookup {

DmarcPolicy policyOf(const QString &domain, DnsAnswers &dns);

} // namespace DmarcLookup
