#include "mailing/frmMain.h"

#include "Version.h"
#include "mail/clsSendMail.h"
#include "mailing/AttachmentCommands.h"
#include "mailing/BounceCommands.h"
#include "mailing/AttachmentPage.h"
#include "mailing/FieldBehaviour.h"
#include "mailing/MailingRun.h"
#include "mailing/MainSettings.h"
#include "mailing/MessageCommands.h"
#include "mailing/MessagePage.h"
#include "mailing/OptionValues.h"
#include "mailing/OptionsPage.h"
#include "mailing/PageWidgets.h"
#include "mailing/PictureBox.h"
#include "mailing/ProtocolPage.h"
#include "mailing/RecipientPage.h"
#include "mailing/RunJournalCommands.h"
#include "mailing/SenderCheckCommand.h"
#include "mailing/SenderPage.h"
#include "mailing/ServerPage.h"
#include "mailing/Twips.h"
#include "mailing/frmAbout.h"
#include "mailing/modRotateText.h"
#include "platform/MessageBox.h"
#include "ui/Module1.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace PageWidgets;

namespace {
const QSize kWindowSize(760, 350);
} // namespace

frmMain::frmMain(QWidget *parent) : QWidget(parent)
{
    m_poSendMail = new clsSendMail(this);
    setObjectName(QStringLiteral("frmMain"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinMaxButtonsHint);
    setWindowTitle(QStringLiteral("Brevanto ") + QStringLiteral(BREVANTO_VERSION));
    buildLayout();
    m_optionValues = new OptionValues(m_optionsPage, m_serverPage, this);
    new FieldBehaviour(this);
    const MainWindowParts parts{this,          m_messagePage, m_attachmentPage, m_recipientPage, m_senderPage,
                                m_optionsPage, m_serverPage,  m_protocolPage,   m_optionValues,  m_picProgress,
                                m_cmdSend,     m_txtTo,       m_txtToName,      m_txtBcc};
    m_mailingRun = new MailingRun(this, parts, m_poSendMail);
    new MessageCommands(this);
    new AttachmentCommands(m_attachmentPage, this);
    connectCommands();
    load();
}

void frmMain::connectCommands()
{
    // What the run is about to use is kept first: a crash during the run loses none of it.
    connect(m_cmdSend, &QPushButton::clicked, this, [this] { MainSettings::SaveSettings(*this); });
    connect(m_cmdSend, &QPushButton::clicked, m_mailingRun, &MailingRun::run);
    connect(m_protocolPage->cmdAbgewieseneSpeichern(), &QPushButton::clicked, this,
            [this] { RunJournalCommands::SaveRefused(*this); });
    connect(m_protocolPage->cmdUnzustellbareAbrufen(), &QPushButton::clicked, this,
            [this] { BounceCommands::FetchBounces(*this); });
    connect(m_cmdReset, &QPushButton::clicked, this, &frmMain::Reset);
    connect(m_cmdExit, &QPushButton::clicked, this, &frmMain::Exit);
    connect(m_cmdInfo, &QPushButton::clicked, this, [this] { frmAbout(this).exec(); });
    // Each sender's newsletter keeps its own list name.
    connect(m_senderPage->txtFrom(), &QLineEdit::editingFinished, this, [this] { MainSettings::LoadListName(*this); });
    connect(m_senderPage->cmdAbsenderPruefen(), &QPushButton::clicked, this,
            [this] { SenderCheckCommand::CheckSender(*this); });
}

void frmMain::load()
{
    m_tabDaten->setCurrentIndex(0);
    Module1::CenterForm(this);
    m_protocolPage->lblProgress()->clear();
    m_optionsPage->cboBCC()->setCurrentIndex(0);
    m_optionsPage->cboPriority()->addItems(
        {QStringLiteral("Normal"), QStringLiteral("Hoch"), QStringLiteral("Niedrig")});
    m_optionsPage->cboPriority()->setCurrentIndex(0);
    modRotateText::DrawBannerText(m_picBorder, QStringLiteral("Brevanto"));
    MainSettings::LoadSettings(*this);
    MainSettings::LoadAttachments(*this);
    m_settingsSaver = MainSettings::SaveOnChange(*this);
    for (QWidget *control : findChildren<QWidget *>()) {
        // A scroll area that holds a page is layout, not a field: it keeps no border.
        const auto *pageScroller = qobject_cast<QScrollArea *>(control);
        if (pageScroller && pageScroller->widget())
            continue;
        if (qobject_cast<QLineEdit *>(control) || qobject_cast<QAbstractScrollArea *>(control))
            Module1::MakeFlatBorder(control);
    }
    m_recipientPage->setRecipientsChanged(false);
}

frmMain::~frmMain()
{
    delete m_settingsSaver;
}

void frmMain::ClearTextBoxesOnForm()
{
    // Windows the main window owns (the editor) keep their fields.
    for (QLineEdit *field : findChildren<QLineEdit *>()) {
        if (field->window() == this)
            field->clear();
    }
    for (QPlainTextEdit *field : findChildren<QPlainTextEdit *>()) {
        if (field->window() == this)
            field->clear();
    }
}

void frmMain::Reset()
{
    ClearTextBoxesOnForm();
    m_protocolPage->lstStatus()->clear();
    m_protocolPage->lblProgress()->clear();
    MainSettings::LoadSettings(*this);
}

void frmMain::Exit()
{
    // A window that stays open (its user cancelled its own closing) keeps the program running.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window != this && window->isVisible() && !window->close())
            return;
    }
    close();
}

void frmMain::closeEvent(QCloseEvent *event)
{
    // Closed already: the session is gone and the settings are written.
    if (!m_poSendMail) {
        event->accept();
        return;
    }
    // The session is in the middle of a conversation: the run stops after the mail in
    // progress (the rest waits in the journal for the next start), then the window closes.
    if (m_mailingRun->isRunning()) {
        m_mailingRun->stopThenClose();
        event->ignore();
        return;
    }
    const bool saveRecipients =
        m_recipientPage->RecipientsChanged() &&
        platform::showMessageBox(
            QStringLiteral("Die Liste der Empfänger wurde geändert! Sollen die Änderungen gespeichert werden?"),
            QStringLiteral("Änderungen speichern"), platform::BoxIcon::Question,
            platform::BoxButtons::YesNo) == platform::BoxAnswer::Yes;
    // Saving the list must not cost the options: they are written either way.
    if (saveRecipients)
        m_recipientPage->cmdEmpfaengerSpeichern()->click();
    MainSettings::SaveSettings(*this);
    delete m_poSendMail;
    m_poSendMail = nullptr;
    event->accept();
}

void frmMain::resizeEvent(QResizeEvent *event)
{
    m_recipientPage->setExtraWidth(width() - kWindowSize.width());
    QWidget::resizeEvent(event);
}

void frmMain::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        if (isMinimized())
            showNormal();
        update();
    }
    QWidget::changeEvent(event);
}

void frmMain::buildLayout()
{
    m_picBorder = new PictureBox(this);
    m_picBorder->setObjectName(QStringLiteral("picBorder"));
    m_picBorder->setBackColor(QColor(128, 128, 128));
    m_picBorder->setForeColor(QColor(224, 224, 224));
    QFont bannerFont(QStringLiteral("Arial"));
    bannerFont.setPointSizeF(14.25);
    m_picBorder->setFont(bannerFont);
    m_picBorder->setFixedWidth(twipsToPixels(315));

    m_tabDaten = new QTabWidget(this);
    m_tabDaten->setObjectName(QStringLiteral("TabDaten"));
    m_messagePage = new MessagePage(m_tabDaten);
    m_attachmentPage = new AttachmentPage(m_tabDaten);
    m_recipientPage = new RecipientPage(m_tabDaten);
    m_senderPage = new SenderPage(m_tabDaten);
    m_optionsPage = new OptionsPage(m_tabDaten);
    m_serverPage = new ServerPage(m_tabDaten);
    m_protocolPage = new ProtocolPage(m_tabDaten);
    m_tabDaten->addTab(m_messagePage, QStringLiteral("Nachricht"));
    m_tabDaten->addTab(m_attachmentPage, QStringLiteral("Anlagen"));
    m_tabDaten->addTab(m_recipientPage, QStringLiteral("Empfänger"));
    m_tabDaten->addTab(m_senderPage, QStringLiteral("Absender"));
    m_tabDaten->addTab(m_optionsPage, QStringLiteral("Optionen"));
    m_tabDaten->addTab(m_serverPage, QStringLiteral("SMTP / POP3"));
    m_tabDaten->addTab(m_protocolPage, QStringLiteral("Protokoll"));

    m_picProgress = new PictureBox(this);
    m_picProgress->setObjectName(QStringLiteral("picProgress"));
    m_picProgress->setBackColor(palette().color(QPalette::Button));
    m_picProgress->setFixedHeight(20);

    m_cmdSend = captionButton(QStringLiteral("cmdSend"), QStringLiteral("Mail &senden"),
                              QStringLiteral("Versenden der Nachricht."), this);
    m_cmdReset = captionButton(QStringLiteral("cmdReset"), QStringLiteral("&Zurücksetzen"),
                               QStringLiteral("Die Eingabefelder werden auf Ursprungswerte zurückgesetzt."), this);
    m_cmdInfo = captionButton(QStringLiteral("cmdInfo"), QStringLiteral("&Info über ..."), QString(), this);
    m_cmdExit = captionButton(QStringLiteral("cmdExit"), QStringLiteral("&Programmende"),
                              QStringLiteral("Programm beenden."), this);

    auto *commands = new QVBoxLayout;
    commands->setContentsMargins(0, 22, 0, 0);
    for (QPushButton *button : {m_cmdSend, m_cmdReset, m_cmdInfo, m_cmdExit}) {
        button->setMinimumWidth(130);
        commands->addWidget(button);
    }
    commands->addStretch();
    commands->addWidget(buildWorkingFields());

    auto *work = new QVBoxLayout;
    work->addWidget(m_tabDaten, 1);
    work->addWidget(m_picProgress);

    auto *content = new QHBoxLayout;
    content->setContentsMargins(6, 6, 8, 8);
    content->addLayout(work, 1);
    content->addLayout(commands);

    // The banner strip runs along the whole left edge.
    auto *window = new QHBoxLayout(this);
    window->setContentsMargins(0, 0, 0, 0);
    window->setSpacing(0);
    window->addWidget(m_picBorder);
    window->addLayout(content, 1);
    // The first size is the one the pages are laid out for; a larger window gives the lists room.
    setMinimumSize(kWindowSize);
    resize(kWindowSize);
    window->activate();
}

QWidget *frmMain::buildWorkingFields()
{
    auto *fields = new QWidget(this);
    fields->setObjectName(QStringLiteral("WorkingFields"));
    auto *form = new QFormLayout(fields);
    m_txtToName = textBox(QStringLiteral("txtToName"), QString(), fields);
    m_txtTo = textBox(QStringLiteral("txtTo"), QString(), fields);
    m_txtBcc = textBox(QStringLiteral("txtBcc"), QString(), fields);
    form->addRow(QStringLiteral("Recipient Name"), m_txtToName);
    form->addRow(QStringLiteral("Recipient Email"), m_txtTo);
    form->addRow(QStringLiteral("Bcc: Email"), m_txtBcc);
    fields->hide();
    return fields;
}
