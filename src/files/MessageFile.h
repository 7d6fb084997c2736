#pragma once

#include <QString>

namespace platform {
class TextField;
}

// Message texts on disk with CR LF line ends: read as they come (UTF-8 or Windows-1252),
// written in Windows-1252 unless the text needs UTF-8.
namespace MessageFile {

// Replaces the field's text by the whole file. A file that cannot be opened is reported;
// a read that fails later leaves the text as it was.
void ReadMessageFile(platform::TextField &field, const QString &path);

// Writes the text and one CR LF, replacing the file only when all is written. A failure is
// shown in a box; returns whether the file was written.
bool WriteTextFile(const QString &path, const QString &text);

} // namespace MessageFile
