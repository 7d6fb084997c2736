#pragma once

#include "bounce/DeliveryReport.h"

#include <QByteArray>
#include <QList>

// The body of a message/delivery-status (RFC 3464) or message/global-delivery-status
// (RFC 6533, UTF-8) part: a group of per-message fields, then one group per recipient.
struct DeliveryStatusFields {
    // The recipients the report says failed or were delayed, classified; entries that report
    // a delivery, a relay or an expansion are left out.
    QList<ReportedRecipient> failures;
    int recipientGroups = 0; // all per-recipient groups, the left-out ones included

    static DeliveryStatusFields parse(const QByteArray &body);
};
