#include "FuzzInput.h"
#include "crypto/modEncrypt.h"
#include "platform/CodePage.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzing::silenceMessageBoxes();
    return 0;
}

// The first byte chooses the key length (0 to 19 characters, so too long keys occur too);
// the key and the text follow. The text is decrypted as it is, and must survive a round trip
// through the code page.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QString text = fuzzing::textFrom(data + 1, size - 1);
    const qsizetype keySize = qMin(qsizetype(data[0] % 20), text.size());
    const QString key = text.left(keySize);
    const QString payload = text.mid(keySize);
    modEncrypt::Decrypt(payload, key);
    if (keySize <= 16 && modEncrypt::Decrypt(modEncrypt::Encrypt(payload, key), key) !=
                             platform::fromWindows1252(platform::toWindows1252(payload)))
        std::abort();
    return 0;
}
