/*
 * Drives a mailing from the main window. run() builds a RunDescription from the pages, works
 * through the pre-send checks and confirmations, and then execute() hands it to RunEngine's
 * start() or resume(). Controls are disabled before that call and restored after its report. The
 * engine's status, percent and address signals go into pending members, which showPending writes
 * to the widgets. That happens when a 40 ms single-shot timer fires, or at once before any box
 * appears. Preview and the two test-mail commands reuse describe() and the engine, and refuse to
 * act while a run is going on.
 */
#include "mailing/MailingRun.h"

#include "mail/ServerAddress.h"
#include "mail/clsSendMail.h"
#include "mailing/AttachmentPage.h"
#include "mailbox/Mailbox.h"
#include "mailing/MailboxChoice.h"
#include "mailing/MainSettings.h"
#include "mailing/MessagePage.h"
#include "mailing/MessagePdf.h"
#include "mailing/OAuthLoginBox.h"
#include "mailing/OptionValues.h"
#include "mailing/OptionsPage.h"
#include "mailing/PictureBox.h"
#include "mailing/PreSendCheck.h"
#include "mailing/ProtocolPage.h"
#include "mailing/RecipientPage.h"
#include "mailing/RunJournalCommands.h"
#include "mailing/SelfTestCheck.h"
#include "mailing/SenderPage.h"
#include "mailing/SendingLimitsBox.h"
#include "mailing/ServerPage.h"
#include "mailing/UnreachableCheck.h"
#include "mailing/frmVorschau.h"
#include "mailing/modProgressDeluxe.h"
#include "platform/MessageBox.h"
#include "run/DeliveryJournal.h"
#include "run/Personalization.h"
#include "run/RunEngine.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <cmath>
#include <utility>

namespace {

// describe() splits the attachment field on the same delimiter that run() joins it with. The
// blind-copy display uses it as well.
const QString kDelimiter = QStringLiteral(";");
// Signals arriving within this interval reach the widgets in one update.
constexpr int kShowIntervalMs = 40;

QStringList entries(const QListWidget *list)
{
    QStringList texts;
    texts.reserve(list->count());
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

} // namespace

MailingRun::MailingRun(frmMain *window, const MainWindowParts &parts, clsSendMail *session)
    : QObject(parts.window), m_window(window), m_parts(parts), m_engine(new RunEngine(session, this)),
      m_session(session)
{
    m_showTimer.setSingleShot(true);
    m_showTimer.setInterval(kShowIntervalMs);
    connect(&m_showTimer, &QTimer::timeout, this, &MailingRun::showPending);
    connect(m_engine, &RunEngine::status, this, &MailingRun::onStatus);
    connect(m_engine, &RunEngine::progress, this, &MailingRun::showPercent);
    // The label's percentage shows 100 once a mail is sent.
    connect(m_engine, &RunEngine::mailSent, this, [this] { showPercent(100); });
    connect(m_engine, &RunEngine::mailFailed, this, [this](const QString &explanation) {
        // The box comes after the protocol lines that lead to it.
        showPending();
        m_failures.show(explanation);
        m_parts.protocol->lblProgress()->clear();
    });
    connect(m_engine, &RunEngine::connectFailed, this, &MailingRun::onConnectFailed);
    connect(m_engine, &RunEngine::connected, this, [this] {
        showPercent(kNoPercent);
        // Reset to -1, so even 0 % paints after a new connection.
        m_paintedPercent = -1;
    });
    connect(m_engine, &RunEngine::sending, this, &MailingRun::onSending);
    connect(m_engine, &RunEngine::listProgress, this, &MailingRun::paintProgress);
    connect(m_engine, &RunEngine::paused, this, &MailingRun::onPaused);
    connect(m_engine, &RunEngine::pauseEnded, this, [this] {
        m_parts.protocol->cmdJetztFortsetzen()->setEnabled(false);
        showPercent(kNoPercent);
    });
    connect(m_engine, &RunEngine::expectedEnd, this, [this](const QDateTime &end) {
        m_parts.protocol->lblVoraussichtlichesEnde()->setText(
            QStringLiteral("Voraussichtliches Ende: ") + end.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")));
    });
    // The stop and continue buttons act on the engine directly, without passing through this
    // class.
    connect(parts.protocol->cmdVersandAnhalten(), &QPushButton::clicked, m_engine, &RunEngine::stop);
    connect(parts.protocol->cmdJetztFortsetzen(), &QPushButton::clicked, m_engine, &RunEngine::continueNow);
    connect(parts.recipients->actVorschau(), &QAction::triggered, this, &MailingRun::showPreview);
}

bool MailingRun::isRunning() const
{
    return m_engine->isRunning();
}

void MailingRun::stopThenClose()
{
    // execute() reads the flag once the engine returns, and closes the window then.
    m_closeWhenDone = true;
    m_engine->stop();
}

void MailingRun::run()
{
    if (isRunning())
        return;
    // The attachment list is copied into the hidden field here, because describe() reads the paths
    // from that field.
    m_parts.attachments->txtAttach()->setText(entries(m_parts.attachments->lstAnlagen()).join(kDelimiter));
    RunDescription description = describe();
    QList<int> leftOut;
    if (!PreSendCheck::CheckBeforeSend(
            *m_window,
            PreSendCheck::PlaceholderFindings(m_engine->personalization(description), description.bccBatch > 0),
            &leftOut))
        return;
    // Indices from the unreachable check refer to the list after this first leave-out, so the
    // order of the two steps matters.
    PreSendCheck::LeaveOut(description, leftOut);
    QList<int> unreachable;
    if (!UnreachableCheck::ConfirmLeavingOut(*m_window, description.recipients, unreachable))
        return;
    PreSendCheck::LeaveOut(description, unreachable);
    // Short-circuit: once one confirmation is declined, the later ones are not asked.
    if (!PreSendCheck::ConfirmEmptyFields(m_engine->personalization(description)) ||
        !PreSendCheck::ConfirmRecipientCount(*m_window, description.recipients.size()) ||
        !PreSendCheck::OfferSenderCheck(*m_window) ||
        !PreSendCheck::ConfirmLimits(description.limits, int(description.recipients.size())))
        return;
    if (!m_parts.server->oauthLogin()->applyLogin(*m_session))
        return;
    DeliveryJournal journal;
    if (!replacesUnfinishedRun(journal))
        return;
    // The first run with a sender names the list by its subject; later runs keep that name.
    if (m_parts.options->txtListenname()->text().trimmed().isEmpty()) {
        m_parts.options->txtListenname()->setText(description.subject.trimmed());
        MainSettings::StoreListName(*m_window);
    }
    execute(description, journal, false);
}

void MailingRun::showPreview()
{
    const QListWidget *list = m_parts.recipients->lstEmpfaenger();
    const QListWidgetItem *selected = list->currentItem();
    // A current item may exist without being selected. Only a selected one counts.
    if (!selected || !selected->isSelected()) {
        platform::showMessageBox(QStringLiteral("Bitte wählen Sie zuerst einen Empfänger aus."),
                                 QStringLiteral("Vorschau"), platform::BoxIcon::Information);
        return;
    }
    if (isRunning()) {
        platform::showMessageBox(QStringLiteral("Während des Versands ist keine Vorschau möglich."),
                                 QStringLiteral("Vorschau"), platform::BoxIcon::Information);
        return;
    }
    // The description and position are captured by value in the lambdas below. A test mail sent
    // from this preview therefore uses the page contents as they were when the preview opened.
    const RunDescription description = describe();
    const int position = list->row(selected);
    const std::optional<RunEngine::MailPreview> mail = m_engine->preview(description, position);
    if (!mail)
        return;
    auto *dialog = new frmVorschau(*mail, m_parts.window);
    // The test mail is the one shown, whatever the pages hold by the time it is asked for.
    connect(dialog, &frmVorschau::testMailRequested, this,
            [this, description, position] { sendTestMail(description, position); });
    // The check address starts as the sender's address and can be changed in the dialog.
    dialog->txtPruefAdresse()->setText(description.from.trimmed());
    connect(dialog, &frmVorschau::testMailCheckRequested, this,
            [this, description, position](const QString &address) { checkTestMail(description, position, address); });
    dialog->show();
}

bool MailingRun::readyForTestMail(const QString &title)
{
    if (isRunning()) {
        platform::showMessageBox(QStringLiteral("Während des Versands kann keine Testmail gesendet werden."), title,
                                 platform::BoxIcon::Information);
        return false;
    }
    return m_parts.server->oauthLogin()->applyLogin(*m_session);
}

void MailingRun::sendTestMail(const RunDescription &description, int position)
{
    const QString title = QStringLiteral("Testmail an mich");
    if (!readyForTestMail(title))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const RunEngine::TestMailOutcome outcome = m_engine->sendTestMail(description, position);
    QApplication::restoreOverrideCursor();
    if (outcome.sent) {
        platform::showMessageBox(QStringLiteral("Die Testmail wurde an %1 gesendet.").arg(description.from.trimmed()),
                                 title, platform::BoxIcon::Information);
        return;
    }
    // An empty explanation adds nothing after the main sentence.
    const QString reason = outcome.explanation.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + outcome.explanation;
    platform::showMessageBox(QStringLiteral("Die Testmail konnte nicht gesendet werden.") + reason, title,
                             platform::BoxIcon::Error);
}

void MailingRun::checkTestMail(const RunDescription &description, int position, const QString &address)
{
    const QString title = QStringLiteral("Testmail an mich und prüfen");
    if (!readyForTestMail(title))
        return;
    QString error;
    // The mailbox built here is thrown away at once. It only surfaces a configuration error before
    // anything is sent.
    if (!MailboxChoice::forSender(*m_parts.server, m_session->oauthTokenSource(), error)) {
        platform::showMessageBox(error, title, platform::BoxIcon::Error);
        return;
    }
    // Each try reads the mailbox in a session of its own, made from the server page on the
    // window's thread while the worker waits; a window closed meanwhile gives none.
    const auto openMailbox = [self = QPointer<MailingRun>(this)]() -> std::unique_ptr<Mailbox> {
        std::unique_ptr<Mailbox> mailbox;
        // BlockingQueuedConnection runs the lambda on qApp's thread and waits for it. This
        // deadlocks if called on that same thread, so openMailbox must only be called from another
        // thread.
        QMetaObject::invokeMethod(
            qApp,
            [self, &mailbox] {
                QString ignored;
                // The QPointer is null once this object is destroyed. The mailbox then stays
                // empty.
                if (self)
                    mailbox = MailboxChoice::forSender(*self->m_parts.server, self->m_session->oauthTokenSource(),
                                                       ignored);
            },
            Qt::BlockingQueuedConnection);
        return mailbox;
    };
    const auto send = [this, description, position, address] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const RunEngine::TestMailOutcome outcome = m_engine->sendTestMail(description, position, address);
        QApplication::restoreOverrideCursor();
        return SelfTestCheck::Sent{outcome.sent, outcome.explanation, outcome.messageId};
    };
    auto *check = new SelfTestCheck(openMailbox, send, kSelfTestSeconds, this);
    connect(check, &SelfTestCheck::finished, this, [check, title](const QStringList &lines, bool verdict) {
        platform::showMessageBox(lines.join(QLatin1Char('\n')), title,
                                 verdict ? platform::BoxIcon::Information : platform::BoxIcon::Error);
        // Deleted later, because the check is still emitting this signal when the lambda runs.
        check->deleteLater();
    });
    check->start();
}

bool MailingRun::replacesUnfinishedRun(DeliveryJournal &journal) const
{
    const DeliveryJournal::Opening opening = journal.open();
    if (opening == DeliveryJournal::Opening::Absent)
        return true;
    // In use, damaged or unreadable: never replaced without the user knowing.
    if (opening != DeliveryJournal::Opening::Opened) {
        RunJournalCommands::ReportNotOpened(*m_window, journal, opening);
        journal.close();
        return false;
    }
    // Read before close(). The journal is closed on every path out of this method.
    const bool unfinished = !journal.isFinished();
    journal.close();
    // The journal is the only record of who got the interrupted run's mail.
    return !unfinished ||
           platform::showMessageBox(QStringLiteral("Der letzte Versand wurde nicht beendet. Sein Journal wird durch "
                                                   "den neuen Versand ersetzt; er kann dann nicht mehr fortgesetzt "
                                                   "werden. Soll der neue Versand trotzdem beginnen?"),
                                    QStringLiteral("Versand fortsetzen"), platform::BoxIcon::Warning,
                                    platform::BoxButtons::YesNo) == platform::BoxAnswer::Yes;
}

void MailingRun::resume(DeliveryJournal &journal)
{
    if (isRunning())
        return;
    if (!m_parts.server->oauthLogin()->applyLogin(*m_session))
        return;
    RunDescription description = journal.description();
    // The password never went into the journal; the one kept with the settings applies.
    description.password = m_parts.server->txtPassword()->text();
    execute(description, journal, true);
}

void MailingRun::execute(const RunDescription &description, DeliveryJournal &journal, bool resumed)
{
    // The send control stays disabled for as long as the engine call lasts.
    m_parts.send->setEnabled(false);
    m_parts.protocol->lstStatus()->clear();
    // The last run's refused recipients were in the journal that this run takes over.
    m_parts.protocol->cmdAbgewieseneSpeichern()->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Recorded so restorePointer() pops the cursor once, even if a pause has already restored it.
    m_waitPointer = true;
    m_failures.reset();
    ProtocolPage &protocol = *m_parts.protocol;
    protocol.lblVoraussichtlichesEnde()->clear();
    protocol.cmdVersandAnhalten()->setEnabled(true);
    // The journal is the run's while it goes on.
    protocol.cmdUnzustellbareAbrufen()->setEnabled(false);

    const RunEngine::Report report =
        resumed ? m_engine->resume(description, journal) : m_engine->start(description, journal);
    protocol.cmdVersandAnhalten()->setEnabled(false);
    protocol.cmdJetztFortsetzen()->setEnabled(false);
    protocol.cmdUnzustellbareAbrufen()->setEnabled(true);
    protocol.lblVoraussichtlichesEnde()->clear();
    // Lines still waiting in the buffer are written before the report's state is shown.
    showPending();
    if (report.connected)
        m_parts.progress->clear();
    m_parts.protocol->lblProgress()->clear();
    // Enabled when the report counts any refused recipient, permanent or temporary.
    m_parts.protocol->cmdAbgewieseneSpeichern()->setEnabled(report.refused + report.refusedTemporary > 0);
    restorePointer();
    m_parts.send->setEnabled(true);
    // exchange() clears the flag for the next run. The close is deferred, so execute() returns
    // before the window goes away.
    if (std::exchange(m_closeWhenDone, false))
        QTimer::singleShot(0, m_parts.window, &QWidget::close);
}

RunDescription MailingRun::describe() const
{
    const SenderPage &sender = *m_parts.sender;
    const ServerPage &server = *m_parts.server;
    const MessagePage &message = *m_parts.message;
    const OptionValues &options = *m_parts.optionValues;
    const OptionsPage &optionsPage = *m_parts.options;

    RunDescription d;
    d.recipients = entries(m_parts.recipients->lstEmpfaenger());
    d.fieldNames = m_parts.recipients->fieldNames();
    d.fieldValues = m_parts.recipients->fieldValues();
    // Unchecked gives 0, and checked gives at least 1. The entry "50" gives 50, and a non-numeric
    // entry gives 0, which is raised to 1.
    d.bccBatch = optionsPage.chkBCC()->isChecked() ? qMax(1, optionsPage.cboBCC()->currentText().toInt()) : 0;
    d.subject = message.txtSubject()->text();
    d.message = message.txtMsg()->toPlainText();
    const QString attachments = m_parts.attachments->txtAttach()->text().trimmed();
    // An empty field gives an empty list, because splitting "" would give one empty path.
    d.attachments = attachments.isEmpty() ? QStringList() : attachments.split(kDelimiter);
    d.messagePdfs = MessagePdf::SourcesOf(*m_parts.attachments->lstAnlagen());
    d.from = sender.txtFrom()->text();
    d.fromName = sender.txtFromName()->text();
    d.replyTo = sender.txtReply()->text();
    d.asHtml = options.AsHTML();
    d.encodeType = options.EncodeType();
    d.priority = options.Priority();
    d.receipt = options.Receipt();
    d.useAuthentication = options.UseAuthentication();
    d.usePopAuthentication = options.UsePopAuthentication();
    d.htmlTextPart = optionsPage.chkTextteil()->isChecked();
    d.unsubscribe = optionsPage.txtAbmeldung()->text().trimmed();
    d.listId = optionsPage.txtListenname()->text().trimmed();
    // "host", "host:port" or "[IPv6]:port"; without a port the usual ports apply.
    const ServerAddress smtp = ServerAddress::parse(server.txtServer()->text());
    const ServerAddress pop3 = ServerAddress::parse(server.txtPOPServer()->text());
    d.smtpHost = smtp.host;
    // Without an explicit port, SMTP uses 25 and POP3 uses 110.
    d.smtpPort = smtp.portOr(25);
    d.pop3Host = pop3.host;
    d.pop3Port = pop3.portOr(110);
    d.username = server.txtUserName()->text();
    d.password = server.txtPassword()->text();
    d.limits = server.limits()->limits();
    return d;
}

void MailingRun::onSending(const QStringList &addresses, bool blindCopies)
{
    m_pendingAddresses = addresses;
    m_pendingBlindCopies = blindCopies;
    scheduleShow();
}

void MailingRun::scheduleShow()
{
    // Started once, not moved on by every report: the widgets keep up while mails follow fast.
    if (!m_showTimer.isActive())
        m_showTimer.start();
}

void MailingRun::showPending()
{
    m_showTimer.stop();
    // exchange() empties the buffer while handing its lines over, so no line is shown twice.
    if (!m_pendingLines.isEmpty())
        m_parts.protocol->addStatus(std::exchange(m_pendingLines, {}));
    if (const std::optional<int> percent = std::exchange(m_pendingPercent, std::nullopt)) {
        m_parts.protocol->lblProgress()->setText(
            *percent == kNoPercent ? QString() : QString::number(*percent) + QStringLiteral("% erledigt"));
    }
    if (const std::optional<QStringList> addresses = std::exchange(m_pendingAddresses, std::nullopt)) {
        // Blind copies show all addresses joined by the delimiter. A direct mail shows its first
        // address in both To fields, so the list must not be empty in that case.
        if (m_pendingBlindCopies) {
            m_parts.bcc->setText(addresses->join(kDelimiter));
        } else {
            m_parts.to->setText(addresses->first());
            m_parts.toName->setText(addresses->first());
        }
    }
}

void MailingRun::paintProgress(int position, int count)
{
    // Below two entries there is no division by count − 1 to make, and no bar is painted.
    if (count < 2)
        return;
    // Halves go to the even neighbour.
    const auto percent = short(std::nearbyint(double(position) / (count - 1) * 100));
    // A long list shows the same percentage for many mails, and a retry does not move the
    // bar back: it shows how far the run has come through the list.
    if (percent <= m_paintedPercent)
        return;
    m_paintedPercent = percent;
    modProgressDeluxe::PaintProgressBar(m_parts.progress, percent, Qt::black, QColor(128, 128, 128),
                                        m_parts.window->palette().color(QPalette::Button));
}

void MailingRun::restorePointer()
{
    // The cursor is restored only when execute() set it and it is still set, so a pause and the
    // end of a run together pop the override stack only once.
    if (m_waitPointer)
        QApplication::restoreOverrideCursor();
    m_waitPointer = false;
}

void MailingRun::onStatus(const QString &status)
{
    m_pendingLines << status;
    scheduleShow();
}

void MailingRun::showPercent(int percent)
{
    m_pendingPercent = percent;
    scheduleShow();
}

void MailingRun::onPaused(const QString &text)
{
    // Flushed first, so the pause text is not overwritten by a pending percent.
    showPending();
    // The label is the window's status line: the pause stands there until it ends.
    m_parts.protocol->lblProgress()->setText(text);
    m_parts.protocol->cmdJetztFortsetzen()->setEnabled(true);
    // A pause of hours: the pointer does not claim the program is busy.
    restorePointer();
}

void MailingRun::onConnectFailed(const QString &explanation)
{
    // The protocol keeps what the box says once the box is closed.
    for (const QString &line : explanation.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        m_pendingLines << QStringLiteral("Fehler: ") + line;
    showPending();
    platform::showMessageBox(QStringLiteral("Der Versand der Mail wurde auf folgenden Gründen abgebrochen: \r\n\r\n") +
                                 explanation,
                             QStringLiteral("Fehler"), platform::BoxIcon::Error, platform::BoxButtons::Ok);
    m_parts.protocol->lblProgress()->clear();
    restorePointer();
}
