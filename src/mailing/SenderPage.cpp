#include "mailing/SenderPage.h"

#include "mailing/PageWidgets.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace PageWidgets;

SenderPage::SenderPage(QWidget *parent) : QWidget(parent)
{
    auto *frame = new QGroupBox(QStringLiteral("Angaben zum Absender"), this);
    auto *fields = new QVBoxLayout(frame);
    auto add = [&](const QString &label, const QString &name, const QString &toolTip) {
        fields->addWidget(boldLabel(label, frame));
        QLineEdit *field = textBox(name, toolTip, frame);
        field->setFrame(false);
        fields->addWidget(field);
        fields->addSpacing(8);
        return field;
    };
    m_txtFromName = add(QStringLiteral("Ihr Name:"), QStringLiteral("txtFromName"),
                        QStringLiteral("Geben Sie hier Ihren Namen ein."));
    m_txtFrom = add(QStringLiteral("e-Mail-Adresse:"), QStringLiteral("txtFrom"),
                    QStringLiteral("Geben Sie hier Ihre e-Mail-Adresse ein."));
    m_txtReply = add(QStringLiteral("Antwort e-Mail-Adresse:"), QStringLiteral("txtReply"),
                     QStringLiteral("Geben Sie hier die Antwort e-Mail-Adresse ein."));
    m_cmdAbsenderPruefen = new QPushButton(QStringLiteral("Absender prüfen"), frame);
    m_cmdAbsenderPruefen->setObjectName(QStringLiteral("cmdAbsenderPruefen"));
    m_cmdAbsenderPruefen->setToolTip(QStringLiteral("Prüft im DNS, ob große Anbieter Mails von dieser Adresse über den "
                                                    "gewählten SMTP-Server annehmen (SPF, DMARC, MX)."));
    auto *checkRow = new QHBoxLayout;
    checkRow->addWidget(m_cmdAbsenderPruefen);
    checkRow->addStretch();
    fields->addLayout(checkRow);
    fields->addStretch();

    auto *page = new QVBoxLayout(this);
    page->addWidget(frame);
}
