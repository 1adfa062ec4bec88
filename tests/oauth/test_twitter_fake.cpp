// The Twitter-shaped fakes driven by the app's signer, fetcher and multipart builder: the login and
// its PIN page, the status rules, the image host's Echo check against the Twitter fake, and the
// shortener's answers.
#include "FakeClient.h"
#include "TestSupport.h"
#include "TwitterFake.h"
#include "foundation/Multipart.h"

#include <QUrlQuery>

using fakeclient::Answer;
using fakes::ImageHostFake;
using fakes::ShortenerFake;
using fakes::TwitterFake;
using oauth::Consumer;
using oauth::Request;
using oauth::Token;

namespace {

const Consumer kConsumer{QStringLiteral("aB3dE5gH7jK9mN1pQr5tUv"), QStringLiteral("Qw3rTy7uIo9pAs1dFg5hJk8lZx2cVb4nM6qW8eR0t")};

// Gives each test the three services on their own servers, with one fetcher to reach them. The
// image host is built on the Twitter fake because it checks uploads against it.
class TwitterFakeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(twitter.listen());
        ASSERT_TRUE(host.listen());
        ASSERT_TRUE(shortener.listen());
        // Here the callback is registered with the service and not sent along with the request for
        // a token. It needs the port, so it follows listen().
        twitter.setRegisteredCallback(QUrl(QStringLiteral("http://127.0.0.1:%1/cb").arg(twitter.server().port())));
    }

    Answer send(const Request& r) { return fakeclient::send(fetcher, &context, r); }

    // Gets a request token, opens the page unsigned to authorise it, then exchanges it. Unlike the
    // Tencent login no verifier is passed on: the last leg is signed with the request token alone.
    Token login()
    {
        const Token rt = Token::fromFormEncoded(
            send(fakeclient::signedRequest(twitter.url(TwitterFake::kRequestTokenPath), kConsumer, {}, "POST")).body);
        const Answer page = send(Request(QUrl(twitter.url(TwitterFake::kAuthorizePath).toString() + "?oauth_token=" + rt.key)));
        EXPECT_TRUE(page.body.contains("http-equiv=\"refresh\""));
        const Answer at = send(fakeclient::signedRequest(twitter.url(TwitterFake::kAccessTokenPath), kConsumer, rt, "POST"));
        EXPECT_EQ(at.ticket.status, 200) << at.body.constData();
        return Token::fromFormEncoded(at.body);
    }

    Answer update(const Token& at, const QString& status)
    {
        return send(fakeclient::signedRequest(twitter.url(TwitterFake::kUpdatePath), kConsumer, at, "POST",
                                              {{QStringLiteral("status"), status}}));
    }

    // Builds an upload for the image host. The two credential headers are parameters, so that a
    // test can pair a good one with a bad one.
    Request upload(const Token& at, const QString& message, const QByteArray& echo, const QByteArray& provider)
    {
        // The realm is the Twitter address, not the host's, and matches the one echoFor() signs
        // with.
        const QString realm = twitter.baseUrl().toString();
        Request r(host.url(), kConsumer, at, realm);
        r.setMethod("POST");
        r.setHeader("X-Auth-Service-Provider", provider);
        r.setHeader("X-Verify-Credentials-Authorization", echo);
        fnd::MultipartBody body("0xKhTmLbOuNdArY");
        // Eight bytes in all: the escape before jpeg ends at the j, which is no hex digit.
        body.addFile(QStringLiteral("media"), QStringLiteral("upload.jpg"), {"Content-Type: image/jpg"}, "\xff\xd8jpeg\xff\xd9");
        body.addField(QStringLiteral("message"), message);
        r.setBody(body.body(), body.contentType());
        return r;
    }

    // Signs a request to the verify address without sending it and returns only the header value.
    // The image host can then show that signature to the service without being given the token's
    // secret.
    QByteArray echoFor(const Token& at) const
    {
        Request verify(twitter.url(TwitterFake::kVerifyPath), kConsumer, at, twitter.baseUrl().toString());
        return verify.authorizationHeaderValue();
    }

    TwitterFake twitter{kConsumer.key, kConsumer.secret};
    // Takes the Twitter fake in its constructor, so it has to stay declared after it.
    ImageHostFake host{twitter};
    ShortenerFake shortener;
    oauth::Fetcher fetcher;
    QObject context;
};

} // namespace

TEST_F(TwitterFakeTest, LoginAndWithoutACallbackThePinPage)
{
    const Token at = login();
    EXPECT_TRUE(twitter.isAccessToken(at.key));
    const Answer me = send(fakeclient::signedRequest(twitter.url(TwitterFake::kVerifyPath), kConsumer, at, "GET"));
    // Read as a 64-bit number, so that an id beyond the range of int is not cut short.
    EXPECT_EQ(me.json().value("id").toVariant().toLongLong(), twitter.userId());
    EXPECT_TRUE(twitter.refusals().isEmpty()) << twitter.refusals().join('\n').toStdString();

    // With no callback registered there is nowhere to send the browser, so the page shows a PIN
    // instead.
    twitter.setRegisteredCallback({});
    const Token rt = Token::fromFormEncoded(
        send(fakeclient::signedRequest(twitter.url(TwitterFake::kRequestTokenPath), kConsumer, {}, "POST")).body);
    const Answer pin = send(Request(QUrl(twitter.url(TwitterFake::kAuthorizePath).toString() + "?oauth_token=" + rt.key)));
    EXPECT_TRUE(pin.body.contains("id=\"oauth_pin\""));
}

TEST_F(TwitterFakeTest, StatusRulesAndTheirErrorMembers)
{
    const Token at = login();
    // 140 characters, counted as characters: emoji count once each.
    const QString full = QString(139, u'a') + QString::fromUtf8("\xF0\x9F\x98\x80");
    // The text holds 139 letters and one emoji. The emoji takes two UTF-16 units, so
    // QString::size() says 141, yet the fake counts 140 characters and accepts it.
    EXPECT_EQ(update(at, full).ticket.status, 200) << twitter.refusals().join('\n').toStdString();
    // Both refusals share status 403, so only the error text tells a caller which rule was broken.
    // The duplicate case relies on the same text having been accepted just before.
    struct Case {
        const char* name;
        QString status;
        int http;
        const char* error;
    } cases[] = {
        {"duplicate", full, 403, "Status is a duplicate."},
        {"141 characters", QString(141, u'b'), 403, "Status is over 140 characters."},
    };
    for (const Case& c : cases) {
        const Answer a = update(at, c.status);
        EXPECT_EQ(a.ticket.status, c.http) << c.name;
        EXPECT_EQ(a.json().value("error").toString(), QLatin1String(c.error)) << c.name;
    }
    // The same signed request twice: the nonce is refused as used.
    const Request once = fakeclient::signedRequest(twitter.url(TwitterFake::kUpdatePath), kConsumer, at, "POST",
                                                   {{QStringLiteral("status"), QStringLiteral("once")}});
    EXPECT_EQ(send(once).ticket.status, 200);
    const Answer again = send(once);
    EXPECT_EQ(again.ticket.status, 401);
    EXPECT_EQ(again.json().value("error").toString(), QStringLiteral("Invalid / used nonce"));
    // Neither the refused texts nor the repeated request left a status behind.
    EXPECT_EQ(twitter.statuses(), (QStringList{full, QStringLiteral("once")}));
}

TEST_F(TwitterFakeTest, ImageHostChecksTheEchoCredentialsWithTwitter)
{
    const Token at = login();
    // The address to verify at must be the very one that echoFor() signs for.
    const QByteArray provider = twitter.url(TwitterFake::kVerifyPath).toString().toUtf8();
    Answer a = send(upload(at, QStringLiteral("hello"), echoFor(at), provider));
    // Fatal, since the rest of the test counts on one accepted upload.
    ASSERT_EQ(a.ticket.status, 200) << a.body.constData() << host.refusals().join('\n').toStdString();
    EXPECT_TRUE(a.body.contains("<URL>" + host.pictureUrls().value(0).toUtf8() + "</URL>")) << a.body.constData();
    EXPECT_EQ(host.messages(), QStringList{QStringLiteral("hello")});
    // The host read the token out of the echoed header.
    EXPECT_EQ(host.received().value(0).echo.token, at.key);

    // Credentials signed for another address, a foreign provider, a stranger's token.
    Request elsewhere(twitter.url(TwitterFake::kFriendsPath), kConsumer, at);
    // The header is properly signed, but for the friends address. Checked against the verify
    // address, the signature cannot match.
    a = send(upload(at, QStringLiteral("x"), elsewhere.authorizationHeaderValue(), provider));
    EXPECT_EQ(a.ticket.status, 401);
    // Here the signature is good and only the provider is foreign, so the refusal must come from
    // comparing the address.
    a = send(upload(at, QStringLiteral("x"), echoFor(at), "https://elsewhere.example/1/account/verify_credentials.json"));
    EXPECT_EQ(a.ticket.status, 401);
    // The signature is made with a token that Twitter never issued, so there is no secret to check
    // it with.
    a = send(upload(at, QStringLiteral("x"), echoFor(Token{QStringLiteral("at-stranger"), QStringLiteral("s"), {}}), provider));
    EXPECT_EQ(a.ticket.status, 401);
    const QStringList refusals = host.refusals();
    ASSERT_EQ(refusals.size(), 3);
    EXPECT_TRUE(refusals[0].contains(QStringLiteral("signature does not match"))) << refusals[0].toStdString();
    EXPECT_TRUE(refusals[1].contains(QStringLiteral("X-Auth-Service-Provider"))) << refusals[1].toStdString();
    EXPECT_TRUE(refusals[2].contains(QStringLiteral("unknown token"))) << refusals[2].toStdString();
    // Only the first upload was kept.
    EXPECT_EQ(host.pictures().size(), 1);
}

TEST_F(TwitterFakeTest, ShortenerAnswers)
{
    // Percent-encodes the long address before putting it into the query. Without that, the &y=2 in
    // the first example would be read as a parameter of the shortener; encoded, it travels as
    // %26y%3D2. StrictMode keeps QUrl from correcting the result.
    const auto shorten = [&](const QString& longUrl) {
        const QUrl url(shortener.baseUrl().toString() + ShortenerFake::kShortenPath + "?login=&apikey=&longUrl="
                           + QString::fromLatin1(QUrl::toPercentEncoding(longUrl)) + "&format=txt",
                       QUrl::StrictMode);
        return send(Request(url));
    };
    const Answer a = shorten(QStringLiteral("http://example.com/a b?x=1&y=2"));
    EXPECT_TRUE(a.body.startsWith("http://bit.ly/")) << a.body.constData();
    // The text format ends its answer with a line break, which a caller has to strip before using
    // the address.
    EXPECT_TRUE(a.body.endsWith("\n"));
    // The fake holds the address in decoded form, with its space and ampersand back in place.
    EXPECT_EQ(shortener.longUrls().value(0), QStringLiteral("http://example.com/a b?x=1&y=2"));
    EXPECT_EQ(shorten(QStringLiteral("http://bit.ly/xyz")).body, "ALREADY_A_BITLY_LINK\n");
    EXPECT_EQ(shorten(QStringLiteral("not an address")).ticket.status, 500);
}

TEST(TwitterFakeTls, SecurePathsOverTls)
{
    TwitterFake twitter{kConsumer.key, kConsumer.secret};
    // Only the addresses are looked at and no request is sent, so the test CA need not be trusted
    // here.
    ASSERT_TRUE(twitter.listen(TwitterFake::Transport::SecureOverTls));
    EXPECT_EQ(twitter.url(TwitterFake::kAccessTokenPath).scheme(), QStringLiteral("https"));
    EXPECT_EQ(twitter.url(TwitterFake::kUpdatePath).scheme(), QStringLiteral("https"));
    // Not all signed calls move to TLS: this one keeps plain HTTP while the token exchange and the
    // posting of a status change over.
    EXPECT_EQ(twitter.url(TwitterFake::kFollowPath).scheme(), QStringLiteral("http"));
}
