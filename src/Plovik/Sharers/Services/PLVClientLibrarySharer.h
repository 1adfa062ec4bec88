#pragma once
// What the Facebook, Renren and QZone sharers share: they drive a client library of their service
// (platform/clients/sns) instead of signing requests themselves.
//
// - The client is made on the first isAuthorized, from the sharer's settings; a new instance
//   restores the login from the store (token in the keychain, expiry date in the defaults store)
//   without any network call.
// - A login is the client's dialog inside the app, then a user check; only a passed user check
//   stores the login and reports authorizDidFinish. A failed one hides the overlay, discards what
//   the login held (the client's login, the stored login, the user record) without a logout
//   report, so "Logout!" never shows for it, and reports authorizDidFailWithError. A login that
//   cannot be kept (the keychain refuses the token) fails the same way, with nothing stored.
// - Every send ends in exactly one outcome report, a send that posts nothing included.
// - Main thread only; the client library answers on the main thread.
#include "PLVSharer.h"
#include "SnsClient.h"

#include <QDateTime>

class PLVClientLibrarySharer : public PLVSharer, public sns::SessionDelegate, public sns::RequestDelegate {
    Q_OBJECT
public:
    ~PLVClientLibrarySharer() override;

    // Where the login is kept: the keychain account of the token (under this sharer's id) and
    // the defaults-store key of its expiry date.
    struct LoginKeys {
        QString token;
        QString expiry;
        QStringList more; // further defaults-store keys of the login, removed with it
    };

    const LoginKeys& loginKeys() const { return m_keys; }

    // First call: makes the client and answers resume(); later calls answer isConnected().
    bool isAuthorized() override;
    // Gives the stored token and expiry to the client when both are stored.
    virtual bool resume();
    // The client holds a token and an expiry date (not compared with the clock).
    virtual bool isConnected() const;
    // When authorised, the client logs out (its callback reports sharerDidLogout); then the stored
    // login and the user record go and sharerDidLogout is reported.
    void logout() override;
    // Logout's steps without its reports (a failed login).
    void discardLogin();

    sns::Client* client() const { return m_client.get(); }
    // The requests in flight, told apart by identity.
    sns::Request* userInfoRequest() const { return m_userInfoRequest; }
    sns::Request* uploadImgRequest() const { return m_uploadImgRequest; }
    sns::Request* appFriendsRequest() const { return m_appFriendsRequest; }
    QString storedToken() const;
    QDateTime storedExpiry() const;

protected:
    PLVClientLibrarySharer(LoginKeys keys, QObject* parent);

    // The service's client, from the sharer's settings.
    virtual std::unique_ptr<sns::Client> makeClient() = 0;
    // The user check's result as a user record; nothing when it names no user.
    virtual std::optional<PLVUser> userFromResult(const QVariant& result) { Q_UNUSED(result); return std::nullopt; }
    // Clears the login the client holds after its own logout (for clients that keep more).
    virtual void clientLoggedOut() {}

    // Keeps a request in its field; its result comes back to the handlers below.
    void setUserInfoRequest(sns::Request* r) { m_userInfoRequest = r; }
    void setUploadImgRequest(sns::Request* r) { m_uploadImgRequest = r; }
    void setAppFriendsRequest(sns::Request* r) { m_appFriendsRequest = r; }
    void requestDidLoad(sns::Request* request, const QVariant& result) override;
    void requestDidFailWithError(sns::Request* request, const fnd::Error& error) override;

    // Stores the token and the expiry date; false with lastError set when the keychain refused.
    bool storeLogin(const QString& token, const QDateTime& expiry);
    void removeStoredLogin();

    // The user check: the overlay says "Verifying user..." until it ends.
    void verifyingStarted();
    static void hideOverlay();
    // The user check passed: the record is saved, `store` keeps the login (false when it could
    // not), the overlay hides and the login is finished (or failed, when it could not be kept).
    void userCheckPassed(const PLVUser& user, const std::function<bool()>& store);
    // The user check failed: overlay hidden, discardLogin, then authorizDidFailWithError with the
    // error, or "There was a problem verifying credentials from %@" when there is none.
    void userCheckFailed(const std::optional<fnd::Error>& error = std::nullopt);

    // validateItem with a title required for image and file items (everyType: for every item).
    bool validateItemWithTitle(bool everyType);
    // Ends a send that posts nothing in one failure report and answers false.
    bool refuseSend();

    // The client's login ends (didLogin is the service's).
    void didNotLogin(sns::Client*, bool cancelled) override;
    void didNotNetWork(sns::Client*) override;
    void didLogout(sns::Client*) override;

    // A friends result: the array's entries as texts, or the friends failure.
    void friendsResult(const QVariant& result);

private:
    // The client's logout (reporting it when `reported`), the stored login, the user record.
    void endLogin(bool reported);

    LoginKeys m_keys;
    bool m_reportClientLogout = true;
    std::unique_ptr<sns::Client> m_client;
    QPointer<sns::Request> m_userInfoRequest;
    QPointer<sns::Request> m_uploadImgRequest;
    QPointer<sns::Request> m_appFriendsRequest;
};
