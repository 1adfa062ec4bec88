#pragma once
// The Renren sharer: the panorama with the user's message as its caption to the user's Renren
// photos, through the Renren client (dialog login inside the app, session key, signed REST calls).
//
// Stored login: the token in the keychain ("RRAccessToken" under PLVRenren), its expiry date in the
// defaults store ("RRExpirationDate"); written after a passed user check (users.getInfo), removed at
// logout; a login counts as stored only when both are there. A restored login fetches its session
// key before its first call, without blocking.
//
// Settings (PLVServiceSettings, "PLVRenren/<name>"): ApiKey, AppId, AuthorizeURL, SessionKeyURL,
// RestServer, RedirectURI. Main thread only.
#include "PLVClientLibrarySharer.h"
#include "PLVServiceSettings.h"
#include "RenrenClient.h"

class PLVRenren : public PLVClientLibrarySharer {
    Q_OBJECT
    PLV_SHARER_CLASS(PLVRenren)
public:
    explicit PLVRenren(QObject* parent = nullptr);

    static const PLVServiceSettings::Table& settingsTable();
    static PLVServiceSettings settings();

    sns::RenrenClient* renren() const { return static_cast<sns::RenrenClient*>(client()); }

    void authorizationFormShow() override;
    void requestUserInfo();
    bool validateItem() override;
    bool send() override;
    void requestUserFriends() override;

    void didLogin(sns::Client*) override;

protected:
    std::unique_ptr<sns::Client> makeClient() override;
    // The first element of the array answer, with its "uid".
    std::optional<PLVUser> userFromResult(const QVariant& result) override;
};
