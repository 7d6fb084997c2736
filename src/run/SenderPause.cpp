#include "run/SenderPause.h"

#include "mail/SmtpReply.h"

#include <QRegularExpression>

SenderPause::Verdict SenderPause::judge(const QString &reply, SmtpStep step)
{
    const QString code = reply.left(3);
    if (reply.isEmpty() || step == SmtpStep::RcptToReply || step == SmtpStep::Idle) {
        m_inARow = 0;
    } else if (step == m_step && code == m_code) {
        ++m_inARow;
    } else {
        m_step = step;
        m_code = code;
        m_inARow = 1;
    }
    if (reply.isEmpty())
        return Verdict::Recipient;
    if (code == QLatin1String("421"))
        return Verdict::SlowDown;
    if (step == SmtpStep::MailFromReply || SmtpReply{reply.toUtf8()}.refusesSender() || m_inARow >= kRefusalsInARow)
        return Verdict::Pause;
    return Verdict::Recipient;
}

void SenderPause::onSuccess()
{
    m_inARow = 0;
    m_pausesWithoutSuccess = 0;
}

qint64 SenderPause::untilMs(const QString &reply, RateWindow &handovers, qint64 nowMs)
{
    static const QRegularExpression day(QStringLiteral("\\b(daily|day|24 ?h|24 hours|täglich|tag)\\b"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression hour(QStringLiteral("\\b(hourly|hour|stündlich|stunde)\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression minute(QStringLiteral("\\b(minute|per min)\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    qint64 window = 0;
    if (day.match(reply).hasMatch())
        window = RateWindow::kDayMs;
    else if (hour.match(reply).hasMatch())
        window = RateWindow::kHourMs;
    else if (minute.match(reply).hasMatch())
        window = RateWindow::kMinuteMs;
    if (window > 0) {
        const qint64 end = handovers.windowEndsAt(window, nowMs);
        if (end > nowMs)
            return end;
    }
    return nowMs + (m_pausesWithoutSuccess++ == 0 ? kFirstPauseMs : kLaterPauseMs);
}
