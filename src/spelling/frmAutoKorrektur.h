#pragma once

#include <QDialog>

class QComboBox;
class QPlainTextEdit;
class QPushButton;

// The modal "AutoKorrektur" dialog: edits the shared autocorrect list in memory. The list
// reaches its file when the editor closes.
class frmAutoKorrektur : public QDialog {
    Q_OBJECT
public:
    explicit frmAutoKorrektur(QWidget *owner = nullptr);

    // The selected entry, 1-based; 0 when none is selected.
    int selectedEntry() const { return m_selected; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ShowList();
    void addEntry();
    void deleteEntry();
    void enterPressed(QComboBox *next);
    void selectLine(int line);
    void clearFields();

    int m_selected = 0;
    QComboBox *m_cmbWrong;
    QComboBox *m_cmbRight;
    QPlainTextEdit *m_text1;
};
