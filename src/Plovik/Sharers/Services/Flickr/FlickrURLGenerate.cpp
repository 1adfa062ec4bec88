/*
 * Collects the parameters of one Flickr call and writes them out with their signature, as a query
 * string or as multipart fields. The sorted map drives both the signing and the output, so the two
 * cannot disagree on order or content. The signature is worked out afresh at each request for it,
 * so parameters and secret may change until the output is taken.
 */
#include "FlickrURLGenerate.h"

#include "PLVStringMD5.h"

FlickrURLGenerate::FlickrURLGenerate(const QString& method, const QString& apiKey, const QString& secret,
                                     const QString& token, int requestType, int resultType)
    : m_secret(secret), m_requestType(requestType)
{
    if (!method.isEmpty())
        setParameterName(QStringLiteral("method"), method);
    setParameterName(QStringLiteral("api_key"), apiKey);
    if (!token.isEmpty())
        setParameterName(QStringLiteral("auth_token"), token);
    if (resultType == Json) {
        setParameterName(QStringLiteral("format"), QStringLiteral("json"));
        setParameterName(QStringLiteral("nojsoncallback"), QStringLiteral("1"));
    }
}

void FlickrURLGenerate::setParameterName(const QString& name, const QString& value)
{
    // Only null strings are dropped; an empty but non-null value is kept and signed.
    if (name.isNull() || value.isNull())
        return;
    m_pMap[name.toUtf8()] = value.toUtf8();
}

QString FlickrURLGenerate::signatureInput() const
{
    // With secret "s", api_key "k" and method "m" the text is "sapi_keykmethodm": the map puts
    // api_key before method, whatever the order of the calls that set them.
    QByteArray input = m_secret.toUtf8();
    for (const auto& [name, value] : m_pMap)
        input += name + value;
    return QString::fromUtf8(input);
}

QString FlickrURLGenerate::signature() const { return MD5String(signatureInput()); }

QString FlickrURLGenerate::getStringWithBoundary(const QString& boundary) const
{
    if (m_requestType == QueryString) {
        QByteArray out;
        for (const auto& [name, value] : m_pMap)
            out += name + '=' + value + '&';
        // Appended outside the map, so that the signature does not become part of its own input.
        out += "api_sig=" + signature().toLatin1();
        return QString::fromUtf8(out);
    }
    if (m_requestType == MultipartParts) {
        const QByteArray b = boundary.toUtf8();
        QByteArray out;
        auto part = [&](const QByteArray& name, const QByteArray& value) {
            out += "--" + b + "\r\nContent-disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
        };
        for (const auto& [name, value] : m_pMap)
            part(name, value);
        part("api_sig", signature().toLatin1());
        return QString::fromUtf8(out);
    }
    return QString();
}

fnd::MultipartBody::Framing FlickrURLGenerate::multipartFraming()
{
    fnd::MultipartBody::Framing f;
    f.dispositionWord = "Content-disposition";
    f.filenameSeparator = "; ";
    f.ending = fnd::MultipartBody::Ending::Close;
    return f;
}

void FlickrURLGenerate::addFieldsTo(fnd::MultipartBody& body) const
{
    // The values go in as the same UTF-8 bytes that signatureInput() covers; re-encoding them here
    // would break the signature.
    for (const auto& [name, value] : m_pMap)
        body.addField(QString::fromUtf8(name), value);
    body.addField(QStringLiteral("api_sig"), signature().toLatin1());
}
