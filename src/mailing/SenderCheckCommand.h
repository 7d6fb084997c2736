#pragma once

class frmMain;

// The sender check of the window's From address against its SMTP server, shown in a box.
namespace SenderCheckCommand {

// Runs the check and shows its verdict; the pair counts as checked from then on. Before a
// run (`beforeRun`), a verdict "wird abgewiesen" asks whether to send anyway: false when not.
bool CheckSender(frmMain &window, bool beforeRun = false);

// The sender and server in the window, whether they were checked (or the check was declined),
// and keeping that they were.
bool SenderChecked(const frmMain &window);
void RememberSenderChecked(const frmMain &window);

} // namespace SenderCheckCommand
