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
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'ä':
            out += u"&auml;";
            break;
        case u'Ä':
            out += u"&Auml;";
            break;
        case u'ö':
            out += u"&ouml;";
            break;
        case u'Ö':
            out += u"&Ouml;";
            break;
        case u'ü':
            out += u"&uuml;";
            break;
        case u'Ü':
            out += u"&Uuml;";
            break;
        case u'ß':
            out += u"&szlig;";
            break;
        case u'"':
            out += u"&quot;";
            break;
        default:
            out += c;
        }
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
