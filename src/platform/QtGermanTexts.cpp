/*
 * Loads Qt's own German texts for standard buttons and dialogs from the given folder. The
 * translator belongs to the application object, so a QCoreApplication must exist first. When
 * loading or installing fails, the translator is deleted, a German warning names the folder, and
 * false is returned.
 */
#include "platform/QtGermanTexts.h"

#include <QCoreApplication>
#include <QTranslator>
#include <QtDebug>

namespace platform {

bool installGermanQtTexts(const QString &folder)
{
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QStringLiteral("qtbase_de"), folder) && QCoreApplication::installTranslator(translator))
        return true;
    delete translator;
    qWarning().noquote() << QStringLiteral("Qts deutsche Texte (qtbase_de.qm) fehlen in %1; die Standard-Schaltflächen "
                                           "bleiben englisch. Abhilfe: Paket qt6-translations-l10n installieren.")
                                .arg(folder);
    return false;
}

} // namespace platform
