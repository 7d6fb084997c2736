#pragma once

#include "editor/EditorSpelling.h"
#include "editor/frmNotepad.h"

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

// Small tools the editor tests share.
namespace editortest {

// Hands the next modal window to `answer` once it shows, and closes it afterwards if
// `answer` did not, so a failed check never leaves a test waiting. Without a modal window
// `answer` is not called, and the test's own checks of what it saw fail.
inline void whenModalShows(std::function<void(QWidget *)> answer)
{
    QTimer::singleShot(0, qApp, [answer] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal) {
            qWarning("no modal window appeared");
            return;
        }
        answer(modal);
        if (modal && modal->isVisible())
            modal->close();
    });
}

// Installs spelling hooks for its lifetime and restores the ones before.
class SpellingHooks {
public:
    explicit SpellingHooks(EditorSpelling::Hooks hooks) : m_previous(EditorSpelling::install(std::move(hooks))) {}
    ~SpellingHooks() { EditorSpelling::install(m_previous); }
    SpellingHooks(const SpellingHooks &) = delete;
    SpellingHooks &operator=(const SpellingHooks &) = delete;

private:
    EditorSpelling::Hooks m_previous;
};

inline QAction *action(const frmNotepad &editor, const char *name)
{
    return editor.findChild<QAction *>(QString::fromLatin1(name));
}

} // namespace editortest
