#include "run/DeliveryOutcome.h"

#include <QStringList>

bool isFinal(DeliveryState state)
{
    return state == DeliveryState::Sent || state == DeliveryState::Refused || state == DeliveryState::RefusedTemporary;
}

namespace {

bool isReplyCode(QStringView line)
{
    return line.size() >= 3 && line[0].isDigit() && line[1].isDigit() && line[2].isDigit() &&
           (line.size() == 3 || line[3] == QLatin1Char(' ') || line[3] == QLatin1Char('-'));
}

// Messages of the session about its own data: sending again cannot change them.
const QStringList kSessionRefusals{
    QStringLiteral("Ungültiger Host Name."),
    QStringLiteral("Ungültiger oder falsche POP3-Host Name"),
    QStringLiteral("Ungültiger Remote Port."),
    QStringLiteral("Fehlende oder falsche Empfänger-eMail-Adresse."),
    QStringLiteral("Ungültige Cc: Empfänger-eMail-Adresse."),
    QStringLiteral("Ungültige Bcc: Empfänger-eMail-Adresse."),
    QStringLiteral("Fehlende oder falsche Absender-eMail-Adresse."),
    QStringLiteral("Keine Empfänger-eMail-Adresse angegeben."),
    QStringLiteral("Zu viele Empfänger."),
    QStringLiteral("Das Versenden im HTML-Format erfordert MIME-Verschlüsselung."),
    QStringLiteral("Die Datei die Sie als Anlage versenden wollten, existiert nicht."),
};

} // namespace

FailureVerdict judgeFailure(const QString &explanation)
{
    const QStringList lines = explanation.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (isReplyCode(trimmed)) {
            const bool temporary = trimmed.startsWith(QLatin1Char('4'));
            return {temporary, trimmed.startsWith(QStringLiteral("421")), trimmed};
        }
    }
    for (const QString &line : lines) {
        if (kSessionRefusals.contains(line.trimmed()))
            return {false, false, {}};
    }
    return {true, false, {}};
}
