// Feeds arbitrary datagrams to the MX answer walk and to the reading of every record type:
// they must never read outside the datagram.
#include "mail/DnsRecords.h"
#include "mail/MxAnswer.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray reply = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)modMXQuery::BestExchange(reply);
    using modMXQuery::RecordType;
    for (const RecordType type : {RecordType::A, RecordType::Mx, RecordType::Txt, RecordType::Aaaa})
        (void)modMXQuery::RecordsOfReply(reply, type);
    return 0;
}
