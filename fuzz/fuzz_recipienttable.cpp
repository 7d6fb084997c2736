#include "address/RecipientTable.h"

#include <cstdint>
#include <cstdlib>

// A recipient file of any bytes: what the program writes from it reads back to the same list.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));
    const recipients::RecipientTable table = recipients::ParseRecipientTable(bytes);
    const recipients::RecipientTable again = recipients::ParseRecipientTable(recipients::ComposeRecipientTable(table));
    if (!(again.layout == table.layout) || again.entries.size() != table.entries.size())
        std::abort();
    for (qsizetype i = 0; i < table.entries.size(); ++i) {
        if (again.entries[i].address != table.entries[i].address || again.entries[i].values != table.entries[i].values)
            std::abort();
    }
    recipients::ParsePastedTable(QString::fromUtf8(bytes));
    return 0;
}
