/*
 * Writes and reads the run header value "<runId>; <position>[+<count>]". format refuses ids with
 * characters outside the allowed set, negative positions and counts below one, and leaves out the
 * count when it is one. parse splits at the first semicolon and at the first plus after it, trims
 * spaces around each part, applies the same checks, and reads a missing count as one.
 */
#include "bounce/RunHeader.h"

#include <QList>

namespace {

bool isRunId(QByteArrayView id)
{
    if (id.isEmpty())
        return false;
    for (const char c : id) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                             c == '_' || c == '-';
        if (!allowed)
            return false;
    }
    return true;
}

// A decimal number of digits only: no sign, no blanks inside.
std::optional<int> decimal(QByteArrayView text)
{
    // Nine digits at most, so toInt cannot overflow an int: 999999999 still fits.
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    return text.toInt();
}

} // namespace

QByteArray RunHeader::format() const
{
    if (!isRunId(runId) || position < 0 || count < 1)
        return {};
    QByteArray value = runId + "; " + QByteArray::number(position);
    if (count > 1)
        value += '+' + QByteArray::number(count);
    return value;
}

std::optional<RunHeader> RunHeader::parse(QByteArrayView value)
{
    const qsizetype semicolon = value.indexOf(';');
    if (semicolon < 0)
        return std::nullopt;
    RunHeader header;
    header.runId = value.first(semicolon).trimmed().toByteArray();
    const QByteArrayView rest = value.sliced(semicolon + 1).trimmed();
    const qsizetype plus = rest.indexOf('+');
    // For "r1; 12+3" rest is "12+3", which gives position 12 and count 3; for "r1; 12" the count
    // is 1.
    const std::optional<int> position = decimal(plus < 0 ? rest : rest.first(plus).trimmed());
    const std::optional<int> count = plus < 0 ? std::optional(1) : decimal(rest.sliced(plus + 1).trimmed());
    // A count of zero is refused, while a position of zero is accepted.
    if (!isRunId(header.runId) || !position || !count || *count < 1)
        return std::nullopt;
    header.position = *position;
    header.count = *count;
    return header;
}
