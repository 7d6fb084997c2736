// Feeds arbitrary datagrams to the MX answer walk: it must never read outside the datagram.
#include "mail/MxAnswer.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray reply = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)modMXQuery::BestExchange(reply);
    return 0;
}
