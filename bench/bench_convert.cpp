// Times HtmlToText against html2text and TextFileToPdf against enscript | ps2pdf on the
// same files in the same run, at three sizes, to show the ratio to the peer and that the
// time grows linearly with the input.
//
//   bench_convert [html megabytes at 4x, default 20] [text megabytes at 4x, default 5]
#include "convert/modHTML2Text.h"
#include "convert/modPDF.h"
#include "platform/CodePage.h"

#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

namespace {

// Our converters take the best of this many runs; each peer runs once.
constexpr int kRuns = 3;

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Best of a few runs, in seconds.
double bestOf(int runs, const std::function<void()> &work)
{
    // No real run takes 1e9 seconds, so the first run always replaces this start value.
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

void runPeer(const QString &script, const QStringList &files)
{
    QProcess process;
    // The peer's error output reaches the console, so a failing tool shows why, while its standard
    // output stays with QProcess.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // With bash -c, the word "peer" becomes $0 and the files become $1 and $2 inside the script.
    // pipefail makes a pipe fail when any stage fails, so an enscript failure is not hidden behind
    // ps2pdf's exit code.
    process.start(QStringLiteral("/bin/bash"), QStringList{QStringLiteral("-o"), QStringLiteral("pipefail"),
                                                           QStringLiteral("-c"), script, QStringLiteral("peer")} +
                                                   files);
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        qFatal("peer failed: %s", qPrintable(script));
}

void requireTool(const char *tool, const char *package)
{
    // Stops before anything is timed when the peer is not found on PATH, naming the package that
    // holds it.
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
        qFatal("%s is missing (Debian package %s)", tool, package);
}

QByteArray newsletterHtml(qsizetype size)
{
    QByteArray html = "<html><head><title>Newsletter</title><style>p { margin: 0 }</style></head>\r\n"
                      "<body bgcolor=\"#ffffff\">\r\n";
    // Whole articles are appended until the size is reached, so the result passes the size by up
    // to one article plus the closing tags.
    for (int i = 0; html.size() < size; ++i) {
        html += "<h2>Artikel " + QByteArray::number(i) +
                "</h2>\r\n<p>Liebe Leserin, lieber Leser,<br>\r\n  hier sind die Neuigkeiten der Woche: "
                "Sch&ouml;ne Gr&uuml;&szlig;e aus K&ouml;ln &amp; Umgebung &ndash; mit &quot;Zitaten&quot;.\r\n"
                "<p>Mehr dazu <a href=\"http://www.example.com/artikel/" +
                QByteArray::number(i) +
                "\">auf unserer Seite</a> oder schreiben Sie an "
                "<a href=\"mailto:redaktion@example.com\">redaktion@example.com</a>.</p>\r\n"
                "<table><tr><td>Preis</td><td>12,50&nbsp;&euro;</td></tr></table>\r\n"
                "<ul><li>Punkt eins<li>Punkt zwei &lt;wichtig&gt;<li>Punkt drei</ul>\r\n"
                "<blockquote>Ein Zitat<br>in zwei Zeilen</blockquote><img src=\"bild.png\" alt=\"Bild\">\r\n"
                "<div>Ende des Artikels</div><hr>\r\n";
    }
    return html + "</body></html>\r\n";
}

QByteArray letterText(qsizetype size)
{
    // Lines end in CR LF, and every tenth one is the 140-character longLine (three 45-character
    // pieces and "Ende."), which the PDF converter has to wrap.
    const QByteArray line = "Sehr geehrte Damen und Herren, hier folgt eine Zeile (mit Klammern) \\ x";
    const QByteArray longLine = QByteArray("Eine lange Zeile, die umbrochen werden muss; ").repeated(3) + "Ende.";
    QByteArray text;
    for (int i = 0; text.size() < size; ++i)
        text += (i % 10 == 9 ? longLine : line) + "\r\n";
    return text;
}

void printRow(const char *what, qsizetype bytes, double ours, double peer, double oursAtFirst, qsizetype firstBytes)
{
    const double megabytes = bytes / 1e6;
    // Time per byte at this size divided by time per byte at 1x, where about 1 means linear.
    // Example: 1x is 5 MB in 0.50 s and 4x is 20 MB in 2.20 s, giving (2.20 / 0.50) / 4 = 1.10.
    const double growth = (ours / oursAtFirst) / (double(bytes) / double(firstBytes));
    std::printf("%-12s %6.2f MB  ours %8.3f s (%6.1f MB/s)  peer %8.3f s  ratio %6.1f  time per byte vs 1x %.2f\n",
                what, megabytes, ours, megabytes / ours, peer, peer / ours, growth);
}

void benchHtml(const QTemporaryDir &dir, qsizetype largest)
{
    requireTool("html2text", "html2text");
    std::printf("HtmlToText against html2text (ratio = peer time / our time; >= 1 means faster)\n");
    double first = 0;
    qsizetype firstBytes = 0;
    for (int factor : {1, 2, 4}) {
        // largest is the 4x size, so the factors give a quarter, a half and all of it. With the
        // default 20 MB that is 5, 10 and 20 MB, each a little over, as newsletterHtml rounds up
        // to whole articles.
        const QByteArray html = newsletterHtml(largest * factor / 4);
        const QString input = dir.filePath(QStringLiteral("news%1.html").arg(factor));
        const QString output = dir.filePath(QStringLiteral("news%1.txt").arg(factor));
        writeFile(input, html);
        // Read, decode, convert and write, as the peer does.
        const double ours = bestOf(kRuns, [&] {
            QFile file(input);
            if (!file.open(QIODevice::ReadOnly))
                qFatal("cannot read %s", qPrintable(input));
            const QString text = modHTML2Text::HtmlToText(platform::fromWindows1252(file.readAll()), QString());
            writeFile(output, platform::toWindows1252(text));
        });
        const double peer = bestOf(1, [&] {
            // The peer writes to a .peer file beside ours, so neither side reads or replaces the
            // other's output.
            runPeer(QStringLiteral("html2text -nobs -o \"$2\" \"$1\""), {input, output + QStringLiteral(".peer")});
        });
        // The 1x row becomes the reference for the later rows, so its own growth prints as 1.00.
        if (factor == 1) {
            first = ours;
            firstBytes = html.size();
        }
        printRow("html", html.size(), ours, peer, first, firstBytes);
    }
}

void benchPdf(const QTemporaryDir &dir, qsizetype largest)
{
    requireTool("enscript", "enscript");
    requireTool("ps2pdf", "ghostscript");
    std::printf("TextFileToPdf against enscript | ps2pdf (ratio = peer time / our time; >= 1 means faster)\n");
    double first = 0;
    qsizetype firstBytes = 0;
    for (int factor : {1, 2, 4}) {
        const QByteArray text = letterText(largest * factor / 4);
        const QString input = dir.filePath(QStringLiteral("letter%1.txt").arg(factor));
        const QString output = dir.filePath(QStringLiteral("letter%1.pdf").arg(factor));
        writeFile(input, text);
        const double ours = bestOf(kRuns, [&] {
            modPDF::TextFileToPdf(input, output, QStringLiteral("Bench"), QStringLiteral("Brevanto"), QString(),
                                  QStringLiteral("Betreff"), QStringLiteral("Betreff"), QStringLiteral("Courier"), 10,
                                  0, 595, 842);
        });
        // Checked after the timed runs, so a fast run that left no PDF stops the benchmark instead
        // of printing a ratio.
        if (!modPDF::FileExists(output))
            qFatal("no PDF was written for %s", qPrintable(input));
        const double peer = bestOf(1, [&] {
            runPeer(QStringLiteral("enscript -q -p - \"$1\" | ps2pdf - \"$2\""),
                    {input, output + QStringLiteral(".peer")});
        });
        if (factor == 1) {
            first = ours;
            firstBytes = text.size();
        }
        printRow("pdf", text.size(), ours, peer, first, firstBytes);
    }
}

// Inputs that would make a converter copying or rescanning the rest quadratic.
void benchHostileHtml(qsizetype largest)
{
    std::printf("HtmlToText on hostile input (ours only)\n");
    const std::pair<const char *, QByteArray> patterns[] = {
        {"lone <", QByteArray("a <")},
        {"lone &", QByteArray("a &")},
        {"links+blanks", QByteArray("<a href=x>x</a>     <i>   ")},
        {"open pre", QByteArray("<pre>x")},
    };
    for (const auto &[name, unit] : patterns) {
        double first = 0;
        qsizetype firstBytes = 0;
        for (int factor : {1, 2, 4}) {
            // Each pattern is repeated whole, giving the largest multiple of the unit not above
            // the target. With the default 20 MB, largest is 4,000,000, and at 1x "a <" is
            // repeated 1,000,000 / 3 = 333,333 times, 999,999 bytes.
            const QString html = QString::fromLatin1(unit.repeated(largest * factor / 4 / unit.size()));
            // Only the conversion is timed: the result is dropped and nothing is read from or
            // written to disk.
            const double ours = bestOf(kRuns, [&] { modHTML2Text::HtmlToText(html, QString()); });
            if (factor == 1) {
                first = ours;
                firstBytes = html.size();
            }
            const double megabytes = html.size() / 1e6;
            std::printf("%-12s %6.2f MB  ours %8.3f s (%6.1f MB/s)  time per byte vs 1x %.2f\n", name, megabytes, ours,
                        megabytes / ours, (ours / first) / (double(html.size()) / double(firstBytes)));
        }
    }
}

} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment environment; // private settings store and data folder
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // The arguments give the 4x sizes in megabytes of 10^6 bytes; an argument that is not a number
    // reads as 0.
    const double htmlMegabytes = arguments.value(1, QStringLiteral("20")).toDouble();
    const double textMegabytes = arguments.value(2, QStringLiteral("5")).toDouble();
    QTemporaryDir dir;
    // Both file benches write their inputs and outputs into this folder, which is removed when dir
    // goes out of scope.
    if (!dir.isValid())
        qFatal("no temporary folder");
    benchHtml(dir, qsizetype(htmlMegabytes * 1e6));
    // The hostile patterns use a fifth of the HTML size and need no folder, since they are
    // converted in memory.
    benchHostileHtml(qsizetype(htmlMegabytes * 1e6 / 5));
    benchPdf(dir, qsizetype(textMegabytes * 1e6));
    return 0;
}
