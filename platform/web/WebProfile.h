#pragma once
// The app's one web profile: every web view shares it, like the phone's shared web storage.
// Persistent cookies, the cache and local storage live under one folder, by default
// "<app data>/WebStorage"; tests point it at a temporary folder before the first web view exists.
#include <QString>

class QWebEngineProfile;

namespace ui {

class WebProfile {
public:
    // Takes effect only before the profile is first used.
    static void setStoragePath(const QString& path);
    static QString storagePath();
    // The shared profile, made on first use; it lives until the application quits.
    static QWebEngineProfile* shared();
};

} // namespace ui
