#pragma once
// The mixi sharer: a picture with a comment to the user's mixi photo album, through the mixi
// client (platform/clients/mixi), which authorises by handing over to the installed mixi
// application and keeps the login itself, in the keychain.
//
// Configuration: the client id is the first element of "PLVMixiConsumerKey" in the application's
// resource "MixiConfig.plist". The client secret is not shipped: it is the setting
// "PLVMixi/ClientSecret". The client's addresses are settings too (PLVServiceSettings,
// "PLVMixi/<name>"): ApiBase, TokenURL, RedirectURI.
//
// The return from the mixi application comes as an address the application is asked to open:
// whoever receives those hands them to mixi::Client::sharedClient()->handleOpenURL(). The sharer
// itself reports no authorisation outcome; once the client holds a login, isAuthorized answers yes.
//
// No list of the application names this sharer; it is complete and can be added to one as it is.
// Main thread only.
#include "PLVServiceSettings.h"
#include "PLVSharer.h"
#include "clients/mixi/MixiClient.h"
#include "ui/AlertView.h"

class PLVMixi : public PLVSharer, public ui::AlertViewDelegate {
    Q_OBJECT
    PLV_SHARER_CLASS(PLVMixi)
public:
    // Sets up the shared client from the configuration, restores its login and makes its daily report.
    explicit PLVMixi(QObject* parent = nullptr);

    static const PLVServiceSettings::Table& settingsTable();
    static PLVServiceSettings settings();
    // The client id of the "MixiConfig" resource; empty when the resource is missing or has none.
    static QString configuredClientId();
    // The permissions asked for at authorisation.
    static QStringList permissions();
    // The photo album's endpoint, below the API base.
    static QString photoEndpoint() { return QStringLiteral("/photo/mediaItems/@me/@self/@default"); }

    static mixi::Client* client() { return mixi::Client::sharedClient(); }

    bool isAuthorized() override;
    void authorize() override;
    void logout() override;
    bool send() override;
    // The picture as JPEG, encoded off the main thread; the post follows while the sharer lives.
    virtual void sendImage();

    // The "not installed" alert can only be closed.
    void alertViewClickedButtonAtIndex(ui::AlertView*, int) override {}
};
