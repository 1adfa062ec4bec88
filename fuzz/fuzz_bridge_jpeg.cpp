// A JPEG (or any picture file) as a photo, through the image bridge: decoded with its orientation,
// turned into a frame and back into a platform image.
#include "FuzzSupport.h"
#include "ImageBridge.h"
#include "foundation/Image.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::ensureApplication();
    fuzzsupport::quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fnd::Image photo = fnd::Image::fromData(fuzzsupport::bytes(data, size));
    if (photo.isNull() || photo.size().width() * photo.size().height() > 4e6)
        return 0;
    IplImageHolder frame(CreateIplImageFromUIImage(photo));
    if (frame)
        (void)UIImageFromIplImage(frame.get());
    return 0;
}
