/*
 * Binds the message page's buttons and its text field to file and editor actions. Opening reads a
 * text file of at most kMaxMessageFileSize bytes into the message field, and saving writes the
 * field's text out. The PDF button hands the whole window to MessagePdf. The save and PDF buttons
 * are switched on only while hasText finds text. An event filter on the text field's viewport
 * opens the notepad editor on a double click and reads a dropped .txt file.
 */
#include "mailing/MessageCommands.h"

#include "editor/frmNotepad.h"
#include "files/FileDialog.h"
#include "mailing/DroppedFiles.h"
#include "files/MessageFile.h"
#include "mailing/MessagePage.h"
#include "mailing/MessagePdf.h"
#include "mailing/frmMain.h"
#include "platform/MessageBox.h"
#include "platform/PlainTextField.h"
#include "platform/ProgramFolder.h"

#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>

namespace {
constexpr qint64 kMaxMessageFileSize = 65000;
const QString kDefaultFileName = QStringLiteral("StandardNachricht.txt");
} // namespace

// Parenting to the window ties this object's life to it.
MessageCommands::MessageCommands(frmMain *window) : QObject(window), m_window(window)
{
    MessagePage *p = page();
    connect(p->cmdNachrichtoeffnen(), &QPushButton::clicked, this, &MessageCommands::openMessageFile);
    connect(p->cmdNachrichtspeichern(), &QPushButton::clicked, this, &MessageCommands::saveMessageFile);
    connect(p->cmdPDF(), &QPushButton::clicked, this, &MessageCommands::addMessageAsPdf);
    connect(p->cmdEditor(), &QPushButton::clicked, this, &MessageCommands::openEditor);
    // The key is not in the text yet: the test sees the text as it was before it.
    connect(p->messageField(), &platform::TextField::keyPressed, this,
            [this] { page()->cmdNachrichtspeichern()->setEnabled(hasText()); });
    connect(p->txtMsg(), &QPlainTextEdit::textChanged, this, [this] { page()->cmdPDF()->setEnabled(hasText()); });
    p->txtMsg()->setAcceptDrops(true);
    // A QPlainTextEdit gets its mouse and drop events on its viewport, so the filter is installed
    // there and not on the field.
    p->txtMsg()->viewport()->installEventFilter(this);
}

MessagePage *MessageCommands::page() const
{
    return m_window->messagePage();
}

bool MessageCommands::hasText() const
{
    const QString text = page()->txtMsg()->toPlainText();
    // Only the space counts as empty: "   " gives false, but a text holding just a tab or a line
    // break gives true.
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c != u' '; });
}

void MessageCommands::openMessageFile()
{
    FileDialog dialog;
    dialog.setDialogTitle(QStringLiteral("Nachrichten-Datei öffnen"));
    dialog.setDefaultExt(QStringLiteral("TXT"));
    dialog.setDefaultDir(platform::ProgramFolder());
    dialog.setDefaultFileName(kDefaultFileName);
    dialog.setFlags(0x1804);
    dialog.setFilter1Text(QStringLiteral("Text-Dateien"));
    dialog.setFilter1Suffix(QStringLiteral("*.txt"));
    dialog.sethWnd(m_window);
    const QString path = dialog.ShowOpen();
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    // The size is that of the file on disk. A larger file leaves the message field as it was.
    if (QFileInfo(path).size() <= kMaxMessageFileSize)
        MessageFile::ReadMessageFile(*page()->messageField(), path);
    else
        platform::showMessageBox(QStringLiteral("Die Datei ist zu groß."), platform::kAppTitle);
}

void MessageCommands::saveMessageFile()
{
    FileDialog dialog;
    dialog.setDialogTitle(QStringLiteral("Nachrichten-Text speichern"));
    dialog.setDefaultExt(QStringLiteral("TXT"));
    dialog.setDefaultDir(platform::ProgramFolder());
    dialog.setDefaultFileName(kDefaultFileName);
    dialog.setFilter1Text(QStringLiteral("Text-Dateien"));
    dialog.setFilter1Suffix(QStringLiteral("*.txt"));
    const QString path = dialog.ShowSave();
    if (!path.isEmpty())
        MessageFile::WriteTextFile(path, page()->messageField()->text());
}

void MessageCommands::addMessageAsPdf()
{
    MessagePdf::AddMessageAsPdf(*m_window);
}

void MessageCommands::openEditor()
{
    // The editor is made once and reused. It is filled with the field's text only when first made,
    // so later opens show the editor's own text.
    if (!m_editor) {
        m_editor = new frmNotepad(page()->messageField()->text(), m_window);
        // The returned text replaces the field, and saving is switched on without checking for
        // text.
        connect(m_editor, &frmNotepad::textReturned, this, [this](const QString &text) {
            page()->messageField()->setText(text);
            page()->cmdNachrichtspeichern()->setEnabled(true);
        });
    }
    m_editor->showMaximized();
    m_editor->raise();
    m_editor->activateWindow();
}

// Only the first dropped file counts, and only a text file; no size limit on this way in.
bool MessageCommands::eventFilter(QObject *watched, QEvent *event)
{
    // Events of other objects pass through untouched.
    if (watched != page()->txtMsg()->viewport())
        return false;
    if (event->type() == QEvent::MouseButtonDblClick) {
        openEditor();
        // The double click is consumed, so the field itself does not see it.
        return true;
    }
    return DroppedFiles::handle(event, [this](const QStringList &files) {
        // The suffix test ignores case, so "a.txt" and "A.Txt" both pass; any other first file is
        // ignored.
        if (files.first().right(4).toUpper() == QLatin1String(".TXT"))
            MessageFile::ReadMessageFile(*page()->messageField(), files.first());
    });
}
