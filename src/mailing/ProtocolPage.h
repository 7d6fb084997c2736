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

    // Adds a status text as the last line, in view and not selected.
    void addStatus(const QString &status);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QListWidget *m_lstStatus;
    QLabel *m_lblProgress;
};
