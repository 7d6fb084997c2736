#pragma once

#include "run/RunDescription.h"

#include <QList>
#include <QMetaType>
#include <Qt>

class QListWidget;
class frmMain;

Q_DECLARE_METATYPE(MessagePdfSource)

// The message text as a PDF attachment.
namespace MessagePdf {

// Writes the message (optionally turned from HTML into plain text) to a temporary file,
// converts it into "nachricht.pdf" in the program folder and adds that file once to the
// attachments. A conversion that fails adds nothing; the writer reports it.
void AddMessageAsPdf(frmMain &window);

// The attachments that are PDFs of the message, with the text each was made from.
QList<MessagePdfSource> SourcesOf(const QListWidget &attachments);

// Where an attachment entry keeps the text its PDF was made from.
constexpr int kSourceRole = Qt::UserRole + 1;

} // namespace MessagePdf
