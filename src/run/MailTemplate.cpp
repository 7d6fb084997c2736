#include "run/MailTemplate.h"

#include <QUrl>

#include <algorithm>

namespace {

const QLatin1StringView kOpen("{{");
const QLatin1StringView kClose("}}");

bool isBlank(const QString &value)
{
    for (const QChar c : value) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

QString htmlEscaped(const QString &value)
{
    // Names and salutations seldom hold a character to escape: they stay shared then.
    if (std::none_of(value.cbegin(), value.cend(),
                     [](QChar c) { return c == u'&' || c == u'<' || c == u'>' || c == u'"'; }))
        return value;
    QString out;
    out.reserve(value.size() + 16);
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1StringView("&amp;");
            break;
        case '<':
            out += QLatin1StringView("&lt;");
            break;
        case '>':
            out += QLatin1StringView("&gt;");
            break;
        case '"':
            out += QLatin1StringView("&quot;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

MailTemplate::MailTemplate(const QString &text) : m_text(text)
{
    qsizetype from = 0;
    qsizetype pieceStart = 0;
    while (true) {
        const qsizetype open = text.indexOf(kOpen, from);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(kClose, open + 2);
        if (close < 0)
            break;
        const QString inner = text.mid(open + 2, close - open - 2);
        const qsizetype bar = inner.indexOf(QLatin1Char('|'));
        Placeholder placeholder;
        placeholder.field = (bar < 0 ? inner : inner.left(bar)).trimmed();
        if (placeholder.field.isEmpty() || placeholder.field.contains(kOpen)) {
            // "{{}}" or "{{ {{Name}}": the first braces are text.
            from = open + 1;
            continue;
        }
        placeholder.hasFallback = bar >= 0;
        if (placeholder.hasFallback)
            placeholder.fallback = inner.mid(bar + 1);
        placeholder.source = text.mid(open, close + 2 - open);
        m_pieces << text.mid(pieceStart, open - pieceStart);
        m_placeholders << placeholder;
        pieceStart = from = close + 2;
    }
    m_pieces << text.mid(pieceStart);
}

QString MailTemplate::gap(qsizetype index, const Values &values, Escape escape) const
{
    const Placeholder &placeholder = m_placeholders[index];
    const QString &value = values.value(placeholder);
    if (isBlank(value))
        return placeholder.fallback;
    switch (escape) {
    case Escape::Html:
        return htmlEscaped(value);
    case Escape::Url:
        return QString::fromLatin1(QUrl::toPercentEncoding(value));
    case Escape::None:
        break;
    }
    return value;
}

QStringList MailTemplate::gaps(const Values &values, Escape escape) const
{
    // Assigned in place: appending to a list costs several times as much, for every mail.
    QStringList gaps(m_placeholders.size());
    for (qsizetype i = 0; i < m_placeholders.size(); ++i)
        gaps[i] = gap(i, values, escape);
    return gaps;
}

QString MailTemplate::fill(const Values &values, Escape escape) const
{
    if (m_placeholders.isEmpty())
        return m_text;
    QString out;
    out.reserve(m_text.size() + 16 * m_placeholders.size());
    for (qsizetype i = 0; i < m_placeholders.size(); ++i)
        out.append(m_pieces[i]).append(gap(i, values, escape));
    out += m_pieces.last();
    return out;
}
