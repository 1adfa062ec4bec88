#pragma once
// The bridge between platform images and OpenCV's C image type, used by the merge thread.
//
// CreateIplImageFromUIImage makes the reduced frame the whole merge works on: 0.75 of the photo's
// size in points (truncated), 8 bits, 3 channels, bytes in R, G, B order. UIImageFromIplImage
// turns an 8-bit OpenCV image back into a platform image over its own copy of the pixels.
// Both are safe to call off the main thread; they draw only into bitmaps of their own.
#include "foundation/Image.h"

#include <opencv2/core/core_c.h>

#include <memory>

// A new 8-bit, 3-channel frame (R, G, B) of 0.75 the photo's size, the photo drawn into it scaled
// and upright. A missing (null) photo gives a 0 x 0 frame. Free it with cvReleaseImage; nullptr
// only when OpenCV cannot allocate it.
IplImage* CreateIplImageFromUIImage(const fnd::Image& photo);

// A platform image of the same size over a copy of `image`'s pixels (the source may be freed at
// once). Rows keep the source's widthStep. 3 channels are read as R, G, B, 1 as grey, 4 as
// R, G, B and an ignored byte. A null image for a missing image or one that is not 8-bit.
fnd::Image UIImageFromIplImage(const IplImage* image);

// Owns an IplImage and frees it with cvReleaseImage.
struct IplImageRelease {
    void operator()(IplImage* image) const
    {
        if (image)
            cvReleaseImage(&image);
    }
};
using IplImageHolder = std::unique_ptr<IplImage, IplImageRelease>;
