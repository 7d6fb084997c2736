#include "FuzzInput.h"
#include "address/modEMailValidator.h"
#include "mail/SendMailChecks.h"

// Both address checks, the window's and the mail session's (neither touches the network).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzzing::textFrom(data, size);
    modEMailValidator::GetEMailAddressError(text);
    SendMailChecks::IsValidEmailAddress(text);
    SendMailChecks::AddressToNumber(text);
    return 0;
}
