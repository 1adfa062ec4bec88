#pragma once
// The base class of every sharing service, and the description of a service class.
//
// A service is described by a PLVSharerClass: title, identifier, what kinds of item it takes,
// whether it needs a login or a connection, its login-form rows... (the class operations of the
// phone platform). Each sharer class has exactly one descriptor, made from its base class's
// descriptor with the subclass's changes, and kept in a registry keyed by the class name, so that
// code holding only a name ("PLVTumblr" from PLVSharers.plist or the favourites) reaches the class.
//
// Writing a service sharer:
//
//     class PLVTumblr : public PLVSharer {
//         Q_OBJECT
//         PLV_SHARER_CLASS(PLVTumblr)
//     public:
//         explicit PLVTumblr(QObject* parent = nullptr);
//         bool send() override;                     // validateItem, sendDidStart, requests, one outcome
//     };
//
//     // PLVTumblr.cpp
//     PLV_DEFINE_SHARER_CLASS(PLVTumblr, PLVSharer, [](PLVSharerClass& c) {
//         c.title = QStringLiteral("Tumblr");
//         c.titleIsLocalized = false;
//         c.canShareImage = true;
//         c.requiresAuthentication = true;
//         c.shareRequiresInternetConnection = true;
//         c.authorizationFormFields = {PLVFormFieldSettings::label("Email", "email", PLVFieldText), ...};
//     })
//
// The second argument names the base class whose description is inherited (PLVOAuthSharer for the
// OAuth services). A class is registered when its descriptor is first made; the application
// registers its services at start-up with PLVSharerRegistry::add<PLVTumblr>() so that lookups by
// name find them before any instance exists.
//
// Contract of an instance:
// - Main thread only. Callbacks are sent synchronously from within the reporting operation.
// - Ownership: a sharer belongs to whoever made it (a QObject parent or a std::unique_ptr). Being
//   shown by the helper does not hand it over (keptAfterDismissal is set), so it outlives its
//   screens and may go on sending after its share form has closed. Its own screens (the share form
//   it pushes) belong to it; its login form belongs to the helper like every presented screen.
// - The delegate is not retained (a QObject delegate that is destroyed is no longer called).
// - Every share (share(), or one of the class shortcuts) ends in exactly one outcome report:
//   sendDidFinish, a sendDidFailWithError... or sendDidCancel, optionally after sendDidStart. Each
//   report goes to the delegate when it answers the callback (its method returns true) and
//   otherwise to the sharer itself, whose answers are the default feedback: progress overlay texts
//   and alerts. The two friends callbacks have no default and are dropped when unanswered.
// - A login started with authorize() reports authorizDidStart once its form is handed to the helper, then one of
//   authorizDidFinish (sent by the service sharer that accepted the values), authorizDidFailWithError
//   or authorizDidCancel (the form's Cancel, or the form's end when another framework screen takes
//   its place, while it waits or while it is up; a check of its values under way ends with it). A login refused because the device is offline is told
//   by an alert only.
// - Failures made here are framework errors: domain "plovik", code 1 (PLV::error).
//
// Defaults-store switches per class: "<sharerId>_canShare" (switched on for sharing) and
// "<sharerId>_isFollow" (the user follows the maker's account). Credentials: one keychain value per
// login-form row, under the row's key and the class's sharerId (PLV's credential store). User record:
// "<home>/Documents/UserInfo/<sharerId>.plist", a property-list dictionary written atomically (kept
// in memory for the run when there is no home).
#include "PLVItem.h"
#include "foundation/StateFile.h"
#include "PLVUser.h"
#include "PLVFormFieldSettings.h"
#include "foundation/Error.h"
#include "ui/DelegateRef.h"
#include "ui/NavigationController.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class PLVSharer;
class PLVRequest;
#include "PLVFormController.h"

// Every callback is optional: a delegate answers one by overriding it and returning true. The
// defaults return false ("not answered"), so the sharer falls back to its own feedback.
class PLVSharerDelegate {
public:
    virtual ~PLVSharerDelegate() = default;
    virtual bool sharerStartedSending(PLVSharer*) { return false; }
    virtual bool sharerFinishedSending(PLVSharer*) { return false; }
    virtual bool sharerFailedWithError(PLVSharer*, const fnd::Error&, bool shouldRelogin, bool shouldStop)
    {
        Q_UNUSED(shouldRelogin); Q_UNUSED(shouldStop);
        return false;
    }
    virtual bool sharerCancelledSending(PLVSharer*) { return false; }
    virtual bool sharerStartedAuthorizing(PLVSharer*) { return false; }
    virtual bool sharerFinishedAuthorizing(PLVSharer*) { return false; }
    virtual bool sharerAuthorizDidFailedWithError(PLVSharer*, const fnd::Error&) { return false; }
    virtual bool sharerCancelledAuthorizing(PLVSharer*) { return false; }
    virtual bool sharerDidLogout(PLVSharer*) { return false; }
    virtual bool sharerFinishedGettingUsersFriends(PLVSharer*, const QStringList&) { return false; }
    virtual bool sharerRequestUsersFriendsFailedWithError(PLVSharer*, const fnd::Error&) { return false; }
};

enum PLVPendingAction : qint32 {
    PLVPendingActionNone = 0,
    PLVPendingActionShare = 1,         // share again once a login completes
    PLVPendingActionRefreshToken = 2,  // set by the OAuth token refresh; nothing acts on it
};

// The description of a sharer class. Fields are set by the class's customiser (see above); the
// operations below it are the class operations derived from them.
class PLVSharerClass {
public:
    QString className;
    QString superclassName;          // empty for PLVSharer itself
    QString title;                   // sharerTitle's text; null = none
    bool titleIsLocalized = true;    // looked up in the framework's texts
    QString identifier;              // sharerId; the class name unless set
    bool canShareURL = false;
    bool canShareText = false;
    bool canShareImage = false;
    bool canShareFile = false;
    bool canShareOffline = false;
    bool shareRequiresInternetConnection = false;
    bool requiresAuthentication = false;
    bool skipWithAuthorizingFailed = true;
    QList<PLVFormFieldSettings> authorizationFormFields; // "Username" / "Password" in the base
    QString authorizationFormCaption;
    bool canFollow = false;
    // Replaces the per-service switch as the answer of canShare (the device actions, which cannot
    // be switched off). Unset: the switch.
    std::function<bool()> canShareTest;
    // The maker's account name on the service, mentioned after "@" in shared texts; a service that
    // can follow reads it from its settings (PLVServiceSettings). Unset: no name.
    std::function<QString()> followingUserName;
    bool haveUserInfo = false;
    bool haveFriends = false;
    std::function<PLVSharer*(QObject* parent)> make; // set by PLV_DEFINE_SHARER_CLASS

    QString sharerTitle() const;
    QString sharerId() const { return identifier.isEmpty() ? className : identifier; }
    bool canShareType(int type) const;
    // "<sharerId>_canShare", or canShareTest when the class has one.
    bool canShare() const;
    void setCanShare(bool on) const;
    // "<sharerId>_isFollow".
    bool isFollow() const;
    // The account name to mention (the class operation FollowingUserName); empty when unset.
    QString FollowingUserName() const { return followingUserName ? followingUserName() : QString(); }
    QString canShareKey() const { return sharerId() + QStringLiteral("_canShare"); }
    QString isFollowKey() const { return sharerId() + QStringLiteral("_isFollow"); }
    // "<home>/Documents/UserInfo/<sharerId>.plist"; empty without a home.
    QString userInfoPath() const;
    fnd::StateFile userInfoFile() const;

    // A new sharer of this class (the class operation `sharer`).
    PLVSharer* sharer(QObject* parent = nullptr) const;
    // Shortcuts: a new sharer of this class (owned by parent), its item filled, sent `share`.
    PLVSharer* shareItem(const PLVItem& item, QObject* parent = nullptr) const;
    PLVSharer* shareURL(const QUrl& url, const QString& title = QString(), QObject* parent = nullptr) const;
    PLVSharer* shareImage(const fnd::Image& image, const QString& title, QObject* parent = nullptr) const;
    PLVSharer* shareText(const QString& text, QObject* parent = nullptr) const;
    PLVSharer* shareFile(const QByteArray& data, const QString& filename, const QString& mimeType,
                         const QString& title, QObject* parent = nullptr) const;

    // The description of a subclass: the base's fields, then the subclass's name, maker and changes.
    template <class T>
    static PLVSharerClass derive(const PLVSharerClass& base, const char* name,
                                 const std::function<void(PLVSharerClass&)>& customise);
};

// Sharer classes by name.
class PLVSharerRegistry {
public:
    static void registerClass(const PLVSharerClass* description);
    // The class of that name, or null when none is registered.
    static const PLVSharerClass* classNamed(const QString& className);
    static QStringList classNames();
    template <class T>
    static const PLVSharerClass& add() { return T::staticSharerClass(); }
};

template <class T>
PLVSharerClass PLVSharerClass::derive(const PLVSharerClass& base, const char* name,
                                      const std::function<void(PLVSharerClass&)>& customise)
{
    PLVSharerClass c = base;
    c.superclassName = base.className;
    c.className = QString::fromLatin1(name);
    c.identifier.clear(); // each class is its own identifier unless it says otherwise
    c.make = [](QObject* parent) -> PLVSharer* { return new T(parent); };
    if (customise)
        customise(c);
    return c;
}

// In the class body: the descriptor accessors.
#define PLV_SHARER_CLASS(ClassName)                                                                   \
public:                                                                                               \
    static const PLVSharerClass& staticSharerClass();                                                 \
    const PLVSharerClass& sharerClass() const override { return ClassName::staticSharerClass(); }     \
                                                                                                      \
private:

// In the class's .cpp: the descriptor, made once from the base's, registered under the class name.
#define PLV_DEFINE_SHARER_CLASS(ClassName, BaseName, ...)                                             \
    const PLVSharerClass& ClassName::staticSharerClass()                                              \
    {                                                                                                 \
        static const PLVSharerClass* c = [] {                                                        \
            auto* d = new PLVSharerClass(                                                             \
                PLVSharerClass::derive<ClassName>(BaseName::staticSharerClass(), #ClassName, __VA_ARGS__)); \
            PLVSharerRegistry::registerClass(d);                                                      \
            return d;                                                                                 \
        }();                                                                                          \
        return *c;                                                                                    \
    }

class PLVSharer : public ui::NavigationController, public PLVSharerDelegate {
    Q_OBJECT
public:
    explicit PLVSharer(QObject* parent = nullptr);
    ~PLVSharer() override;

    // The class description. Every subclass answers its own (PLV_SHARER_CLASS).
    static const PLVSharerClass& staticSharerClass();
    virtual const PLVSharerClass& sharerClass() const { return staticSharerClass(); }
    // Shorthands of the class's description.
    QString sharerTitle() const { return sharerClass().sharerTitle(); }
    QString sharerId() const { return sharerClass().sharerId(); }

    // Fields.
    PLVSharerDelegate* shareDelegate() const { return m_shareDelegate.get(); }
    void setShareDelegate(PLVSharerDelegate* d) { m_shareDelegate = d; }
    PLVItem& item() { return m_item; }
    const PLVItem& item() const { return m_item; }
    void setItem(const PLVItem& item) { m_item = item; }
    PLVFormController* pendingForm() const { return m_pendingForm; }
    void setPendingForm(PLVFormController* f);
    PLVRequest* request() const { return m_request.get(); }
    // The sharer takes the request (the old one is cancelled and dropped).
    void setRequest(PLVRequest* r);
    const fnd::Error& lastError() const { return m_lastError; }
    void setLastError(const fnd::Error& e) { m_lastError = e; }
    bool quiet() const { return m_quiet; }
    void setQuiet(bool q) { m_quiet = q; }
    qint32 pendingAction() const { return m_pendingAction; }
    void setPendingAction(qint32 a) { m_pendingAction = a; }
    // The logged-in user's record; null while unknown.
    const PLVUser* user() const { return m_user ? &*m_user : nullptr; }
    void setUser(const std::optional<PLVUser>& u) { m_user = u; }

    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) const override { return true; }
    void viewDidDisappear(bool animated) override;

    // The share road.
    virtual void share();
    virtual void show();
    virtual bool tryToSend();
    // The service's own sending; the base sends nothing and answers false. A service sharer checks
    // validateItem, reports sendDidStart, starts its requests and ends in exactly one outcome report.
    virtual bool send();
    virtual bool validateItem();
    // This class's validateItem, and then an image or file item must have a title: without one
    // lastError becomes "Error message to share" and the check fails. The validateItem of the
    // services that post the title with a picture.
    bool validateItemWithTitle();

    // Login and logout.
    virtual bool isAuthorized();
    virtual void authorize();
    virtual void promptAuthorization();
    virtual void authorizationFormShow();
    virtual void authorizationFormValidate(PLVFormController* form);
    // Stores the form's values; false (with lastError set and authorizDidFailWithError reported) when
    // the keychain refused one, and then none of the form's values is left stored.
    virtual bool authorizationFormSave(PLVFormController* form);
    QString getAuthValueForKey(const QString& key) const;
    // The failure of a login the keychain did not keep: "The login to <sharerTitle> could not be
    // kept: <the keychain's reason>".
    fnd::Error notKeptError(const fnd::Error& refused) const;
    virtual void logout();
    virtual void tryPendingAction();

    // Share form hooks.
    virtual QList<PLVFormFieldSettings> shareFormFieldsForType(int type);
    virtual void shareFormValidate(PLVFormController* form);
    virtual void shareFormSave(PLVFormController* form);
    virtual void shareFormCancel(PLVFormController* form);
    // The login form's Cancel, and its end without Login (it waited and was dropped, or another
    // screen displaced it): a check of its values that is under way ends too (abandonFormCheck),
    // then authorizDidCancel.
    virtual void authorizationFormCancel(PLVFormController* form);
    // Ends the check of the login form's values without a report: the sharer's running request is
    // cancelled. The OAuth sharers end their login's running step.
    virtual void abandonFormCheck();

    // The share's screen (the sharer with its share form or compose form pushed): shows the sharer
    // through the helper; a refusal ends the share failed (false). Until shareScreenDone, the share
    // ends cancelled when the helper drops the screen while it waits for its turn, or another
    // framework screen displaces it while it is up.
    bool showForShare();
    // The share's screen has given the share its next step (sent, or cancelled by its own button).
    void shareScreenDone();

    // Outcome reports, for subclasses.
    void sendDidStart();
    // The usual opening of send(): an item that fails validateItem is reported as the send's failure
    // with lastError (false); otherwise sendDidStart is reported and `post` runs and answers, unless
    // that report destroyed the sharer (true: the send had begun).
    bool startSending(const std::function<bool()>& post);
    void sendDidFinish();
    void sendDidCancel();
    void sendDidFailWithError(const fnd::Error& error, bool shouldRelogin = false, bool shouldStop = false);
    void sendDidFailShouldRelogin();
    void authorizDidStart();
    void authorizDidFinish();
    void authorizDidFailWithError(const fnd::Error& error);
    void authorizDidCancel();
    void sharerDidLogout();
    void requestUserFriendsFinish(const QStringList& friends);
    void requestUserFriendsDidFailWithError(const fnd::Error& error);

    // User record.
    const PLVUser* getUser();
    virtual bool resumeUserInfo();
    virtual void userInfoSave();
    virtual void userInfoClean();
    virtual void requestUserFriends() {}

    // Follow switch.
    virtual void follow();
    virtual void unfollow();
    virtual void pretendUnfollow();

    // The default feedback: the sharer's own answers to the callbacks.
    bool sharerStartedSending(PLVSharer* sharer) override;
    bool sharerFinishedSending(PLVSharer* sharer) override;
    bool sharerFailedWithError(PLVSharer* sharer, const fnd::Error& error, bool shouldRelogin, bool shouldStop) override;
    bool sharerCancelledSending(PLVSharer* sharer) override;
    bool sharerStartedAuthorizing(PLVSharer* sharer) override;
    bool sharerFinishedAuthorizing(PLVSharer* sharer) override;
    bool sharerAuthorizDidFailedWithError(PLVSharer* sharer, const fnd::Error& error) override;
    bool sharerCancelledAuthorizing(PLVSharer* sharer) override;
    bool sharerDidLogout(PLVSharer* sharer) override;

private:
    // The delegate when it answers through `call`, else the sharer itself.
    void dispatch(const std::function<bool(PLVSharerDelegate*)>& call);
    void continueAfterForm();

    ui::DelegateRef<PLVSharerDelegate> m_shareDelegate;
    PLVItem m_item;
    QPointer<PLVFormController> m_pendingForm;
    QPointer<QObject> m_shareScreenGuard; // while the share's screen waits or is up
    std::unique_ptr<PLVRequest> m_request;
    fnd::Error m_lastError;
    bool m_quiet = false;
    qint32 m_pendingAction = PLVPendingActionNone;
    std::optional<PLVUser> m_user;
    bool m_userLoaded = false;
};
