#include "address/AddressScanner.h"

namespace {

// A ";" separates the addresses of a list copied from a mail program's address field, with
// or without a blank after it, so it ends one piece and starts the next.
bool isStartDelimiter(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char(':') || c == QLatin1Char('>') || c == QLatin1Char(';');
}

// The piece still starts with its start delimiter.
QString cleanPiece(QStringView piece)
{
    piece = piece.sliced(1);
    if (piece.endsWith(QLatin1String("</a>")))
        piece.chop(4);
    QString address = piece.toString();
    address.remove(QLatin1Char('<'));
    address.remove(QLatin1Char('>'));
    return address;
}

} // namespace

AddressScanner::AddressScanner(const QString &text)
{
    // One blank for each CR LF, LF or CR, built in one pass (replacing in place would move
    // the rest of a long text again and again). The blanks at both ends give every "@" a
    // delimiter on each side.
    m_text.reserve(text.size() + 2);
    m_text.append(QLatin1Char(' '));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        m_text.append(c == QLatin1Char('\r') || c == QLatin1Char('\n') ? QLatin1Char(' ') : c);
    }
    m_text.append(QLatin1Char(' '));
}

bool AddressScanner::isEndDelimiterAt(qsizetype position) const
{
    const QChar c = m_text.at(position);
    if (c == QLatin1Char(' ') || c == QLatin1Char('"') || c == QLatin1Char(';'))
        return true;
    return (c == QLatin1Char('.') || c == QLatin1Char(',')) && position + 1 < m_text.size() &&
           m_text.at(position + 1) == QLatin1Char(' ');
}

bool AddressScanner::next(QString *piece)
{
    const qsizetype at = m_text.indexOf(QLatin1Char('@'), m_searchFrom);
    if (at < 0)
        return false;
    m_searchFrom = at + 1;

    for (; m_walkedTo <= at; ++m_walkedTo) {
        if (isStartDelimiter(m_text.at(m_walkedTo)))
            m_startDelimiter = m_walkedTo;
    }
    // No delimiter lies between the previous "@" and the end found for it, so that end
    // serves every "@" before it.
    if (m_endDelimiter < at) {
        m_endDelimiter = at;
        while (!isEndDelimiterAt(m_endDelimiter))
            ++m_endDelimiter;
    }

    const QStringView candidate = QStringView(m_text).sliced(m_startDelimiter, m_endDelimiter - m_startDelimiter);
    *piece = candidate.contains(QLatin1Char('.')) ? cleanPiece(candidate) : QString();
    return true;
}
