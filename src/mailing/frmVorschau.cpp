#include "mailing/frmVorschau.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QImage>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QLabel *headerValue(const QString &name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    // Header texts from the list are shown as they are, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

} // namespace

frmVorschau::frmVorschau(const RunEngine::MailPreview &mail, QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmVorschau"));
    setWindowTitle(QStringLiteral("Vorschau – ") + mail.to);
    setAttribute(Qt::WA_DeleteOnClose);

    m_lblVon = headerValue(QStringLiteral("lblVon"), mail.from, this);
    m_lblAn = headerValue(QStringLiteral("lblAn"), mail.to, this);
    m_lblBetreff = headerValue(QStringLiteral("lblBetreff"), mail.subject, this);
    auto *header = new QFormLayout;
    header->addRow(QStringLiteral("Von:"), m_lblVon);
    header->addRow(QStringLiteral("An:"), m_lblAn);
    header->addRow(QStringLiteral("Betreff:"), m_lblBetreff);

    m_txtNachricht = new QTextBrowser(this);
    m_txtNachricht->setObjectName(QStringLiteral("txtNachricht"));
    // Nothing is fetched or followed: the preview shows the mail, it does not browse.
    m_txtNachricht->setOpenLinks(false);
    if (mail.html) {
        // Pictures the mail carries inline are shown where its text refers to them.
        for (const MailAttachment &attachment : mail.attachments) {
            if (attachment.inlined && !attachment.missing)
                m_txtNachricht->document()->addResource(QTextDocument::ImageResource,
                                                        QUrl(QStringLiteral("cid:") + attachment.name),
                                                        QImage(attachment.path.trimmed()));
        }
        m_txtNachricht->setHtml(mail.message);
    }
    else
        m_txtNachricht->setPlainText(mail.message);

    m_txtTextteil = new QPlainTextEdit(mail.textPart, this);
    m_txtTextteil->setObjectName(QStringLiteral("txtTextteil"));
    m_txtTextteil->setReadOnly(true);

    auto *texts = new QTabWidget(this);
    texts->setObjectName(QStringLiteral("tabTexte"));
    texts->addTab(m_txtNachricht, mail.html ? QStringLiteral("HTML") : QStringLiteral("Text"));
    if (!mail.textPart.isEmpty())
        texts->addTab(m_txtTextteil, QStringLiteral("Textteil"));
    else
        m_txtTextteil->hide();

    m_lstAnlagen = new QListWidget(this);
    m_lstAnlagen->setObjectName(QStringLiteral("lstAnlagen"));
    for (const MailAttachment &attachment : mail.attachments)
        m_lstAnlagen->addItem(attachment.missing ? attachment.name + QStringLiteral(" (Datei fehlt)") : attachment.name);
    m_lstAnlagen->setMaximumHeight(m_lstAnlagen->fontMetrics().height() * 5);
    auto *attachmentsLabel = new QLabel(QStringLiteral("Anlagen:"), this);
    attachmentsLabel->setVisible(!mail.attachments.isEmpty());
    m_lstAnlagen->setVisible(!mail.attachments.isEmpty());

    auto *buttons = new QDialogButtonBox(this);
    m_cmdTestmail = buttons->addButton(QStringLiteral("Testmail an mich"), QDialogButtonBox::ActionRole);
    m_cmdTestmail->setObjectName(QStringLiteral("cmdTestmail"));
    m_cmdTestmail->setToolTip(QStringLiteral("Sendet diese Mail mit „[Test]“ im Betreff an Ihre eigene Adresse."));
    connect(m_cmdTestmail, &QPushButton::clicked, this, &frmVorschau::testMailRequested);
    m_cmdTestmailPruefen = buttons->addButton(QStringLiteral("Testmail an mich und prüfen"),
                                              QDialogButtonBox::ActionRole);
    m_cmdTestmailPruefen->setObjectName(QStringLiteral("cmdTestmailPruefen"));
    m_cmdTestmailPruefen->setToolTip(QStringLiteral("Sendet diese Mail an die Adresse darüber, liest sie aus Ihrem "
                                                    "Postfach zurück und zeigt, was der empfangende Server über "
                                                    "SPF, DKIM und DMARC festgestellt hat."));
    connect(m_cmdTestmailPruefen, &QPushButton::clicked, this,
            [this] { emit testMailCheckRequested(m_txtPruefAdresse->text().trimmed()); });
    m_txtPruefAdresse = new QLineEdit(this);
    m_txtPruefAdresse->setObjectName(QStringLiteral("txtPruefAdresse"));
    auto *checkAddress = new QHBoxLayout;
    checkAddress->addWidget(new QLabel(QStringLiteral("Prüfen mit Testmail an:"), this));
    checkAddress->addWidget(m_txtPruefAdresse, 1);
    QPushButton *close = buttons->addButton(QStringLiteral("Schließen"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("cmdSchliessen"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addWidget(texts, 1);
    layout->addWidget(attachmentsLabel);
    layout->addWidget(m_lstAnlagen);
    layout->addLayout(checkAddress);
    layout->addWidget(buttons);
    resize(640, 520);
}
