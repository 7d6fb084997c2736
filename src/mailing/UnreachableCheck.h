#pragma once

#include <QList>
#include <QStringList>

class frmMain;

// Before a run: recipients kept as unreachable beside the list, because their mail came back
// for good after an earlier run, are named and may be left out.
namespace UnreachableCheck {

// Asks "N Empfänger sind als unzustellbar bekannt: entfernen?" when `recipients` holds such
// addresses; on yes their rows (ascending) are in `leftOut`. False when the run is not to
// start: the user cancelled, or the file could not be read (told).
bool ConfirmLeavingOut(const frmMain &window, const QStringList &recipients, QList<int> &leftOut);

} // namespace UnreachableCheck
