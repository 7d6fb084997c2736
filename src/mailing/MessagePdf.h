#pragma once

class frmMain;

// The message text as a PDF attachment.
namespace MessagePdf {

// Writes the message (optionally turned from HTML into plain text) to a temporary file,
// converts it into "nachricht.pdf" in the program folder and adds that file once to the
// attachments. A conversion that fails adds nothing; the writer reports it.
void AddMessageAsPdf(frmMain &window);

} // namespace MessagePdf
