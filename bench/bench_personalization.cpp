// Serial mail: composes 10,000 personalised HTML mails (three fields, with the text part)
// and 10,000 identical ones, the way the run engine hands them to the session. Both sides
// compose the same block of recipients in each round, taking turns on who goes first; the
// median of the rounds' differences per mail must stay within 5 us of CPU time, and peak
// memory may not grow with the number of mails beyond the list itself.
#include "BenchFile.h"
#include "PairedRatios.h"
#include "mail/MailComposer.h"
#include "mail/clsSendMail.h"
#include "run/Personalization.h"

#include "TestEnvironment.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kMails = 10000;
constexpr int kBlock = 250;
constexpr double kAllowedExtraMicroseconds = 5;
// Whatever one mail needs; the list itself is built before the first measurement.
constexpr double kAllowedGrowthMB = 8;

QString newsletter()
{
    QString html = QStringLiteral("<html><head><title>Rundbrief</title></head><body>\r\n"
                                  "<p>{{Anrede|Liebe Mitglieder}} {{Vorname}} {{Nachname}},</p>\r\n");
    for (int i = 0; i < 12; ++i)
        html +=
            QStringLiteral("<p>Unser Verein l&auml;dt zum <b>Sommerfest</b> am Samstag ein. Es gibt "
                           "Kuchen, Musik und <a href=\"https://verein.example/fest\">alle Einzelheiten</a>.</p>\r\n");
    return html + QStringLiteral("</body></html>\r\n");
}

RunDescription describe(int count)
{
    RunDescription d;
    d.fieldNames = {QStringLiteral("Anrede"), QStringLiteral("Vorname"), QStringLiteral("Nachname")};
    d.recipients.reserve(count);
    d.fieldValues.reserve(count);
    for (int i = 0; i < count; ++i) {
        d.recipients << QStringLiteral("mitglied%1@verein.example").arg(i);
        d.fieldValues << QStringList{i % 2 ? QStringLiteral("Lieber") : QStringLiteral("Liebe"),
                                     QStringLiteral("Vorname%1").arg(i), QStringLiteral("Müller-%1").arg(i)};
    }
    d.subject = QStringLiteral("Einladung für {{Vorname}}");
    d.message = newsletter();
    d.asHtml = true;
    return d;
}

// The mailing as the run engine prepares it once for the run. The personal side fills in each
// recipient's fields; the identical side sends the message as the personal side fills it in
// for the first recipient, so both compose mails of the same size.
PreparedMailing prepare(const RunDescription &d, const Personalization &p, bool personal)
{
    clsSendMail session;
    session.setFrom(QStringLiteral("vorstand@verein.example"));
    session.setFromDisplayName(QStringLiteral("Vorstand"));
    session.setAsHTML(true);
    session.setSubject(d.subject.trimmed());
    session.setMessage(personal ? d.message
                                : p.messageTemplate().text(p.mailFor(d.recipients[0], d.fieldValues[0]).messageGaps));
    PreparedMailing mailing = session.PrepareMailing();
    if (personal) {
        mailing.subjectTemplate = p.subjectTemplate();
        mailing.messageTemplate = p.messageTemplate();
        mailing.textPartTemplate = p.textPartTemplate();
    }
    return mailing;
}

// One side of the run, composing one mail per recipient from the prepared mailing as the run
// engine hands a single mail to the session.
class Side {
public:
    Side(const RunDescription &d, bool personal)
        : m_description(d), m_personalization(d), m_personal(personal),
          m_mailing(prepare(d, m_personalization, personal))
    {}

    // Composes the mails of recipients [first, last); gives the thread CPU time per mail in us.
    double compose(int first, int last)
    {
        const RunDescription &d = m_description;
        const double start = bench::threadCpuSeconds();
        QString failure;
        for (int i = first; i < last; ++i) {
            Personalization::Mail mail;
            MailRecipient recipient;
            if (m_personal) {
                mail = m_personalization.mailFor(d.recipients[i], d.fieldValues[i]);
                recipient.to = {MailAddress::of(d.recipients[i], mail.displayName)};
                recipient.subjectGaps = mail.subjectGaps;
                recipient.messageGaps = mail.messageGaps;
                recipient.textPartGaps = mail.textPartGaps;
            } else {
                // As the run engine hands over a mail without placeholders.
                recipient.to = {MailAddress::of(d.recipients[i], d.recipients[i].trimmed())};
            }
            if (!MailComposer(m_mailing, recipient)
                     .write(
                         m_sink, [](const QString &) {}, failure))
                qFatal("the composition failed");
        }
        return (bench::threadCpuSeconds() - start) * 1e6 / (last - first);
    }

private:
    const RunDescription &m_description;
    const Personalization m_personalization;
    const bool m_personal;
    const PreparedMailing m_mailing;
    bench::CountingSink m_sink;
};

} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment environment; // private settings store and data folder
    QCoreApplication app(argc, argv);
    const RunDescription list = describe(kMails);
    Side identical(list, false);
    Side personal(list, true);
    // A first pass warms up both ways and sets the memory baseline with the list in place.
    identical.compose(0, kMails / 10);
    personal.compose(0, kMails / 10);
    const double baseline = bench::peakMemoryMB();

    // Each round both sides compose the same recipients, one after the other, the first one
    // changing from round to round, so that a drift in the machine's speed falls on both alike.
    QList<double> identicalTimes, personalTimes, differences, ratios;
    for (int first = 0; first < kMails; first += kBlock) {
        double identicalTime, personalTime;
        if (first / kBlock % 2 == 0) {
            identicalTime = identical.compose(first, first + kBlock);
            personalTime = personal.compose(first, first + kBlock);
        } else {
            personalTime = personal.compose(first, first + kBlock);
            identicalTime = identical.compose(first, first + kBlock);
        }
        identicalTimes << identicalTime;
        personalTimes << personalTime;
        differences << personalTime - identicalTime;
        ratios << personalTime / identicalTime;
    }
    const double growth = bench::peakMemoryMB() - baseline;
    const double extra = bench::quantile(differences, 0.5);
    std::printf("thread CPU time per mail, %lld rounds of %d mails for each side, alternating who goes first\n",
                qlonglong(differences.size()), kBlock);
    std::printf("identical HTML mail: median %.2f us\n", bench::quantile(identicalTimes, 0.5));
    std::printf("personalised HTML mail (3 fields): median %.2f us\n", bench::quantile(personalTimes, 0.5));
    std::printf("a personalised mail takes %.2f us more (median of the rounds; 10-90 %% of rounds %.2f to %.2f us; "
                "limit %.0f us)\n",
                extra, bench::quantile(differences, 0.1), bench::quantile(differences, 0.9), kAllowedExtraMicroseconds);
    std::printf("ratio personalised/identical: median %.2f (10-90 %% of rounds %.2f to %.2f)\n",
                bench::quantile(ratios, 0.5), bench::quantile(ratios, 0.1), bench::quantile(ratios, 0.9));
    std::printf("peak memory %.1f MB, %.1f MB above the first %d mails with the list in place (limit %.0f MB)\n",
                bench::peakMemoryMB(), growth, kMails / 10, kAllowedGrowthMB);
    return extra <= kAllowedExtraMicroseconds && growth < kAllowedGrowthMB ? 0 : 1;
}
