#pragma once
// OAuth 1.0a (RFC 5849) request signing with HMAC-SHA1.
//
// The free functions are the signing core: RFC 3986 percent-encoding, parameter normalisation,
// the signature base string and the signature. `Request` is a request for a URL signed for a
// consumer and a token (or none); its protocol fields go, at the caller's choice, into an
// Authorization header, the query, the form body, or nowhere (the caller writes them itself, for
// example as the fields of a multipart body). The request is signed once, by prepare(), which the
// fetcher calls when it starts the request, so the signature covers whatever was added before.
//
// What is signed: the protocol fields (oauth_consumer_key, oauth_token when the token has a key,
// oauth_signature_method, oauth_timestamp, oauth_nonce, oauth_version), the extra protocol
// parameters (oauth_callback, oauth_verifier, ...), the parameters of the URL's query, and the
// parameters of the body when it is form-encoded (Content-Type application/x-www-form-urlencoded).
// A multipart or other body is not signed.
//
// Where the request classes of published OAuth consumers do otherwise, this signer keeps to
// RFC 5849: the query of a POST (or any method) is signed with the other parameters (3.4.1.3.1),
// and the extra protocol parameters are percent-encoded once, like every other parameter, in the
// base string and in the Authorization header, never twice. The services check signatures by
// RFC 5849, so this is kept on purpose.
//
// No credential, token secret or signature is ever logged here.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>

class QNetworkRequest;

namespace oauth {

// Decoded names and values, in the order given.
using Params = QList<QPair<QString, QString>>;

// RFC 3986 section 2.1 over UTF-8: every byte outside ALPHA / DIGIT / "-" / "." / "_" / "~" becomes
// "%" and two upper-case hex digits.
QByteArray percentEncode(const QString& text);
QByteArray percentEncode(const QByteArray& utf8);
// Reverses percentEncode; with `plusIsSpace` a "+" reads as a blank (form-encoded text).
QString percentDecode(const QByteArray& encoded, bool plusIsSpace = true);

// "&"-separated name=value pairs of a form-encoded text or query, decoded; a pair without "="
// gives an empty value, empty pairs are skipped.
Params parseFormEncoded(const QByteArray& text);
// The pairs written as a form-encoded text: names and values percent-encoded, joined with "&".
QByteArray formEncode(const Params& params);

// RFC 5849 section 3.4.1.2: lower-case scheme and host, the port only when it is not the scheme's
// default, the path ("/" when empty), no query and no fragment.
QByteArray baseStringUri(const QUrl& url);
// RFC 5849 section 3.4.1.3.2: names and values encoded, sorted by encoded name and then by
// encoded value, written name=value and joined with "&".
QByteArray normalizedParameters(const Params& params);
// RFC 5849 section 3.4.1.1: the upper-case method, the base string URI and the normalised
// parameters, each encoded, joined with "&".
QByteArray signatureBaseString(const QByteArray& method, const QUrl& url, const Params& params);
// RFC 5849 section 3.4.2: the encoded consumer secret, "&", the encoded token secret.
QByteArray signingKey(const QString& consumerSecret, const QString& tokenSecret);
// HMAC-SHA1 of the message under the key, raw 20 bytes.
QByteArray hmacSha1(const QByteArray& key, const QByteArray& message);
// The base64 HMAC-SHA1 signature of a base string.
QByteArray hmacSha1Signature(const QByteArray& baseString, const QString& consumerSecret,
                             const QString& tokenSecret);

struct Consumer {
    QString key;
    QString secret;
};

// A token record: key, secret and, when the service sent one, a session handle.
struct Token {
    QString key;
    QString secret;
    QString sessionHandle;

    bool hasKey() const { return !key.isEmpty(); }
    // From a form-encoded body: "oauth_token" gives the key, "oauth_token_secret" the secret,
    // "oauth_session_handle" the session handle; a missing field stays empty.
    static Token fromFormEncoded(const QByteArray& body);
};

enum class SignatureMethod { HmacSha1 };
QString signatureMethodName(SignatureMethod method);

class Request {
public:
    enum class Placement {
        AuthorizationHeader, // Authorization: OAuth realm="...", oauth_consumer_key="...", ...
        Query,               // appended to the URL's query
        FormBody,            // appended to the form-encoded body
        None,                // signed only; the caller places oauthParameters() itself
    };

    // An unsigned request: prepare() does nothing, the fetcher sends it as it is.
    explicit Request(const QUrl& url = {});
    // A request signed for `consumer` and `token` (a token without key: none). The realm is
    // written into the Authorization header only. The timestamp and the nonce are fixed here.
    Request(const QUrl& url, const Consumer& consumer, const Token& token = {}, const QString& realm = {});

    bool isSigned() const { return m_signed; }
    const Consumer& consumer() const { return m_consumer; }
    const Token& token() const { return m_token; }
    const QString& realm() const { return m_realm; }

    QUrl url() const { return m_url; }
    void setUrl(const QUrl& url) { m_url = url; }
    QByteArray method() const { return m_method; }
    void setMethod(const QByteArray& method) { m_method = method.toUpper(); }
    SignatureMethod signatureMethod() const { return m_signatureMethod; }
    void setSignatureMethod(SignatureMethod method) { m_signatureMethod = method; }
    Placement placement() const { return m_placement; }
    void setPlacement(Placement placement) { m_placement = placement; }

    // The request's own parameters: for GET, HEAD and DELETE they become the URL's query
    // (replacing it), for any other method a form-encoded body with its Content-Type. Set the
    // method first.
    void setParameters(const Params& params);
    // The parameters of the query and, when the body is form-encoded, of the body.
    Params parameters() const;

    void setHeader(const QByteArray& name, const QByteArray& value);
    QByteArray header(const QByteArray& name) const; // case-insensitive; empty when absent
    const QList<QPair<QByteArray, QByteArray>>& headers() const { return m_headers; }
    // The body and its Content-Type (Content-Length is written by the fetcher).
    void setBody(const QByteArray& body, const QByteArray& contentType);
    const QByteArray& body() const { return m_body; }

    // Extra protocol parameters (oauth_callback, oauth_verifier, ...): signed, and placed with the
    // protocol fields. A name that is empty is refused (answers false), and so is an empty value
    // unless `Value::KeepEmpty` says that the value is there and empty (a call's own parameter
    // sent this way, content=""): then it is signed and placed like any other.
    enum class Value { RefuseEmpty, KeepEmpty };
    bool setExtraOAuthParameter(const QString& name, const QString& value, Value empty = Value::RefuseEmpty);
    const Params& extraOAuthParameters() const { return m_extra; }

    QString timestamp() const { return m_timestamp; }
    void setTimestamp(const QString& timestamp) { m_timestamp = timestamp; }
    QString nonce() const { return m_nonce; }
    void setNonce(const QString& nonce) { m_nonce = nonce; }
    // oauth_version="1.0" is signed and sent unless turned off (the field is optional).
    bool includesVersion() const { return m_includesVersion; }
    void setIncludesVersion(bool include) { m_includesVersion = include; }
    // The fetcher's time-out in seconds (60 unless set).
    double timeout() const { return m_timeout; }
    void setTimeout(double seconds) { m_timeout = seconds; }

    // Everything that is signed, oauth_signature left out, in no particular order.
    Params signedParameters() const;
    QByteArray signatureBaseString() const;
    // Computes the signature of the request as it is now, without placing anything.
    QString computeSignature() const;

    // Signs and places the protocol fields (Placement). Runs once; later calls change nothing.
    void prepare();
    bool isPrepared() const { return m_prepared; }
    // After prepare(): the signature (base64, not encoded).
    QString signature() const { return m_signature; }
    // After prepare(): the protocol fields in the order the placements write them:
    // oauth_consumer_key, oauth_token (when the token has a key), oauth_signature_method,
    // oauth_signature, oauth_timestamp, oauth_nonce, oauth_version (unless turned off), then the extra parameters in
    // ascending order of name. Values are not encoded.
    Params oauthParameters() const;
    // The Authorization header value for the signature of the request (computed now when
    // prepare() has not run): the word OAuth, then realm and the fields of oauthParameters(), each
    // name="value" with the value percent-encoded, separated by ", ".
    QByteArray authorizationHeaderValue() const;

    // The request as the network layer sends it (after prepare()).
    QNetworkRequest networkRequest() const;

    // Tests: where timestamps (seconds since 1970) and nonces come from. Empty functions restore
    // the system clock and random nonces.
    static void setTimeSource(std::function<qint64()> source);
    static void setNonceSource(std::function<QString()> source);

private:
    QByteArray authorizationHeaderFor(const QString& signature) const;
    Params oauthParametersFor(const QString& signature) const;
    // The protocol fields, with oauth_signature only when a signature is given.
    Params protocolFields(const QString* signature) const;

    QUrl m_url;
    QByteArray m_method = "GET";
    bool m_signed = false;
    Consumer m_consumer;
    Token m_token;
    QString m_realm;
    SignatureMethod m_signatureMethod = SignatureMethod::HmacSha1;
    Placement m_placement = Placement::AuthorizationHeader;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    QByteArray m_body;
    Params m_extra;
    QString m_timestamp;
    QString m_nonce;
    QString m_signature;
    double m_timeout = 60.0;
    bool m_includesVersion = true;
    bool m_prepared = false;
};

} // namespace oauth
