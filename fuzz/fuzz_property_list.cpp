// A property list read from disk (user records, the service list), XML or binary.
#include "FuzzSupport.h"
#include "foundation/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QVariant value = fnd::PropertyList::fromData(fuzzsupport::bytes(data, size));
    // Whatever was read writes back out.
    if (value.isValid())
        (void)fnd::PropertyList::data(value);
    return 0;
}
