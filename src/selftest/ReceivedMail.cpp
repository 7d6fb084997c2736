/*
 * Parses a raw message with the GMime-based MIME parser and keeps its header fields in their
 * original order. Each field is marked by whether it stands above the first From field. The
 * Message-ID and the domain of the first From mailbox are kept as well. When parsing yields no
 * message, the object stays unreadable with no fields. Field names are stored in lower case, and
 * both lookups lower the asked name before comparing.
 */
#include "selftest/ReceivedMail.h"

#include "bounce/MimeParsing.h"

ReceivedMail::ReceivedMail(const QByteArray &message)
{
    const mime::ParsedMessage parsed = mime::parse(message);
    GMimeMessage *mail = parsed.message.get();
    if (!mail)
        return;
    m_readable = true;
    GMimeHeaderList *list = g_mime_object_get_header_list(GMIME_OBJECT(mail));
    const int count = g_mime_header_list_get_count(list);
    // The flag drops before the first From field is appended, so only fields above it count as
    // added on the way; From and all fields after it do not.
    bool beforeFrom = true;
    for (int index = 0; index < count; ++index) {
        GMimeHeader *header = g_mime_header_list_get_header_at(list, index);
        const QByteArray name = QByteArray(g_mime_header_get_name(header)).toLower();
        if (name == "from")
            beforeFrom = false;
        m_fields.append({name, QString::fromUtf8(g_mime_header_get_value(header)).trimmed(), beforeFrom});
    }
    m_messageId = QByteArray(g_mime_message_get_message_id(mail));
    InternetAddressList *from = g_mime_message_get_from(mail);
    for (int i = 0; from && i < internet_address_list_length(from); ++i) {
        InternetAddress *address = internet_address_list_get_address(from, i);
        if (!INTERNET_ADDRESS_IS_MAILBOX(address))
            continue;
        const QString mailbox =
            QString::fromUtf8(internet_address_mailbox_get_idn_addr(INTERNET_ADDRESS_MAILBOX(address)));
        m_fromDomain = mailbox.section(QLatin1Char('@'), -1).toLower();
        break;
    }
}

QStringList ReceivedMail::fields(const QByteArray &name) const
{
    QStringList values;
    for (const Field &field : m_fields)
        if (field.name == name.toLower())
            values << field.value;
    return values;
}

QStringList ReceivedMail::fieldsAddedOnTheWay(const QByteArray &name) const
{
    QStringList values;
    for (const Field &field : m_fields)
        if (field.addedOnTheWay && field.name == name.toLower())
            values << field.value;
    return values;
}
