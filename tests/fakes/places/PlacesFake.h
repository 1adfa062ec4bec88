#pragma once
// A place-search service on the loopback HTTPS server (the tests' own certificate authority).
//
//   GET /maps/api/place/search/json   location=lat,lng  radius  sensor  key  types  [name]
//       -> {"status":"OK","results":[{"name","vicinity","icon","geometry":{"location":{"lat","lng"}}}]}
//
// Like the real service it refuses a request without its key ({"status":"REQUEST_DENIED"}) and a
// request whose location is not two numbers or whose sensor is missing ({"status":"INVALID_REQUEST"});
// otherwise it answers the places it was given, or {"status":"ZERO_RESULTS"} when it has none.
// Every request is recorded; a test can make the next answers something else.
#include "LoopbackHttpServer.h"

#include <QJsonArray>
#include <QList>
#include <QUrlQuery>
#include <functional>

namespace fakes {

struct Place {
    QString name;
    QString vicinity;
    double lat = 0;
    double lng = 0;
    QString icon;
};

class PlacesFake {
public:
    static constexpr const char* kSearchPath = "/maps/api/place/search/json";

    PlacesFake();
    // Listens over TLS; the host setting is then host().
    bool start();
    // "127.0.0.1:<port>"
    QString host() const;

    QString key = QStringLiteral("test-places-key");
    QList<Place> places;
    // When set, answers every request in place of the service (after it was recorded).
    std::function<HttpResponse(const HttpRequest&)> override;

    // What arrived, in order.
    QList<QUrlQuery> queries() const;
    QList<HttpRequest> requests() const { return server.requestsTo(QString::fromLatin1(kSearchPath)); }
    // Plain answers of the service.
    static HttpResponse status(const QString& status);
    static QByteArray resultsBody(const QList<Place>& places);

    LoopbackHttpServer server;

private:
    HttpResponse answer(const HttpRequest& r);
};

} // namespace fakes
