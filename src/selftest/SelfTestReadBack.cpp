/*
 * Polls a mailbox for one message by its Message-ID. noteExistingMessages puts the keys already
 * present into m_seen before the test mail goes out. find then calls look repeatedly until the
 * time limit; look opens a fresh mailbox through the opener and fetches only unseen keys, newest
 * first, comparing each parsed Message-ID. Every fetched key joins m_seen, so across tries a
 * message is downloaded at most once. A failure to open, list or fetch ends the search at once
 * with an error.
 */
#include "selftest/SelfTestReadBack.h"

#include "mailbox/Mailbox.h"
#include "selftest/ReceivedMail.h"

#include <QDeadlineTimer>
#include <QThread>

namespace {

QByteArray bare(const QByteArray &messageId)
{
    QByteArray id = messageId.trimmed();
    // Strips only a matching pair: "<abc@x>" becomes "abc@x", while "<abc@x" stays as it is. The
    // parsed Message-ID carries no brackets, so both spellings of the argument compare equal.
    if (id.startsWith('<') && id.endsWith('>'))
        id = id.mid(1, id.size() - 2);
    return id;
}

QString unreadable(const Mailbox *mailbox)
{
    return QStringLiteral("Das Postfach ist nicht lesbar: %1")
        .arg(mailbox ? mailbox->errorText() : QStringLiteral("kein Postfach eingetragen"));
}

} // namespace

SelfTestReadBack::SelfTestReadBack(MailboxOpener openMailbox, int timeLimitSeconds, int pauseMs)
    : m_openMailbox(std::move(openMailbox)), m_timeLimitSeconds(timeLimitSeconds), m_pauseMs(pauseMs)
{}

bool SelfTestReadBack::noteExistingMessages(QString &error)
{
    const std::unique_ptr<Mailbox> mailbox = m_openMailbox();
    if (!mailbox || !mailbox->open()) {
        error = unreadable(mailbox.get());
        return false;
    }
    const QList<QByteArray> keys = mailbox->messageKeys();
    // An empty key list counts as a failure only when the mailbox also reports error text; an
    // empty mailbox without error text is a valid start.
    if (keys.isEmpty() && !mailbox->errorText().isEmpty()) {
        error = unreadable(mailbox.get());
        return false;
    }
    for (const QByteArray &key : keys)
        m_seen.insert(key);
    return true;
}

SelfTestReadBack::Try SelfTestReadBack::look(const QByteArray &messageId, Outcome &outcome)
{
    const std::unique_ptr<Mailbox> mailbox = m_openMailbox();
    if (!mailbox || !mailbox->open()) {
        outcome.error = unreadable(mailbox.get());
        return Try::Failed;
    }
    const QList<QByteArray> keys = mailbox->messageKeys();
    if (keys.isEmpty() && !mailbox->errorText().isEmpty()) {
        outcome.error = unreadable(mailbox.get());
        return Try::Failed;
    }
    // The newest first: the test mail has only just been sent.
    for (auto key = keys.crbegin(); key != keys.crend(); ++key) {
        if (m_seen.contains(*key))
            continue;
        QByteArray message;
        if (!mailbox->fetch(*key, message)) {
            outcome.error = unreadable(mailbox.get());
            return Try::Failed;
        }
        // Marked seen whether or not it matches, so later tries skip it.
        m_seen.insert(*key);
        if (ReceivedMail(message).messageId() == messageId) {
            outcome.message = message;
            return Try::Found;
        }
    }
    return Try::NotYet;
}

SelfTestReadBack::Outcome SelfTestReadBack::find(const QByteArray &messageId)
{
    // The limit is turned into milliseconds in 64 bits, e.g. 30 seconds gives 30000.
    const QDeadlineTimer deadline(qint64(m_timeLimitSeconds) * 1000);
    Outcome outcome;
    for (;;) {
        switch (look(bare(messageId), outcome)) {
        case Try::Found:
        case Try::Failed:
            return outcome;
        case Try::NotYet:
            break;
        }
        if (deadline.hasExpired())
            break;
        // A worker thread's wait for the mail to arrive; the window's thread never sleeps here.
        QThread::msleep(ulong(std::min<qint64>(m_pauseMs, deadline.remainingTime())));
    }
    outcome.error =
        QStringLiteral("Die Testmail ist nach %1 Sekunden nicht im Postfach angekommen.").arg(m_timeLimitSeconds);
    return outcome;
}
