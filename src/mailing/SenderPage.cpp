#include "mailing/SenderPage.h"

#include "mailing/PageWidgets.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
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
    fields->addStretch();

    auto *page = new QVBoxLayout(this);
    page->addWidget(frame);
}
