#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

// One term of an SPF record that decides something: a mechanism with its qualifier.
struct SpfTerm {
    enum class Kind { All, Include, A, Mx, Ptr, Ip4, Ip6, Exists };
    Kind kind = Kind::All;
    QChar qualifier = QLatin1Char('+');
    QString target;       // include, a, mx, ptr, exists; empty: the record's own domain
    QHostAddress network; // ip4, ip6
    int prefix4 = 32;     // a, mx, ip4
    int prefix6 = 128;    // a, mx, ip6
    QString text;         // as written in the record

    // Include, a, mx, ptr and exists ask the DNS; together with redirect at most 10 of them.
    bool queriesDns() const;
};

// An SPF record (RFC 7208) read as a whole: a syntax error anywhere makes it unusable.
class SpfRecord {
public:
    // Whether a TXT record is an SPF record: "v=spf1" alone or followed by a blank.
    static bool isSpf(const QString &txt);
    static SpfRecord parse(const QString &text);

    // Names the term that is wrong, in German; empty for a usable record.
    const QString &error() const { return m_error; }
    const QList<SpfTerm> &terms() const { return m_terms; }
    const QString &redirect() const { return m_redirect; }

private:
    QList<SpfTerm> m_terms;
    QString m_redirect;
    QString m_error;
};
