#pragma once
// The OAuth 1.0a request of every Kaixin call but the user check.
//
// The protocol fields go in the Authorization header, in the order realm, oauth_consumer_key,
// oauth_token, oauth_signature_method, oauth_signature, oauth_timestamp, oauth_nonce,
// oauth_version, then the extra parameters in ascending order of name. Kaixin also takes the
// call's own values as extra parameters (signed, and in the header, an empty one too), and a
// multipart post carries the protocol fields a second time, as text parts of its body: the
// timestamp and nonce are fixed when the request is made, so the body's signature is the header's.
//
// Every header value is percent-encoded (RFC 5849 3.5.1), the extra parameters' too, and the
// service decodes them before it checks the signature: a message with a line break, a quote or a
// comma stays inside its quoted value and the header stays one well-formed field.
//
// The multipart framing is Kaixin's own: "--" B CR LF first; text parts, then the file part
// (Content-Disposition ...; name="pic";filename="pic"); after the last part the delimiter line
// twice and no closing delimiter.
#include "clients/oauth/OAuthSigner.h"
#include "foundation/Multipart.h"

#include <optional>

class KXMutableURLRequest : public oauth::Request {
public:
    static constexpr const char* kBoundary = "3i2ndDfv2rTHiSisAbouNdArYfORhtTPEefj3q2f";

    struct File {
        QString name;
        QByteArray data;
        bool png = true; // image/png (a picture), else image/gif (raw data)
    };

    KXMutableURLRequest(const QUrl& url, const oauth::Consumer& consumer, const std::optional<oauth::Token>& token);

    // A multipart POST of `fields` (each also an extra OAuth parameter) and the file: the body holds
    // the fields, the seven protocol fields and the file last; Content-Type and body are set.
    void setMultipartPost(const oauth::Params& fields, const std::optional<File>& file);

    static fnd::MultipartBody::Framing framing();
    static QByteArray generatePostBody(const oauth::Params& fields, const std::optional<File>& file);
};
