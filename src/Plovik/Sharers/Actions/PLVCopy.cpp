/*
 * Puts a URL item's address or another item's picture on the general pasteboard and reports the
 * outcome before send() returns.
 */
#include "PLVCopy.h"

#include "PLV.h"
#include "PLVActivityIndicator.h"
#include "ui/Pasteboard.h"

PLV_DEFINE_SHARER_CLASS(PLVCopy, PLVSharer, [](PLVSharerClass& c) {
    c.title = QStringLiteral("Copy");
    c.canShareURL = true;
    c.canShareImage = true;
    c.canShareTest = [] { return true; };
})

bool PLVCopy::send()
{
    sendDidStart();
    if (item().shareType() == PLVItemShareTypeURL) {
        ui::Pasteboard::general().setString(QString::fromUtf8(item().URL().toEncoded()));
    } else {
        if (item().shareType() == PLVItemShareTypeImage)
            validateItem(); // loads a picture known only by its path
        // The result of validateItem is not needed: whether a picture is there now decides, for
        // every type other than a URL.
        if (item().image().isNull()) {
            sendDidFailWithError(PLV::error(PLVLocalizedString(QStringLiteral("Failed to find the image you want to share"))));
            return false;
        }
        ui::Pasteboard::general().setImage(item().image());
    }
    PLVActivityIndicator::currentIndicator()->displayCompleted(PLVLocalizedString(QStringLiteral("Copied!")));
    // Only the successful path turns quiet on, and it does so before the finish is reported.
    setQuiet(true);
    sendDidFinish();
    return true;
}
