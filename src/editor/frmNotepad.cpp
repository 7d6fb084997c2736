#include "editor/frmNotepad.h"

#include "editor/BodyTag.h"
#include "editor/NotepadCommands.h"
#include "editor/NotepadEnabling.h"
#include "editor/NotepadPreview.h"
#include "editor/clsUndo.h"
#include "editor/frmFindNotepad.h"
#include "editor/frmWordstatistik.h"
#include "editor/mdlRegistry.h"
#include "editor/modNotepad.h"
#include "editor/modTextObjektInfo.h"
#include "platform/MessageBox.h"
#include "platform/PlainTextField.h"
#include "platform/ProgramFolder.h"
#include "ui/Module1.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

using modNotepad::Search;

namespace {

// Layout sizes in twips, 15 to a pixel.
constexpr int px(int twips)
{
    return twips / 15;
}

constexpr int kUndoDelayMs = 250;

QString autoCorrectListPath()
{
    return platform::ProgramFolder() + QStringLiteral("/wortliste.dat");
}

} // namespace

frmNotepad::frmNotepad(const QString &messageText, QWidget *owner) : QMainWindow(owner, Qt::Window)
{
    setObjectName(QStringLiteral("frmNotepad"));
    setWindowTitle(QStringLiteral("Brevanto - Nachrichten-Editor"));
    setAttribute(Qt::WA_DeleteOnClose);

    m_client = new QWidget(this);
    setCentralWidget(m_client);
    m_client->installEventFilter(this);

    m_fraSep = new QFrame(m_client);
    m_fraSep->setObjectName(QStringLiteral("fraSep"));
    m_fraSep->setFrameShape(QFrame::HLine);
    m_fraSep->setFrameShadow(QFrame::Sunken);

    const QString infoTexts[4] = {QStringLiteral("Zeile:"), QStringLiteral("0"), QStringLiteral("Zeichen:"),
                                  QStringLiteral("0")};
    const int infoLeft[4] = {px(150), px(825), px(1500), px(2550)};
    for (int i = 0; i < 4; ++i) {
        m_lblTextInfo[i] = new QLabel(infoTexts[i], m_client);
        m_lblTextInfo[i]->setObjectName(QStringLiteral("lblTextInfo_%1").arg(i));
        const int width = i < 3 ? infoLeft[i + 1] - infoLeft[i] : px(1000);
        m_lblTextInfo[i]->setGeometry(infoLeft[i], px(180), width, px(300));
        if (i % 2 == 0) {
            QFont bold = m_lblTextInfo[i]->font();
            bold.setBold(true);
            m_lblTextInfo[i]->setFont(bold);
        }
    }

    m_txtNote = new QPlainTextEdit(m_client);
    m_txtNote->setObjectName(QStringLiteral("txtNote"));
    QFont courier(QStringLiteral("Courier New"), 9);
    courier.setStyleHint(QFont::TypeWriter);
    m_txtNote->setFont(courier);
    m_txtNote->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_txtNote->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_txtNote->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_txtNote->setFrameShape(QFrame::NoFrame);
    // The engine below keeps the history; the widget's own would double the memory.
    m_txtNote->setUndoRedoEnabled(false);
    QPalette palette = m_txtNote->palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    m_txtNote->setPalette(palette);
    m_noteField = new platform::PlainTextField(m_txtNote);

    m_menu = NotepadMenu::build(menuBar());

    Search().SearchDirection = modNotepad::Downwards;
    m_undo = new clsUndo(this);
    m_undo->AssignToTextBox(this, m_noteField, kUndoDelayMs);
    m_noteField->setSelText(messageText);
    m_returnedText = m_noteField->text();

    m_enabling = new NotepadEnabling(m_menu, m_txtNote, m_noteField, m_undo);
    m_enabling->applyAtLoad();
    Module1::MakeFlatBorder(m_txtNote);

    const EditorSpelling::Hooks &spelling = EditorSpelling::hooks();
    if (spelling.loadAutoCorrectList && QFile::exists(autoCorrectListPath()))
        spelling.loadAutoCorrectList(autoCorrectListPath());

    m_preview = new NotepadPreview(m_menu.mnuAnsichtBrowser, *m_noteField);
    mdlRegistry::DetectBrowsers([this](const QString &caption) { m_preview->AddPreviewMenuItem(caption); });

    if (spelling.createSpellChecker)
        m_spellChecker = spelling.createSpellChecker(this);
    m_menu.mnuExtrasRechtschreibung->setEnabled(m_spellChecker != nullptr);
    m_menu.mnuExtrasWoerterbuch->setEnabled(m_spellChecker != nullptr);
    m_menu.mnuExtrasAutokorrektur->setEnabled(bool(spelling.showAutoCorrectDialog));

    connectCommands();
    connectTextKeys();
    ArrangeEditor();
}

frmNotepad::~frmNotepad()
{
    // Ending the program with the editor open destroys it without a close event.
    saveAutoCorrectList();
}

void frmNotepad::connectCommands()
{
    const NotepadMenu &m = m_menu;
    platform::PlainTextField *field = m_noteField;
    connect(m.mnuDateiEnde, &QAction::triggered, this, [this] {
        emit textReturned(m_noteField->text());
        m_returning = true;
        close();
        m_returning = false;
    });
    connect(m.mnuUndo, &QAction::triggered, this, [this] {
        m_undo->Undo(1);
        backToFocus();
    });
    connect(m.mnuRedo, &QAction::triggered, this, [this] {
        m_undo->Redo(1);
        backToFocus();
    });
    connect(m.mnuBearbeitenCut, &QAction::triggered, this, [this] {
        m_noteField->cut();
        backToFocus();
        m_enabling->refreshPaste();
    });
    connect(m.mnuBearbeitenCopy, &QAction::triggered, this, [this] {
        m_noteField->copy();
        backToFocus();
        m_enabling->refreshPaste();
    });
    connect(m.mnuBearbeitenPaste, &QAction::triggered, this, [this] {
        m_noteField->paste();
        backToFocus();
    });
    connect(m.mnuBearbeitenDelete, &QAction::triggered, this, [field] { NotepadCommands::DeleteAtCaret(*field); });
    connect(m.mnuBearbeitenSelectAll, &QAction::triggered, m_txtNote, &QPlainTextEdit::selectAll);
    connect(m.mnuBearbeitenTime, &QAction::triggered, this, [field] { NotepadCommands::InsertDateTime(*field); });
    connect(m.mnuFormatHTML2Text, &QAction::triggered, this, [field] { NotepadCommands::HtmlToPlainText(*field); });
    connect(m.mnuFormatText2HTML, &QAction::triggered, this, [field] { NotepadCommands::PlainTextToHtml(*field); });
    for (int i = 0; i < 3; ++i) {
        connect(m.mnuFormatTextlaenge[i], &QAction::triggered, this,
                [field, i] { NotepadCommands::FormatLineLength(*field, kLineLengths[i]); });
    }
    connect(m.mnuExtrasZitat, &QAction::triggered, this, [field] { NotepadCommands::QuoteSelection(*field); });
    connect(m.mnuSuchenSuchen, &QAction::triggered, this, &frmNotepad::openSearchDialog);
    connect(m.mnuSuchenWeitersuchen, &QAction::triggered, this, &frmNotepad::findNext);
    connect(m.mnuExtrasRechtschreibung, &QAction::triggered, this, &frmNotepad::spellCheck);
    connect(m.mnuExtrasWoerterbuch, &QAction::triggered, this, &frmNotepad::rebuildDictionary);
    connect(m.mnuExtrasAutokorrektur, &QAction::triggered, this, [this] {
        if (const auto &show = EditorSpelling::hooks().showAutoCorrectDialog)
            show(this);
    });
    connect(m.mnuExtrasStatistik, &QAction::triggered, this, &frmNotepad::showStatistics);
}

void frmNotepad::connectTextKeys()
{
    // A finished word is corrected before the blank or line break that ends it goes in;
    // the line display shows the state before the key.
    connect(m_noteField, &platform::TextField::keyPressed, this, [this](int keyAscii) {
        if (keyAscii == ' ' || keyAscii == '\r')
            autoCorrect();
        refreshTextInfo();
    });
    connect(m_noteField, &platform::TextField::keyDown, this, [this](int key, Qt::KeyboardModifiers, bool *) {
        if (key == Qt::Key_Tab) {
            autoCorrect();
        } else if (key == Qt::Key_Right) {
            const QTextCursor cursor = m_txtNote->textCursor();
            if (!cursor.atEnd() && m_txtNote->document()->characterAt(cursor.position()) == u' ')
                autoCorrect();
        }
    });
    connect(m_noteField, &platform::TextField::mouseReleased, this, &frmNotepad::refreshTextInfo);
}

void frmNotepad::refreshTextInfo()
{
    m_lblTextInfo[1]->setNum(modTextObjektInfo::GetLineInfo(*m_noteField, modTextObjektInfo::CaretLine));
    m_lblTextInfo[3]->setNum(modTextObjektInfo::GetLineInfo(*m_noteField, modTextObjektInfo::CaretLineLength));
}

void frmNotepad::autoCorrect()
{
    if (const auto &correct = EditorSpelling::hooks().autoCorrectWord)
        correct(*m_noteField);
}

void frmNotepad::openSearchDialog()
{
    frmFindNotepad dialog(*m_noteField, this);
    dialog.txtFind()->setText(m_noteField->selLength() > 0 ? m_noteField->selText() : Search().SearchText);
    Search().NewSearch = true;
    if (Search().CaseSensitive == 1)
        dialog.chkCase()->setChecked(true);
    dialog.exec();
}

void frmNotepad::findNext()
{
    if (Search().SearchText.isEmpty())
        openSearchDialog();
    else
        modNotepad::FindNext(*m_noteField);
}

void frmNotepad::spellCheck()
{
    if (!m_spellChecker)
        return;
    if (!m_spellChecker->setTextBox(m_noteField)) {
        platform::showMessageBox(QStringLiteral("Please wait until the dictionary loads"), platform::kAppTitle);
        return;
    }
    m_spellChecker->SpellCheck(bCheckFromStart, ContainsBodyTag(m_noteField->text()));
}

void frmNotepad::rebuildDictionary()
{
    if (m_spellChecker)
        m_spellChecker->RebuildDictionary();
}

void frmNotepad::showStatistics()
{
    frmWordstatistik dialog(m_noteField->text(), this);
    dialog.exec();
}

void frmNotepad::backToFocus()
{
    m_txtNote->setFocus();
}

void frmNotepad::ArrangeEditor()
{
    const QSize client = m_client->size();
    const int width = client.width() - px(300);
    const int height = client.height() - px(600) - px(150);
    // A window too small for the margins keeps the last layout that fitted.
    if (width <= 0 || height <= 0)
        return;
    m_txtNote->setGeometry(px(150), px(600), width, height);
    m_fraSep->setGeometry(0, 0, width + px(300), px(75));
}

void frmNotepad::saveAutoCorrectList()
{
    if (m_listSaved)
        return;
    m_listSaved = true;
    if (const auto &save = EditorSpelling::hooks().saveAutoCorrectList)
        save(autoCorrectListPath());
}

bool frmNotepad::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        m_enabling->refreshPaste();
    return QMainWindow::event(event);
}

bool frmNotepad::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_client && event->type() == QEvent::Resize)
        ArrangeEditor();
    return QMainWindow::eventFilter(watched, event);
}

void frmNotepad::closeEvent(QCloseEvent *event)
{
    if (!m_returning && m_noteField->text() != m_returnedText) {
        switch (platform::showMessageBox(QStringLiteral("Der Text wurde geändert. Sollen die Änderungen in die "
                                                        "Nachricht übernommen werden?"),
                                         QStringLiteral("Nachrichten-Editor"), platform::BoxIcon::Question,
                                         platform::BoxButtons::YesNoCancel)) {
        case platform::BoxAnswer::Yes:
            emit textReturned(m_noteField->text());
            break;
        case platform::BoxAnswer::No:
            break;
        default:
            event->ignore();
            return;
        }
    }
    saveAutoCorrectList();
    QMainWindow::closeEvent(event);
}
