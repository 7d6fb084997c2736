#pragma once

#include <QObject>

class QMenu;
namespace platform {
class TextField;
}

// The "&Preview" submenu: "Default", a separator, then one item per detected browser.
// Choosing an item writes the text to a new temporary ".htm" (text with "<body") or
// ".txt" file and opens it in that browser, or with the desktop's handler for "Default".
class NotepadPreview : public QObject {
    Q_OBJECT
public:
    NotepadPreview(QMenu *menu, platform::TextField &field);

    void AddPreviewMenuItem(const QString &caption);
    void Preview(const QString &caption);

private:
    QMenu *m_menu;
    platform::TextField &m_field;
    int m_items = 0;
};
