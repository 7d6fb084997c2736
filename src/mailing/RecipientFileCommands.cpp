#include "mailing/RecipientFileCommands.h"

#include "address/RecipientFile.h"
#include "files/FileDialog.h"
#include "mailing/RecentLists.h"
#include "mailing/RecipientCommands.h"
#include "mailing/RecipientPage.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"

#include <QComboBox>
#include <QListWidget>

using platform::BoxAnswer;
using platform::BoxButtons;
using platform::BoxIcon;

namespace RecipientFileCommands {
namespace {

void showError(const QString &text)
{
    platform::showMessageBox(text, platform::kAppTitle, BoxIcon::Error);
}

// Before a list is read in from a recent list or a drop: false when the user chose to
// save the changed list first, and nothing is to be read.
bool readyToReadInto(RecipientPage *page)
{
    if (page->RecipientsChanged()) {
        const BoxAnswer answer = platform::showMessageBox(
            QStringLiteral("Die Liste der Empfänger wurde geändert! Sollen die Änderungen gespeichert werden?"),
            QStringLiteral("Änderungen speichern"), BoxIcon::Question, BoxButtons::YesNo);
        if (answer == BoxAnswer::Yes) {
            SaveCommand(page);
            return false;
        }
    }
    if (page->lstEmpfaenger()->count() > 0) {
        const BoxAnswer answer =
            platform::showMessageBox(QStringLiteral("Soll die Liste der Empfänger vorher gelöscht werden?"),
                                     QStringLiteral("Liste löschen"), BoxIcon::Question, BoxButtons::YesNo);
        if (answer == BoxAnswer::Yes)
            recipients::clearList(page->lstEmpfaenger());
    }
    return true;
}

constexpr int kRefusalsShown = 20;

// One box for all refused entries of a file or a pasted table, instead of one box each.
void showRefused(const QString &source, const QList<recipients::RefusedEntry> &refused)
{
    if (refused.isEmpty())
        return;
    QString text = refused.size() == 1
                       ? source + QStringLiteral(" ist 1 Eintrag keine gültige E-Mail-Adresse. Er steht mit „-->“ "
                                                 "markiert in der Liste und wird nicht versandt:\n")
                       : source + QStringLiteral(" sind %1 Einträge keine gültigen E-Mail-Adressen. Sie stehen mit "
                                                 "„-->“ markiert in der Liste und werden nicht versandt:\n")
                                      .arg(refused.size());
    for (qsizetype i = 0; i < refused.size() && i < kRefusalsShown; ++i) {
        const recipients::RefusedEntry &entry = refused[i];
        text += QStringLiteral("\n") + (entry.line > 0 ? QStringLiteral("Zeile %1: ").arg(entry.line) : QString()) +
                entry.address + QStringLiteral(" – ") + entry.refusal;
    }
    if (refused.size() > kRefusalsShown)
        text += QStringLiteral("\nund %1 weitere").arg(refused.size() - kRefusalsShown);
    platform::showMessageBox(text, QStringLiteral("Empfänger hinzufügen"), BoxIcon::Information);
}

bool isAcceptedDrop(const QString &path)
{
    const QString extension = path.right(4).toUpper();
    return extension == QLatin1String(".TXT") || extension == QLatin1String(".ADR") ||
           extension == QLatin1String(".CSV");
}

// Reads the file into the page's list; a failure is shown with `failure`, or, when the text
// cannot be read whole, with the line and the cause.
bool readInto(RecipientPage *page, const QString &path, const QString &failure)
{
    QString problem;
    QList<recipients::RefusedEntry> refused;
    if (recipients::ReadRecipientFile(page->lstEmpfaenger(), path, &problem, &refused)) {
        page->setListFile(path);
        showRefused(QStringLiteral("In der Datei ") + path, refused);
        return true;
    }
    showError(problem.isEmpty()
                  ? failure
                  : QStringLiteral("Die Datei: ") + path +
                        QStringLiteral(" wird nicht eingelesen, die Liste bleibt, wie sie war.\n\n") + problem);
    return false;
}

} // namespace

void DropText(RecipientPage *page, const QString &text)
{
    const std::optional<recipients::RecipientTable> table = recipients::ParsePastedTable(text);
    if (!table || !page->window()->isVisible() || !readyToReadInto(page))
        return;
    showRefused(QStringLiteral("Im eingefügten Text"), recipients::AppendMarkedEntries(page->lstEmpfaenger(), *table));
    page->setRecipientsChanged(true);
    RecipientCommands::RefreshRecipientList(page);
}

void offerRecipientFilters(FileDialog &dialog)
{
    dialog.setDefaultExt(QStringLiteral("ADR"));
    dialog.setDefaultDir(platform::ProgramFolder());
    dialog.setFilter1Text(QStringLiteral("Adress-Dateien"));
    dialog.setFilter1Suffix(QStringLiteral("*.adr"));
    dialog.setFilter2Text(QStringLiteral("Ascii-Dateien"));
    dialog.setFilter2Suffix(QStringLiteral("*.asc"));
    dialog.setFilter3Text(QStringLiteral("Text-Dateien"));
    dialog.setFilter3Suffix(QStringLiteral("*.txt"));
    dialog.setFilter4Text(QStringLiteral("CSV-Dateien"));
    dialog.setFilter4Suffix(QStringLiteral("*.csv"));
}

void OpenCommand(RecipientPage *page)
{
    FileDialog dialog;
    dialog.setDialogTitle(QStringLiteral("Adress-Datei öffnen"));
    offerRecipientFilters(dialog);
    dialog.setFlags(0x1804);
    dialog.setMultiSelect(false);
    dialog.sethWnd(page->window());
    dialog.ShowOpen();
    const QString path = dialog.filename();
    if (path.isEmpty())
        return;
    recipients::AddRecentList(path);
    recipients::LoadRecentLists(page->cboRecentFiles());
    readInto(page, path, QStringLiteral("Beim Lesen der Datei traten Probleme auf!"));
    RecipientCommands::RefreshRecipientList(page);
}

void SaveCommand(RecipientPage *page)
{
    FileDialog dialog;
    dialog.setDialogTitle(QStringLiteral("Adress-Datei speichern"));
    offerRecipientFilters(dialog);
    dialog.setDefaultFileName(QStringLiteral("Brevanto.adr"));
    dialog.ShowSave();
    const QString path = dialog.filename();
    if (path.isEmpty())
        return;
    if (!recipients::WriteRecipientFile(page->lstEmpfaenger(), path))
        showError(QStringLiteral("Beim Speichern der Datei traten Probleme auf!"));
    else
        page->setListFile(path);
    page->setRecipientsChanged(false);
}

void ChooseRecentList(RecipientPage *page)
{
    if (!page->window()->isVisible() || !readyToReadInto(page))
        return;
    const QString path = page->cboRecentFiles()->currentText();
    if (!path.isEmpty() && readInto(page, path, QStringLiteral("Beim Lesen der Datei traten Probleme auf!")))
        page->setRecipientsChanged(true);
    RecipientCommands::RefreshRecipientList(page);
}

void DropFiles(RecipientPage *page, const QStringList &paths)
{
    if (!page->window()->isVisible() || !readyToReadInto(page))
        return;
    for (const QString &path : paths) {
        if (!isAcceptedDrop(path)) {
            showError(QStringLiteral("Die Datei: ") + path +
                      QStringLiteral(" wird nicht eingelesen, da nur TXT-, ADR- bzw. CSV-Dateien akzeptiert werden!"));
        } else if (readInto(page, path,
                            QStringLiteral("Beim Lesen der Datei: ") + path +
                                QStringLiteral(" traten Probleme auf!"))) {
            page->setRecipientsChanged(true);
        }
    }
    RecipientCommands::RefreshRecipientList(page);
}

} // namespace RecipientFileCommands
