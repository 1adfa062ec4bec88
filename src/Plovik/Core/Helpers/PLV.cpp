/*
 * Puts one framework screen at a time over the application's own screens, and holds the helpers
 * the sharers share: credentials, favourites, logout, styles and texts. A screen comes in through
 * showViewController: with nothing up it goes to present, otherwise it takes the single waiting
 * slot while dismissCurrent sends the current one away. viewWasDismissed, or the deletion of the
 * current screen, frees the place, and a timer then sends the waiting screen through
 * showViewController again. The current screen, the waiting slot, the dismissing flag and the two
 * timers must change together, since callbacks can ask for a new screen in between.
 */
#include "PLV.h"
#include "foundation/Paths.h"

#include "AppSettings.h"
#include "PLVItem.h"
#include "PLVSharer.h"
#include "foundation/Bundle.h"
#include "foundation/Clock.h"
#include "foundation/Defaults.h"
#include "foundation/PropertyList.h"
#include "foundation/Reachability.h"
#include "security/Keychain.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

#include <QDebug>
#include <QDir>
#include <QStandardPaths>

namespace {

// An empty path means no override. Being inside a function, the string is constructed at first
// use, whatever the order of the program's other statics.
QString& homeOverride()
{
    static QString path;
    return path;
}

// Starts as an empty function, which addToOfflineQueue answers with false.
PLV::OfflineQueue& offlineQueueSlot()
{
    static PLV::OfflineQueue q;
    return q;
}

} // namespace

PLV* PLV::currentHelper()
{
    static PLV* helper = new PLV;
    return helper;
}

// Null is allowed: the next showViewController then looks for a root itself and keeps what it
// finds.
void PLV::setRootViewController(ui::ViewController* root) { currentHelper()->m_rootViewController = root; }

void PLV::reset()
{
    // The timers go first, so that no delayed callback acts on the cleared state. The current
    // screen is merely forgotten, neither dismissed nor deleted here.
    fnd::Clock::cancel(m_pendingTimer);
    fnd::Clock::cancel(m_dismissRetry);
    m_pendingTimer = m_dismissRetry = 0;
    m_rootViewController = nullptr;
    m_currentView = nullptr;
    if (m_pendingView)
        dropIfOwned(m_pendingView);
    m_pendingView = nullptr;
    m_isDismissingView = false;
}

// ---- Presentation ---------------------------------------------------------------------------

ui::ViewController* PLV::findRootViewController() const
{
    ui::Application* app = ui::Application::shared();
    // A key window above the normal level, such as one for an alert, would give the wrong root, so
    // the first normal window takes its place.
    ui::Window* window = app->keyWindow();
    if (!window || window->windowLevel() != ui::kWindowLevelNormal) {
        window = nullptr;
        for (ui::Window* w : app->windows())
            if (w->windowLevel() == ui::kWindowLevelNormal) {
                window = w;
                break;
            }
    }
    if (!window)
        return nullptr;
    // Just the window's direct subviews are tried: the root is the first controller that is the
    // next responder of one of them.
    for (QWidget* w : window->subviews())
        if (auto* v = qobject_cast<ui::View*>(w))
            if (auto* c = qobject_cast<ui::ViewController*>(v->nextResponder()))
                return c;
    return nullptr;
}

ui::ViewController* PLV::getTopViewController()
{
    return m_rootViewController ? m_rootViewController->topOfPresentationChain() : nullptr;
}

void PLV::dropIfOwned(ui::ViewController* controller)
{
    if (!controller)
        return;
    // Told before the deletion, while listeners can still use the controller. It must outlive the
    // signal, because its flags are read next. deleteLater then leaves the object valid for
    // callers still on the stack.
    emit screenDropped(controller);
    if (!controller->keptAfterDismissal() && !controller->presentingViewController())
        controller->deleteLater();
}

void PLV::setWaiting(ui::ViewController* controller)
{
    // The slot is taken before the older screen's owner hears of its drop, so that a request made
    // from there takes the place of this one in turn.
    QPointer<ui::ViewController> older = m_pendingView;
    m_pendingView = controller;
    // A screen that asks again while it already waits keeps its place and is not dropped.
    if (older && older != controller)
        dropIfOwned(older);
}

// True means shown or waiting for its turn, so the screen need not be up on return. False comes
// from a null controller, which leaves error untouched, or from a missing root, which fills it.
bool PLV::showViewController(ui::ViewController* controller, fnd::Error* error)
{
    if (!controller)
        return false;
    if (!m_currentView)
        m_isDismissingView = false; // the screen that was going has been deleted meanwhile
    if (!m_rootViewController)
        m_rootViewController = findRootViewController();
    if (!m_rootViewController) {
        const fnd::Error e = PLV::error(PLVLocalizedString(QStringLiteral("There is no screen to show %@ on"),
                                                           {controller->title().isEmpty()
                                                                ? QString::fromLatin1(controller->metaObject()->className())
                                                                : controller->title()}));
        qWarning().noquote() << "PLV:" << e.localizedDescription;
        if (error)
            *error = e;
        // The slot lets go of the screen before dropIfOwned may delete it, so that no timer brings
        // it back.
        if (m_pendingView == controller)
            m_pendingView = nullptr;
        dropIfOwned(controller);
        return false;
    }
    if (m_currentView) {
        // Switching: the new screen waits until the current one has gone; a screen that was
        // already waiting is replaced and never shown.
        setWaiting(controller);
        // One dismissal serves every request made during it. With A up, asking for B and then C
        // starts A's dismissal once, drops B and shows C after A, and screenDisplaced is sent for
        // A alone.
        if (!m_isDismissingView) {
            // Set before the call, because dismissCurrent can reach viewWasDismissed at once,
            // which clears the flag; set afterwards it would stay on with nothing going.
            m_isDismissingView = true;
            // Guarded, as the dismissal may clear m_currentView or end in the screen's deletion
            // before the signal is sent.
            QPointer<ui::ViewController> displaced = m_currentView;
            dismissCurrent(true);
            if (displaced)
                emit screenDisplaced(displaced);
        }
        return true;
    }
    return present(controller, error);
}

// Needs a root and no current screen, both settled by showViewController.
bool PLV::present(ui::ViewController* controller, fnd::Error* error)
{
    Q_UNUSED(error);
    ui::ViewController* top = getTopViewController();
    if (top->isBeingPresentedOrDismissed()) {
        // The app's own screens are moving: the new one waits until they have settled.
        setWaiting(controller);
        fnd::Clock::cancel(m_pendingTimer);
        // The timer goes back through showPendingView, so the root, the current screen and the
        // transition are all checked afresh, and the wait repeats if the app is still moving.
        m_pendingTimer = fnd::Clock::schedule(ui::ViewController::kTransitionDuration, this, [this] {
            m_pendingTimer = 0;
            showPendingView();
        });
        return true;
    }
    // From here on the current screen is the wrapper, not the controller asked for;
    // belongsToCurrentView climbs the parents to connect the two.
    ui::ViewController* shown = controller;
    if (!qobject_cast<ui::NavigationController*>(controller)) {
        // A plain screen goes inside a navigation controller of its own.
        auto* nav = new ui::NavigationController(controller);
        nav->setNavigationBarHidden(true);
        shown = nav;
    }
    applyModalStyles(shown);
    // The waiting slot is cleared: a screen that still waited there (asked for before this one,
    // in the moment before its turn) is never shown.
    fnd::Clock::cancel(m_pendingTimer);
    m_pendingTimer = 0;
    // When the call comes from showPendingView the controller is itself the waiting screen, so
    // nothing counts as older and it is not dropped.
    QPointer<ui::ViewController> older = m_pendingView != controller ? m_pendingView : nullptr;
    m_pendingView = nullptr;
    m_currentView = shown;
    // A screen whose owner deletes it while it is up is gone too: the waiting one may follow.
    connect(shown, &QObject::destroyed, this, [this] {
        // A current screen here means that another one has taken the place since, and this
        // deletion changes nothing. For the screen that was up, m_currentView already reads null.
        if (m_currentView)
            return;
        m_isDismissingView = false;
        // A running timer was set by viewWasDismissed or a wait in present and will show the
        // waiting screen; a second one would be redundant.
        if (m_pendingView && !m_pendingTimer)
            m_pendingTimer = fnd::Clock::schedule(kPendingViewDelay, this, [this] {
                m_pendingTimer = 0;
                showPendingView();
            });
    });
    top->presentViewController(shown, true);
    // Dropped last: a request made by a listener of screenDropped then finds the new screen as
    // current and queues behind it.
    if (older)
        dropIfOwned(older);
    return true;
}

// Expects m_isDismissingView to be set by the caller. It may run several times for one dismissal,
// once per retry, and does nothing if the screen was deleted between two tries.
void PLV::dismissCurrent(bool animated)
{
    ui::ViewController* current = m_currentView;
    if (!current)
        return;
    // A screen still sliding in cannot be dismissed yet: ask again once its transition is over.
    ui::ViewController* presenter = current->presentingViewController();
    if (current->isBeingPresentedOrDismissed() || (presenter && presenter->isBeingPresentedOrDismissed())) {
        // Keeps a single retry pending, however often the dismissal is asked for.
        fnd::Clock::cancel(m_dismissRetry);
        m_dismissRetry = fnd::Clock::schedule(ui::ViewController::kTransitionDuration, this,
                                              [this, animated] { dismissCurrent(animated); });
        return;
    }
    if (!presenter) {
        // Not presented (any more): nothing will disappear, so the screen is gone now.
        viewWasDismissed(current);
        return;
    }
    current->dismissViewControllerAnimated(animated);
}

void PLV::hideCurrentViewControllerAnimated(bool animated)
{
    // A dismissal under way is left to finish. The waiting slot is not touched, so a screen
    // waiting there still follows.
    if (m_isDismissingView || !m_currentView)
        return;
    m_isDismissingView = true;
    dismissCurrent(animated);
}

// True for the current screen and for what is nested in it, such as a form pushed on its
// navigation controller; a null screen gives false.
bool PLV::belongsToCurrentView(ui::ViewController* screen) const
{
    for (ui::ViewController* c = screen; c; c = c->parentViewController())
        if (c == m_currentView)
            return true;
    return false;
}

// Takes the screen that disappeared, which may be a child of the current one. Reports about
// unrelated screens are ignored, so late or repeated calls do no harm.
void PLV::viewWasDismissed(ui::ViewController* screen)
{
    if (!m_currentView || !screen || !belongsToCurrentView(screen))
        return;
    // A controller inside the current screen that disappears while the screen stays up (one pushed
    // over it) is not the screen going.
    if (m_currentView->presentingViewController() && m_currentView->isViewLoaded()
        && !m_currentView->view()->isHidden())
        return;
    fnd::Clock::cancel(m_dismissRetry);
    m_dismissRetry = 0;
    // The place is free before the delay starts. A request arriving during the delay is therefore
    // not held up by the old screen, and if present shows it, the one waiting is dropped.
    m_isDismissingView = false;
    m_currentView = nullptr;
    if (m_pendingView) {
        fnd::Clock::cancel(m_pendingTimer);
        m_pendingTimer = fnd::Clock::schedule(kPendingViewDelay, this, [this] {
            m_pendingTimer = 0;
            showPendingView();
        });
    }
}

void PLV::showPendingView()
{
    // The slot stays filled here: present empties it when the screen goes up, and
    // showViewController does so when it is refused. It is empty if the screen was deleted while
    // waiting.
    if (ui::ViewController* p = m_pendingView)
        showViewController(p);
}

// ---- Styles ---------------------------------------------------------------------------------

int PLV::barStyleForName(const QString& name)
{
    if (name == QLatin1String("UIBarStyleBlack") || name == QLatin1String("UIBarStyleBlackOpaque"))
        return 1;
    if (name == QLatin1String("UIBarStyleBlackTranslucent"))
        return 2;
    // Unknown names get the default style too.
    return 0;
}

int PLV::modalPresentationStyleForName(const QString& name)
{
    if (name == QLatin1String("UIModalPresentationFullScreen"))
        return 0;
    if (name == QLatin1String("UIModalPresentationPageSheet"))
        return 1;
    if (name == QLatin1String("UIModalPresentationFormSheet"))
        return 2;
    // Stands for every other name, known or not; applyModalStyles skips 3 and leaves the
    // controller's own style.
    return 3;
}

int PLV::modalTransitionStyleForName(const QString& name)
{
    if (name == QLatin1String("UIModalTransitionStyleFlipHorizontal"))
        return 1;
    if (name == QLatin1String("UIModalTransitionStyleCrossDissolve"))
        return 2;
    // Outside the range applyModalStyles accepts, so a partial curl leaves the controller's
    // transition as it was.
    if (name == QLatin1String("UIModalTransitionStylePartialCurl"))
        return 3;
    return 0;
}

int PLV::barStyle()
{
    return barStyleForName(AppSettings::value(QStringLiteral("PLVBarStyle"), QStringLiteral("UIBarStyleDefault")));
}

int PLV::modalPresentationStyle()
{
    return modalPresentationStyleForName(
        AppSettings::value(QStringLiteral("PLVModalPresentationStyle"), QStringLiteral("UIModalPresentationFormSheet")));
}

int PLV::modalTransitionStyle()
{
    return modalTransitionStyleForName(AppSettings::value(QStringLiteral("PLVModalTransitionStyle"),
                                                          QStringLiteral("UIModalTransitionStyleCoverVertical")));
}

void PLV::applyModalStyles(ui::ViewController* c)
{
    if (!c)
        return;
    // The platform here knows full screen, page sheet and form sheet, and three transitions; the
    // other values keep the controller's own.
    const int presentation = modalPresentationStyle();
    // With no setting the name is UIModalPresentationFormSheet, which gives 2 and is applied.
    if (presentation >= 0 && presentation <= 2)
        c->setModalPresentationStyle(static_cast<ui::ModalPresentationStyle>(presentation));
    const int transition = modalTransitionStyle();
    if (transition >= 0 && transition <= 2)
        c->setModalTransitionStyle(static_cast<ui::ModalTransitionStyle>(transition));
    c->setProperty("barStyle", barStyle());
}

// ---- Credentials ----------------------------------------------------------------------------

QString PLV::authServiceName(const QString& sharerId) { return QStringLiteral("PLV_AUTH_") + sharerId; }

// A value that is absent and a keychain failure both come back as a null string; the keychain's
// error is not passed on.
QString PLV::getAuthValueForKey(const QString& key, const QString& sharerId)
{
    if (key.isEmpty() || sharerId.isEmpty())
        return QString();
    fnd::Error e;
    const std::optional<QString> v = sec::Keychain::password(authServiceName(sharerId), key, &e);
    return v ? *v : QString();
}

bool PLV::setAuthValue(const QString& value, const QString& key, const QString& sharerId, fnd::Error* error)
{
    // A null value is refused, while an empty one that is not null goes to the keychain. A refusal
    // here leaves error untouched, so callers cannot count on a reason with every false.
    if (value.isNull() || key.isEmpty() || sharerId.isEmpty())
        return false;
    return sec::Keychain::setPassword(authServiceName(sharerId), key, value, error);
}

bool PLV::removeAuthValueForKey(const QString& key, const QString& sharerId, fnd::Error* error)
{
    // As in setAuthValue, a refusal for an empty key or identifier does not fill error.
    if (key.isEmpty() || sharerId.isEmpty())
        return false;
    return sec::Keychain::deletePassword(authServiceName(sharerId), key, error);
}

// ---- Errors, connectivity -------------------------------------------------------------------

fnd::Error PLV::error(const QString& format, const QVariantList& arguments)
{
    // Without arguments the text is shown as it came: a service's own message may hold "%d" or "%@".
    return fnd::Error(errorDomain(), 1, arguments.isEmpty() ? format : PLVFormat(format, arguments));
}

bool PLV::connected()
{
    return fnd::Reachability::internetStatus() != fnd::Reachability::Status::NotReachable;
}

// ---- Favourites and services ----------------------------------------------------------------

namespace {
// The type's number is part of the stored key, 2 giving "PLV_FAVS_2", so renumbering the item
// types would mix up lists users already have.
QString favoritesKey(int type) { return QStringLiteral("PLV_FAVS_%1").arg(type); }

QStringList toStringList(const QVariant& v)
{
    // A lone string counts as a list of one, "PLVMail" giving one name, and an empty string as no
    // names.
    if (v.typeId() == QMetaType::QString)
        return v.toString().isEmpty() ? QStringList() : QStringList{v.toString()};
    return v.toStringList();
}
} // namespace

// Reading also writes. The first call for a type stores its built-in list, so later changes to
// that list do not reach users who have one stored.
QStringList PLV::favoriteSharersForType(int type)
{
    fnd::Defaults& defaults = fnd::Defaults::standard();
    const QString key = favoritesKey(type);
    QStringList favorites;
    if (defaults.contains(key)) {
        favorites = toStringList(defaults.value(key));
    } else {
        switch (type) {
        case PLVItemShareTypeURL:
            favorites = {"PLVTwitter", "PLVFacebook", "PLVReadItLater"};
            break;
        case PLVItemShareTypeText:
            favorites = {"PLVMail", "PLVTwitter", "PLVFacebook"};
            break;
        case PLVItemShareTypeImage:
            favorites = {"PLVMail", "PLVFacebook", "PLVCopy"};
            break;
        case PLVItemShareTypeFile:
            favorites = {"PLVMail"};
            break;
        // An unknown type gets an empty list, and nothing is kept for it.
        default:
            defaults.remove(key);
            return {};
        }
        defaults.setValue(key, favorites);
    }
    const QString excludedKey = QStringLiteral("PLVExcluded");
    if (defaults.contains(excludedKey)) {
        // In a dictionary the keys are the excluded names, whatever their values: a name set to
        // false is excluded as well.
        const QVariant excludedValue = defaults.value(excludedKey);
        QStringList excluded = excludedValue.typeId() == QMetaType::QVariantMap
                                   ? excludedValue.toMap().keys()
                                   : toStringList(excludedValue);
        QStringList filtered = favorites;
        for (const QString& name : excluded)
            filtered.removeAll(name);
        // The shortened list replaces the stored one, so lifting an exclusion later does not bring
        // the name back. With PLVMail excluded, the text list becomes PLVTwitter, PLVFacebook.
        defaults.setValue(key, filtered);
        return filtered;
    }
    return favorites;
}

void PLV::setFavorites(const QStringList& favorites, int type)
{
    fnd::Defaults::standard().setValue(favoritesKey(type), favorites);
}

void PLV::pushOnFavorites(const QString& className, int type)
{
    QStringList favorites = favoriteSharersForType(type);
    // Removed before it is put in front, so a name appears once. Pushing PLVFacebook on Mail,
    // Twitter, Facebook gives Facebook, Mail, Twitter; pushing PLVCopy instead gives Copy, Mail,
    // Twitter and loses Facebook.
    favorites.removeAll(className);
    favorites.prepend(className);
    while (favorites.size() > 3)
        favorites.removeLast();
    setFavorites(favorites, type);
}

// Read once per run. A missing or unreadable file gives an empty dictionary, and that result is
// kept too.
QVariantMap PLV::sharersDictionary()
{
    static std::optional<QVariantMap> dictionary;
    if (!dictionary) {
        const QString path = fnd::Bundle::mainBundle().pathForResource(QStringLiteral("PLVSharers.plist"));
        std::optional<QVariantMap> read = path.isEmpty() ? std::nullopt : fnd::PropertyList::readDictionary(path);
        dictionary = read.value_or(QVariantMap());
    }
    return *dictionary;
}

void PLV::logoutOfService(const QString& className)
{
    const PLVSharerClass* c = PLVSharerRegistry::classNamed(className);
    if (!c) {
        qWarning().noquote() << "PLV: no sharer class" << className << "to log out of";
        return;
    }
    // Logging out is an instance operation, so a sharer is made for it and deleted on return; a
    // logout cannot rely on this instance for anything that finishes later.
    std::unique_ptr<PLVSharer> sharer(c->sharer());
    sharer->logout();
}

void PLV::logoutOfAll()
{
    for (const QString& name : sharersDictionary().value(QStringLiteral("services")).toStringList())
        logoutOfService(name);
}

bool PLV::addToOfflineQueue(const PLVItem& item, const QString& sharerId)
{
    const OfflineQueue& q = offlineQueueSlot();
    return q ? q(item, sharerId) : false;
}

// An empty function takes the queue away again.
void PLV::setOfflineQueue(OfflineQueue queue) { offlineQueueSlot() = std::move(queue); }

QString PLV::applicationHomeDirectory()
{
    if (!homeOverride().isEmpty())
        return homeOverride();
    return fnd::writableLocation(QStandardPaths::AppDataLocation);
}

// An empty path removes the override and restores the platform's location.
void PLV::setApplicationHomeDirectory(const QString& path) { homeOverride() = path; }

// ---- Texts ----------------------------------------------------------------------------------

QString PLVEncode(const QString& value)
{
    if (value.isNull())
        return QStringLiteral("");
    QString s = value;
    // Undone before encoding, or the entity itself would be sent. The argument below names
    // characters left as they are: "a&amp;b/c d" becomes "a%26b/c%20d".
    s.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return QString::fromLatin1(s.toUtf8().toPercentEncoding("!*'();:@$,/?"));
}

QString PLVEncodeURL(const QUrl& url)
{
    if (url.isEmpty())
        return QStringLiteral("");
    // Encoded twice on purpose of nesting: the URL's own "%20" becomes "%2520", so that decoding
    // once as a parameter gives back the encoded URL.
    return QString::fromLatin1(url.toEncoded().toPercentEncoding());
}

// The format is walked once and inserted text is not scanned again, so a "%@" inside an argument
// stays as it is. "%@: %d%%" with "Mail" and 5 gives "Mail: 5%".
QString PLVFormat(const QString& format, const QVariantList& arguments)
{
    QString out;
    out.reserve(format.size());
    int next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        // A percent sign at the very end has no specifier and is copied.
        if (c != QLatin1Char('%') || i + 1 >= format.size()) {
            out.append(c);
            continue;
        }
        const QChar spec = format.at(i + 1);
        if (spec == QLatin1Char('%')) {
            out.append(QLatin1Char('%'));
            ++i;
        } else if (spec == QLatin1Char('@')) {
            // Too few arguments are tolerated: a missing text reads "(null)" and a missing number
            // 0. Surplus arguments are ignored.
            out.append(next < arguments.size() ? arguments.at(next).toString() : QStringLiteral("(null)"));
            ++next;
            ++i;
        } else if (spec == QLatin1Char('d') || spec == QLatin1Char('i')) {
            out.append(QString::number(next < arguments.size() ? arguments.at(next).toLongLong() : 0));
            ++next;
            ++i;
        } else {
            // An unknown specifier keeps its percent sign, and the character after it is copied by
            // the next round.
            out.append(c);
        }
    }
    return out;
}

QString PLVLocalizedString(const QString& key, const QVariantList& arguments)
{
    // The framework bundle's tables are read once per main bundle.
    static std::optional<fnd::Bundle> framework;
    const QString path = fnd::Bundle::mainBundle().bundlePath() + QStringLiteral("/PLVBundle.bundle");
    if (!framework || framework->bundlePath() != path)
        framework.emplace(path);
    const QString text = framework->localizedString(key, QString(), QStringLiteral("Localizable"));
    // Without arguments the placeholders stay in the text, so it can still serve as a format.
    return arguments.isEmpty() ? text : PLVFormat(text, arguments);
}
