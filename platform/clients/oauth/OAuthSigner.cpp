/*
 * Builds and signs OAuth 1.0a requests. A signed Request fixes its timestamp and nonce when
 * constructed; prepare() then gathers the protocol fields and parameters, turns them into a base
 * string, signs it with HMAC-SHA1 and writes the fields into the header, query or body. The
 * signature is computed before anything is placed, and is stored so that later readers get the
 * value that was sent. The time and nonce sources are shared by the whole process, and a Request
 * reads them in its constructor.
 */
#include "OAuthSigner.h"

#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <algorithm>

namespace oauth {

namespace {

// Holds the replaceable clock in a function-local static, created on first use. While it is empty,
// makeTimestamp() uses the system clock.
std::function<qint64()>& timeSource()
{
    static std::function<qint64()> source;
    return source;
}

std::function<QString()>& nonceSource()
{
    static std::function<QString()> source;
    return source;
}

QString makeTimestamp()
{
    if (timeSource())
        return QString::number(timeSource()());
    return QString::number(QDateTime::currentSecsSinceEpoch());
}

QString makeNonce()
{
    if (nonceSource())
        return nonceSource()();
    // 16 random bytes, filled as four 32-bit words, become 32 hex digits.
    QByteArray raw(16, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), raw.size() / 4);
    return QString::fromLatin1(raw.toHex());
}

bool isUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

// Answers -1 for a character that is no hex digit, which percentDecode() uses to leave a malformed
// escape as it stands.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Compares in upper case, which Request::setMethod() ensures. Any method not named here, PATCH for
// example, counts as one with a body.
bool isBodyMethod(const QByteArray& method)
{
    return method != "GET" && method != "HEAD" && method != "DELETE";
}

constexpr const char* kFormType = "application/x-www-form-urlencoded";

} // namespace

QByteArray percentEncode(const QByteArray& utf8)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    // Three output bytes per input byte is the most that encoding can need.
    out.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        if (isUnreserved(c)) {
            out.append(c);
        } else {
            // The cast matters where char is signed: a byte above 0x7F would be negative and give
            // a wrong table index. "é" is C3 A9 in UTF-8 and becomes "%C3%A9".
            const auto b = static_cast<unsigned char>(c);
            out.append('%');
            out.append(hex[b >> 4]);
            out.append(hex[b & 0x0f]);
        }
    }
    return out;
}

QByteArray percentEncode(const QString& text) { return percentEncode(text.toUtf8()); }

QString percentDecode(const QByteArray& encoded, bool plusIsSpace)
{
    QByteArray out;
    out.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        // A "%" without two hex digits after it is kept literally, so "100%" and "%zz" come back
        // unchanged.
        if (c == '%' && i + 2 < encoded.size() && hexValue(encoded[i + 1]) >= 0 && hexValue(encoded[i + 2]) >= 0) {
            out.append(static_cast<char>(hexValue(encoded[i + 1]) * 16 + hexValue(encoded[i + 2])));
            // Skips the two digits just read, so decoded text is not decoded again: "%2541" gives
            // "%41", not "A".
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out.append(' ');
        } else {
            out.append(c);
        }
    }
    // Converted at the end, on the whole byte string, because one character may be spread over
    // several escapes.
    return QString::fromUtf8(out);
}

Params parseFormEncoded(const QByteArray& text)
{
    Params out;
    for (const QByteArray& pair : text.split('&')) {
        if (pair.isEmpty())
            continue;
        // Split at the first "=" and before decoding, so "a=b=c" gives the value "b=c", and an
        // escaped "%3D" in a name does not split it.
        const qsizetype eq = pair.indexOf('=');
        if (eq < 0)
            out.append({percentDecode(pair), QString()});
        else
            out.append({percentDecode(pair.left(eq)), percentDecode(pair.mid(eq + 1))});
    }
    return out;
}

// A blank is written as "%20" and a plus as "%2B", so parseFormEncoded() reads both back correctly
// although it takes a bare "+" for a blank.
QByteArray formEncode(const Params& params)
{
    QByteArray out;
    for (const auto& [name, value] : params) {
        if (!out.isEmpty())
            out.append('&');
        out.append(percentEncode(name));
        out.append('=');
        out.append(percentEncode(value));
    }
    return out;
}

QByteArray baseStringUri(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    QByteArray out = scheme.toLatin1() + "://" + url.host(QUrl::FullyEncoded).toLower().toLatin1();
    const int port = url.port(-1);
    const bool defaultPort = (scheme == QLatin1String("http") && port == 80)
        || (scheme == QLatin1String("https") && port == 443);
    if (port >= 0 && !defaultPort)
        out += ':' + QByteArray::number(port);
    const QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
    out += path.isEmpty() ? QByteArray("/") : path;
    return out;
}

QByteArray normalizedParameters(const Params& params)
{
    QList<QPair<QByteArray, QByteArray>> encoded;
    encoded.reserve(params.size());
    for (const auto& [name, value] : params)
        encoded.append({percentEncode(name), percentEncode(value)});
    // Sorting must follow encoding, since the order can differ: "|" sorts after "a" as it is, but
    // as "%7C" it sorts before. Repeated names are all kept, ordered by value.
    std::sort(encoded.begin(), encoded.end());
    QByteArray out;
    for (const auto& [name, value] : encoded) {
        if (!out.isEmpty())
            out.append('&');
        out += name + '=' + value;
    }
    return out;
}

QByteArray signatureBaseString(const QByteArray& method, const QUrl& url, const Params& params)
{
    // Parameters are thus encoded a second time as a whole: the value "a b" is "a%20b" in the
    // normalised text and "a%2520b" here.
    return percentEncode(method.toUpper()) + '&' + percentEncode(baseStringUri(url)) + '&'
        + percentEncode(normalizedParameters(params));
}

QByteArray signingKey(const QString& consumerSecret, const QString& tokenSecret)
{
    // The "&" stays when there is no token secret, so the key for the secret "abc" alone is
    // "abc&".
    return percentEncode(consumerSecret) + '&' + percentEncode(tokenSecret);
}

QByteArray hmacSha1(const QByteArray& key, const QByteArray& message)
{
    // Qt takes the message first and the key second, the reverse of this function's order.
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha1);
}

QByteArray hmacSha1Signature(const QByteArray& baseString, const QString& consumerSecret, const QString& tokenSecret)
{
    return hmacSha1(signingKey(consumerSecret, tokenSecret), baseString).toBase64();
}

Token Token::fromFormEncoded(const QByteArray& body)
{
    Token token;
    // The flags make the first occurrence of each field win, even an empty one: in
    // "oauth_token=&oauth_token=x" the key stays empty.
    bool haveKey = false, haveSecret = false, haveHandle = false;
    for (const auto& [name, value] : parseFormEncoded(body)) {
        if (name == QLatin1String("oauth_token") && !haveKey) {
            token.key = value;
            haveKey = true;
        } else if (name == QLatin1String("oauth_token_secret") && !haveSecret) {
            token.secret = value;
            haveSecret = true;
        } else if (name == QLatin1String("oauth_session_handle") && !haveHandle) {
            token.sessionHandle = value;
            haveHandle = true;
        }
    }
    return token;
}

QString signatureMethodName(SignatureMethod method)
{
    switch (method) {
    case SignatureMethod::HmacSha1: return QStringLiteral("HMAC-SHA1");
    }
    return {};
}

Request::Request(const QUrl& url) : m_url(url) {}

// Copies of this request share its timestamp and nonce; a new pair comes from constructing another
// request or from the setters.
Request::Request(const QUrl& url, const Consumer& consumer, const Token& token, const QString& realm)
    : m_url(url), m_signed(true), m_consumer(consumer), m_token(token), m_realm(realm),
      m_timestamp(makeTimestamp()), m_nonce(makeNonce())
{
}

void Request::setParameters(const Params& params)
{
    if (isBodyMethod(m_method)) {
        setBody(formEncode(params), kFormType);
    } else {
        const QByteArray query = formEncode(params);
        // A null string removes the query along with its "?". Strict mode is used because the text
        // is already percent-encoded.
        m_url.setQuery(query.isEmpty() ? QString() : QString::fromLatin1(query), QUrl::StrictMode);
    }
}

Params Request::parameters() const
{
    // The query is taken encoded, so that an escaped "&" or "=" inside a value does not split it.
    Params out = parseFormEncoded(m_url.query(QUrl::FullyEncoded).toLatin1());
    // A prefix test, so a Content-Type with a charset after it still counts as form-encoded.
    if (header("Content-Type").toLower().startsWith(kFormType))
        out += parseFormEncoded(m_body);
    return out;
}

void Request::setHeader(const QByteArray& name, const QByteArray& value)
{
    // Replaces a header of the same name in any case, so setting one twice does not send it twice.
    for (auto& h : m_headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            h.second = value;
            return;
        }
    }
    m_headers.append({name, value});
}

QByteArray Request::header(const QByteArray& name) const
{
    for (const auto& h : m_headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

void Request::setBody(const QByteArray& body, const QByteArray& contentType)
{
    m_body = body;
    setHeader("Content-Type", contentType);
}

bool Request::setExtraOAuthParameter(const QString& name, const QString& value, Value empty)
{
    if (name.isEmpty() || (value.isEmpty() && empty == Value::RefuseEmpty))
        return false;
    // A repeated name replaces the earlier value, so m_extra holds each name once. Names are
    // compared with case.
    for (auto& p : m_extra) {
        if (p.first == name) {
            p.second = value;
            return true;
        }
    }
    m_extra.append({name, value});
    return true;
}

Params Request::signedParameters() const
{
    if (!m_signed)
        return {};
    // The null pointer leaves oauth_signature out, since a signature cannot cover itself.
    Params out = protocolFields(nullptr);
    out += parameters();
    return out;
}

QByteArray Request::signatureBaseString() const
{
    // The qualifier is needed: inside the class the plain name finds this method, not the free
    // function with three arguments.
    return oauth::signatureBaseString(m_method, m_url, signedParameters());
}

QString Request::computeSignature() const
{
    if (!m_signed)
        return {};
    switch (m_signatureMethod) {
    case SignatureMethod::HmacSha1:
        return QString::fromLatin1(hmacSha1Signature(signatureBaseString(), m_consumer.secret, m_token.secret));
    }
    return {};
}

// Shared by signing and placing, so the fields sent are the same as those signed, apart from
// oauth_signature.
Params Request::protocolFields(const QString* signature) const
{
    Params out;
    out.append({QStringLiteral("oauth_consumer_key"), m_consumer.key});
    if (m_token.hasKey())
        out.append({QStringLiteral("oauth_token"), m_token.key});
    out.append({QStringLiteral("oauth_signature_method"), signatureMethodName(m_signatureMethod)});
    if (signature)
        out.append({QStringLiteral("oauth_signature"), *signature});
    out.append({QStringLiteral("oauth_timestamp"), m_timestamp});
    out.append({QStringLiteral("oauth_nonce"), m_nonce});
    if (m_includesVersion)
        out.append({QStringLiteral("oauth_version"), QStringLiteral("1.0")});
    // Sorts a copy, so extraOAuthParameters() keeps the order in which they were set.
    Params extra = m_extra;
    std::sort(extra.begin(), extra.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    out += extra;
    return out;
}

Params Request::oauthParametersFor(const QString& signature) const { return protocolFields(&signature); }

Params Request::oauthParameters() const
{
    if (!m_signed)
        return {};
    // Once prepared, the stored signature must be used: after placement in the query or body,
    // parameters() also returns the protocol fields, and computing again would sign them twice.
    return oauthParametersFor(m_prepared ? m_signature : computeSignature());
}

QByteArray Request::authorizationHeaderFor(const QString& signature) const
{
    // The realm is written even when empty, and is not signed. Percent-encoding leaves no quotes
    // or commas in a value, so the quoted strings need no further escaping.
    QByteArray out = "OAuth realm=\"" + percentEncode(m_realm) + '"';
    for (const auto& [name, value] : oauthParametersFor(signature))
        out += ", " + percentEncode(name) + "=\"" + percentEncode(value) + '"';
    return out;
}

QByteArray Request::authorizationHeaderValue() const
{
    if (!m_signed)
        return {};
    return authorizationHeaderFor(m_prepared ? m_signature : computeSignature());
}

void Request::prepare()
{
    if (m_prepared)
        return;
    m_prepared = true;
    if (!m_signed)
        return;
    // Must come before the switch below, because placing the fields in the query or body changes
    // what parameters() returns.
    m_signature = computeSignature();
    const Params fields = oauthParametersFor(m_signature);
    switch (m_placement) {
    case Placement::AuthorizationHeader:
        setHeader("Authorization", authorizationHeaderFor(m_signature));
        break;
    case Placement::Query: {
        QByteArray query = m_url.query(QUrl::FullyEncoded).toLatin1();
        if (!query.isEmpty())
            query += '&';
        // Appended after the existing query, which keeps its own text: "a=1" becomes
        // "a=1&oauth_consumer_key=...".
        query += formEncode(fields);
        m_url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
        break;
    }
    case Placement::FormBody: {
        QByteArray body = m_body;
        if (!body.isEmpty())
            body += '&';
        body += formEncode(fields);
        // Also sets the Content-Type, so a body that was empty before is sent as form-encoded.
        setBody(body, kFormType);
        break;
    }
    case Placement::None: break;
    }
}

// Copies just the URL and headers; the fetcher reads the method, body and time-out from the
// Request itself.
QNetworkRequest Request::networkRequest() const
{
    QNetworkRequest req(m_url);
    for (const auto& [name, value] : m_headers)
        req.setRawHeader(name, value);
    return req;
}

// Affects requests constructed afterwards; existing ones keep the timestamp they have.
void Request::setTimeSource(std::function<qint64()> source) { timeSource() = std::move(source); }

void Request::setNonceSource(std::function<QString()> source) { nonceSource() = std::move(source); }

} // namespace oauth
