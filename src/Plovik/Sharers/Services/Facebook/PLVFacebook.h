#pragma once
// The Facebook sharer: the panorama with the user's message to the user's photos, or a status text,
// through the Facebook client (dialog login inside the app, graph and REST requests).
//
// Stored login: the token in the keychain ("FBAccessToken" under PLVFacebook), its expiry date in
// the defaults store ("FBExpirationDate"); both written after a passed user check ("me"), removed at
// logout; a login counts as stored only when both are there. The expiry is not compared with the
// clock: an expired token shows as a failed request.
//
// Settings (PLVServiceSettings, "PLVFacebook/<name>"): AppId, SessionKey (the friends request's fixed
// session value), DialogBase, GraphBase, RestBase, RedirectURI. Main thread only.
#include "FacebookClient.h"
#include "PLVClientLibrarySharer.h"
#include "PLVServiceSettings.h"

class PLVFacebook : public PLVClientLibrarySharer {
    Q_OBJECT
    PLV_SHARER_CLASS(PLVFacebook)
public:
    explicit PLVFacebook(QObject* parent = nullptr);

    static const PLVServiceSettings::Table& settingsTable();
    static PLVServiceSettings settings();
    static QStringList loginPermissions();

    sns::FacebookClient* facebook() const { return static_cast<sns::FacebookClient*>(client()); }

    void authorizationFormShow() override;
    void requestUserInfo();
    bool validateItem() override;
    bool send() override;
    void requestUserFriends() override;

    void didLogin(sns::Client*) override;

protected:
    std::unique_ptr<sns::Client> makeClient() override;
    std::optional<PLVUser> userFromResult(const QVariant& result) override;
};
