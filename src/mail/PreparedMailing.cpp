#include "mail/PreparedMailing.h"

#include "mail/SendMailEncoders.h"
#include "mail/UnsubscribeTargets.h"
#include "platform/DomainNames.h"

#include <QFileInfo>
#include <QMimeDatabase>

MailAttachment MailAttachment::of(const QString &path)
{
    MailAttachment attachment;
    attachment.path = path;
    const QFileInfo file(path);
    if (!file.isFile()) {
        attachment.missing = true;
        return attachment;
    }
    attachment.name = nameOf(path);
    attachment.contentType = contentTypeOf(attachment.name, QStringLiteral("application/octet-stream"));
    attachment.size = file.size();
    return attachment;
}

QString MailAttachment::nameOf(const QString &path)
{
    const qsizetype separator = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return SendMailEncoders::withoutLineBreaks(path.mid(separator + 1));
}

QString MailAttachment::contentTypeOf(const QString &name, const QString &fallback)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return fallback;
    static const QMimeDatabase database;
    const QList<QMimeType> types = database.mimeTypesForFileName(QLatin1String("file") + name.mid(dot));
    return types.isEmpty() ? fallback : types.first().name();
}

MailAddress MailAddress::of(const QString &address, const QString &displayName)
{
    const QString trimmed = address.trimmed();
    return {trimmed, platform::asciiAddress(trimmed), displayName};
}

QList<MailAddress> MailRecipient::addresses(const QStringList &addresses, const QStringList &names)
{
    QList<MailAddress> list;
    list.reserve(addresses.size());
    for (qsizetype i = 0; i < addresses.size(); ++i)
        list.append(MailAddress::of(addresses[i], names.value(i)));
    return list;
}

void MailRecipient::setUnsubscribe(const QString &link)
{
    const std::optional<UnsubscribeTargets> targets = UnsubscribeTargets::parse(link);
    unsubscribeRefused = !targets;
    unsubscribeLines = targets ? targets->headerLines() : QStringList();
}

WireText::Bytes PreparedMailing::bytesOf(const QString &prepared, bool eightBit)
{
    WireText::Bytes out;
    out.utf8 = SendMailEncoders::needsUtf8(prepared);
    out.bytes = SendMailEncoders::charsetBytes(prepared, out.utf8);
    out.eightBit = eightBit;
    return out;
}
