/*
 * Starts the application: it refuses to run without a display, creates the QApplication with its
 * names and icon, installs German Qt texts, the message box and the spelling engine, shows the
 * main window and then offers to resume a journaled run.
 */
#include "editor/EditorSpellingEngine.h"
#include "mailing/RunJournalCommands.h"
#include "mailing/frmMain.h"
#include "platform/HeapTuning.h"
#include "platform/QtGermanTexts.h"
#include "platform/QtMessageBox.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    // QT_QPA_PLATFORM counts as a display too, so a platform chosen explicitly starts without X or
    // Wayland.
    const bool hasDisplay = qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
                            qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    if (!hasDisplay) {
        std::fputs(
            "Brevanto braucht eine grafische Oberfläche; ohne Bildschirm starten Sie es mit: xvfb-run ./run.sh\n",
            stderr);
        return EXIT_FAILURE;
    }
    platform::keepLargeTextBuffers();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Brevanto"));
    QApplication::setApplicationName(QStringLiteral("Brevanto"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/brevanto/icon.png")));
    QApplication::setDesktopFileName(QStringLiteral("brevanto"));
    platform::installGermanQtTexts();
    platform::installQtMessageBox();
    EditorSpelling::install(EditorSpelling::engineHooks());

    frmMain window;
    window.show();
    // Asked once the window is up, so the box stands over it.
    QTimer::singleShot(0, &window, [&window] { RunJournalCommands::OfferResume(window); });
    return QApplication::exec();
}
