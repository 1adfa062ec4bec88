#pragma once
// The sharing framework's helper.
//
// Its single instance, currentHelper(), presents and dismisses every framework screen (sharers with
// their share forms, login forms, authorisation pages, menus): one screen is up at a time and one
// more may wait, shown 0.02 s after the current one has gone; a later request while one waits
// replaces the waiting one. Screens are presented modally on the last controller of the
// presentation root's modal chain. The root is found on the first presentation: the key window
// when its level is normal, else the first window at the normal level; in it, the first subview
// whose next responder is a view controller (the home screen).
//
// Contract:
// - Main thread only. The waiting screen is shown by a fnd::Clock timer, so a manual clock drives it.
// - Ownership: a screen handed to showViewController belongs to the helper while it waits and to its
//   presenter while it is up, and is deleted once dismissed, replaced or refused. A screen marked
//   keptAfterDismissal (every PLVSharer is) belongs to whoever made it; the helper only refers to it.
// - Every screen the helper shows calls viewWasDismissed(itself) from its viewDidDisappear. Only the
//   report of the screen that is up (or of a controller inside it) counts; others are ignored.
// - showViewController answers false, with *error set, when it cannot show the screen (no
//   presentation root); nothing is then recorded as up.
// - A newer request while a screen waits takes its place, also in the 0.02 s before the waiting
//   screen is shown and while the app's own screens are moving: the older one is dropped
//   (screenDropped). A screen presented directly clears the waiting slot the same way.
//
// The class operations hold what every sharer needs: the credential store (one keychain generic
// password per credential, service "PLV_AUTH_" + sharer id, account = the credential's key), the
// framework's errors (domain "plovik", code 1), the connectivity test, the configured presentation
// styles, favourites per share type and the list of configured services ("PLVSharers.plist").
#include "foundation/Error.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <functional>

namespace ui {
class ViewController;
}
class PLVItem;

class PLV : public QObject {
    Q_OBJECT
public:
    static PLV* currentHelper();
    static void setRootViewController(ui::ViewController* root);

    // Presentation.
    bool showViewController(ui::ViewController* controller, fnd::Error* error = nullptr);
    void hideCurrentViewController() { hideCurrentViewControllerAnimated(true); }
    void hideCurrentViewControllerAnimated(bool animated);
    void viewWasDismissed(ui::ViewController* screen);
    void showPendingView();
    ui::ViewController* getTopViewController();

    ui::ViewController* rootViewController() const { return m_rootViewController; }
    ui::ViewController* currentView() const { return m_currentView; }
    ui::ViewController* pendingView() const { return m_pendingView; }
    bool isDismissingView() const { return m_isDismissingView; }
    // Forgets every screen and the root, without touching them (tests, between cases).
    void reset();

signals:
    // A screen that was handed to showViewController will never be shown: it waited and another
    // screen took its place, or it was refused. Sent before the screen is deleted (when it is owned).
    void screenDropped(QObject* screen);
    // The screen that is up is made to go by a newer request, not by its own close: sent as its
    // dismissal starts, with the screen as presented (a plain screen's navigation controller).
    void screenDisplaced(QObject* screen);

public:
    // Seconds between the current screen's disappearance and the waiting screen's presentation.
    static constexpr double kPendingViewDelay = 0.02;

    // Configured styles. The names are settings of the framework (PLVBarStyle,
    // PLVModalPresentationStyle, PLVModalTransitionStyle), built in as "UIBarStyleDefault",
    // "UIModalPresentationFormSheet" and "UIModalTransitionStyleCoverVertical".
    static int barStyle();
    static int modalPresentationStyle();
    static int modalTransitionStyle();
    static int barStyleForName(const QString& name);
    static int modalPresentationStyleForName(const QString& name);
    static int modalTransitionStyleForName(const QString& name);
    // Sets the styles of a controller that is about to be presented.
    static void applyModalStyles(ui::ViewController* controller);

    // Credential store. A missing value, or a keychain that cannot be read, gives a null string.
    static QString getAuthValueForKey(const QString& key, const QString& sharerId);
    // Stores the value, replacing an existing one. A null value, key or sharer id stores nothing and
    // answers false. A failing keychain answers false with *error set; nothing is written elsewhere.
    static bool setAuthValue(const QString& value, const QString& key, const QString& sharerId,
                             fnd::Error* error = nullptr);
    static bool removeAuthValueForKey(const QString& key, const QString& sharerId, fnd::Error* error = nullptr);
    // "PLV_AUTH_" + sharer id.
    static QString authServiceName(const QString& sharerId);

    // Framework errors: domain "plovik", code 1, the formatted text as description. Pass texts
    // already looked up with PLVLocalizedString; "%@" (and "%d", "%i") take the arguments in order.
    // Without arguments the text is the description as it stands, so a service's message is passed
    // here unchanged ("%d" stays "%d").
    static fnd::Error error(const QString& format, const QVariantList& arguments = {});
    static QString errorDomain() { return QStringLiteral("plovik"); }

    // True unless the network reachability says "not reachable" (unknown counts as connected).
    static bool connected();

    // Favourites (class names of sharers) per share type, and the configured services.
    static QStringList favoriteSharersForType(int type);
    static void setFavorites(const QStringList& favorites, int type);
    static void pushOnFavorites(const QString& className, int type);
    static QVariantMap sharersDictionary();
    static void logoutOfService(const QString& className);
    static void logoutOfAll();

    // The offline queue's entry point (its store is built separately). Answers whether the item was
    // queued; without a queue installed nothing is queued.
    using OfflineQueue = std::function<bool(const PLVItem&, const QString& sharerId)>;
    static bool addToOfflineQueue(const PLVItem& item, const QString& sharerId);
    static void setOfflineQueue(OfflineQueue queue);

    // The application's home folder: user records live in its "Documents/UserInfo". The app's data
    // folder by default, none (empty) without a home: the records are then kept for the run only.
    // Tests point it elsewhere (an empty path goes back).
    static QString applicationHomeDirectory();
    static void setApplicationHomeDirectory(const QString& path);

private:
    PLV() = default;
    bool present(ui::ViewController* controller, fnd::Error* error);
    void dismissCurrent(bool animated);
    bool belongsToCurrentView(ui::ViewController* screen) const;
    void dropIfOwned(ui::ViewController* controller);
    // The screen waits for its turn; one that waited before it is dropped.
    void setWaiting(ui::ViewController* controller);
    ui::ViewController* findRootViewController() const;

    QPointer<ui::ViewController> m_rootViewController;
    QPointer<ui::ViewController> m_currentView;
    QPointer<ui::ViewController> m_pendingView;
    bool m_isDismissingView = false;
    quint64 m_pendingTimer = 0;
    quint64 m_dismissRetry = 0;
};

// Request-parameter value encoding: null gives ""; every "&amp;" becomes "&"; then the text is
// percent-escaped in UTF-8, leaving letters, digits, "-._~" and the harmless reserved characters
// "!*'();:@$,/?" as they are. "&", "=", "+", "%", "#", "[", "]", space and every non-ASCII character
// are escaped, so a value with "+" or "=" (a password) survives a form body.
QString PLVEncode(const QString& value);
// The URL's absolute string percent-escaped in UTF-8, every reserved character included
// ("!*'();:@&=+$,/?%#[]"); an empty URL gives "".
QString PLVEncodeURL(const QUrl& url);
// Formats "%@" (any value, as text), "%d" / "%i" (integers) and "%%" with the arguments in order.
QString PLVFormat(const QString& format, const QVariantList& arguments);
// The text of the key in the framework's string table (Localizable in "PLVBundle.bundle"), the key
// itself when it has none, formatted with the arguments.
QString PLVLocalizedString(const QString& key, const QVariantList& arguments = {});
