// The defaults store's file, as the app finds it at start (written by an older version, edited or
// damaged): opened and every key read back the ways the app reads them.
#include "FuzzSupport.h"
#include "foundation/Defaults.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::ensureApplication();
    fuzzsupport::quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.ini"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    fnd::Defaults defaults(path);
    for (const QString& key : {QStringLiteral("AnalyticsSessionCount"), QStringLiteral("PhotoAlbumFolder"),
                               QStringLiteral("CameraBackend"), QStringLiteral("SimulatedLastKnownLocation")}) {
        (void)defaults.integerForKey(key);
        (void)defaults.stringForKey(key);
        (void)defaults.boolForKey(key);
        (void)defaults.doubleForKey(key);
    }
    return 0;
}
