// The session's own mail: its properties made into a prepared mailing and one recipient.
#include "mail/InlineLinks.h"
#include "mail/ListIdLine.h"
#include "mail/MailComposer.h"
#include "mail/SendMailEncoders.h"
#include "mail/clsSendMail.h"

#include "convert/modHTML2Text.h"
#include "platform/DomainNames.h"

#include <algorithm>

namespace {

// The HTML as the reader sees it (dot-stuffing undone), through the program's own conversion,
// then prepared for the wire like any message text.
WireText::Bytes textPartOf(const QString &preparedHtml)
{
    QString html = preparedHtml;
    html.replace(QLatin1String("\r\n.."), QLatin1String("\r\n."));
    if (html.startsWith(QLatin1String("..")))
        html.remove(0, 1);
    return WireText::prepared(modHTML2Text::HtmlToText(html, QString()), false);
}

} // namespace

void clsSendMail::StoreFromPart()
{
    const QString from = platform::asciiAddress(m_from);
    const QString name = m_FromDisplayName.trimmed().isEmpty()
                             ? QLatin1Char('"') + from + QLatin1Char('"')
                             : SendMailEncoders::EncodeHeaderText(m_FromDisplayName, true);
    m_FromPart = name + QLatin1String(" <") + from + QLatin1Char('>');
    m_EnvelopeSender = SendMailEncoders::mailBytes(from);
    m_MessageIdDomain = MailComposer::messageIdDomain(m_from);
}

PreparedMailing clsSendMail::PrepareMailing()
{
    PreparedMailing m;
    m.from = m_from;
    m.fromDisplayName = m_FromDisplayName;
    m.fromPart = m_FromPart;
    m.envelopeSender = m_EnvelopeSender;
    m.replyTo = m_ReplyToAddress;
    m.replyToAscii = m_ReplyToAscii;
    m.messageIdDomain = m_MessageIdDomain;
    m.zoneOffset = m_ZoneOffset;
    m.unsubscribeLines = m_ListUnsubscribeLines;
    m.listIdLine = ListIdLine::of(m_ListId.trimmed().isEmpty() ? m_subject : m_ListId, m_from);
    m.encodeType = m_EncodeType;
    m.priority = m_Priority;
    m.priorityWord = m_PriorityWord;
    m.receipt = m_Receipt;
    m.asHtml = m_AsHTML;
    m.alternative = m_AsHTML && m_HtmlTextPart;
    m.contentBase = m_ContentBase;
    m.subject = m_subject;
    m.encodedSubject = m_SubjectText;
    m.attachments = m_Attachments;
    if (m_AsHTML && !m_Attachments.isEmpty()) {
        // The link is made in the stored message, as the message is then sent: the next mail
        // finds it made already.
        QStringList names;
        for (const MailAttachment &attachment : std::as_const(m_Attachments))
            names << attachment.name;
        QString linked = m_Message;
        const QList<bool> inlined = InlineLinks::link(linked, names);
        for (qsizetype i = 0; i < inlined.size(); ++i)
            m.attachments[i].inlined = inlined[i];
        m.related = inlined.contains(true);
        if (linked != m_Message) {
            m_Message = linked;
            m_MessageWire = PreparedMailing::bytesOf(m_Message, m_MessageWire.eightBit);
        }
    }
    m.message = m_MessageWire;
    m.messageCharacters = m_Message.size();
    if (m.alternative && m_EncodeType == 0)
        m.textPart = textPartOf(m_Message);
    return m;
}

MailRecipient clsSendMail::RecipientOfLists() const
{
    MailRecipient recipient;
    recipient.to = MailRecipient::addresses(m_Recipient, m_RecipientDisplayName);
    recipient.cc = MailRecipient::addresses(m_CcRecipient, m_CcDisplayName);
    recipient.bcc = MailRecipient::addresses(m_BccRecipient);
    return recipient;
}

bool clsSendMail::WriteMessage(MessageSink &sink)
{
    if (m_mail)
        return WriteMail(*m_mail, sink);
    const PreparedMailing mailing = PrepareMailing();
    const MailRecipient recipient = RecipientOfLists();
    return WriteMail(MailComposer(mailing, recipient), sink);
}

bool clsSendMail::WriteMail(const MailComposer &mail, MessageSink &sink)
{
    QString failure;
    if (mail.write(
            sink, [this](const QString &text) { emit Status(text); }, failure))
        return true;
    if (!failure.isEmpty()) {
        AddError(failure);
        ReportFailure();
    }
    return false;
}
