// Feeds arbitrary text to the SPF record reader and expands every domain it accepts: neither
// may crash or hang, whatever a domain publishes.
#include "sender/SpfMacro.h"
#include "sender/SpfRecord.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const SpfRecord record = SpfRecord::parse(QStringLiteral("v=spf1 ") + text);
    const SpfMacro::Context context{QStringLiteral("anna.b+c@verein.example"), QStringLiteral("verein.example"),
                                    QHostAddress(QStringLiteral("2001:db8::1"))};
    for (const SpfTerm &term : record.terms())
        (void)SpfMacro::expand(term.domainSpec, context);
    (void)SpfMacro::expand(record.redirect(), context);
    return 0;
}
