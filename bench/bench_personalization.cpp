// Serial mail: composes 10,000 personalised HTML mails (three fields, with the text part)
// and 10,000 identical ones in one run, the way the run engine hands them to the session.
// The personalised rate must reach 90 % of the identical one, and peak memory may not grow
// with the number of mails beyond the list itself.
#include "BenchFile.h"
#include "mail/clsSendMail.h"
#include "run/Personalization.h"

#include "TestEnvironment.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kMails = 10000;
constexpr int kRounds = 3;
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

clsSendMail *newSession(const RunDescription &d)
{
    auto *session = new clsSendMail;
    session->setFrom(QStringLiteral("vorstand@verein.example"));
    session->setFromDisplayName(QStringLiteral("Vorstand"));
    session->setAsHTML(true);
    session->setSubject(d.subject);
    session->setMessage(d.message);
    return session;
}

// Composes one mail per recipient, handed to the session as the run engine hands a single
// mail over; `personal` fills in each recipient's fields, otherwise every mail is the same.
double composeAll(const RunDescription &d, bool personal, qint64 *bytes)
{
    clsSendMail *session = newSession(d);
    const Personalization personalization(d);
    const QString identical =
        personalization.messageTemplate().text(personalization.mailFor(d.recipients[0], d.fieldValues[0]).messageGaps);
    session->setMessage(identical);
    bench::CountingSink sink;
    const double start = bench::threadCpuSeconds();
    for (int i = 0; i < d.recipients.size(); ++i) {
        session->setRecipient(d.recipients[i].trimmed());
        session->setBccRecipient(QString());
        if (personal) {
            Personalization::Mail mail = personalization.mailFor(d.recipients[i], d.fieldValues[i]);
            session->setRecipientDisplayName(mail.displayName);
            session->setSubject(personalization.subjectTemplate(), mail.subjectGaps);
            session->setMessage(personalization.messageTemplate(), mail.messageGaps, personalization.textPartTemplate(),
                                mail.textPartGaps);
        } else {
            // As the run engine hands over a mail without placeholders.
            session->setRecipientDisplayName(d.recipients[i].trimmed());
            session->setSubject(d.subject.trimmed());
        }
        if (!session->WriteMessage(sink))
            qFatal("the composition failed");
    }
    const double seconds = bench::threadCpuSeconds() - start;
    delete session;
    *bytes = sink.total;
    return d.recipients.size() / seconds;
}

} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment environment; // private settings store and data folder
    QCoreApplication app(argc, argv);
    const RunDescription small = describe(kMails / 10);
    const RunDescription list = describe(kMails);
    qint64 bytes = 0;
    // A first pass warms up both ways and sets the memory baseline with the list in place.
    composeAll(small, true, &bytes);
    composeAll(small, false, &bytes);
    const double baseline = bench::peakMemoryMB();

    qint64 identicalBytes = 0;
    qint64 personalBytes = 0;
    // The best of a few alternating rounds each.
    double identical = 0;
    double personal = 0;
    for (int round = 0; round < kRounds; ++round) {
        identical = std::max(identical, composeAll(list, false, &identicalBytes));
        personal = std::max(personal, composeAll(list, true, &personalBytes));
    }
    const double growth = bench::peakMemoryMB() - baseline;
    const double ratio = personal / identical;
    std::printf("best of %d rounds, thread CPU time\n", kRounds);
    std::printf("%d identical HTML mails: %.0f mails/s (%.1f MB composed)\n", kMails, identical,
                identicalBytes / 1048576.0);
    std::printf("%d personalised HTML mails (3 fields): %.0f mails/s (%.1f MB composed)\n", kMails, personal,
                personalBytes / 1048576.0);
    std::printf("ratio personalised/identical: %.2f (required >= %.2f)\n", ratio, kRequiredRatio);
    std::printf("peak memory %.1f MB, %.1f MB above the first %d mails with the list in place (limit %.0f MB)\n",
                bench::peakMemoryMB(), growth, kMails / 10, kAllowedGrowthMB);
    return ratio >= kRequiredRatio && growth < kAllowedGrowthMB ? 0 : 1;
}
