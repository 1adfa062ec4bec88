/*
 * Looks an image up by its relative path, first in the shared cache and then in the main bundle.
 */
#include "ui/ImageCache.h"

#include "foundation/Bundle.h"

#include <QFile>
#include <QHash>

namespace ui {

namespace {
QHash<QString, fnd::Image>& cache()
{
    static QHash<QString, fnd::Image> c;
    return c;
}
} // namespace

fnd::Image imageNamed(const QString& relativePath)
{
    auto it = cache().constFind(relativePath);
    if (it != cache().constEnd())
        return *it;
    const QString path = fnd::Bundle::mainBundle().pathForResource(relativePath);
    if (path.isEmpty())
        return fnd::Image();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return fnd::Image();
    fnd::Image img = fnd::Image::fromData(f.readAll());
    // Failures are not cached, so a file that is missing or cannot be decoded is tried again on
    // the next call.
    if (!img.isNull())
        cache().insert(relativePath, img);
    return img;
}

void clearImageCache() { cache().clear(); }
int imageCacheSize() { return int(cache().size()); }

} // namespace ui
