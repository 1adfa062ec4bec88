/*
 * Tests that a candidate file exists before loading it, so the first extension found wins and an
 * unknown name stays harmless.
 */
#include "getUIImageByName.h"

#include "foundation/Bundle.h"
#include "ui/ImageCache.h"

fnd::Image getUIImageByName(const QString& name)
{
    const fnd::Bundle& bundle = fnd::Bundle::mainBundle();
    for (const char* ext : {"png", "jpg"}) {
        const QString rel = QStringLiteral("UI/%1.%2").arg(name, QLatin1String(ext));
        if (bundle.fileExists(rel))
            return ui::imageNamed(rel);
    }
    return fnd::Image();
}
