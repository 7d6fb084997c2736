#pragma once

#include <QWidget>

class QLineEdit;
class QListWidget;
class QPushButton;

// Page "Anlagen": the attachment list and its buttons.
class AttachmentPage : public QWidget {
    Q_OBJECT
public:
    explicit AttachmentPage(QWidget *parent = nullptr);

    QListWidget *lstAnlagen() const { return m_lstAnlagen; }
    // Working field the mailing run joins the attachment paths into; never shown.
    QLineEdit *txtAttach() const { return m_txtAttach; }
    QPushButton *cmdAnlageHinzufuegen() const { return m_cmdHinzufuegen; }
    QPushButton *cmdAnlageLoeschen() const { return m_cmdLoeschen; }
    QPushButton *cmdAnlagenClear() const { return m_cmdClear; }

private:
    QListWidget *m_lstAnlagen;
    QLineEdit *m_txtAttach;
    QPushButton *m_cmdHinzufuegen;
    QPushButton *m_cmdLoeschen;
    QPushButton *m_cmdClear;
};
