/*
 * Answers place searches from a list the test fills in. Requests to the search path go from the
 * server to answer(), which tests key, location and sensor in turn and then builds the body from
 * places. The public fields are read at each request, so a change applies from the next one on.
 */
#include "PlacesFake.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace fakes {

PlacesFake::PlacesFake()
{
    // The handler holds this, so the object has to stay at its address while the server runs.
    server.route(QString::fromLatin1(kSearchPath), [this](const HttpRequest& r) { return answer(r); });
}

bool PlacesFake::start() { return server.listenTls(); }

QString PlacesFake::host() const { return QStringLiteral("127.0.0.1:%1").arg(server.port()); }

QList<QUrlQuery> PlacesFake::queries() const
{
    QList<QUrlQuery> out;
    for (const HttpRequest& r : requests())
        out << r.query;
    return out;
}

// Errors travel in the body too: the HTTP status is 200 in each case.
HttpResponse PlacesFake::status(const QString& status)
{
    QJsonObject o;
    o.insert(QLatin1String("status"), status);
    o.insert(QLatin1String("results"), QJsonArray());
    return scripted::json(200, QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QByteArray PlacesFake::resultsBody(const QList<Place>& places)
{
    QJsonArray results;
    for (const Place& p : places) {
        QJsonObject location{{QLatin1String("lat"), p.lat}, {QLatin1String("lng"), p.lng}};
        results.append(QJsonObject{{QLatin1String("name"), p.name},
                                   {QLatin1String("vicinity"), p.vicinity},
                                   {QLatin1String("icon"), p.icon},
                                   {QLatin1String("geometry"), QJsonObject{{QLatin1String("location"), location}}}});
    }
    QJsonObject o{{QLatin1String("status"), QStringLiteral("OK")}, {QLatin1String("results"), results}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

HttpResponse PlacesFake::answer(const HttpRequest& r)
{
    // Replaces all the tests below, the key's included.
    if (override)
        return override(r);
    if (r.method != "GET")
        return status(QStringLiteral("INVALID_REQUEST"));
    // Tested before the location, so a request wrong in both gets REQUEST_DENIED.
    if (r.query.queryItemValue(QStringLiteral("key"), QUrl::FullyDecoded) != key)
        return status(QStringLiteral("REQUEST_DENIED"));
    const QStringList location = r.query.queryItemValue(QStringLiteral("location"), QUrl::FullyDecoded).split(QLatin1Char(','));
    bool latOk = false;
    bool lngOk = false;
    // "1.5,2" passes; "1.5" or "1,2,3" leaves both flags false.
    if (location.size() == 2) {
        location[0].toDouble(&latOk);
        location[1].toDouble(&lngOk);
    }
    // Any sensor value will do, even an empty one.
    if (!latOk || !lngOk || !r.query.hasQueryItem(QStringLiteral("sensor")))
        return status(QStringLiteral("INVALID_REQUEST"));
    if (places.isEmpty())
        return status(QStringLiteral("ZERO_RESULTS"));
    return scripted::json(200, resultsBody(places));
}

} // namespace fakes
