// Composes a message with a 200 MB attachment into a sink that only counts, and shows that the
// attachment is streamed: peak memory may grow by less than 64 MB over composing without it.
// Then composes 10,000 HTML newsletters with their text part, identical ones and personal ones
// (three fields in the HTML, so every mail has its own HTML and its own text part): the
// personal ones must compose at no less than 90 % of the identical ones' rate.
#include "BenchFile.h"
#include "mail/clsSendMail.h"

#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kMegabytes = 200;
constexpr double kAllowedGrowthMB = 64;

qint64 compose(const QString &attachment, int encodeType)
{
    clsSendMail session;
    session.setEncodeType(encodeType);
    session.setFrom(QStringLiteral("absender@example.de"));
    session.setRecipient(QStringLiteral("empfaenger@example.de"));
    session.setSubject(QStringLiteral("Rundschreiben"));
    session.setMessage(QStringLiteral("Liebe Mitglieder,\r\nanbei die Unterlagen.\r\n").repeated(100));
    session.setAttachment(attachment);
    bench::CountingSink sink;
    if (!session.WriteMessage(sink))
        qFatal("the composition failed");
    return sink.total;
}

constexpr int kMails = 10000;
constexpr double kRequiredPersonalRatio = 0.90;

// A newsletter of about 6 KB: headings, paragraphs, a list, links, entities and a table.
QString newsletterTemplate()
{
    QString html = QStringLiteral("<html><head><title>Rundbrief</title><style>p{margin:0}</style></head><body>\n"
                                  "<h1>Rundbrief des Vereins</h1>\n<p>{{Anrede}} {{Vorname}} {{Nachname}},</p>\n");
    for (int i = 1; i <= 8; ++i)
        html += QStringLiteral("<h2>Thema %1</h2>\n<p>Hier steht ein l&auml;ngerer Absatz &uuml;ber das Thema %1, "
                               "mit <b>hervorgehobenen</b> W&ouml;rtern und einem <a href=\"https://verein.example/"
                               "thema/%1\">Link zur Seite</a>. Gr&uuml;&szlig;e gehen an alle, die mitgeholfen "
                               "haben.</p>\n<ul><li>Punkt eins<li>Punkt zwei<li>Punkt drei</ul>\n")
                    .arg(i);
    html += QStringLiteral("<table><tr><td>Termin</td><td>Ort</td></tr><tr><td>4. Juli</td><td>Vereinsheim</td>"
                           "</tr></table>\n<p>Viele Gr&uuml;&szlig;e<br>Der Vorstand</p>\n</body></html>");
    return html;
}

void prepareNewsletter(clsSendMail &session)
{
    session.setFrom(QStringLiteral("vorstand@verein.example"));
    session.setFromDisplayName(QStringLiteral("Turnverein Musterstadt"));
    session.setSubject(QStringLiteral("Rundbrief Juli"));
    session.setAsHTML(true);
    session.setListUnsubscribe(QStringLiteral("https://verein.example/abmelden abmelden@verein.example"));
}

enum class Mails {
    Identical,       // the message assigned once, as a run without fields does
    IdenticalEach,   // the same message assigned again for every mail
    Personal,        // every mail with its own HTML, as a personalised run does
};

// Mails per second, once.
double newsletterRateOnce(Mails mails, bool textPart, qint64 *bytes)
{
    clsSendMail session;
    prepareNewsletter(session);
    session.setHtmlTextPart(textPart);
    const QString html = newsletterTemplate();
    QString fixed = html;
    fixed.replace(QLatin1String("{{Anrede}}"), QLatin1String("Liebe Mitglieder"))
        .replace(QLatin1String("{{Vorname}} {{Nachname}}"), QString());
    session.setMessage(fixed);
    bench::CountingSink sink;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kMails; ++i) {
        session.setRecipient(QStringLiteral("mitglied%1@verein.example").arg(i));
        if (mails == Mails::IdenticalEach) {
            session.setMessage(fixed);
        } else if (mails == Mails::Personal) {
            QString own = html;
            own.replace(QLatin1String("{{Anrede}}"), i % 2 ? QLatin1String("Lieber") : QLatin1String("Liebe"))
                .replace(QLatin1String("{{Vorname}}"), QStringLiteral("Vorname%1").arg(i))
                .replace(QLatin1String("{{Nachname}}"), QStringLiteral("Müller-%1").arg(i));
            session.setMessage(own);
        }
        if (!session.WriteMessage(sink))
            qFatal("the composition failed");
    }
    *bytes = sink.total;
    return kMails / (timer.nsecsElapsed() / 1e9);
}

// The best of three: other work on the machine only ever slows a round down.
double newsletterRate(Mails mails, bool textPart, qint64 *bytes)
{
    double best = 0;
    for (int round = 0; round < 3; ++round)
        best = std::max(best, newsletterRateOnce(mails, textPart, bytes));
    return best;
}

} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment environment; // private settings store and data folder
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("attachment.bin"));
    bench::writeRandomFile(path, kMegabytes);

    compose(QString(), 0);
    const double withoutAttachment = bench::peakMemoryMB();
    bool ok = true;
    for (const auto &[encodeType, name] : {std::pair{0, "MIME/base64"}, std::pair{1, "UUencode"}}) {
        QElapsedTimer timer;
        timer.start();
        const qint64 bytes = compose(path, encodeType);
        const double seconds = timer.nsecsElapsed() / 1e9;
        const double growth = bench::peakMemoryMB() - withoutAttachment;
        ok = ok && growth < kAllowedGrowthMB;
        std::printf("%s: %d MB attachment composed in %.2f s = %.0f MB/s of attachment (%.0f MB written); "
                    "peak memory %.1f MB, %.1f MB above the message without attachment (limit %.0f MB)\n",
                    name, kMegabytes, seconds, kMegabytes / seconds, bytes / 1048576.0, bench::peakMemoryMB(), growth,
                    kAllowedGrowthMB);
    }

    qint64 bytes = 0;
    newsletterRate(Mails::Personal, true, &bytes); // warms the caches of the first run
    const double withoutTextPart = newsletterRate(Mails::Identical, false, &bytes);
    const double identical = newsletterRate(Mails::Identical, true, &bytes);
    std::printf("HTML newsletter, %d mails of %.1f KB: identical %.0f mails/s with text part, %.0f mails/s "
                "without\n",
                kMails, bytes / 1024.0 / kMails, identical, withoutTextPart);
    const double identicalEach = newsletterRate(Mails::IdenticalEach, true, &bytes);
    const double personalWithout = newsletterRate(Mails::Personal, false, &bytes);
    const double beforePersonal = bench::peakMemoryMB();
    const double personal = newsletterRate(Mails::Personal, true, &bytes);
    std::printf("HTML newsletter: identical, message assigned per mail: %.0f mails/s; personal without text "
                "part: %.0f mails/s (%.0f %% of identical)\n",
                identicalEach, personalWithout, personalWithout / identical * 100);
    const double ratio = personal / identical;
    ok = ok && ratio >= kRequiredPersonalRatio;
    std::printf("HTML newsletter: personal with text part %.0f mails/s = %.0f %% of identical (required %.0f %%), "
                "%.0f %% of identical assigned per mail; peak memory %.1f MB, %.1f MB more after %d personal "
                "mails\n",
                personal, ratio * 100, kRequiredPersonalRatio * 100, personal / identicalEach * 100,
                bench::peakMemoryMB(), bench::peakMemoryMB() - beforePersonal, kMails);
    return ok ? 0 : 1;
}
