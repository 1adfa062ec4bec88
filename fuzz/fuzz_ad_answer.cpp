// The ad-mediation service's custom-ad answer, resolved against the custom-ad address.
#include "FuzzSupport.h"
#include "clients/AdMediation.h"

#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QUrl base(QStringLiteral("https://ads.example/custom.php?nid=n1"));
    QString error;
    const auto ad = clients::AdMediationAd::fromJson(fuzzsupport::bytes(data, size), base, &error);
    if (ad && !ad->imageURL.isEmpty() && ad->imageURL.scheme() != QLatin1String("http") &&
        ad->imageURL.scheme() != QLatin1String("https"))
        __builtin_trap(); // an ad image is only ever fetched over http(s)
    return 0;
}
