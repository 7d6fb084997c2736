#pragma once

#include <QString>
#include <functional>
#include <memory>

class QWidget;
namespace platform {
class TextField;
}

// What the editor needs from the spelling engine and the autocorrect list. The program
// installs the engine's functions once at start-up (engineHooks(), EditorSpellingEngine.h);
// tests install their own. While a function is missing, its menu item stays disabled and its
// trigger does nothing (the list file is then left untouched).
namespace EditorSpelling {

// The spell checker of one editor window, created when the window opens.
class SpellChecker {
public:
    virtual ~SpellChecker() = default;
    // False while the checker cannot take the field (its dictionary is still loading).
    virtual bool setTextBox(platform::TextField *field) = 0;
    // In an HTML message the markup is not checked.
    virtual void SpellCheck(bool fromStart, bool html) = 0;
    // Makes the dictionary anew from the system's word lists, keeping the user's words.
    virtual void RebuildDictionary() = 0;
};

struct Hooks {
    // Replaces the autocorrect list by the pairs of the file (called only when it exists).
    std::function<void(const QString &path)> loadAutoCorrectList;
    // Replaces the file by the list; reports a failure itself.
    std::function<void(const QString &path)> saveAutoCorrectList;
    // Replaces the word just before the caret by its correction, if the list has one.
    std::function<void(platform::TextField &field)> autoCorrectWord;
    // The modal dialog that edits the list.
    std::function<void(QWidget *owner)> showAutoCorrectDialog;
    std::function<std::unique_ptr<SpellChecker>(QWidget *owner)> createSpellChecker;
};

// Returns the hooks installed before.
Hooks install(Hooks hooks);
const Hooks &hooks();

} // namespace EditorSpelling
