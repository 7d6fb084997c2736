// Text and list properties: cleaning, address checks and attachments.
#include "mail/SendMailEncoders.h"
#include "mail/UnsubscribeTargets.h"
#include "mail/clsSendMail.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString kMessageRecipient = QStringLiteral("Fehlende oder falsche Empfänger-eMail-Adresse.");
const QString kMessageCc = QStringLiteral("Ungültige Cc: Empfänger-eMail-Adresse.");
const QString kMessageBcc = QStringLiteral("Ungültige Bcc: Empfänger-eMail-Adresse.");
const QString kMessageFrom = QStringLiteral("Fehlende oder falsche Absender-eMail-Adresse.");
const QString kMessageUnsubscribe = QStringLiteral("Ungültige Abmelde-Adresse oder -Link.");
const QString kMessageMissingAttachment =
    QStringLiteral("Die Datei die Sie als Anlage versenden wollten, existiert nicht.");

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
    RemoveError(message);
    if (m_EmailAddressValidation != 1)
        return;
    for (const QString &entry : splitAt(value, m_Delimiter, Qt::CaseInsensitive)) {
        if (!IsValidEmailAddress(entry)) {
            AddError(message);
            return;
        }
    }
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
    CheckAddressList(oneLine, kMessageFrom);
    WriteSetting(QStringLiteral("From"), oneLine);
}

void clsSendMail::setFromDisplayName(const QString &value)
{
    const QString oneLine = withoutLineBreaks(value);
    m_FromDisplayName = oneLine.trimmed();
    WriteSetting(QStringLiteral("FromDisplayName"), oneLine);
}

void clsSendMail::setReplyToAddress(const QString &value)
{
    m_ReplyToAddress = withoutLineBreaks(value).trimmed();
}

// The same subject for every mail of a run, unless each has its own: encoded once per subject.
void clsSendMail::setSubject(const QString &value)
{
    QString oneLine = withoutLineBreaks(value);
    if (m_SubjectTextValid && oneLine == m_subject)
        return;
    m_subject = std::move(oneLine);
    m_SubjectTextValid = false;
}

void clsSendMail::setSubject(const HeaderTemplate &subject, HeaderTemplate::Gaps gaps)
{
    subject.fill(gaps, m_subject, m_SubjectText);
    m_SubjectTextValid = true;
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

void clsSendMail::setAttachment(const QString &value)
{
    m_AttachmentPaths = splitAt(value, m_Delimiter);
    m_AttachmentSizeSum = 0;
    m_AttachmentNameLengthSum = 0;
    RemoveError(kMessageMissingAttachment);
    m_AttachmentNames = QStringList(m_AttachmentPaths.size(), QString());
    m_InlineFlags = QList<bool>(m_AttachmentPaths.size(), false);
    for (qsizetype i = 0; i < m_AttachmentPaths.size(); ++i) {
        const QFileInfo file(m_AttachmentPaths[i]);
        if (!file.isFile()) {
            AddError(kMessageMissingAttachment);
            return;
        }
        // Paths from other systems may use backslashes; only the last part names the file.
        const QString &path = m_AttachmentPaths[i];
        const qsizetype separator = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
        m_AttachmentNames[i] = withoutLineBreaks(path.mid(separator + 1));
        m_AttachmentSizeSum += file.size();
        m_AttachmentNameLengthSum += m_AttachmentNames[i].size();
    }
}
