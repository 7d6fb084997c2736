#include "mailing/PreSendCheck.h"

#include "address/AddressRule.h"
#include "mail/ServerAddress.h"
#include "mail/UnsubscribeTargets.h"
#include "mailing/AttachmentPage.h"
#include "mailing/MessagePage.h"
#include "mailing/OptionValues.h"
#include "mailing/OptionsPage.h"
#include "mailing/RecipientPage.h"
#include "mailing/SenderCheckCommand.h"
#include "mailing/SenderPage.h"
#include "mailing/ServerPage.h"
#include "mailing/ServerSizeProbe.h"
#include "mailing/frmFehler.h"
#include "mailing/frmMain.h"
#include "platform/Clock.h"
#include "platform/CrLf.h"
#include "platform/MessageBox.h"
#include "run/Personalization.h"
#include "run/RunDescription.h"
#include "run/SendingLimits.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QRegularExpression>

#include <optional>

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

constexpr int kRefusalsNamed = 20;
constexpr int kSizeProbeSeconds = 5;
// Header lines, boundaries and the parts' own headers.
constexpr qint64 kHeaderBytes = 2048;

const QString kInvalidFinding = QStringLiteral(
    "Prüfe Empfängerliste ... ACHTUNG: Die Empfängerliste enthält eine oder mehrere ungültige E-Mail-Adressen!");

bool AllRecipientsValid(const QListWidget &recipients)
{
    for (int i = 0; i < recipients.count(); ++i) {
        if (!AddressRule::RefusalOf(recipients.item(i)->text().trimmed()).isEmpty())
            return false;
    }
    return true;
}

qint64 EstimatedMailSize(const frmMain &window)
{
    const qint64 text = window.messagePage()->txtMsg()->toPlainText().toUtf8().size();
    // An HTML mail carries its text twice: as HTML and as the plain part made from it.
    qint64 size = kHeaderBytes + (window.optionValues()->AsHTML() ? 2 * text : text);
    const QListWidget &attachments = *window.attachmentPage()->lstAnlagen();
    for (int row = 0; row < attachments.count(); ++row) {
        const qint64 base64 = (QFileInfo(attachments.item(row)->text().trimmed()).size() + 2) / 3 * 4;
        size += base64 + base64 / 76 * 2;
    }
    return size;
}

QString SizeFinding(const frmMain &window)
{
    const ServerAddress server = ServerAddress::parse(window.serverPage()->txtServer()->text().trimmed());
    if (server.host.isEmpty() || !server.valid)
        return {};
    const QString from = window.senderPage()->txtFrom()->text().trimmed();
    const QString domain =
        from.contains(QLatin1Char('@')) ? from.section(QLatin1Char('@'), -1) : QStringLiteral("localhost");
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::optional<qint64> limit =
        ServerSizeProbe::AnnouncedSize(server.host, server.portOr(25), domain, kSizeProbeSeconds);
    QApplication::restoreOverrideCursor();
    const qint64 size = EstimatedMailSize(window);
    if (!limit || size <= *limit)
        return {};
    const QLocale german(QLocale::German);
    const auto shown = [&german](qint64 bytes) {
        return german.formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat) + QStringLiteral(" (") +
               german.toString(bytes) + QStringLiteral(" Bytes)");
    };
    return QStringLiteral("Prüfe Nachrichtengröße ... ACHTUNG: Die Mail ist mit Anlagen etwa %1 groß, der Server %2 "
                          "nimmt nach eigener Angabe (SIZE) höchstens %3 an!")
        .arg(shown(size), server.host, shown(*limit));
}

QStringList RefusedRecipients(const QListWidget &recipients, QList<int> *rows)
{
    QStringList named;
    int refused = 0;
    for (int row = 0; row < recipients.count(); ++row) {
        const QString address = recipients.item(row)->text().trimmed();
        const QString refusal = AddressRule::RefusalOf(address);
        if (refusal.isEmpty())
            continue;
        if (rows)
            rows->append(row);
        if (++refused <= kRefusalsNamed)
            named << QStringLiteral("Eintrag %1: %2 – %3").arg(row + 1).arg(address, refusal);
    }
    if (refused > kRefusalsNamed)
        named << QStringLiteral("und %1 weitere").arg(refused - kRefusalsNamed);
    return named;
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

namespace {

// Every gap of the mailing in the report's order, each as its text.
QStringList findingsOf(const frmMain &window, const QStringList &further)
{
    const QListWidget &recipients = *window.recipientPage()->lstEmpfaenger();
    const QStringList refused = RefusedRecipients(recipients);
    const struct {
        bool missing;
        QString finding;
    } checks[] = {
        {isBlank(window.messagePage()->txtSubject()->text()),
         QStringLiteral("Prüfe Betreff ... ACHTUNG: Kein Betreff vorhanden!")},
        {isBlank(window.messagePage()->txtMsg()->toPlainText()),
         QStringLiteral("Prüfe E-Mail Nachricht ... ACHTUNG: Es wurde noch keine Nachricht erstellt!")},
        {recipients.count() == 0,
         QStringLiteral("Prüfe Empfängerliste ... ACHTUNG: Die Empfängerliste enthält keine E-Mail-Adressen!")},
        // Each refused entry is named with the reason.
        {!refused.isEmpty(), kInvalidFinding + kCrLf + refused.join(kCrLf)},
        {isBlank(window.senderPage()->txtFromName()->text()),
         QStringLiteral("Prüfe Absendername ... ACHTUNG: Kein Absendername vorhanden!")},
        {isBlank(window.senderPage()->txtFrom()->text()),
         QStringLiteral("Prüfe Absender-E-Mail-Adresse ... ACHTUNG: Keine Absender-E-Mail-Adresse vorhanden!")},
        {isBlank(window.serverPage()->txtServer()->text()),
         QStringLiteral("Prüfe SMTP Postausgangsserver ... ACHTUNG: Keine SMTP-Serverangabe vorhanden!")},
        {hasBadPort(window.serverPage()->txtServer()->text()),
         QStringLiteral("Prüfe SMTP Postausgangsserver ... ACHTUNG: Ungültiger Port, erlaubt sind 1 bis 65535!")},
        {hasBadPort(window.serverPage()->txtPOPServer()->text()),
         QStringLiteral("Prüfe POP3 Server ... ACHTUNG: Ungültiger Port, erlaubt sind 1 bis 65535!")},
        {true, UnsubscribeFinding(window.optionsPage()->txtAbmeldung()->text())},
    };
    QStringList findings;
    for (const auto &check : checks) {
        if (check.missing && !check.finding.isEmpty())
            findings << check.finding;
    }
    return findings + further;
}

QString reportOf(const QStringList &findings, const QDateTime &now)
{
    QString report = QStringLiteral("Fehlerprüfungsprotokoll - erstellt am ") +
                     now.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" um ") +
                     now.toString(QStringLiteral("HH:mm")) + kCrLf + kCrLf + kCrLf;
    for (const QString &finding : findings)
        report += finding + kCrLf + kCrLf;
    report += QStringLiteral("----------------------------") + kCrLf + kCrLf;
    report += QStringLiteral("Das Fehlerprotokoll wurde erstellt. Bitte korrigieren bzw. ergänzen Sie die "
                             "fehlerhaften Angaben!") +
              kCrLf + kCrLf;
    return report;
}

} // namespace

QString ErrorReport(const frmMain &window, const QDateTime &now, bool *found, const QStringList &findings)
{
    const QStringList all = findingsOf(window, findings);
    *found = !all.isEmpty();
    return reportOf(all, now);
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

namespace {

// When refused recipients are all the check found and others remain, asks whether to send
// without them; nothing when there is no one left to send to.
std::optional<bool> offerLeavingOut(const QListWidget &recipients, QList<int> *leftOut)
{
    QList<int> rows;
    const QStringList named = RefusedRecipients(recipients, &rows);
    if (rows.size() == recipients.count())
        return std::nullopt;
    const QLocale german(QLocale::German);
    const bool leave =
        platform::showMessageBox(
            QStringLiteral("%1 von %2 Empfängern können nicht angeschrieben werden:\n\n%3\n\nSoll die Mail ohne "
                           "sie an die übrigen %4 Empfänger gehen? Die Liste bleibt, wie sie ist.")
                .arg(german.toString(rows.size()), german.toString(recipients.count()), named.join(QLatin1Char('\n')),
                     german.toString(recipients.count() - rows.size())),
            QStringLiteral("Ungültige Empfänger"), platform::BoxIcon::Question,
            platform::BoxButtons::YesNo) == platform::BoxAnswer::Yes;
    if (leave)
        *leftOut = rows;
    return leave;
}

} // namespace

bool CheckBeforeSend(frmMain &window, const QStringList &findings, QList<int> *leftOut)
{
    QStringList all = findingsOf(window, findings);
    if (leftOut && all.size() == 1 && all.first().startsWith(kInvalidFinding)) {
        const std::optional<bool> leave = offerLeavingOut(*window.recipientPage()->lstEmpfaenger(), leftOut);
        if (leave == false)
            return false;
        if (leave)
            all.clear();
    }
    // Asking the server takes a moment: only when nothing else keeps the run from starting.
    if (all.isEmpty()) {
        const QString size = SizeFinding(window);
        if (size.isEmpty())
            return true;
        all << size;
        if (leftOut)
            leftOut->clear();
    }
    frmFehler errors(reportOf(all, platform::currentDateTime()), &window);
    errors.exec();
    return false;
}

void LeaveOut(RunDescription &description, const QList<int> &rows)
{
    for (auto row = rows.crbegin(); row != rows.crend(); ++row) {
        description.recipients.removeAt(*row);
        if (*row < description.fieldValues.size())
            description.fieldValues.removeAt(*row);
    }
}

bool ConfirmRecipientCount(const frmMain &window, qsizetype recipients)
{
    if (!window.optionsPage()->chkRueckfrage()->isChecked())
        return true;
    return platform::showMessageBox(
               QStringLiteral("Die Mail an %1 Empfänger senden?").arg(QLocale(QLocale::German).toString(recipients)),
               QStringLiteral("Mail senden"), platform::BoxIcon::Question,
               platform::BoxButtons::YesNo) == platform::BoxAnswer::Yes;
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

bool OfferSenderCheck(frmMain &window)
{
    // Part of asking before sending: who switched that off gets no question here either.
    if (!window.optionsPage()->chkRueckfrage()->isChecked() || SenderCheckCommand::SenderChecked(window))
        return true;
    const bool check =
        platform::showMessageBox(QStringLiteral("Von %1 über den Server %2 wurde noch nicht gesendet. Vorher prüfen, "
                                                "ob große Anbieter wie Gmail, Microsoft und GMX diese Mails annehmen "
                                                "(SPF, DMARC und MX der Absenderdomain)?")
                                     .arg(window.senderPage()->txtFrom()->text().trimmed(),
                                          window.serverPage()->txtServer()->text().trimmed()),
                                 QStringLiteral("Absender prüfen"), platform::BoxIcon::Question,
                                 platform::BoxButtons::YesNo) == platform::BoxAnswer::Yes;
    if (check)
        return SenderCheckCommand::CheckSender(window, true);
    // Offered once per pair: the user has decided for this sender and server.
    SenderCheckCommand::RememberSenderChecked(window);
    return true;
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
