#pragma once
// A request to Tencent Weibo's open platform: signed like the signer's own requests, but the OAuth
// fields travel as ordinary parameters, never in an Authorization header: in the query of a GET,
// appended to the form body of a POST, or, for a multipart upload (bUpload), nowhere: the caller
// writes each of oauthParameters() as a field of its own after prepare(). The nonce and timestamp
// follow the service's rules and are fixed when the request is made.
//
//     QQMutableURLRequest r(url, consumer, token, oauth::SignatureMethod::HmacSha1, "POST");
//     r.setParameters({{"content", text}, {"format", "json"}, {"clientip", "127.0.0.1"}});
//     r.prepare();   // signs the parameters with the OAuth fields and appends the fields to the body
#include "clients/oauth/OAuthSigner.h"

#include <optional>

class QQMutableURLRequest : public oauth::Request {
public:
    QQMutableURLRequest(const QUrl& url, const oauth::Consumer& consumer, const std::optional<oauth::Token>& token,
                        oauth::SignatureMethod signatureMethod, const QByteArray& method = "GET");

    // Where prepare() puts the OAuth fields follows the method and the upload flag.
    void setMethod(const QByteArray& method);
    bool bUpload() const { return m_bUpload; }
    void setBUpload(bool upload);

    QString theTimestamp() const { return timestamp(); }
    QString theNonce() const { return nonce(); }
    // After prepare().
    QString theSignature() const { return signature(); }

    // The service's nonce of a 32-bit random number r: (r mod 9876599) + 123400, in decimal, so
    // between 123400 and 9999998.
    static QString nonceFor(quint32 r);
    // Seconds since 1970 cut toward zero to a signed 32-bit number, in decimal.
    static QString timestampFor(qint64 secondsSince1970);

private:
    void place();
    bool m_bUpload = false;
};
