// Attachments: looked at when assigned, and their content type.
#include "mail/clsSendMail.h"

namespace {

const QString kMessageMissingAttachment =
    QStringLiteral("Die Datei die Sie als Anlage versenden wollten, existiert nicht.");

// An empty delimiter leaves the text whole instead of cutting it between every character.
QStringList pathsIn(const QString &text, const QString &delimiter)
{
    if (text.isEmpty())
        return {};
    return delimiter.isEmpty() ? QStringList{text} : text.split(delimiter);
}

} // namespace

void clsSendMail::setAttachment(const QString &value)
{
    m_AttachmentPaths = pathsIn(value, m_Delimiter);
    m_Attachments.clear();
    RemoveError(kMessageMissingAttachment);
    for (const QString &path : std::as_const(m_AttachmentPaths)) {
        m_Attachments.append(MailAttachment::of(path));
        if (m_Attachments.last().missing) {
            AddError(kMessageMissingAttachment);
            return;
        }
    }
}

QString clsSendMail::GetContentType(const QString &strFile, const QString &strDefault) const
{
    return MailAttachment::contentTypeOf(strFile, strDefault);
}
