#pragma once
// The thing a sharer shares: a URL, a text, an image or a file, with a title, tags and free-form
// custom values of particular services.
//
// A value type. Copying an item (copy constructor, assignment or copy()) takes the texts and the
// custom dictionary as copies of their own and shares the image and the data with the source
// (QImage and QByteArray are implicitly shared, so both items answer the same pixels and bytes
// until one of them is given new ones). The share service gives each sharer its own copy.
//
// A text "is set" when it is not null (QString()); an empty text counts as set.
// Main thread only, like every object of the sharing framework.
#include "foundation/Image.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <optional>

enum PLVItemShareType : qint32 {
    PLVItemShareTypeNone = 0,   // nothing; fails validation everywhere
    PLVItemShareTypeURL = 1,    // URL, optional title
    PLVItemShareTypeText = 2,   // text
    PLVItemShareTypeImage = 3,  // image or imagePath, and title
    PLVItemShareTypeFile = 4,   // data, filename, mimeType, title
};

class PLVItem {
public:
    PLVItem() = default;

    // Factories. The one-argument forms pass no title.
    static PLVItem URL(const QUrl& url, const QString& title = QString());
    static PLVItem text(const QString& text);
    static PLVItem image(const fnd::Image& image, const QString& title = QString());
    static PLVItem imagePath(const QString& path, const QString& title);
    static PLVItem file(const QByteArray& data, const QString& filename, const QString& mimeType,
                        const QString& title);

    PLVItem copy() const { return *this; }

    qint32 shareType() const { return m_shareType; }
    void setShareType(qint32 t) { m_shareType = t; }
    QUrl URL() const { return m_URL; }
    void setURL(const QUrl& u) { m_URL = u; }
    fnd::Image image() const { return m_image; }
    void setImage(const fnd::Image& i) { m_image = i; }
    QString title() const { return m_title; }
    void setTitle(const QString& t) { m_title = t; }
    QString text() const { return m_text; }
    void setText(const QString& t) { m_text = t; }
    QString tags() const { return m_tags; }
    void setTags(const QString& t) { m_tags = t; }
    QByteArray data() const { return m_data; }
    void setData(const QByteArray& d) { m_data = d; }
    QString mimeType() const { return m_mimeType; }
    void setMimeType(const QString& t) { m_mimeType = t; }
    QString filename() const { return m_filename; }
    void setFilename(const QString& f) { m_filename = f; }
    QString imagePath() const { return m_imagePath; }
    void setImagePath(const QString& p) { m_imagePath = p; }

    // The custom dictionary; nullopt until a custom value was first set (or one came with the
    // dictionary form).
    const std::optional<QVariantMap>& custom() const { return m_custom; }
    void setCustom(const std::optional<QVariantMap>& c) { m_custom = c; }
    // Makes the custom dictionary when missing; an invalid (null) value removes the key.
    void setCustomValue(const QVariant& value, const QString& key);
    QVariant customValueForKey(const QString& key) const;
    // True exactly when the custom value of the key is the string "1" (what a form switch stores).
    bool customBoolForSwitchKey(const QString& key) const;

    // The form kept in property lists (the offline queue): "shareType" always, "custom" when it
    // exists, "URL" (absolute, percent escapes decoded as UTF-8), "title", "text" and "tags" when set.
    // Image, data, file name, media type and image path are not part of it.
    QVariantMap dictionaryRepresentation() const;
    static PLVItem itemFromDictionary(const QVariantMap& dictionary);

private:
    qint32 m_shareType = PLVItemShareTypeNone;
    QUrl m_URL;
    fnd::Image m_image;
    QString m_title;
    QString m_text;
    QString m_tags;
    QByteArray m_data;
    QString m_mimeType;
    QString m_filename;
    QString m_imagePath;
    std::optional<QVariantMap> m_custom;
};
