#include "web/WebProfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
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
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/WebStorage");
    return pathSetting();
}

QWebEngineProfile* WebProfile::shared()
{
    QWebEngineProfile*& profile = profileInstance();
    if (!profile) {
        const QString dir = storagePath();
        QDir().mkpath(dir);
        // A named profile keeps its data on disk; it is parented to the application so that it
        // goes before the web engine shuts down, after every page that uses it.
        profile = new QWebEngineProfile(QStringLiteral("Shared"), QCoreApplication::instance());
        profile->setPersistentStoragePath(dir);
        // The HTTP cache is in memory only: what the login pages answer (a redirect whose address
        // carries the token, pages with request tokens and verifiers) never reaches the disk.
        profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
        QObject::connect(profile, &QObject::destroyed, [] { profileInstance() = nullptr; });
    }
    return profile;
}

} // namespace ui
