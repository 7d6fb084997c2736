#include "mailing/PreSendCheck.h"

#include "address/modEMailValidator.h"
#include "mail/ServerAddress.h"
#include "mail/UnsubscribeTargets.h"
#include "mailing/MessagePage.h"
#include "mailing/OptionsPage.h"
#include "mailing/RecipientPage.h"
#include "mailing/SenderPage.h"
#include "mailing/ServerPage.h"
#include "mailing/frmFehler.h"
#include "mailing/frmMain.h"
#include "platform/Clock.h"
#include "platform/CrLf.h"
#include "platform/MessageBox.h"
#include "run/Personalization.h"
#include "run/SendingLimits.h"

#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QRegularExpression>

namespace PreSendCheck {

namespace {
bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

// A port after the server name must be a number from 1 to 65535.
bool hasBadPort(const QString &server)
{
    return !ServerAddress::parse(server).valid;
}
} // namespace

bool AllRecipientsValid(const QListWidget &recipients)
{
    for (int i = 0; i < recipients.count(); ++i) {
        if (!modEMailValidator::GetEMailAddressError(recipients.item(i)->text().trimmed()).isEmpty())
            return false;
    }
    return true;
}

QString UnsubscribeFinding(const QString &value)
{
    // A placeholder stands for a recipient's value, filled in per mail: here any value will do.
    static const QRegularExpression placeholder(QStringLiteral("\\{\\{.*?\\}\\}"));
    if (UnsubscribeTargets::parse(QString(value).replace(placeholder, QStringLiteral("x"))))
        return {};
    return QStringLiteral("Prüfe Abmelde-Adresse oder -Link ... ACHTUNG: \"%1\" ist weder eine gültige "
                          "E-Mail-Adresse noch ein https-Link!")
        .arg(value.trimmed());
}

QString ErrorReport(const frmMain &window, const QDateTime &now, bool *found, const QStringList &findings)
{
    const QListWidget &recipients = *window.recipientPage()->lstEmpfaenger();
    const struct {
        bool missing;
        const char *finding;
    } checks[] = {
        {isBlank(window.messagePage()->txtSubject()->text()), "Prüfe Betreff ... ACHTUNG: Kein Betreff vorhanden!"},
        {isBlank(window.messagePage()->txtMsg()->toPlainText()),
         "Prüfe E-Mail Nachricht ... ACHTUNG: Es wurde noch keine Nachricht erstellt!"},
        {recipients.count() == 0,
         "Prüfe Empfängerliste ... ACHTUNG: Die Empfängerliste enthält keine E-Mail-Adressen!"},
        {recipients.count() > 0 && !AllRecipientsValid(recipients),
         "Prüfe Empfängerliste ... ACHTUNG: Die Empfängerliste enthält eine oder mehrere ungültige "
         "E-Mail-Adressen!"},
        {isBlank(window.senderPage()->txtFromName()->text()),
         "Prüfe Absendername ... ACHTUNG: Kein Absendername vorhanden!"},
        {isBlank(window.senderPage()->txtFrom()->text()),
         "Prüfe Absender-E-Mail-Adresse ... ACHTUNG: Keine Absender-E-Mail-Adresse vorhanden!"},
        {isBlank(window.serverPage()->txtServer()->text()),
         "Prüfe SMTP Postausgangsserver ... ACHTUNG: Keine SMTP-Serverangabe vorhanden!"},
        {hasBadPort(window.serverPage()->txtServer()->text()),
         "Prüfe SMTP Postausgangsserver ... ACHTUNG: Ungültiger Port, erlaubt sind 1 bis 65535!"},
        {hasBadPort(window.serverPage()->txtPOPServer()->text()),
         "Prüfe POP3 Server ... ACHTUNG: Ungültiger Port, erlaubt sind 1 bis 65535!"},
    };

    QString report = QStringLiteral("Fehlerprüfungsprotokoll - erstellt am ") +
                     now.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" um ") +
                     now.toString(QStringLiteral("HH:mm")) + kCrLf + kCrLf + kCrLf;
    *found = false;
    for (const auto &check : checks) {
        if (check.missing) {
            report += QString::fromUtf8(check.finding) + kCrLf + kCrLf;
            *found = true;
        }
    }
    const QString unsubscribe = UnsubscribeFinding(window.optionsPage()->txtAbmeldung()->text());
    if (!unsubscribe.isEmpty()) {
        report += unsubscribe + kCrLf + kCrLf;
        *found = true;
    }
    for (const QString &finding : findings) {
        report += finding + kCrLf + kCrLf;
        *found = true;
    }
    report += QStringLiteral("----------------------------") + kCrLf + kCrLf;
    report += QStringLiteral("Das Fehlerprotokoll wurde erstellt. Bitte korrigieren bzw. ergänzen Sie die "
                             "fehlerhaften Angaben!") +
              kCrLf + kCrLf;
    return report;
}

QStringList PlaceholderFindings(const Personalization &personalization, bool blindCopies)
{
    QStringList findings;
    const QStringList unknown = personalization.unknownPlaceholders();
    if (!unknown.isEmpty())
        findings << QStringLiteral("Prüfe Platzhalter ... ACHTUNG: Die Empfängerliste hat kein Feld für %1!")
                        .arg(unknown.join(QStringLiteral(", ")));
    const QStringList personal = personalization.personalPlaceholders();
    if (blindCopies && !personal.isEmpty())
        findings << QStringLiteral("Prüfe Platzhalter ... ACHTUNG: Persönliche Platzhalter (%1) lassen sich nicht mit "
                                   "Blind Copies versenden, denn eine Mail an viele Empfänger kann nicht persönlich "
                                   "sein!")
                        .arg(personal.join(QStringLiteral(", ")));
    return findings;
}

bool ConfirmEmptyFields(const Personalization &personalization)
{
    const QList<Personalization::EmptyField> empty = personalization.emptyFields();
    if (empty.isEmpty())
        return true;
    const QLocale german(QLocale::German);
    QStringList counts;
    for (const Personalization::EmptyField &field : empty)
        counts << QStringLiteral("bei %1 %2 das Feld „%3“")
                      .arg(german.toString(field.recipients),
                           field.recipients == 1 ? QStringLiteral("Empfänger") : QStringLiteral("Empfängern"),
                           field.field);
    return platform::showMessageBox(QStringLiteral("In der Empfängerliste ist %1 leer. Die Platzhalter dieser Felder "
                                                   "bleiben in diesen Mails ohne Text. Trotzdem senden?")
                                        .arg(counts.join(QStringLiteral(", "))),
                                    QStringLiteral("Leere Felder"), platform::BoxIcon::Question,
                                    platform::BoxButtons::YesNo) == platform::BoxAnswer::Yes;
}

bool CheckBeforeSend(frmMain &window, const QStringList &findings)
{
    bool found = false;
    const QString report = ErrorReport(window, platform::currentDateTime(), &found, findings);
    if (!found)
        return true;
    frmFehler errors(report, &window);
    errors.exec();
    return false;
}

} // namespace PreSendCheck

namespace PreSendCheck {

QString LimitsLine(const SendingLimits &limits, int recipients)
{
    if (!limits.any())
        return {};
    QString line = QStringLiteral("Versandlimits: %1.").arg(limits.describe());
    if (!limits.paced())
        return line;
    const qint64 minutes = (limits.durationMs(recipients) + SendingLimits::kMinuteMs - 1) / SendingLimits::kMinuteMs;
    const qint64 days = minutes / (24 * 60);
    const qint64 hours = minutes / 60 % 24;
    QStringList parts;
    if (days > 0)
        parts << (days == 1 ? QStringLiteral("1 Tag") : QStringLiteral("%1 Tage").arg(days));
    if (hours > 0)
        parts << (hours == 1 ? QStringLiteral("1 Stunde") : QStringLiteral("%1 Stunden").arg(hours));
    if (days == 0 && minutes % 60 > 0)
        parts << (minutes % 60 == 1 ? QStringLiteral("1 Minute") : QStringLiteral("%1 Minuten").arg(minutes % 60));
    const QString duration = parts.isEmpty() ? QStringLiteral("weniger als eine Minute") : parts.join(QLatin1Char(' '));
    return line + QStringLiteral(" In diesem Tempo dauert der Versand an %1 Empfänger etwa %2.")
                      .arg(QLocale(QLocale::German).toString(recipients), duration);
}

bool ConfirmLimits(const SendingLimits &limits, int recipients)
{
    if (!limits.paced())
        return true;
    return platform::showMessageBox(LimitsLine(limits, recipients) +
                                        QStringLiteral("\r\n\r\nDas Programm kann währenddessen geschlossen werden; "
                                                       "der Versand wird beim nächsten Start fortgesetzt. Versand "
                                                       "beginnen?"),
                                    QStringLiteral("Versandlimits"), platform::BoxIcon::Question,
                                    platform::BoxButtons::YesNo) == platform::BoxAnswer::Yes;
}

} // namespace PreSendCheck
