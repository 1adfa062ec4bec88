#pragma once
// An item made for the Sina Weibo sharer: a status text, optionally a picture and the place it was
// taken (latitude and longitude as texts).
//
// The status is the item's title; text and URL are views of the same field (reading text gives the
// title, reading URL an address made of the title's text; setting either sets the title). Because
// the sharer holds the item as a plain PLVItem, setting the status also writes the item's text, so
// a text post sends the status. The coordinates are the custom values "latitude" and "longitude",
// which a picture post sends as its "lat" and "long" parts.
#include "PLVItem.h"

class PLVSinaWeiboItem : public PLVItem {
public:
    PLVSinaWeiboItem() = default;
    using PLVItem::image; // the picture, beside the factories

    // A text item (share type 2) with the status.
    static PLVSinaWeiboItem status(const QString& status);
    static PLVSinaWeiboItem status(const QString& status, const QString& latitude, const QString& longitude);
    // A picture item (share type 3), with its status and place when given.
    static PLVSinaWeiboItem image(const fnd::Image& image);
    static PLVSinaWeiboItem image(const fnd::Image& image, const QString& status);
    static PLVSinaWeiboItem image(const fnd::Image& image, const QString& status, const QString& latitude,
                                  const QString& longitude);

    QString status() const { return title(); }
    void setStatus(const QString& status);
    QString lat() const { return customValueForKey(QStringLiteral("latitude")).toString(); }
    void setLat(const QString& latitude);
    QString lon() const { return customValueForKey(QStringLiteral("longitude")).toString(); }
    void setLon(const QString& longitude);

    // The title under the names text and URL.
    QString text() const { return title(); }
    void setText(const QString& text) { setStatus(text); }
    QUrl URL() const { return QUrl(title()); }
    void setURL(const QUrl& url) { setStatus(url.toString(QUrl::FullyEncoded)); }
};
