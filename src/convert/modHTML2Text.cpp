#include "convert/modHTML2Text.h"

#include "convert/HtmlConverter.h"
#include "convert/ReplaceText.h"

namespace modHTML2Text {
namespace {

// Only the document's body is converted when it has one.
QStringView bodyOf(QStringView html)
{
    const qsizetype bodyTag = html.indexOf(u"<body", 0, Qt::CaseInsensitive);
    if (bodyTag < 0)
        return html;
    QStringView body = html.sliced(bodyTag);
    body = body.sliced(body.indexOf(u'>') + 1);
    const qsizetype bodyEnd = body.indexOf(u"</body>", 0, Qt::CaseInsensitive);
    return bodyEnd < 0 ? body : body.first(bodyEnd);
}

} // namespace

QString HtmlToText(const QString &html, const QString &imageTemplate)
{
    return convertBody(bodyOf(html), imageTemplate);
}

QString ReplaceNoCase(const QString &text, const QString &find, const QString &replacement)
{
    return convert::replaceEach(text, find, replacement, [](const QString &t, const QString &f, qsizetype from) {
        return t.indexOf(f, from, Qt::CaseInsensitive);
    });
}

QString EncodeHtmlEntities(const QString &text)
{
    static const QString letters = QStringLiteral("äÄöÖüÜß\"");
    static const QStringList references = {
        QStringLiteral("&auml;"), QStringLiteral("&Auml;"), QStringLiteral("&ouml;"),  QStringLiteral("&Ouml;"),
        QStringLiteral("&uuml;"), QStringLiteral("&Uuml;"), QStringLiteral("&szlig;"), QStringLiteral("&quot;")};
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const qsizetype letter = letters.indexOf(c);
        if (letter < 0)
            out += c;
        else
            out += references.at(letter);
    }
    return out;
}

QStringList SplitOutsideQuotes(const QString &text, const QString &delimiter)
{
    if (delimiter.isEmpty())
        return text.isEmpty() ? QStringList() : QStringList{text};
    QStringList parts;
    QStringView rest = text;
    while (!rest.isEmpty()) {
        qsizetype d = rest.indexOf(delimiter);
        const qsizetype quote = rest.indexOf(u'"');
        if (d >= 0 && quote >= 0 && quote < d) {
            const qsizetype closing = rest.indexOf(u'"', quote + 1);
            while (closing >= 0 && d >= 0 && d < closing)
                d = rest.indexOf(delimiter, d + delimiter.size());
        }
        if (d < 0) {
            parts << rest.toString();
            break;
        }
        parts << rest.first(d).toString();
        rest = rest.sliced(d + delimiter.size());
    }
    return parts;
}

QString StripQuotes(const QString &text)
{
    QStringView s = text;
    if (s.startsWith(u'"'))
        s = s.sliced(1);
    if (s.endsWith(u'"'))
        s.chop(1);
    return s.toString();
}

} // namespace modHTML2Text
