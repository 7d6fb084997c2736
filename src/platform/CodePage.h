#pragma once

#include <QByteArray>
#include <QString>

// Code pages of the program's files and mail text.
namespace platform {

// Windows-1252: Latin-1 plus the printable characters at 0x80-0x9F.
// Characters without a byte become '?'.
QByteArray toWindows1252(QStringView text);
QString fromWindows1252(QByteArrayView bytes);
bool isWindows1252(QStringView text);

bool isAscii(QStringView text);

// Latin-1 (ISO 8859-1).
bool isLatin1(QStringView text);
QString fromLatin1(QByteArrayView bytes);

// A text file as today's editors and spreadsheets write it: UTF-8 when it starts with the
// UTF-8 byte-order mark (which is dropped) or when its bytes are valid UTF-8 and hold a
// byte above 0x7F; Windows-1252 otherwise.
QString decodeTextFile(QByteArrayView bytes);
// Windows-1252 when every character has a byte there; otherwise UTF-8 behind a byte-order
// mark, so that no character turns into '?'. decodeTextFile gives the text back either way.
QByteArray encodeTextFile(QStringView text);

} // namespace platform
