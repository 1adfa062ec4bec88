#include "media/PhotoAlbum.h"

#include "foundation/Defaults.h"
#include "foundation/Settings.h"
#include "foundation/DispatchQueue.h"
#include "foundation/MainThread.h"
#include "foundation/NotificationCenter.h"

#include <QDir>
#include <limits>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace media {

namespace {
constexpr double kQuality = 0.92;
constexpr int kMaxNameTries = 100000;

fnd::DispatchQueue& albumQueue()
{
    static auto* q = new fnd::DispatchQueue(QStringLiteral("photoAlbum")); // lives for the process
    return *q;
}

fnd::Error albumError(int code, const QString& text) { return fnd::Error(kPhotoAlbumErrorDomain, code, text); }

int highestNumber(const QDir& dir)
{
    int highest = 0;
    for (const QString& name : dir.entryList({QStringLiteral("IMG_*.JPG")}, QDir::Files)) {
        bool ok = false;
        const int n = name.mid(4, name.size() - 8).toInt(&ok);
        // A number the numbering cannot go on from (the next names would pass the largest int)
        // is not followed.
        if (ok && n <= std::numeric_limits<int>::max() - kMaxNameTries)
            highest = std::max(highest, n);
    }
    return highest;
}

QString pictureName(int n) { return QStringLiteral("IMG_%1.JPG").arg(n, 4, 10, QLatin1Char('0')); }

// Moves `from` to `to` unless `to` exists, in one step: 0, or the errno. A file system without
// the no-replace rename gets a hard link, which never replaces either (the caller removes `from`).
int moveWithoutReplacing(const QByteArray& from, const QByteArray& to, bool* linked)
{
    *linked = false;
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    if (::link(from.constData(), to.constData()) == 0) {
        *linked = true;
        return 0;
    }
    return errno;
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
    return addJpegToFolder(jpeg, folder, &path);
}
} // namespace

fnd::Error addJpegToFolder(const QByteArray& jpeg, const QString& folder, QString* path)
{
    path->clear();
    const QDir dir(folder);
    QTemporaryFile file(dir.filePath(QStringLiteral(".IMG_XXXXXX.tmp")));
    if (!file.open() || file.write(jpeg) != jpeg.size() || !file.flush() || ::fsync(file.handle()) != 0)
        return albumError(3, QStringLiteral("The picture cannot be saved: %1").arg(file.errorString()));
    file.close();
    const QByteArray from = QFile::encodeName(file.fileName());
    // Another app may take the same name at the same moment; whoever comes second takes the next.
    for (int n = highestNumber(dir) + 1, tries = 0; tries < kMaxNameTries; ++n, ++tries) {
        const QString target = dir.filePath(pictureName(n));
        bool linked = false;
        const int err = moveWithoutReplacing(from, QFile::encodeName(target), &linked);
        if (err == 0) {
            file.setAutoRemove(linked); // a moved file is no longer under its temporary name
            *path = target;
            return {};
        }
        if (err != EEXIST)
            return albumError(3, QStringLiteral("The picture cannot be saved: %1").arg(QString::fromLocal8Bit(std::strerror(err))));
    }
    return albumError(3, QStringLiteral("The picture cannot be saved: no free name in %1").arg(folder));
}

QString photoAlbumFolder()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString setting = fnd::Settings::value(kPhotoAlbumFolderKey);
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
            if (error.isNull())
                fnd::NotificationCenter::defaultCenter().post(kPhotoAlbumDidSaveNotification, {{QStringLiteral("path"), path}});
            if ((hadContext && !guard) || !completion)
                return;
            completion(error, path);
        });
    });
}

} // namespace media
