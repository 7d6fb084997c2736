#pragma once

#include <QLibraryInfo>
#include <QString>

namespace platform {

// Loads Qt's own German texts ("qtbase_de.qm": "&Ja", "&Nein", "Abbrechen" on the standard
// buttons of every box and dialog) from `folder` into the running application. Called once
// at start-up, before the first window. Without the file the program goes on with Qt's English
// texts and says so on the console; returns whether the texts were loaded.
bool installGermanQtTexts(const QString &folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath));

} // namespace platform
