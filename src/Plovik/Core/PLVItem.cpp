/*
 * Builds share items of each kind and converts them to and from a dictionary. The factories set
 * the share type together with the fields that belong to it and leave the others at their
 * defaults. The dictionary holds the type, custom values, URL, title, text and tags, but no image,
 * image path, file data, file name or MIME type, so whoever stores it must keep those separately.
 */
#include "PLVItem.h"

PLVItem PLVItem::URL(const QUrl& url, const QString& title)
{
    PLVItem i;
    i.m_shareType = PLVItemShareTypeURL;
    i.m_URL = url;
    i.m_title = title;
    return i;
}

PLVItem PLVItem::text(const QString& text)
{
    PLVItem i;
    i.m_shareType = PLVItemShareTypeText;
    i.m_text = text;
    return i;
}

PLVItem PLVItem::image(const fnd::Image& image, const QString& title)
{
    PLVItem i;
    i.m_shareType = PLVItemShareTypeImage;
    i.m_image = image;
    i.m_title = title;
    return i;
}

PLVItem PLVItem::imagePath(const QString& path, const QString& title)
{
    // Only the path is kept: the file is not opened here, so a missing or unreadable one goes
    // unnoticed at this point, and m_image stays unset.
    PLVItem i;
    i.m_shareType = PLVItemShareTypeImage;
    i.m_imagePath = path;
    i.m_title = title;
    return i;
}

PLVItem PLVItem::file(const QByteArray& data, const QString& filename, const QString& mimeType,
                      const QString& title)
{
    PLVItem i;
    i.m_shareType = PLVItemShareTypeFile;
    i.m_data = data;
    i.m_filename = filename;
    i.m_mimeType = mimeType;
    i.m_title = title;
    return i;
}

void PLVItem::setCustomValue(const QVariant& value, const QString& key)
{
    // The map is made even when the call only removes a key, so afterwards the dictionary form
    // contains a "custom" entry, possibly empty.
    if (!m_custom)
        m_custom = QVariantMap();
    if (!value.isValid() || value.isNull())
        m_custom->remove(key);
    else
        m_custom->insert(key, value);
}

QVariant PLVItem::customValueForKey(const QString& key) const
{
    return m_custom ? m_custom->value(key) : QVariant();
}

bool PLVItem::customBoolForSwitchKey(const QString& key) const
{
    const QVariant v = customValueForKey(key);
    // Only the text "1" counts as on; a boolean true, the number 1 or the text "true" reads as
    // off.
    return v.typeId() == QMetaType::QString && v.toString() == QLatin1String("1");
}

QVariantMap PLVItem::dictionaryRepresentation() const
{
    QVariantMap d;
    d.insert(QStringLiteral("shareType"), m_shareType);
    if (m_custom)
        d.insert(QStringLiteral("custom"), *m_custom);
    if (!m_URL.isEmpty())
        d.insert(QStringLiteral("URL"), QUrl::fromPercentEncoding(m_URL.toEncoded()));
    // The test is for null, not for empty: a title set to "" is written, while one never set
    // leaves no key and reads back as null.
    if (!m_title.isNull())
        d.insert(QStringLiteral("title"), m_title);
    if (!m_text.isNull())
        d.insert(QStringLiteral("text"), m_text);
    if (!m_tags.isNull())
        d.insert(QStringLiteral("tags"), m_tags);
    return d;
}

PLVItem PLVItem::itemFromDictionary(const QVariantMap& d)
{
    PLVItem i;
    // A missing or non-numeric type becomes 0; a number is taken as it is, without a check against
    // the known types.
    i.m_shareType = static_cast<qint32>(d.value(QStringLiteral("shareType"), 0).toInt());
    auto text = [&d](const char* key) {
        // A value of another type is ignored, not converted: the number 5 under "title" leaves the
        // title null.
        const QVariant v = d.value(QLatin1String(key));
        return v.typeId() == QMetaType::QString ? v.toString() : QString();
    };
    const QString url = text("URL");
    if (!url.isNull())
        i.m_URL = QUrl(url);
    i.m_title = text("title");
    i.m_text = text("text");
    i.m_tags = text("tags");
    const QVariant custom = d.value(QStringLiteral("custom"));
    if (custom.typeId() == QMetaType::QVariantMap)
        i.m_custom = custom.toMap();
    return i;
}
