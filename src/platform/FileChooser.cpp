/*
 * Routes every file, folder and save request through one replaceable handler that starts as a
 * QFileDialog. The request's kind and flags are mapped onto the dialog's file mode and options.
 * Its filters are rewritten into Qt's "description (patterns)" form. The dialog's selection comes
 * back as a cancel, one native path, or a folder plus bare file names.
 */
#include "platform/FileChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace platform {
namespace {

// "*.adr;*.asc" becomes "*.adr *.asc"; "*.*" means every file, also one without a dot.
QString toQtPatterns(const QString &pattern)
{
    // Empty pieces between or after semicolons are dropped, so "*.adr;;*.asc;" still gives two
    // patterns.
    QStringList parts = pattern.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString &part : parts) {
        part = part.trimmed();
        if (part == QLatin1String("*.*"))
            part = QStringLiteral("*");
    }
    return parts.join(QLatin1Char(' '));
}

QStringList toQtFilters(const QList<ChooserFilter> &filters)
{
    QStringList result;
    for (const ChooserFilter &filter : filters)
        result << filter.description + QStringLiteral(" (") + toQtPatterns(filter.pattern) + QLatin1Char(')');
    return result;
}

QFileDialog::FileMode fileModeFor(const ChooserRequest &request)
{
    if (request.kind == ChooserKind::Folder)
        return QFileDialog::Directory;
    if (request.kind == ChooserKind::Save)
        return QFileDialog::AnyFile;
    if (request.flags & ChooserFlag::AllowMultiSelect)
        return QFileDialog::ExistingFiles;
    // An open request without FileMustExist or AllowMultiSelect accepts any typed name, like a
    // save.
    return (request.flags & ChooserFlag::FileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile;
}

ChooserAnswer answerFrom(const QStringList &paths)
{
    if (paths.isEmpty())
        return ChooserAnswer::cancelled();
    if (paths.size() == 1)
        return ChooserAnswer::path(QDir::toNativeSeparators(paths.first()));
    QStringList names;
    for (const QString &path : paths)
        names << QFileInfo(path).fileName();
    // The folder is taken from the first path only; each name keeps just its file name, so the
    // caller joins folder and name itself.
    return ChooserAnswer::several(QDir::toNativeSeparators(QFileInfo(paths.first()).absolutePath()), names);
}

ChooserAnswer runQtDialog(const ChooserRequest &request)
{
    QFileDialog dialog(request.owner, request.title, request.initialDir);
    dialog.setFileMode(fileModeFor(request));
    if (request.kind == ChooserKind::Folder) {
        dialog.setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog.setAcceptMode(request.kind == ChooserKind::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // Qt asks before overwriting by default, so the question is turned off unless the request
        // sets OverwritePrompt.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !(request.flags & ChooserFlag::OverwritePrompt));
        dialog.setNameFilters(toQtFilters(request.filters));
        dialog.setDefaultSuffix(request.defaultExt);
        if (!request.fileName.isEmpty())
            dialog.selectFile(request.fileName);
    }
    // Closing or rejecting the dialog is reported the same way as an empty selection.
    if (dialog.exec() != QDialog::Accepted)
        return ChooserAnswer::cancelled();
    return answerFrom(dialog.selectedFiles());
}

ChooserHandler &currentHandler()
{
    // Initialised on first use, so the dialog is the handler until a test installs another.
    static ChooserHandler handler = runQtDialog;
    return handler;
}

} // namespace

ChooserHandler setFileChooserHandler(ChooserHandler handler)
{
    ChooserHandler previous = currentHandler();
    // An empty handler is replaced by the dialog, so the stored handler is never empty and
    // chooseFile can always call it.
    currentHandler() = handler ? std::move(handler) : ChooserHandler(runQtDialog);
    return previous;
}

ChooserAnswer chooseFile(const ChooserRequest &request)
{
    return currentHandler()(request);
}

} // namespace platform
