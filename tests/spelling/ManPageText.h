/*
 * Turns a gzipped German manual page into running text for spelling checks. unzip runs zcat, and
 * plainText drops roff comments and requests, keeping only the arguments of heading and font
 * macros without quotes, then strips escapes. Each resulting line ends in CRLF.
 */
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// The running text of a German manual page from Debian's manpages-de, for checks on a real
// German text: requests dropped (the text of headings and font macros kept), escapes removed.
namespace manpage {

inline QByteArray unzip(const QString &gzPath)
{
    QProcess zcat;
    zcat.start(QStringLiteral("zcat"), {gzPath});
    // A page that cannot be read after 60 seconds, or a nonzero zcat exit, stops the whole test.
    if (!zcat.waitForFinished(60000) || zcat.exitCode() != 0)
        qFatal("cannot read %s (Debian package manpages-de)", qPrintable(gzPath));
    return zcat.readAllStandardOutput();
}

inline QString plainText(const QByteArray &roff)
{
    static const QRegularExpression textMacro(QStringLiteral("^[.'](SH|SS|B|I|BR|RB|IR|RI|BI|IB|SM)\\s+(.*)$"));
    static const QRegularExpression escapes(QStringLiteral(
        R"(\\f(\[[^\]]*\]|\(..|.)|\\\*(\[[^\]]*\]|\(..|.)|\\s[-+]?\d+|\\[&%:|^,/c]|\\\[[^\]]*\]|\\\(..)"));
    QString text;
    for (QString line : QString::fromUtf8(roff).split(QLatin1Char('\n'))) {
        if (const int comment = int(line.indexOf(QStringLiteral("\\\""))); comment >= 0)
            line.truncate(comment);
        if (line.startsWith(QLatin1Char('.')) || line.startsWith(QLatin1Char('\''))) {
            const QRegularExpressionMatch match = textMacro.match(line);
            if (!match.hasMatch())
                continue;
            line = match.captured(2).remove(QLatin1Char('"'));
        }
        // \- and \e are replaced before the escapes pattern runs, so the hyphen and the backslash
        // survive its removal.
        line.replace(QStringLiteral("\\-"), QStringLiteral("-")).replace(QStringLiteral("\\e"), QStringLiteral("\\"));
        line.replace(QStringLiteral("\\ "), QStringLiteral(" ")).remove(escapes);
        text += line + QStringLiteral("\r\n");
    }
    return text;
}

inline QString pageText(const QString &gzPath)
{
    return plainText(unzip(gzPath));
}

} // namespace manpage
