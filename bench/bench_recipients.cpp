// Reading tables against their limits, then recipient list operations at 10,000 and 100,000
// entries, bare and with three fields. Linear
// work grows about tenfold from one size to the next, a sort a little more; a quadratic one
// would grow a hundredfold.
#include "address/RecipientFile.h"
#include "address/frmClipboard.h"
#include "mailing/RecipientPage.h"
#include "mailing/clsBubbleSort.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "ui/modListbox.h"

#include "TestEnvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>

namespace {

QStringList addresses(int count, quint32 seed)
{
    QRandomGenerator random(seed);
    QStringList result;
    result.reserve(count);
    for (int i = 0; i < count; ++i) {
        // About one in five repeats an earlier address, some with other case.
        const int number = random.bounded(count - count / 5);
        QString address = QStringLiteral("empfaenger%1@firma%2.de").arg(number).arg(number % 97);
        if (random.bounded(3) == 0)
            address = address.toUpper();
        result.append(address);
    }
    return result;
}

// Pasted mail text: about 100 characters around each address, with line breaks and markup.
QString pastedText(const QStringList &entries)
{
    QString text;
    text.reserve(entries.size() * 110);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (i % 3 == 0)
            text += QStringLiteral("Sehr geehrte Damen und Herren, bitte schreiben Sie an ") + entries[i] +
                    QStringLiteral(". Vielen Dank\r\n");
        else if (i % 3 == 1)
            text += QStringLiteral("<a href=\"mailto:") + entries[i] + QStringLiteral("\">") + entries[i] +
                    QStringLiteral("</a> und @Team ohne Punkt\n");
        else
            text +=
                QStringLiteral("From: \"Vorname Nachname\" <") + entries[i] + QStringLiteral(">, weitere Zeile\r\n");
    }
    return text;
}

// "E-Mail;Anrede;Vorname;Nachname" with a row for each address, a few names quoted.
QByteArray memberTable(const QStringList &entries)
{
    QString text = QStringLiteral("E-Mail;Anrede;Vorname;Nachname\r\n");
    text.reserve(entries.size() * 60);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        text += entries[i] + (i % 2 ? QStringLiteral(";Herr;") : QStringLiteral(";Frau;"));
        text += i % 50 == 0 ? QStringLiteral("\"Anna; Maria\"") : QStringLiteral("Vorname%1").arg(i);
        text += QStringLiteral(";M\u00fcller-%1\r\n").arg(i % 1000);
    }
    return text.toUtf8();
}

// "E-Mail;Anrede;Vorname;Nachname;Ort", a few cells quoted over two lines as spreadsheets
// write an address with a second line.
QByteArray fourFieldTable(int rows)
{
    QString text = QStringLiteral("E-Mail;Anrede;Vorname;Nachname;Ort\r\n");
    text.reserve(rows * 60);
    for (int i = 0; i < rows; ++i) {
        text += QStringLiteral("mitglied%1@verein%2.de;%3;Vorname%1;").arg(i).arg(i % 89).arg(i % 2 ? "Herr" : "Frau");
        text += i % 40 == 0 ? QStringLiteral("\"M\u00fcller\r\nHinterhaus\"") : QStringLiteral("Nachname%1").arg(i);
        text += QStringLiteral(";Ort %1\r\n").arg(i % 500);
    }
    return platform::toWindows1252(text);
}

// One line of about `bytes` bytes: an address and then cells of 14 bytes each.
QByteArray singleLine(int bytes)
{
    QByteArray line("eine@adresse.de");
    line.reserve(bytes + 16);
    for (int i = 0; line.size() < bytes; ++i)
        line += ";Wert" + QByteArray::number(100000000 + i);
    return line + "\r\n";
}

double cpuSecondsNow()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The median CPU time of five reads of the file into the list box of a fresh recipient page,
// as the window reads it.
double medianReadCpuSeconds(const QString &path, int expectedEntries, qsizetype expectedFields)
{
    QList<double> seconds;
    for (int round = 0; round < 5; ++round) {
        RecipientPage page;
        const double start = cpuSecondsNow();
        if (!recipients::ReadRecipientFile(page.lstEmpfaenger(), path))
            qFatal("cannot read %s", qPrintable(path));
        seconds.append(cpuSecondsNow() - start);
        if (page.lstEmpfaenger()->count() != expectedEntries ||
            recipients::fieldLayout(page.lstEmpfaenger()).names.size() != expectedFields)
            qFatal("%s read wrongly", qPrintable(path));
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

void writeBenchFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Reading tables: a file of 50,000 members with four fields within 1 s of CPU, one line of
// 1 MB within 0.5 s; half the size takes about half the time. False when a limit is passed.
bool readTablesWithinLimits(const QTemporaryDir &folder)
{
    struct Case {
        const char *name;
        QByteArray half;
        QByteArray full;
        int halfEntries;
        int fullEntries;
        double limit;
    };
    const QList<Case> cases{
        {"50,000 rows, four fields", fourFieldTable(25000), fourFieldTable(50000), 25000, 50000, 1.0},
        {"one line of 1 MB", singleLine(500000), singleLine(1000000), 1, 1, 0.5},
    };
    bool within = true;
    std::printf("%-40s %12s %12s %8s %8s\n", "read as the window does (CPU, median of 5)", "half s", "full s", "growth",
                "limit s");
    for (const Case &c : cases) {
        const QString halfPath = folder.filePath(QStringLiteral("halb.csv"));
        const QString fullPath = folder.filePath(QStringLiteral("ganz.csv"));
        writeBenchFile(halfPath, c.half);
        writeBenchFile(fullPath, c.full);
        const auto fields = [](const QByteArray &bytes) { return bytes.left(bytes.indexOf('\n')).count(';'); };
        const double half = medianReadCpuSeconds(halfPath, c.halfEntries, fields(c.half));
        const double full = medianReadCpuSeconds(fullPath, c.fullEntries, fields(c.full));
        std::printf("%-40s %12.3f %12.3f %7.1fx %8.1f%s\n", c.name, half, full, full / half, c.limit,
                    full < c.limit ? "" : "  ZU LANGSAM");
        within = within && full < c.limit;
    }
    return within;
}

double millisecondsOf(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

void fillList(QListWidget &list, const QStringList &entries)
{
    list.clear();
    list.addItems(entries);
}

} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment environment; // private settings store and data folder
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Every address in the inputs is valid; a box would be a fault of the benchmark.
    platform::setMessageBoxHandler([](const platform::BoxRequest &request) {
        std::fprintf(stderr, "unexpected box: %s\n", qPrintable(request.text));
        std::exit(1);
        return platform::BoxAnswer::Ok;
    });
    QTemporaryDir folder;
    const bool tablesWithinLimits = readTablesWithinLimits(folder);
    std::map<QString, std::map<int, double>> figures;
    const QList<int> sizes{10000, 100000};

    for (int size : sizes) {
        const QStringList entries = addresses(size, 42);
        QListWidget list;

        fillList(list, entries);
        figures["remove duplicates (lower case, then RemoveDuplicateItems)"][size] = millisecondsOf([&] {
            modListbox::ConvertListCase(&list, false);
            modListbox::RemoveDuplicateItems(&list);
        });

        QStringList array = entries;
        figures["sort A-Z (clsBubbleSort)"][size] = millisecondsOf([&] {
            clsBubbleSort sorter;
            sorter.SortStringArray(array, 0, array.size() - 1);
        });

        const QString path = folder.filePath(QStringLiteral("liste%1.adr").arg(size));
        fillList(list, entries);
        figures["save (WriteRecipientFile)"][size] =
            millisecondsOf([&] { recipients::WriteRecipientFile(&list, path); });
        list.clear();
        figures["read (ReadRecipientFile)"][size] = millisecondsOf([&] { recipients::ReadRecipientFile(&list, path); });
        if (list.count() != size)
            qFatal("read %d of %d entries", list.count(), size);

        // As a spreadsheet exports it: UTF-8 with a byte-order mark, every tenth address at an
        // umlaut domain, which the check judges in its ASCII form.
        QStringList international = entries;
        for (qsizetype i = 0; i < international.size(); i += 10)
            international[i].replace(QStringLiteral("@firma"), QStringLiteral("@müller-bau"), Qt::CaseInsensitive);
        const QString utf8Path = folder.filePath(QStringLiteral("liste%1-utf8.txt").arg(size));
        QFile utf8File(utf8Path);
        if (!utf8File.open(QIODevice::WriteOnly) ||
            utf8File.write("\xEF\xBB\xBF" + international.join(QStringLiteral("\r\n")).toUtf8()) < 0)
            qFatal("cannot write %s", qPrintable(utf8Path));
        utf8File.close();
        list.clear();
        figures["read UTF-8, umlaut domains (ReadRecipientFile)"][size] =
            millisecondsOf([&] { recipients::ReadRecipientFile(&list, utf8Path); });
        if (list.count() != size || list.item(0)->text() != international[0])
            qFatal("UTF-8 file read wrongly");

        // A club's export with three fields, sorted and cleaned through the list page.
        const QString fieldsPath = folder.filePath(QStringLiteral("mitglieder%1.txt").arg(size));
        QFile fieldsFile(fieldsPath);
        if (!fieldsFile.open(QIODevice::WriteOnly) || fieldsFile.write(memberTable(entries)) < 0)
            qFatal("cannot write %s", qPrintable(fieldsPath));
        fieldsFile.close();
        RecipientPage page;
        QListWidget *members = page.lstEmpfaenger();
        figures["read with three fields (ReadRecipientFile)"][size] =
            millisecondsOf([&] { recipients::ReadRecipientFile(members, fieldsPath); });
        if (members->count() != size || page.fieldNames().size() != 3)
            qFatal("table read wrongly");
        figures["sort A-Z with three fields (cmdSortAZ)"][size] = millisecondsOf([&] { page.cmdSortAZ()->click(); });
        figures["remove duplicates with three fields (as above)"][size] = millisecondsOf([&] {
            modListbox::ConvertListCase(members, false);
            modListbox::RemoveDuplicateItems(members);
        });
        if (page.fieldValues().value(members->count() - 1).join(QString()).isEmpty())
            qFatal("fields lost");
        const QString savedPath = folder.filePath(QStringLiteral("gespeichert%1.txt").arg(size));
        figures["save with three fields (WriteRecipientFile)"][size] =
            millisecondsOf([&] { recipients::WriteRecipientFile(members, savedPath); });
        fillList(*members, entries);
        figures["sort A-Z without fields (cmdSortAZ)"][size] = millisecondsOf([&] { page.cmdSortAZ()->click(); });

        const QString text = pastedText(entries);
        QGuiApplication::clipboard()->setText(text);
        QListWidget target;
        auto *dialog = new frmClipboard(&target, nullptr);
        dialog->takeClipboardAndShow();
        auto *find = dialog->findChild<QPushButton *>(QStringLiteral("cmdHolen"));
        auto *found = dialog->findChild<QListWidget *>(QStringLiteral("lstAdressen"));
        std::printf("pasted text for %d addresses: %.1f MB\n", size, double(text.size()) / 1e6);
        figures["extract addresses from pasted text (frmClipboard)"][size] = millisecondsOf([&] { find->click(); });
        if (found->count() == 0)
            qFatal("nothing found");
        delete dialog;
    }

    std::printf("%-62s %12s %12s %8s\n", "operation", "10,000 ms", "100,000 ms", "growth");
    for (const auto &[name, bySize] : figures) {
        const double small = bySize.at(sizes[0]);
        const double large = bySize.at(sizes[1]);
        std::printf("%-62s %12.1f %12.1f %7.1fx\n", qPrintable(name), small, large, large / small);
    }
    return tablesWithinLimits ? 0 : 1;
}
