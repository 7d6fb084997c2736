#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// "Info über ...": product, version and where to learn more.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget *owner);

    static const QString kHomePage;

    // Starts an installed system-information program, or says that there is none.
    static void StartSysInfo();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void openHomePage();

    QLabel *m_lblHyperlink;
};
