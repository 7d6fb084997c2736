#pragma once

#include "platform/TextField.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class SpellCheckRun;
class SpellCheckView;

// The editor's spell checker: its dictionary, its dialog and the runs over the editor's text.
// The dictionary is loaded at the first check and kept for the object's life; words added
// in the dialog are appended to the dictionary file when the dialog closes.
class clsSpell : public QObject {
    Q_OBJECT
public:
    // Takes the dialog (frmCheck in the widget library).
    explicit clsSpell(std::unique_ptr<SpellCheckView> dialog, QObject *parent = nullptr);
    ~clsSpell() override;

    platform::TextField *TextBox() const { return m_textBox; }
    // Throws modSpellCheck::SpellingError 0x80041388 "Invalid TextBox object." for no field.
    void setTextBox(platform::TextField *textBox);
    QString Dictionary() const { return m_dictionary; }
    // Saves added words to the old path first; the loaded words stay.
    void setDictionary(const QString &path);
    bool ShowOnTop() const { return m_showOnTop; }
    void setShowOnTop(bool onTop);
    bool AllowAdd() const;
    void setAllowAdd(bool allow);
    QString SpellCaption() const;
    void setSpellCaption(const QString &caption);
    SpellCheckView *SpellCheckerForm() const { return m_dialog.get(); }
    // The text is an HTML message: its tags, comments and entities are not checked.
    bool HtmlMarkup() const { return m_htmlMarkup; }
    void setHtmlMarkup(bool html) { m_htmlMarkup = html; }

    // Loads the dictionary on the first call (a missing default dictionary is first made from
    // the system word list), then checks TextBox from the caret, or from the start.
    // Throws modSpellCheck::SpellingError when the dictionary cannot be loaded.
    void SpellCheck(bool bFromStart);
    void AddCustomItem(const QString &sItem);
    void LoadDictionary();
    void SaveDictionary();
    // Makes the dictionary file anew from the system's word lists, keeping the user's words
    // (those added but not yet saved included), and loads it if it was loaded.
    // Throws modSpellCheck::SpellingError; the file then stays as it was.
    void RebuildDictionary();

    SpellCheckRun *run() const { return m_run; }

signals:
    void BeforeChange(bool &bCancel);
    void BeforeAdd(bool &bCancel);
    void BeforeSave(bool &bCancel);
    void CompleteSpellCheck();

private:
    void SaveIfChanged();

    std::unique_ptr<SpellCheckView> m_dialog;
    SpellCheckRun *m_run;
    QPointer<platform::TextField> m_textBox;
    QString m_dictionary;
    bool m_showOnTop = true;
    bool m_htmlMarkup = false;
    bool m_loaded = false;
};
