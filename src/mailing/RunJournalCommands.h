#pragma once

#include "run/DeliveryJournal.h"

class frmMain;

// What the window does with the journal of the last mailing run.
namespace RunJournalCommands {

// At start: when the last run did not finish, says how far it got and lets the user
// continue it, look at the journal, or discard it.
void OfferResume(frmMain &window);

// Tells why the journal could not be opened. A damaged one is set aside and what could be
// read of it is told, with the offer to save its open and unknown recipients.
void ReportNotOpened(frmMain &window, DeliveryJournal &journal, DeliveryJournal::Opening opening);

// Saves the recipients the last run could not reach as a recipient file.
void SaveRefused(frmMain &window);

} // namespace RunJournalCommands
