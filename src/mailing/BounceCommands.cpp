/*
 * Handles the mail that comes back from a run. FetchBounces opens the delivery journal, applies
 * the OAuth login, and chooses the sender's mailbox. It then lets BounceCollection file the
 * reports into the journal and opens a non-modal frmUnzustellbar with a summary and the
 * per-recipient overview. That dialog's strike signal leads to StrikeFromList. StrikeFromList
 * writes the addresses to the unreachable file next to the recipient list before it removes their
 * rows, so no address leaves the list unrecorded.
 */
#include "mailing/BounceCommands.h"

#include "address/UnreachableAddresses.h"
#include "mail/clsSendMail.h"
#include "mailbox/Mailbox.h"
#include "mailing/MailboxChoice.h"
#include "mailing/OAuthLoginBox.h"
#include "mailing/RecipientCommands.h"
#include "mailing/RecipientPage.h"
#include "mailing/RunJournalCommands.h"
#include "mailing/ServerPage.h"
#include "mailing/frmMain.h"
#include "mailing/frmUnzustellbar.h"
#include "platform/MessageBox.h"
#include "run/BounceCollection.h"
#include "run/BounceOverview.h"

#include <QApplication>
#include <QListWidget>
#include <QLocale>
#include <QSet>

using platform::BoxIcon;

namespace BounceCommands {

namespace {

const QString kTitle = QStringLiteral("Unzustellbare");

// Counts are formatted with German digit grouping, so 1200 messages read "1.200". The auto-reply
// and unmatched sentences are added only for counts of one or more, with a singular wording for
// exactly one.
QString summaryText(const BounceCollection::Summary &summary)
{
    const QLocale german(QLocale::German);
    QString text = QStringLiteral("Im Postfach: %1 Nachrichten, davon %2 Unzustellbarkeitsberichte (%3 neu).")
                       .arg(german.toString(summary.messages), german.toString(summary.reports),
                            german.toString(summary.newReports));
    if (summary.autoReplies == 1)
        text += QStringLiteral(" Eine automatische Antwort (etwa eine Abwesenheitsnotiz) zählt nicht als unzustellbar.");
    else if (summary.autoReplies > 1)
        text += QStringLiteral(" %1 automatische Antworten (etwa Abwesenheitsnotizen) zählen nicht als unzustellbar.")
                    .arg(german.toString(summary.autoReplies));
    if (summary.unmatched == 1)
        text += QStringLiteral(" Ein neuer Bericht gehört zu keinem Empfänger dieses Versands.");
    else if (summary.unmatched > 1)
        text += QStringLiteral(" %1 neue Berichte gehören zu keinem Empfänger dieses Versands.")
                    .arg(german.toString(summary.unmatched));
    return text;
}

void showBounces(frmMain &window, DeliveryJournal &journal, const QString &summary)
{
    // All three reads must succeed. A failure in any of them shows the same single error with the
    // journal's error text.
    const DeliveryJournal::Contents contents = journal.read();
    const std::optional<QList<DeliveryJournal::Bounce>> bounces = journal.bounces();
    const std::optional<QList<DeliveryJournal::ReadReport>> unmatched = journal.unmatchedReports();
    if (!contents.whole || !bounces || !unmatched) {
        platform::showMessageBox(QStringLiteral("Das Versandjournal lässt sich nicht lesen: ") + journal.errorText(),
                                 kTitle, BoxIcon::Error);
        return;
    }
    // The dialog is parented to the window, deleted on close and shown non-modally, so the window
    // stays usable while it is open.
    auto *dialog = new frmUnzustellbar(summary, BounceOverview::build(contents.entries, *bounces), *unmatched, &window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The window is captured by reference and is also the context object, so the connection ends
    // with the window.
    QObject::connect(dialog, &frmUnzustellbar::strike, &window,
                     [&window](const QStringList &addresses) { StrikeFromList(window, addresses); });
    dialog->show();
}

} // namespace

void FetchBounces(frmMain &window)
{
    DeliveryJournal journal;
    const DeliveryJournal::Opening opening = journal.open();
    // No run yet is not an error: there is simply nothing to match reports against.
    if (opening == DeliveryJournal::Opening::Absent) {
        platform::showMessageBox(QStringLiteral("Es gibt noch keinen Versand, dem Unzustellbarkeitsberichte "
                                                "zugeordnet werden könnten."),
                                 kTitle, BoxIcon::Information);
        return;
    }
    // Any other opening state is left to ReportNotOpened, and nothing is read from the mailbox.
    if (opening != DeliveryJournal::Opening::Opened) {
        RunJournalCommands::ReportNotOpened(window, journal, opening);
        return;
    }
    ServerPage &server = *window.serverPage();
    // If the login cannot be applied, nothing is fetched.
    if (!server.oauthLogin()->applyLogin(*window.poSendMail()))
        return;
    QString error;
    const std::unique_ptr<Mailbox> mailbox =
        MailboxChoice::forSender(server, window.poSendMail()->oauthTokenSource(), error);
    if (!mailbox) {
        platform::showMessageBox(error, kTitle, BoxIcon::Error);
        return;
    }
    // collect() runs on the window's thread. The wait cursor is restored before any box appears.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::optional<BounceCollection::Summary> summary = BounceCollection::collect(*mailbox, journal, error);
    QApplication::restoreOverrideCursor();
    if (!summary) {
        platform::showMessageBox(QStringLiteral("Die Unzustellbaren ließen sich nicht abrufen:\n\n") + error, kTitle,
                                 BoxIcon::Error);
        return;
    }
    showBounces(window, journal, summaryText(*summary));
}

void StrikeFromList(frmMain &window, const QStringList &addresses)
{
    if (addresses.isEmpty())
        return;
    RecipientPage &page = *window.recipientPage();
    // Kept first: an address leaves the list only once it is written down.
    UnreachableAddresses kept(UnreachableAddresses::fileFor(page.listFile()));
    // If the addresses cannot be written, no row is removed.
    if (!kept.add(addresses)) {
        platform::showMessageBox(kept.errorText() + QStringLiteral("\nDie Liste bleibt, wie sie ist."), kTitle,
                                 BoxIcon::Error);
        return;
    }
    QSet<QString> struck;
    for (const QString &address : addresses)
        struck.insert(UnreachableAddresses::keyOf(address));
    QListWidget *list = page.lstEmpfaenger();
    QStringList entries;
    for (int row = 0; row < list->count(); ++row)
        entries << list->item(row)->text();
    const QList<int> rows = UnreachableAddresses::rowsIn(entries, struck);
    // Rows are taken out from last to first. With rows in ascending order, each remaining index
    // then still points at its row: removing 5 before 2 keeps row 2 where it was.
    for (auto row = rows.crbegin(); row != rows.crend(); ++row)
        delete list->takeItem(*row);
    const qsizetype removed = rows.size();
    // The list counts as changed only when something was removed. The box below still reports a
    // count of 0.
    if (removed > 0)
        page.setRecipientsChanged(true);
    RecipientCommands::RefreshRecipientList(&page);
    platform::showMessageBox(
        QStringLiteral("%1 Empfänger wurden aus der Liste entfernt und in %2 als unzustellbar vermerkt. Speichern Sie "
                       "die Liste, um die Änderung zu behalten.")
            .arg(QLocale(QLocale::German).toString(removed), kept.path()),
        kTitle, BoxIcon::Information);
}

} // namespace BounceCommands
