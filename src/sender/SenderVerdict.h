#pragma once

#include "mail/DnsRecords.h"
#include "sender/DmarcLookup.h"
#include "sender/SpfEvaluation.h"

#include <QList>
#include <QString>
#include <QStringList>

// What the sender check read from the DNS for one From address and one SMTP server.
struct SenderFacts {
    QString fromDomain;
    QString fromOrganisation;   // the From domain's organisational domain
    QString serverHost;
    QStringList serverAddresses;
    QString serverProblem;      // why the server's addresses are not known, in German
    QString serverDomain;       // the server's organisational domain; empty for an address
    QList<SpfOutcome> fromSpf;  // the From domain's SPF for each server address
    QList<SpfOutcome> networkSpf; // the From domain's SPF for each network the server's domain publishes
    QList<SpfOutcome> serverSpf;  // the server domain's own SPF for each server address
    DmarcPolicy dmarc;
    modMXQuery::DnsRecords mx;
    int recipients = 0;
};

// Will large providers accept mail from this address through this server? Three grades, each
// reason naming the record it read and what in it decided.
class SenderVerdict {
public:
    enum class Grade { Fine, Warning, Rejected };

    static SenderVerdict judge(const SenderFacts &facts);
    // A check that could not start, with its reason.
    static SenderVerdict unusable(const QString &reason);

    Grade grade() const { return m_grade; }
    const QStringList &reasons() const { return m_reasons; }
    // "in Ordnung", "Warnung" or "wird abgewiesen".
    QString gradeText() const;
    // The grade and every reason, as the box shows them.
    QString text() const;

private:
    void add(Grade grade, const QString &reason);

    Grade m_grade = Grade::Fine;
    QStringList m_reasons;
};
