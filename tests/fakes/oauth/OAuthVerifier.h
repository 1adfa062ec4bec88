#pragma once
// The fakes' own OAuth 1.0a (RFC 5849) check of a request they received, written apart from the
// app's signer: its own percent-encoding, base string and HMAC-SHA1, so a fault in the signer is
// not repeated here. It reads the protocol fields from the Authorization header, the query, a
// form-encoded body or the fields of a multipart body, rebuilds the signature base string from
// what arrived, and tells why a signature does not hold.
#include "LoopbackHttpServer.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

namespace fakes {

enum class OAuthPlace { None = 0, Header = 1, Query = 2, FormBody = 4, Multipart = 8 };
using OAuthPlaces = int; // OR of OAuthPlace values
constexpr OAuthPlaces kAnyOAuthPlace = 1 | 2 | 4 | 8;
QString oauthPlaceName(OAuthPlace place);

struct OAuthCheck {
    bool ok = false;
    QString reason; // why the request was refused; empty when it holds
    OAuthPlace place = OAuthPlace::None;
    QString consumerKey;
    QString token; // empty when the request carries none
    QString signature;
    QString timestamp;
    QString nonce;
    QByteArray baseString; // as this verifier built it
    // Every parameter that counts for the signature (protocol fields included), decoded.
    QList<QPair<QString, QString>> params;

    // The first value of that parameter, or a null string.
    QString value(const QString& name) const;
    bool has(const QString& name) const;
};

class OAuthVerifier {
public:
    void addConsumer(const QString& key, const QString& secret) { m_consumers.insert(key, secret); }
    void addToken(const QString& key, const QString& secret) { m_tokens.insert(key, secret); }
    void removeToken(const QString& key) { m_tokens.remove(key); }
    // A nonce is accepted once per consumer, token and timestamp (on unless turned off).
    void setRefuseReusedNonces(bool refuse) { m_refuseReused = refuse; }

    // Checks `request`, addressed as `scheme`://<its Host header><its path>. `accepted` says where
    // this service reads the protocol fields; fields anywhere else refuse the request. A request
    // that carries the same fields in its Authorization header and its multipart body is read
    // from the header.
    OAuthCheck check(const HttpRequest& request, OAuthPlaces accepted = kAnyOAuthPlace,
                     const QString& scheme = QStringLiteral("http"));

    // Checks an Authorization header value as if it came with a `method` request for `url` (its
    // query included): the credentials a client hands over for another service to check, as in
    // OAuth Echo (X-Verify-Credentials-Authorization for X-Auth-Service-Provider).
    OAuthCheck checkAuthorization(const QByteArray& method, const QUrl& url, const QByteArray& authorization);

    // The parts of the check, open to the verifier's own tests.
    static std::string encode(const std::string& bytes);
    static std::string decode(const std::string& encoded, bool plusIsSpace);
    static QByteArray baseStringOf(const QByteArray& method, const QString& scheme, const QByteArray& hostHeader,
                                   const QString& path, const QList<QPair<QString, QString>>& params);
    static QByteArray hmacSha1(const QByteArray& key, const QByteArray& message);
    static QString signatureOf(const QByteArray& baseString, const QString& consumerSecret, const QString& tokenSecret);

private:
    QHash<QString, QString> m_consumers;
    QHash<QString, QString> m_tokens;
    QSet<QString> m_seenNonces;
    bool m_refuseReused = true;
};

} // namespace fakes
