/*
 * Plays the token, photo and report calls of the service, and the installed application that hands
 * out login codes. MixiApp::open() notes the hand-over, answer() has the service issue a code,
 * token() trades that code for a bearer token, and photo() and report() accept the tokens in
 * issuedTokens. Refused requests leave a line in faults next to their error answer, so a test can
 * check that the list stayed empty. Codes and tokens are numbered by the same counter, m_next.
 */
#include "MixiFake.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace fakes {

namespace {

// what is put into the JSON unescaped, so it has to be a plain word without quotes or backslashes.
HttpResponse error(int status, const char* what)
{
    return scripted::json(status, QByteArray(R"({"error":")") + what + "\"}");
}

// Form fields decoded as a browser's form body is ("+" is a space).
QUrlQuery formFields(const QByteArray& body)
{
    // The replacement has to happen before the escapes are decoded: "a+b%2Bc" becomes "a b+c",
    // with the escaped plus kept as a plus.
    QByteArray b = body;
    b.replace('+', ' ');
    return QUrlQuery(QString::fromUtf8(b));
}

QString field(const QUrlQuery& q, const char* name)
{
    // Full decoding is needed for values such as clientSecret, whose "+", "/", "=" and "&" arrive
    // escaped.
    return q.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
}

} // namespace

MixiFake::MixiFake()
{
    server.route(QString::fromLatin1(kTokenPath), [this](const HttpRequest& r) { return token(r); });
    server.route(QString::fromLatin1(kPhotoPath), [this](const HttpRequest& r) { return photo(r); });
    server.route(QString::fromLatin1(kReportPath), [this](const HttpRequest& r) { return report(r); });
}

bool MixiFake::start() { return server.listenTls(); }

QUrl MixiFake::apiBase() const { return QUrl(server.baseUrl().toString() + QStringLiteral("/2")); }

QUrl MixiFake::tokenURL() const { return QUrl(server.baseUrl().toString() + QString::fromLatin1(kTokenPath)); }

QString MixiFake::issueCode()
{
    // The "+/=" at the end gets lost or changed if the app fails to decode the callback or to
    // encode the form, and the code is then not found in m_codes.
    const QString code = QStringLiteral("code-%1+/=").arg(++m_next);
    m_codes.insert(code);
    return code;
}

HttpResponse MixiFake::token(const HttpRequest& r)
{
    if (r.method != "POST" || !r.header("content-type").startsWith("application/x-www-form-urlencoded")) {
        faults << QStringLiteral("token: not a form POST");
        return error(400, "invalid_request");
    }
    const QUrlQuery f = formFields(r.body);
    if (field(f, "client_id") != clientId || field(f, "client_secret") != clientSecret) {
        faults << QStringLiteral("token: wrong client");
        return error(400, "invalid_client");
    }
    // remove() both looks the code up and uses it up. It stands last in the condition, so a wrong
    // grant type or redirect address leaves the code valid for another try.
    if (field(f, "grant_type") != QLatin1String("authorization_code") || field(f, "redirect_uri") != redirectURI
        || !m_codes.remove(field(f, "code"))) {
        faults << QStringLiteral("token: bad grant");
        return error(400, "invalid_grant");
    }
    // In a first login the code took number 1, so this gives "token-2" and "refresh-2".
    const QString token = QStringLiteral("token-%1").arg(++m_next);
    issuedTokens << token;
    QJsonObject o{{QLatin1String("access_token"), token},
                  {QLatin1String("refresh_token"), QStringLiteral("refresh-%1").arg(m_next)},
                  {QLatin1String("expires_in"), 900}};
    return scripted::json(200, QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Looks at issuedTokens alone; the 900 seconds told to the client aren't tracked here. Taking a
// token out of that public list makes the next call with it fail with 401.
bool MixiFake::bearerOk(const HttpRequest& r)
{
    const QByteArray auth = r.header("authorization");
    return auth.startsWith("Bearer ") && issuedTokens.contains(QString::fromUtf8(auth.mid(7)));
}

HttpResponse MixiFake::photo(const HttpRequest& r)
{
    if (r.method != "POST") {
        faults << QStringLiteral("photo: not a POST");
        return error(405, "invalid_request");
    }
    if (!bearerOk(r)) {
        faults << QStringLiteral("photo: bad token");
        return error(401, "invalid_token");
    }
    Photo p;
    p.contentType = r.header("content-type");
    p.authorization = r.header("authorization");
    // Kept apart from the title, because a missing title and an empty one both read as an empty
    // string.
    p.hasTitle = r.query.hasQueryItem(QStringLiteral("title"));
    p.title = r.query.queryItemValue(QStringLiteral("title"), QUrl::FullyDecoded);
    // The body is decoded into p.image only if it begins with the JPEG start marker.
    const bool jpeg = r.body.startsWith("\xFF\xD8") && p.image.loadFromData(r.body, "JPEG");
    if (p.contentType != "image/jpeg" || !jpeg) {
        faults << QStringLiteral("photo: the body is not a JPEG picture");
        return error(400, "invalid_request");
    }
    photos << p;
    if (photoAnswer)
        return *photoAnswer;
    // The number counts accepted pictures, including those that got photoAnswer instead.
    return scripted::json(201, QByteArray(R"({"id":"photo-)") + QByteArray::number(photos.size()) + R"(","url":"https://photo.mixi.example/1"})");
}

HttpResponse MixiFake::report(const HttpRequest& r)
{
    if (!bearerOk(r) || field(formFields(r.body), "client_id") != clientId) {
        faults << QStringLiteral("report: bad token or client");
        return error(401, "invalid_token");
    }
    ++reports;
    return scripted::json(200, "{}");
}

// False means the address isn't for this application and nothing is recorded. A mixi-connect
// address returns true even when its contents are wrong; each mismatch adds its own line to
// faults.
bool MixiApp::open(const QUrl& url)
{
    if (url.scheme() != QLatin1String("mixi-connect"))
        return false;
    opened << url;
    const QUrlQuery q(url);
    auto v = [&q](const char* n) { return q.queryItemValue(QString::fromLatin1(n), QUrl::FullyDecoded); };
    if (url.host() != QLatin1String("authorize"))
        faults << QStringLiteral("hand-over: not an authorisation");
    if (v("client_id") != m_service.clientId)
        faults << QStringLiteral("hand-over: client id %1").arg(v("client_id"));
    if (v("response_type") != QLatin1String("code"))
        faults << QStringLiteral("hand-over: response type %1").arg(v("response_type"));
    if (v("redirect_uri") != m_service.redirectURI)
        faults << QStringLiteral("hand-over: callback %1").arg(v("redirect_uri"));
    // A missing state has length 0 and is caught here too.
    if (v("state").size() < 16)
        faults << QStringLiteral("hand-over: no unguessable state");
    return true;
}

QUrl MixiApp::answer(bool agreed)
{
    QUrl back(m_service.redirectURI);
    QUrlQuery q;
    // The value is encoded before it is added, since QUrlQuery would leave a "+" as it is.
    // "code-1+/=" travels as "code-1%2B%2F%3D".
    if (agreed)
        q.addQueryItem(QStringLiteral("code"), QString::fromLatin1(QUrl::toPercentEncoding(m_service.issueCode())));
    else
        q.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
    // Without an earlier hand-over the state is sent back empty.
    const QString state = opened.isEmpty() ? QString()
                                           : QUrlQuery(opened.last()).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    q.addQueryItem(QStringLiteral("state"), QString::fromLatin1(QUrl::toPercentEncoding(state)));
    back.setQuery(q.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return back;
}

} // namespace fakes
