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
    QString fromOrganisation; // the From domain's organisational domain
    QString serverHost;
    QStringList serverAddresses;
    QString serverProblem;        // why the server's addresses are not known, in German
    QString serverDomain;         // the server's organisational domain; empty for an address
    QList<SpfOutcome> fromSpf;    // the From domain's SPF for each server address
    QList<SpfOutcome> networkSpf; // the From domain's SPF for each network the server's domain publishes
    QString networkProblem;       // why those networks are not all known, in German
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
    // How the From domain's SPF stands to the server, for the DMARC reasons.
    struct SpfStanding {
        bool dnsFailure = false;
        bool byOwnAuthority = false; // the domain names the server or its provider's networks
        bool ownProvider = false;    // the address belongs to the server's provider
        bool aligned = false;        // SPF passes for the From domain, one way or the other
    };

    void add(Grade grade, const QString &reason);
    SpfStanding judgeSpf(const SenderFacts &facts);
    void judgeDmarc(const SenderFacts &facts, const SpfStanding &spf);
    void judgeMx(const SenderFacts &facts);

    Grade m_grade = Grade::Fine;
    QString m_fromDomain;
    QString m_serverHost;
    QStringList m_reasons;
};
