/*
 * Fills in SPF macros: each "%{...}" in a domain spec is replaced by a value from the Context,
 * split at its delimiters, optionally reversed, cut to its rightmost parts and rejoined with dots,
 * and percent-encoded when the letter is upper case. "%%", "%_" and "%-" are escapes in both
 * isWellFormed and expand. isWellFormed walks the same syntax without expanding so a parser can
 * reject a bad spec early; expand returns an empty string when a "%" starts no valid macro.
 */
#include "sender/SpfMacro.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace SpfMacro {

namespace {

// Anchored at its start, so matching on a view beginning at the "%" checks only that one macro.
const QRegularExpression &macroPattern()
{
    // letter, rightmost parts to keep, reversal, delimiters.
    static const QRegularExpression pattern(QStringLiteral("^%\\{([slodiphvSLODIPHV])(\\d*)([rR]?)([.\\-+,/_=]*)\\}"));
    return pattern;
}

// Nibbles are lower-case hex from the high byte down, so 2001:db8:: begins "2.0.0.1.0.d.b.8" and
// continues with zeros.
QString dottedAddress(const QHostAddress &address)
{
    if (address.protocol() == QAbstractSocket::IPv4Protocol)
        return address.toString();
    // IPv6 as its 32 nibbles separated by dots.
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    QStringList nibbles;
    for (const quint8 byte : bytes.c)
        nibbles << QString::number(byte >> 4, 16) << QString::number(byte & 0xF, 16);
    return nibbles.join(QLatin1Char('.'));
}

QString valueOf(QChar letter, const Context &context)
{
    // Everything before the last '@'; a sender without '@' has an empty local part and is itself
    // taken as the domain.
    const QString localPart = context.sender.section(QLatin1Char('@'), 0, -2);
    const QString senderDomain = context.sender.section(QLatin1Char('@'), -1);
    switch (letter.toLower().unicode()) {
    case 's':
        return context.sender;
    case 'l':
        return localPart.isEmpty() ? QStringLiteral("postmaster") : localPart;
    case 'o':
    case 'h': // the greeting's name is not known before the run; the sender's domain stands in
        return senderDomain;
    case 'd':
        return context.domain;
    case 'i':
        return dottedAddress(context.address);
    case 'v':
        return context.address.protocol() == QAbstractSocket::IPv4Protocol ? QStringLiteral("in-addr")
                                                                           : QStringLiteral("ip6");
    default: // 'p': no validated name is known
        return QStringLiteral("unknown");
    }
}

QString transformed(const QString &value, const QString &keep, bool reverse, const QString &delimiters)
{
    const QString splitAt = delimiters.isEmpty() ? QStringLiteral(".") : delimiters;
    QStringList parts =
        value.split(QRegularExpression(QLatin1Char('[') + QRegularExpression::escape(splitAt) + QLatin1Char(']')));
    if (reverse)
        std::reverse(parts.begin(), parts.end());
    const int rightmost = keep.isEmpty() ? 0 : keep.toInt();
    if (rightmost > 0 && rightmost < parts.size())
        parts = parts.mid(parts.size() - rightmost);
    return parts.join(QLatin1Char('.'));
}

} // namespace

bool isWellFormed(const QString &text)
{
    for (qsizetype at = text.indexOf(QLatin1Char('%')); at >= 0; at = text.indexOf(QLatin1Char('%'), at)) {
        const QChar next = at + 1 < text.size() ? text[at + 1] : QChar();
        if (next == QLatin1Char('%') || next == QLatin1Char('_') || next == QLatin1Char('-')) {
            at += 2;
            continue;
        }
        const QRegularExpressionMatch macro = macroPattern().match(QStringView(text).mid(at));
        // A digit count of zero, as in "%{d0}", is rejected, as is a "%" at the very end.
        if (!macro.hasMatch() || (!macro.captured(2).isEmpty() && macro.captured(2).toInt() == 0))
            return false;
        at += macro.capturedLength();
    }
    return true;
}

QString expand(const QString &text, const Context &context)
{
    QString result;
    for (qsizetype at = 0; at < text.size();) {
        if (text[at] != QLatin1Char('%')) {
            result += text[at++];
            continue;
        }
        const QChar next = at + 1 < text.size() ? text[at + 1] : QChar();
        if (next == QLatin1Char('%') || next == QLatin1Char('_') || next == QLatin1Char('-')) {
            result += next == QLatin1Char('%')   ? QStringLiteral("%")
                      : next == QLatin1Char('_') ? QStringLiteral(" ")
                                                 : QStringLiteral("%20");
            at += 2;
            continue;
        }
        const QRegularExpressionMatch macro = macroPattern().match(QStringView(text).mid(at));
        if (!macro.hasMatch())
            return {};
        const QChar letter = macro.captured(1).at(0);
        QString value =
            transformed(valueOf(letter, context), macro.captured(2), !macro.captured(3).isEmpty(), macro.captured(4));
        // Upper-case letters encode reserved characters, so '@' and '+' in the sender appear as
        // %40 and %2B.
        if (letter.isUpper())
            value = QString::fromLatin1(QUrl::toPercentEncoding(value));
        result += value;
        at += macro.capturedLength();
    }
    // Leftmost labels are dropped until at most 253 characters remain; a result with no dot is
    // left at its length.
    while (result.size() > 253 && result.contains(QLatin1Char('.')))
        result = result.section(QLatin1Char('.'), 1);
    if (result.endsWith(QLatin1Char('.')))
        result.chop(1);
    return result;
}

} // namespace SpfMacro
