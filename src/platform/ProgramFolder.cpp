#include "platform/ProgramFolder.h"

#include <QDir>
#include <QStandardPaths>

namespace platform {

QString ProgramFolder()
{
    // Fixed name, so the program and its tests agree whatever the executable is called.
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Brevanto");
    QDir().mkpath(folder);
    return folder;
}

} // namespace platform
