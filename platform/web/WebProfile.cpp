#include "web/WebProfile.h"
#include "foundation/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QWebEngineProfile>

namespace ui {

namespace {
QString& pathSetting()
{
    static QString path;
    return path;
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
        QObject::connect(profile, &QObject::destroyed, [] { profileInstance() = nullptr; });
    }
    return profile;
}

} // namespace ui
