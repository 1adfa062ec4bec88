/*
 * Builds Kaixin's HMAC-SHA1 signed requests and their multipart bodies. setMultipartPost registers
 * the fields for signing, then collects them with the protocol fields and lets generatePostBody
 * write them all, the file last.
 */
#include "KXMutableURLRequest.h"

KXMutableURLRequest::KXMutableURLRequest(const QUrl& url, const oauth::Consumer& consumer,
                                         const std::optional<oauth::Token>& token)
    : oauth::Request(url, consumer, token.value_or(oauth::Token{}))
{
    // Without a token an empty one is passed to the base, which is the case before login.
    setSignatureMethod(oauth::SignatureMethod::HmacSha1);
    setPlacement(Placement::AuthorizationHeader);
}

fnd::MultipartBody::Framing KXMutableURLRequest::framing()
{
    fnd::MultipartBody::Framing f;
    f.ending = fnd::MultipartBody::Ending::TwoDelimiters;
    f.filenameSeparator = ";";
    return f;
}

QByteArray KXMutableURLRequest::generatePostBody(const oauth::Params& fields, const std::optional<File>& file)
{
    fnd::MultipartBody body(kBoundary, framing());
    for (const auto& [name, value] : fields)
        body.addField(name, value);
    if (file)
        body.addFile(file->name, file->name,
                     {file->png ? QByteArrayLiteral("Content-Type: image/png") : QByteArrayLiteral("Content-Type: image/gif")},
                     file->data);
    return body.body();
}

void KXMutableURLRequest::setMultipartPost(const oauth::Params& fields, const std::optional<File>& file)
{
    setMethod("POST");
    for (const auto& [name, value] : fields)
        setExtraOAuthParameter(name, value, Value::KeepEmpty); // a present empty value is sent too
    oauth::Params all = fields;
    bool hasToken = false;
    // Read only after the fields were registered above, because the signature among these
    // parameters has to cover them.
    for (const auto& p : oauthParameters()) {
        if (!p.first.startsWith(QLatin1String("oauth_")))
            continue; // the extra parameters are the fields themselves
        hasToken = hasToken || p.first == QLatin1String("oauth_token");
        all.append(p);
    }
    // Before login the list may hold no oauth_token; an empty one is added so that the body still
    // names it.
    if (!hasToken)
        all.append({QStringLiteral("oauth_token"), QString()});
    setBody(generatePostBody(all, file), fnd::MultipartBody(kBoundary).contentType());
}
