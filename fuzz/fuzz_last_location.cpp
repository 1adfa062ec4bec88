// The SimulatedLastKnownLocation setting as the location manager reads it.
#include "FuzzSupport.h"
#include "foundation/Settings.h"
#include "sensors/LocationManager.h"

#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::ensureApplication();
    fuzzsupport::quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One directory serves the whole process, so each input truncates and rewrites the same
    // settings.ini.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write("SimulatedLastKnownLocation = ");
        // Line breaks become spaces so the input stays on the key's own line: "35\n139" is written
        // as "35 139".
        f.write(fuzzsupport::bytes(data, size).replace('\n', ' ').replace('\r', ' '));
        f.write("\n");
    }
    // The QFile's scope has ended, so its buffered bytes are flushed before the reload.
    fnd::Settings::setStoragePath(path);
    fnd::Settings::reload();
    // Negating the in-range test makes a NaN coordinate trap too, since its comparisons are false.
    if (const auto where = sensors::lastKnownLocation())
        if (!(where->latitude >= -90 && where->latitude <= 90 && where->longitude >= -180 && where->longitude <= 180))
            __builtin_trap(); // a place on the globe, or none
    return 0;
}
