#pragma once

#include <QStringList>

class FileDialog;
class RecipientPage;

// The file commands of the recipient page: open, save, a recent list and dropped files.
namespace RecipientFileCommands {

// Asks for a recipient file and appends its entries; the changed flag stays as it is.
void OpenCommand(RecipientPage *page);
// Asks for a file name and writes the list; afterwards the list counts as saved.
void SaveCommand(RecipientPage *page);
// Reads the file chosen in the recent lists, after the save and clear questions.
void ChooseRecentList(RecipientPage *page);
// Reads dropped ".txt", ".adr" and ".csv" files in the order given, after the same questions.
void DropFiles(RecipientPage *page, const QStringList &paths);
// Takes dropped text that is a table of recipients with fields as a dropped file is taken;
// any other text is ignored.
void DropText(RecipientPage *page, const QString &text);
// The recipient file types (".adr", ".asc", ".txt", ".csv") and the program folder as the start.
void offerRecipientFilters(FileDialog &dialog);

} // namespace RecipientFileCommands
