// Host assignment at the chosen check level, and the checks the session offers as its own.
#include "mail/clsSendMail.h"

#include "mail/SendMailChecks.h"
#include "mail/SendMailEncoders.h"

namespace {

enum HostCheckLevel { SyntaxCheck = 1, PingCheck = 2, ResolveCheck = 3 };

} // namespace

// A ping replaces the host by the dotted address that answered, so that is what is kept.
bool clsSendMail::IsAcceptableHost(QString &host) const
{
    switch (m_SMTPHostValidation) {
    case SyntaxCheck:
        return SendMailChecks::IsValidHostName(host);
    case PingCheck: {
        QString roundTripTime, dataSize;
        bool dataMatch = false;
        return Ping(host, roundTripTime, dataSize, dataMatch);
    }
    case ResolveCheck: {
        QString name = host;
        return !GetIPAddress(name).isEmpty();
    }
    default:
        return true;
    }
}

void clsSendMail::AssignHost(QString value, QString &property, const QString &key, const QString &message)
{
    if (!value.isEmpty() && !IsAcceptableHost(value)) {
        AddError(message);
        return;
    }
    WriteSetting(key, value);
    RemoveError(message);
    property = value;
}

void clsSendMail::setSMTPHost(const QString &value)
{
    AssignHost(value, m_SMTPHost, QStringLiteral("RemoteHost"), kMessageInvalidHost);
}

void clsSendMail::setPOP3Host(const QString &value)
{
    AssignHost(QString(value).remove(QChar(0)), m_POP3Host, QStringLiteral("Pop3Host"),
               QStringLiteral("Ungültiger oder falsche POP3-Host Name"));
}

QString clsSendMail::GetIPAddress(QString &sHostName) const
{
    return SendMailChecks::GetIPAddress(sHostName);
}

QString clsSendMail::GetIPHost() const
{
    return SendMailChecks::GetIPHost();
}

bool clsSendMail::IsValidEmailAddress(const QString &AddressString) const
{
    return SendMailChecks::IsValidEmailAddress(AddressString);
}

bool clsSendMail::Ping(QString &Address, QString &RoundTripTime, QString &DataSize, bool &DataMatch) const
{
    return SendMailChecks::Ping(Address, RoundTripTime, DataSize, DataMatch);
}

QString clsSendMail::DecodeBase64String(const QString &str2Decode) const
{
    return SendMailEncoders::DecodeBase64String(str2Decode);
}
