/*
 * Runs the dialog that pulls addresses out of pasted text: takeClipboardAndShow() fills the text
 * field, findAddresses() either takes the text as a recipient table or scans it with
 * AddressScanner, and handOver() appends the list's checked entries to the recipient list. The
 * scan runs on the GUI thread and pumps events, so m_scanning blocks a second start, a handover
 * and closing while it runs; a close during a scan is deferred through m_closeRequested. Found
 * addresses wait in m_notShown and enter the list in batches through showFound(), while m_found
 * records what the list holds for duplicate checks.
 */
#include "address/frmClipboard.h"

#include "address/AddressScanner.h"
#include "address/RecipientFile.h"
#include "platform/MessageBox.h"
#include "ui/FocusHighlight.h"
#include "ui/Module1.h"
#include "ui/modListbox.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// The window repaints and takes clicks this often while a long text is scanned.
constexpr int kRepaintIntervalMs = 30;

QPushButton *commandButton(const QString &name, const QString &caption, const QString &toolTip, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setToolTip(toolTip);
    // Without auto-default a focused button does not become the dialog's default, so Enter typed
    // in the text field presses no button.
    button->setAutoDefault(false);
    return button;
}

} // namespace

frmClipboard::frmClipboard(QListWidget *recipients, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::MSWindowsFixedSizeDialogHint),
      m_recipients(recipients)
{
    setObjectName(QStringLiteral("frmClipboard"));
    setWindowTitle(QStringLiteral("Alle  e-Mail-Adressen aus der Zwischenablage extrahieren"));
    // The dialog deletes itself once closed; no pointer to it may be used after close().
    setAttribute(Qt::WA_DeleteOnClose);

    auto *lblText = new QLabel(QStringLiteral("Fügen Sie hier einen Text (auch im HTML-Format) aus der "
                                              "Zwischenablage ein und drücken anschließend auf \"Adressen finden\":"),
                               this);
    lblText->setObjectName(QStringLiteral("lblText"));
    lblText->setWordWrap(true);
    m_txtClipboard = new QPlainTextEdit(this);
    m_txtClipboard->setObjectName(QStringLiteral("txtClipboard"));
    m_txtClipboard->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_txtClipboard->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_txtClipboard->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    highlightOnFocus(m_txtClipboard);

    m_cmdHolen = commandButton(QStringLiteral("cmdHolen"), QStringLiteral("Adressen &finden"),
                               QStringLiteral("E-Mail-Adressen aus dem Text extrahieren."), this);
    // Stays disabled until the field holds non-blank text; updateFindButton() turns it on from
    // textChanged.
    m_cmdHolen->setEnabled(false);
    m_cmdAbbruch = commandButton(QStringLiteral("cmdAbbruch"), QStringLiteral("&Abbruch"),
                                 QStringLiteral("Vorgang abbrechen."), this);
    m_okButton = commandButton(QStringLiteral("OKButton"), QStringLiteral("&Schliessen"),
                               QStringLiteral("Fenster schließen und E-Mail-Adressen übernehmen."), this);

    auto *lblAdressen = new QLabel(QStringLiteral("gefundene E-Mail-Adressen:"), this);
    lblAdressen->setObjectName(QStringLiteral("lblAdressen"));
    QFont bold = lblAdressen->font();
    bold.setBold(true);
    lblAdressen->setFont(bold);
    m_lstAdressen = new QListWidget(this);
    m_lstAdressen->setObjectName(QStringLiteral("lstAdressen"));
    m_lstAdressen->setToolTip(QStringLiteral("gefundene E-Mail-Adressen"));
    // One line per entry: the list need not measure every entry again while it grows.
    m_lstAdressen->setUniformItemSizes(true);
    // Rows of a pasted table show their fields after the address.
    m_lstAdressen->setItemDelegate(new DetailsDelegate(m_lstAdressen));
    QPalette grey = m_lstAdressen->palette();
    grey.setColor(QPalette::Base, QColor(224, 224, 224));
    m_lstAdressen->setPalette(grey);
    m_chkDoppel = new QCheckBox(QStringLiteral("doppelte Einträge ignorieren"), this);
    m_chkDoppel->setObjectName(QStringLiteral("chkDoppel"));
    m_chkDoppel->setChecked(true);

    auto *layout = new QGridLayout(this);
    layout->addWidget(lblText, 0, 0, 1, 2);
    layout->addWidget(m_txtClipboard, 1, 0, 4, 1);
    layout->addWidget(m_cmdHolen, 1, 1);
    layout->addWidget(m_cmdAbbruch, 2, 1);
    layout->addWidget(m_okButton, 3, 1);
    layout->setRowStretch(4, 1);
    layout->addWidget(lblAdressen, 5, 0, 1, 2);
    layout->addWidget(m_lstAdressen, 6, 0, 1, 2);
    layout->addWidget(m_chkDoppel, 7, 0, 1, 2);
    m_txtClipboard->setMinimumSize(420, 200);
    m_lstAdressen->setMinimumHeight(150);
    // The window takes the layout's size hint and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_txtClipboard, &QPlainTextEdit::textChanged, this, &frmClipboard::updateFindButton);
    connect(m_cmdHolen, &QPushButton::clicked, this, &frmClipboard::findAddresses);
    connect(m_cmdAbbruch, &QPushButton::clicked, this, &QDialog::close);
    connect(m_okButton, &QPushButton::clicked, this, &frmClipboard::handOver);
}

void frmClipboard::takeClipboardAndShow()
{
    adjustSize();
    Module1::CenterForm(this, parentWidget());
    show();
    Module1::MakeFlatBorder(m_txtClipboard);
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QMimeData *content = clipboard->mimeData();
    if (content && content->hasText()) {
        m_txtClipboard->setPlainText(content->text());
        // The clipboard is emptied only after its text is in the field.
        clipboard->clear();
    }
}

void frmClipboard::updateFindButton()
{
    // Edits during a scan also raise textChanged; m_scanning keeps the button off until the scan
    // has ended.
    m_cmdHolen->setEnabled(!m_scanning && !m_txtClipboard->toPlainText().trimmed().isEmpty());
}

void frmClipboard::findAddresses()
{
    const QString text = m_txtClipboard->toPlainText();
    if (text.trimmed().isEmpty()) {
        platform::showMessageBox(QStringLiteral("Bitte fügen Sie zuerst einen Text aus der Zwischenablage ein!"),
                                 platform::kAppTitle, platform::BoxIcon::Error);
        return;
    }
    // A text that parses as a table skips the scan entirely, and the duplicate box is applied once
    // after all rows are in.
    if (const std::optional<recipients::RecipientTable> table = recipients::ParsePastedTable(text)) {
        showTable(*table);
        return;
    }
    // The window stays live during a long scan; nothing may start twice or hand over half a result.
    m_scanning = true;
    m_cmdHolen->setEnabled(false);
    m_okButton->setEnabled(false);
    // Restored after the loop; every path past this line must reach that restore, or the wait
    // cursor stays.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    recipients::clearList(m_lstAdressen);
    m_found.clear();
    m_foundHasDuplicates = false;

    AddressScanner scanner(text);
    QString piece;
    QElapsedTimer sinceRepaint;
    sinceRepaint.start();
    // Ends when the scanner is done or a close was requested; only a non-null piece is taken as an
    // address.
    while (!m_closeRequested && scanner.next(&piece)) {
        if (!piece.isNull())
            appendFound(piece);
        if (sinceRepaint.elapsed() >= kRepaintIntervalMs) {
            showFound();
            // Lets clicks, repaints and close requests reach the window; a close arriving here
            // only sets m_closeRequested.
            QCoreApplication::processEvents();
            sinceRepaint.restart();
        }
    }

    showFound();
    QGuiApplication::restoreOverrideCursor();
    m_scanning = false;
    m_okButton->setEnabled(true);
    updateFindButton();
    // Repeats the deferred close now that m_scanning is false, so closeEvent accepts it.
    if (m_closeRequested)
        close();
}

void frmClipboard::showTable(const recipients::RecipientTable &table)
{
    recipients::clearList(m_lstAdressen);
    recipients::setFieldLayout(m_lstAdressen, table.layout);
    QStringList addresses;
    QList<QStringList> values;
    for (const recipients::RecipientEntry &entry : table.entries) {
        addresses.append(entry.address);
        values.append(entry.values);
    }
    modListbox::AppendItems(m_lstAdressen, addresses, values);
    // Of equal addresses the first stays, with its fields.
    if (m_chkDoppel->isChecked())
        modListbox::RemoveDuplicateItems(m_lstAdressen);
}

void frmClipboard::appendFound(const QString &address)
{
    if (m_chkDoppel->isChecked()) {
        // Ticked after duplicates were let in: clear them out once, as a full pass would.
        if (m_foundHasDuplicates) {
            // Pending entries must be in the list before RemoveDuplicateItems looks at it, or
            // duplicates among them would be missed.
            showFound();
            modListbox::RemoveDuplicateItems(m_lstAdressen);
            m_foundHasDuplicates = false;
        }
        if (m_found.contains(address))
            return;
    } else if (m_found.contains(address)) {
        m_foundHasDuplicates = true;
    }
    // A duplicate let in is inserted again into m_found, which changes nothing in the set, and
    // still goes to m_notShown.
    m_found.insert(address);
    m_notShown.append(address);
}

void frmClipboard::showFound()
{
    // One addItems call per batch instead of one per address.
    m_lstAdressen->addItems(m_notShown);
    m_notShown.clear();
}

void frmClipboard::handOver()
{
    // Runs only with m_okButton enabled, which findAddresses keeps off during a scan, so no
    // half-finished list is handed over.
    recipients::AppendCheckedEntries(m_recipients, recipients::tableOf(m_lstAdressen));
    Module1::UpdateHorizontalExtent(m_recipients);
    close();
}

void frmClipboard::closeEvent(QCloseEvent *event)
{
    // A scan in progress stops first; the window closes when it has.
    if (m_scanning) {
        m_closeRequested = true;
        // The event is ignored so the window stays open; findAddresses closes it once the loop has
        // ended.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
