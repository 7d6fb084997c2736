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

QString resumeQuestion(const RunEngine::Report &report, const QList<DeliveryJournal::Entry> &entries)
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
    }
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

} // namespace

void OfferResume(frmMain &window)
{
    DeliveryJournal journal;
    if (!journal.exists() || window.mailingRun()->isRunning())
        return;
    if (!journal.open() || journal.isFinished())
        return;
    for (;;) {
        const QList<DeliveryJournal::Entry> entries = journal.entries();
        const RunEngine::Report report = RunEngine::summarize(entries);
        const BoxAnswer answer = platform::showMessageBox(
            {resumeQuestion(report, entries),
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
        frmJournal(journalText(entries), &window).exec();
    }
}

void SaveRefused(frmMain &window)
{
    DeliveryJournal journal;
    if (!journal.open()) {
        platform::showMessageBox(QStringLiteral("Es gibt kein Versandjournal."), platform::kAppTitle, BoxIcon::Error);
        return;
    }
    // The refused keep their fields, so that a second run can greet them the same way.
    recipients::RecipientTable refused;
    refused.layout.names = journal.description().fieldNames;
    refused.layout.separator = QLatin1Char(';');
    for (const DeliveryJournal::Entry &entry : journal.entries()) {
        if (entry.state == DeliveryState::Refused || entry.state == DeliveryState::RefusedTemporary)
            refused.entries.append({entry.address, entry.fields});
    }
    FileDialog dialog;
    dialog.setDialogTitle(QStringLiteral("Abgewiesene Empfänger speichern"));
    RecipientFileCommands::offerRecipientFilters(dialog);
    dialog.setDefaultFileName(QStringLiteral("Abgewiesene.adr"));
    dialog.sethWnd(&window);
    dialog.ShowSave();
    const QString path = dialog.filename();
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(recipients::ComposeRecipientTable(refused)) < 0 ||
        !file.commit())
        platform::showMessageBox(QStringLiteral("Beim Speichern der Datei traten Probleme auf!"), platform::kAppTitle,
                                 BoxIcon::Error);
}

} // namespace RunJournalCommands
