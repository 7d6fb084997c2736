#pragma once

#include <QObject>

class QListWidget;
class RecipientPage;

// The list commands of the recipient page and the wiring of all its controls: buttons,
// the recent lists, double-clicks, dropped files and the entry under the pointer.
class RecipientCommands : public QObject {
    Q_OBJECT
public:
    // Connects the page's controls and fills the recent lists; lives as long as the page.
    static RecipientCommands *install(RecipientPage *page);

    // Narrow list beside the flat buttons when it has entries, wide when empty; scrolling
    // to match; focus to the add button.
    static void RefreshRecipientList(RecipientPage *page);

    void addRecipient();
    void editRecipient();
    void removeSelected();
    void removeAll();
    void SortRecipients(bool descending);
    void removeDuplicates();
    void openClipboardDialog();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit RecipientCommands(RecipientPage *page);
    void connectControls();
    QListWidget *list() const;

    RecipientPage *m_page;
};
