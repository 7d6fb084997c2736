#pragma once

#include <QString>
#include <QStringList>

class SpellCheckRun;

// The spell-check dialog as the run sees it. The window itself (frmCheck) lives in the
// widget library; the run only fills and shows it.
class SpellCheckView {
public:
    virtual ~SpellCheckView() = default;

    // The dialog's buttons act on this run from now on.
    virtual void attachRun(SpellCheckRun *run) = 0;

    // "nicht im Wörterbuch:"
    virtual void setFlaggedWord(const QString &word) = 0;
    // "Ändern in:"
    virtual QString changeTo() const = 0;
    virtual void setChangeTo(const QString &text) = 0;
    // Selecting an entry (selected >= 0) puts it into "Ändern in:".
    virtual void setSuggestions(const QStringList &items, int selected, bool enabled) = 0;
    // "&Hinzufügen" and "Ni&e ändern".
    virtual void setAddButtonsVisible(bool visible) = 0;
    // While the run scans, the buttons wait.
    virtual void setBusy(bool busy) = 0;

    virtual void showDialog() = 0;
    virtual void hideDialog() = 0;

    virtual QString caption() const = 0;
    virtual void setCaption(const QString &caption) = 0;
    virtual void setOnTop(bool onTop) = 0;
    virtual bool addAllowed() const = 0;
    virtual void setAddAllowed(bool allowed) = 0;
};
