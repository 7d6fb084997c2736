#include "mailing/RunJournalCommands.h"

#include "address/RecipientTable.h"
#include "files/FileDialog.h"
#include "mailing/MailingRun.h"
#include "mailing/RecipientFileCommands.h"
#include "mailing/frmJournal.h"
#include "mailing/frmMain.h"
#include "platform/MessageBox.h"
#include "run/DeliveryJournal.h"
#include "run/RunEngine.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSaveFile>

using platform::BoxAnswer;
using platform::BoxButtons;
using platform::BoxIcon;

namespace RunJournalCommands {
namespace {

const QString kResumeTitle = QStringLiteral("Versand fortsetzen");

QString stateText(const DeliveryJournal::Entry &entry)
{
    switch (entry.state) {
    case DeliveryState::Pending:
        return QStringLiteral("ausstehend");
    case DeliveryState::InFlight:
        return QStringLiteral("in Zustellung");
    case DeliveryState::Sent:
        return QStringLiteral("gesendet");
    case DeliveryState::Refused:
        return QStringLiteral("abgewiesen");
    case DeliveryState::Deferred:
        return QStringLiteral("vorübergehend abgewiesen, neuer Versuch folgt");
    case DeliveryState::RefusedTemporary:
        return QStringLiteral("vorübergehend abgewiesen");
    case DeliveryState::Uncertain:
        return QStringLiteral("ungewiss: das Ende der Mail blieb unbeantwortet, sie wird erneut gesendet");
    case DeliveryState::Unknown:
        return QStringLiteral("unbekannt");
    }
    return {};
}

QString journalText(const QList<DeliveryJournal::Entry> &entries)
{
    QString text;
    for (const DeliveryJournal::Entry &entry : entries) {
        text += entry.address + QStringLiteral(" – ") + stateText(entry);
        if (entry.attempts > 1)
            text += QStringLiteral(", %1 Versuche").arg(entry.attempts);
        if (!entry.reply.isEmpty())
            text += QStringLiteral(" (") + entry.reply + QLatin1Char(')');
        if (entry.interrupted)
            text += QStringLiteral(" – beim Abbruch in Zustellung, möglicherweise doppelt erhalten");
        text += QLatin1Char('\n');
    }
    return text;
}

QString resumeQuestion(const RunEngine::Report &report, const QList<DeliveryJournal::Entry> &entries,
                       const DeliveryJournal::Pause &pause)
{
    const QLocale german(QLocale::German);
    const int done = report.total - report.open;
    QString text = QStringLiteral("Der letzte Versand wurde nach %1 von %2 Empfängern unterbrochen. "
                                  "%3 Empfänger haben die Mail noch nicht erhalten.")
                       .arg(german.toString(done), german.toString(report.total), german.toString(report.open));
    for (const DeliveryJournal::Entry &entry : entries) {
        if (entry.state == DeliveryState::InFlight)
            text += QStringLiteral("\r\n\r\nDie Mail an %1 war beim Abbruch unterwegs; dieser Empfänger erhält "
                                   "sie möglicherweise doppelt.")
                        .arg(entry.address);
        if (entry.state == DeliveryState::Uncertain)
            text += QStringLiteral("\r\n\r\nDie Mail an %1 ist ungewiss: ihr Ende wurde gesendet, aber vom Server nicht "
                                   "beantwortet. Sie wird erneut gesendet; dieser Empfänger erhält sie möglicherweise "
                                   "doppelt.")
                        .arg(entry.address);
    }
    if (pause.until.isValid())
        text += QStringLiteral("\r\n\r\nDer Versand ist pausiert (%1). Fortgesetzt wird er am %2; bis dahin wartet "
                               "er nach dem Start.")
                    .arg(pause.reason, pause.until.toLocalTime().toString(QStringLiteral("dd.MM.yyyy 'um' HH:mm")));
    return text + QStringLiteral("\r\n\r\nFortsetzen: nur an die Empfänger ohne Ergebnis senden.\r\n"
                                 "Verwerfen: das Journal löschen; diese Empfänger erhalten die Mail nicht.\r\n"
                                 "Journal anzeigen: sehen, wer die Mail erhalten hat.");
}

// The attachments that are no longer what the run started with, each named.
QStringList changedAttachments(const DeliveryJournal &journal)
{
    QStringList changed;
    for (const DeliveryJournal::Attachment &attachment : journal.attachments()) {
        if (!QFile::exists(attachment.path))
            changed << attachment.path + QStringLiteral(" (fehlt)");
        else if (DeliveryJournal::hashFile(attachment.path) != attachment.sha256)
            changed << attachment.path;
    }
    return changed;
}

bool attachmentsAccepted(const DeliveryJournal &journal)
{
    const QStringList changed = changedAttachments(journal);
    if (changed.isEmpty())
        return true;
    return platform::showMessageBox(
               QStringLiteral("Diese Anlagen wurden seit dem Start des Versands geändert:\r\n\r\n") +
                   changed.join(QStringLiteral("\r\n")) +
                   QStringLiteral("\r\n\r\nSoll der Versand mit den Anlagen, wie sie jetzt sind, fortgesetzt werden?"),
               kResumeTitle, BoxIcon::Warning, BoxButtons::YesNo) == BoxAnswer::Yes;
}

// Asks for a file and writes the recipients to it as an address file, with their fields.
void saveRecipients(frmMain &window, const QList<DeliveryJournal::Entry> &entries, const QStringList &fieldNames,
                    const QString &title, const QString &defaultName)
{
    recipients::RecipientTable table;
    table.layout.names = fieldNames;
    table.layout.separator = QLatin1Char(';');
    for (const DeliveryJournal::Entry &entry : entries)
        table.entries.append({entry.address, entry.fields});
    FileDialog dialog;
    dialog.setDialogTitle(title);
    RecipientFileCommands::offerRecipientFilters(dialog);
    dialog.setDefaultFileName(defaultName);
    dialog.sethWnd(&window);
    dialog.ShowSave();
    const QString path = dialog.filename();
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(recipients::ComposeRecipientTable(table)) < 0 || !file.commit())
        platform::showMessageBox(QStringLiteral("Beim Speichern der Datei traten Probleme auf!"), platform::kAppTitle,
                                 BoxIcon::Error);
}

// What could be read of a damaged journal: counts, and who is still open or unknown.
QString damagedText(const DeliveryJournal::Contents &contents, QList<DeliveryJournal::Entry> &openOrUnknown)
{
    const QLocale german(QLocale::German);
    int sent = 0;
    int refused = 0;
    int open = 0;
    int unknown = 0;
    for (const DeliveryJournal::Entry &entry : contents.entries) {
        switch (entry.state) {
        case DeliveryState::Sent:
            ++sent;
            break;
        case DeliveryState::Refused:
        case DeliveryState::RefusedTemporary:
            ++refused;
            break;
        case DeliveryState::Pending:
        case DeliveryState::Deferred:
        case DeliveryState::Uncertain:
            ++open;
            openOrUnknown << entry;
            break;
        case DeliveryState::InFlight:
        case DeliveryState::Unknown:
            ++unknown;
            openOrUnknown << entry;
            break;
        }
    }
    if (contents.entries.isEmpty() && contents.recipientCount < 0)
        return QStringLiteral("Aus dem Journal ließ sich nichts lesen: Ob und an wen der letzte Versand die Mail "
                              "gesendet hat, ist unbekannt.");
    QString text = QStringLiteral("Gelesen werden konnte: %1 Empfänger haben die Mail erhalten, %2 wurden "
                                  "abgewiesen, %3 haben sie noch nicht erhalten. ")
                       .arg(german.toString(sent), german.toString(refused), german.toString(open));
    if (contents.recipientCount < 0)
        return text + QStringLiteral("Bei %1 weiteren Empfängern ist unbekannt, ob sie die Mail erhalten haben; wie "
                                     "viele Empfänger der Versand außerdem hatte, ist unbekannt.")
                          .arg(german.toString(unknown));
    const int unreadable = qMax(0, contents.recipientCount - int(contents.entries.size()));
    text += QStringLiteral("Bei den übrigen %1 von %2 Empfängern ist unbekannt, ob sie die Mail erhalten haben.")
                .arg(german.toString(unknown + unreadable), german.toString(contents.recipientCount));
    if (unreadable > 0)
        text += QStringLiteral(" Von %1 davon ist nicht einmal die Adresse lesbar.").arg(german.toString(unreadable));
    return text;
}

// A damaged journal is moved aside, never replaced: the user learns what it still tells
// and may keep its open and unknown recipients for a run of their own.
void reportDamaged(frmMain &window, DeliveryJournal &journal)
{
    const QString why = journal.errorText();
    const DeliveryJournal::Contents contents = journal.read();
    const QStringList fieldNames = journal.description().fieldNames;
    const QString aside = journal.setAside();
    QString text = QStringLiteral("Das Versandjournal des letzten Versands ist beschädigt und kann nicht vollständig "
                                  "gelesen werden: ") +
                   why + QStringLiteral(".");
    if (aside.isEmpty())
        text += QStringLiteral("\r\n\r\nEs konnte nicht beiseitegelegt werden (") + journal.errorText() +
                QStringLiteral(") und bleibt unverändert, wo es ist; ein neuer Versand ersetzt es nicht.");
    else
        text += QStringLiteral("\r\n\r\nEs wurde unverändert als „") + QDir::toNativeSeparators(aside) +
                QStringLiteral("“ beiseitegelegt.");
    QList<DeliveryJournal::Entry> openOrUnknown;
    text += QStringLiteral("\r\n\r\n") + damagedText(contents, openOrUnknown);
    if (openOrUnknown.isEmpty()) {
        platform::showMessageBox(text, kResumeTitle, BoxIcon::Warning);
        return;
    }
    text += QStringLiteral("\r\n\r\nSollen die %1 offenen und unbekannten Empfänger, deren Adressen lesbar sind, "
                           "als Adressdatei gespeichert werden?")
                .arg(QLocale(QLocale::German).toString(openOrUnknown.size()));
    if (platform::showMessageBox(text, kResumeTitle, BoxIcon::Warning, BoxButtons::YesNo) == BoxAnswer::Yes)
        saveRecipients(window, openOrUnknown, fieldNames, QStringLiteral("Offene Empfänger speichern"),
                       QStringLiteral("Offen.adr"));
}

} // namespace

void ReportNotOpened(frmMain &window, DeliveryJournal &journal, DeliveryJournal::Opening opening)
{
    switch (opening) {
    case DeliveryJournal::Opening::Opened:
    case DeliveryJournal::Opening::Absent:
        return;
    case DeliveryJournal::Opening::InUse:
        platform::showMessageBox(journal.errorText(), platform::kAppTitle, BoxIcon::Warning);
        return;
    case DeliveryJournal::Opening::Damaged:
        reportDamaged(window, journal);
        return;
    case DeliveryJournal::Opening::Failed:
        platform::showMessageBox(QStringLiteral("Das Versandjournal kann nicht geöffnet werden: ") +
                                     journal.errorText(),
                                 platform::kAppTitle, BoxIcon::Error);
        return;
    }
}

void OfferResume(frmMain &window)
{
    if (window.mailingRun()->isRunning())
        return;
    DeliveryJournal journal;
    const DeliveryJournal::Opening opening = journal.open();
    if (opening != DeliveryJournal::Opening::Opened) {
        ReportNotOpened(window, journal, opening);
        return;
    }
    if (journal.isFinished())
        return;
    const DeliveryJournal::Contents contents = journal.read();
    if (!contents.whole) {
        reportDamaged(window, journal);
        return;
    }
    const RunEngine::Report report = RunEngine::summarize(contents.entries);
    for (;;) {
        const BoxAnswer answer = platform::showMessageBox(
            {resumeQuestion(report, contents.entries, journal.pause()),
             kResumeTitle,
             BoxIcon::Question,
             BoxButtons::YesNoCancel,
             {QStringLiteral("&Fortsetzen"), QStringLiteral("&Verwerfen"), QStringLiteral("&Journal anzeigen")}});
        if (answer == BoxAnswer::Yes) {
            if (attachmentsAccepted(journal))
                window.mailingRun()->resume(journal);
            return;
        }
        if (answer == BoxAnswer::No) {
            journal.discard();
            return;
        }
        frmJournal(journalText(contents.entries), &window).exec();
    }
}

void SaveRefused(frmMain &window)
{
    DeliveryJournal journal;
    const DeliveryJournal::Opening opening = journal.open();
    if (opening == DeliveryJournal::Opening::Absent) {
        platform::showMessageBox(QStringLiteral("Es gibt kein Versandjournal."), platform::kAppTitle, BoxIcon::Error);
        return;
    }
    if (opening != DeliveryJournal::Opening::Opened) {
        ReportNotOpened(window, journal, opening);
        return;
    }
    const DeliveryJournal::Contents contents = journal.read();
    if (!contents.whole) {
        reportDamaged(window, journal);
        return;
    }
    // The refused keep their fields, so that a second run can greet them the same way.
    QList<DeliveryJournal::Entry> refused;
    for (const DeliveryJournal::Entry &entry : contents.entries) {
        if (entry.state == DeliveryState::Refused || entry.state == DeliveryState::RefusedTemporary)
            refused << entry;
    }
    saveRecipients(window, refused, journal.description().fieldNames, QStringLiteral("Abgewiesene Empfänger speichern"),
                   QStringLiteral("Abgewiesene.adr"));
}

} // namespace RunJournalCommands
