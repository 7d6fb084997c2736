#pragma once

class QAction;
class QMenu;
class QMenuBar;

// The editor's menu items, each named as its control and with its shortcut; the commands
// are connected by the window.
struct NotepadMenu {
    QAction *mnuDateiEnde;
    QAction *mnuUndo;
    QAction *mnuRedo;
    QAction *mnuBearbeitenCut;
    QAction *mnuBearbeitenCopy;
    QAction *mnuBearbeitenPaste;
    QAction *mnuBearbeitenDelete;
    QAction *mnuBearbeitenSelectAll;
    QAction *mnuBearbeitenTime;
    QMenu *mnuAnsichtBrowser; // the "&Preview" submenu, filled by the preview
    QAction *mnuFormatHTML2Text;
    QAction *mnuFormatText2HTML;
    QAction *mnuFormatTextlaenge[3]; // 70, 75 and 80 characters
    QAction *mnuExtrasZitat;
    QAction *mnuSuchenSuchen;
    QAction *mnuSuchenWeitersuchen;
    QAction *mnuExtrasRechtschreibung;
    QAction *mnuExtrasAutokorrektur;
    QAction *mnuExtrasWoerterbuch; // rebuilds the dictionary from the system's word lists
    QAction *mnuExtrasStatistik;

    static NotepadMenu build(QMenuBar *bar);
};

inline constexpr int kLineLengths[3] = {70, 75, 80};
