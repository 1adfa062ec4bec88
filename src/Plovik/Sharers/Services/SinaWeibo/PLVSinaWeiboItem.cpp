#include "PLVSinaWeiboItem.h"

PLVSinaWeiboItem PLVSinaWeiboItem::status(const QString& status)
{
    PLVSinaWeiboItem item;
    item.setShareType(PLVItemShareTypeText);
    item.setStatus(status);
    return item;
}

PLVSinaWeiboItem PLVSinaWeiboItem::status(const QString& text, const QString& latitude, const QString& longitude)
{
    PLVSinaWeiboItem item = status(text);
    item.setLat(latitude);
    item.setLon(longitude);
    return item;
}

PLVSinaWeiboItem PLVSinaWeiboItem::image(const fnd::Image& picture)
{
    PLVSinaWeiboItem item;
    item.setShareType(PLVItemShareTypeImage);
    item.setImage(picture);
    return item;
}

PLVSinaWeiboItem PLVSinaWeiboItem::image(const fnd::Image& picture, const QString& status)
{
    PLVSinaWeiboItem item = image(picture);
    item.setStatus(status);
    return item;
}

PLVSinaWeiboItem PLVSinaWeiboItem::image(const fnd::Image& picture, const QString& status, const QString& latitude,
                                         const QString& longitude)
{
    PLVSinaWeiboItem item = image(picture, status);
    item.setLat(latitude);
    item.setLon(longitude);
    return item;
}

void PLVSinaWeiboItem::setStatus(const QString& status)
{
    setTitle(status);
    PLVItem::setText(status);
}

void PLVSinaWeiboItem::setLat(const QString& latitude)
{
    setCustomValue(latitude.isNull() ? QVariant() : QVariant(latitude), QStringLiteral("latitude"));
}

void PLVSinaWeiboItem::setLon(const QString& longitude)
{
    setCustomValue(longitude.isNull() ? QVariant() : QVariant(longitude), QStringLiteral("longitude"));
}
