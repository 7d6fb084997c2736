#pragma once

#include <QString>

namespace platform {

// The folder where the program keeps its own files (nachricht.pdf, dictionary,
// autocorrect list) and where file dialogs start. Created on first use.
QString ProgramFolder();

} // namespace platform
