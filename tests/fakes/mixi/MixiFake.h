#pragma once
// mixi on the loopback HTTPS server, and the installed mixi application that hands the user back.
//
//   POST /2/token   form: grant_type=authorization_code, client_id, client_secret, code, redirect_uri
//                   -> {"access_token","refresh_token","expires_in"}; a wrong client or a code it did
//                   not issue (or one used before) -> 400 {"error":"invalid_grant" | "invalid_client"}
//   POST /2/photo/mediaItems/@me/@self/@default[?title=]  "Authorization: Bearer <token>",
//                   Content-Type image/jpeg, the JPEG as the body -> 201 {"id","url"};
//                   a token it did not issue -> 401 {"error":"invalid_token"}; a body that is not
//                   a JPEG picture -> 400 {"error":"invalid_request"}
//   POST /2/apps/daily_report  bearer token, form client_id -> 200 {}
//
// The application (MixiApp) is what the app's URL opener reaches for "mixi-connect://": it checks
// the hand-over (client id, "code" response, scope, state, callback address) and, when the user
// agrees, issues a code and answers the callback address with it and the state.
#include "LoopbackHttpServer.h"

#include <QImage>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace fakes {

class MixiFake {
public:
    static constexpr const char* kTokenPath = "/2/token";
    static constexpr const char* kPhotoPath = "/2/photo/mediaItems/@me/@self/@default";
    static constexpr const char* kReportPath = "/2/apps/daily_report";

    MixiFake();
    bool start(); // over TLS
    QUrl apiBase() const;  // https://127.0.0.1:<port>/2
    QUrl tokenURL() const; // https://127.0.0.1:<port>/2/token

    QString clientId = QStringLiteral("test-mixi-client");
    QString clientSecret = QStringLiteral("s3cr+t/with=signs&more");
    QString redirectURI = QStringLiteral("panorama-mixi-test://mixi/authorized");

    // Issues a code the token path accepts once.
    QString issueCode();

    struct Photo {
        QString title;
        bool hasTitle = false;
        QImage image;
        QByteArray contentType;
        QByteArray authorization;
    };
    QList<Photo> photos;         // accepted posts
    QStringList faults;          // what it refused, and why
    QStringList issuedTokens;
    int reports = 0;
    // When set, the photo path answers this instead (after recording what it got).
    std::optional<HttpResponse> photoAnswer;

    LoopbackHttpServer server;

private:
    HttpResponse token(const HttpRequest& r);
    HttpResponse photo(const HttpRequest& r);
    HttpResponse report(const HttpRequest& r);
    bool bearerOk(const HttpRequest& r);
    QSet<QString> m_codes;
    int m_next = 0;
};

// The installed mixi application.
class MixiApp {
public:
    explicit MixiApp(MixiFake& service) : m_service(service) {}
    // The app's opener hands it every address; it takes "mixi-connect:" ones.
    bool open(const QUrl& url);
    QList<QUrl> opened;
    QStringList faults; // what was wrong with a hand-over
    // The address the application opens to come back: with a new code when the user agreed,
    // with error=access_denied otherwise; the state of the last hand-over either way.
    QUrl answer(bool agreed = true);

private:
    MixiFake& m_service;
};

} // namespace fakes
