#include "mailing/MessagePdf.h"

#include "convert/modHTML2Text.h"
#include "convert/modPDF.h"
#include "files/MessageFile.h"
#include "files/modGetTempFile.h"
#include "mailing/AttachmentPage.h"
#include "mailing/MessagePage.h"
#include "mailing/SenderPage.h"
#include "mailing/frmMain.h"
#include "platform/MessageBox.h"
#include "platform/PlainTextField.h"
#include "platform/ProgramFolder.h"
#include "run/PersonalPdfs.h"
#include "ui/Module1.h"
#include "ui/modListbox.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>

namespace MessagePdf {
namespace {

QString plainTextOf(const QString &message)
{
    if (!message.contains(QLatin1String("<body"), Qt::CaseInsensitive))
        return message;
    const platform::BoxAnswer answer = platform::showMessageBox(
        QStringLiteral("Der Nachrichtentext enthält HTML-Elemente!! Soll versucht werden, für die PDF-Datei den "
                       "Nachrichtentext zu reinem Plain-Text umzuformatieren?"),
        QStringLiteral("Dezu2ZEZ"), platform::BoxIcon::Question, platform::BoxButtons::YesNo);
    return answer == platform::BoxAnswer::Yes ? modHTML2Text::HtmlToText(message, QString()) : message;
}

} // namespace

QList<MessagePdfSource> SourcesOf(const QListWidget &attachments)
{
    QList<MessagePdfSource> sources;
    for (int i = 0; i < attachments.count(); ++i) {
        const QVariant source = attachments.item(i)->data(kSourceRole);
        if (source.canConvert<MessagePdfSource>())
            sources << source.value<MessagePdfSource>();
    }
    return sources;
}

void AddMessageAsPdf(frmMain &window)
{
    const QString textFile = modGetTempFile::fnGetTempPath(QString(), QString());
    const QString text = plainTextOf(window.messagePage()->messageField()->text());
    // Checked before writing, so a missing name is reported once and not as a write failure too.
    if (textFile.isEmpty()) {
        platform::showMessageBox(QStringLiteral("Bitte geben Sie eine Quelldatei an!"), platform::kAppTitle,
                                 platform::BoxIcon::Error);
        return;
    }
    if (MessageFile::WriteTextFile(textFile, text)) {
        const QString pdf = QDir(platform::ProgramFolder()).filePath(QStringLiteral("nachricht.pdf"));
        const QString subject = window.messagePage()->txtSubject()->text();
        const QString author = window.senderPage()->txtFromName()->text();
        PersonalPdfs::writeMessagePdf(textFile.trimmed(), pdf, author, subject);
        if (modPDF::FileExists(pdf)) {
            QListWidget *attachments = window.attachmentPage()->lstAnlagen();
            attachments->addItem(pdf);
            modListbox::RemoveDuplicateItems(attachments);
            Module1::UpdateHorizontalExtent(attachments);
            // The entry that stays knows the text it was made from: a text with placeholders
            // is made anew for each recipient.
            for (QListWidgetItem *item : attachments->findItems(pdf, Qt::MatchExactly))
                item->setData(kSourceRole, QVariant::fromValue(MessagePdfSource{pdf, text, author, subject}));
        }
    }
    QFile::remove(textFile);
}

} // namespace MessagePdf
