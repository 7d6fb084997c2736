#include "editor/modZitat.h"

#include "convert/modHTML2Text.h"
#include "platform/CrLf.h"

#include <QStringList>

namespace modZitat {
namespace {

QStringView trimmedRight(QStringView text)
{
    while (!text.isEmpty() && text.back() == u' ')
        text.chop(1);
    return text;
}

QStringView trimmedLeft(QStringView text)
{
    while (!text.isEmpty() && text.front() == u' ')
        text = text.sliced(1);
    return text;
}

void appendWrapped(QString &out, QStringView line, int length)
{
    int width = 0;
    for (QStringView word : line.tokenize(u' ')) {
        width += int(word.size()) + 1;
        if (width > length) {
            out += kCrLf;
            width = int(word.size()) + 1;
        }
        out += word;
        out += u' ';
    }
}

} // namespace

QString FormatByLength(const QString &Expression, int Length)
{
    QString out;
    out.reserve(Expression.size() + Expression.size() / 16);
    bool first = true;
    for (QStringView line : QStringView(Expression).tokenize(kCrLf)) {
        if (!first)
            out += kCrLf;
        first = false;
        if (line.size() <= Length)
            out += line;
        else
            appendWrapped(out, line, Length);
    }
    return out;
}

QString QuoteLine(const QString &line, const QString &prefix, int width)
{
    if (line.startsWith(prefix))
        return prefix + line;
    QString out;
    QStringView rest(line);
    while (rest.size() > width && width > 0) {
        // The last blank within the width, counted from 1; none: a hard cut at the width.
        const qsizetype blank = rest.first(width).lastIndexOf(u' ');
        const qsizetype cut = blank >= 0 ? blank + 1 : width;
        out += prefix;
        out += u' ';
        out += trimmedRight(rest.first(cut));
        out += kCrLf;
        rest = trimmedLeft(rest.sliced(cut));
    }
    out += prefix;
    out += u' ';
    out += rest;
    return out;
}

QString QuoteText(const QString &text, const QString &prefix, int width)
{
    QStringView body(text);
    qsizetype signature = body.indexOf(QStringLiteral("\r\n-- \r\n"));
    if (signature < 0)
        signature = body.indexOf(QStringLiteral("\r\n--\r\n"));
    if (signature >= 0)
        body.truncate(signature);

    QString out;
    qsizetype start = 0;
    for (qsizetype end = body.indexOf(kCrLf); end >= 0; end = body.indexOf(kCrLf, start)) {
        out += QuoteLine(body.sliced(start, end - start).toString(), prefix, width) + kCrLf;
        start = end + 2;
    }
    if (start < body.size())
        out += QuoteLine(body.sliced(start).toString(), prefix, width);
    return out;
}

QString TextToHtml(const QString &text)
{
    QString withBreaks = text;
    withBreaks.replace(kCrLf, QStringLiteral("\r\n<BR>"));
    return QStringLiteral("<html><body><Font face=Arial size=2>") + kCrLf +
           modHTML2Text::EncodeHtmlEntities(withBreaks) + kCrLf + QStringLiteral("</font></body></html>");
}

} // namespace modZitat
