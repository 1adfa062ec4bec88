/*
 * Looks up build settings by key: the one-argument value finds the built-in default in a table and
 * hands it to the two-argument form, which lets fnd::Settings override it.
 */
#include "AppSettings.h"

#include "foundation/Settings.h"

#include <QHash>

namespace AppSettings {

namespace {
const QHash<QString, QString>& builtIn()
{
    static const QHash<QString, QString> values = {
        {kAnalyticsKey, QStringLiteral("PN7Q2K4W9XR3M8D1T6VB")},
        {kAppStoreId, QStringLiteral("436912380")},
        {kPhotoStudioStoreId, QStringLiteral("421715297")},
        {kCameraStudioStoreId, QStringLiteral("429018562")},
        {kMakerWebSite, QStringLiteral("https://www.panorama-app.example/")},
        {kStoreWebHost, QStringLiteral("apps.store.example")},
    };
    return values;
}
} // namespace

QString value(const QString& key, const QString& builtInValue)
{
    return fnd::Settings::value(key, builtInValue);
}

QString value(const char* key)
{
    const QString k = QString::fromLatin1(key);
    // A key missing from the table has an empty string as its default.
    return value(k, builtIn().value(k));
}

QString storeProductURL(const QString& storeId)
{
    // Both placeholders are filled in one call, so a percent sequence inside the host is not
    // expanded again.
    return QStringLiteral("https://%1/WebObjects/MZStore.woa/wa/viewSoftware?id=%2&mt=8")
        .arg(value(kStoreWebHost), storeId);
}

} // namespace AppSettings
