#include "mailing/SendingLimitsBox.h"

#include "mail/ServerAddress.h"
#include "mailing/PageWidgets.h"

#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

using namespace PageWidgets;

namespace {

// Enough to hide a link's delay behind the others; mail servers turn away far more.
constexpr int kMostConnections = 20;

QLineEdit *limitField(const QString &name, const QString &toolTip, QWidget *parent)
{
    QLineEdit *field = textBox(name, toolTip + QStringLiteral(" Leer: keine Grenze."), parent);
    field->setValidator(new QIntValidator(1, 1000000, field));
    field->setMaximumWidth(90);
    return field;
}

int valueOf(const QLineEdit *field)
{
    return qMax(0, field->text().trimmed().toInt());
}

void showValue(QLineEdit *field, int value)
{
    field->setText(value > 0 ? QString::number(value) : QString());
}

} // namespace

SendingLimitsBox::SendingLimitsBox(QWidget *parent) : QGroupBox(QStringLiteral("Versandlimits"), parent)
{
    setObjectName(QStringLiteral("fraVersandlimits"));
    m_txtProMinute = limitField(QStringLiteral("txtProMinute"),
                                QStringLiteral("Höchstens so viele Empfänger in einer Minute."), this);
    m_txtProStunde = limitField(QStringLiteral("txtProStunde"),
                                QStringLiteral("Höchstens so viele Empfänger in einer Stunde."), this);
    m_txtProTag =
        limitField(QStringLiteral("txtProTag"), QStringLiteral("Höchstens so viele Empfänger in 24 Stunden."), this);
    m_txtProMail = limitField(QStringLiteral("txtProMail"),
                              QStringLiteral("Höchstens so viele Empfänger in einer Mail (Blind Copies)."), this);
    m_spnVerbindungen = new QSpinBox(this);
    m_spnVerbindungen->setObjectName(QStringLiteral("spnVerbindungen"));
    m_spnVerbindungen->setRange(1, kMostConnections);
    m_spnVerbindungen->setToolTip(QStringLiteral("So viele Verbindungen zum SMTP-Server zugleich, jede mit eigener "
                                                 "Anmeldung; die Versandlimits gelten für alle zusammen."));
    m_lblAnbieter = new QLabel(this);
    m_lblAnbieter->setObjectName(QStringLiteral("lblAnbieter"));
    m_lblAnbieter->setWordWrap(true);
    m_cmdVorgaben = captionButton(QStringLiteral("cmdVorgaben"), QStringLiteral("&Vorgaben des Anbieters"),
                                  QStringLiteral("Die Versandlimits eintragen, die der Anbieter des SMTP-Servers "
                                                 "veröffentlicht."),
                                  this);
    m_cmdVorgaben->setEnabled(false);
    connect(m_cmdVorgaben, &QPushButton::clicked, this, [this] { offerPreset(m_server, Fill::Always); });

    auto *grid = new QGridLayout(this);
    grid->addWidget(boldLabel(QStringLiteral("pro Minute:"), this), 0, 0);
    grid->addWidget(m_txtProMinute, 0, 1);
    grid->addWidget(boldLabel(QStringLiteral("pro Stunde:"), this), 0, 2);
    grid->addWidget(m_txtProStunde, 0, 3);
    grid->addWidget(boldLabel(QStringLiteral("pro Tag:"), this), 0, 4);
    grid->addWidget(m_txtProTag, 0, 5);
    grid->addWidget(boldLabel(QStringLiteral("Empfänger pro Mail:"), this), 0, 6);
    grid->addWidget(m_txtProMail, 0, 7);
    grid->addWidget(boldLabel(QStringLiteral("Gleichzeitige Verbindungen:"), this), 1, 0, 1, 3);
    grid->addWidget(m_spnVerbindungen, 1, 3);
    grid->addWidget(m_lblAnbieter, 2, 0, 1, 6);
    grid->addWidget(m_cmdVorgaben, 2, 6, 1, 2);
}

SendingLimits SendingLimitsBox::limits() const
{
    return {valueOf(m_txtProMinute), valueOf(m_txtProStunde), valueOf(m_txtProTag), valueOf(m_txtProMail),
            m_spnVerbindungen->value() > 1 ? m_spnVerbindungen->value() : 0};
}

void SendingLimitsBox::setLimits(const SendingLimits &limits)
{
    showValue(m_txtProMinute, limits.perMinute);
    showValue(m_txtProStunde, limits.perHour);
    showValue(m_txtProTag, limits.perDay);
    showValue(m_txtProMail, limits.perMail);
    m_spnVerbindungen->setValue(qMax(1, limits.connections));
}

void SendingLimitsBox::offerPreset(const QString &smtpServer, Fill fill)
{
    m_server = smtpServer;
    const ProviderPreset preset = ProviderPreset::forServer(ServerAddress::parse(smtpServer).host);
    m_cmdVorgaben->setEnabled(preset.known);
    // A provider's figure for connections caps the field; a lower number stays as chosen.
    m_spnVerbindungen->setMaximum(preset.limits.connections > 0 ? preset.limits.connections : kMostConnections);
    if (!preset.known) {
        m_lblAnbieter->clear();
        return;
    }
    const QString figures = preset.limits.any() ? preset.limits.describe() : QStringLiteral("keine Angaben");
    m_lblAnbieter->setText(QStringLiteral("%1: %2. %3").arg(preset.provider, figures, preset.note));
    if (fill == Fill::Always || (fill == Fill::IfEmpty && !limits().any())) {
        SendingLimits filled = preset.limits;
        filled.connections = m_spnVerbindungen->value();
        setLimits(filled);
    }
}
