// Text and list properties: cleaning, address checks and attachments.
#include "mail/SendMailEncoders.h"
#include "mail/UnsubscribeTargets.h"
#include "mail/clsSendMail.h"
#include "platform/DomainNames.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

const QString kMessageRecipient = QStringLiteral("Fehlende oder falsche Empfänger-eMail-Adresse.");
const QString kMessageCc = QStringLiteral("Ungültige Cc: Empfänger-eMail-Adresse.");
const QString kMessageBcc = QStringLiteral("Ungültige Bcc: Empfänger-eMail-Adresse.");
const QString kMessageFrom = QStringLiteral("Fehlende oder falsche Absender-eMail-Adresse.");
const QString kMessageUnsubscribe = QStringLiteral("Ungültige Abmelde-Adresse oder -Link.");

// An empty delimiter leaves the text whole instead of cutting it between every character.
// A run sets one recipient per mail: a text without the delimiter is not split at all.
QStringList splitAt(const QString &text, const QString &delimiter, Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    if (text.isEmpty())
        return {};
    if (delimiter.isEmpty())
        return {text};
    // A single character without case is found by the fast search either way.
    const QChar single = delimiter.front();
    const bool caseless = delimiter.size() == 1 && single.toLower() == single && single.toUpper() == single;
    const bool found = caseless ? text.contains(single) : text.contains(delimiter, cs);
    if (!found)
        return {text};
    return text.split(delimiter, Qt::KeepEmptyParts, cs);
}

QStringList CleanList(QStringList entries)
{
    static const QRegularExpression breaksAndTabs(QStringLiteral("[\\r\\n\\t]"));
    for (QString &entry : entries) {
        entry = entry.trimmed();
        if (std::any_of(entry.cbegin(), entry.cend(), [](QChar c) { return c == u'\r' || c == u'\n' || c == u'\t'; }))
            entry.remove(breaksAndTabs);
    }
    return entries;
}

} // namespace

using SendMailEncoders::withoutLineBreaks;

QStringList clsSendMail::AssignList(const QString &value) const
{
    return CleanList(splitAt(value, m_Delimiter));
}

void clsSendMail::CheckAddressList(const QString &value, const QString &message)
{
    CheckAddresses(splitAt(value, m_Delimiter, Qt::CaseInsensitive), message);
}

void clsSendMail::CheckAddresses(const QStringList &addresses, const QString &message)
{
    RemoveError(message);
    if (m_EmailAddressValidation != 1)
        return;
    if (!std::all_of(addresses.cbegin(), addresses.cend(),
                     [this](const QString &address) { return IsValidEmailAddress(address); }))
        AddError(message);
}

// One mail of a prepared mailing: its own addresses, link and files checked as assignments
// check them.
void clsSendMail::Send(const PreparedMailing &mailing, const MailRecipient &recipient)
{
    m_awaited = SmtpStep::Idle;
    const auto written = [](const QList<MailAddress> &list) {
        QStringList addresses;
        for (const MailAddress &entry : list)
            addresses << entry.address;
        return addresses;
    };
    CheckAddresses(written(recipient.to), kMessageRecipient);
    CheckAddresses(written(recipient.cc), kMessageCc);
    CheckAddresses(written(recipient.bcc), kMessageBcc);
    if (recipient.unsubscribeRefused)
        AddError(kMessageUnsubscribe);
    else if (recipient.unsubscribeLines)
        RemoveError(kMessageUnsubscribe);
    // Every mail of a run is refused while a file is missing, not only the first.
    const QList<MailAttachment> &files = mailing.attachmentsFor(recipient);
    if (std::any_of(files.cbegin(), files.cend(), [](const MailAttachment &file) { return file.missing; }))
        AddError(QStringLiteral("Die Datei die Sie als Anlage versenden wollten, existiert nicht."));
    SendMail(mailing, recipient);
}

void clsSendMail::setRecipient(const QString &value)
{
    m_Recipient = AssignList(value);
    CheckAddressList(value, kMessageRecipient);
}

void clsSendMail::setRecipientDisplayName(const QString &value)
{
    m_RecipientDisplayName = AssignList(value);
}

void clsSendMail::setCcRecipient(const QString &value)
{
    m_CcRecipient = AssignList(value);
    CheckAddressList(value, kMessageCc);
}

void clsSendMail::setCcDisplayName(const QString &value)
{
    m_CcDisplayName = AssignList(value);
}

void clsSendMail::setBccRecipient(const QString &value)
{
    m_BccRecipient = AssignList(value);
    CheckAddressList(value, kMessageBcc);
}

void clsSendMail::setFrom(const QString &value)
{
    const QString oneLine = withoutLineBreaks(value);
    m_from = oneLine.trimmed();
    StoreFromPart();
    CheckAddressList(oneLine, kMessageFrom);
    WriteSetting(QStringLiteral("From"), oneLine);
}

void clsSendMail::setFromDisplayName(const QString &value)
{
    const QString oneLine = withoutLineBreaks(value);
    m_FromDisplayName = oneLine.trimmed();
    StoreFromPart();
    WriteSetting(QStringLiteral("FromDisplayName"), oneLine);
}

void clsSendMail::setReplyToAddress(const QString &value)
{
    m_ReplyToAddress = withoutLineBreaks(value).trimmed();
    m_ReplyToAscii = platform::asciiAddress(m_ReplyToAddress);
}

void clsSendMail::setSubject(const QString &value)
{
    m_subject = withoutLineBreaks(value);
    m_SubjectText = SendMailEncoders::EncodeHeaderText(m_subject, false);
}

void clsSendMail::setUsername(const QString &value)
{
    m_Username = withoutLineBreaks(value);
    WriteSetting(QStringLiteral("Username"), m_Username);
}

// The header lines are made here once: every mail of a run carries the same ones.
void clsSendMail::setListUnsubscribe(const QString &value)
{
    m_ListUnsubscribe = value;
    const std::optional<UnsubscribeTargets> targets = UnsubscribeTargets::parse(value);
    m_ListUnsubscribeLines = targets ? targets->headerLines() : QStringList();
    if (targets)
        RemoveError(kMessageUnsubscribe);
    else
        AddError(kMessageUnsubscribe);
}

void clsSendMail::setPassword(const QString &value)
{
    m_Password = withoutLineBreaks(value);
}

void clsSendMail::setPriority(int value)
{
    m_Priority = value;
    if (value == 1)
        m_PriorityWord = QStringLiteral("High");
    else if (value == 3)
        m_PriorityWord = QStringLiteral("Normal");
    else if (value == 5)
        m_PriorityWord = QStringLiteral("Low");
}

void clsSendMail::setContentBase(const QString &value)
{
    QString base = value;
    if (!base.isEmpty()) {
        base.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (!base.contains(QLatin1String("http://"), Qt::CaseInsensitive))
            base.prepend(QLatin1String("http://"));
        if (!base.endsWith(QLatin1Char('/')))
            base.append(QLatin1Char('/'));
    }
    m_ContentBase = withoutLineBreaks(base);
}
