#pragma once

#include <QStringList>

class frmMain;

// What the window does with the mail that came back from a run.
namespace BounceCommands {

// "Unzustellbare abrufen": reads the delivery reports from the sender's mailbox into the
// journal of the last run, then shows who could not be reached.
void FetchBounces(frmMain &window);

// Takes the addresses out of the recipient list and keeps them as unreachable beside it;
// the list then counts as changed and is saved as the user saves it.
void StrikeFromList(frmMain &window, const QStringList &addresses);

} // namespace BounceCommands
