// The mixi client: the token address's answer (status and body) read as a login, the address the
// mixi application opens to come back (handleOpenURL), and the login kept in the keychain read
// back at start-up (restore).
#include "FuzzSupport.h"
#include "clients/mixi/MixiClient.h"
#include "security/Keychain.h"

#include <QJsonValue>
#include <QUrl>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::ensureApplication();
    fuzzsupport::quiet();
    sec::Keychain::setStore(sec::makeMemoryStore());
    mixi::Endpoints endpoints;
    endpoints.apiBase = QUrl(QStringLiteral("https://api.mixi.example/2"));
    endpoints.tokenURL = QUrl(QStringLiteral("https://secure.mixi.example/2/token"));
    endpoints.redirectURI = QUrl(QStringLiteral("panorama-mixi://callback"));
    mixi::Client::sharedClient()->setEndpoints(endpoints);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body = fuzzsupport::bytes(data, size);
    for (const int status : {200, 401}) {
        QJsonValue json;
        fnd::Error error;
        if (mixi::readAnswer(status, true, body, &json, &error)) {
            if (const auto login = mixi::tokenAnswer(json); login && login->accessToken.isEmpty())
                __builtin_trap(); // a login always has its token
        } else if (error.isNull()) {
            __builtin_trap();
        }
    }
    mixi::Client* client = mixi::Client::sharedClient();
    const QString text = QString::fromUtf8(body);
    // The callback address with the input as its query, and the input as a whole address.
    (void)client->handleOpenURL(QUrl(QStringLiteral("panorama-mixi://callback?") + text));
    (void)client->handleOpenURL(QUrl(text));
    // The stored login.
    if (sec::Keychain::setPassword(mixi::Client::keychainService(), QStringLiteral("login"), text))
        (void)client->restore();
    client->resetForTesting();
    client->setEndpoints([] {
        mixi::Endpoints e;
        e.redirectURI = QUrl(QStringLiteral("panorama-mixi://callback"));
        return e;
    }());
    return 0;
}
