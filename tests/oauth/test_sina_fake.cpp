// The Sina-shaped fake driven by the app's signer, fetcher and multipart builder the way the
// sharer drives it: the password login, the posts with the service's signing rule for pictures,
// and the refusals the sharer must read.
#include "FakeClient.h"
#include "SinaFake.h"
#include "TestSupport.h"
#include "foundation/Multipart.h"

#include <QJsonArray>

using fakeclient::Answer;
using fakes::SinaFake;
using oauth::Consumer;
using oauth::Params;
using oauth::Request;
using oauth::Token;

namespace {

// The fake is built with this same pair, so client and server derive the same signing key. The key
// also travels as the source field of posts.
const Consumer kConsumer{QStringLiteral("3318847562"), QStringLiteral("0123456789abcdef0123456789abcdef")};

// GoogleTest builds a new fixture for each test, so accounts, tokens, posts and refusals start
// fresh. The helpers build on each other: login() runs requestToken() and authorize(), then trades
// the verifier for the access token that upload() signs with.
class SinaFakeTest : public ::testing::Test {
protected:
    // A failed assertion in SetUp keeps the test body from running, so no test sends requests to a
    // server that is not listening.
    void SetUp() override { ASSERT_TRUE(fake.listen()); }

    // The namespace must be spelled out: a plain send would find this member and not the free
    // function.
    Answer send(const Request& r) { return fakeclient::send(fetcher, &context, r); }

    // Uses EXPECT because the ASSERT macros cannot be used in a function that returns a value.
    // After a failure the token is parsed from whatever body came back, so later steps fail too.
    Token requestToken()
    {
        const Answer a = send(fakeclient::signedRequest(fake.url(SinaFake::kRequestTokenPath), kConsumer, {}, "POST"));
        EXPECT_EQ(a.ticket.status, 200) << a.body.constData();
        return Token::fromFormEncoded(a.body);
    }

    Answer authorize(const Token& rt, const QString& user, const QString& password)
    {
        // The three values must go through one arg() call, which fills the places in a single
        // pass. The password "p&ss=w+rd %" becomes p%26ss%3Dw%2Brd%20%25, and chained calls would
        // take %26 or %3 inside it for further placeholders.
        const QString query = QStringLiteral("?oauth_token=%1&oauth_callback=json&display=&userId=%2&passwd=%3")
                                  .arg(rt.key, QString::fromLatin1(QUrl::toPercentEncoding(user)),
                                       QString::fromLatin1(QUrl::toPercentEncoding(password)));
        // The query is already encoded, so StrictMode takes it as it is; the tolerant mode would
        // quietly repair a badly encoded one and hide the mistake.
        Request r(QUrl(fake.url(SinaFake::kAuthorizePath).toString() + query, QUrl::StrictMode), kConsumer, rt);
        r.setMethod("POST");
        return send(r);
    }

    // Runs the three calls in their required order: request token, authorization, access token. It
    // relies on the account the fake starts with, so a test that calls setAccount() has to log in
    // by itself.
    Token login()
    {
        const Token rt = requestToken();
        const Answer a = authorize(rt, QStringLiteral("jorn@example.com"), QStringLiteral("secret"));
        EXPECT_EQ(a.ticket.status, 200) << a.body.constData();
        const Answer at = send(fakeclient::signedRequest(fake.url(SinaFake::kAccessTokenPath), kConsumer, rt, "POST",
                                                         {{QStringLiteral("oauth_verifier"), a.json().value("oauth_verifier").toString()}}));
        EXPECT_EQ(at.ticket.status, 200) << at.body.constData();
        return Token::fromFormEncoded(at.body);
    }

    // Signed while source and status are a form body, then sent as the service's multipart body.
    Request upload(const Token& at, const QString& status, const QByteArray& jpeg)
    {
        const Params params{{QStringLiteral("status"), status}, {QStringLiteral("source"), kConsumer.key}};
        Request r = fakeclient::signedRequest(fake.url(SinaFake::kUploadPath), kConsumer, at, "POST", params);
        // prepare() has to run while the form parameters are still in place, because that is when
        // status and source enter the signature. setBody() then swaps the body under the finished
        // header. The other way round, the signature would lack the two fields and the fake would
        // refuse the post.
        r.prepare();
        fnd::MultipartBody body("0xKhTmLbOuNdArY", {false, fnd::MultipartBody::Ending::Close, "Content-disposition", "; "});
        body.addField(QStringLiteral("source"), kConsumer.key);
        body.addField(QStringLiteral("status"), status);
        body.addFile(QStringLiteral("pic"), QStringLiteral("image.jpg"), {"Content-Type: image/jpeg"}, jpeg);
        r.setBody(body.body(), body.contentType());
        return r;
    }

    // Members are destroyed in reverse order, so the context and the fetcher go before the server
    // they talk to.
    SinaFake fake{kConsumer.key, kConsumer.secret};
    oauth::Fetcher fetcher;
    QObject context;
};

} // namespace

TEST_F(SinaFakeTest, PasswordLoginGivesAVerifierAndThenAnAccessToken)
{
    // The name and password contain characters with a meaning of their own in a query: "&", "=",
    // "+", a space and "%". One missed encoding step would cut or change them, and the comparisons
    // with lastUserName() and lastPassword() would show it.
    fake.setAccount(QStringLiteral("a&b=c@example.com"), QStringLiteral("p&ss=w+rd %"));
    const Token rt = requestToken();
    const Answer a = authorize(rt, QStringLiteral("a&b=c@example.com"), QStringLiteral("p&ss=w+rd %"));
    ASSERT_EQ(a.ticket.status, 200) << a.body.constData() << fake.refusals().join('\n').toStdString();
    EXPECT_EQ(fake.lastUserName(), QStringLiteral("a&b=c@example.com"));
    EXPECT_EQ(fake.lastPassword(), QStringLiteral("p&ss=w+rd %"));
    EXPECT_EQ(a.json().value("oauth_token").toString(), rt.key);
    EXPECT_EQ(a.json().value("oauth_verifier").toString(), fake.lastVerifier());

    const Answer at = send(fakeclient::signedRequest(fake.url(SinaFake::kAccessTokenPath), kConsumer, rt, "POST",
                                                     {{QStringLiteral("oauth_verifier"), fake.lastVerifier()}}));
    ASSERT_EQ(at.ticket.status, 200) << at.body.constData();
    const Token token = Token::fromFormEncoded(at.body);
    EXPECT_TRUE(fake.isAccessToken(token.key));
    EXPECT_TRUE(fake.refusals().isEmpty()) << fake.refusals().join('\n').toStdString();

    const Answer me = send(fakeclient::signedRequest(fake.url(SinaFake::kVerifyPath), kConsumer, token, "GET"));
    // Goes through QVariant to read a 64-bit number. QJsonValue::toInt() would return 0 for an id
    // that does not fit an int.
    EXPECT_EQ(me.json().value("id").toVariant().toLongLong(), fake.userId());
    // The authorize address also has oauth_token and oauth_callback in its query, yet the signed
    // fields must still be found in the header.
    for (const auto& r : fake.allReceived())
        EXPECT_EQ(r.oauth.place, fakes::OAuthPlace::Header) << r.path.toStdString();
}

TEST_F(SinaFakeTest, RefusalsTheSharerReads)
{
    const Token rt = requestToken();
    // A wrong password: 403, and the request token stays open for another try.
    const Answer wrong = authorize(rt, QStringLiteral("jorn@example.com"), QStringLiteral("nope"));
    EXPECT_EQ(wrong.ticket.status, 403);
    EXPECT_TRUE(wrong.json().contains("error"));
    EXPECT_EQ(authorize(rt, QStringLiteral("jorn@example.com"), QStringLiteral("secret")).ticket.status, 200);

    // A wrong verifier.
    EXPECT_EQ(send(fakeclient::signedRequest(fake.url(SinaFake::kAccessTokenPath), kConsumer, rt, "POST",
                                             {{QStringLiteral("oauth_verifier"), QStringLiteral("1")}}))
                  .ticket.status,
              401);
    // The fields anywhere but the header.
    Request query(fake.url(SinaFake::kRequestTokenPath), kConsumer);
    // Apart from the method and the placement this is an ordinary token request, so the 401 comes
    // from where the fields travel.
    query.setMethod("POST");
    query.setPlacement(Request::Placement::Query);
    EXPECT_EQ(send(query).ticket.status, 401);
    const QStringList refusals = fake.refusals();
    // Stops here if the count is off, since the lines below index the list. The entries follow the
    // order of the requests: password, verifier, placement. The successful login between them adds
    // none.
    ASSERT_EQ(refusals.size(), 3);
    EXPECT_TRUE(refusals[0].contains(QStringLiteral("password")));
    EXPECT_TRUE(refusals[1].contains(QStringLiteral("oauth_verifier")));
    EXPECT_TRUE(refusals[2].contains(QStringLiteral("does not read")));
}

TEST_F(SinaFakeTest, PostsAndTheRepeatedTextRule)
{
    const Token at = login();
    // The bytes include a blank line and "--", which also occur in multipart framing. The parser
    // must split at the full boundary only and return the picture unchanged.
    const QByteArray jpeg("\xff\xd8\xff\xe0 jpeg \r\n\r\n-- bytes \xff\xd9", 24);
    Answer a = send(upload(at, QStringLiteral("abc"), jpeg));
    ASSERT_EQ(a.ticket.status, 200) << a.body.constData() << fake.refusals().join('\n').toStdString();
    ASSERT_EQ(fake.pictures().size(), 1);
    EXPECT_EQ(fake.pictures()[0], jpeg);
    // value(0) gives an empty entry if nothing was recorded, so the checks below fail instead of
    // reading past the end of the list.
    const auto got = fake.received(SinaFake::kUploadPath).value(0);
    EXPECT_EQ(got.multipart.names(), (QStringList{"source", "status", "pic"}));
    EXPECT_TRUE(got.multipart.closed);

    // The same text again is refused; with the trailing "." it goes through.
    a = send(upload(at, QStringLiteral("abc"), jpeg));
    EXPECT_EQ(a.ticket.status, 400);
    EXPECT_TRUE(a.json().value("error").toString().contains(QStringLiteral("repeated")));
    EXPECT_EQ(send(upload(at, QStringLiteral("abc."), jpeg)).ticket.status, 200);

    // A picture post whose status was not signed is refused.
    Request unsigned_ = upload(at, QStringLiteral("xyz"), jpeg);
    // Boundary and layout equal those of upload(), so the status text is the only difference. The
    // header still holds the signature made for "xyz", while the fake computes its own from the
    // status it receives, and the two no longer match.
    fnd::MultipartBody other("0xKhTmLbOuNdArY", {false, fnd::MultipartBody::Ending::Close, "Content-disposition", "; "});
    other.addField(QStringLiteral("source"), kConsumer.key);
    other.addField(QStringLiteral("status"), QStringLiteral("changed after signing"));
    other.addFile(QStringLiteral("pic"), QStringLiteral("image.jpg"), {"Content-Type: image/jpeg"}, jpeg);
    unsigned_.setBody(other.body(), other.contentType());
    EXPECT_EQ(send(unsigned_).ticket.status, 401);

    a = send(fakeclient::signedRequest(fake.url(SinaFake::kUpdatePath), kConsumer, at, "POST",
                                       {{QStringLiteral("status"), QStringLiteral("text & more")}, {QStringLiteral("source"), kConsumer.key}}));
    EXPECT_EQ(a.ticket.status, 200) << a.body.constData();
    // Lists accepted posts only, in order. The repeated "abc" and the post changed after signing
    // must leave no entry.
    EXPECT_EQ(fake.statuses(), (QStringList{"abc", "abc.", "text & more"}));
}

TEST_F(SinaFakeTest, FollowAndFriendIds)
{
    const Token at = login();
    // Set before the request, as the fake answers from this list. The count of 5000 asked for
    // below is far above three, so the whole list is expected back.
    fake.setFriendIds({11, 22, 33});
    send(fakeclient::signedRequest(fake.url(SinaFake::kFollowPath), kConsumer, at, "POST",
                                   {{QStringLiteral("screen_name"), QStringLiteral("BremixJornwerk")}}));
    EXPECT_TRUE(fake.following().contains(QStringLiteral("BremixJornwerk")));
    send(fakeclient::signedRequest(fake.url(SinaFake::kUnfollowPath), kConsumer, at, "POST",
                                   {{QStringLiteral("screen_name"), QStringLiteral("BremixJornwerk")}}));
    EXPECT_TRUE(fake.following().isEmpty());
    const Answer ids = send(fakeclient::signedRequest(fake.url(SinaFake::kFriendsPath), kConsumer, at, "GET",
                                                      {{QStringLiteral("user_id"), QString::number(fake.userId())},
                                                       {QStringLiteral("count"), QStringLiteral("5000")}}));
    EXPECT_EQ(ids.json().value("ids").toArray().size(), 3);
    // The follow and unfollow replies are not looked at above, so this is where a refusal of
    // either would be reported with its reason.
    EXPECT_TRUE(fake.refusals().isEmpty()) << fake.refusals().join('\n').toStdString();
}

// Does not use the fixture, whose SetUp() already starts the fake with the default transport. The
// test certificate authority has to be trusted before the client connects, and the trust is
// withdrawn once the answer is in.
TEST(SinaFakeTls, TokenCallsOverTls)
{
    testsupport::trustTestCa(true);
    SinaFake fake{kConsumer.key, kConsumer.secret};
    ASSERT_TRUE(fake.listen(SinaFake::Transport::SecureOverTls));
    // Under this transport only some paths use TLS: authorize gets an https address while posting
    // stays on http. Callers must therefore ask url() for each path and not reuse one base
    // address.
    EXPECT_EQ(fake.url(SinaFake::kAuthorizePath).scheme(), QStringLiteral("https"));
    EXPECT_EQ(fake.url(SinaFake::kUpdatePath).scheme(), QStringLiteral("http"));
    oauth::Fetcher fetcher;
    QObject context;
    const Answer a = fakeclient::send(fetcher, &context,
                                      fakeclient::signedRequest(fake.url(SinaFake::kRequestTokenPath), kConsumer, {}, "POST"));
    testsupport::trustTestCa(false);
    EXPECT_EQ(Token::fromFormEncoded(a.body).key, fake.lastRequestToken()) << a.body.constData();
    // The scheme is signed, so the fake has to know that the call came in over TLS. A base string
    // starting with http would not match the client's signature.
    EXPECT_TRUE(fake.received(SinaFake::kRequestTokenPath).value(0).oauth.baseString.startsWith("POST&https%3A%2F%2F"));
}
