// The signing core against published vectors: RFC 2202 (HMAC-SHA1), RFC 5849 (its base string
// example and the three requests of its introduction) and the OAuth Core 1.0 appendix. Every
// expected value below is the published one, written out.
#include "clients/oauth/OAuthSigner.h"

#include <QDateTime>
#include <QNetworkRequest>
#include <gtest/gtest.h>

using oauth::Consumer;
using oauth::Params;
using oauth::Request;
using oauth::Token;

namespace {

QByteArray repeat(char c, int n) { return QByteArray(n, c); }

// Splitting at commas and at the first "=" is enough because the values are percent-encoded: a
// comma or "=" inside one would stand as %2C or %3D. Malformed input fails the running test but
// does not stop it, since the function has to return a value.
Params fieldsOfHeader(QByteArray header)
{
    // OAuth a="x", b="y"  ->  (a, x), (b, y), values decoded
    EXPECT_TRUE(header.startsWith("OAuth "));
    Params out;
    for (QByteArray item : header.mid(6).split(',')) {
        item = item.trimmed();
        const qsizetype eq = item.indexOf('=');
        QByteArray value = item.mid(eq + 1);
        EXPECT_TRUE(value.startsWith('"') && value.endsWith('"')) << item.constData();
        // For a="x", eq is 1, value is x with its quotes, and mid(1, 1) leaves x. The false keeps
        // a "+" as it is, because the header is not form-encoded.
        out.append({QString::fromLatin1(item.left(eq)), oauth::percentDecode(value.mid(1, value.size() - 2), false)});
    }
    return out;
}

// Gives the first match. The marker "<absent>" lets a check tell a field that is missing from one
// that is present but empty.
QString valueOf(const Params& params, const QString& name)
{
    for (const auto& p : params)
        if (p.first == name)
            return p.second;
    return QStringLiteral("<absent>");
}

} // namespace

TEST(HmacSha1, Rfc2202TestCases)
{
    struct Case {
        QByteArray key, data;
        const char* digest;
    };
    QByteArray key4;
    for (int i = 1; i <= 25; ++i)
        key4.append(static_cast<char>(i));
    // The keys cover both ways HMAC fits a key to SHA-1's block of 64 bytes: those of 4, 20 and 25
    // bytes are padded with zeros, those of 80 bytes are hashed first. toHex() gives lower case,
    // so the digests are written that way.
    const Case cases[] = {
        {repeat('\x0b', 20), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {repeat('\xaa', 20), repeat('\xdd', 50), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {key4, repeat('\xcd', 50), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {repeat('\x0c', 20), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {repeat('\xaa', 80), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {repeat('\xaa', 80), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    int n = 1;
    for (const Case& c : cases)
        EXPECT_EQ(oauth::hmacSha1(c.key, c.data).toHex(), QByteArray(c.digest)) << "case " << n++;
}

TEST(PercentEncoding, Rfc3986UnreservedSetOverUtf8)
{
    // Each row is run both ways. A "+" is encoded to %2B and a blank to %20, so encoded text holds
    // no bare "+" and the decoder's reading of "+" as a blank cannot spoil the round trip.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"abcXYZ019-._~", "abcXYZ019-._~"},
        {"Ladies + Gentlemen", "Ladies%20%2B%20Gentlemen"},
        {"Dogs, Cats & Mice", "Dogs%2C%20Cats%20%26%20Mice"},
        {"!*'();:@&=+$,/?%#[]", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D"},
        {"\xe2\x98\x83", "%E2%98%83"}, // U+2603 in UTF-8
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(oauth::percentEncode(QString::fromUtf8(c.in)), QByteArray(c.out)) << c.in;
        EXPECT_EQ(oauth::percentDecode(c.out), QString::fromUtf8(c.in)) << c.out;
    }
    // By default "+" reads as a blank, as in form bodies; with false it is left alone, as header
    // values need.
    EXPECT_EQ(oauth::percentDecode("a+b"), QStringLiteral("a b"));
    EXPECT_EQ(oauth::percentDecode("a+b", false), QStringLiteral("a+b"));
    EXPECT_EQ(oauth::percentDecode("100%"), QStringLiteral("100%")) << "a stray % stays";
}

TEST(SignatureBaseString, Rfc5849ExampleWithQueryAndFormBody)
{
    // RFC 5849 section 3.4.1.1: the query, the form body (with "+" for a blank and a name without
    // value) and the protocol fields, with repeated names sorted by value.
    Request req(QUrl(QStringLiteral("http://example.com/request?b5=%3D%253D&a3=a&c%40=&a2=r%20b")),
                Consumer{QStringLiteral("9djdj82h48djs9d2"), QStringLiteral("unused")},
                Token{QStringLiteral("kkk9d7dh3k39sjv7"), QStringLiteral("unused"), {}}, QStringLiteral("Example"));
    req.setMethod("POST");
    // "c2" has no "=" and counts as a name with an empty value, signed as "c2="; the "+" in "2+q"
    // is a blank and comes out as %20 in the normalised form.
    req.setBody("c2&a3=2+q", "application/x-www-form-urlencoded");
    req.setTimestamp(QStringLiteral("137131201"));
    req.setNonce(QStringLiteral("7d8f3e4a"));
    // The published example has no oauth_version; leaving it on would add a field and change the
    // string.
    req.setIncludesVersion(false);
    // Values are encoded once on their own and once more with the whole joined list: b5 is read as
    // "=%3D", becomes %3D%253D and then %253D%25253D. Sorting works on encoded names, so c%40
    // comes before c2 although "@" itself sorts after "2", and a3=2%20q comes before a3=a. Neither
    // the realm nor the secrets appear.
    EXPECT_EQ(req.signatureBaseString(),
              QByteArray("POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%253D"
                         "%25253D%26c%2540%3D%26c2%3D%26oauth_consumer_key%3D9djdj82h48djs9d2%26oauth_nonce%3D7d8f3e4a"
                         "%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D137131201%26oauth_token%3Dkkk9d7dh3"
                         "k39sjv7"));
}

TEST(SignatureBaseString, UriNormalisation)
{
    // Scheme and host go to lower case, while the path keeps its case and its escapes. Port 80 for
    // http and 443 for https are dropped; 8080 and 45678 stay. The query is left out, as its
    // fields are signed as parameters, and an empty path becomes "/".
    const struct {
        const char* url;
        const char* uri;
    } cases[] = {
        {"HTTP://EXAMPLE.COM:80/r%20v/X?id=123", "http://example.com/r%20v/X"},
        {"https://www.example.net:8080/?q=1", "https://www.example.net:8080/"},
        {"https://example.net:443", "https://example.net/"},
        {"http://127.0.0.1:45678/cgi-bin/request_token", "http://127.0.0.1:45678/cgi-bin/request_token"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(oauth::baseStringUri(QUrl(QString::fromLatin1(c.url))), QByteArray(c.uri)) << c.url;
}

// RFC 5849 section 1.2: temporary credentials, token credentials, and the protected photo.
TEST(OAuthRequest, Rfc5849IntroductionRequests)
{
    const Consumer client{QStringLiteral("dpf43f3p2l4k3l03"), QStringLiteral("kd94hf93k423kf44")};
    struct Case {
        const char* name;
        const char* method;
        const char* url;
        Token token;
        const char* timestamp;
        const char* nonce;
        const char* extraName;
        const char* extraValue;
        const char* signature;
    };
    // The signing key is the consumer secret, "&" and the token secret. The first row has no
    // token, so its key ends in the bare "&": kd94hf93k423kf44&; the second signs with
    // kd94hf93k423kf44&hdhd0244k9j7ao03.
    const Case cases[] = {
        {"temporary credentials", "POST", "https://photos.example.net/initiate", Token{}, "137131200", "wIjqoS",
         "oauth_callback", "http://printer.example.com/ready", "74KNZJeDHnMBp0EMJ9ZHt/XKycU="},
        {"token credentials", "POST", "https://photos.example.net/token",
         Token{QStringLiteral("hh8y41x9cueuliin"), QStringLiteral("hdro6908p8h5va26"), {}}, "137131201", "walatlh",
         "oauth_verifier", "hfdp7dh39dks9884", "gKgrFCywp7rO0OXSjdot/IHF7IU="},
        {"protected resource", "GET", "http://photos.example.net/photos?file=vacation.jpg&size=original",
         Token{QStringLiteral("nnpp935s01sl7vtp"), QStringLiteral("pfsferu6ol9j7j98"), {}}, "137131202", "chapoH",
         nullptr, nullptr, "MdpQcU8iPSUjWoN/UDMsK2sui9I="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Request req(QUrl(QString::fromLatin1(c.url)), client, c.token, QStringLiteral("Photos"));
        req.setMethod(c.method);
        req.setTimestamp(QString::fromLatin1(c.timestamp));
        req.setNonce(QString::fromLatin1(c.nonce));
        req.setIncludesVersion(false);
        if (c.extraName) {
            // The extra field is part of what is signed, so it goes in before prepare() makes the
            // signature.
            ASSERT_TRUE(req.setExtraOAuthParameter(QString::fromLatin1(c.extraName), QString::fromLatin1(c.extraValue)));
        }
        req.prepare();
        EXPECT_EQ(req.signature(), QString::fromLatin1(c.signature));
        const Params fields = fieldsOfHeader(req.header("Authorization"));
        EXPECT_EQ(valueOf(fields, "realm"), QStringLiteral("Photos"));
        EXPECT_EQ(valueOf(fields, "oauth_signature"), QString::fromLatin1(c.signature));
        EXPECT_EQ(valueOf(fields, "oauth_consumer_key"), client.key);
        // No token means no oauth_token field at all, not one with an empty value.
        EXPECT_EQ(valueOf(fields, "oauth_token"), c.token.hasKey() ? c.token.key : QStringLiteral("<absent>"));
        if (c.extraName) {
            EXPECT_EQ(valueOf(fields, c.extraName), QString::fromLatin1(c.extraValue));
        }
        EXPECT_EQ(valueOf(fields, "oauth_version"), QStringLiteral("<absent>"));
    }
}

TEST(OAuthRequest, OAuthCore10AppendixExample)
{
    Request req(QUrl(QStringLiteral("http://photos.example.net/photos?file=vacation.jpg&size=original")),
                Consumer{QStringLiteral("dpf43f3p2l4k3l03"), QStringLiteral("kd94hf93k423kf44")},
                Token{QStringLiteral("nnpp935s01sl7vtp"), QStringLiteral("pfsferu6ol9j7j98"), {}},
                QStringLiteral("http://photos.example.net/"));
    req.setTimestamp(QStringLiteral("1191242096"));
    req.setNonce(QStringLiteral("kllo9940pd9333jh"));
    // The base string can be read before prepare(). The query fields are sorted in among the OAuth
    // ones: file comes before them, size after them. oauth_version is there because this request
    // leaves it on, unlike the RFC 5849 ones above.
    EXPECT_EQ(req.signatureBaseString(),
              QByteArray("GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_key%3Ddpf43f"
                         "3p2l4k3l03%26oauth_nonce%3Dkllo9940pd9333jh%26oauth_signature_method%3DHMAC-SHA1%26oauth_times"
                         "tamp%3D1191242096%26oauth_token%3Dnnpp935s01sl7vtp%26oauth_version%3D1.0%26size%3Doriginal"));
    req.prepare();
    EXPECT_EQ(req.signature(), QStringLiteral("tR3+Ty81lMeYAr/Fid0kMTYa/WM="));
    // In the header the fields stand in a fixed order, not sorted as in the base string. The
    // signature is Base64, so its "+", "/" and "=" are encoded: "tR3+Ty" becomes "tR3%2BTy". The
    // realm is encoded too, though it is not signed.
    EXPECT_EQ(req.header("Authorization"),
              QByteArray("OAuth realm=\"http%3A%2F%2Fphotos.example.net%2F\", oauth_consumer_key=\"dpf43f3p2l4k3l03\", "
                         "oauth_token=\"nnpp935s01sl7vtp\", oauth_signature_method=\"HMAC-SHA1\", "
                         "oauth_signature=\"tR3%2BTy81lMeYAr%2FFid0kMTYa%2FWM%3D\", oauth_timestamp=\"1191242096\", "
                         "oauth_nonce=\"kllo9940pd9333jh\", oauth_version=\"1.0\""));
    EXPECT_EQ(req.networkRequest().rawHeader("Authorization"), req.header("Authorization"));
    EXPECT_EQ(req.url().toString(QUrl::FullyEncoded),
              QStringLiteral("http://photos.example.net/photos?file=vacation.jpg&size=original"))
        << "the header placement leaves the address alone";
}

// The same appendix request with its fields placed in the query, the form body or nowhere: the
// signature is the published one whichever placement is chosen, and each placement carries it.
TEST(OAuthRequest, PlacementsCarryTheSameSignature)
{
    // The parameters are given through setParameters() here, not in the address as in the test
    // before; both ways lead to the same signature. The placement is set before prepare(), which
    // acts on it.
    const auto make = [](Request::Placement placement) {
        Request req(QUrl(QStringLiteral("http://photos.example.net/photos")),
                    Consumer{QStringLiteral("dpf43f3p2l4k3l03"), QStringLiteral("kd94hf93k423kf44")},
                    Token{QStringLiteral("nnpp935s01sl7vtp"), QStringLiteral("pfsferu6ol9j7j98"), {}});
        req.setParameters({{QStringLiteral("file"), QStringLiteral("vacation.jpg")},
                           {QStringLiteral("size"), QStringLiteral("original")}});
        req.setTimestamp(QStringLiteral("1191242096"));
        req.setNonce(QStringLiteral("kllo9940pd9333jh"));
        req.setPlacement(placement);
        req.prepare();
        return req;
    };
    const QString published = QStringLiteral("tR3+Ty81lMeYAr/Fid0kMTYa/WM=");

    const Request query = make(Request::Placement::Query);
    EXPECT_EQ(query.signature(), published);
    EXPECT_TRUE(query.header("Authorization").isEmpty());
    // The OAuth fields follow the request's own parameters in the same order as in the header,
    // although the signature was made over a sorted list.
    EXPECT_EQ(query.url().query(QUrl::FullyEncoded),
              QStringLiteral("file=vacation.jpg&size=original&oauth_consumer_key=dpf43f3p2l4k3l03&oauth_token=nnch734d00"
                             "sl2jdk&oauth_signature_method=HMAC-SHA1&oauth_signature=tR3%2BTy81lMeYAr%2FFid0kMTYa%2FWM"
                             "%3D&oauth_timestamp=1191242096&oauth_nonce=kllo9940pd9333jh&oauth_version=1.0"));

    // With None the fields are worked out but put nowhere, so a caller has to fetch them from
    // oauthParameters().
    const Request none = make(Request::Placement::None);
    EXPECT_EQ(none.signature(), published);
    EXPECT_EQ(none.url().query(), QStringLiteral("file=vacation.jpg&size=original"));
    EXPECT_TRUE(none.header("Authorization").isEmpty());
    const Params fields = none.oauthParameters();
    // Consumer key, token, method, signature, timestamp, nonce and version, which puts the
    // signature at index 3. The values come as plain text, so whoever sends them must encode them.
    ASSERT_EQ(fields.size(), 7);
    EXPECT_EQ(fields[3], qMakePair(QStringLiteral("oauth_signature"), published)) << "not encoded";
}

TEST(OAuthRequest, FormBodyPlacementAppendsTheFieldsAfterTheParameters)
{
    Request req(QUrl(QStringLiteral("http://127.0.0.1:9/api/t/add")),
                Consumer{QStringLiteral("ck"), QStringLiteral("cs")}, Token{QStringLiteral("tk"), QStringLiteral("ts"), {}});
    req.setMethod("POST");
    req.setParameters({{QStringLiteral("content"), QStringLiteral("a & b = c")},
                       {QStringLiteral("format"), QStringLiteral("json")}});
    req.setTimestamp(QStringLiteral("1300000000"));
    req.setNonce(QStringLiteral("123456"));
    req.setPlacement(Request::Placement::FormBody);
    // Taken before the OAuth fields are in the body. If prepare() signed a body that already held
    // them, the two signatures would differ.
    const QString before = req.computeSignature();
    req.prepare();
    EXPECT_EQ(req.signature(), before);
    EXPECT_EQ(req.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    EXPECT_EQ(req.body(), "content=a%20%26%20b%20%3D%20c&format=json&oauth_consumer_key=ck&oauth_token=tk"
                          "&oauth_signature_method=HMAC-SHA1&oauth_signature="
                          + oauth::percentEncode(before) + "&oauth_timestamp=1300000000&oauth_nonce=123456&oauth_version=1.0");
}

TEST(OAuthRequest, SignsWhatWasAddedBeforePrepareAndOnlyOnce)
{
    Request req(QUrl(QStringLiteral("http://photos.example.net/photos")),
                Consumer{QStringLiteral("dpf43f3p2l4k3l03"), QStringLiteral("kd94hf93k423kf44")},
                Token{QStringLiteral("nnpp935s01sl7vtp"), QStringLiteral("pfsferu6ol9j7j98"), {}});
    req.setTimestamp(QStringLiteral("1191242096"));
    req.setNonce(QStringLiteral("kllo9940pd9333jh"));
    // A hook adds the parameters after the request was made.
    req.setParameters({{QStringLiteral("file"), QStringLiteral("vacation.jpg")},
                       {QStringLiteral("size"), QStringLiteral("original")}});
    req.prepare();
    EXPECT_EQ(req.signature(), QStringLiteral("tR3+Ty81lMeYAr/Fid0kMTYa/WM="));
    const QByteArray header = req.header("Authorization");
    // This change comes after signing. A second prepare() that signed again would take in the new
    // file name, and the header would differ.
    req.setParameters({{QStringLiteral("file"), QStringLiteral("other.jpg")}});
    req.prepare();
    EXPECT_EQ(req.header("Authorization"), header) << "a second prepare changes nothing";
}

TEST(OAuthRequest, MultipartBodyIsNotSignedFormBodyIs)
{
    // The same bytes are given two content types, so the difference comes from the type alone: a
    // form-encoded body is read into the signed parameters, a multipart body is passed over.
    const auto make = [](const QByteArray& contentType) {
        Request req(QUrl(QStringLiteral("http://example.com/upload")), Consumer{QStringLiteral("k"), QStringLiteral("s")});
        req.setMethod("POST");
        req.setBody("status=hello", contentType);
        return req.signedParameters();
    };
    EXPECT_EQ(valueOf(make("application/x-www-form-urlencoded"), "status"), QStringLiteral("hello"));
    EXPECT_EQ(valueOf(make("multipart/form-data; boundary=xyz"), "status"), QStringLiteral("<absent>"));
    EXPECT_EQ(valueOf(make("multipart/form-data; boundary=xyz"), "oauth_token"), QStringLiteral("<absent>"))
        << "no token, no oauth_token";
}

TEST(OAuthRequest, ExtraParametersNeedANameAndAValue)
{
    Request req(QUrl(QStringLiteral("http://example.com/")), Consumer{QStringLiteral("k"), QStringLiteral("s")});
    // An empty name or value is turned down with false and leaves no entry behind.
    EXPECT_FALSE(req.setExtraOAuthParameter(QStringLiteral("oauth_verifier"), QString()));
    EXPECT_FALSE(req.setExtraOAuthParameter(QString(), QStringLiteral("x")));
    EXPECT_TRUE(req.extraOAuthParameters().isEmpty());
    // "b" is set before "a" and then once more: the second value replaces the first, and the list
    // is ordered by name, which gives a=1, b=3.
    EXPECT_TRUE(req.setExtraOAuthParameter(QStringLiteral("b"), QStringLiteral("2")));
    EXPECT_TRUE(req.setExtraOAuthParameter(QStringLiteral("a"), QStringLiteral("1")));
    EXPECT_TRUE(req.setExtraOAuthParameter(QStringLiteral("b"), QStringLiteral("3")));
    const Params fields = req.oauthParameters();
    // Six standard fields, as there is no token, and the two extras make eight, so the extras
    // begin at index 6.
    ASSERT_EQ(fields.size(), 8);
    EXPECT_EQ(fields[6], qMakePair(QStringLiteral("a"), QStringLiteral("1"))) << "extras last, by name";
    EXPECT_EQ(fields[7], qMakePair(QStringLiteral("b"), QStringLiteral("3")));
}

TEST(OAuthRequest, TimestampAndNonceAreFixedAtCreationFromTheirSources)
{
    Request::setTimeSource([] { return qint64(1318622958); });
    int n = 0;
    // The source is static and captures n by reference, so it has to be cleared before the test
    // returns.
    Request::setNonceSource([&n] { return QStringLiteral("nonce%1").arg(++n); });
    Request a(QUrl(QStringLiteral("http://example.com/")), Consumer{QStringLiteral("k"), QStringLiteral("s")});
    Request b(QUrl(QStringLiteral("http://example.com/")), Consumer{QStringLiteral("k"), QStringLiteral("s")});
    // An empty function brings back the built-in source. This is done before the checks, which
    // also shows that both requests took their values when they were constructed, not when they
    // are read.
    Request::setTimeSource({});
    Request::setNonceSource({});
    EXPECT_EQ(a.timestamp(), QStringLiteral("1318622958"));
    EXPECT_EQ(a.nonce(), QStringLiteral("nonce1"));
    EXPECT_EQ(b.nonce(), QStringLiteral("nonce2"));

    Request c(QUrl(QStringLiteral("http://example.com/")), Consumer{QStringLiteral("k"), QStringLiteral("s")});
    Request d(QUrl(QStringLiteral("http://example.com/")), Consumer{QStringLiteral("k"), QStringLiteral("s")});
    EXPECT_NE(c.nonce(), d.nonce());
    EXPECT_GE(c.nonce().size(), 16);
    // Five seconds of slack cover the time that passes between making the request and reading the
    // clock here.
    EXPECT_NEAR(c.timestamp().toLongLong(), QDateTime::currentSecsSinceEpoch(), 5);
}

// Without a consumer there is nothing to sign with, so prepare() adds neither a header nor query
// fields.
TEST(OAuthRequest, UnsignedRequestIsSentAsItIs)
{
    Request req(QUrl(QStringLiteral("http://example.com/services/rest/?method=x")));
    req.prepare();
    EXPECT_FALSE(req.isSigned());
    EXPECT_TRUE(req.header("Authorization").isEmpty());
    EXPECT_EQ(req.url().query(), QStringLiteral("method=x"));
    EXPECT_TRUE(req.authorizationHeaderValue().isEmpty());
}

TEST(TokenRecord, ReadFromAFormEncodedBody)
{
    // Fields may come in any order, names the token has no use for are passed over, and values are
    // percent-decoded: h%2Fb gives "h/b". What is missing gives an empty string, so an
    // oauth_problem answer or an empty body yields a token with no key and no secret.
    const struct {
        const char* body;
        const char* key;
        const char* secret;
        const char* handle;
    } cases[] = {
        // RFC 5849 section 1.2's answers
        {"oauth_token=hh8y41x9cueuliin&oauth_token_secret=hdro6908p8h5va26&oauth_callback_confirmed=true",
         "hh8y41x9cueuliin", "hdro6908p8h5va26", ""},
        {"oauth_token=nnpp935s01sl7vtp&oauth_token_secret=pfsferu6ol9j7j98", "nnpp935s01sl7vtp", "pfsferu6ol9j7j98", ""},
        {"oauth_session_handle=h%2Fb&oauth_token_secret=s%2B1&oauth_token=k%20k&name=x", "k k", "s+1", "h/b"},
        {"oauth_token=only", "only", "", ""},
        {"oauth_problem=signature_invalid", "", "", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        const Token t = Token::fromFormEncoded(c.body);
        EXPECT_EQ(t.key, QString::fromLatin1(c.key)) << c.body;
        EXPECT_EQ(t.secret, QString::fromLatin1(c.secret)) << c.body;
        EXPECT_EQ(t.sessionHandle, QString::fromLatin1(c.handle)) << c.body;
    }
}
