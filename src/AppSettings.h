#pragma once
// Settings of the build: keys, store identifiers and addresses. Each has a built-in value and can
// be overridden under the same key in the user's settings file, which the app only reads (see
// foundation/Settings.h), or in the defaults store (tests do). The app's own state does not go
// through here: it lives in the defaults store (fnd::Defaults).
#include <QString>

namespace AppSettings {

QString value(const char* key);
// A setting that a subsystem keeps in its own table: the override when one is set, else builtIn.
QString value(const QString& key, const QString& builtIn);

// Keys.
inline constexpr const char* kAnalyticsKey = "AnalyticsKey";           // 20 upper-case letters and digits
inline constexpr const char* kAppStoreId = "AppStoreId";               // this app in the store
inline constexpr const char* kPhotoStudioStoreId = "PhotoStudioStoreId";
inline constexpr const char* kCameraStudioStoreId = "CameraStudioStoreId";
inline constexpr const char* kMakerWebSite = "MakerWebSite";
inline constexpr const char* kStoreWebHost = "StoreWebHost";

QString storeProductURL(const QString& storeId);

} // namespace AppSettings
