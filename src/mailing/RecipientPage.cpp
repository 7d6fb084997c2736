#include "mailing/RecipientPage.h"

#include "address/RecipientFile.h"
#include "mailing/PageWidgets.h"
#include "mailing/RecipientCommands.h"
#include "mailing/RecipientCount.h"
#include "mailing/Twips.h"
#include "ui/DetailsDelegate.h"
#include "ui/VantrelButton.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace PageWidgets;

RecipientPage::RecipientPage(QWidget *parent) : QWidget(parent)
{
    m_frame = new QGroupBox(QStringLiteral("Empfänger"), this);
    m_frame->setObjectName(QStringLiteral("fraEmpfaenger"));

    m_lstEmpfaenger = new QListWidget(m_frame);
    m_lstEmpfaenger->setObjectName(QStringLiteral("lstEmpfaenger"));
    m_lstEmpfaenger->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lstEmpfaenger->setAcceptDrops(true);
    m_lstEmpfaenger->setMouseTracking(true);
    // The empty list is the wide one; it narrows when entries arrive.
    m_lstEmpfaenger->setFixedWidth(twipsToPixels(5775));
    m_lstEmpfaenger->setItemDelegate(new DetailsDelegate(m_lstEmpfaenger));
    m_lblFelder = new QLabel(m_frame);
    m_lblFelder->setObjectName(QStringLiteral("lblFelder"));
    m_lblFelder->setWordWrap(true);
    m_lblFelder->setVisible(false);
    m_lblAnzahl = new QLabel(m_frame);
    m_lblAnzahl->setObjectName(QStringLiteral("lblAnzahl"));
    new RecipientCount(m_lstEmpfaenger, m_lblAnzahl);

    auto flat = [this](const QString &name, const QIcon &picture, const QString &toolTip) {
        auto *button = new VantrelButton(m_frame);
        showPicture(button, name, picture, toolTip);
        return button;
    };
    m_cmdEntfernen = flat(QStringLiteral("cmdEmpfängerEntfernen"), symbolIcon(QStringLiteral("−")),
                          QStringLiteral("Markierten Empfänger löschen."));
    m_cmdEntfernen->setEnabled(false);
    m_cmdSortAZ = flat(QStringLiteral("cmdSortAZ"), symbolIcon(QStringLiteral("↓")),
                       QStringLiteral("Sortierung aufsteigend A-Z"));
    m_cmdSortZA =
        flat(QStringLiteral("cmdSortZA"), symbolIcon(QStringLiteral("↑")), QStringLiteral("Sortierung absteigend Z-A"));
    m_cmdDuplikate = flat(QStringLiteral("cmdDuplikate"), symbolIcon(QStringLiteral("≠")),
                          QStringLiteral("Doppelte Einträge löschen."));

    auto *flatColumn = new QVBoxLayout;
    for (QAbstractButton *button : {m_cmdEntfernen, m_cmdSortAZ, m_cmdSortZA, m_cmdDuplikate})
        flatColumn->addWidget(button);
    flatColumn->addStretch();
    auto *listColumn = new QVBoxLayout;
    listColumn->addWidget(m_lstEmpfaenger, 1);
    listColumn->addWidget(m_lblFelder);
    listColumn->addWidget(m_lblAnzahl);
    auto *frameLayout = new QHBoxLayout(m_frame);
    frameLayout->addLayout(listColumn);
    frameLayout->addLayout(flatColumn);
    frameLayout->addStretch();

    m_cmdHinzufuegen = pictureButton(QStringLiteral("cmdEmpfängerhinzufügen"), symbolIcon(QStringLiteral("+")),
                                     QStringLiteral("Empfänger hinzufügen."), this);
    m_cmdClipboard = pictureButton(QStringLiteral("cmdClipboard"), symbolIcon(QStringLiteral("@")),
                                   QStringLiteral("Empfänger aus Zwischenablage hinzufügen."), this);
    m_cmdEntfernenAlle = pictureButton(QStringLiteral("cmdEmpfängerEntfernenAlle"), standardIcon(QStyle::SP_TrashIcon),
                                       QStringLiteral("Alle Empfänger aus der Liste löschen."), this);
    m_cmdSpeichern = pictureButton(QStringLiteral("cmdEmpfängerSpeichern"), standardIcon(QStyle::SP_DialogSaveButton),
                                   QStringLiteral("Empfängerliste speichern."), this);
    m_cmdOeffnen = pictureButton(QStringLiteral("cmdEmpfängeröffnen"), standardIcon(QStyle::SP_DialogOpenButton),
                                 QStringLiteral("Datei öffnen."), this);
    m_cboRecentFiles = new QComboBox(this);
    m_cboRecentFiles->setObjectName(QStringLiteral("cboRecentFiles"));
    m_cboRecentFiles->setToolTip(QStringLiteral("Liste der zuletzt bearbeiteten Empfängerlisten."));
    m_cboRecentFiles->setEnabled(false);

    m_cmdVorschau = captionButton(QStringLiteral("cmdVorschau"), QStringLiteral("Vorschau"),
                                  QStringLiteral("Zeigt die Mail, die der gewählte Empfänger erhält."), this);
    m_actVorschau = new QAction(QStringLiteral("Vorschau der Mail …"), m_lstEmpfaenger);
    m_actVorschau->setObjectName(QStringLiteral("actVorschau"));
    m_lstEmpfaenger->addAction(m_actVorschau);
    m_lstEmpfaenger->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(m_cmdVorschau, &QPushButton::clicked, m_actVorschau, &QAction::trigger);

    auto *commands = new QHBoxLayout;
    for (QPushButton *button : {m_cmdHinzufuegen, m_cmdClipboard, m_cmdEntfernenAlle, m_cmdSpeichern, m_cmdOeffnen})
        commands->addWidget(button);
    commands->addWidget(m_cboRecentFiles, 1);
    commands->addWidget(m_cmdVorschau);

    auto *page = new QVBoxLayout(this);
    page->addWidget(m_frame, 1);
    page->addLayout(commands);

    RecipientCommands::install(this);
}

QStringList RecipientPage::fieldNames() const
{
    return recipients::fieldLayout(m_lstEmpfaenger).names;
}

QList<QStringList> RecipientPage::fieldValues() const
{
    return recipients::fieldValues(m_lstEmpfaenger);
}

void RecipientPage::showFieldNames(const QStringList &names)
{
    m_lblFelder->setText(QStringLiteral("Felder nach der Adresse: ") + names.join(QStringLiteral(" · ")));
    m_lblFelder->setVisible(!names.isEmpty());
}

void RecipientPage::setExtraWidth(int pixels)
{
    const int grown = qMax(0, pixels);
    if (grown == m_extraWidth)
        return;
    m_lstEmpfaenger->setFixedWidth(m_lstEmpfaenger->width() - m_extraWidth + grown);
    m_extraWidth = grown;
}
