// The message text, prepared for the wire when it is assigned, and the zone offset.
#include "mail/clsSendMail.h"

void clsSendMail::setMessage(const QString &value)
{
    m_MessageWire = WireText::prepared(value, true);
    m_Message = m_MessageWire.text();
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
