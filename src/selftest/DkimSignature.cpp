/*
 * Splits a DKIM-Signature value on semicolons into name=value tags and keeps only d=, s= and h=.
 * Parts without '=' are skipped, other tags are ignored, and a repeated tag overwrites the earlier
 * one.
 */
#include "selftest/DkimSignature.h"

#include <QRegularExpression>

DkimSignature DkimSignature::parse(const QString &value)
{
    DkimSignature signature;
    // Whitespace may fold any tag value; none of these holds any of its own.
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    for (const QString &tag : value.split(QLatin1Char(';'))) {
        const qsizetype equals = tag.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString name = tag.left(equals).trimmed();
        // All whitespace is removed from the value, so "From:\r\n To" becomes "From:To", which h=
        // then lowers and splits into {"from", "to"}.
        const QString content = tag.mid(equals + 1).remove(whitespace);
        if (name == QLatin1String("d"))
            signature.domain = content.toLower();
        else if (name == QLatin1String("s"))
            signature.selector = content;
        else if (name == QLatin1String("h"))
            signature.signedHeaders = content.toLower().split(QLatin1Char(':'), Qt::SkipEmptyParts);
    }
    return signature;
}
