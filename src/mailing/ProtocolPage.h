#pragma once

#include <QWidget>

class QLabel;
class QListWidget;

// Page "Protokoll": the status texts of the last mailing run and the current mail's percentage.
class ProtocolPage : public QWidget {
    Q_OBJECT
public:
    explicit ProtocolPage(QWidget *parent = nullptr);

    QListWidget *lstStatus() const { return m_lstStatus; }
    QLabel *lblProgress() const { return m_lblProgress; }

private:
    QListWidget *m_lstStatus;
    QLabel *m_lblProgress;
};
