#include "editor/NotepadEnabling.h"

#include "editor/BodyTag.h"
#include "editor/clsUndo.h"
#include "platform/TextField.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTimer>

NotepadEnabling::NotepadEnabling(const NotepadMenu &menu, QPlainTextEdit *edit, platform::TextField *field,
                                 clsUndo *undo)
    : QObject(edit), m_menu(menu), m_edit(edit), m_bodyCheck(new QTimer(this))
{
    m_bodyCheck->setSingleShot(true);
    m_bodyCheck->setInterval(0);
    connect(m_bodyCheck, &QTimer::timeout, this, &NotepadEnabling::onTextChanged);
    connect(edit, &QPlainTextEdit::textChanged, m_bodyCheck, qOverload<>(&QTimer::start));
    connect(edit, &QPlainTextEdit::selectionChanged, this, &NotepadEnabling::onSelectionChanged);
    connect(field, &platform::TextField::keyUp, this, &NotepadEnabling::onKeyUp);
    connect(field, &platform::TextField::mouseReleased, this, &NotepadEnabling::afterKeyOrMouseUp);
    connect(undo, &clsUndo::StateChanged, this, [this, undo] {
        m_menu.mnuUndo->setEnabled(undo->canUndo());
        m_menu.mnuRedo->setEnabled(undo->canRedo());
    });
    onSelectionChanged();
    onTextChanged();
}

void NotepadEnabling::applyAtLoad()
{
    const bool selected = m_edit->textCursor().hasSelection();
    m_menu.mnuBearbeitenCut->setEnabled(selected);
    m_menu.mnuBearbeitenPaste->setEnabled(selected);
}

void NotepadEnabling::refreshPaste()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    m_menu.mnuBearbeitenPaste->setEnabled(data && data->hasText());
}

void NotepadEnabling::onSelectionChanged()
{
    const bool selected = m_edit->textCursor().hasSelection();
    m_menu.mnuBearbeitenCut->setEnabled(selected);
    m_menu.mnuBearbeitenDelete->setEnabled(selected);
    m_menu.mnuExtrasZitat->setEnabled(selected);
}

void NotepadEnabling::onTextChanged()
{
    const bool html = ContainsBodyTag(m_edit->document()->toRawText());
    m_menu.mnuFormatHTML2Text->setEnabled(html);
    m_menu.mnuFormatText2HTML->setEnabled(!html);
}

void NotepadEnabling::onKeyUp(int key, Qt::KeyboardModifiers modifiers)
{
    afterKeyOrMouseUp();
    const bool ctrl = modifiers == Qt::ControlModifier;
    const bool shift = modifiers == Qt::ShiftModifier;
    if ((ctrl && (key == Qt::Key_X || key == Qt::Key_C || key == Qt::Key_Insert)) || (shift && key == Qt::Key_Delete))
        refreshPaste();
}

void NotepadEnabling::afterKeyOrMouseUp()
{
    const bool selected = m_edit->textCursor().hasSelection();
    m_menu.mnuBearbeitenCut->setEnabled(selected);
    m_menu.mnuBearbeitenCopy->setEnabled(selected);
}
