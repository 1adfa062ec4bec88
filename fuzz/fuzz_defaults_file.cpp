// The INI files read through QSettings, as the app finds them (written by an older version, edited
// or damaged): the defaults store's file, opened, every key read back the ways the app reads them
// and a counter written back; and the same text as a bundle's Info.ini.
#include "FuzzSupport.h"
#include "foundation/Bundle.h"
#include "foundation/Defaults.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::ensureApplication();
    fuzzsupport::quiet();
    return 0;
}

namespace {
bool writeFile(const QString& path, const uint8_t* data, size_t size)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    static quint64 n = 0;
    // A new name each time: QSettings keeps what it read of a file by its name, size and time.
    const QString folder = dir.filePath(QString::number(n++));
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/defaults.ini");
    if (!writeFile(path, data, size) || !writeFile(folder + QStringLiteral("/Info.ini"), data, size))
        return 0;
    {
        fnd::Defaults defaults(path);
        for (const QString& key : {QStringLiteral("AnalyticsSessionCount"), QStringLiteral("PhotoAlbumFolder"),
                                   QStringLiteral("CameraBackend"), QStringLiteral("SimulatedLastKnownLocation")}) {
            (void)defaults.integerForKey(key);
            (void)defaults.stringForKey(key);
            (void)defaults.boolForKey(key);
            (void)defaults.doubleForKey(key);
            (void)defaults.value(key).toStringList();
            (void)defaults.value(key).toDateTime();
            (void)defaults.value(key).toMap();
        }
        // Writing reads every entry of the file.
        defaults.setValue(QStringLiteral("AnalyticsSessionCount"), defaults.integerForKey(QStringLiteral("AnalyticsSessionCount")) + 1);
        defaults.synchronize();
    }
    const fnd::Bundle bundle(folder);
    (void)bundle.infoValue(QStringLiteral("CFBundleVersion"));
    QDir(folder).removeRecursively();
    return 0;
}
