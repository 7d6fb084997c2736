/*
 * Parses the text body of a delivery-status part into classified failures. `fieldGroups` splits
 * the body into blank-line-separated groups of lower-cased field names. `parse` keeps only the
 * groups that name a recipient or an action, and counts all of them in `recipientGroups`. Each
 * such group's address, action, status and diagnostic are read and a class is judged. A group is
 * added to `failures` only when `bounce::classify` yields a class.
 */
#include "bounce/DeliveryStatusFields.h"

#include "bounce/BounceClassification.h"

#include <QHash>
#include <QRegularExpression>

namespace {

using FieldGroup = QHash<QByteArray, QString>; // lower-case name → unfolded value

// Groups of "Name: value" fields separated by blank lines; folded lines are joined. A line
// that is neither a field nor a continuation is skipped.
QList<FieldGroup> fieldGroups(const QByteArray &body)
{
    QList<FieldGroup> groups;
    FieldGroup group;
    QByteArray lastName;
    // CRLF and LF line ends are both accepted. A continuation line that comes before any field in
    // its group is dropped.
    for (QByteArrayView line : body.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty()) {
            if (!group.isEmpty())
                groups.append(std::exchange(group, {}));
            lastName.clear();
        } else if (line.front() == ' ' || line.front() == '\t') {
            if (!lastName.isEmpty())
                group[lastName] += QLatin1Char(' ') + QString::fromUtf8(line.trimmed());
        } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
            // Names are trimmed and lower-cased. A repeated name in one group overwrites the
            // earlier value.
            lastName = line.first(colon).trimmed().toByteArray().toLower();
            group.insert(lastName, QString::fromUtf8(line.sliced(colon + 1).trimmed()));
        }
    }
    if (!group.isEmpty())
        groups.append(group);
    return groups;
}

// "\x{FC}" of RFC 6533's UTF-8 address forms, turned back into the character.
QString decodeEmbeddedUnicode(const QString &text)
{
    static const QRegularExpression escape(QStringLiteral(R"(\\x\{([0-9A-Fa-f]{1,6})\})"));
    QString decoded;
    qsizetype copied = 0;
    for (const QRegularExpressionMatch &match : escape.globalMatch(text)) {
        // The hex digits of each escape become one code point. The text between escapes is copied
        // unchanged.
        const char32_t character = match.captured(1).toUInt(nullptr, 16);
        decoded += QStringView(text).sliced(copied, match.capturedStart() - copied);
        decoded += QString::fromUcs4(&character, 1);
        copied = match.capturedEnd();
    }
    decoded += QStringView(text).sliced(copied);
    return decoded;
}

// "rfc822; a@b" or "utf-8; ä@b": the address without its type and angle brackets.
QString typedAddress(const QString &value)
{
    const qsizetype semicolon = value.indexOf(QLatin1Char(';'));
    const QString type = semicolon < 0 ? QString() : value.first(semicolon).trimmed().toLower();
    QString address = value.sliced(semicolon + 1).trimmed();
    if (address.startsWith(QLatin1Char('<')) && address.endsWith(QLatin1Char('>')))
        address = address.sliced(1, address.size() - 2).trimmed();
    return type == u"utf-8" ? decodeEmbeddedUnicode(address) : address;
}

// "smtp; 550 5.1.1 …": the text without its type.
QString typedText(const QString &value)
{
    const qsizetype semicolon = value.indexOf(QLatin1Char(';'));
    // A value without ';' is returned whole. "smtp; 550 5.1.1 unknown" gives "550 5.1.1 unknown".
    return value.sliced(semicolon + 1).trimmed();
}

bool isRecipientGroup(const FieldGroup &group)
{
    return group.contains("final-recipient") || group.contains("original-recipient") || group.contains("action");
}

} // namespace

DeliveryStatusFields DeliveryStatusFields::parse(const QByteArray &body)
{
    DeliveryStatusFields fields;
    for (const FieldGroup &group : fieldGroups(body)) {
        if (!isRecipientGroup(group))
            continue;
        ++fields.recipientGroups;
        ReportedRecipient recipient;
        recipient.originalAddress = typedAddress(group.value("original-recipient"));
        recipient.address = group.contains("final-recipient") ? typedAddress(group.value("final-recipient"))
                                                              : recipient.originalAddress;
        // Only the first word is kept, lower-cased. "Failed (bad)" gives "failed".
        recipient.action = group.value("action").section(QLatin1Char(' '), 0, 0).toLower();
        recipient.status = bounce::enhancedStatusCode(group.value("status"));
        recipient.diagnostic = typedText(group.value("diagnostic-code"));
        // "5.0.0" says less than the remote server's own words, when they name a cause.
        QString judged = recipient.status;
        // Only the judged code is replaced; `status` keeps what the report said. For example,
        // status "5.0.0" with a diagnostic implying "5.1.1" is judged as "5.1.1". If the
        // diagnostic implied "4.x.x", the class leading digit differs, so "5.0.0" stays. An empty
        // status counts as permanent only when the action is "failed".
        if (judged.isEmpty() || judged.endsWith(QStringLiteral(".0.0"))) {
            const bool permanent =
                judged.startsWith(QLatin1Char('5')) || (judged.isEmpty() && recipient.action == u"failed");
            const QString implied = bounce::impliedStatusCode(recipient.diagnostic, permanent);
            if (!implied.isEmpty() && (judged.isEmpty() || implied.front() == judged.front()))
                judged = implied;
        }
        if (const std::optional<BounceClass> bounceClass = bounce::classify(recipient.action, judged)) {
            recipient.bounceClass = *bounceClass;
            fields.failures.append(recipient);
        }
    }
    return fields;
}
