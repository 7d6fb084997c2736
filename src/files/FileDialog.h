#pragma once

#include "platform/FileChooser.h"

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

// One question to the user for a file to open, a name to save under, several files or a
// folder. Create one per question, set what is needed, call a Show method, read filename().
class FileDialog {
public:
    FileDialog();

    void sethWnd(QWidget *owner) { m_owner = owner; }
    void setDefaultDir(const QString &folder) { m_initialDir = folder; }
    void setInitDir(const QString &folder) { m_initialDir = folder; }
    void setDefaultFileName(const QString &name) { m_defaultFileName = name; }
    void setDefaultExt(const QString &extension) { m_defaultExt = extension; }
    void setDialogTitle(const QString &title) { m_title = title; }
    // A ready list in the system form: description, NUL, pattern, NUL, ... ; trailing NULs do not matter.
    void setFilter(const QString &filter) { m_rawFilter = filter; }
    void setFilterText(int number, const QString &text);
    void setFilterSuffix(int number, const QString &suffix);
    void setFilter1Text(const QString &text) { setFilterText(1, text); }
    void setFilter2Text(const QString &text) { setFilterText(2, text); }
    void setFilter3Text(const QString &text) { setFilterText(3, text); }
    void setFilter4Text(const QString &text) { setFilterText(4, text); }
    void setFilter5Text(const QString &text) { setFilterText(5, text); }
    void setFilter1Suffix(const QString &suffix) { setFilterSuffix(1, suffix); }
    void setFilter2Suffix(const QString &suffix) { setFilterSuffix(2, suffix); }
    void setFilter3Suffix(const QString &suffix) { setFilterSuffix(3, suffix); }
    void setFilter4Suffix(const QString &suffix) { setFilterSuffix(4, suffix); }
    void setFilter5Suffix(const QString &suffix) { setFilterSuffix(5, suffix); }
    // 0 lets the Show method choose the options for its purpose.
    void setFlags(quint32 flags) { m_flags = flags; }
    void setMultiSelect(bool on);
    // The multi-selection answer unsplit: folder, NUL, names separated by NUL.
    void setMultiSelectOCXCompatible(bool on);

    quint32 flags() const { return m_flags; }
    QString filename() const { return m_result; }
    int FileCount() const { return m_fileCount; }
    // The next full path of a multi-selection; empty when none is left.
    QString GetNextFile();

    QString ShowOpen();
    QString ShowSave();
    QString ShowFolder();

    // The description/pattern pairs offered, in order; "Alle Dateien" when nothing is set.
    QList<platform::ChooserFilter> BuildFilter();
    // Chooses the option bits for "Open" or "Save" when none were set; multi-select adds its bits.
    void CheckFlags(const QString &intention);

private:
    static constexpr int kFilterCount = 5;
    static constexpr int kSingleBufferLength = 512;
    static constexpr int kMultiBufferLength = 2000;

    platform::ChooserRequest requestFor(platform::ChooserKind kind) const;
    bool defaultNameFits(const QString &stepTitle);
    void ParseAuswahl(const platform::ChooserAnswer &answer);
    static int CountFiles(const QStringList &rest);

    QWidget *m_owner = nullptr;
    QString m_initialDir;
    QString m_defaultFileName;
    QString m_defaultExt;
    std::optional<QString> m_title; // unset: the Show method supplies its default caption
    QString m_rawFilter;
    QString m_filterTexts[kFilterCount];
    QString m_filterSuffixes[kFilterCount];
    quint32 m_flags = 0;
    bool m_multiSelect = false;
    bool m_rawMultiAnswer = false;
    int m_nameBufferLength = kSingleBufferLength;
    QString m_result;
    int m_fileCount = 0;
    QString m_selectionDir;
    QStringList m_selectionRest;
};
