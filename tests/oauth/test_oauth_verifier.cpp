// The fakes' independent verifier: it accepts the published requests as they travel (header,
// query, form body, multipart fields) and says why it refuses a tampered one.
#include "LoopbackHttpServer.h"
#include "OAuthVerifier.h"
#include "clients/oauth/OAuthSigner.h"
#include "foundation/Multipart.h"

#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

using fakes::HttpRequest;
using fakes::OAuthCheck;
using fakes::OAuthPlace;
using fakes::OAuthVerifier;

namespace {

// Parses the target as a relative URL, so the path and the query land in separate fields the way a
// server would hand them over. The scheme is not stored: a test that needs one other than the
// default passes it to check(). Header names are written in lower case here and in the tests, and
// the lookups use the same spelling.
HttpRequest received(const QByteArray& method, const QByteArray& target, const QByteArray& host)
{
    HttpRequest r;
    r.method = method;
    const QUrl url(QString::fromLatin1(target));
    r.path = url.path();
    r.query = QUrlQuery(url);
    r.headers.insert("host", host);
    return r;
}

// The OAuth Core 1.0 appendix request, with its fields where the test puts them.
const QByteArray kAppendixHeader =
    "OAuth realm=\"http://photos.example.net/\", oauth_consumer_key=\"dpf43f3p2l4k3l03\", "
    "oauth_token=\"nnpp935s01sl7vtp\", oauth_signature_method=\"HMAC-SHA1\", "
    "oauth_signature=\"tR3%2BTy81lMeYAr%2FFid0kMTYa%2FWM%3D\", oauth_timestamp=\"1191242096\", "
    "oauth_nonce=\"kllo9940pd9333jh\", oauth_version=\"1.0\"";
// Holds the same seven oauth_ fields as the header form, without realm, which is not a signed
// parameter. The values are already percent-encoded, so the text can be joined with "&" to a query
// or a form body as it stands. Multipart needs it decoded first.
const QByteArray kAppendixFields =
    "oauth_consumer_key=dpf43f3p2l4k3l03&oauth_token=nnpp935s01sl7vtp&oauth_signature_method=HMAC-SHA1"
    "&oauth_signature=tR3%2BTy81lMeYAr%2FFid0kMTYa%2FWM%3D&oauth_timestamp=1191242096"
    "&oauth_nonce=kllo9940pd9333jh&oauth_version=1.0";

// Knows one consumer and two tokens: hh5s93j4hdidpola serves the /token request, nnch734d00sl2jdk
// the photo requests. Each call builds a new verifier, so nonces seen in one test cannot cause a
// refusal in another.
OAuthVerifier photosVerifier()
{
    OAuthVerifier v;
    v.addConsumer(QStringLiteral("dpf43f3p2l4k3l03"), QStringLiteral("kd94hf93k423kf44"));
    v.addToken(QStringLiteral("hh8y41x9cueuliin"), QStringLiteral("hdhd0244k9j7ao03"));
    v.addToken(QStringLiteral("nnpp935s01sl7vtp"), QStringLiteral("pfkkdhi9sl3r4s00"));
    return v;
}

HttpRequest appendixInHeader()
{
    HttpRequest r = received("GET", "/photos?file=vacation.jpg&size=original", "photos.example.net");
    r.headers.insert("authorization", kAppendixHeader);
    return r;
}

} // namespace

// One verifier sees the three requests in turn with nonce refusal left on. That works because the
// nonces differ: wIjqoS, walatlh, chapoH. /initiate has no oauth_token, so its signing key is the
// consumer secret, "&" and an empty token secret. The timestamps are fixed, so these requests pass
// only as long as the verifier does not hold them against the clock.
TEST(OAuthVerifier, AcceptsTheRfc5849IntroductionRequests)
{
    struct Case {
        const char* method;
        const char* target;
        const char* scheme;
        const char* header;
    };
    const Case cases[] = {
        {"POST", "/initiate", "https",
         "OAuth realm=\"Photos\", oauth_consumer_key=\"dpf43f3p2l4k3l03\", oauth_signature_method=\"HMAC-SHA1\", "
         "oauth_timestamp=\"137131200\", oauth_nonce=\"wIjqoS\", "
         "oauth_callback=\"http%3A%2F%2Fprinter.example.com%2Fready\", "
         "oauth_signature=\"74KNZJeDHnMBp0EMJ9ZHt%2FXKycU%3D\""},
        {"POST", "/token", "https",
         "OAuth realm=\"Photos\", oauth_consumer_key=\"dpf43f3p2l4k3l03\", oauth_token=\"hh8y41x9cueuliin\", "
         "oauth_signature_method=\"HMAC-SHA1\", oauth_timestamp=\"137131201\", oauth_nonce=\"walatlh\", "
         "oauth_verifier=\"hfdp7dh39dks9884\", oauth_signature=\"gKgrFCywp7rO0OXSjdot%2FIHF7IU%3D\""},
        {"GET", "/photos?file=vacation.jpg&size=original", "http",
         "OAuth realm=\"Photos\", oauth_consumer_key=\"dpf43f3p2l4k3l03\", oauth_token=\"nnpp935s01sl7vtp\", "
         "oauth_signature_method=\"HMAC-SHA1\", oauth_timestamp=\"137131202\", oauth_nonce=\"chapoH\", "
         "oauth_signature=\"MdpQcU8iPSUjWoN%2FUDMsK2sui9I%3D\""},
    };
    OAuthVerifier v = photosVerifier();
    for (const Case& c : cases) {
        HttpRequest r = received(c.method, c.target, "photos.example.net");
        r.headers.insert("authorization", c.header);
        // The scheme is part of the signed address but not of the received request, so it has to
        // come from the table: https for the first two cases, http for the photo. With the wrong
        // one the base string differs and the signature fails.
        const OAuthCheck check = v.check(r, fakes::kAnyOAuthPlace, QString::fromLatin1(c.scheme));
        EXPECT_TRUE(check.ok) << c.target << ": " << check.reason.toStdString();
        EXPECT_EQ(check.place, OAuthPlace::Header);
    }
}

TEST(OAuthVerifier, AcceptsTheAppendixExampleWhereverItsFieldsTravel)
{
    OAuthVerifier v = photosVerifier();
    // The four requests below carry the same nonce, kllo9940pd9333jh, because the published
    // signature covers it. With the refusal on, those after the first would be turned down as
    // repeats.
    v.setRefuseReusedNonces(false);

    const OAuthCheck header = v.check(appendixInHeader());
    EXPECT_TRUE(header.ok) << header.reason.toStdString();
    // Method, address and parameters are joined by two plain "&" signs. Within the parameter part,
    // "=" shows as %3D and "&" as %26, since the sorted list is encoded once more as a whole. The
    // request's own file and size sort in among the oauth_ fields, while realm and oauth_signature
    // stay out. Comparing the text itself shows where a mismatch starts, which a failed signature
    // does not.
    EXPECT_EQ(header.baseString,
              QByteArray("GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_key%3Ddpf43f"
                         "3p2l4k3l03%26oauth_nonce%3Dkllo9940pd9333jh%26oauth_signature_method%3DHMAC-SHA1%26oauth_times"
                         "tamp%3D1191242096%26oauth_token%3Dnnpp935s01sl7vtp%26oauth_version%3D1.0%26size%3Doriginal"));
    EXPECT_EQ(header.token, QStringLiteral("nnpp935s01sl7vtp"));
    EXPECT_EQ(header.value(QStringLiteral("size")), QStringLiteral("original"));

    // The host names port 80 here. It is the default for http and must be dropped from the signed
    // address; kept, it would give photos.example.net:80 and a different signature from the one in
    // the fields.
    const OAuthCheck query =
        v.check(received("GET", "/photos?file=vacation.jpg&size=original&" + kAppendixFields, "photos.example.net:80"));
    EXPECT_TRUE(query.ok) << query.reason.toStdString();
    EXPECT_EQ(query.place, OAuthPlace::Query);

    // The method stays GET although there is a body, because the signature covers the method. The
    // signed parameters are split on purpose: size in the query, file in the form. The verifier
    // has to merge both sources before sorting. The content type marks the body as parameters.
    HttpRequest form = received("GET", "/photos?size=original", "photos.example.net");
    form.headers.insert("content-type", "application/x-www-form-urlencoded");
    form.body = "file=vacation.jpg&" + kAppendixFields;
    const OAuthCheck body = v.check(form);
    EXPECT_TRUE(body.ok) << body.reason.toStdString();
    EXPECT_EQ(body.place, OAuthPlace::FormBody);

    HttpRequest multipart = received("GET", "/photos", "photos.example.net");
    multipart.headers.insert("content-type", "multipart/form-data; boundary=XyZ");
    QByteArray mp;
    // Multipart values travel raw, so the fields are decoded before they become parts: the %2B in
    // the signature turns into "+". Left encoded, the signature would be compared in its escaped
    // form and would not match.
    for (const auto& [name, value] : QUrlQuery(QString::fromLatin1("file=vacation.jpg&size=original&" + kAppendixFields))
                                         .queryItems(QUrl::FullyDecoded))
        mp += "--XyZ\r\nContent-Disposition: form-data; name=\"" + name.toUtf8() + "\"\r\n\r\n" + value.toUtf8() + "\r\n";
    // A part with a filename is a file, and its bytes must stay out of the base string. The
    // signature was made without a pic parameter, so counting this part would make the check fail.
    mp += "--XyZ\r\nContent-Disposition: form-data; name=\"pic\"; filename=\"a.jpg\"\r\n\r\n\xff\xd8 not signed\r\n--XyZ--\r\n";
    multipart.body = mp;
    const OAuthCheck parts = v.check(multipart);
    EXPECT_TRUE(parts.ok) << parts.reason.toStdString();
    EXPECT_EQ(parts.place, OAuthPlace::Multipart);
}

// Each case makes one change to a request that is otherwise accepted, or narrows the accepted
// places, and names a fragment of the expected reason. A new check in the verifier must keep the
// order these reasons imply: an unknown token also spoils the signature, yet the token has to be
// the one reported.
TEST(OAuthVerifier, RefusesTamperedRequestsAndSaysWhy)
{
    struct Case {
        const char* name;
        std::function<void(HttpRequest&, OAuthVerifier&)> tamper;
        fakes::OAuthPlaces accepted;
        const char* reason;
    };
    // Builds a tamper step that edits the stored header. The inner lambda keeps the two pointers,
    // not copies of the text, so the arguments must outlive it; string literals do.
    // QByteArray::replace changes each occurrence, so the search text has to be specific:
    // "oauth_signature=" with its equals sign leaves oauth_signature_method alone.
    const auto replaceInHeader = [](const char* from, const char* to) {
        return [from, to](HttpRequest& r, OAuthVerifier&) {
            r.headers["authorization"].replace(QByteArray(from), QByteArray(to));
        };
    };
    // The token secret case registers a known token again, which must overwrite its secret: the
    // verifier then signs with kd94hf93k423kf44&other and gets another result. The parameters-only
    // case leaves the request untouched and is refused purely because Header is absent from the
    // accepted set, which is built by or-ing the place values.
    const Case cases[] = {
        {"one character of the signature", replaceInHeader("tR3%2BTy81", "tR3%2BTy82"), fakes::kAnyOAuthPlace,
         "signature does not match"},
        {"a signed parameter", [](HttpRequest& r, OAuthVerifier&) { r.query = QUrlQuery("file=vacation.jpg&size=large"); },
         fakes::kAnyOAuthPlace, "signature does not match"},
        {"the path", [](HttpRequest& r, OAuthVerifier&) { r.path = QStringLiteral("/photo"); }, fakes::kAnyOAuthPlace,
         "signature does not match"},
        {"the method", [](HttpRequest& r, OAuthVerifier&) { r.method = "POST"; }, fakes::kAnyOAuthPlace,
         "signature does not match"},
        {"the token secret",
         [](HttpRequest&, OAuthVerifier& v) { v.addToken(QStringLiteral("nnpp935s01sl7vtp"), QStringLiteral("other")); },
         fakes::kAnyOAuthPlace, "signature does not match"},
        {"an unknown token", replaceInHeader("nnpp935s01sl7vtp", "nnbx105y46pu1bfY"), fakes::kAnyOAuthPlace,
         "unknown token"},
        {"an unknown consumer", replaceInHeader("dpf43f3p2l4k3l03", "dpe17v3u9c6u8z34"), fakes::kAnyOAuthPlace,
         "unknown consumer key"},
        {"no signature", replaceInHeader("oauth_signature=", "oauth_signaturX="), fakes::kAnyOAuthPlace,
         "oauth_signature missing"},
        {"another method", replaceInHeader("HMAC-SHA1", "PLAINTEXT"), fakes::kAnyOAuthPlace, "not HMAC-SHA1"},
        {"a header where only parameters are read", [](HttpRequest&, OAuthVerifier&) {},
         int(OAuthPlace::Query) | int(OAuthPlace::FormBody) | int(OAuthPlace::Multipart),
         "OAuth fields in the Authorization header, which this service does not read"},
        {"fields in the header and the query",
         [](HttpRequest& r, OAuthVerifier&) { r.query.addQueryItem("oauth_nonce", "x"); }, fakes::kAnyOAuthPlace,
         "more than one place"},
        {"a field twice", replaceInHeader("oauth_version=\"1.0\"", "oauth_version=\"1.0\", oauth_nonce=\"x\""),
         fakes::kAnyOAuthPlace, "oauth_nonce given more than once"},
        {"an unquoted header value", replaceInHeader("oauth_version=\"1.0\"", "oauth_version=1.0"),
         fakes::kAnyOAuthPlace, "without a quoted value"},
    };
    // Verifier and request are made anew for each case. A replaced token secret or a remembered
    // nonce would otherwise carry over and give a later case the wrong reason.
    for (const Case& c : cases) {
        OAuthVerifier v = photosVerifier();
        HttpRequest r = appendixInHeader();
        c.tamper(r, v);
        const OAuthCheck check = v.check(r, c.accepted);
        EXPECT_FALSE(check.ok) << c.name;
        EXPECT_TRUE(check.reason.contains(QString::fromLatin1(c.reason))) << c.name << ": " << check.reason.toStdString();
    }
}

TEST(OAuthVerifier, RefusesANonceUsedBefore)
{
    OAuthVerifier v = photosVerifier();
    // The first check must succeed for the second to mean something: the two requests are
    // identical, so only the memory of the first can explain the refusal. No setter is called,
    // which shows that refusing repeats is the default.
    EXPECT_TRUE(v.check(appendixInHeader()).ok);
    const OAuthCheck again = v.check(appendixInHeader());
    EXPECT_FALSE(again.ok);
    EXPECT_TRUE(again.reason.startsWith(QStringLiteral("nonce used before"))) << again.reason.toStdString();
}

TEST(OAuthVerifier, ChecksHandedOverCredentialsForTheAddressTheyWereSignedFor)
{
    OAuthVerifier v = photosVerifier();
    // The same header is checked four times. With repeats refused, the later failures could come
    // from the nonce and would say nothing about the address or the method.
    v.setRefuseReusedNonces(false);
    const QUrl photos(QStringLiteral("http://photos.example.net/photos?file=vacation.jpg&size=original"));
    // Here method and address come from the caller instead of a received request, and the scheme
    // is read from the URL. The calls below each change one signed piece: the path, the method,
    // then http to https.
    const OAuthCheck echo = v.checkAuthorization("GET", photos, kAppendixHeader);
    EXPECT_TRUE(echo.ok) << echo.reason.toStdString();
    EXPECT_EQ(echo.token, QStringLiteral("nnpp935s01sl7vtp"));
    EXPECT_FALSE(v.checkAuthorization("GET", QUrl(QStringLiteral("http://photos.example.net/other?file=vacation.jpg&size=original")),
                                      kAppendixHeader).ok);
    EXPECT_FALSE(v.checkAuthorization("POST", photos, kAppendixHeader).ok);
    EXPECT_FALSE(v.checkAuthorization("GET", QUrl(QStringLiteral("https://photos.example.net/photos?file=vacation.jpg&size=original")),
                                      kAppendixHeader).ok);
}

// The app's signer and the verifier together on a request that carries its fields in the header
// and again in its multipart body, with raw values that would break a header written unencoded.
TEST(OAuthVerifier, ReadsTheHeaderOfARequestThatAlsoCarriesTheFieldsInItsBody)
{
    OAuthVerifier v;
    v.addConsumer(QStringLiteral("ck"), QStringLiteral("cs"));
    // The secret contains characters that must be percent-encoded in the signing key, which
    // becomes cs&t%2Bs%2F%3D. Signer and verifier agree only if both encode it.
    v.addToken(QStringLiteral("tk"), QStringLiteral("t+s/="));
    const QString message = QStringLiteral("line one\r\nline \"two\", three=3 & ☃");
    oauth::Request req(QUrl(QStringLiteral("http://127.0.0.1:8080/records/add.json")),
                       oauth::Consumer{QStringLiteral("ck"), QStringLiteral("cs")},
                       oauth::Token{QStringLiteral("tk"), QStringLiteral("t+s/="), {}});
    req.setMethod("POST");
    req.setExtraOAuthParameter(QStringLiteral("content"), message);
    req.setExtraOAuthParameter(QStringLiteral("save_to_album"), QStringLiteral("1"));
    fnd::MultipartBody body("3i2ndDfv2rTHiSisAbouNdArYfORhtTPEefj3q2f",
                            {false, fnd::MultipartBody::Ending::TwoDelimiters, "Content-Disposition", ";"});
    // The final body cannot exist yet, since it repeats the oauth_ fields, signature included. An
    // empty body with the final content type stands in, so the fields are computed for a multipart
    // request; the real body replaces it once it is built.
    req.setBody({}, body.contentType()); // multipart: the body is not signed
    body.addField(QStringLiteral("content"), message);
    body.addField(QStringLiteral("save_to_album"), QStringLiteral("1"));
    // The prefix filter keeps content and save_to_album, added as fields just above, from going
    // into the body a second time.
    for (const auto& [name, value] : req.oauthParameters())
        if (name.startsWith(QLatin1String("oauth_")))
            body.addField(name, value);
    body.addFile(QStringLiteral("pic"), QStringLiteral("pic"), {"Content-Type: image/png"}, QByteArray("\x89PNG", 4));
    req.setBody(body.body(), body.contentType());
    req.prepare();

    const QByteArray header = req.header("Authorization");
    // A raw CR or LF from the message would end the header line early and turn the rest into a new
    // header.
    EXPECT_FALSE(header.contains('\r') || header.contains('\n')) << "one header line";
    EXPECT_EQ(header.count('"') % 2, 0);
    // The extra parameters follow the oauth_ fields in the order they were set. Text is turned
    // into UTF-8 first and then percent-encoded, so CR LF gives %0D%0A, a space gives %20 rather
    // than "+", and the snowman gives %E2%98%83.
    EXPECT_TRUE(header.endsWith(", content=\"line%20one%0D%0Aline%20%22two%22%2C%20three%3D3%20%26%20%E2%98%83\", "
                                "save_to_album=\"1\""))
        << header.constData();

    // Copies over by hand what the network would carry. The host keeps :8080, because a port that
    // is not the scheme's default belongs to the signed address.
    HttpRequest r;
    r.method = "POST";
    r.path = QStringLiteral("/records/add.json");
    r.headers.insert("host", "127.0.0.1:8080");
    r.headers.insert("authorization", header);
    r.headers.insert("content-type", body.contentType());
    r.body = req.body();
    // Fields in both header and query are refused as "more than one place", but a multipart copy
    // beside the header is accepted and the header counts. The value read from it must come back
    // decoded, equal to the original message with its line break and quotes.
    const OAuthCheck check = v.check(r);
    EXPECT_TRUE(check.ok) << check.reason.toStdString();
    EXPECT_EQ(check.place, OAuthPlace::Header);
    EXPECT_EQ(check.value(QStringLiteral("content")), message);
}

TEST(OAuthVerifier, OwnHmacSha1MeetsRfc2202)
{
    EXPECT_EQ(OAuthVerifier::hmacSha1(QByteArray(20, '\x0b'), "Hi There").toHex(),
              QByteArray("b617318655057264e28bc0b6fb378c8ef146be00"));
    EXPECT_EQ(OAuthVerifier::hmacSha1("Jefe", "what do ya want for nothing?").toHex(),
              QByteArray("effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"));
    // An 80-byte key is longer than SHA-1's 64-byte block, so HMAC hashes it down to 20 bytes
    // before padding. The two shorter keys above are only padded, so this case alone reaches that
    // branch.
    EXPECT_EQ(OAuthVerifier::hmacSha1(QByteArray(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First")
                  .toHex(),
              QByteArray("aa4ae5e15272d00e95705637ce8a3b55ed402112"));
}
