#pragma once

#include <QWidget>

class QAbstractButton;
class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;

// Page "Empfänger": the recipient list, the four list buttons beside it and the file
// buttons under it. Also knows whether the list has changes not yet saved.
class RecipientPage : public QWidget {
    Q_OBJECT
public:
    explicit RecipientPage(QWidget *parent = nullptr);

    QListWidget *lstEmpfaenger() const { return m_lstEmpfaenger; }
    QGroupBox *fraEmpfaenger() const { return m_frame; }
    QPushButton *cmdEmpfaengerHinzufuegen() const { return m_cmdHinzufuegen; }
    QPushButton *cmdClipboard() const { return m_cmdClipboard; }
    QPushButton *cmdEmpfaengerEntfernenAlle() const { return m_cmdEntfernenAlle; }
    QPushButton *cmdEmpfaengerSpeichern() const { return m_cmdSpeichern; }
    QPushButton *cmdEmpfaengerOeffnen() const { return m_cmdOeffnen; }
    QComboBox *cboRecentFiles() const { return m_cboRecentFiles; }
    // The selected recipient's mail: the button and the list's context menu trigger it.
    QPushButton *cmdVorschau() const { return m_cmdVorschau; }
    QAction *actVorschau() const { return m_actVorschau; }
    // The flat buttons beside the list.
    QAbstractButton *cmdEmpfaengerEntfernen() const { return m_cmdEntfernen; }
    QAbstractButton *cmdSortAZ() const { return m_cmdSortAZ; }
    QAbstractButton *cmdSortZA() const { return m_cmdSortZA; }
    QAbstractButton *cmdDuplikate() const { return m_cmdDuplikate; }

    // The recipients' fields besides the address, and each entry's values in their order
    // (as many as there are names; an empty list when the list has no fields).
    QStringList fieldNames() const;
    QList<QStringList> fieldValues() const;
    // The names under the list, hidden when it has none.
    void showFieldNames(const QStringList &names);
    QLabel *lblFelder() const { return m_lblFelder; }
    // How many recipients the list has, and how many of them cannot be sent to.
    QLabel *lblAnzahl() const { return m_lblAnzahl; }

    // How much wider than its first size the window is: the list takes all of it.
    int extraWidth() const { return m_extraWidth; }
    void setExtraWidth(int pixels);

    // The file the list was last read from or saved to; empty for a list never saved.
    QString listFile() const { return m_listFile; }
    void setListFile(const QString &path) { m_listFile = path; }

    bool RecipientsChanged() const { return m_recipientsChanged; }
    void setRecipientsChanged(bool changed) { m_recipientsChanged = changed; }

private:
    QListWidget *m_lstEmpfaenger;
    QGroupBox *m_frame;
    QLabel *m_lblFelder;
    QLabel *m_lblAnzahl;
    QPushButton *m_cmdHinzufuegen;
    QPushButton *m_cmdClipboard;
    QPushButton *m_cmdEntfernenAlle;
    QPushButton *m_cmdSpeichern;
    QPushButton *m_cmdOeffnen;
    QComboBox *m_cboRecentFiles;
    QPushButton *m_cmdVorschau;
    QAction *m_actVorschau;
    QAbstractButton *m_cmdEntfernen;
    QAbstractButton *m_cmdSortAZ;
    QAbstractButton *m_cmdSortZA;
    QAbstractButton *m_cmdDuplikate;
    bool m_recipientsChanged = false;
    QString m_listFile;
    int m_extraWidth = 0;
};
