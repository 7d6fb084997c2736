// The message text: set whole or from a serial mail's template, links to inline files, the zone offset.
#include "mail/clsSendMail.h"

#include <utility>

void clsSendMail::setMessage(const QString &value)
{
    FillMessage(WireText::prepared(value, true));
}

void clsSendMail::setMessage(const QString &value, const QString &textPart)
{
    setMessage(value);
    StoreTextPart(textPart, true);
}

void clsSendMail::setMessage(const WireTemplate &message, WireTemplate::Gaps gaps)
{
    FillMessage(message.fill(gaps));
}

void clsSendMail::setMessage(const WireTemplate &message, WireTemplate::Gaps gaps, const WireTemplate &textPart,
                             WireTemplate::Gaps textPartGaps)
{
    FillMessage(message.fill(gaps));
    m_TextPart = textPart.fill(textPartGaps);
    m_TextPartVersion = m_MessageVersion;
    m_TextPartValid = true;
}

void clsSendMail::FillMessage(WireText::Bytes message)
{
    m_MessageWire = std::move(message);
    m_MessageBytesValid = true;
    m_MessageTextValid = false;
    ++m_MessageVersion;
}

const QString &clsSendMail::MessageText() const
{
    if (!m_MessageTextValid) {
        // The bytes hold the wire text exactly, in the charset it was chosen for.
        m_Message =
            m_MessageWire.utf8 ? QString::fromUtf8(m_MessageWire.bytes) : QString::fromLatin1(m_MessageWire.bytes);
        m_MessageTextValid = true;
    }
    return m_Message;
}

bool clsSendMail::LinkInlineFiles()
{
    if (!m_AsHTML || m_AttachmentNames.isEmpty())
        return false;
    MessageText();
    bool linked = false;
    for (qsizetype index = 0; index < m_AttachmentNames.size(); ++index) {
        const QString &name = m_AttachmentNames[index];
        if (name.isEmpty())
            continue;
        for (qsizetype at = m_Message.indexOf(name, 0, Qt::CaseInsensitive); at >= 0;) {
            const qsizetype tagStart = m_Message.lastIndexOf(QLatin1Char('<'), at);
            const qsizetype tagEnd = tagStart < 0 ? -1 : m_Message.indexOf(QLatin1Char('>'), tagStart);
            const qsizetype equals = m_Message.lastIndexOf(QLatin1Char('='), at);
            const bool insideTag = tagStart >= 0 && tagEnd >= 0 && at < tagEnd && tagStart < at;
            qsizetype next = at + name.size();
            if (insideTag && equals >= 0) {
                const qsizetype quote = m_Message.indexOf(QLatin1Char('"'), equals);
                const qsizetype cut = quote >= 0 && quote < at ? quote : equals;
                const QString link = QLatin1String("cid:") + name;
                // The next mail of a run finds its link made already: its bytes stay valid.
                if (QStringView(m_Message).sliced(cut + 1, at + name.size() - (cut + 1)) != link) {
                    m_Message.replace(cut + 1, at + name.size() - (cut + 1), link);
                    m_MessageBytesValid = false;
                    ++m_MessageVersion;
                }
                m_InlineFlags[index] = true;
                linked = true;
                next = cut + 4 + name.size();
            }
            at = m_Message.indexOf(name, next, Qt::CaseInsensitive);
        }
    }
    return linked;
}

// "+hhmm" or "-hhmm" east or west of UTC, daylight time included in the offset given.
QString clsSendMail::ZoneOffsetText(int offsetFromUtcSeconds)
{
    const int minutes = offsetFromUtcSeconds / 60;
    return QStringLiteral("%1%2%3")
        .arg(minutes < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(qAbs(minutes) / 60, 2, 10, QLatin1Char('0'))
        .arg(qAbs(minutes) % 60, 2, 10, QLatin1Char('0'));
}
