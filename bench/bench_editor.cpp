// Typing into a 1 MB message in the editor with undo tracking on: time per keystroke beside
// a bare text widget holding the same text (the peer, measured in the same run), the memory
// of 10,000 recorded steps, and the CPU an open editor uses while nobody types.
#include "editor/clsUndo.h"
#include "editor/frmNotepad.h"
#include "platform/HeapTuning.h"
#include "platform/PlainTextField.h"

#include "BenchFile.h"
#include "PairedRatios.h"
#include "TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>

namespace {

constexpr int kKeystrokes = 3000;
constexpr int kRounds = 10;
constexpr int kSteps = 10000;
constexpr int kIdleSeconds = 5;

// About 1 MB of message text: lines of words, CR LF between them.
QString megabyteText()
{
    const QStringList words = {QStringLiteral("Sehr"),      QStringLiteral("geehrte"),      QStringLiteral("Kundin,"),
                               QStringLiteral("wir"),       QStringLiteral("freuen"),       QStringLiteral("uns,"),
                               QStringLiteral("Ihnen"),     QStringLiteral("heute"),        QStringLiteral("unsere"),
                               QStringLiteral("Neuheiten"), QStringLiteral("vorzustellen.")};
    QString text;
    text.reserve(1 << 20);
    QString line;
    for (int i = 0; text.size() < (1 << 20); ++i) {
        line += words[i % words.size()] + u' ';
        if (line.size() > 64) {
            text += line + QStringLiteral("\r\n");
            line.clear();
        }
    }
    return text;
}

struct KeyTimes {
    double meanMs = 0;
    double p99Ms = 0;
    double maxMs = 0;
};

KeyTimes summarize(QList<double> times)
{
    std::sort(times.begin(), times.end());
    KeyTimes result;
    for (double t : times)
        result.meanMs += t / times.size();
    result.p99Ms = times.at(times.size() * 99 / 100);
    result.maxMs = times.last();
    return result;
}

// Words typed in the middle of the text, each key with the work it leaves for the event loop;
// appends each key's time in milliseconds.
void typeInto(QPlainTextEdit *edit, int keys, QList<double> &times)
{
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(edit->document()->characterCount() / 2);
    edit->setTextCursor(cursor);
    const QString typed = QStringLiteral("neues Wort ");
    QElapsedTimer timer;
    for (int i = 0; i < keys; ++i) {
        const QChar c = typed.at(i % typed.size());
        timer.start();
        if (c == u' ')
            QTest::keyClick(edit, Qt::Key_Space);
        else
            QTest::keyClick(edit, c.toLatin1());
        QCoreApplication::processEvents();
        times << timer.nsecsElapsed() / 1e6;
    }
}

double mean(const QList<double> &times, qsizetype from)
{
    double sum = 0;
    for (qsizetype i = from; i < times.size(); ++i)
        sum += times[i];
    return sum / qMax<qsizetype>(1, times.size() - from);
}

double heapInUseMB()
{
    const struct mallinfo2 info = mallinfo2();
    return (info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment environment;      // private settings store and data folder
    platform::keepLargeTextBuffers(); // as the program does at start
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString text = megabyteText();

    // The peer: the same text in a bare widget, no undo engine, no menus, open beside the
    // editor; both are typed into in the same rounds, taking turns.
    QPlainTextEdit bare;
    bare.setUndoRedoEnabled(false);
    bare.setLineWrapMode(QPlainTextEdit::NoWrap);
    bare.setPlainText(platform::PlainTextField::toWidgetText(text));
    bare.resize(1000, 700);
    bare.show();

    auto *editor = new frmNotepad(text, nullptr);
    editor->resize(1000, 700);
    editor->show();
    clsUndo *undo = editor->UndoTB();
    while (!undo->canUndo()) // the opening text becomes the first step after a quarter second
        waitMs(50);
    const int stepsBefore = undo->getUndoCount();
    QList<double> ourTimes;
    QList<double> peerTimes;
    bench::PairedRatios ratios;
    for (int round = 0; round < kRounds; ++round) {
        const qsizetype ourFrom = ourTimes.size();
        const qsizetype peerFrom = peerTimes.size();
        // Who goes first changes from round to round.
        if (round % 2 == 0) {
            typeInto(&bare, kKeystrokes / kRounds, peerTimes);
            typeInto(editor->txtNote(), kKeystrokes / kRounds, ourTimes);
        } else {
            typeInto(editor->txtNote(), kKeystrokes / kRounds, ourTimes);
            typeInto(&bare, kKeystrokes / kRounds, peerTimes);
        }
        ratios.add(mean(ourTimes, ourFrom) / mean(peerTimes, peerFrom));
    }
    bare.hide();
    const KeyTimes typing = summarize(ourTimes);
    const KeyTimes peer = summarize(peerTimes);
    const int wordSteps = undo->getUndoCount() - stepsBefore;

    // Idle: the open editor with its 1 MB text and nobody typing.
    waitMs(500);
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    waitMs(kIdleSeconds * 1000);
    const double idlePercent = 100.0 * (cpuSeconds() - cpuBefore) / (wall.nsecsElapsed() / 1e9);

    // 10,000 recorded steps of one word each, made the way a pause records them.
    platform::PlainTextField *field = editor->noteField();
    const QString beforeSteps = field->text();
    qint64 blockChars = 0;
    QElapsedTimer recording;
    recording.start();
    for (int i = 0; i < kSteps; ++i) {
        // One word at the start of each line in turn, as edits spread over a message.
        field->setSelStart(field->lineIndex(i % field->lineCount()));
        field->setSelText(QStringLiteral("Wort%1 ").arg(i));
        undo->TakeUndoSnapShot();
        blockChars += undo->undoElements().last().TextBlock_AfterChange.size();
    }
    const double recordMs = recording.nsecsElapsed() / 1e6 / kSteps;
    const int recorded = undo->getUndoCount();
    const QString afterSteps = field->text();
    QElapsedTimer undoing;
    undoing.start();
    const bool restored = undo->Undo(kSteps) && field->text() == beforeSteps;
    const double undoAllMs = undoing.nsecsElapsed() / 1e6;
    const bool redone = undo->Redo(kSteps) && field->text() == afterSteps;
    // What the history holds: the heap in use before and after it is emptied, the text the same.
    const double heldMB = heapInUseMB();
    undo->Reset();
    const double stepsMB = heldMB - heapInUseMB();
    editor->close();
    QCoreApplication::processEvents();

    std::printf("keystroke in a %.1f MB text with undo on: mean %.3f ms, p99 %.3f ms, max %.3f ms "
                "(target < 5 ms); bare text widget: mean %.3f ms, p99 %.3f ms; ratio of the means per round: "
                "median %.2f (%.2f to %.2f over %d rounds)\n",
                text.size() / (1024.0 * 1024.0), typing.meanMs, typing.p99Ms, typing.maxMs, peer.meanMs, peer.p99Ms,
                ratios.median(), ratios.lowest(), ratios.highest(), int(ratios.rounds()));
    std::printf("%d keystrokes recorded %d steps (one per word)\n", kKeystrokes, wordSteps);
    std::printf("%d recorded steps hold %.2f MB (%.0f bytes per step, %lld characters in their blocks); "
                "recording %.3f ms per step; undoing all %.1f ms; peak resident memory %.1f MB\n",
                recorded, stepsMB, stepsMB * 1024 * 1024 / recorded, static_cast<long long>(blockChars), recordMs,
                undoAllMs, bench::peakMemoryMB());
    std::printf("idle editor with the 1 MB text: %.2f%% of one core over %d s (target near 0)\n", idlePercent,
                kIdleSeconds);
    const bool ok = recorded >= kSteps && restored && redone && wordSteps > 0;
    if (!ok)
        std::fprintf(stderr, "the undo history did not give back the texts\n");
    return ok && typing.meanMs < 5 ? 0 : 1;
}
