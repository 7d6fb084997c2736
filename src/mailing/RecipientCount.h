#pragma once

#include <QObject>
#include <QTimer>

class QLabel;
class QListWidget;

// Shows under the recipient list how many entries it has and how many of them cannot be
// sent to. Counted once the list has settled, not for every entry a file adds.
class RecipientCount : public QObject {
    Q_OBJECT
public:
    RecipientCount(QListWidget *list, QLabel *label);

    // "1.234 Empfänger", with ", davon 3 ungültig" when some cannot be sent to.
    static QString Text(int entries, int refused);

private:
    void recount();

    QListWidget *m_list;
    QLabel *m_label;
    QTimer m_settle;
};
