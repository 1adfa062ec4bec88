#pragma once
// The app's one web profile: every web view shares it, like the phone's shared web storage.
// Persistent cookies and local storage live under one folder, by default "<app data>/WebStorage";
// tests point it at a temporary folder before the first web view exists. Without such a folder
// (no home) the profile is off the record: nothing of it outlives the run. The HTTP cache is kept
// in memory only: the login pages' answers (a redirect whose address carries a token, pages with
// request tokens and verifiers) never reach the disk, and go with the process. (It is not emptied
// at logout: the engine's clearHttpCache() leaves the page loads that follow it hanging.)
#include <QString>

class QWebEngineProfile;

namespace ui {

class WebProfile {
public:
    // Takes effect only before the profile is first used.
    static void setStoragePath(const QString& path);
    // The folder, or empty when there is none (the profile is then off the record).
    static QString storagePath();
    // The shared profile, made on first use; it lives until the application quits.
    static QWebEngineProfile* shared();
};

} // namespace ui
