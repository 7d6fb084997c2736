#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// The system's open, save and folder choosers behind one replaceable function, so
// tests can answer them with paths or a cancel instead of a modal dialog.
namespace platform {

enum class ChooserKind { Open, Save, Folder };

// Option bits as the dialog object composes them.
namespace ChooserFlag {
inline constexpr quint32 OverwritePrompt = 0x2;
inline constexpr quint32 HideReadOnly = 0x4;
inline constexpr quint32 AllowMultiSelect = 0x200;
inline constexpr quint32 PathMustExist = 0x800;
inline constexpr quint32 FileMustExist = 0x1000;
inline constexpr quint32 Explorer = 0x80000;
} // namespace ChooserFlag

struct ChooserFilter {
    QString description;
    QString pattern; // "*.adr" or several joined by ";"
    bool operator==(const ChooserFilter &) const = default;
};

struct ChooserRequest {
    ChooserKind kind = ChooserKind::Open;
    QWidget *owner = nullptr;
    QString title; // empty: the chooser's own caption
    QString initialDir;
    QString fileName; // pre-filled name
    QString defaultExt;
    QList<ChooserFilter> filters; // the first one is selected
    quint32 flags = 0;
};

// What the user chose: nothing (cancelled), one full path, or a folder with several names.
struct ChooserAnswer {
    bool accepted = false;
    QString folder; // set only for several names
    QStringList names;

    static ChooserAnswer cancelled() { return {}; }
    static ChooserAnswer path(const QString &fullPath) { return {true, QString(), {fullPath}}; }
    static ChooserAnswer several(const QString &folder, const QStringList &names) { return {true, folder, names}; }
};

using ChooserHandler = std::function<ChooserAnswer(const ChooserRequest &)>;

// Installs the handler and returns the previous one; an empty handler restores the real dialogs.
ChooserHandler setFileChooserHandler(ChooserHandler handler);

ChooserAnswer chooseFile(const ChooserRequest &request);

} // namespace platform
