#pragma once

#include <QString>

// The line break of mail, of the program's text files and of the positions its text fields
// report.
inline const QString kCrLf = QStringLiteral("\r\n");
