/*
 * Follows the engine's add and remove signals to keep a list with one entry per cookie identity,
 * and answers lookups by host from that list. Setting and deleting go the other way: they only
 * call the engine, and the list changes when the matching signal arrives. Just after a write the
 * list may therefore still show the old state.
 */
#include "web/WebCookieStore.h"

#include "web/WebProfile.h"

#include <QPointer>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

namespace ui {

WebCookieStore* WebCookieStore::shared()
{
    // The store is a child of the profile and dies with it; the pointer then turns null, and the
    // next call builds a store on the new profile.
    static QPointer<WebCookieStore> instance;
    if (!instance) {
        QWebEngineProfile* profile = WebProfile::shared();
        instance = new WebCookieStore(profile->cookieStore(), profile);
    }
    return instance;
}

WebCookieStore::WebCookieStore(QWebEngineCookieStore* store, QObject* parent) : QObject(parent), m_store(store)
{
    // Connected before the load is asked for, so that no reported cookie is missed.
    connect(m_store, &QWebEngineCookieStore::cookieAdded, this, &WebCookieStore::added);
    connect(m_store, &QWebEngineCookieStore::cookieRemoved, this, &WebCookieStore::removed);
    m_store->loadAllCookies(); // the cookies kept on disk arrive as additions
}

void WebCookieStore::added(const QNetworkCookie& cookie)
{
    for (QNetworkCookie& c : m_cookies) {
        // The same name, domain and path mean a changed cookie: it is replaced in place, never
        // listed twice.
        if (c.hasSameIdentifier(cookie)) {
            c = cookie;
            emit cookieAdded(cookie);
            return;
        }
    }
    m_cookies.append(cookie);
    emit cookieAdded(cookie);
}

void WebCookieStore::removed(const QNetworkCookie& cookie)
{
    m_cookies.removeIf([&](const QNetworkCookie& c) { return c.hasSameIdentifier(cookie); });
    emit cookieRemoved(cookie);
}

bool WebCookieStore::domainMatches(const QNetworkCookie& cookie, const QString& host)
{
    const QString h = host.toLower();
    QString domain = cookie.domain().toLower();
    if (h.isEmpty() || domain.isEmpty())
        return false;
    if (!domain.startsWith(QLatin1Char('.')))
        return h == domain; // host-only cookie
    domain.remove(0, 1);
    return h == domain || h.endsWith(QLatin1Char('.') + domain);
}

QList<QNetworkCookie> WebCookieStore::cookiesForUrl(const QUrl& url) const
{
    QList<QNetworkCookie> out;
    const QString host = url.host();
    for (const QNetworkCookie& c : m_cookies)
        if (domainMatches(c, host))
            out.append(c);
    return out;
}

void WebCookieStore::setCookie(const QNetworkCookie& cookie, const QUrl& origin)
{
    m_store->setCookie(cookie, origin);
}

int WebCookieStore::deleteCookiesForUrl(const QUrl& url)
{
    const QList<QNetworkCookie> doomed = cookiesForUrl(url);
    for (const QNetworkCookie& c : doomed)
        m_store->deleteCookie(c);
    return int(doomed.size());
}

void WebCookieStore::deleteCookie(const QNetworkCookie& cookie) { m_store->deleteCookie(cookie); }

void WebCookieStore::deleteAllCookies() { m_store->deleteAllCookies(); }

} // namespace ui
