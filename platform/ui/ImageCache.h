#pragma once
// The platform's named-image lookup: an image file of the main bundle by relative path, decoded
// once and kept in a process-wide cache. A missing or unreadable file gives a null image.
#include "foundation/Image.h"

#include <QString>

namespace ui {

fnd::Image imageNamed(const QString& relativePath);
void clearImageCache();
int imageCacheSize();

} // namespace ui
