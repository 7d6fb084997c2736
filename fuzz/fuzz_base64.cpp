#include "FuzzInput.h"
#include "mail/SendMailEncoders.h"

#include <cstdlib>

// The decoder on any text, and the round trip through the encoder on any bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace SendMailEncoders;
    DecodeBase64String(fuzzing::textFrom(data, size));
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString digits = QString::fromLatin1(bytes);
    DecodeBase64String(digits);
    if (size > 0) {
        const QString encoded = QString::fromLatin1(EncodeBase64Bytes(bytes)).remove(QStringLiteral("\r\n"));
        if (DecodeBase64String(encoded).toLatin1() != bytes)
            std::abort();
    }
    return 0;
}
