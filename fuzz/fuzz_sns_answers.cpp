// The Facebook, Renren and QZone clients: a request's answer (body and HTTP status) as each client
// reads it, and the login dialog's redirect address (its fragment and query) as the answer the
// login takes, with the lifetime it gives.
#include "FuzzSupport.h"
#include "FacebookClient.h"
#include "LoginDialog.h"
#include "QZoneClient.h"
#include "RenrenClient.h"

#include <QUrl>
#include <QUrlQuery>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::ensureApplication();
    fuzzsupport::quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sns::FacebookClient* facebook = new sns::FacebookClient({}); // live for the process
    static sns::RenrenClient* renren = new sns::RenrenClient({});
    static sns::QZoneClient* qzone = new sns::QZoneClient({}, nullptr, nullptr);
    const QByteArray body = fuzzsupport::bytes(data, size);
    for (const sns::Client* client : {static_cast<const sns::Client*>(facebook), static_cast<const sns::Client*>(renren),
                                       static_cast<const sns::Client*>(qzone)}) {
        for (const int status : {200, 400}) {
            QVariant result;
            fnd::Error error;
            const bool ok = client->parseAnswer(body, status, &result, &error);
            if (ok == !error.isNull() && !ok)
                __builtin_trap(); // a failed answer says why
        }
    }
    const QUrl redirect(QString::fromUtf8(body));
    const QUrlQuery answer = sns::LoginDialog::redirectAnswer(redirect);
    for (const char* key : {"access_token", "expires_in", "state", "error", "error_reason", "openid"})
        (void)answer.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
    (void)sns::expiryFromLifetime(answer.queryItemValue(QStringLiteral("expires_in"), QUrl::FullyDecoded));
    return 0;
}
