#include "editor/NotepadMenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

QAction *item(QMenu *menu, const QString &name, const QString &caption, const QKeySequence &shortcut = {})
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(name);
    action->setShortcut(shortcut);
    return action;
}

QMenu *menu(QMenuBar *bar, const QString &name, const QString &caption)
{
    QMenu *result = bar->addMenu(caption);
    result->setObjectName(name);
    return result;
}

} // namespace

NotepadMenu NotepadMenu::build(QMenuBar *bar)
{
    NotepadMenu m{};
    QMenu *datei = menu(bar, QStringLiteral("mnuDatei"), QStringLiteral("&Datei"));
    m.mnuDateiEnde = item(datei, QStringLiteral("mnuDateiEnde"), QStringLiteral("&zurück zu Brevanto"),
                          QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu *bearbeiten = menu(bar, QStringLiteral("mnuBearbeiten"), QStringLiteral("&Bearbeiten"));
    m.mnuUndo =
        item(bearbeiten, QStringLiteral("mnuUndo"), QStringLiteral("&Rückgängig"), QKeySequence(Qt::CTRL | Qt::Key_Z));
    m.mnuRedo = item(bearbeiten, QStringLiteral("mnuRedo"), QStringLiteral("&Wiederholen"));
    bearbeiten->addSeparator();
    m.mnuBearbeitenCut = item(bearbeiten, QStringLiteral("mnuBearbeitenCut"), QStringLiteral("&Ausschneiden"),
                              QKeySequence(Qt::CTRL | Qt::Key_X));
    m.mnuBearbeitenCopy = item(bearbeiten, QStringLiteral("mnuBearbeitenCopy"), QStringLiteral("&Kopieren"),
                               QKeySequence(Qt::CTRL | Qt::Key_C));
    m.mnuBearbeitenPaste = item(bearbeiten, QStringLiteral("mnuBearbeitenPaste"), QStringLiteral("&Einfügen"),
                                QKeySequence(Qt::CTRL | Qt::Key_V));
    m.mnuBearbeitenDelete = item(bearbeiten, QStringLiteral("mnuBearbeitenDelete"), QStringLiteral("&Löschen"),
                                 QKeySequence(Qt::Key_Delete));
    bearbeiten->addSeparator();
    m.mnuBearbeitenSelectAll = item(bearbeiten, QStringLiteral("mnuBearbeitenSelectAll"),
                                    QStringLiteral("Alles &markieren"), QKeySequence(Qt::CTRL | Qt::Key_A));
    m.mnuBearbeitenTime = item(bearbeiten, QStringLiteral("mnuBearbeitenTime"), QStringLiteral("Uhrzeit / &Datum"),
                               QKeySequence(Qt::Key_F5));

    QMenu *ansicht = menu(bar, QStringLiteral("mnuAnsicht"), QStringLiteral("&Ansicht"));
    m.mnuAnsichtBrowser = ansicht->addMenu(QStringLiteral("&Preview"));
    m.mnuAnsichtBrowser->setObjectName(QStringLiteral("mnuAnsichtBrowser"));

    QMenu *format = menu(bar, QStringLiteral("mnuFormat"), QStringLiteral("Forma&t"));
    m.mnuFormatHTML2Text = item(format, QStringLiteral("mnuFormatHTML2Text"), QStringLiteral("HTML nach Plain-Text"));
    m.mnuFormatText2HTML = item(format, QStringLiteral("mnuFormatText2HTML"), QStringLiteral("Text nach HTML"));
    format->addSeparator();
    QMenu *laenge = format->addMenu(QStringLiteral("Zeilenlänge begrenzen"));
    laenge->setObjectName(QStringLiteral("mnuFormatZeilenlaenge"));
    for (int i = 0; i < 3; ++i)
        m.mnuFormatTextlaenge[i] = item(laenge, QStringLiteral("mnuFormatTextlaenge_%1").arg(i),
                                        QStringLiteral("auf %1 Zeichen").arg(kLineLengths[i]));
    m.mnuExtrasZitat =
        item(format, QStringLiteral("mnuExtrasZitat"), QStringLiteral("markierten Bereich als Zitat formatieren"));

    QMenu *suchen = menu(bar, QStringLiteral("mnuSuchen"), QStringLiteral("&Suchen"));
    m.mnuSuchenSuchen = item(suchen, QStringLiteral("mnuSuchenSuchen"), QStringLiteral("&Suchen..."),
                             QKeySequence(Qt::CTRL | Qt::Key_F));
    m.mnuSuchenWeitersuchen = item(suchen, QStringLiteral("mnuSuchenWeitersuchen"), QStringLiteral("&Weitersuchen"),
                                   QKeySequence(Qt::Key_F3));

    QMenu *extras = menu(bar, QStringLiteral("mnuExtras"), QStringLiteral("E&xtras"));
    m.mnuExtrasRechtschreibung = item(extras, QStringLiteral("mnuExtrasRechtschreibung"),
                                      QStringLiteral("&Rechtschreibprüfung"), QKeySequence(Qt::Key_F7));
    m.mnuExtrasAutokorrektur =
        item(extras, QStringLiteral("mnuExtrasAutokorrektur"), QStringLiteral("Autokorr&ektur..."));
    m.mnuExtrasWoerterbuch =
        item(extras, QStringLiteral("mnuExtrasWoerterbuch"), QStringLiteral("&Wörterbuch neu aufbauen"));
    extras->addSeparator();
    m.mnuExtrasStatistik = item(extras, QStringLiteral("mnuExtrasStatistik"), QStringLiteral("&Statistik"));

    m.mnuUndo->setEnabled(false);
    m.mnuRedo->setEnabled(false);
    return m;
}
