#pragma once
// A loopback stand-in for the ad-mediation service: configuration (/getInfo.php), custom ads
// (/custom.php), their image (/img/banner.png), impression (/exmet.php) and click (/exclick.php)
// reports. It checks what it receives: the application key in the "X-Ad-Mediation-Key" header of
// every service request and nowhere else, the query keys each address needs.
#include "LoopbackHttpServer.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>

namespace fakes {

class AdMediationFake : public LoopbackHttpServer {
    Q_OBJECT
public:
    explicit AdMediationFake(const QByteArray& expectedKey, QObject* parent = nullptr);

    static QJsonObject network(const QString& nid, const QString& type, double weight);
    static QJsonObject config(const QJsonArray& networks, double refreshInterval = 0, bool adsOn = true);

    // Answers; by default one custom network "house" (weight 100, no refresh), a 320 x 50 ad
    // whose image is a 320 x 50 picture (blue left half, yellow right half).
    void setConfig(const QJsonObject& c) { m_config = ok(c); }
    void setConfigResponse(const HttpResponse& r) { m_config = r; }
    void setAd(const QJsonObject& ad) { m_ad = ok(ad); }
    void setAdResponse(const HttpResponse& r) { m_ad = r; }
    static QJsonObject defaultAd();
    void setImage(const QImage& image);
    void setImageResponse(const HttpResponse& r) { m_image = r; }
    static QImage defaultImage(const QSize& size = QSize(320, 50));

    // What went wrong in the client's requests (empty when all is well).
    QStringList violations() const;

private:
    static HttpResponse ok(const QJsonObject& o);
    QByteArray m_key;
    HttpResponse m_config, m_ad, m_image;
};

} // namespace fakes
