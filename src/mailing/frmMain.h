#pragma once

#include <QMainWindow>

// The main window of a mailing.
class frmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit frmMain(QWidget *parent = nullptr);
};
