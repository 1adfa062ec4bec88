// A fetched image's bytes, decoded as the web image loader and the ad banner decode them.
#include "FuzzSupport.h"
#include "clients/WebImageLoader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::ensureApplication();
    fuzzsupport::quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > size_t(clients::WebImageLoader::kMaxImageBytes))
        return 0; // the loaders take no more
    const QImage image = clients::decodeWebImage(fuzzsupport::bytes(data, size));
    (void)image.sizeInBytes();
    return 0;
}
