/*
 * Builds a place-search address from the querier's parameters, sends it and turns the JSON answer
 * into a call to the delegate. Both query methods refill the shared parameter map with
 * loadParameters, overwrite what differs and call query(), which replaces the request in flight.
 * The completion, queryFinish, ignores a replaced request, has readAnswer parse the body and
 * reports places, no match or an error. The key must be set before querying, because it is copied
 * into the parameters at that point.
 */
#include "PLVLocGoogle.h"

#include "PLV.h"
#include "ui/ViewController.h"
#include "PLVRequest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const PLVServiceSettings::Table& settingsTable()
{
    // PLVServiceSettings keeps only a pointer to its table, so the table must outlive the settings
    // objects made from it; a static one does.
    static const PLVServiceSettings::Table table = {
        {QStringLiteral("Host"), QStringLiteral("maps.googleapis.com")},
    };
    return table;
}

QString problemText()
{
    return PLVLocalizedString(QStringLiteral("There was a problem querying your position."));
}

} // namespace

PLVLocGoogle::PLVLocGoogle(QObject* parent) : PLVLocQuerier(parent) {}

PLVServiceSettings PLVLocGoogle::settings()
{
    return PLVServiceSettings(QStringLiteral("PLVLocGoogle"), settingsTable());
}

QUrl PLVLocGoogle::serviceURL()
{
    // Only the host (with an optional port) is configurable: the key never leaves over plain HTTP.
    return QUrl(QStringLiteral("https://%1/maps/api/place/search/json").arg(settings().value(QStringLiteral("Host"))));
}

QString PLVLocGoogle::placeTypes()
{
    static const char* const types[] = {
        "airport", "amusement_park", "aquarium", "art_gallery", "bakery", "bar", "beauty_salon",
        "bicycle_store", "book_store", "bus_station", "cafe", "city_hall", "clothing_store",
        "convenience_store", "courthouse", "department_store", "food", "hair_care", "hardware_store",
        "health", "home_goods_store", "library", "movie_rental", "movie_theater", "moving_company",
        "museum", "night_club", "painter", "park", "pet_store", "restaurant", "rv_park", "school",
        "shoe_store", "shopping_mall", "spa", "stadium", "storage", "store", "subway_station",
        "university", "zoo",
    };
    QStringList out;
    for (const char* t : types)
        out << QString::fromLatin1(t);
    return out.join(QLatin1Char('|'));
}

void PLVLocGoogle::loadParameters()
{
    setQueryParameterName(QStringLiteral("location"), QStringLiteral("0,0"));
    setQueryParameterName(QStringLiteral("radius"), QStringLiteral("50000000"));
    setQueryParameterName(QStringLiteral("sensor"), QStringLiteral("false"));
    // A null value would remove the name from the map, so an unset key is sent as an empty one.
    setQueryParameterName(QStringLiteral("key"), m_key.isNull() ? QStringLiteral("") : m_key);
    setQueryParameterName(QStringLiteral("types"), placeTypes());
}

void PLVLocGoogle::queryByLocation(const PLVLocCoordinate& location)
{
    loadParameters();
    // loadParameters does not touch "name", so a keyword left by an earlier queryByKeyword is
    // removed here by the null value.
    setQueryParameterName(QStringLiteral("name"), QString());
    // Six decimals are written: 52.52 and 13.405 become "52.520000,13.405000".
    setQueryParameterName(QStringLiteral("location"),
                          QString::asprintf("%f,%f", location.latitude, location.longitude));
    setQueryParameterName(QStringLiteral("radius"),
                          hasRadius() ? QString::asprintf("%f", double(radius())) : QStringLiteral("500"));
    query();
}

// The search goes by name: location and radius stay at the fixed values and the querier's own
// radius() is not consulted. A null keyword becomes an empty one, as null would drop the
// parameter.
void PLVLocGoogle::queryByKeyword(const QString& keyword)
{
    loadParameters();
    setQueryParameterName(QStringLiteral("location"), QStringLiteral("0,0"));
    setQueryParameterName(QStringLiteral("radius"), QStringLiteral("50000000"));
    setQueryParameterName(QStringLiteral("name"), keyword.isNull() ? QStringLiteral("") : keyword);
    query();
}

void PLVLocGoogle::query()
{
    QStringList pairs;
    for (auto it = m_parameters.cbegin(); it != m_parameters.cend(); ++it)
        pairs << PLVEncode(it.key()) + QLatin1Char('=') + PLVEncode(it.value());
    QUrl url = serviceURL();
    url.setQuery(pairs.join(QLatin1Char('&')), QUrl::StrictMode);

    // The query before this one is cancelled first, so no answer of it can reach the delegate.
    setRequest(nullptr);
    // The delegate hears of the start before the new request exists, so request() is null during
    // this call.
    if (auto* d = delegate())
        d->locQuerierStartedQuerying(this);
    setRequest(std::make_unique<PLVRequest>(url, QString(), this, [this](PLVRequest* r) { queryFinish(r); },
                                            QStringLiteral("GET"), true));
}

void PLVLocGoogle::failWithText(const QString& text)
{
    if (auto* d = delegate())
        // The text is an argument, never a format: a status such as "%@ %d" arrives as sent.
        d->locQuerierQueryDidFaildeWithError(this, PLV::error(QStringLiteral("%@"), {text}));
}

void PLVLocGoogle::queryFinish(PLVRequest* finished)
{
    if (finished != request())
        return; // an answer of a query that was replaced
    // The finished request goes once its completion has returned; a delegate may query again.
    std::unique_ptr<PLVRequest> done = takeRequest();
    // The request is still running its own completion, so deleting it at once would destroy the
    // object under its caller. Deferred deletion also keeps it readable for the lines below, while
    // request() is already empty for a delegate that starts a new query.
    done.release()->deleteLater();

    if (!finished->success()) {
        failWithText(problemText());
        return;
    }
    const Answer answer = readAnswer(finished->data());
    if (answer.status.isEmpty()) {
        failWithText(problemText());
        return;
    }
    // No match is reported as nullopt, whereas an "OK" with an empty "results" array reaches the
    // delegate as an empty list.
    if (answer.status == QLatin1String("ZERO_RESULTS")) {
        if (auto* d = delegate())
            d->locQuerierFinishedQueryingWithResults(this, std::nullopt);
        return;
    }
    if (answer.status != QLatin1String("OK")) {
        failWithText(answer.status);
        return;
    }
    if (auto* d = delegate())
        d->locQuerierFinishedQueryingWithResults(this, answer.places);
}

PLVLocGoogle::Answer PLVLocGoogle::readAnswer(const QByteArray& data)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &parseError);
    const QJsonObject answer = doc.object();
    Answer read;
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return read;
    read.status = answer.value(QLatin1String("status")).toString();
    if (read.status != QLatin1String("OK"))
        return read;
    QList<PLVLocItem>& items = read.places;
    const QJsonArray results = answer.value(QLatin1String("results")).toArray();
    for (const QJsonValue& v : results) {
        // An entry that is not an object reads as an empty one and is still added, so the number
        // equals the index in "results": the third entry gets 2.
        const QJsonObject place = v.toObject();
        PLVLocItem item;
        item.no = quint64(items.size());
        item.name = place.value(QLatin1String("name")).toString();
        item.address = place.value(QLatin1String("vicinity")).toString();
        const QJsonObject location = place.value(QLatin1String("geometry")).toObject().value(QLatin1String("location")).toObject();
        // The service's coordinates are kept at single precision.
        item.location.latitude = double(float(location.value(QLatin1String("lat")).toDouble()));
        // A longitude of 13.4 is kept as about 13.39999962.
        item.location.longitude = double(float(location.value(QLatin1String("lng")).toDouble()));
        item.iconURL = place.value(QLatin1String("icon")).toString();
        items << item;
    }
    return read;
}
