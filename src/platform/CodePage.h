#pragma once

#include <QByteArray>
#include <QString>

// Single-byte code pages of the program's files and mail text.
namespace platform {

// Windows-1252: Latin-1 plus the printable characters at 0x80-0x9F.
// Characters without a byte become '?'.
QByteArray toWindows1252(QStringView text);
QString fromWindows1252(QByteArrayView bytes);
bool isWindows1252(QStringView text);

// Latin-1 (ISO 8859-1).
bool isLatin1(QStringView text);
QByteArray toLatin1(QStringView text);
QString fromLatin1(QByteArrayView bytes);

} // namespace platform
