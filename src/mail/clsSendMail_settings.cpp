// Creation, the settings store and the properties that are kept there.
#include "mail/clsSendMail.h"

#include "platform/Clock.h"
#include "platform/SettingsStore.h"

#include <QRegularExpression>

namespace {

const QString kMessageInvalidPort = QStringLiteral("Ungültiger Remote Port.");

// Leading blanks are skipped and the number is read as far as it goes; no digits: none.
std::optional<int> parseNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?\\d+)"));
    const QRegularExpressionMatch match = number.match(text);
    bool ok = false;
    const int value = match.hasMatch() ? match.captured(1).toInt(&ok) : 0;
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

clsSendMail::clsSendMail(QObject *parent) : QObject(parent)
{
    m_PersistentSettings = ReadFlagSetting(QStringLiteral("PersistentSettings"), false);
    if (m_PersistentSettings)
        ReadStoredSettings();
    StoreFromPart();
    m_ZoneOffset = ZoneOffsetText(platform::currentDateTime().offsetFromUtc());
}

clsSendMail::~clsSendMail()
{
    CloseConnection();
}

void clsSendMail::ReadStoredSettings()
{
    m_from = ReadSetting(QStringLiteral("From"), QString());
    m_FromDisplayName = ReadSetting(QStringLiteral("FromDisplayName"), QString());
    m_POP3Host = ReadSetting(QStringLiteral("Pop3Host"), QString());
    m_SMTPHost = ReadSetting(QStringLiteral("RemoteHost"), QString());
    m_SMTPPort = ReadNumberSetting(QStringLiteral("RemotePort"), 25);
    const int pop3Port = ReadNumberSetting(QStringLiteral("Pop3Port"), 110);
    m_POP3Port = pop3Port >= 1 && pop3Port <= 65535 ? pop3Port : 110;
    m_SMTPHostValidation = ReadNumberSetting(QStringLiteral("SMTPHostValidation"), 3);
    m_EmailAddressValidation = ReadNumberSetting(QStringLiteral("EmailValidation"), 1);
    m_ConnectTimeout = ReadNumberSetting(QStringLiteral("ConnectTimeout"), 30);
    m_MessageTimeout = ReadNumberSetting(QStringLiteral("MessageTimeout"), 60);
    m_ConnectRetry = ReadNumberSetting(QStringLiteral("ConnectRetry"), 4);
    m_EncodeType = ReadNumberSetting(QStringLiteral("EncodeType"), 0);
    m_Username = ReadSetting(QStringLiteral("Username"), QString());
    m_UseAuthentication = ReadFlagSetting(QStringLiteral("UseAuthentication"), false);
    m_UsePopAuthentication = ReadFlagSetting(QStringLiteral("UsePopAuthentication"), false);
}

QString clsSendMail::ReadSetting(const QString &key, const QString &defaultValue) const
{
    return platform::GetSetting(platform::kAppName, platform::kSection, key, defaultValue);
}

int clsSendMail::ReadNumberSetting(const QString &key, int defaultValue) const
{
    return parseNumber(ReadSetting(key, QString())).value_or(defaultValue);
}

bool clsSendMail::ReadFlagSetting(const QString &key, bool defaultValue) const
{
    const QString text = ReadSetting(key, QString()).trimmed();
    if (const std::optional<int> number = parseNumber(text))
        return *number != 0;
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
        text.compare(QLatin1String("wahr"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 ||
        text.compare(QLatin1String("falsch"), Qt::CaseInsensitive) == 0)
        return false;
    return defaultValue;
}

void clsSendMail::WriteSetting(const QString &key, const QString &value) const
{
    if (m_PersistentSettings)
        platform::SaveSetting(platform::kAppName, platform::kSection, key, value);
}

void clsSendMail::WriteNumberSetting(const QString &key, int value) const
{
    WriteSetting(key, (value >= 0 ? QStringLiteral(" ") : QString()) + QString::number(value));
}

void clsSendMail::WriteFlagSetting(const QString &key, bool value) const
{
    WriteSetting(key, value ? QStringLiteral("-1") : QStringLiteral("0"));
}

void clsSendMail::setPersistentSettings(bool value)
{
    m_PersistentSettings = value;
    WriteFlagSetting(QStringLiteral("PersistentSettings"), value);
}

void clsSendMail::setConnectRetry(int value)
{
    if (value >= 1 && value <= 20)
        m_ConnectRetry = value;
    WriteNumberSetting(QStringLiteral("ConnectRetry"), value);
}

void clsSendMail::setConnectTimeout(int value)
{
    if (value >= 1 && value <= 120)
        m_ConnectTimeout = value;
    WriteNumberSetting(QStringLiteral("ConnectTimeout"), value);
}

void clsSendMail::setEmailAddressValidation(int value)
{
    m_EmailAddressValidation = value;
    WriteNumberSetting(QStringLiteral("EmailValidation"), value);
}

void clsSendMail::setEncodeType(int value)
{
    m_EncodeType = value;
    WriteNumberSetting(QStringLiteral("EncodeType"), value);
}

void clsSendMail::setMessageTimeout(int value)
{
    m_MessageTimeout = qAbs(value);
    WriteNumberSetting(QStringLiteral("MessageTimeout"), value);
}

void clsSendMail::setSMTPPort(int value)
{
    if (value < 1 || value > 65535) {
        AddError(kMessageInvalidPort);
        return;
    }
    RemoveError(kMessageInvalidPort);
    // A port belongs to its host: while a new host is refused, the one kept keeps its port.
    if (m_Errors.contains(kMessageInvalidHost))
        return;
    m_SMTPPort = value;
    WriteNumberSetting(QStringLiteral("RemotePort"), value);
}

void clsSendMail::setSMTPHostValidation(int value)
{
    m_SMTPHostValidation = value;
    WriteNumberSetting(QStringLiteral("SMTPHostValidation"), value);
    if (!m_SMTPHost.isEmpty())
        setSMTPHost(m_SMTPHost);
}

void clsSendMail::setUseAuthentication(bool value)
{
    m_UseAuthentication = value;
    WriteFlagSetting(QStringLiteral("UseAuthentication"), value);
}

void clsSendMail::setUsePopAuthentication(bool value)
{
    m_UsePopAuthentication = value;
    WriteFlagSetting(QStringLiteral("UsePopAuthentication"), value);
}
