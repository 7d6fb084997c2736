#include "mail/ListIdLine.h"

#include "mail/SendMailEncoders.h"
#include "platform/DomainNames.h"

#include <QRegularExpression>

namespace ListIdLine {

namespace {

constexpr qsizetype kMaxLabelLength = 63;
// An encoded word may not be longer; a longer phrase is left out (RFC 2919 makes it optional).
constexpr qsizetype kMaxPhraseLength = 75;

} // namespace

QString label(const QString &name)
{
    QString text = name.toLower();
    text.replace(QChar(0xE4), QLatin1String("ae"))
        .replace(QChar(0xF6), QLatin1String("oe"))
        .replace(QChar(0xFC), QLatin1String("ue"))
        .replace(QChar(0xDF), QLatin1String("ss"));
    // Other accented letters keep their base letter.
    text = text.normalized(QString::NormalizationForm_KD);
    QString out;
    for (const QChar c : std::as_const(text)) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            out += c;
        else if (c.category() != QChar::Mark_NonSpacing && !out.isEmpty() && !out.endsWith(QLatin1Char('-')))
            out += QLatin1Char('-');
    }
    out.truncate(kMaxLabelLength);
    while (out.endsWith(QLatin1Char('-')))
        out.chop(1);
    return out.isEmpty() ? QStringLiteral("liste") : out;
}

QString of(const QString &name, const QString &fromAddress)
{
    static const QRegularExpression hostName(QStringLiteral("^[a-z0-9]([a-z0-9.-]*[a-z0-9])?$"));
    const QString ascii = platform::asciiAddress(fromAddress.trimmed());
    const QString domain = ascii.mid(ascii.lastIndexOf(QLatin1Char('@')) + 1).toLower();
    if (!ascii.contains(QLatin1Char('@')) || !hostName.match(domain).hasMatch())
        return {};
    // No control character reaches the header: line breaks above all would start a new line.
    QString plain = name;
    for (QChar &c : plain)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    const QString trimmed = plain.simplified();
    const QString phrase = trimmed.isEmpty() ? QString() : SendMailEncoders::EncodeHeaderText(trimmed, true);
    QString line = QStringLiteral("List-Id: ");
    if (!phrase.isEmpty() && phrase.size() <= kMaxPhraseLength)
        line += phrase + QLatin1Char(' ');
    return line + QLatin1Char('<') + label(name) + QLatin1Char('.') + domain + QLatin1Char('>');
}

} // namespace ListIdLine
