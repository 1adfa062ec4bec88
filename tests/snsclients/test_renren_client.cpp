// The Renren client against its fake: the session key fetched after the dialog (and before the
// first call of a restored login), signed REST calls, the picture part, failures.
#include "RenrenClient.h"
#include "RenrenFake.h"
#include "SnsClientTest.h"

#include <QPainter>

using namespace snstest;
using fakes::RenrenFake;

namespace {

// The login and the calls are recorded separately, in session and rec, so a test can tell a failed
// login from a failed request.
class RenrenClientTest : public SnsClientTest {
protected:
    void SetUp() override
    {
        SnsClientTest::SetUp();
        ASSERT_TRUE(fake.start());
        client = makeClient();
    }
    // Gives a client without token or session key. SetUp() uses it for the fixture, and a later
    // test uses it again for a client that has never logged in.
    std::unique_ptr<sns::RenrenClient> makeClient()
    {
        return std::make_unique<sns::RenrenClient>(sns::RenrenClient::Settings{
            fake.apiKey, QStringLiteral("123456"), fake.authorizeUrl(), fake.sessionKeyUrl(), fake.restServer(), fake.redirectUrl()});
    }
    // The REST method travels as an ordinary parameter named "method", next to the arguments of
    // the call, unlike the Facebook client, which takes the name separately.
    sns::Params userInfo() const
    {
        return {sns::Param::value(QStringLiteral("method"), QStringLiteral("users.getInfo")),
                sns::Param::value(QStringLiteral("fields"), QStringLiteral("uid,name"))};
    }
    RenrenFake fake;
    std::unique_ptr<sns::RenrenClient> client;
    SessionRecorder session;
    RequestRecorder rec;
};

// The pairs are passed as c, a, b, so the result matches only if they are sorted by name first.
// They are joined without a separator, the space in "x y" stays unencoded, and the secret follows
// directly. The digest is compared as lowercase hex.
TEST(RenrenSignature, SortedPairsAndTheSecret)
{
    // md5("a=1b=2c=x y" + "s3cret")
    EXPECT_EQ(sns::RenrenClient::signature({{QStringLiteral("c"), QStringLiteral("x y")}, {QStringLiteral("a"), QStringLiteral("1")},
                                            {QStringLiteral("b"), QStringLiteral("2")}}, QStringLiteral("s3cret")),
              QString::fromLatin1(QCryptographicHash::hash("a=1b=2c=x ys3cret", QCryptographicHash::Md5).toHex()));
}

TEST_F(RenrenClientTest, TheDialogLoginEndsOnceTheSessionKeyHasCome)
{
    client->authorize({QStringLiteral("photo_upload")}, &session);
    ASSERT_TRUE(logInThroughPage(*client));
    ASSERT_TRUE(waitFor([&] { return !session.events.isEmpty(); }));
    EXPECT_EQ(session.events, QStringList{QStringLiteral("login")});
    EXPECT_EQ(fake.sessionKeyRequests(), 1);
    EXPECT_EQ(client->accessToken(), fake.issuedToken());
    // The fake derives the key from the token, so this also shows that the key was fetched with
    // the token of this login.
    EXPECT_EQ(client->sessionKey(), QStringLiteral("sk-") + fake.issuedToken());

    client->requestWithParams(userInfo(), &rec);
    ASSERT_TRUE(rec.waitForOutcomes(1));
    ASSERT_TRUE(rec.outcomes[0].result) << rec.outcomes[0].error->localizedDescription.toStdString();
    // The answer to this call is a list at the top level, even for a single user.
    const QVariantList users = rec.outcomes[0].result->toList();
    ASSERT_EQ(users.size(), 1);
    EXPECT_EQ(users[0].toMap().value(QStringLiteral("uid")).toLongLong(), 300001);
    EXPECT_EQ(fake.sessionKeyRequests(), 1); // the key is kept
    const auto calls = fake.callsTo(QStringLiteral("users.getInfo"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].field(QStringLiteral("fields")), QStringLiteral("uid,name"));
    expectNoFaults(fake);
}

TEST_F(RenrenClientTest, AFailedSessionKeyFailsTheLogin)
{
    // The page login still succeeds, and just the key exchange after it fails. The client must
    // then give up the token it had already received, because a login without a key counts as
    // none.
    fake.answerSessionKey = false;
    client->authorize({QStringLiteral("photo_upload")}, &session);
    ASSERT_TRUE(logInThroughPage(*client));
    ASSERT_TRUE(waitFor([&] { return !session.events.isEmpty(); }));
    EXPECT_EQ(session.events, QStringList{QStringLiteral("notLogin failed")});
    EXPECT_TRUE(client->accessToken().isEmpty());
}

TEST_F(RenrenClientTest, ARestoredLoginFetchesTheKeyOnceForTheCallsWaiting)
{
    // Only the token and its expiry are set, as for a login saved earlier, so the client has to
    // fetch the session key before it can sign its first call.
    client->setAccessToken(fake.issueToken());
    client->setExpirationDate(QDateTime::currentDateTimeUtc().addDays(30));
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(QColor(10, 200, 30));
    sns::Request* info = client->requestWithParams(userInfo(), &rec);
    // Made before the event loop runs again, so both calls are waiting for the key at the same
    // time. Fetching it once per call would show as two key requests below.
    sns::Request* upload = client->requestWithParams(
        {sns::Param::value(QStringLiteral("method"), QStringLiteral("photos.upload")),
         sns::Param::image(QStringLiteral("upload"), fnd::Image(img)),
         sns::Param::value(QStringLiteral("caption"), QStringLiteral("全景 & more"))},
        &rec);
    // The request takes its name from the "method" parameter, and the name is available before
    // anything has been sent.
    EXPECT_EQ(upload->name(), QStringLiteral("photos.upload"));
    ASSERT_TRUE(rec.waitForOutcomes(2));
    EXPECT_EQ(fake.sessionKeyRequests(), 1);
    for (const auto& o : rec.outcomes) {
        ASSERT_TRUE(o.result) << o.error->localizedDescription.toStdString();
        EXPECT_TRUE(o.request == info || o.request == upload);
    }
    const auto calls = fake.callsTo(QStringLiteral("photos.upload"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].field(QStringLiteral("caption")), QStringLiteral("全景 & more"));
    ASSERT_TRUE(calls[0].file);
    // The picture goes out as PNG here, so the uploaded bytes equal a fresh encoding of the same
    // image; the Facebook client sends JPEG instead.
    EXPECT_EQ(calls[0].file->content, fnd::Image(img).pngData());
    EXPECT_EQ(fake.lastPicture().size(), QSize(64, 48));
    expectNoFaults(fake);
}

TEST_F(RenrenClientTest, FailuresOfCallsAndOfTheKey)
{
    // A token the service does not know: the key exchange fails, and so does every waiting call.
    client->setAccessToken(QStringLiteral("forged"));
    client->requestWithParams(userInfo(), &rec);
    client->requestWithParams(userInfo(), &rec);
    ASSERT_TRUE(rec.waitForOutcomes(2));
    EXPECT_TRUE(rec.outcomes[0].error && rec.outcomes[1].error);
    // The calls themselves must not be sent without a key, so the fake sees none of them.
    EXPECT_TRUE(fake.callsTo(QStringLiteral("users.getInfo")).isEmpty());

    // A service error in the answer.
    rec.outcomes.clear();
    // The same client goes on with a valid token. The failed exchange before must not stick: a new
    // token leads to a new attempt for a key.
    client->setAccessToken(fake.issueToken());
    fake.methodAnswer = fakes::scripted::json(200, R"({"error_code":20001,"error_msg":"Upload failed"})");
    client->requestWithParams(userInfo(), &rec);
    ASSERT_TRUE(rec.waitForOutcomes(1));
    ASSERT_TRUE(rec.outcomes[0].error);
    // The HTTP status is 200, so the code 20001 can only come from the body of the answer.
    EXPECT_EQ(rec.outcomes[0].error->code, 20001);
    EXPECT_EQ(rec.outcomes[0].error->localizedDescription, QStringLiteral("Upload failed"));
    EXPECT_EQ(rec.outcomes[0].error->domain, QStringLiteral("RenrenErrDomain"));

    // Without a token nothing is sent.
    rec.outcomes.clear();
    auto fresh = makeClient();
    // The missing login is also reported through the delegate as an error outcome, so callers have
    // one place to handle failures.
    fresh->requestWithParams(userInfo(), &rec);
    ASSERT_TRUE(rec.waitForOutcomes(1));
    EXPECT_TRUE(rec.outcomes[0].error);
}

TEST_F(RenrenClientTest, LogoutClearsTokenKeyAndCookies)
{
    client->authorize({QStringLiteral("photo_upload")}, &session);
    ASSERT_TRUE(logInThroughPage(*client));
    // Waiting for exactly one "login" entry makes sure that the "logout" found last was added by
    // the call below.
    ASSERT_TRUE(waitFor([&] { return session.events == QStringList{QStringLiteral("login")}; }));
    client->logout(&session);
    EXPECT_EQ(session.events.last(), QStringLiteral("logout"));
    EXPECT_TRUE(client->accessToken().isEmpty());
    // The key belongs to the token that was just removed, so both must go together.
    EXPECT_TRUE(client->sessionKey().isEmpty());
    EXPECT_FALSE(client->expirationDate().isValid());
    EXPECT_TRUE(cookiesGone(fake.dialogUrl()));
}

} // namespace
