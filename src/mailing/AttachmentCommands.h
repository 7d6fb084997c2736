#pragma once

#include <QObject>

class AttachmentPage;
class QListWidget;

// The commands of the "Anlagen" page: adding files through the dialog or by dropping
// them, removing the selected one or all, and the entry under the pointer as tooltip.
class AttachmentCommands : public QObject {
    Q_OBJECT
public:
    // Connects the page's controls; `owner` is the window the dialog belongs to.
    AttachmentCommands(AttachmentPage *page, QWidget *owner);

    void addAttachments();
    void removeSelected();
    void removeAll();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QListWidget *list() const;

    AttachmentPage *m_page;
    QWidget *m_owner;
};
