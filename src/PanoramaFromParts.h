#pragma once
// The last step of a merge: the parts of the panorama (stitched runs and single frames, in
// sequence order) laid side by side on a black canvas, neighbours overlapping by 160 pixels and
// vertically centred, each overlap redrawn as a strip that cross-fades from the left part to the
// right one. The placement ignores the image content.
#include "foundation/Image.h"

#include <QSize>

#include <opencv2/core/core_c.h>

#include <vector>

namespace panorama_parts {
constexpr int kOverlap = 160;      // overlap between neighbours, also the strip width
constexpr int kFadeBegin = 50;     // strip columns before this come from the left part
constexpr int kFadeEnd = 110;      // strip columns after this come from the right part
} // namespace panorama_parts

// An opaque W x H image: H the tallest part, W the sum of the widths less 160 per join (for
// parts at least 160 wide). The parts
// stay owned by the caller (8-bit, 3-channel; their channels are carried through as they are).
// A part narrower than the overlap is read only inside its pixels. The part after it starts left
// of it (possibly left of the parts before): the canvas then reaches from the leftmost start to
// the furthest right edge, so no part is cut off. Parts are drawn in order, each over the ones
// before it; in a strip, the columns where one part has no pixels show the other part unchanged
// (no fade to black there), and columns that neither part reaches keep what lay below. So a
// narrow part stays visible unless the next part, which then starts left of it, covers it.
// A null image when there are no parts, a part is unusable or the canvas cannot be allocated.
fnd::Image PanoramaFromParts(const std::vector<const IplImage*>& parts);

// The size PanoramaFromParts gives these parts; its width is clamped to INT_MAX when larger, and
// an empty size when there are no parts.
QSize panoramaSizeOfParts(const std::vector<const IplImage*>& parts);
