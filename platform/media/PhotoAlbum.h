#pragma once
// The photo album: saved pictures go as JPEG files into an album folder, by default "Panorama"
// under the user's pictures folder; the defaults key "PhotoAlbumFolder" names another folder
// (an absolute path, or a name under the pictures folder).
//
// Saving runs on a worker queue, one picture after another; each file is written under a
// temporary name and renamed into place when complete, so the album never holds half a picture,
// and a new name (IMG_0001.JPG, IMG_0002.JPG, ...) never replaces an existing file.
#include "foundation/Error.h"
#include "foundation/Image.h"

#include <QObject>
#include <QString>
#include <functional>

namespace media {

inline const QString kPhotoAlbumFolderKey = QStringLiteral("PhotoAlbumFolder");
inline const QString kPhotoAlbumErrorDomain = QStringLiteral("PhotoAlbumErrorDomain");

QString photoAlbumFolder();

// Saves the image as shown (its orientation applied). `completion` runs on the main thread with a
// null error and the file's path on success, or with the error, unless `context` has gone by then.
void saveImageToPhotoAlbum(const fnd::Image& image, QObject* context,
                           std::function<void(const fnd::Error& error, const QString& path)> completion);

} // namespace media
