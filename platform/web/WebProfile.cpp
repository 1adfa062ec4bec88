#include "web/WebProfile.h"
#include "foundation/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QSet>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>

namespace ui {

namespace {
QString& pathSetting()
{
    static QString path;
    return path;
}
// Sends the first request of each address whose cached page was forgotten past the cache. It
// notes the addresses asked for with GET, which are all the cache can hold, host by host; once
// a host's pages are forgotten, the next request of each of them carries "Cache-Control: no-cache":
// the engine then asks the server, drops the cached answer and keeps the new one in its place.
class CacheBypass : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        if (info.requestMethod() != "GET")
            return;
        const QUrl url = info.requestUrl().adjusted(QUrl::RemoveFragment);
        m_asked[url.host().toLower()].insert(url);
        if (m_stale.remove(url))
            info.setHttpHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-cache"));
    }
    void forget(const QString& host) { m_stale.unite(m_asked.take(host.toLower())); }

private:
    QHash<QString, QSet<QUrl>> m_asked; // by host, since its pages were last forgotten
    QSet<QUrl> m_stale;
};

CacheBypass*& bypassInstance()
{
    static CacheBypass* bypass = nullptr;
    return bypass;
}
QWebEngineProfile*& profileInstance()
{
    static QWebEngineProfile* profile = nullptr;
    return profile;
}
} // namespace

void WebProfile::setStoragePath(const QString& path)
{
    if (profileInstance()) {
        qWarning("WebProfile: the storage path is fixed once the profile is in use");
        return;
    }
    pathSetting() = path;
}

QString WebProfile::storagePath()
{
    if (pathSetting().isEmpty())
        return fnd::appFolder(QStandardPaths::AppDataLocation, QStringLiteral("WebStorage"));
    return pathSetting();
}

QWebEngineProfile* WebProfile::shared()
{
    QWebEngineProfile*& profile = profileInstance();
    if (!profile) {
        const QString dir = storagePath();
        // The profile is parented to the application so that it goes before the web engine
        // shuts down, after every page that uses it.
        if (dir.isEmpty()) {
            // No folder for it (no home): an off-the-record profile, whose cookies, storage and
            // cache last for the run only.
            profile = new QWebEngineProfile(QCoreApplication::instance());
        } else {
            // A named profile keeps its cookies and storage on disk.
            QDir().mkpath(dir);
            profile = new QWebEngineProfile(QStringLiteral("Shared"), QCoreApplication::instance());
            profile->setPersistentStoragePath(dir);
            profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
        }
        // The HTTP cache is in memory only: what the login pages answer (a redirect whose address
        // carries the token, pages with request tokens and verifiers) never reaches the disk.
        profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        bypassInstance() = new CacheBypass(profile);
        profile->setUrlRequestInterceptor(bypassInstance());
        QObject::connect(profile, &QObject::destroyed, [] {
            profileInstance() = nullptr;
            bypassInstance() = nullptr;
        });
    }
    return profile;
}

void WebProfile::forgetCachedPages(const QUrl& url)
{
    // Without a profile yet no page was cached, and the web engine need not start for this.
    if (CacheBypass* bypass = bypassInstance(); bypass && !url.host().isEmpty())
        bypass->forget(url.host());
}

} // namespace ui
