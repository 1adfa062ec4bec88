#pragma once
// The "Save to Photo Album" action: an image item's picture is saved to the app's photo album,
// and "Saved!" shows in the progress overlay once the album has the file. Needs neither a login
// nor a connection, and cannot be switched off.
//
// Reports: neither start nor finish. A save that fails ends the share failed with the album's
// error (the default feedback shows it in an alert); an item that is not an image, or has no
// picture, saves nothing, shows nothing and answers false. "Saved!" means a file was written.
// The sharer must live until the save has ended; a sharer deleted before shows nothing.
#include "PLVSharer.h"

class PLVPhotoAlbum : public PLVSharer {
    Q_OBJECT
    PLV_SHARER_CLASS(PLVPhotoAlbum)
public:
    explicit PLVPhotoAlbum(QObject* parent = nullptr) : PLVSharer(parent) {}
    bool send() override;
    // The album file of the last save that succeeded (tests).
    QString savedPath() const { return m_savedPath; }

private:
    QString m_savedPath;
};
