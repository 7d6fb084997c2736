#include "run/RunEngine.h"

#include "bounce/RunHeader.h"
#include "mail/MailComposer.h"
#include "mail/clsSendMail.h"
#include "platform/Clock.h"
#include "platform/SettingsStore.h"
#include "run/MailIdentity.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLocale>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTimer>

#include <limits>

namespace {

const QString kDelimiter = QStringLiteral(";");
constexpr qint64 kTurnIntervalMs = 10;

QString firstLine(const QString &explanation)
{
    return explanation.section(QStringLiteral("\r\n"), 0, 0, QString::SectionSkipEmpty).trimmed();
}

// A text as it goes on the wire, read back as the recipient's program shows it: every line
// that starts with a dot had one added for the wire.
QString readable(const WireText::Bytes &wire)
{
    static const QRegularExpression stuffedDot(QStringLiteral("^\\."), QRegularExpression::MultilineOption);
    return wire.text().remove(stuffedDot).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

RunEngine::RunEngine(clsSendMail *session, QObject *parent) : QObject(parent), m_session(session)
{
    connect(session, &clsSendMail::Status, this, &RunEngine::status, Qt::DirectConnection);
    connect(session, &clsSendMail::Progress, this, &RunEngine::progress, Qt::DirectConnection);
    connect(
        session, &clsSendMail::SendSuccesful, this,
        [this] {
            m_succeeded = true;
            emit mailSent();
        },
        Qt::DirectConnection);
    connect(session, &clsSendMail::SendFailed, this, &RunEngine::onSendFailed, Qt::DirectConnection);
}

void RunEngine::onSendFailed(const QString &explanation)
{
    if (!m_running)
        return;
    // A failure before the run could start ends it, and its box waits for the user as it
    // always did; a failed mail is only noted here and judged once Send has returned.
    if (m_connecting) {
        emit connectFailed(explanation);
        return;
    }
    m_failure += explanation;
}

void RunEngine::stop()
{
    m_stop = true;
    if (m_wait)
        m_wait->quit();
}

void RunEngine::pauseRun(const QString &reason, const QDateTime &until)
{
    if (!m_running)
        return;
    m_pause = {until, reason};
    m_woken = true;
    if (m_wait)
        m_wait->quit();
}

void RunEngine::continueNow()
{
    m_woken = true;
    if (m_wait)
        m_wait->quit();
}

qint64 RunEngine::nowMs()
{
    return platform::currentDateTime().toMSecsSinceEpoch();
}

RunEngine::Report RunEngine::start(const RunDescription &description, DeliveryJournal &journal)
{
    if (m_running)
        return {};
    if (!journal.create(description)) {
        emit connectFailed(QStringLiteral("Das Versandjournal konnte nicht angelegt werden: ") + journal.errorText() +
                           QStringLiteral("\r\n"));
        return {};
    }
    // A new journal holds what the description says, all waiting: no need to read it back.
    QList<DeliveryJournal::Entry> entries;
    entries.reserve(description.recipients.size());
    const qsizetype fieldCount = description.fieldNames.size();
    for (int i = 0; i < description.recipients.size(); ++i) {
        DeliveryJournal::Entry entry;
        entry.position = i;
        entry.address = description.recipients[i];
        // As the journal gives them back on resuming: one value per field name.
        entry.fields = description.fieldValues.value(i);
        entry.fields.resize(fieldCount);
        entries.append(entry);
    }
    Report report = run(description, journal, std::move(entries));
    // Nothing went out: there is nothing to continue later.
    if (!report.connected)
        journal.discard();
    return report;
}

RunEngine::Report RunEngine::resume(const RunDescription &description, DeliveryJournal &journal)
{
    if (m_running)
        return {};
    m_personalization.reset();
    DeliveryJournal::Contents contents;
    if (!journal.markInterrupted() || !(contents = journal.read()).whole) {
        emit connectFailed(QStringLiteral("Der unterbrochene Versand kann nicht fortgesetzt werden: ") +
                           journal.errorText() + QStringLiteral("\r\n"));
        return {};
    }
    return run(description, journal, std::move(contents.entries));
}

const Personalization &RunEngine::personalization(const RunDescription &description)
{
    return m_personalization.emplace(description);
}

RunEngine::Report RunEngine::run(const RunDescription &description, DeliveryJournal &journal,
                                 QList<DeliveryJournal::Entry> before)
{
    m_running = true;
    m_stop = false;
    m_description = &description;
    m_slowDown = SlowDown(m_policy);
    m_marked.clear();
    m_runId = journal.runId();
    m_clock.start();
    m_entries = std::move(before);
    m_open = 0;
    for (const DeliveryJournal::Entry &entry : std::as_const(m_entries))
        m_open += isFinal(entry.state) ? 0 : 1;
    // What went out before a pause, a restart or a crash still counts against the limits.
    m_handovers = RateWindow(description.limits);
    m_burst = qMax(1, SendingLimits{description.limits.perMinute, description.limits.perHour,
                                    description.limits.perDay, 0}
                              .capBatch(std::numeric_limits<int>::max()) /
                          100);
    m_shownEndMs = 0;
    for (const RateWindow::Handover &handover : journal.handovers(nowMs() - 2 * RateWindow::kDayMs))
        m_handovers.note(handover.atMs, handover.recipients);
    m_senderPause = SenderPause();
    m_refusedInARow.clear();
    // A run paused before the program ended waits for the rest of its pause.
    m_pause = journal.pause();
    if (m_pause.until.isValid() && m_pause.until.toMSecsSinceEpoch() <= nowMs())
        m_pause = {};
    if (!m_personalization || &m_personalization->description() != &description)
        m_personalization.emplace(description);
    m_pdfs = std::make_unique<PersonalPdfs>();

    {
        // The session keeps its settings in the store: written once, not once per value.
        const platform::SettingsBatch batch;
        assignSessionProperties(*m_session, description, m_personalization->unsubscribeForBlindCopies(), true);
    }
    m_mailing.emplace(prepareMailing());
    m_recipientsInFlight = 0;
    m_journalBroken = false;
    const int connections = connectionsFor(description);
    m_connecting = true;
    const bool isConnected = connections > 1 ? openConnections(description, connections) : m_session->Connect();
    m_connecting = false;
    Report report;
    if (isConnected) {
        emit connected();
        // A mail never carries more recipients than a window of the limits takes.
        buildUnits(description.bccBatch > 0 ? description.limits.capBatch(description.bccBatch) : 0);
        const int open = int(m_ready.size());
        if (open < m_entries.size())
            emit status(
                QStringLiteral("Fortsetzung des unterbrochenen Versands: %1 von %2 Empfängern ohne Ergebnis.")
                    .arg(QLocale(QLocale::German).toString(open), QLocale(QLocale::German).toString(m_entries.size())));
        if (description.limits.any())
            emit status(QStringLiteral("Versandlimits: %1.").arg(description.limits.describe()));
        reportExpectedEnd();
        qint64 lastTurnMs = 0;
        while (!m_stop && (!m_ready.empty() || !m_waiting.isEmpty() || anyConnectionBusy())) {
            if (isPaused()) {
                // The mails on their way end before the pause begins.
                if (anyConnectionBusy())
                    waitForConnection();
                else
                    waitOutPause(journal);
                continue;
            }
            const qint64 now = m_clock.elapsed();
            // Retries that are due go after the mails already waiting in line.
            for (auto it = m_waiting.begin(); it != m_waiting.end();) {
                if (it->dueMs <= now) {
                    m_ready.push_back(*it);
                    it = m_waiting.erase(it);
                } else {
                    ++it;
                }
            }
            if (m_ready.empty() && anyConnectionBusy()) {
                waitForConnection();
                continue;
            }
            if (m_ready.empty()) {
                qint64 due = m_waiting.first().dueMs;
                for (const Unit &unit : m_waiting)
                    due = qMin(due, unit.dueMs);
                waitMs(due - now);
                continue;
            }
            if (m_slowDown.pauseMs() > 0)
                waitMs(m_slowDown.pauseMs());
            if (m_stop || isPaused())
                continue;
            // With several connections, the next mail waits for one of them to be free.
            const int connection = idleConnection();
            if (!m_connections.empty() && connection < 0) {
                waitForConnection();
                continue;
            }
            // A batch larger than the limits' room goes in part, so that the run uses all the
            // room there is. With none it waits until a few recipients may go, not just one:
            // mails then go in short bursts instead of a wake-up for each.
            Unit &head = m_ready.front();
            // Mails on their way count against the limits as if they had arrived.
            const int room = qMax(0, m_handovers.roomAt(nowMs()) - m_recipientsInFlight);
            if (room == 0 && anyConnectionBusy()) {
                waitForConnection();
                continue;
            }
            if (room == 0) {
                waitUntil(m_handovers.earliestFor(qMax(1, qMin(m_burst, m_open)), nowMs()));
                continue;
            }
            if (room < head.positions.size()) {
                const Unit rest{head.positions.mid(room), head.attempts, 0};
                head.positions.resize(room);
                m_ready.insert(m_ready.begin() + 1, rest);
            }
            const Unit unit = m_ready.front();
            m_ready.pop_front();
            if (!(connection < 0 ? sendUnit(unit, journal) : dispatch(connection, unit, journal))) {
                m_journalBroken = true;
                break;
            }
            // The window gets its turn while the session waits for the server, and here too,
            // for mails that need no wait: often enough to stay responsive, not after each mail.
            if (m_clock.elapsed() - lastTurnMs >= kTurnIntervalMs) {
                QCoreApplication::processEvents();
                lastTurnMs = m_clock.elapsed();
            }
        }
        // Stopped: the mails on their way end first.
        while (anyConnectionBusy())
            waitForConnection();
        if (m_journalBroken)
            emit connectFailed(QStringLiteral("Das Versandjournal konnte nicht geschrieben werden: ") +
                               journal.errorText() + QStringLiteral("\r\n"));
        m_ready.clear();
        m_waiting.clear();
        // Stopped during a pause: the next start offers the run with the pause's time.
        if (!isPaused())
            journal.setPause({});
        // A mail marked ahead that did not go out after all waits again.
        if (!m_marked.isEmpty())
            journal.releaseInFlight(m_marked);
        m_marked.clear();
    }
    m_session->Disconnect();
    m_connections.clear();

    report = summarize(m_entries);
    report.connected = isConnected;
    if (isConnected) {
        if (report.open == 0)
            journal.markFinished();
        reportEnd(report, m_entries);
    }
    m_mailing.reset();
    m_personalization.reset();
    m_pdfs.reset();
    m_entries.clear();
    m_description = nullptr;
    m_pause = {};
    m_running = false;
    return report;
}

void RunEngine::assignSessionProperties(clsSendMail &session, const RunDescription &d,
                                        const QString &blindCopyUnsubscribe, bool keepInStore)
{
    session.setSMTPHostValidation(3);
    session.setEmailAddressValidation(1);
    session.setDelimiter(kDelimiter);
    session.setSMTPHost(d.smtpHost);
    session.setFrom(d.from);
    session.setFromDisplayName(d.fromName);
    session.setCcRecipient(QString());
    session.setCcDisplayName(QString());
    // Every mail carries a reply address: the sender's when no other is given.
    const QString reply = d.replyTo.trimmed();
    session.setReplyToAddress(reply.isEmpty() ? d.from.trimmed() : reply);
    // A single mail's subject goes out trimmed, a batch's as written.
    session.setSubject(d.bccBatch > 0 ? d.subject : d.subject.trimmed());
    session.setMessage(d.message);
    session.setAttachment(d.attachments.join(kDelimiter).trimmed());
    session.setAsHTML(d.asHtml);
    session.setHtmlTextPart(d.htmlTextPart);
    // Blind copies go to many at once and carry only the parts that are the same for all;
    // a personal link is set for each single mail.
    session.setListUnsubscribe(d.bccBatch > 0 ? blindCopyUnsubscribe : d.unsubscribe);
    session.setListId(d.listId);
    session.setContentBase(QString());
    session.setEncodeType(d.encodeType);
    session.setPriority(d.priority);
    session.setReceipt(d.receipt);
    session.setUseAuthentication(d.useAuthentication);
    session.setUsePopAuthentication(d.usePopAuthentication);
    session.setUsername(d.username);
    session.setPassword(d.password);
    session.setPOP3Host(d.pop3Host);
    session.setConnectTimeout(10);
    session.setConnectRetry(5);
    session.setMessageTimeout(60);
    if (keepInStore)
        session.setPersistentSettings(true);
    session.setSMTPPort(d.smtpPort);
    session.setPOP3Port(d.pop3Port);
}

PreparedMailing RunEngine::prepareMailing() const
{
    PreparedMailing mailing = m_session->PrepareMailing();
    const Personalization &p = *m_personalization;
    // Blind copies go to many at once: they carry only what is the same for all.
    if (m_description->bccBatch > 0 || !p.variesByRecipient())
        return mailing;
    if (p.hasPersonalSubject())
        mailing.subjectTemplate = p.subjectTemplate();
    if (p.hasPersonalMessage()) {
        mailing.messageTemplate = p.messageTemplate();
        if (mailing.alternative)
            mailing.textPartTemplate = p.textPartTemplate();
    }
    return mailing;
}

void RunEngine::buildUnits(int batch)
{
    m_ready.clear();
    m_waiting.clear();
    Unit unit;
    for (const DeliveryJournal::Entry &entry : std::as_const(m_entries)) {
        if (isFinal(entry.state))
            continue;
        unit.positions << entry.position;
        unit.attempts = qMax(unit.attempts, entry.attempts);
        if (batch <= 0 || unit.positions.size() >= batch) {
            m_ready.push_back(unit);
            unit = Unit();
        }
    }
    if (!unit.positions.isEmpty())
        m_ready.push_back(unit);
}

QStringList RunEngine::addressesOf(const Unit &unit) const
{
    QStringList addresses;
    for (int position : unit.positions)
        addresses << m_entries[position].address;
    return addresses;
}

bool RunEngine::beginUnit(const Unit &unit, DeliveryJournal &journal, Personalization::Mail &mail,
                          MailRecipient &recipient)
{
    // Usually marked already, with the outcome of the mail before.
    if (m_marked != unit.positions && !journal.markInFlight(unit.positions))
        return false;
    m_marked.clear();
    if (m_description->bccBatch > 0)
        recipient.bcc = MailRecipient::addresses(addressesOf(unit));
    else
        recipient =
            recipientOf(m_entries[unit.positions.first()].address, m_entries[unit.positions.first()].fields, mail);
    recipient.messageId = MailIdentity::messageId(m_runId, unit.positions.first(), m_mailing->messageIdDomain);
    // A batch names the range its members stand in; a resumed run's batches may have gaps.
    recipient.runHeader =
        RunHeader{m_runId, unit.positions.first(), unit.positions.last() - unit.positions.first() + 1}.format();
    return true;
}

bool RunEngine::sendUnit(Unit unit, DeliveryJournal &journal)
{
    emit sending(addressesOf(unit), m_description->bccBatch > 0);
    Personalization::Mail mail;
    MailRecipient recipient;
    if (!beginUnit(unit, journal, mail, recipient))
        return false;
    m_failure.clear();
    m_succeeded = false;
    if (const std::optional<MailRecipient> following = followingEnvelope(unit))
        m_session->setFollowingMail(*m_mailing, *following);
    m_session->Send(*m_mailing, recipient);
    const MailResult result{m_succeeded && m_failure.isEmpty(), m_failure, m_session->LastReply(),
                            m_session->FailedStep(),
                            m_session->LastFailureKind() == clsSendMail::FailureKind::AuthenticationExpired};
    return endUnit(unit, journal, result);
}

bool RunEngine::endUnit(const Unit &unit, DeliveryJournal &journal, const MailResult &result)
{
    // Counted from the end of the mail: the server has seen its recipients by then, however
    // long it took to get there.
    m_handovers.note(nowMs(), int(unit.positions.size()));
    const int attempts = unit.attempts + 1;
    Outcome outcome{DeliveryState::Sent, attempts, QString()};
    QList<Unit> reopened;
    if (result.sent) {
        outcome.reply = result.reply;
        m_slowDown.onSuccess();
        m_senderPause.onSuccess();
        m_refusedInARow.clear();
    } else {
        outcome = handleFailure(unit, attempts, result);
        // Refused before the server showed that it refuses the sender: they wait again.
        if (isPaused())
            reopened = std::exchange(m_refusedInARow, {});
    }
    for (const Unit &earlier : std::as_const(reopened)) {
        if (earlier.positions == unit.positions)
            continue;
        if (!journal.record(earlier.positions, DeliveryState::Pending, earlier.attempts, QString()))
            return false;
        noteOutcome(earlier.positions, {DeliveryState::Pending, earlier.attempts, QString()});
    }
    // The next mail is marked in flight in the same transaction, when it is already known
    // and goes out at once on the one connection.
    if (!m_stop && !isPaused() && m_slowDown.pauseMs() == 0 && !m_ready.empty() && m_connections.empty() &&
        nextMayGoNow())
        m_marked = m_ready.front().positions;
    const bool recorded = journal.record(unit.positions, outcome.state, outcome.attempts, outcome.reply, m_marked);
    // Nothing of a failed line is in the journal: this mail stays in flight there, whatever
    // comes after, and no other mail was marked.
    if (recorded)
        noteOutcome(unit.positions, outcome);
    else
        m_marked.clear();
    if (unit.attempts == 0)
        emit listProgress(unit.positions.first(), int(m_entries.size()));
    reportExpectedEnd();
    return recorded;
}

std::optional<MailRecipient> RunEngine::followingEnvelope(const Unit &unit)
{
    if (m_stop || isPaused() || m_slowDown.pauseMs() > 0 || m_ready.empty())
        return std::nullopt;
    const Unit &next = m_ready.front();
    if (m_handovers.roomAt(nowMs()) < m_recipientsInFlight + unit.positions.size() + next.positions.size())
        return std::nullopt;
    MailRecipient envelope;
    (m_description->bccBatch > 0 ? envelope.bcc : envelope.to) = MailRecipient::addresses(addressesOf(next));
    return envelope;
}

int RunEngine::connectionsFor(const RunDescription &description)
{
    const int wanted = qMax(1, description.limits.connections);
    if (wanted == 1)
        return 1;
    if (m_session->oauthTokenSource() || !description.messagePdfs.isEmpty()) {
        emit status(QStringLiteral("Mit OAuth2-Anmeldung oder persönlichen PDF-Anlagen geht der Versand über eine "
                                   "Verbindung."));
        return 1;
    }
    return wanted;
}

bool RunEngine::openConnections(const RunDescription &description, int wanted)
{
    const QString blindCopyUnsubscribe = m_personalization->unsubscribeForBlindCopies();
    m_connections.resize(std::size_t(wanted));
    QStringList refusals;
    int answered = 0;
    for (int i = 0; i < wanted; ++i) {
        Connection &connection = m_connections[std::size_t(i)];
        connection.worker = std::make_unique<SendWorker>(this, [description, blindCopyUnsubscribe](clsSendMail &session) {
            assignSessionProperties(session, description, blindCopyUnsubscribe, false);
        });
        connection.worker->setProgressHandler([this, i](int percent) {
            if (std::size_t(i) >= m_connections.size())
                return;
            m_connections[std::size_t(i)].percent = percent;
            int sum = 0;
            for (const Connection &each : m_connections)
                sum += each.retired ? 0 : each.percent;
            emit progress(sum / qMax(1, activeConnections()));
        });
        connection.worker->open([this, i, &answered, &refusals](bool connected, const QString &explanation) {
            ++answered;
            if (!connected) {
                m_connections[std::size_t(i)].retired = true;
                refusals << explanation;
            }
            if (m_wait)
                m_wait->quit();
        });
    }
    while (answered < wanted)
        waitForConnection();
    if (refusals.size() == wanted) {
        emit connectFailed(refusals.first());
        return false;
    }
    if (!refusals.isEmpty())
        emit status(QStringLiteral("Der Server nimmt nur %1 von %2 gleichzeitigen Verbindungen an (%3).")
                        .arg(wanted - refusals.size())
                        .arg(wanted)
                        .arg(firstLine(refusals.first())));
    return true;
}

bool RunEngine::dispatch(int connection, const Unit &unit, DeliveryJournal &journal)
{
    // The values the recipient's views show stay with the mail until its outcome is in.
    const auto mail = std::make_shared<Personalization::Mail>();
    MailRecipient recipient;
    if (!beginUnit(unit, journal, *mail, recipient))
        return false;
    Connection &c = m_connections[std::size_t(connection)];
    const std::optional<MailRecipient> following = followingEnvelope(unit);
    c.following.reset();
    if (following) {
        c.following = m_ready.front();
        m_ready.pop_front();
    }
    m_recipientsInFlight += int(unit.positions.size());
    c.worker->deliver(*m_mailing, recipient, following,
                   [this, connection, unit, mail, &journal](const MailResult &result) {
                       onConnectionResult(connection, unit, journal, result);
                   });
    return true;
}

void RunEngine::onConnectionResult(int connection, const Unit &unit, DeliveryJournal &journal,
                                   const MailResult &result)
{
    Connection &c = m_connections[std::size_t(connection)];
    m_recipientsInFlight -= int(unit.positions.size());
    c.percent = 0;
    // The mail named to follow goes first again, on whichever connection is free.
    if (c.following)
        m_ready.push_front(*c.following);
    const QString reply = firstLine(result.failure);
    bool recorded = true;
    if (!result.sent && activeConnections() > 1 && refusesConnection(reply)) {
        // One connection too many for this server: the mail waits for another one.
        c.retired = true;
        c.worker->disconnect();
        emit status(QStringLiteral("Der Server nimmt nicht so viele gleichzeitige Verbindungen an (%1): für den Rest "
                                   "des Versands %2.")
                        .arg(reply)
                        .arg(activeConnections() == 1 ? QStringLiteral("eine Verbindung")
                                                      : QStringLiteral("%1 Verbindungen").arg(activeConnections())));
        m_ready.push_front(unit);
        recorded = journal.record(unit.positions, DeliveryState::Pending, unit.attempts, QString());
        if (recorded)
            noteOutcome(unit.positions, {DeliveryState::Pending, unit.attempts, QString()});
    } else {
        // Each mail's lines come together, in the order the mails end.
        emit sending(addressesOf(unit), m_description->bccBatch > 0);
        recorded = endUnit(unit, journal, result);
    }
    if (!recorded) {
        m_journalBroken = true;
        m_stop = true;
    }
    if (m_wait)
        m_wait->quit();
}

int RunEngine::idleConnection() const
{
    int idle = -1;
    for (std::size_t i = 0; i < m_connections.size(); ++i) {
        const Connection &c = m_connections[i];
        if (c.retired || c.worker->busy())
            continue;
        // Its envelope went out already on this connection.
        if (c.following && !m_ready.empty() && c.following->positions == m_ready.front().positions)
            return int(i);
        if (idle < 0)
            idle = int(i);
    }
    return idle;
}

int RunEngine::activeConnections() const
{
    return int(std::count_if(m_connections.cbegin(), m_connections.cend(),
                             [](const Connection &c) { return !c.retired; }));
}

bool RunEngine::anyConnectionBusy() const
{
    return std::any_of(m_connections.cbegin(), m_connections.cend(),
                       [](const Connection &c) { return c.worker->busy(); });
}

void RunEngine::waitForConnection()
{
    QEventLoop loop;
    m_wait = &loop;
    loop.exec();
}

bool RunEngine::refusesConnection(const QString &reply)
{
    const QString lower = reply.toLower();
    return reply.startsWith(QLatin1String("421")) || reply.startsWith(QLatin1String("432")) ||
           lower.contains(QLatin1String("too many connections")) ||
           lower.contains(QLatin1String("too many concurrent"));
}

bool RunEngine::nextMayGoNow()
{
    return m_handovers.roomAt(nowMs()) >= m_ready.front().positions.size();
}

void RunEngine::reportExpectedEnd()
{
    const double perHour = m_description->limits.recipientsPerHour();
    if (perHour <= 0)
        return;
    const qint64 end = nowMs() + qint64(m_open / perHour * RateWindow::kHourMs);
    // Shown to the minute: a new guess only when it is a minute off.
    if (qAbs(end - m_shownEndMs) < RateWindow::kMinuteMs)
        return;
    m_shownEndMs = end;
    emit expectedEnd(QDateTime::fromMSecsSinceEpoch(end));
}

MailRecipient RunEngine::beginSingleMail(const RunDescription &description, int position,
                                         Personalization::Mail &mail)
{
    m_description = &description;
    m_personalization.emplace(description);
    m_pdfs = std::make_unique<PersonalPdfs>();
    {
        const platform::SettingsBatch batch;
        assignSessionProperties(*m_session, description, m_personalization->unsubscribeForBlindCopies(), true);
    }
    m_mailing.emplace(prepareMailing());

    const QString &address = description.recipients[position];
    if (description.bccBatch > 0) {
        MailRecipient recipient;
        recipient.bcc = MailRecipient::addresses({address});
        return recipient;
    }
    QStringList fields = description.fieldValues.value(position);
    fields.resize(description.fieldNames.size());
    return recipientOf(address, fields, mail);
}

void RunEngine::endSingleMail()
{
    m_mailing.reset();
    m_personalization.reset();
    m_pdfs.reset();
    m_description = nullptr;
}

std::optional<RunEngine::MailPreview> RunEngine::preview(const RunDescription &description, int position)
{
    if (m_running || position < 0 || position >= description.recipients.size())
        return std::nullopt;
    Personalization::Mail mail;
    const MailRecipient recipient = beginSingleMail(description, position, mail);
    const MailComposer composer(*m_mailing, recipient);

    const auto shown = [](const QString &address, const QString &name) {
        const QString trimmed = address.trimmed();
        return name.isEmpty() || name == trimmed ? trimmed : name + QStringLiteral(" <") + trimmed + QLatin1Char('>');
    };
    MailPreview preview;
    preview.from = shown(m_mailing->from, m_mailing->fromDisplayName);
    preview.to = recipient.to.isEmpty()
                     ? description.recipients[position].trimmed() + QStringLiteral(" (als Blindkopie)")
                     : shown(recipient.to.first().address, recipient.to.first().displayName);
    preview.subject = composer.subject();
    preview.message = readable(composer.message());
    preview.html = m_mailing->asHtml;
    if (m_mailing->alternative)
        preview.textPart = readable(composer.textPart());
    preview.attachments = composer.attachments();
    endSingleMail();
    return preview;
}

RunEngine::TestMailOutcome RunEngine::sendTestMail(RunDescription description, int position, const QString &to)
{
    if (m_running || position < 0 || position >= description.recipients.size())
        return {false, QStringLiteral("Während des Versands kann keine Testmail gesendet werden."), {}};
    description.subject.prepend(QStringLiteral("[Test] "));
    Personalization::Mail mail;
    MailRecipient recipient = beginSingleMail(description, position, mail);
    // The recipient's own mail, delivered to the sender (or the address given) instead. Its
    // Message-ID belongs to no run: a bounce of it is never taken for a member's.
    const MailAddress receiver = to.trimmed().isEmpty() ? MailAddress::of(description.from, description.fromName)
                                                        : MailAddress::of(to.trimmed(), QString());
    if (recipient.to.isEmpty())
        recipient.bcc = {receiver};
    else
        recipient.to = {receiver};
    recipient.messageId = MailIdentity::messageId(MailIdentity::newRunId(), position, m_mailing->messageIdDomain);

    // The protocol and the progress belong to runs: a test mail stays out of them.
    const QSignalBlocker quiet(this);
    m_running = true;
    m_stop = false;
    m_failure.clear();
    m_succeeded = false;
    if (m_session->Connect())
        m_session->Send(*m_mailing, recipient);
    m_session->Disconnect();
    m_running = false;
    endSingleMail();
    const bool sent = m_succeeded && m_failure.isEmpty();
    return {sent, sent ? QString() : m_failure.trimmed(), sent ? recipient.messageId : QByteArray()};
}

MailRecipient RunEngine::recipientOf(const QString &address, const QStringList &fields, Personalization::Mail &mail)
{
    MailRecipient recipient;
    if (!m_personalization->variesByRecipient()) {
        // The address serves as its own display name.
        MailAddress to = MailAddress::of(address);
        to.displayName = to.address;
        recipient.to = {to};
        return recipient;
    }
    const Personalization &p = *m_personalization;
    mail = p.mailFor(address, fields);
    recipient.to = {MailAddress::of(address, mail.displayName)};
    recipient.subjectGaps = mail.subjectGaps;
    recipient.messageGaps = mail.messageGaps;
    recipient.textPartGaps = mail.textPartGaps;
    if (p.hasPersonalUnsubscribe())
        recipient.setUnsubscribe(mail.unsubscribe);
    if (!m_description->messagePdfs.isEmpty())
        recipient.attachments = personalAttachments(mail);
    return recipient;
}

QList<MailAttachment> RunEngine::personalAttachments(const Personalization::Mail &mail)
{
    const RunDescription &d = *m_description;
    QList<MailAttachment> attachments = m_mailing->attachments;
    for (int i = 0; i < d.messagePdfs.size(); ++i) {
        if (!m_personalization->hasPersonalPdf(i))
            continue;
        const QString pdf = m_pdfs->make(i, d.messagePdfs[i], mail.pdfTexts[i], mail.pdfTitles[i]);
        for (MailAttachment &attachment : attachments) {
            if (attachment.path.trimmed() == d.messagePdfs[i].path) {
                const bool inlined = attachment.inlined;
                attachment = MailAttachment::of(pdf);
                attachment.inlined = inlined;
            }
        }
    }
    return attachments;
}

void RunEngine::noteOutcome(const QList<int> &positions, const Outcome &outcome)
{
    for (int position : positions) {
        DeliveryJournal::Entry &entry = m_entries[position];
        m_open += int(isFinal(entry.state)) - int(isFinal(outcome.state));
        entry.state = outcome.state;
        entry.attempts = outcome.attempts;
        entry.reply = outcome.reply;
    }
}

RunEngine::Outcome RunEngine::handleFailure(Unit unit, int attempts, const MailResult &result)
{
    const QString explanation = result.failure.isEmpty()
                                    ? QStringLiteral("Timeout-Fehler: Der SMTP-Host reagiert bzw. antwortet nicht.\r\n")
                                    : result.failure;
    const QString reply = firstLine(explanation);
    const QString who = addressesOf(unit).join(QStringLiteral(", "));
    const FailureVerdict verdict = judgeFailure(explanation);
    // The login ran out, not the recipient: the run stops and the mail waits for a new login.
    if (result.loginExpired) {
        emit mailFailed(explanation);
        m_stop = true;
        return {DeliveryState::Pending, unit.attempts, QString()};
    }
    const SmtpStep step = result.failedStep;
    switch (m_senderPause.judge(verdict.reply, step)) {
    case SenderPause::Verdict::SlowDown:
        // The server wants fewer mails, not fewer recipients: this mail goes next, after
        // the pause, as if it had not been tried.
        m_slowDown.onSlowDownReply();
        m_refusedInARow.clear();
        emit status(QStringLiteral("Der Server verlangt eine Pause: %1 Sekunden vor jeder weiteren Mail. (%2)")
                        .arg(QLocale(QLocale::German).toString(m_slowDown.pauseMs() / 1000.0, 'f', 1), reply));
        m_ready.push_front(unit);
        return {DeliveryState::Pending, unit.attempts, QString()};
    case SenderPause::Verdict::Pause:
        // Only the refusals of the same row were the sender's.
        if (m_senderPause.refusalsInARow() < SenderPause::kRefusalsInARow)
            m_refusedInARow.clear();
        return pauseForSender(unit, reply);
    case SenderPause::Verdict::Recipient:
        break;
    }
    if (m_senderPause.refusalsInARow() == 1)
        m_refusedInARow = {unit};
    else if (m_senderPause.refusalsInARow() > 1)
        m_refusedInARow.append(unit);
    else
        m_refusedInARow.clear();
    emit mailFailed(explanation);
    if (!verdict.temporary && unit.positions.size() > 1) {
        // One refused address must not cost the whole batch: each goes out on its own.
        emit status(QStringLiteral("Abgewiesen: %1 (%2) – die Adressen werden einzeln versandt.").arg(who, reply));
        for (auto it = unit.positions.crbegin(); it != unit.positions.crend(); ++it)
            m_ready.push_front(Unit{{*it}, unit.attempts, 0});
        return {DeliveryState::Pending, unit.attempts, QString()};
    }
    if (!verdict.temporary) {
        emit status(QStringLiteral("Abgewiesen: %1 (%2)").arg(who, reply));
        return {DeliveryState::Refused, attempts, reply};
    }
    const int retry = attempts - 1;
    if (retry >= m_policy.retryWaitsMs.size()) {
        emit status(QStringLiteral("Vorübergehend abgewiesen, kein weiterer Versuch: %1 (%2)").arg(who, reply));
        return {DeliveryState::RefusedTemporary, attempts, reply};
    }
    const int wait = m_policy.retryWaitsMs[retry];
    // The server may have taken a mail whose end it never answered.
    const bool uncertain = verdict.reply.isEmpty() && step == SmtpStep::MessageAccepted250;
    emit status(QStringLiteral("%1: %2 (%3) – neuer Versuch in %4 Sekunden.")
                    .arg(uncertain ? QStringLiteral("Ungewiss, ob zugestellt") : QStringLiteral("Vorübergehend abgewiesen"),
                         who, reply, QLocale(QLocale::German).toString(wait / 1000.0, 'f', 1)));
    unit.attempts = attempts;
    unit.dueMs = m_clock.elapsed() + wait;
    m_waiting.append(unit);
    return {uncertain ? DeliveryState::Uncertain : DeliveryState::Deferred, attempts, reply};
}

RunEngine::Outcome RunEngine::pauseForSender(const Unit &unit, const QString &reply)
{
    // The mails of the refusals in a row, and this one, go first once the pause is over.
    QList<Unit> back;
    const auto overlapsBack = [&back](const Unit &queued) {
        return std::any_of(back.cbegin(), back.cend(), [&queued](const Unit &unit) {
            return std::any_of(queued.positions.cbegin(), queued.positions.cend(),
                               [&unit](int position) { return unit.positions.contains(position); });
        });
    };
    // A batch split into single mails comes back whole.
    for (const Unit &refused : m_refusedInARow + QList<Unit>{unit}) {
        if (!overlapsBack(refused))
            back.append(refused);
    }
    const auto overlaps = overlapsBack;
    m_waiting.removeIf(overlaps);
    std::erase_if(m_ready, overlaps);
    for (auto it = back.crbegin(); it != back.crend(); ++it)
        m_ready.push_front(Unit{it->positions, it->attempts, 0});
    const qint64 until = m_senderPause.untilMs(reply, m_handovers, nowMs());
    m_pause = {QDateTime::fromMSecsSinceEpoch(until), QStringLiteral("Versandlimit des Servers erreicht: ") + reply};
    return {DeliveryState::Pending, unit.attempts, QString()};
}

void RunEngine::waitOutPause(DeliveryJournal &journal)
{
    const QString text = QStringLiteral("%1. Fortsetzung um %2, noch %3 Empfänger.")
                             .arg(m_pause.reason, m_pause.until.toLocalTime().toString(QStringLiteral("HH:mm")),
                                  QLocale(QLocale::German).toString(m_open));
    emit status(text);
    emit paused(text, m_pause.until);
    if (!journal.setPause(m_pause)) {
        emit connectFailed(QStringLiteral("Das Versandjournal konnte nicht geschrieben werden: ") +
                           journal.errorText() + QStringLiteral("\r\n"));
        m_stop = true;
        return;
    }
    // A connection held through a long pause would only time out.
    m_session->Disconnect();
    for (Connection &connection : m_connections)
        connection.worker->disconnect();
    waitUntil(m_pause.until.toMSecsSinceEpoch());
    if (m_stop)
        return;
    m_pause = {};
    journal.setPause({});
    emit pauseEnded();
    emit status(QStringLiteral("Der Versand wird fortgesetzt."));
}

void RunEngine::waitUntil(qint64 atMs)
{
    m_woken = false;
    while (!m_stop && !m_woken) {
        const qint64 left = atMs - nowMs();
        if (left <= 0)
            return;
        waitMs(platform::realMsFor(left));
    }
}

void RunEngine::waitMs(qint64 ms)
{
    if (ms <= 0 || m_stop)
        return;
    QEventLoop loop;
    m_wait = &loop;
    QTimer::singleShot(int(qMin<qint64>(ms, INT_MAX)), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

RunEngine::Report RunEngine::summarize(const QList<DeliveryJournal::Entry> &entries)
{
    Report report;
    report.total = int(entries.size());
    for (const DeliveryJournal::Entry &entry : entries) {
        switch (entry.state) {
        case DeliveryState::Sent:
            ++report.sent;
            break;
        case DeliveryState::Refused:
            ++report.refused;
            break;
        case DeliveryState::RefusedTemporary:
            ++report.refusedTemporary;
            break;
        default:
            ++report.open;
            break;
        }
        if (entry.interrupted)
            report.interrupted << entry.address;
        if (entry.state == DeliveryState::Uncertain)
            report.uncertain << entry.address;
    }
    return report;
}

void RunEngine::reportEnd(const Report &report, const QList<DeliveryJournal::Entry> &entries)
{
    const QLocale german(QLocale::German);
    emit status(QStringLiteral("Versand beendet: %1 gesendet, %2 abgewiesen, %3 vorübergehend abgewiesen.")
                    .arg(german.toString(report.sent), german.toString(report.refused),
                         german.toString(report.refusedTemporary)));
    if (report.open > 0)
        emit status(QStringLiteral("Versand angehalten: %1 Empfänger ohne Ergebnis; er kann beim nächsten Start "
                                   "fortgesetzt werden.")
                        .arg(german.toString(report.open)));
    if (isPaused())
        emit status(QStringLiteral("Pausiert bis %1: %2.")
                        .arg(m_pause.until.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")), m_pause.reason));
    for (const QString &address : report.uncertain)
        emit status(QStringLiteral("Ungewiss, ob zugestellt (das Ende der Mail blieb unbeantwortet); sie wird beim "
                                   "Fortsetzen erneut gesendet: %1")
                        .arg(address));
    for (const QString &address : report.interrupted)
        emit status(QStringLiteral("Beim Abbruch des letzten Versands in Zustellung, möglicherweise doppelt "
                                   "erhalten: %1")
                        .arg(address));
    for (const DeliveryJournal::Entry &entry : entries) {
        if (entry.state == DeliveryState::Refused || entry.state == DeliveryState::RefusedTemporary)
            emit status(QStringLiteral("Nicht zugestellt: %1 (%2)").arg(entry.address, entry.reply));
    }
}
