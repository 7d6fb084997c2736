#pragma once

#include <QString>

// Names of new temporary files.
namespace modGetTempFile {

// Creates a new, empty file named prefix + unique hex number + ".tmp" and returns its full
// path; empty after a failure, which is shown in a box. A folder of fewer than two
// characters means the system's temporary folder. Deleting the file is the caller's task.
QString fnGetTempPath(const QString &prefix, const QString &folder);

} // namespace modGetTempFile
