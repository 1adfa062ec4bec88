// A bundle's .strings table.
#include "FuzzSupport.h"
#include "foundation/Bundle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Bytes that are invalid UTF-8 decode to replacement characters, so the parser still gets
    // text.
    const QHash<QString, QString> table = fnd::parseStringsTable(QString::fromUtf8(fuzzsupport::bytes(data, size)));
    (void)table.size();
    return 0;
}
