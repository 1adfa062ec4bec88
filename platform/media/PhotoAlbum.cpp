#include "media/PhotoAlbum.h"

#include "foundation/Defaults.h"
#include "foundation/DispatchQueue.h"
#include "foundation/MainThread.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>

namespace media {

namespace {
constexpr double kQuality = 0.92;

fnd::DispatchQueue& albumQueue()
{
    static auto* q = new fnd::DispatchQueue(QStringLiteral("photoAlbum")); // lives for the process
    return *q;
}

fnd::Error albumError(int code, const QString& text) { return fnd::Error(kPhotoAlbumErrorDomain, code, text); }

QString nextFreeName(const QDir& dir)
{
    int highest = 0;
    for (const QString& name : dir.entryList({QStringLiteral("IMG_*.JPG")}, QDir::Files)) {
        bool ok = false;
        const int n = name.mid(4, name.size() - 8).toInt(&ok);
        if (ok)
            highest = std::max(highest, n);
    }
    for (int n = highest + 1;; ++n) {
        const QString name = QStringLiteral("IMG_%1.JPG").arg(n, 4, 10, QLatin1Char('0'));
        if (!dir.exists(name))
            return dir.filePath(name);
    }
}

// On the album queue.
fnd::Error write(const fnd::Image& image, QString& path)
{
    const QString folder = photoAlbumFolder();
    if (!QDir().mkpath(folder))
        return albumError(1, QStringLiteral("The album folder %1 cannot be created.").arg(folder));
    const QByteArray jpeg = image.jpegData(kQuality);
    if (jpeg.isEmpty())
        return albumError(2, QStringLiteral("The picture cannot be encoded."));
    path = nextFreeName(QDir(folder));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size() || !file.commit()) {
        const QString why = file.errorString();
        file.cancelWriting();
        path.clear();
        return albumError(3, QStringLiteral("The picture cannot be saved: %1").arg(why));
    }
    return {};
}
} // namespace

QString photoAlbumFolder()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString setting = fnd::Defaults::standard().stringForKey(kPhotoAlbumFolderKey);
    if (setting.isEmpty())
        return QDir(pictures).filePath(QStringLiteral("Panorama"));
    return QDir::isAbsolutePath(setting) ? setting : QDir(pictures).filePath(setting);
}

void saveImageToPhotoAlbum(const fnd::Image& image, QObject* context,
                           std::function<void(const fnd::Error& error, const QString& path)> completion)
{
    QPointer<QObject> guard(context);
    const bool hadContext = context != nullptr;
    albumQueue().async([image, guard, hadContext, completion = std::move(completion)] {
        QString path;
        fnd::Error error = image.isNull() ? albumError(2, QStringLiteral("There is no picture to save.")) : write(image, path);
        fnd::runOnMain([guard, hadContext, completion, error, path] {
            if ((hadContext && !guard) || !completion)
                return;
            completion(error, path);
        });
    });
}

} // namespace media
