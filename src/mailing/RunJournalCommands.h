#pragma once

class frmMain;

// What the window does with the journal of the last mailing run.
namespace RunJournalCommands {

// At start: when the last run did not finish, says how far it got and lets the user
// continue it, look at the journal, or discard it.
void OfferResume(frmMain &window);

// Saves the recipients the last run could not reach as a recipient file.
void SaveRefused(frmMain &window);

} // namespace RunJournalCommands
