#include "spelling/SpellMarkup.h"

#include <QRegularExpression>

namespace SpellMarkup {
namespace {

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// The index after the ">" that closes the tag opened at `open`, quoted attribute values
// included; -1 when it is not closed.
qsizetype tagEnd(const QString &text, qsizetype open)
{
    QChar quote;
    for (qsizetype i = open + 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            return i + 1;
        }
    }
    return -1;
}

// "&amp;", "&#160;", "&#xA0;": the index after the ";", or -1.
qsizetype entityEnd(const QString &text, qsizetype amp)
{
    qsizetype i = amp + 1;
    const bool numeric = i < text.size() && text.at(i) == u'#';
    const bool hex = numeric && i + 1 < text.size() && (text.at(i + 1) == u'x' || text.at(i + 1) == u'X');
    i += numeric ? (hex ? 2 : 1) : 0;
    const qsizetype first = i;
    const auto belongs = [&](QChar c) {
        if (hex)
            return (c >= u'0' && c <= u'9') || (c.toLower() >= u'a' && c.toLower() <= u'f');
        return numeric ? c >= u'0' && c <= u'9' : isAsciiLetter(c);
    };
    while (i < text.size() && belongs(text.at(i)))
        ++i;
    return i > first && i < text.size() && text.at(i) == u';' ? i + 1 : -1;
}

// An element whose content is code, not text: the index after its closing tag.
qsizetype rawElementEnd(const QString &text, qsizetype open, qsizetype afterOpenTag)
{
    for (QStringView name : {QStringView(u"script"), QStringView(u"style")}) {
        const QStringView tag = QStringView(text).sliced(open + 1);
        if (tag.size() > name.size() && tag.startsWith(name, Qt::CaseInsensitive) &&
            !isAsciiLetter(tag.at(name.size()))) {
            const qsizetype close = text.indexOf(QStringLiteral("</") + name.toString(), afterOpenTag, Qt::CaseInsensitive);
            const qsizetype end = close < 0 ? -1 : tagEnd(text, close);
            return end < 0 ? text.size() : end;
        }
    }
    return afterOpenTag;
}

// Web addresses (with a scheme or starting with "www.") and e-mail addresses.
const QRegularExpression &addressPattern()
{
    static const QRegularExpression pattern(QStringLiteral(
        R"((?:\b(?:https?|ftp)://|\bwww\.)[^\s<>"']*[^\s<>"'.,;:!?)\]]|[\w.+-]+@[\w-]+(?:\.[\w-]+)+)"));
    return pattern;
}

// Adds the address spans to the markup spans, leaving out addresses inside markup.
QList<Span> withAddresses(const QString &text, const QList<Span> &markup)
{
    QList<Span> spans;
    qsizetype next = 0;
    for (QRegularExpressionMatchIterator it = addressPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const Span address{int(match.capturedStart()), int(match.capturedEnd())};
        while (next < markup.size() && markup.at(next).end <= address.begin)
            spans.append(markup.at(next++));
        if (next < markup.size() && markup.at(next).begin < address.end)
            continue; // touches markup: the markup's span covers what matters
        spans.append(address);
    }
    while (next < markup.size())
        spans.append(markup.at(next++));
    return spans;
}

} // namespace

QList<Span> SkippedSpans(const QString &text, bool html)
{
    QList<Span> spans;
    for (qsizetype i = 0; i < text.size();) {
        qsizetype end = -1;
        const QChar c = text.at(i);
        const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
        if (c == u'{' && next == u'{') {
            const qsizetype close = text.indexOf(QStringLiteral("}}"), i + 2);
            end = close < 0 ? -1 : close + 2;
        } else if (html && c == u'<' && QStringView(text).sliced(i).startsWith(u"<!--")) {
            const qsizetype close = text.indexOf(QStringLiteral("-->"), i + 4);
            end = close < 0 ? text.size() : close + 3;
        } else if (html && c == u'<' && (isAsciiLetter(next) || next == u'/' || next == u'!' || next == u'?')) {
            end = tagEnd(text, i);
            if (end >= 0)
                end = rawElementEnd(text, i, end);
        } else if (html && c == u'&') {
            end = entityEnd(text, i);
        }
        if (end > i) {
            spans.append({int(i), int(end)});
            i = end;
        } else {
            ++i;
        }
    }
    return withAddresses(text, spans);
}

} // namespace SpellMarkup
