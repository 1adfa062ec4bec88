#include "PLVPictureSize.h"

namespace PLVPictureSize {

const QList<double>& qualities()
{
    static const QList<double> q{0.5, 0.4, 0.3, 0.2, 0.1};
    return q;
}

QByteArray encode(qint64 limit, const std::function<QByteArray(double quality)>& encoder, QList<double>* tried)
{
    QByteArray data;
    for (double quality : qualities()) {
        if (tried)
            tried->append(quality);
        data = encoder(quality);
        if (data.size() <= limit)
            break;
    }
    return data;
}

QByteArray jpegData(const fnd::Image& image, qint64 limit, QList<double>* tried)
{
    if (image.isNull())
        return {};
    return encode(limit, [&image](double quality) { return image.jpegData(quality); }, tried);
}

} // namespace PLVPictureSize
