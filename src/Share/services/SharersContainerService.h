#pragma once
// The process-wide list of the service sharers, in one fixed order, from which the share screen
// draws its rows and which hands out share runs.
//
// The list names ten classes: PLVFacebook, PLVTwitter, PLVTumblr, PLVFlickr, PLVQZone, PLVKaixin,
// PLVRenren, PLVSinaWeibo, PLVQQ, PLV163. It makes one new instance of each of those classes that
// is registered (PLVSharerRegistry; the app registers its services with registerShareServices()),
// skipping names that are not, so the order holds whatever subset exists.
//
// Contract:
// - Main thread only; getInstance is safe from any thread (made once).
// - The sharers are shared: the list holds its current instances, a detached share service holds
//   the ones it posts through. A detach makes new instances (the list keeps those until the next
//   detach), so a run never posts through the instances that the share screen's rows showed.
// - Sharers are deleted later (deleteLater) once nobody holds them, never from inside one of their
//   own callbacks.
#include "ShortcutSharerService.h"

#include <QStringList>
#include <memory>

class SharersContainerService {
public:
    static SharersContainerService* getInstance();
    // The ten class names in the fixed order.
    static const QStringList& sharerClassNames();
    // A new instance of each registered class of `names`, in that order (the settings screen's own).
    static QList<PLVSharerRef> makeSharers(const QStringList& names = sharerClassNames());

    // The list, built anew first when marked.
    const QList<PLVSharerRef>& allSharersArray();
    // The sharers of the list, in order, that are logged in and switched on for sharing.
    QList<PLVSharerRef> canShareSharersArray();
    // A share run over new instances of the enabled sharers, with its own copy of the item; null
    // when no sharer is enabled.
    std::unique_ptr<ShortcutSharerService> detachNewServiceWithItem(const PLVItem& item, bool shouldAppendUserName);

    bool bNew() const { return m_bNew; }
    void setBNew(bool b) { m_bNew = b; }

private:
    SharersContainerService() = default;
    QList<PLVSharerRef> m_allSharersArray;
    bool m_bNew = true;
};
