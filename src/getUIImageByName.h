#pragma once
// Artwork lookup by base name ("kj_bk", "more/slb_bg"): "UI/<name>.png" in the application bundle,
// else "UI/<name>.jpg", else no image. Found files go through the cached named-image lookup.
#include "foundation/Image.h"

#include <QString>

fnd::Image getUIImageByName(const QString& name);
