#include "mailing/frmMain.h"

#include "Version.h"

frmMain::frmMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Brevanto ") + QStringLiteral(BREVANTO_VERSION));
    resize(640, 480);
}
