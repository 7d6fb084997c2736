#include "files/FileDialog.h"

#include "platform/MessageBox.h"

#include <QDir>

using platform::ChooserAnswer;
using platform::ChooserFilter;
using platform::ChooserKind;
using platform::ChooserRequest;
namespace Flag = platform::ChooserFlag;

namespace {
const QChar kNul(u'\0');

// A root folder ends in its separator already; the join must not double it.
QString withoutFinalSeparator(QString folder)
{
    if (folder.endsWith(QDir::separator()))
        folder.chop(1);
    return folder;
}

QString firstPath(const ChooserAnswer &answer)
{
    if (!answer.accepted || answer.names.isEmpty())
        return QString();
    if (answer.folder.isEmpty())
        return answer.names.first();
    return withoutFinalSeparator(answer.folder) + QDir::separator() + answer.names.first();
}
} // namespace

FileDialog::FileDialog() : m_initialDir(QDir::currentPath())
{}

void FileDialog::setFilterText(int number, const QString &text)
{
    if (number >= 1 && number <= kFilterCount)
        m_filterTexts[number - 1] = text;
}

void FileDialog::setFilterSuffix(int number, const QString &suffix)
{
    if (number >= 1 && number <= kFilterCount)
        m_filterSuffixes[number - 1] = suffix;
}

void FileDialog::setMultiSelect(bool on)
{
    m_multiSelect = on;
    m_nameBufferLength = kMultiBufferLength;
}

void FileDialog::setMultiSelectOCXCompatible(bool on)
{
    m_rawMultiAnswer = on;
    if (on)
        setMultiSelect(true);
}

QList<ChooserFilter> FileDialog::BuildFilter()
{
    while (m_rawFilter.endsWith(kNul))
        m_rawFilter.chop(1);
    // The raw list's pairs come first, then the numbered entries that have both parts.
    QStringList parts;
    if (!m_rawFilter.isEmpty())
        parts = m_rawFilter.split(kNul);
    for (int i = 0; i < kFilterCount; ++i) {
        if (!m_filterTexts[i].isEmpty() && !m_filterSuffixes[i].isEmpty())
            parts << m_filterTexts[i] << m_filterSuffixes[i];
    }
    QList<ChooserFilter> filters;
    for (qsizetype i = 0; i < parts.size() && !parts[i].isEmpty(); i += 2)
        filters.append({parts[i], i + 1 < parts.size() ? parts[i + 1] : QString()});
    if (filters.isEmpty())
        filters.append({QStringLiteral("Alle Dateien"), QStringLiteral("*.*")});
    return filters;
}

void FileDialog::CheckFlags(const QString &intention)
{
    if (m_flags != 0) {
        if (m_multiSelect)
            m_flags |= Flag::AllowMultiSelect | Flag::Explorer;
        return;
    }
    if (intention == QLatin1String("Open")) {
        m_flags = Flag::HideReadOnly | Flag::PathMustExist | Flag::FileMustExist;
        if (m_multiSelect)
            m_flags |= Flag::AllowMultiSelect | Flag::Explorer;
    } else if (intention == QLatin1String("Save")) {
        m_flags = Flag::OverwritePrompt | Flag::HideReadOnly | Flag::PathMustExist;
    } else {
        platform::showMessageBox(QStringLiteral("Unbekannte Intention: ") + intention, QStringLiteral("CheckFlags"),
                                 platform::BoxIcon::Error);
    }
}

ChooserRequest FileDialog::requestFor(ChooserKind kind) const
{
    ChooserRequest request;
    request.kind = kind;
    request.owner = m_owner;
    request.title = m_title.value_or(QString());
    request.initialDir = m_initialDir;
    if (kind != ChooserKind::Folder) {
        request.fileName = m_defaultFileName;
        request.defaultExt = m_defaultExt;
        request.flags = m_flags;
    }
    return request;
}

bool FileDialog::defaultNameFits(const QString &stepTitle)
{
    if (m_defaultFileName.size() <= m_nameBufferLength)
        return true;
    platform::showMessageBox(QStringLiteral("Der vorgegebene Dateiname ist zu lang."), stepTitle);
    m_result.clear();
    return false;
}

QString FileDialog::ShowOpen()
{
    const QList<ChooserFilter> filters = BuildFilter();
    CheckFlags(QStringLiteral("Open"));
    if (!m_title)
        m_title = QStringLiteral("Datei öffnen");
    if (!defaultNameFits(QStringLiteral("Exit_ShowOpen"))) {
        m_fileCount = 0;
        return m_result;
    }
    ChooserRequest request = requestFor(ChooserKind::Open);
    request.filters = filters;
    const ChooserAnswer answer = platform::chooseFile(request);
    if (!answer.accepted || answer.names.isEmpty()) {
        m_result.clear();
        m_fileCount = 0;
    } else if (!m_multiSelect) {
        m_result = firstPath(answer);
        m_fileCount = 1;
    } else if (m_rawMultiAnswer) {
        m_result = answer.folder.isEmpty() ? answer.names.first() : answer.folder + kNul + answer.names.join(kNul);
    } else {
        ParseAuswahl(answer);
    }
    return m_result;
}

QString FileDialog::ShowSave()
{
    const QList<ChooserFilter> filters = BuildFilter();
    CheckFlags(QStringLiteral("Save"));
    if (!m_title)
        m_title = QStringLiteral("Datei speichern unter");
    if (!defaultNameFits(QStringLiteral("Exit_ShowSave")))
        return m_result;
    ChooserRequest request = requestFor(ChooserKind::Save);
    request.filters = filters;
    const ChooserAnswer answer = platform::chooseFile(request);
    m_result = firstPath(answer);
    return m_result;
}

QString FileDialog::ShowFolder()
{
    m_result = firstPath(platform::chooseFile(requestFor(ChooserKind::Folder)));
    return m_result;
}

void FileDialog::ParseAuswahl(const ChooserAnswer &answer)
{
    if (answer.folder.isEmpty()) {
        m_result = answer.names.first();
        m_fileCount = 1;
        return;
    }
    m_selectionDir = withoutFinalSeparator(answer.folder);
    m_selectionRest = answer.names;
    m_fileCount = CountFiles(m_selectionRest);
    m_result = GetNextFile();
}

int FileDialog::CountFiles(const QStringList &rest)
{
    const qsizetype firstEmpty = rest.indexOf(QString());
    return int(firstEmpty < 0 ? rest.size() : firstEmpty);
}

QString FileDialog::GetNextFile()
{
    if (m_selectionRest.isEmpty())
        return QString();
    return m_selectionDir + QDir::separator() + m_selectionRest.takeFirst();
}
