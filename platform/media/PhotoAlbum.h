#pragma once
// The photo album: saved pictures go as JPEG files into an album folder, by default "Panorama"
// under the user's pictures folder; the defaults key "PhotoAlbumFolder" names another folder
// (an absolute path, or a name under the pictures folder).
//
// Saving runs on a worker queue, one picture after another; each file is written unnamed
// (O_TMPFILE; a hidden temporary name only where the file system has no unnamed files) and
// linked into place when complete, so the album never holds half a picture and a killed app
// leaves nothing behind. A new name (IMG_0001.JPG, IMG_0002.JPG, ...) never replaces an existing
// file, also when other processes save into the same folder at the same time; numbers never wrap:
// past the largest, the lowest free number is taken. A picture gets the mode a new file gets
// under the umask. Every error names the album folder (fnd::pathForMessage).
#include "foundation/Error.h"
#include "foundation/Image.h"

#include <QObject>
#include <QString>
#include <functional>

namespace media {

inline const QString kPhotoAlbumFolderKey = QStringLiteral("PhotoAlbumFolder");
inline const QString kPhotoAlbumErrorDomain = QStringLiteral("PhotoAlbumErrorDomain");
// Posted on the main thread for every picture this process has saved, before its completion runs;
// userInfo "path" is the file's path.
inline const QString kPhotoAlbumDidSaveNotification = QStringLiteral("PhotoAlbumDidSave");

// Empty without a home (HOME unset) unless the setting names an absolute folder.
QString photoAlbumFolder();

// Puts a complete JPEG file into `folder` under the next free name and sets *path to it. The name
// is claimed with a link that never replaces a file; when another writer took it meanwhile, the
// next number is tried. Any thread; several processes may do it at once.
fnd::Error addJpegToFolder(const QByteArray& jpeg, const QString& folder, QString* path);

// Saves the image as shown (its orientation applied). `completion` runs on the main thread with a
// null error and the file's path on success, or with the error, unless `context` has gone by then.
void saveImageToPhotoAlbum(const fnd::Image& image, QObject* context,
                           std::function<void(const fnd::Error& error, const QString& path)> completion);

} // namespace media
