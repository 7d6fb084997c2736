/*
 * Checks a generated PDF with outside tools in three stages and stops at the first stage that
 * reports a problem. qpdf --check must come first. A Python script then reports structural errors
 * and the file's object order as JSON. pdftotext finally reads the text back, split into pages.
 * runTool starts one tool and turns a missing program, a timeout, a crash or a nonzero exit into a
 * message, so an empty string means success at every stage.
 */
#include "PdfTools.h"

#include "TestEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Waits at most 60000 ms; stdout and stderr are joined into *output, which is written only after
// the process has finished normally.
QString runTool(const QString &name, const QStringList &arguments, QByteArray *output)
{
    const QString program = QStandardPaths::findExecutable(name);
    if (program.isEmpty())
        return name + QStringLiteral(" is missing (Debian packages qpdf and poppler-utils)");
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return name + QStringLiteral(" did not finish");
    *output = process.readAllStandardOutput() + process.readAllStandardError();
    if (process.exitCode() != 0)
        return name + QStringLiteral(" failed: ") + QString::fromLocal8Bit(*output);
    return {};
}

} // namespace

PdfCheck checkPdf(const QString &path)
{
    PdfCheck check;
    QByteArray output;
    check.problem = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}, &output);
    // qpdf can exit with 0 and still print warnings, so its output must also hold the no-errors
    // line and no WARNING.
    if (check.problem.isEmpty() &&
        (output.contains("WARNING") || !output.contains("No syntax or stream encoding errors")))
        check.problem = QStringLiteral("qpdf --check: ") + QString::fromLocal8Bit(output);
    if (!check.problem.isEmpty())
        return check;

    if (testing::runPython({testing::testsDir() + QStringLiteral("/convert/pdf_structure.py"), path}, &output) != 0)
        return {QStringLiteral("pdf_structure.py failed"), {}, {}};
    const QJsonObject structure = QJsonDocument::fromJson(output).object();
    for (const QJsonValue &error : structure.value(QStringLiteral("errors")).toArray())
        check.problem += error.toString() + u'\n';
    // The order list gives object numbers as they appear in the file, which tst_pdf compares
    // against the expected write order.
    for (const QJsonValue &object : structure.value(QStringLiteral("order")).toArray())
        check.objectOrder << object.toInt();
    if (!check.problem.isEmpty())
        return check;

    check.problem =
        runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")}, &output);
    check.pages = QString::fromUtf8(output).split(u'\f');
    // pdftotext ends each page with a form feed, which leaves an empty last piece to drop; a lone
    // piece is kept even when empty.
    if (check.pages.size() > 1 && check.pages.last().trimmed().isEmpty())
        check.pages.removeLast();
    return check;
}
