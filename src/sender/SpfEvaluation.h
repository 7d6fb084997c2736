#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class DnsAnswers;
class SpfRecord;
struct SpfTerm;

enum class SpfResult { None, Neutral, Pass, Fail, SoftFail, TempError, PermError };

// What the SPF check of one address found, and where.
struct SpfOutcome {
    SpfResult result = SpfResult::None;
    QString domain; // the domain asked
    QString record; // its SPF record as read; empty when there is none
    // The terms that decided, from the domain's own record inward, each as "domain: term".
    // Empty when no term matched.
    QStringList path;
    QString problem; // in German, for none, temperror and permerror
};

// RFC 7208's check_host(): would mail from `sender` coming from `address` pass the domain's
// SPF? Follows include, redirect, a, mx and exists within the limit of 10 terms that ask the
// DNS and of 2 that find nothing; ptr is counted but never matches (it is deprecated).
class SpfEvaluation {
public:
    explicit SpfEvaluation(DnsAnswers &dns) : m_dns(dns) {}

    SpfOutcome check(const QHostAddress &address, const QString &domain, const QString &sender);

    struct Network {
        QHostAddress address;
        int prefix = 0;
    };
    // The networks the domain's SPF permits with ip4 and ip6 terms, through its includes and
    // its redirect; `problem` tells why the list may be incomplete.
    QList<Network> publishedNetworks(const QString &domain, QString *problem);

private:
    struct Run;
    enum class Match { No, Yes, Error };

    SpfOutcome checkHost(Run &run, const QString &domain);
    Match matches(Run &run, const SpfTerm &term, const QString &domain, SpfOutcome &outcome);
    Match matchesAddresses(Run &run, const QString &name, const SpfTerm &term, SpfOutcome &outcome);
    // The domain's one SPF record, or the outcome that ends the check.
    std::optional<QString> recordOf(const QString &domain, SpfOutcome &outcome);
    void collectNetworks(const QString &domain, int &lookups, QList<Network> &networks, QString *problem);

    DnsAnswers &m_dns;
};
