/*
 * Builds and caches the ordered list of service sharers and turns the enabled ones into a share
 * run. Class names are looked up in PLVSharerRegistry, and allSharersArray() rebuilds the cached
 * list only while m_bNew is set. detachNewServiceWithItem() sets that flag and then filters the
 * rebuilt list, so the run and the list share the new instances.
 */
#include "SharersContainerService.h"

SharersContainerService* SharersContainerService::getInstance()
{
    static SharersContainerService* instance = new SharersContainerService; // lives until exit
    return instance;
}

const QStringList& SharersContainerService::sharerClassNames()
{
    static const QStringList names = {
        QStringLiteral("PLVFacebook"), QStringLiteral("PLVTwitter"), QStringLiteral("PLVTumblr"),
        QStringLiteral("PLVFlickr"),   QStringLiteral("PLVQZone"),   QStringLiteral("PLVKaixin"),
        QStringLiteral("PLVRenren"),   QStringLiteral("PLVSinaWeibo"), QStringLiteral("PLVQQ"),
        QStringLiteral("PLV163"),
    };
    return names;
}

QList<PLVSharerRef> SharersContainerService::makeSharers(const QStringList& names)
{
    QList<PLVSharerRef> out;
    for (const QString& name : names) {
        const PLVSharerClass* c = PLVSharerRegistry::classNamed(name);
        // An unregistered name or a class without a maker is passed over, so positions in the
        // result need not match those in names.
        if (!c || !c->make)
            continue;
        if (PLVSharer* s = c->sharer())
            out.append(PLVSharerRef(s, [](PLVSharer* p) { p->deleteLater(); }));
    }
    return out;
}

const QList<PLVSharerRef>& SharersContainerService::allSharersArray()
{
    if (m_bNew) {
        m_allSharersArray = makeSharers();
        m_bNew = false;
    }
    return m_allSharersArray;
}

QList<PLVSharerRef> SharersContainerService::canShareSharersArray()
{
    QList<PLVSharerRef> out;
    for (const PLVSharerRef& s : allSharersArray()) {
        if (s->isAuthorized() && s->sharerClass().canShare())
            out.append(s);
    }
    return out;
}

std::unique_ptr<ShortcutSharerService> SharersContainerService::detachNewServiceWithItem(const PLVItem& item,
                                                                                      bool shouldAppendUserName)
{
    // Marked first because canShareSharersArray() reads the list through allSharersArray(), which
    // then rebuilds it; this happens even when null is returned.
    m_bNew = true;
    const QList<PLVSharerRef> enabled = canShareSharersArray();
    if (enabled.isEmpty())
        return nullptr;
    return std::make_unique<ShortcutSharerService>(enabled, item.copy(), shouldAppendUserName);
}
