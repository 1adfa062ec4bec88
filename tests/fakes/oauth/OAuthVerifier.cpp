/*
 * Verifies a signed request by rebuilding the text the client should have signed and comparing the
 * two signatures. check() splits header, query and body into decoded name/value pairs, settles on
 * one place as the source of the protocol fields, gathers the parameters that count and passes
 * them through baseStringOf() and signatureOf(). checkAuthorization() wraps a bare header value in
 * a request and takes the same path. Consumers and tokens have to be registered before a check
 * that names them. Both entry points share the set of seen nonces, which grows when a request
 * passes, so by default checking one request twice gives two different results.
 */
#include "OAuthVerifier.h"

#include "MultipartReader.h"

#include <QCryptographicHash>
#include <QStringList>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>
#include <string>

namespace fakes {

namespace {

using Pairs = QList<QPair<QString, QString>>;

std::string toStd(const QString& s)
{
    const QByteArray u = s.toUtf8();
    return std::string(u.constData(), static_cast<size_t>(u.size()));
}

// "a=1&b=2" read as an application/x-www-form-urlencoded text.
Pairs splitForm(const std::string& text)
{
    Pairs out;
    size_t start = 0;
    // The bound is <= so that the final pair is handled and the loop still ends: for "a=1&b=2" (7
    // bytes) start goes 0, 4, 8. An empty text makes one pass with an empty pair, which is
    // skipped.
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string pair = text.substr(start, end - start);
        if (!pair.empty()) {
            // Splitting comes before decoding, so an encoded %26 or %3D stays inside its value.
            // Only the first '=' divides: "a=b=c" gives a with "b=c", and a bare "a" gets an empty
            // value.
            const size_t eq = pair.find('=');
            const std::string name = eq == std::string::npos ? pair : pair.substr(0, eq);
            const std::string value = eq == std::string::npos ? std::string() : pair.substr(eq + 1);
            out.append({QString::fromStdString(OAuthVerifier::decode(name, true)),
                        QString::fromStdString(OAuthVerifier::decode(value, true))});
        }
        start = end + 1;
    }
    return out;
}

// OAuth realm="x", oauth_a="y"  (RFC 5849 section 3.5.1; values percent-encoded, "+" is a plus).
bool splitAuthorization(const QByteArray& header, Pairs* out, QString* why)
{
    const std::string h(header.constData(), static_cast<size_t>(header.size()));
    // The caller has already matched these six bytes. For the example above, the name starts at 6,
    // '=' is at 11 and the closing quote at 14; the value is then one byte long, from 13.
    size_t i = 6; // after "OAuth "
    while (i < h.size()) {
        while (i < h.size() && (h[i] == ' ' || h[i] == ','))
            ++i;
        if (i >= h.size())
            break;
        const size_t eq = h.find('=', i);
        if (eq == std::string::npos || eq + 1 >= h.size() || h[eq + 1] != '"') {
            *why = QStringLiteral("Authorization header field without a quoted value at byte %1").arg(i);
            return false;
        }
        // The value ends at the next quote, whatever precedes it; a quote that belongs to the
        // value has to arrive as %22.
        const size_t close = h.find('"', eq + 2);
        if (close == std::string::npos) {
            *why = QStringLiteral("Authorization header value not closed");
            return false;
        }
        std::string name = h.substr(i, eq - i);
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        out->append({QString::fromStdString(OAuthVerifier::decode(name, false)),
                     QString::fromStdString(OAuthVerifier::decode(h.substr(eq + 2, close - eq - 2), false))});
        i = close + 1;
        while (i < h.size() && h[i] == ' ')
            ++i;
        if (i < h.size() && h[i] != ',') {
            *why = QStringLiteral("Authorization header fields not separated by commas");
            return false;
        }
    }
    return true;
}

// Whether protocol fields came here. oauth_token, oauth_callback and oauth_verifier alone do not
// count: some services take them as ordinary parameters of a call, signed where they are.
bool carriesOAuth(const Pairs& pairs)
{
    static const QStringList protocol = {QStringLiteral("oauth_consumer_key"), QStringLiteral("oauth_signature"),
                                         QStringLiteral("oauth_signature_method"), QStringLiteral("oauth_timestamp"),
                                         QStringLiteral("oauth_nonce"), QStringLiteral("oauth_version")};
    for (const auto& p : pairs)
        if (protocol.contains(p.first))
            return true;
    return false;
}

// Sorted, so that two places carrying the same fields in a different order compare equal. Other
// parameters, such as realm or the ordinary fields of a form, do not take part.
Pairs oauthOnly(const Pairs& pairs)
{
    Pairs out;
    for (const auto& p : pairs)
        if (p.first.startsWith(QLatin1String("oauth_")))
            out.append(p);
    std::sort(out.begin(), out.end());
    return out;
}

// Drops each occurrence of the name and keeps the order of the rest, which check() relies on when
// it reads first values.
Pairs without(const Pairs& pairs, const QString& name)
{
    Pairs out;
    for (const auto& p : pairs)
        if (p.first != name)
            out.append(p);
    return out;
}

} // namespace

QString oauthPlaceName(OAuthPlace place)
{
    switch (place) {
    case OAuthPlace::Header: return QStringLiteral("Authorization header");
    case OAuthPlace::Query: return QStringLiteral("query");
    case OAuthPlace::FormBody: return QStringLiteral("form body");
    case OAuthPlace::Multipart: return QStringLiteral("multipart body");
    case OAuthPlace::None: break;
    }
    return QStringLiteral("nowhere");
}

// Returns the first match, so the order in which check() fills params decides which of two equal
// names wins.
QString OAuthCheck::value(const QString& name) const
{
    for (const auto& p : params)
        if (p.first == name)
            return p.second;
    return {};
}

// Tells a parameter sent with an empty value from one that was not sent; value() looks empty in
// both cases.
bool OAuthCheck::has(const QString& name) const
{
    for (const auto& p : params)
        if (p.first == name)
            return true;
    return false;
}

// Works on bytes, so a character outside ASCII becomes one triplet per UTF-8 byte: "é" gives
// %C3%A9. A space gives %20, not "+". The hex digits are upper case because the result is hashed,
// where %c3 and %C3 would give different signatures.
std::string OAuthVerifier::encode(const std::string& bytes)
{
    static const std::string unreserved =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
    std::string out;
    for (const unsigned char c : bytes) {
        if (unreserved.find(static_cast<char>(c)) != std::string::npos) {
            out += static_cast<char>(c);
        } else {
            // Room for '%', two digits and the terminator. The loop variable is unsigned,
            // otherwise a byte such as 0xC3 would be widened as a negative number and print more
            // digits.
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

// Undoes encode(), and reads "+" as a space only for form text. A '%' without two hex digits after
// it is copied as it stands, so "100%" comes back unchanged and std::stoi is not given anything it
// would throw on.
std::string OAuthVerifier::decode(const std::string& encoded, bool plusIsSpace)
{
    std::string out;
    for (size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '%' && i + 2 < encoded.size() && std::isxdigit(static_cast<unsigned char>(encoded[i + 1]))
            && std::isxdigit(static_cast<unsigned char>(encoded[i + 2]))) {
            out += static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else if (encoded[i] == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += encoded[i];
        }
    }
    return out;
}

QByteArray OAuthVerifier::baseStringOf(const QByteArray& method, const QString& scheme, const QByteArray& hostHeader,
                                       const QString& path, const QList<QPair<QString, QString>>& params)
{
    // The address: scheme and host in lower case, the scheme's default port left out.
    std::string host = hostHeader.toLower().toStdString();
    const std::string sch = scheme.toLower().toStdString();
    const std::string defaultPort = sch == "https" ? ":443" : sch == "http" ? ":80" : "";
    // With https, "api.test:443" becomes "api.test", while "api.test:80" keeps its port. The size
    // test comes first because the subtraction below is unsigned and would wrap for a shorter
    // host.
    if (!defaultPort.empty() && host.size() > defaultPort.size()
        && host.compare(host.size() - defaultPort.size(), defaultPort.size(), defaultPort) == 0)
        host.erase(host.size() - defaultPort.size());
    std::string encodedPath;
    // The path is taken as decoded text: "/a b" gives "/a%20b", but a path that still held "%20"
    // would come out with "%2520". Slashes are kept as separators, and an empty path counts as
    // "/".
    for (const char c : toStd(path.isEmpty() ? QStringLiteral("/") : path))
        encodedPath += c == '/' ? std::string("/") : encode(std::string(1, c));
    const std::string uri = sch + "://" + host + encodedPath;

    // The parameters: each side encoded, ordered by name and then by value.
    std::multiset<std::pair<std::string, std::string>> sorted;
    // Encoding before sorting matters, since the order is that of the encoded bytes. A multiset
    // keeps a pair that was sent twice: b=2, a=10, a=1, a=1 joins to "a=1&a=1&a=10&b=2".
    for (const auto& p : params)
        sorted.insert({encode(toStd(p.first)), encode(toStd(p.second))});
    std::string joined;
    for (const auto& [name, value] : sorted) {
        if (!joined.empty())
            joined += '&';
        joined += name;
        joined += '=';
        joined += value;
    }
    std::string m = method.toUpper().toStdString();
    // The joined parameters are encoded a second time, so their own '&' and '=' cannot be taken
    // for the two separators here: "a=1&b=2" becomes "a%3D1%26b%3D2", and a value "x y" ends up as
    // "x%2520y".
    const std::string base = encode(m) + "&" + encode(uri) + "&" + encode(joined);
    return QByteArray(base.data(), static_cast<qsizetype>(base.size()));
}

QByteArray OAuthVerifier::hmacSha1(const QByteArray& key, const QByteArray& message)
{
    // RFC 2104 with a 64-byte block.
    QByteArray k = key.size() > 64 ? QCryptographicHash::hash(key, QCryptographicHash::Sha1) : key;
    // Padding gives short keys, and the 20-byte hash of a long one, the full block; the loop below
    // reads all 64 bytes.
    k = k.leftJustified(64, '\0');
    QByteArray inner(64, '\0'), outer(64, '\0');
    for (int i = 0; i < 64; ++i) {
        inner[i] = static_cast<char>(k[i] ^ 0x36);
        outer[i] = static_cast<char>(k[i] ^ 0x5c);
    }
    const QByteArray innerHash = QCryptographicHash::hash(inner + message, QCryptographicHash::Sha1);
    return QCryptographicHash::hash(outer + innerHash, QCryptographicHash::Sha1);
}

QString OAuthVerifier::signatureOf(const QByteArray& baseString, const QString& consumerSecret,
                                   const QString& tokenSecret)
{
    // Each secret is encoded before joining, so an '&' inside one cannot shift the boundary. The
    // '&' stays when there is no token secret: consumer secret "abc" alone gives the key "abc&".
    const std::string key = encode(toStd(consumerSecret)) + "&" + encode(toStd(tokenSecret));
    return QString::fromLatin1(hmacSha1(QByteArray::fromStdString(key), baseString).toBase64());
}

// The made-up request has no body and no content type, so just the header and the query of the URL
// feed the signature. An accepted credential uses up its nonce exactly as a request passed to
// check() does.
OAuthCheck OAuthVerifier::checkAuthorization(const QByteArray& method, const QUrl& url, const QByteArray& authorization)
{
    HttpRequest r;
    r.method = method;
    r.path = url.path();
    r.query = QUrlQuery(url);
    QByteArray host = url.host().toUtf8();
    // QUrl gives -1 when the address names no port. A default port that is spelled out is removed
    // later by baseStringOf().
    if (url.port() >= 0)
        host += ':' + QByteArray::number(url.port());
    r.headers.insert("host", host);
    r.headers.insert("authorization", authorization);
    return check(r, int(OAuthPlace::Header), url.scheme());
}

// Goes from cheap structural tests to the signature, and touches the nonce set last. Each refusal
// leaves at once, so reason names the first problem found, not all of them.
OAuthCheck OAuthVerifier::check(const HttpRequest& request, OAuthPlaces accepted, const QString& scheme)
{
    OAuthCheck c;
    // Returns a copy of the result as filled so far: after a signature mismatch the caller can
    // still read the key, token, params and baseString.
    const auto refuse = [&c](const QString& why) {
        c.ok = false;
        c.reason = why;
        return c;
    };

    Pairs header;
    const QByteArray authorization = request.header("authorization");
    // The scheme name is matched in any case. Another scheme, or no header, is no error here; it
    // leaves the header pairs empty.
    if (authorization.left(6).toLower() == "oauth ") {
        QString why;
        if (!splitAuthorization(authorization, &header, &why))
            return refuse(why);
    }
    // Taken still encoded because splitForm() does the decoding; a query decoded beforehand would
    // turn %26 inside a value into a separator.
    const Pairs query = splitForm(request.query.query(QUrl::FullyEncoded).toStdString());
    // Lower-cased for recognising the type only. The multipart parser below gets the header as it
    // came, since a boundary is case-sensitive.
    const QByteArray contentType = request.header("content-type").trimmed().toLower();
    Pairs form;
    if (contentType.startsWith("application/x-www-form-urlencoded"))
        form = splitForm(request.body.toStdString());
    Pairs multipart;
    if (contentType.startsWith("multipart/form-data")) {
        const MultipartMessage m = MultipartMessage::parse(request.body, request.header("content-type"));
        if (!m.ok)
            return refuse(QStringLiteral("multipart body unreadable: ") + m.error);
        multipart = m.fields();
    }

    // The order counts: the test for a doubled set of fields expects Header ahead of Multipart,
    // and names in refusals follow it too.
    const QList<QPair<OAuthPlace, const Pairs*>> places = {
        {OAuthPlace::Header, &header}, {OAuthPlace::Query, &query},
        {OAuthPlace::FormBody, &form}, {OAuthPlace::Multipart, &multipart}};
    QList<OAuthPlace> carrying;
    for (const auto& [place, pairs] : places) {
        if (!carriesOAuth(*pairs))
            continue;
        // One unaccepted place is enough to refuse, even if an accepted place carries a complete
        // set as well.
        if (!(accepted & static_cast<int>(place)))
            return refuse(QStringLiteral("OAuth fields in the %1, which this service does not read").arg(oauthPlaceName(place)));
        carrying.append(place);
    }
    if (carrying.isEmpty())
        return refuse(QStringLiteral("no OAuth fields in the request"));
    // Dropping the multipart entry also keeps the multipart fields out of the signature, as they
    // are signed only when that is the chosen place.
    if (carrying.size() == 2 && carrying[0] == OAuthPlace::Header && carrying[1] == OAuthPlace::Multipart
        && oauthOnly(header) == oauthOnly(multipart)) {
        carrying.removeLast(); // the same fields twice: read from the header
    }
    if (carrying.size() > 1) {
        QStringList names;
        for (OAuthPlace p : carrying)
            names.append(oauthPlaceName(p));
        return refuse(QStringLiteral("OAuth fields in more than one place: ") + names.join(QStringLiteral(", ")));
    }
    c.place = carrying.first();

    Pairs protocol;
    switch (c.place) {
    // realm belongs to the header's syntax and is not signed.
    case OAuthPlace::Header: protocol = without(header, QStringLiteral("realm")); break;
    case OAuthPlace::Query: protocol = query; break;
    case OAuthPlace::FormBody: protocol = form; break;
    case OAuthPlace::Multipart: protocol = multipart; break;
    case OAuthPlace::None: break;
    }
    // A repeated field would leave it open which value was meant, as value() takes the first.
    // oauth_token and oauth_version are counted here but may be absent.
    for (const QString& name : {QStringLiteral("oauth_consumer_key"), QStringLiteral("oauth_token"),
                                QStringLiteral("oauth_signature_method"), QStringLiteral("oauth_signature"),
                                QStringLiteral("oauth_timestamp"), QStringLiteral("oauth_nonce"),
                                QStringLiteral("oauth_version")}) {
        int count = 0;
        for (const auto& p : protocol)
            count += p.first == name ? 1 : 0;
        if (count > 1)
            return refuse(name + QStringLiteral(" given more than once"));
    }

    // Everything signed: the fields of the chosen place, the query, and the form body; the fields
    // of a multipart body only when that is where the OAuth fields came.
    Pairs signedParams = protocol;
    // Query and form are added unless they are already in as the chosen place; otherwise a=1 in
    // the query would enter the base string twice.
    if (c.place != OAuthPlace::Query)
        signedParams += query;
    if (c.place != OAuthPlace::FormBody)
        signedParams += form;
    // params keeps oauth_signature so that it can be read below; the copy that goes into the base
    // string must lose it, as a signature cannot cover itself.
    c.params = signedParams;
    signedParams = without(signedParams, QStringLiteral("oauth_signature"));

    for (const QString& name : {QStringLiteral("oauth_consumer_key"), QStringLiteral("oauth_signature_method"),
                                QStringLiteral("oauth_signature"), QStringLiteral("oauth_timestamp"),
                                QStringLiteral("oauth_nonce")}) {
        if (!c.has(name))
            return refuse(name + QStringLiteral(" missing"));
    }
    // The fields of the chosen place stand first in params, so its oauth_token wins over one in
    // the query, though both are signed.
    c.consumerKey = c.value(QStringLiteral("oauth_consumer_key"));
    c.token = c.value(QStringLiteral("oauth_token"));
    c.signature = c.value(QStringLiteral("oauth_signature"));
    c.timestamp = c.value(QStringLiteral("oauth_timestamp"));
    c.nonce = c.value(QStringLiteral("oauth_nonce"));
    if (c.value(QStringLiteral("oauth_signature_method")) != QLatin1String("HMAC-SHA1"))
        return refuse(QStringLiteral("signature method is not HMAC-SHA1: ") + c.value(QStringLiteral("oauth_signature_method")));
    // The version is optional, but if sent it has to be 1.0.
    if (c.has(QStringLiteral("oauth_version")) && c.value(QStringLiteral("oauth_version")) != QLatin1String("1.0"))
        return refuse(QStringLiteral("oauth_version is not 1.0"));
    // Starting from false for an empty text refuses it too. The value is not compared with any
    // clock: a timestamp of "1" passes.
    bool digits = !c.timestamp.isEmpty();
    for (const QChar ch : c.timestamp)
        digits = digits && ch.isDigit();
    if (!digits)
        return refuse(QStringLiteral("oauth_timestamp is not a number: ") + c.timestamp);
    if (c.nonce.isEmpty())
        return refuse(QStringLiteral("oauth_nonce is empty"));
    if (!m_consumers.contains(c.consumerKey))
        return refuse(QStringLiteral("unknown consumer key ") + c.consumerKey);
    // An empty token is let through, for calls signed with the consumer's secret alone, such as
    // the one that asks for a request token.
    if (!c.token.isEmpty() && !m_tokens.contains(c.token))
        return refuse(QStringLiteral("unknown token ") + c.token);

    // Uses the Host header and path that arrived, with the scheme the caller names; a wrong scheme
    // therefore shows up as a signature mismatch.
    c.baseString = baseStringOf(request.method, scheme, request.header("host"), request.path, signedParams);
    const QString expected = signatureOf(c.baseString, m_consumers.value(c.consumerKey), m_tokens.value(c.token));
    if (expected != c.signature)
        return refuse(QStringLiteral("signature does not match: received %1, expected %2 over the base string %3")
                          .arg(c.signature, expected, QString::fromLatin1(c.baseString)));

    // The separators keep timestamp 12 with nonce 3 apart from timestamp 1 with nonce 23, which
    // would both read "123" without them.
    const QString nonceKey = c.consumerKey + u'\n' + c.token + u'\n' + c.timestamp + u'\n' + c.nonce;
    if (m_refuseReused && m_seenNonces.contains(nonceKey))
        return refuse(QStringLiteral("nonce used before: ") + c.nonce);
    // Reached after the signature matched, so a refused request does not use up its nonce. Nonces
    // are recorded while refusal is turned off as well, and count once it is turned on again.
    m_seenNonces.insert(nonceKey);
    c.ok = true;
    return c;
}

} // namespace fakes
