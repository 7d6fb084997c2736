#include "mailing/OptionsPage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

QCheckBox *checkBox(const QString &name, const QString &caption, const QString &toolTip, QWidget *parent)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    box->setToolTip(toolTip);
    return box;
}

} // namespace

OptionsPage::OptionsPage(QWidget *parent) : QWidget(parent)
{
    auto *options = new QGroupBox(QStringLiteral("Optionen"), this);
    m_optEncodeType = new QButtonGroup(this);
    m_optEncodeType->setObjectName(QStringLiteral("optEncodeType"));
    const QString captions[2] = {QStringLiteral("MIME"), QStringLiteral("UUEncode")};
    const QString tips[2] = {QStringLiteral("Nutzt den MIME-Standard zum Versenden der Mail."),
                             QStringLiteral("Nutzt den UUEndocde-Standard zum Versenden der Mail.")};
    for (int index = 0; index < 2; ++index) {
        auto *option = new QRadioButton(captions[index], options);
        option->setObjectName(QStringLiteral("optEncodeType_%1").arg(index));
        option->setToolTip(tips[index]);
        m_optEncodeType->addButton(option, index);
    }
    optEncodeType(0)->setChecked(true);

    m_cboPriority = new QComboBox(options);
    m_cboPriority->setObjectName(QStringLiteral("cboPriority"));
    m_cboPriority->setToolTip(QStringLiteral("Setzt die Wichtigkeit der Nachricht."));
    m_ckHtml = checkBox(QStringLiteral("ckHtml"), QStringLiteral("HTML - Format"),
                        QStringLiteral("Versenden der Mail im HTML-Format."), options);
    m_ckReceipt = checkBox(QStringLiteral("ckReceipt"), QStringLiteral("mit Empfangsbestätigung"),
                           QStringLiteral("Es wird eine Lesebestätigung angefordert."), options);

    m_chkTextteil = checkBox(QStringLiteral("chkTextteil"), QStringLiteral("HTML-Mails mit Textteil senden"),
                             QStringLiteral("Jede HTML-Mail enthält die Nachricht zusätzlich als reinen Text."),
                             options);
    // The text part belongs to HTML mail: without HTML there is nothing to choose.
    m_chkTextteil->setEnabled(false);
    connect(m_ckHtml, &QCheckBox::toggled, m_chkTextteil, &QWidget::setEnabled);
    m_txtAbmeldung = new QLineEdit(options);
    m_txtAbmeldung->setObjectName(QStringLiteral("txtAbmeldung"));
    m_txtAbmeldung->setToolTip(QStringLiteral("E-Mail-Adresse und/oder https-Link, über die sich Empfänger vom "
                                              "Newsletter abmelden können. Mehrere Angaben durch ein Leerzeichen "
                                              "trennen."));
    m_txtAbmeldung->setPlaceholderText(QStringLiteral("abmelden@example.de https://example.de/abmelden"));
    auto *unsubscribeLabel = new QLabel(QStringLiteral("Abmelde-Adresse oder -Link:"), options);
    unsubscribeLabel->setBuddy(m_txtAbmeldung);
    m_txtListenname = new QLineEdit(options);
    m_txtListenname->setObjectName(QStringLiteral("txtListenname"));
    m_txtListenname->setToolTip(QStringLiteral("Name des Newsletters, mit dem Mailprogramme und Filter ihn erkennen. "
                                               "Leer bleibt der Betreff des ersten Versands mit diesem Absender."));
    auto *listNameLabel = new QLabel(QStringLiteral("Listenname (List-Id):"), options);
    listNameLabel->setBuddy(m_txtListenname);

    auto *optionsGrid = new QGridLayout(options);
    optionsGrid->addWidget(optEncodeType(0), 0, 0);
    optionsGrid->addWidget(optEncodeType(1), 1, 0);
    optionsGrid->addWidget(m_cboPriority, 0, 1);
    optionsGrid->addWidget(m_ckHtml, 0, 2);
    optionsGrid->addWidget(m_ckReceipt, 1, 2);
    // The window's height is fixed: the text part shares the second row, under the priority,
    // and the unsubscribe row spans the columns so that its label leaves them their width.
    optionsGrid->addWidget(m_chkTextteil, 1, 1);
    auto *unsubscribeRow = new QHBoxLayout;
    unsubscribeRow->addWidget(unsubscribeLabel);
    unsubscribeRow->addWidget(m_txtAbmeldung, 1);
    auto *listNameRow = new QHBoxLayout;
    listNameRow->addWidget(listNameLabel);
    listNameRow->addWidget(m_txtListenname, 1);
    m_chkRueckfrage = checkBox(QStringLiteral("chkRueckfrage"), QStringLiteral("Vor dem Versand nachfragen"),
                               QStringLiteral("„Mail senden“ fragt vor dem Versand, ob die Mail an alle Empfänger "
                                              "gehen soll, und nennt ihre Zahl."),
                               options);
    m_chkRueckfrage->setChecked(true);
    optionsGrid->addWidget(m_chkRueckfrage, 2, 0, 1, 3);
    optionsGrid->addLayout(unsubscribeRow, 3, 0, 1, 3);
    optionsGrid->addLayout(listNameRow, 4, 0, 1, 3);

    auto *bcc = new QGroupBox(QStringLiteral("Blind Copies nutzen"), this);
    m_chkBCC =
        checkBox(QStringLiteral("chkBCC"), QStringLiteral("Sendevorgang durch Blind Copies beschleunigen"), {}, bcc);
    m_cboBCC = new QComboBox(bcc);
    m_cboBCC->setObjectName(QStringLiteral("cboBCC"));
    m_cboBCC->setToolTip(QStringLiteral("Anzahl der BCC pro Vorgang"));
    for (int count = 5; count <= 50; count += 5)
        m_cboBCC->addItem(QString::number(count));
    auto *note = new QLabel(
        QStringLiteral("Falls Ihr SMTP-Server Blind Copies unterstützt, können Sie hier die Anzahl pro "
                       "Sendevorgang/Mail eintragen. Der Vorteil von Blind Copies ist, dass sich der Sendevorgang "
                       "wesentlich beschleunigt, da nicht mehr jede eMail einzeln übertragen werden muss."),
        bcc);
    note->setWordWrap(true);

    auto *bccGrid = new QGridLayout(bcc);
    bccGrid->addWidget(m_chkBCC, 0, 0, 1, 2);
    bccGrid->addWidget(new QLabel(QStringLiteral("Anzahl der BCC pro Vorgang:"), bcc), 1, 0);
    bccGrid->addWidget(m_cboBCC, 1, 1);
    bccGrid->addWidget(note, 2, 0, 1, 3);
    bccGrid->setColumnStretch(2, 1);

    auto *page = new QVBoxLayout(this);
    page->addWidget(options);
    page->addWidget(bcc);
    page->addStretch();
}

QRadioButton *OptionsPage::optEncodeType(int index) const
{
    return static_cast<QRadioButton *>(m_optEncodeType->button(index));
}
