#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include "platform/TextField.h"

class SpellCheckView;

// One spell check over a text field: word by word from the caret to the end, then from the
// start to the caret, stopping at each unknown word or small letter at a sentence start.
// The dialog's buttons call the public actions.
class SpellCheckRun : public QObject {
    Q_OBJECT
public:
    explicit SpellCheckRun(SpellCheckView *view, QObject *parent = nullptr);

    // Starts at the caret of txtBox. In an HTML message the markup is passed over.
    void SpellCheck(platform::TextField *txtBox, bool html = false);

    // "Ig&norieren": continue after the flagged word.
    void Ignore();
    // "Än&dern": replace the flagged word by "Ändern in:" and examine the new text again.
    void Change();
    // "Ni&e ändern": accept the word until the program ends, without saving it.
    void IgnoreAll();
    // "&Hinzufügen": add the word to the dictionary (saved when the dialog unloads).
    void Add();
    // "&Beenden", Esc or the close box.
    void Unload();

    // Adds a word to the dictionary and to the words to save. Always true.
    bool AddItem(const QString &strWord, bool bShowMessage = false);

    bool bDictChanged() const { return m_dictChanged; }
    bool isLoaded() const { return m_loaded; }
    bool isScanning() const { return m_scanning; }

signals:
    void BeforeChange(bool &bCancel);
    void BeforeAdd(bool &bCancel);
    void BeforeSave();
    void CompleteSpellCheck();

private:
    void continueCheck();
    bool CheckNextWord(int start);
    void flag(int start, int length, const QString &word, bool unknown);
    void FinishCheck();
    // Lets the window process events every few milliseconds; false when the run must stop.
    bool keepResponsive(const QPointer<SpellCheckRun> &self);

    SpellCheckView *m_view;
    QPointer<platform::TextField> m_txtBox;
    QString m_flaggedWord;
    bool m_html = false;
    int m_wrapStart = -1;
    int m_checkEnd = -1;
    bool m_dictChanged = false;
    bool m_loaded = false;
    bool m_scanning = false;
    bool m_stop = false;
    QElapsedTimer m_sinceEvents;
};
