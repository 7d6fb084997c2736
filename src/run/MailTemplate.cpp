#include "run/MailTemplate.h"

#include <QUrl>
#include <QVarLengthArray>

#include <algorithm>

namespace {

const QLatin1StringView kOpen("{{");
const QLatin1StringView kClose("}}");

// Names and salutations seldom hold a character to escape: they stay shared then.
bool needsHtmlEscape(const QString &value)
{
    return std::any_of(value.cbegin(), value.cend(),
                       [](QChar c) { return c == u'&' || c == u'<' || c == u'>' || c == u'"'; });
}

QString htmlEscaped(const QString &value)
{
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

bool MailTemplate::isBlank(const QString &value)
{
    return std::all_of(value.cbegin(), value.cend(), [](QChar c) { return c.isSpace(); });
}

QStringView MailTemplate::escapedGap(const QString &value, Escape escape, QStringList &escapedValues, bool &escaped)
{
    // Nearly every value is written as it is.
    if (escape == Escape::Html && !needsHtmlEscape(value))
        return value;
    const QString written =
        escape == Escape::Html ? htmlEscaped(value) : QString::fromLatin1(QUrl::toPercentEncoding(value));
    if (written == value)
        return value;
    escaped = true;
    escapedValues << written;
    return escapedValues.last();
}

bool MailTemplate::takesGapsOf(const MailTemplate &other) const
{
    return std::equal(m_placeholders.cbegin(), m_placeholders.cend(), other.m_placeholders.cbegin(),
                      other.m_placeholders.cend(), [](const Placeholder &a, const Placeholder &b) {
                          return a.slot == b.slot && a.hasFallback == b.hasFallback && a.fallback == b.fallback;
                      });
}

QString MailTemplate::fill(const Values &values, Escape escape) const
{
    if (m_placeholders.isEmpty())
        return m_text;
    // The filled-in text is made in one piece: a link or a PDF text is filled in for every mail.
    QVarLengthArray<QStringView, 8> filled;
    QStringList escapedValues;
    gaps(values, escape, filled, escapedValues);
    qsizetype size = m_pieces.last().size();
    for (qsizetype i = 0; i < m_placeholders.size(); ++i)
        size += m_pieces[i].size() + filled[i].size();
    QString out(size, Qt::Uninitialized);
    QChar *to = out.data();
    const auto put = [&to](QStringView part) { to = std::copy(part.cbegin(), part.cend(), to); };
    for (qsizetype i = 0; i < m_placeholders.size(); ++i) {
        put(m_pieces[i]);
        put(filled[i]);
    }
    put(m_pieces.last());
    return out;
}
