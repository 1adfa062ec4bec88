#pragma once
// The shared cookie store of the app's web profile.
//
// The web engine keeps its cookies in another process and reports every change; the store mirrors
// them here, so the list answers at once and shows each change as soon as the engine has made it.
// Deleting is asked of the engine: the cookies leave the list when the engine reports them gone.
#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QUrl>

class QWebEngineCookieStore;

namespace ui {

class WebCookieStore : public QObject {
    Q_OBJECT
public:
    // The store of the shared web profile (WebProfile::shared()).
    static WebCookieStore* shared();

    QList<QNetworkCookie> cookies() const { return m_cookies; }
    // The cookies a browser would send to the address's host: a host-only cookie for that exact
    // host, a domain cookie for its domain and every subdomain. Paths are not looked at.
    QList<QNetworkCookie> cookiesForUrl(const QUrl& url) const;
    static bool domainMatches(const QNetworkCookie& cookie, const QString& host);

    void setCookie(const QNetworkCookie& cookie, const QUrl& origin = {});
    // Deletes every cookie of cookiesForUrl(url); answers how many were asked to go.
    int deleteCookiesForUrl(const QUrl& url);
    void deleteCookie(const QNetworkCookie& cookie);
    void deleteAllCookies();

signals:
    void cookieAdded(const QNetworkCookie& cookie);
    void cookieRemoved(const QNetworkCookie& cookie);

private:
    explicit WebCookieStore(QWebEngineCookieStore* store, QObject* parent);
    void added(const QNetworkCookie& cookie);
    void removed(const QNetworkCookie& cookie);

    QWebEngineCookieStore* m_store;
    QList<QNetworkCookie> m_cookies;
};

} // namespace ui
