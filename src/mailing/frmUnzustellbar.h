#pragma once

#include "run/BounceOverview.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;
class QTreeWidget;

// "Unzustellbare": the recipients whose mail came back, with how often and why. Addresses
// that failed for good are checked to be struck from the list; soft bounces and policy
// refusals are shown, never struck. Reports that matched no recipient are listed below.
class frmUnzustellbar : public QDialog {
    Q_OBJECT
public:
    frmUnzustellbar(const QString &summary, const QList<BouncedRecipient> &bounced,
                    const QList<DeliveryJournal::ReadReport> &unmatched, QWidget *owner);

    QLabel *lblZusammenfassung() const { return m_lblZusammenfassung; }
    QTreeWidget *lstUnzustellbar() const { return m_lstUnzustellbar; }
    QListWidget *lstNichtZugeordnet() const { return m_lstNichtZugeordnet; }
    QPushButton *cmdAusListeEntfernen() const { return m_cmdAusListeEntfernen; }

    // The checked addresses, in the order shown.
    QStringList checkedAddresses() const;

signals:
    // "Aus der Liste entfernen" with the checked addresses.
    void strike(const QStringList &addresses);

private:
    void fillBounced(const QList<BouncedRecipient> &bounced);

    QLabel *m_lblZusammenfassung;
    QTreeWidget *m_lstUnzustellbar;
    QListWidget *m_lstNichtZugeordnet;
    QPushButton *m_cmdAusListeEntfernen;
};
