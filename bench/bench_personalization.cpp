// Serial mail: composes 10,000 personalised HTML mails (three fields, with the text part)
// and 10,000 identical ones in one run, taking turns, the way the run engine hands them to
// the session.
// The personalised rate must reach 90 % of the identical one, and peak memory may not grow
// with the number of mails beyond the list itself.
#include "BenchFile.h"
#include "mail/MailComposer.h"
#include "mail/clsSendMail.h"
#include "run/Personalization.h"

#include "TestEnvironment.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

constexpr int kMails = 10000;
constexpr int kBlock = 250;
constexpr double kRequiredRatio = 0.9;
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

    // Composes the mails of recipients [first, last) and adds their thread CPU time.
    void compose(int first, int last)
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
        m_seconds += bench::threadCpuSeconds() - start;
        m_mails += last - first;
    }
    void forgetTimes()
    {
        m_seconds = 0;
        m_mails = 0;
    }
    double rate() const { return m_mails / m_seconds; }

private:
    const RunDescription &m_description;
    const Personalization m_personalization;
    const bool m_personal;
    const PreparedMailing m_mailing;
    bench::CountingSink m_sink;
    double m_seconds = 0;
    qint64 m_mails = 0;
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
    identical.forgetTimes();
    personal.forgetTimes();
    const double baseline = bench::peakMemoryMB();

    // The sides take turns in blocks of mails, A-B-B-A, so that a drift in the machine's
    // speed falls on both alike.
    for (int block = 0; block < 2 * kMails / kBlock; ++block) {
        const int first = block / 2 * kBlock;
        const bool personalTurn = block % 4 == 1 || block % 4 == 2;
        (personalTurn ? personal : identical).compose(first, first + kBlock);
    }
    const double growth = bench::peakMemoryMB() - baseline;
    const double ratio = personal.rate() / identical.rate();
    std::printf("thread CPU time, the two sides taking turns in blocks of %d mails\n", kBlock);
    std::printf("%d identical HTML mails: %.0f mails/s\n", kMails, identical.rate());
    std::printf("%d personalised HTML mails (3 fields): %.0f mails/s\n", kMails, personal.rate());
    std::printf("a personalised mail takes %.0f ns more than an identical one\n",
                1e9 / personal.rate() - 1e9 / identical.rate());
    std::printf("ratio personalised/identical: %.2f (required >= %.2f)\n", ratio, kRequiredRatio);
    std::printf("peak memory %.1f MB, %.1f MB above the first %d mails with the list in place (limit %.0f MB)\n",
                bench::peakMemoryMB(), growth, kMails / 10, kAllowedGrowthMB);
    return ratio >= kRequiredRatio && growth < kAllowedGrowthMB ? 0 : 1;
}
