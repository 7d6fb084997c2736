#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

// Finds the mail exchanger of a domain by asking the first configured DNS server over UDP.
namespace modMXQuery {

// A failure of the lookup, with the number and source its callers report.
class MXQueryError : public std::runtime_error {
public:
    explicit MXQueryError(const QString &description)
        : std::runtime_error(description.toStdString()), m_description(description)
    {}
    static constexpr int number = 20000;
    static QString source() { return QStringLiteral("MXQuery"); }
    const QString &description() const { return m_description; }

private:
    QString m_description;
};

// Reads the DNS servers and the local domain into the module's state.
void FindNameServers();

// The host name of the domain's most preferred mail exchanger, or empty. An empty domain means
// the local domain; a query without answers is retried one label up within the base domain.
// Throws MXQueryError.
QString LookupMX(const QString &domain);

// The query datagram for the MX records of a domain.
QByteArray BuildQuery(const QString &domain);
// The query datagram for records of `type` with the identifier `id`.
QByteArray BuildQuery(const QString &domain, quint16 type, quint16 id);

// Why a question got no reply.
enum class DnsFailure { None, NoServer, NoSocket, NoServerAddress, SendFailed, NoReply };

// The first configured DNS server's reply to the query, asked over UDP and again over TCP when
// the UDP reply is cut short. Empty, with the reason in `failure`, when none came.
QByteArray AskNameServer(const QByteArray &query, DnsFailure &failure);

// What FindNameServers found, for tests; resetForTesting() forgets it.
QStringList ServerList();
QString LocalDomain();
QString BaseDomain();
void resetForTesting();

} // namespace modMXQuery
