// The user's settings file.
#include "FuzzSupport.h"
#include "foundation/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fnd::SettingsFile f = fnd::SettingsFile::parse(fuzzsupport::bytes(data, size));
    for (auto it = f.values.cbegin(); it != f.values.cend(); ++it)
        if (it.key().isEmpty())
            __builtin_trap(); // a key is never empty
    return 0;
}
