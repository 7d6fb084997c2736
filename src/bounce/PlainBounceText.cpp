/*
 * Reads a human-written bounce text. The constructor finds where the copy of the returned mail
 * starts; `explanation()` is the text before that point and `copy()` the text after it.
 * `saysPermanent`, `reasonFor` and `summary` look only at the explanation. `returnedHeader` looks
 * only at the copy's header block. When no copy is found, the whole text is explanation and the
 * copy is empty.
 */
#include "bounce/PlainBounceText.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// Where the copy of the returned mail begins: a marker line, or its first header line
// when the copy follows without one.
const QRegularExpression &copyStartPattern()
{
    // The earliest line in the text that matches either form starts the copy. The header form is
    // anchored at the line start and is case-insensitive, so an explanation line beginning with
    // "Received:" also ends the explanation.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(?:.*(?:copy of (?:the|your)(?: original)? message|original message (?:follows|headers)).*|)"
                       R"((?:Return-Path|Received|Message-ID|X-Brevanto-Lauf):.*)$)"),
        QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

qsizetype indentation(QStringView line)
{
    qsizetype count = 0;
    while (count < line.size() && line[count].isSpace())
        ++count;
    return count;
}

bool namesAddress(QStringView line, const QString &address)
{
    QStringView bare = line.trimmed();
    if (bare.endsWith(QLatin1Char(':')))
        bare.chop(1);
    if (bare.startsWith(QLatin1Char('<')) && bare.endsWith(QLatin1Char('>')))
        bare = bare.sliced(1, bare.size() - 2);
    // A line counts only if it is exactly the address after trimming, with an optional trailing
    // ':' and optional angle brackets, compared case-insensitively.
    return bare.compare(address, Qt::CaseInsensitive) == 0;
}

constexpr qsizetype kSummaryLength = 500;

} // namespace

PlainBounceText::PlainBounceText(const QString &text) : m_text(text)
{
    const QRegularExpressionMatch copy = copyStartPattern().match(m_text);
    // With no match, the split falls at the end, so the explanation is the whole text.
    m_copyStart = copy.hasMatch() ? copy.capturedStart() : m_text.size();
}

bool PlainBounceText::saysPermanent() const
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(\bpermanent(?:ly)?\s+(?:error|failure|fatal)|failed permanently)"),
        QRegularExpression::CaseInsensitiveOption);
    // Matches "permanent error", "permanently fatal" or "failed permanently". Wording inside the
    // returned copy does not count.
    return pattern.match(explanation()).hasMatch();
}

QString PlainBounceText::reasonFor(const QString &address) const
{
    const QList<QStringView> lines = explanation().split(QLatin1Char('\n'));
    // Only the first line naming the address is used; later mentions are never read.
    for (qsizetype at = 0; at < lines.size(); ++at) {
        if (!namesAddress(lines[at], address))
            continue;
        const qsizetype addressIndent = indentation(lines[at]);
        QStringList reason;
        for (qsizetype next = at + 1; next < lines.size(); ++next) {
            const QStringView line = lines[next].trimmed();
            // For example, an address line indented by 2 collects the following lines indented by
            // 4. It stops at the next line indented by 2 or less, or at a blank line. An
            // unindented address line stops only at a blank line.
            if (line.isEmpty() || (addressIndent > 0 && indentation(lines[next]) <= addressIndent))
                break;
            reason << line.toString();
        }
        return reason.join(QLatin1Char('\n'));
    }
    return {};
}

QString PlainBounceText::summary() const
{
    const QString text = explanation().toString().simplified();
    // The text is cut after 500 characters and " …" is appended.
    return text.size() <= kSummaryLength ? text : text.first(kSummaryLength) + QStringLiteral(" …");
}

QByteArray PlainBounceText::returnedHeader(QByteArrayView name) const
{
    const QString wanted = QString::fromLatin1(name).toLower() + QLatin1Char(':');
    bool inHeaders = false;
    QString value;
    bool collecting = false;
    // Only up to the blank line that ends the copy's header block: the copy's body may be large.
    const QStringView copy = this->copy();
    qsizetype lineStart = 0;
    while (lineStart < copy.size()) {
        qsizetype lineEnd = copy.indexOf(QLatin1Char('\n'), lineStart);
        if (lineEnd < 0)
            lineEnd = copy.size();
        QStringView line = copy.sliced(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // A line with leading whitespace and other content is a folded line. It is appended only
        // to the wanted header; otherwise it is skipped.
        const bool continuation = !line.isEmpty() && line.front().isSpace() && !line.trimmed().isEmpty();
        if (collecting && continuation) {
            value += QLatin1Char(' ') + line.trimmed().toString();
            continue;
        }
        // The first non-continuation line after the wanted header ends the search, so only its
        // first occurrence is returned.
        if (collecting)
            break;
        if (continuation)
            continue; // a folded line of another header
        if (line.trimmed().isEmpty()) {
            if (inHeaders)
                break;
            continue;
        }
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // A colon with a space before it, as in a marker sentence, is not a header. Such lines are
        // skipped before the header block starts, and they end the block once it has started.
        const bool isHeader = colon > 0 && !line.first(colon).contains(QLatin1Char(' '));
        if (!isHeader) {
            if (inHeaders)
                break;
            continue; // the marker line and what stands between it and the headers
        }
        inHeaders = true;
        // The name is compared case-insensitively with its colon. "message-id:" matches a
        // "Message-ID: <…>" line.
        if (line.first(colon + 1).toString().toLower() == wanted) {
            value = line.sliced(colon + 1).trimmed().toString();
            collecting = true;
        }
    }
    return value.toUtf8();
}
