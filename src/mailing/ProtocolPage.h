#pragma once

#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;

// Page "Protokoll": the status texts of the last mailing run, the current mail's percentage
// and the command that saves the recipients the run could not reach.
class ProtocolPage : public QWidget {
    Q_OBJECT
public:
    explicit ProtocolPage(QWidget *parent = nullptr);

    QListWidget *lstStatus() const { return m_lstStatus; }
    QLabel *lblProgress() const { return m_lblProgress; }
    // Saves the recipients the last run could not reach as a recipient file.
    QPushButton *cmdAbgewieseneSpeichern() const { return m_cmdAbgewieseneSpeichern; }
    // Reads the delivery reports of the last run from the sender's mailbox.
    QPushButton *cmdUnzustellbareAbrufen() const { return m_cmdUnzustellbareAbrufen; }
    // Stops the run after the mail in progress; the rest waits in the journal.
    QPushButton *cmdVersandAnhalten() const { return m_cmdVersandAnhalten; }
    // Ends a pause of the run at once.
    QPushButton *cmdJetztFortsetzen() const { return m_cmdJetztFortsetzen; }
    // When a run that keeps to sending limits will be done.
    QLabel *lblVoraussichtlichesEnde() const { return m_lblVoraussichtlichesEnde; }

    // Adds a status text as the last line, in view and not selected.
    void addStatus(const QStringList &lines);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QListWidget *m_lstStatus;
    QLabel *m_lblProgress;
    QPushButton *m_cmdAbgewieseneSpeichern;
    QPushButton *m_cmdUnzustellbareAbrufen;
    QPushButton *m_cmdVersandAnhalten;
    QPushButton *m_cmdJetztFortsetzen;
    QLabel *m_lblVoraussichtlichesEnde;
};
