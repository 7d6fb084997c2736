#pragma once

#include "mail/PreparedMailing.h"

class MessageSink;

// One attachment as a mail carries it: a MIME part in base64 after `boundary`, or uuencoded.
namespace AttachmentPart {

// Writes the part into the sink, the file read in chunks. False when the sink refused a piece,
// or when the file could not be read whole: `failure` then says so in a sentence for the user.
bool write(MessageSink &sink, const MailAttachment &attachment, bool base64, bool withContentId,
           const QString &boundary, QString &failure);

} // namespace AttachmentPart
