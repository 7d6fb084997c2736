#include "mailing/frmUnzustellbar.h"

#include "ui/Module1.h"

#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

enum Column { Address, Fields, Kind, Count, Reason };

} // namespace

frmUnzustellbar::frmUnzustellbar(const QString &summary, const QList<BouncedRecipient> &bounced,
                                 const QList<DeliveryJournal::ReadReport> &unmatched, QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmUnzustellbar"));
    setWindowTitle(QStringLiteral("Unzustellbare"));
    m_lblZusammenfassung = new QLabel(summary, this);
    m_lblZusammenfassung->setObjectName(QStringLiteral("lblZusammenfassung"));
    m_lblZusammenfassung->setWordWrap(true);

    m_lstUnzustellbar = new QTreeWidget(this);
    m_lstUnzustellbar->setObjectName(QStringLiteral("lstUnzustellbar"));
    m_lstUnzustellbar->setRootIsDecorated(false);
    m_lstUnzustellbar->setHeaderLabels({QStringLiteral("Adresse"), QStringLiteral("Felder"), QStringLiteral("Art"),
                                        QStringLiteral("Anzahl"), QStringLiteral("Grund")});
    fillBounced(bounced);

    auto *unmatchedCaption = new QLabel(QStringLiteral("Keinem Empfänger zugeordnete Berichte:"), this);
    m_lstNichtZugeordnet = new QListWidget(this);
    m_lstNichtZugeordnet->setObjectName(QStringLiteral("lstNichtZugeordnet"));
    for (const DeliveryJournal::ReadReport &report : unmatched)
        m_lstNichtZugeordnet->addItem(report.summary + QStringLiteral(" – ") + report.unmatched);
    unmatchedCaption->setVisible(!unmatched.isEmpty());
    m_lstNichtZugeordnet->setVisible(!unmatched.isEmpty());

    m_cmdAusListeEntfernen = new QPushButton(QStringLiteral("Aus der Liste &entfernen"), this);
    m_cmdAusListeEntfernen->setObjectName(QStringLiteral("cmdAusListeEntfernen"));
    m_cmdAusListeEntfernen->setEnabled(!checkedAddresses().isEmpty());
    connect(m_lstUnzustellbar, &QTreeWidget::itemChanged, this,
            [this] { m_cmdAusListeEntfernen->setEnabled(!checkedAddresses().isEmpty()); });
    connect(m_cmdAusListeEntfernen, &QPushButton::clicked, this, [this] {
        emit strike(checkedAddresses());
        accept();
    });
    auto *close = new QPushButton(QStringLiteral("Schließen"), this);
    close->setObjectName(QStringLiteral("cmdSchliessen"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cmdAusListeEntfernen);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_lblZusammenfassung);
    layout->addWidget(m_lstUnzustellbar, 3);
    layout->addWidget(unmatchedCaption);
    layout->addWidget(m_lstNichtZugeordnet, 1);
    layout->addLayout(buttons);
    Module1::MakeFlatBorder(m_lstUnzustellbar);
    Module1::MakeFlatBorder(m_lstNichtZugeordnet);
    resize(760, 480);
    Module1::CenterForm(this, owner);
}

void frmUnzustellbar::fillBounced(const QList<BouncedRecipient> &bounced)
{
    const QLocale german(QLocale::German);
    for (const BouncedRecipient &row : bounced) {
        auto *item = new QTreeWidgetItem(m_lstUnzustellbar);
        item->setText(Address, row.address);
        item->setText(Fields, row.fields.join(QStringLiteral(", ")));
        item->setText(Kind, BounceOverview::className(row.shownClass()));
        item->setText(Count, german.toString(row.count()));
        item->setText(Reason, row.reason.simplified());
        item->setToolTip(Reason, row.reason);
        // Only an address that is gone may be struck; the others are there to be seen.
        if (row.strikeByDefault())
            item->setCheckState(Address, Qt::Checked);
        else
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
    }
    m_lstUnzustellbar->header()->setSectionResizeMode(Reason, QHeaderView::Stretch);
    for (int column : {Address, Fields, Kind, Count})
        m_lstUnzustellbar->resizeColumnToContents(column);
}

QStringList frmUnzustellbar::checkedAddresses() const
{
    QStringList addresses;
    for (int i = 0; i < m_lstUnzustellbar->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = m_lstUnzustellbar->topLevelItem(i);
        if ((item->flags() & Qt::ItemIsUserCheckable) && item->checkState(Address) == Qt::Checked)
            addresses << item->text(Address);
    }
    return addresses;
}
