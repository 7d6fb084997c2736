// Stands in for the server conversation until it is built: the session has no connection yet,
// so it says so instead of pretending to send.
#include "mail/clsSendMail.h"

void clsSendMail::Transmit()
{
    AddError(QStringLiteral("Der Versand an den SMTP-Server ist in dieser Version nicht verfügbar."));
    ReportFailure();
}

void clsSendMail::CloseConnection()
{}
