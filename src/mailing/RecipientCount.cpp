#include "mailing/RecipientCount.h"

#include "address/AddressRule.h"

#include <QLabel>
#include <QListWidget>
#include <QLocale>

RecipientCount::RecipientCount(QListWidget *list, QLabel *label) : QObject(label), m_list(list), m_label(label)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(0);
    connect(&m_settle, &QTimer::timeout, this, &RecipientCount::recount);
    const auto changed = [this] { m_settle.start(); };
    QAbstractItemModel *model = list->model();
    connect(model, &QAbstractItemModel::rowsInserted, this, changed);
    connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(model, &QAbstractItemModel::dataChanged, this, changed);
    connect(model, &QAbstractItemModel::modelReset, this, changed);
    recount();
}

QString RecipientCount::Text(int entries, int refused)
{
    const QLocale german(QLocale::German);
    QString text = german.toString(entries) + QStringLiteral(" Empfänger");
    if (refused > 0)
        text += QStringLiteral(", davon %1 ungültig").arg(german.toString(refused));
    return text;
}

void RecipientCount::recount()
{
    int refused = 0;
    for (int row = 0; row < m_list->count(); ++row) {
        if (!AddressRule::RefusalOf(m_list->item(row)->text().trimmed()).isEmpty())
            ++refused;
    }
    m_label->setText(Text(m_list->count(), refused));
}
