// The Facebook client's requests against the fake: graph "me", the REST methods with their bodies,
// failures, and requests told apart by identity.
#include "FacebookClient.h"
#include "FacebookFake.h"
#include "SnsClientTest.h"

#include <QPainter>
#include <QThreadPool>

using namespace snstest;
using fakes::FacebookFake;

namespace {

// Blue fills the whole image before yellow covers its left half, so the default call gives 400 by
// 120 pixels with the colour edge at x = 200. The first fill must cover the full rectangle,
// because a QImage built from a size starts with undefined pixels.
fnd::Image testPicture(int w = 400, int h = 120)
{
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(img.rect(), QColor(30, 90, 200));
    p.fillRect(QRect(0, 0, w / 2, h), QColor(220, 180, 40));
    return fnd::Image(img);
}

// GoogleTest builds a new fixture for each test, so no answers, tokens or outcomes carry over
// between tests. Members are destroyed in reverse order, so the client goes before the fake it
// talks to; keep fake declared above client.
class FacebookClientTest : public SnsClientTest {
protected:
    // The base fixture comes first, then the fake, because the client's settings are read from the
    // fake once it has started. A failed ASSERT_TRUE here makes GoogleTest skip the test body, so
    // no test runs without a client.
    void SetUp() override
    {
        SnsClientTest::SetUp();
        ASSERT_TRUE(fake.start());
        client = std::make_unique<sns::FacebookClient>(sns::FacebookClient::Settings{
            QStringLiteral("123456789012345"), fake.dialogBase(), fake.graphBase(), fake.restBase(), fake.redirectUrl()});
        // The token must come from the fake: one it did not issue, such as "forged" further down,
        // is answered with error 190. The expiry lies a day ahead so that the session is still
        // current while the test runs.
        client->setAccessToken(fake.issueToken());
        client->setExpirationDate(QDateTime::currentDateTimeUtc().addDays(1));
    }
    FacebookFake fake;
    std::unique_ptr<sns::FacebookClient> client;
    RequestRecorder rec;
};

TEST_F(FacebookClientTest, GraphMeCarriesTheTokenInAHeaderAndAnswersTheUser)
{
    sns::Request* r = client->requestWithGraphPath(QStringLiteral("me"), &rec);
    ASSERT_TRUE(rec.waitForOutcomes(1));
    // The returned pointer is only compared, not dereferenced. A request deletes itself after
    // reporting, so r may already dangle by the time this line runs.
    EXPECT_EQ(rec.outcomes[0].request, r);
    ASSERT_TRUE(rec.outcomes[0].result);
    EXPECT_EQ(rec.outcomes[0].result->toMap().value(QStringLiteral("id")).toString(), QStringLiteral("100001"));
    EXPECT_EQ(rec.outcomes[0].result->toMap().value(QStringLiteral("name")).toString(), QStringLiteral("Fake User"));
    EXPECT_EQ(rec.loading, 1);
    // Comparing the whole list also rules out a second status, such as one from a repeated
    // request.
    EXPECT_EQ(rec.statuses, QList<int>{200});
    expectNoFaults(fake);
}

TEST_F(FacebookClientTest, APictureGoesAsAJpegPartDeclaredPng)
{
    const fnd::Image picture = testPicture();
    // The caption holds characters that a wrong encoding would change: "&" separates form fields,
    // "+" can turn into a space, "%" starts an escape, and the umlaut takes two bytes in UTF-8. It
    // must come back from the fake exactly as written.
    client->requestWithMethodName(QStringLiteral("photos.upload"),
                                  {sns::Param::image(QStringLiteral("picture"), picture),
                                   sns::Param::value(QStringLiteral("caption"), QStringLiteral("Über den Wolken & 100% +1"))},
                                  "POST", &rec);
    ASSERT_TRUE(rec.waitForOutcomes(1));
    // The streamed text is evaluated only when the assertion fails, so error is dereferenced only
    // when there is no result.
    ASSERT_TRUE(rec.outcomes[0].result) << rec.outcomes[0].error->localizedDescription.toStdString();
    EXPECT_EQ(rec.outcomes[0].result->toMap().value(QStringLiteral("pid")).toString(), QStringLiteral("100001_300"));
    const auto calls = fake.callsTo(QStringLiteral("photos.upload"));
    // This has to be an ASSERT, since the lines below index calls[0] and would run past the end of
    // an empty list.
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].httpMethod, "POST");
    EXPECT_EQ(calls[0].field(QStringLiteral("caption")), QStringLiteral("Über den Wolken & 100% +1"));
    EXPECT_EQ(calls[0].field(QStringLiteral("access_token")), client->accessToken());
    EXPECT_EQ(fake.lastPicture().size(), QSize(400, 120));
    // The JPEG at quality 0.5 of the picture, byte for byte.
    EXPECT_EQ(calls[0].file->content, picture.jpegData(0.5));
    expectNoFaults(fake);
}

TEST_F(FacebookClientTest, ARestCallAskedAsGetGoesAsPostWithTheTokenInTheBody)
{
    // The message contains both form separators. Sent unescaped, "a=b&c" would be read as a field
    // message with the value "a=b" and a second field c, and the comparison below would fail.
    sns::Request* r = client->requestWithMethodName(
        QStringLiteral("stream.publish"), {sns::Param::value(QStringLiteral("message"), QStringLiteral("a=b&c"))}, "GET", &rec);
    EXPECT_EQ(r->httpMethod(), "GET"); // what was asked
    ASSERT_TRUE(rec.waitForOutcomes(1));
    ASSERT_TRUE(rec.outcomes[0].result);
    EXPECT_EQ(rec.outcomes[0].result->toString(), QStringLiteral("100001_400")); // a bare JSON value
    const auto calls = fake.callsTo(QStringLiteral("stream.publish"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].httpMethod, "POST");
    EXPECT_EQ(calls[0].field(QStringLiteral("message")), QStringLiteral("a=b&c"));
    // Goes through the requests the fake's API server has seen and requires an empty query, so
    // neither the token nor the message may end up in an address. The path is printed to show
    // which request broke the rule.
    for (const fakes::HttpRequest& req : fake.api().requests())
        EXPECT_TRUE(req.query.isEmpty()) << req.path.toStdString();
    expectNoFaults(fake);
}

TEST_F(FacebookClientTest, FailuresComeBackAsErrors)
{
    // Each row arranges one failure and names the error code the client must report. In the first
    // row the HTTP status and the service's error_code are both 200, so there it is the
    // description that proves the body was read. In the graph row they differ: the status is 400,
    // and the expected code is 190 from the body.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        int code;
        const char* description; // empty: any
    } cases[] = {
        {"a REST error in a success status", [&] { fake.methodAnswer = fakes::scripted::json(200, R"({"error_code":200,"error_msg":"Permissions error"})"); },
         200, "Permissions error"},
        {"a graph error", [&] { fake.meAnswer = fakes::scripted::json(400, R"({"error":{"message":"Invalid token","code":190}})"); },
         190, "Invalid token"},
        {"a server error", [&] { fake.methodAnswer = fakes::scripted::serverError(); }, 500, ""},
        {"an answer that is not JSON", [&] { fake.methodAnswer = fakes::scripted::nonJson(); }, 200, ""},
        {"a token the service does not know", [&] { client->setAccessToken(QStringLiteral("forged")); }, 190, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The defaults are put back before arrange() runs, so a row changes only what it names and
        // inherits nothing from the row before. Resetting after arrange() would undo the failure
        // being tested.
        fake.methodAnswer = {};
        fake.meAnswer = fakes::scripted::json(200, R"({"id":"1"})");
        client->setAccessToken(fake.issuedToken());
        c.arrange();
        // Emptied for each row, so that waiting for one outcome means this row's outcome and index
        // 0 refers to it.
        rec.outcomes.clear();
        // The row is recognised by its text, which QByteArray compares by content. Rewording that
        // row in the table without changing this line would send it through the REST call, where
        // its meAnswer plays no part.
        const bool graph = QByteArray(c.what) == "a graph error";
        if (graph)
            client->requestWithGraphPath(QStringLiteral("me"), &rec);
        else
            client->requestWithMethodName(QStringLiteral("stream.publish"), {sns::Param::value(QStringLiteral("message"), QStringLiteral("m"))}, "POST", &rec);
        ASSERT_TRUE(rec.waitForOutcomes(1));
        ASSERT_TRUE(rec.outcomes[0].error);
        EXPECT_EQ(rec.outcomes[0].error->domain, QStringLiteral("facebookErrDomain"));
        EXPECT_EQ(rec.outcomes[0].error->code, c.code);
        if (*c.description) {
            EXPECT_EQ(rec.outcomes[0].error->localizedDescription, QString::fromLatin1(c.description));
        }
        EXPECT_FALSE(rec.outcomes[0].error->localizedDescription.isEmpty());
    }
}

TEST_F(FacebookClientTest, NoConnectionAndAnUntrustedServerFail)
{
    // This client has its own refused addresses for graph and REST, so the failure comes from the
    // connection and leaves the fixture's client untouched.
    sns::FacebookClient refused({QStringLiteral("1"), fake.dialogBase(), fakes::refusedUrl(), fakes::refusedUrl(), fake.redirectUrl()});
    refused.requestWithGraphPath(QStringLiteral("me"), &rec);
    ASSERT_TRUE(rec.waitForOutcomes(1));
    EXPECT_TRUE(rec.outcomes[0].error);

    // Trust in the test authority is withdrawn just for the second request and given back once its
    // outcome is in. It is set through a free function rather than on the client, so it would
    // otherwise outlast this step.
    testsupport::trustTestCa(false);
    client->requestWithGraphPath(QStringLiteral("me"), &rec);
    ASSERT_TRUE(rec.waitForOutcomes(2));
    testsupport::trustTestCa(true);
    EXPECT_TRUE(rec.outcomes[1].error);
    // Neither attempt may reach the service: the first is refused a connection, and the second
    // must stop at the certificate, before the request with its token is sent.
    EXPECT_EQ(fake.meRequests(), 0);
}

TEST_F(FacebookClientTest, OverlappingRequestsAreToldApartAndACancelledOneIsSilent)
{
    sns::Request* me = client->requestWithGraphPath(QStringLiteral("me"), &rec);
    // A QPointer turns null when its object is destroyed, which lets the test watch for the
    // deletion. The raw pointer me cannot show that and serves only for comparing identities.
    QPointer<sns::Request> gone(me);
    sns::Request* friends = client->requestWithMethodName(
        QStringLiteral("friends.getAppUsers"), {sns::Param::value(QStringLiteral("session_key"), QStringLiteral("0123456789abcdef0123456789abcdef"))}, "GET", &rec);
    ASSERT_TRUE(rec.waitForOutcomes(2));
    // The two answers may arrive in either order, so the loop goes by the request pointer and not
    // by the index.
    for (const auto& o : rec.outcomes) {
        ASSERT_TRUE(o.result);
        if (o.request == me) {
            EXPECT_EQ(o.result->toMap().value(QStringLiteral("id")).toString(), QStringLiteral("100001"));
        } else {
            EXPECT_EQ(o.request, friends);
            EXPECT_EQ(o.result->toStringList(), fake.friends);
        }
    }
    // Each request is gone once it has reported.
    EXPECT_TRUE(waitFor([&] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); return gone.isNull(); }));

    // A request cancelled while the service has yet to answer reports nothing.
    fake.methodAnswer = fakes::scripted::neverAnswer();
    QPointer<sns::Request> cancelled = client->requestWithMethodName(QStringLiteral("stream.publish"), {}, "POST", &rec);
    // Waiting until the fake has received the call makes sure that a request already under way is
    // cancelled. The test below covers one cancelled before it is sent.
    ASSERT_TRUE(waitFor([&] { return fake.callsTo(QStringLiteral("stream.publish")).size() == 1; }));
    ASSERT_FALSE(cancelled.isNull());
    cancelled->cancel();
    // Leaves 200 ms for a stray report to arrive. The count stays at 2, which are the outcomes of
    // the first half.
    QTest::qWait(200);
    EXPECT_EQ(rec.outcomes.size(), 2);
    EXPECT_TRUE(cancelled.isNull());
}

TEST_F(FacebookClientTest, ARequestCancelledAtOnceHoldsUpNoOther)
{
    sns::Request* me = client->requestWithGraphPath(QStringLiteral("me"), &rec);
    QPointer<sns::Request> cancelled = client->requestWithMethodName(QStringLiteral("stream.publish"), {}, "POST", &rec);
    // Nothing between creating and cancelling this request returns to the event loop, so it is
    // cancelled in the same turn, while the graph request made just before is still pending.
    cancelled->cancel();
    ASSERT_TRUE(rec.waitForOutcomes(1));
    EXPECT_EQ(rec.outcomes[0].request, me);
    EXPECT_TRUE(rec.outcomes[0].result);
    QTest::qWait(50);
    EXPECT_EQ(rec.outcomes.size(), 1);
}

TEST_F(FacebookClientTest, APictureRequestEndedWhileItsPictureIsEncodedSendsNothing)
{
    const fnd::Image picture = testPicture(1600, 240);
    const auto upload = [&](sns::FacebookClient& c) {
        return c.requestWithMethodName(QStringLiteral("photos.upload"), {sns::Param::image(QStringLiteral("picture"), picture)},
                                       "POST", &rec);
    };
    // Cancelled once its encoding is done but before the bytes are handed over.
    QPointer<sns::Request> cancelled = upload(*client);
    // waitForDone() blocks this thread without running its event loop. The encoding is therefore
    // finished, but its result cannot have been delivered when cancel() is called. A wait that
    // processes events here would let the upload go out first.
    QThreadPool::globalInstance()->waitForDone();
    cancelled->cancel();
    // Its client destroyed at once, the encoding still to hand over.
    auto other = std::make_unique<sns::FacebookClient>(sns::FacebookClient::Settings{
        QStringLiteral("123456789012345"), fake.dialogBase(), fake.graphBase(), fake.restBase(), fake.redirectUrl()});
    // The second client gets a valid token and expiry, so that its upload would be able to
    // succeed. Otherwise its silence could come from a missing login and prove nothing about the
    // destruction.
    other->setAccessToken(client->accessToken());
    other->setExpirationDate(client->expirationDate());
    upload(*other);
    other.reset();
    // A request left alone goes out after both would have and is the only one the service sees.
    sns::Request* kept = upload(*client);
    ASSERT_TRUE(rec.waitForOutcomes(1));
    EXPECT_EQ(rec.outcomes[0].request, kept);
    EXPECT_TRUE(rec.outcomes[0].result);
    // Three uploads were started and one may arrive. A late send from the cancelled request or the
    // destroyed client would raise this count.
    EXPECT_EQ(fake.callsTo(QStringLiteral("photos.upload")).size(), 1);
    EXPECT_EQ(fake.lastPicture().size(), QSize(1600, 240));
    EXPECT_EQ(rec.outcomes.size(), 1);
    EXPECT_TRUE(cancelled.isNull());
    expectNoFaults(fake);
}

} // namespace
