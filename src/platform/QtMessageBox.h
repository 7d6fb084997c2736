#pragma once

// Puts the real QMessageBox behind the message-box seam. Called once at start-up.
namespace platform {
void installQtMessageBox();
}
