#pragma once
// The QZone sharer: the panorama to the user's QZone album through the Tencent open-platform client
// (dialog login inside the app, open id, user info, picture upload).
//
// Stored login: the token in the keychain ("QZoneAccessToken" under PLVQZone), the expiry date and
// the open id in the defaults store ("QZoneExpirationDate", "QZoneOpenId"); all three written after
// a passed user check, removed at logout. Unlike the other client-library sharers, a login counts
// only while the expiry date lies ahead: an expired or incomplete login is logged out.
//
// The upload's title is always "Bremix分享图片"; the user's message travels as photodesc.
//
// Settings (PLVServiceSettings, "PLVQZone/<name>"): AppId, AuthorizeURL, ApiBase, RedirectURI (the
// address registered with the service; a bare host name means https://<host>/). Main thread only.
#include "PLVClientLibrarySharer.h"
#include "PLVServiceSettings.h"
#include "QZoneClient.h"

class PLVQZone : public PLVClientLibrarySharer, public sns::QZoneDelegate {
    Q_OBJECT
    PLV_SHARER_CLASS(PLVQZone)
public:
    explicit PLVQZone(QObject* parent = nullptr);

    static const PLVServiceSettings::Table& settingsTable();
    static PLVServiceSettings settings();
    static QString uploadTitle() { return QStringLiteral("Bremix分享图片"); }
    static constexpr const char* kOpenIdKey = "QZoneOpenId";

    sns::QZoneClient* tencentClient() const { return static_cast<sns::QZoneClient*>(client()); }

    bool resume() override;
    bool isConnected() const override;
    void authorizationFormShow() override;
    void requestUserInfo();
    bool validateItem() override;
    bool send() override;

    void didLogin(sns::Client*) override;
    void getUserInfoResponse(sns::QZoneClient*, const sns::APIResponse& response) override;
    void uploadPicResponse(sns::QZoneClient*, const sns::APIResponse& response) override;

protected:
    std::unique_ptr<sns::Client> makeClient() override;
    void clientLoggedOut() override;
};
