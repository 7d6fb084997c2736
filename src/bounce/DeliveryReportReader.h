#pragma once

#include "bounce/DeliveryReport.h"

#include <QByteArray>

// Reads one message of the sender's mailbox as a possible delivery report. Recognised:
// RFC 3464 and RFC 6533 reports (the returned mail whole, or only its headers); Exim's
// plain-text reports with X-Failed-Recipients; a plain report from the mail system
// (MAILER-DAEMON, postmaster, empty return path) whose returned copy carries our
// X-Brevanto-Lauf header. Automatic answers (RFC 3834 Auto-Submitted, X-Autoreply,
// X-Autorespond, Precedence: auto_reply, read receipts) are AutoReply; the rest Unrelated.
// Never throws; a damaged message yields what could be read, with `damage` set; a message
// without readable headers is Unrelated with `damage` set, never a plain Unrelated. Safe to
// call from several threads at once.
DeliveryReport readDeliveryReport(const QByteArray &rawMessage);
