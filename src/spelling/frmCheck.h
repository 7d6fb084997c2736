#pragma once

#include "spelling/SpellCheckView.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The modeless "Rechtschreibung" dialog of a spell-check run: the flagged word, the
// replacement, the suggestions and the five buttons.
class frmCheck : public QDialog, public SpellCheckView {
    Q_OBJECT
public:
    explicit frmCheck(QWidget *owner = nullptr);

    void attachRun(SpellCheckRun *run) override;
    void setFlaggedWord(const QString &word) override;
    QString changeTo() const override;
    void setChangeTo(const QString &text) override;
    void setSuggestions(const QStringList &items, int selected, bool enabled) override;
    void setAddButtonsVisible(bool visible) override;
    void setBusy(bool busy) override;
    void showDialog() override;
    void hideDialog() override;
    QString caption() const override;
    void setCaption(const QString &caption) override;
    void setOnTop(bool onTop) override;
    bool addAllowed() const override;
    void setAddAllowed(bool allowed) override;

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void typedChangeTo(const QString &text);
    void suggestionChosen(const QString &text);
    void unload();

    SpellCheckRun *m_run = nullptr;
    // Set while typing moves the list's selection, so the list does not write back.
    bool m_typing = false;
    QLineEdit *m_txtWord;
    QLineEdit *m_txtChangeTo;
    QListWidget *m_lstSuggestions;
    QWidget *m_buttons;
    QPushButton *m_cmdIgnoreAll;
    QPushButton *m_cmdAdd;
};
