#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

namespace testsupport {

QString saveArtifact(const QImage& image, const QString& name)
{
    QString dir = qEnvironmentVariable("PANO_TEST_ARTIFACTS");
    if (dir.isEmpty())
        dir = QDir::currentPath() + QStringLiteral("/test-artifacts");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    image.save(path);
    return path;
}

QString tempDir()
{
    static QTemporaryDir* d = new QTemporaryDir;
    return d->path();
}

} // namespace testsupport
