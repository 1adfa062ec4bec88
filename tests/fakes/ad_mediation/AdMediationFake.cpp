/*
 * Answers an ad client with canned responses held in members, and judges the client afterwards
 * from the requests the base server recorded. The constructor fills the three answers and
 * registers handlers that read them at request time, so a setter called later changes the next
 * answer. violations() then walks the recorded requests and turns each departure from the expected
 * use of key, method and query into a line of text. A test starts the server, lets the client run
 * and reads violations() at the end.
 */
#include "AdMediationFake.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QPainter>

namespace fakes {

namespace {
// Lower case matters: violations() also looks this name up directly in the headers, which the
// server stores under lower-case names.
const QByteArray kKeyHeader = "x-ad-mediation-key";
// The image path is not listed, so a key sent with an image request counts as a violation.
const QStringList kKeyedPaths = {QStringLiteral("/getInfo.php"), QStringLiteral("/custom.php"),
                                 QStringLiteral("/exmet.php"), QStringLiteral("/exclick.php")};
} // namespace

AdMediationFake::AdMediationFake(const QByteArray& expectedKey, QObject* parent)
    : LoopbackHttpServer(parent), m_key(expectedKey)
{
    setConfig(config(QJsonArray{network(QStringLiteral("house"), QStringLiteral("custom"), 100)}));
    setAd(defaultAd());
    setImage(defaultImage());
    route(QStringLiteral("/getInfo.php"), [this](const HttpRequest&) { return m_config; });
    route(QStringLiteral("/custom.php"), [this](const HttpRequest&) { return m_ad; });
    route(QStringLiteral("/img/banner.png"), [this](const HttpRequest&) { return m_image; });
    route(QStringLiteral("/exmet.php"), [](const HttpRequest&) { return HttpResponse{200, "text/plain", "OK", {}, true}; });
    route(QStringLiteral("/exclick.php"), [](const HttpRequest&) { return HttpResponse{200, "text/plain", "OK", {}, true}; });
}

QJsonObject AdMediationFake::network(const QString& nid, const QString& type, double weight)
{
    return QJsonObject{{"nid", nid}, {"type", type}, {"weight", weight}};
}

QJsonObject AdMediationFake::config(const QJsonArray& networks, double refreshInterval, bool adsOn)
{
    return QJsonObject{{"adsOn", adsOn}, {"refreshInterval", refreshInterval}, {"networks", networks}};
}

QJsonObject AdMediationFake::defaultAd()
{
    return QJsonObject{{"adId", "a7"},         {"imageURL", "img/banner.png"},
                       {"width", 320},         {"height", 50},
                       {"clickURL", "https://ads.example.org/offer?id=a7"}, {"launch", "browser"}};
}

QImage AdMediationFake::defaultImage(const QSize& size)
{
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    // The image starts uninitialised, so the two rectangles must cover it all; the right one takes
    // an odd column, as a width of 321 gives 160 and 161.
    p.fillRect(QRect(0, 0, size.width() / 2, size.height()), QColor(0, 0, 255));
    p.fillRect(QRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height()), QColor(255, 255, 0));
    return img;
}

void AdMediationFake::setImage(const QImage& image)
{
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, "PNG");
    m_image = HttpResponse{200, "image/png", png, {}, true};
}

HttpResponse AdMediationFake::ok(const QJsonObject& o)
{
    return HttpResponse{200, "application/json", QJsonDocument(o).toJson(QJsonDocument::Compact), {}, true};
}

QStringList AdMediationFake::violations() const
{
    QStringList out = protocolFaults();
    auto need = [&out](const HttpRequest& r, const QStringList& keys) {
        for (const QString& k : keys)
            if (!r.query.hasQueryItem(k))
                out << QStringLiteral("%1 without the query key %2").arg(r.path, k);
    };
    for (const HttpRequest& r : requests()) {
        if (r.method != "GET")
            out << QStringLiteral("%1 with method %2").arg(r.path, QString::fromLatin1(r.method));
        const bool keyed = kKeyedPaths.contains(r.path);
        // A missing header reads as an empty value, so it fails here like a wrong key whenever a
        // key is expected.
        if (keyed && r.header(kKeyHeader) != m_key)
            out << QStringLiteral("%1 without the application key header").arg(r.path);
        if (!keyed && r.headers.contains(kKeyHeader))
            out << QStringLiteral("%1 was sent the application key").arg(r.path);
        // Every string contains the empty one, so an empty key must skip this test. The decoded
        // query is searched, so a percent-encoded key is found too.
        if (!m_key.isEmpty() && r.query.toString(QUrl::FullyDecoded).contains(QString::fromLatin1(m_key)))
            out << QStringLiteral("%1 carries the application key in its address").arg(r.path);
        if (r.path == QLatin1String("/getInfo.php"))
            need(r, {QStringLiteral("v"), QStringLiteral("orientation"), QStringLiteral("test")});
        else if (r.path == QLatin1String("/custom.php"))
            need(r, {QStringLiteral("nid"), QStringLiteral("orientation"), QStringLiteral("test")});
        else if (r.path == QLatin1String("/exmet.php") || r.path == QLatin1String("/exclick.php"))
            need(r, {QStringLiteral("nid"), QStringLiteral("type")});
    }
    return out;
}

} // namespace fakes
