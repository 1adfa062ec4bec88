#pragma once
// The app's one web profile: every web view shares it, like the phone's shared web storage.
// Persistent cookies and local storage live under one folder, by default "<app data>/WebStorage";
// tests point it at a temporary folder before the first web view exists. Without such a folder
// (no home) the profile is off the record: nothing of it outlives the run. The HTTP cache is kept
// in memory only: the login pages' answers (a redirect whose address carries a token, pages with
// request tokens and verifiers) never reach the disk, and go with the process. A logout forgets the
// service's cached pages (forgetCachedPages): the next request of each page of its host asks the
// server again, and the answer replaces what the cache held. (The cache is not emptied as a whole:
// on this engine clearHttpCache() leaves the page loads that follow it hanging, and switching the
// cache type off and on again ends the cookie store's reports of removed cookies.)
#include <QString>

class QUrl;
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
    // The pages cached for the address's host are never served again: the next request of each
    // goes to the server ("Cache-Control: no-cache") and its answer replaces the cached one.
    static void forgetCachedPages(const QUrl& url);
};

} // namespace ui
