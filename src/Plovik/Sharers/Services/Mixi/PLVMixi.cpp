/*
 * Posts a picture to mixi through the one shared client, which holds the login. The constructor
 * configures that client and restores its login, and authorize() hands over to the mixi
 * application. send() validates the item and starts the JPEG encoding, whose callback posts the
 * picture with a PLVMixiResponse that later reports the outcome to the sharer.
 */
#include "PLVMixi.h"

#include "PLV.h"
#include "PLVMixiResponse.h"
#include "foundation/Bundle.h"
#include "foundation/ImageEncoder.h"
#include "foundation/PropertyList.h"
#include "ui/Application.h"

PLV_DEFINE_SHARER_CLASS(PLVMixi, PLVSharer, [](PLVSharerClass& c) {
    c.title = QStringLiteral("mixi");
    c.titleIsLocalized = false;
    c.canShareURL = false;
    c.canShareText = false;
    c.canShareOffline = false;
    c.canShareImage = true;
    c.requiresAuthentication = true;
    c.shareRequiresInternetConnection = true;
    c.skipWithAuthorizingFailed = true;
})

namespace {
// JPEG quality of the posted picture.
constexpr double kJpegQuality = 0.8;
} // namespace

const PLVServiceSettings::Table& PLVMixi::settingsTable()
{
    // Placeholders of the right shape; the build's values are set under "PLVMixi/<name>".
    static const PLVServiceSettings::Table table = {
        {QStringLiteral("ClientSecret"), QStringLiteral("placeholder-mixi-client-secret")},
        {QStringLiteral("ApiBase"), QStringLiteral("https://api.mixi-platform.com/2")},
        {QStringLiteral("TokenURL"), QStringLiteral("https://secure.mixi-platform.com/2/token")},
        {QStringLiteral("RedirectURI"), QStringLiteral("panorama-mixi://mixi/authorized")},
    };
    return table;
}

PLVServiceSettings PLVMixi::settings()
{
    return PLVServiceSettings(staticSharerClass().sharerId(), settingsTable());
}

// A missing resource, an unreadable property list and an absent or empty id list all give an empty
// string. The value has to be a list: a plain string under the key does not convert to one with an
// element.
QString PLVMixi::configuredClientId()
{
    const QString path = fnd::Bundle::mainBundle().pathForResource(QStringLiteral("MixiConfig.plist"));
    if (path.isEmpty())
        return QString();
    const std::optional<QVariantMap> config = fnd::PropertyList::readDictionary(path);
    if (!config)
        return QString();
    const QVariantList ids = config->value(QStringLiteral("PLVMixiConsumerKey")).toList();
    return ids.isEmpty() ? QString() : ids.first().toString();
}

QStringList PLVMixi::permissions()
{
    return {QStringLiteral("r_profile"), QStringLiteral("r_photo"), QStringLiteral("w_photo")};
}

// The client is shared, so each new sharer repeats this setup on the same object. Endpoints and
// ids are set before restore() and the daily report, which therefore run on a configured client.
PLVMixi::PLVMixi(QObject* parent) : PLVSharer(parent)
{
    const PLVServiceSettings s = settings();
    mixi::Endpoints endpoints;
    endpoints.apiBase = s.url(QStringLiteral("ApiBase"));
    endpoints.tokenURL = s.url(QStringLiteral("TokenURL"));
    endpoints.redirectURI = s.url(QStringLiteral("RedirectURI"));
    client()->setEndpoints(endpoints);
    client()->setup(mixi::ConfigTypeApplication, configuredClientId(), s.value(QStringLiteral("ClientSecret")));
    client()->restore();
    client()->reportOncePerDay();
}

bool PLVMixi::isAuthorized()
{
    if (!sharerClass().requiresAuthentication)
        return true;
    return client()->isLoggedIn();
}

void PLVMixi::authorize()
{
    if (isAuthorized())
        return;
    // The scheme needs "://" after it to form an address that canOpenURL() can be asked about. If
    // no application takes it, the user only sees the alert and no authorisation starts.
    if (ui::Application::shared()->canOpenURL(QUrl(client()->endpoints().appScheme + QStringLiteral("://")))) {
        client()->authorize(permissions());
        return;
    }
    auto* alert = new ui::AlertView(PLVLocalizedString(QStringLiteral("CanNotFindMixiApp")), QString(), this,
                                    PLVLocalizedString(QStringLiteral("Cancel")));
    alert->show();
}

void PLVMixi::logout()
{
    client()->logout();
}

// An invalid item fails before sendDidStart(), so its failure comes without a start. A valid item
// of another type than a picture is reported as started and then as failed. True means only that
// encoding was set going.
bool PLVMixi::send()
{
    if (!validateItem()) {
        sendDidFailWithError(lastError());
        return false;
    }
    sendDidStart();
    if (item().shareType() == PLVItemShareTypeImage) {
        sendImage();
        return true;
    }
    sendDidFailWithError(fnd::Error());
    return false;
}

void PLVMixi::sendImage()
{
    fnd::encodeImage(item().image(), fnd::ImageEncoding::jpeg(kJpegQuality), this, [this](const QByteArray& jpeg) {
        // Made only once the JPEG is ready, because the response deletes itself on a result and
        // would stay behind if no post followed.
        auto* response = new PLVMixiResponse(this);
        QList<QPair<QString, QString>> params;
        // Only a null title is left out; an empty but non-null one is still sent.
        if (!item().title().isNull())
            params.append({QStringLiteral("title"), item().title()});
        client()->send(mixi::Request::postRequest(photoEndpoint(), jpeg, params), response);
    });
}
