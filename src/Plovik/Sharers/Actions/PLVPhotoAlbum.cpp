/*
 * Saves an image item's picture to the photo album and shows the outcome once the save's
 * completion runs.
 */
#include "PLVPhotoAlbum.h"

#include "PLV.h"
#include "PLVActivityIndicator.h"
#include "media/PhotoAlbum.h"

PLV_DEFINE_SHARER_CLASS(PLVPhotoAlbum, PLVSharer, [](PLVSharerClass& c) {
    c.title = QStringLiteral("Save to Photo Album");
    c.canShareImage = true;
    c.canShareTest = [] { return true; };
})

bool PLVPhotoAlbum::send()
{
    // The type is tested first, so other items are never validated.
    if (item().shareType() != PLVItemShareTypeImage || !validateItem())
        return false;
    media::saveImageToPhotoAlbum(item().image(), this, [this](const fnd::Error& error, const QString& path) {
        if (!error.isNull()) {
            sendDidFailWithError(error);
            return;
        }
        m_savedPath = path;
        PLVActivityIndicator::currentIndicator()->displayCompleted(PLVLocalizedString(QStringLiteral("Saved!")));
    });
    // True means the save was handed over; its failure is reported only in the completion.
    return true;
}
