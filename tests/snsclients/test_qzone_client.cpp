// The QZone client against its fake: the open id after the dialog, user info and the picture
// upload with their response callbacks, the no-network callback, logout.
#include "QZoneClient.h"
#include "QZoneFake.h"
#include "SnsClientTest.h"

using namespace snstest;
using fakes::QZoneFake;

namespace {

// One object plays both roles the client needs: it records session events through its base and the
// API responses in its own lists. The responses arrive by reference and are appended as copies, so
// a test can read them after the callback has returned.
struct QZoneRecorder : SessionRecorder, sns::QZoneDelegate {
    QList<sns::APIResponse> userInfo, uploads;
    void getUserInfoResponse(sns::QZoneClient*, const sns::APIResponse& r) override { userInfo << r; }
    void uploadPicResponse(sns::QZoneClient*, const sns::APIResponse& r) override { uploads << r; }
};

// The client receives rec in its constructor, so rec is declared before it and outlives it. Keep
// that order, and keep fake first, so that the client is destroyed before both.
class QZoneClientTest : public SnsClientTest {
protected:
    void SetUp() override
    {
        SnsClientTest::SetUp();
        ASSERT_TRUE(fake.start());
        client = std::make_unique<sns::QZoneClient>(
            sns::QZoneClient::Settings{fake.appId, fake.authorizeUrl(), fake.apiBase(), {}}, &rec, &rec);
        client->setRedirectURI(fake.redirectUrl().toString());
    }
    // Puts the client into a logged-in state without the dialog by setting the token, its expiry
    // and the open id. Before this call getUserInfo() refuses to start; afterwards it runs.
    void loggedIn()
    {
        client->setAccessToken(fake.issueToken());
        client->setExpirationDate(QDateTime::currentDateTimeUtc().addDays(90));
        client->setOpenId(fake.openId);
    }
    QZoneFake fake;
    QZoneRecorder rec;
    std::unique_ptr<sns::QZoneClient> client;
};

// A bare host name gets the https scheme and the path "/". An address that already has a scheme is
// kept unchanged, here with http, port 99 and its path.
TEST(QZoneRedirect, AHostNameStandsForItsHttpsRoot)
{
    EXPECT_EQ(sns::QZoneClient::redirectUrlFor(QStringLiteral("www.qq.com")), QUrl(QStringLiteral("https://www.qq.com/")));
    EXPECT_EQ(sns::QZoneClient::redirectUrlFor(QStringLiteral("http://127.0.0.1:99/cb")), QUrl(QStringLiteral("http://127.0.0.1:99/cb")));
}

TEST_F(QZoneClientTest, TheDialogLoginEndsWithTheOpenId)
{
    // Asking for Safari is turned down with false, so the login that follows comes from the second
    // call alone.
    EXPECT_FALSE(client->authorize({QStringLiteral("get_user_info")}, /*inSafari=*/true));
    EXPECT_TRUE(client->authorize({QStringLiteral("get_user_info"), QStringLiteral("upload_pic")}));
    ASSERT_TRUE(logInThroughPage(*client));
    ASSERT_TRUE(waitFor([&] { return !rec.events.isEmpty(); }));
    EXPECT_EQ(rec.events, QStringList{QStringLiteral("login")});
    // Read right after the login event without a further wait: the event may be sent only once the
    // open id has been fetched.
    EXPECT_EQ(client->openId(), fake.openId);
    EXPECT_EQ(client->accessToken(), fake.issuedToken());
    EXPECT_EQ(fake.dialogOpenings()[0].queryItemValue(QStringLiteral("display")), QStringLiteral("mobile"));
    expectNoFaults(fake);
}

TEST_F(QZoneClientTest, ATokenGivenToAnotherApplicationIsRefused)
{
    // The fake now names a different application as the owner of the token. The page login itself
    // still succeeds, so the client already holds a token when the mismatch shows, and it must
    // drop that token and report a failure.
    fake.meClientId = QStringLiteral("999999999");
    client->authorize({QStringLiteral("get_user_info"), QStringLiteral("upload_pic")});
    ASSERT_TRUE(logInThroughPage(*client));
    ASSERT_TRUE(waitFor([&] { return !rec.events.isEmpty(); }));
    EXPECT_EQ(rec.events, QStringList{QStringLiteral("notLogin failed")});
    EXPECT_TRUE(client->openId().isEmpty());
    EXPECT_TRUE(client->accessToken().isEmpty());
}

TEST_F(QZoneClientTest, OfflineTheNoNetworkCallbackAnswers)
{
    fnd::Reachability::setOverride(fnd::Reachability::Status::NotReachable);
    client->authorize({QStringLiteral("get_user_info")});
    ASSERT_TRUE(waitFor([&] { return !rec.events.isEmpty(); }));
    // Being offline has its own callback here. The list must hold that one entry, so the general
    // "notLogin failed" may not be reported as well.
    EXPECT_EQ(rec.events, QStringList{QStringLiteral("noNetwork")});
}

TEST_F(QZoneClientTest, UserInfoAndUploadAnswerThroughTheirCallbacks)
{
    EXPECT_FALSE(client->getUserInfo()); // not logged in
    loggedIn();
    // True means just that the request was started. The answer comes later through
    // getUserInfoResponse().
    ASSERT_TRUE(client->getUserInfo());
    ASSERT_TRUE(waitFor([&] { return rec.userInfo.size() == 1; }));
    EXPECT_EQ(rec.userInfo[0].retCode, 0);
    EXPECT_EQ(rec.userInfo[0].jsonResponse.value(QStringLiteral("nickname")).toString(), QStringLiteral("QZone User"));

    QImage img(320, 60, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    ASSERT_TRUE(client->uploadPic({sns::Param::image(QStringLiteral("picture"), fnd::Image(img)),
                                   sns::Param::value(QStringLiteral("title"), QStringLiteral("Bremix分享图片")),
                                   sns::Param::value(QStringLiteral("photodesc"), QStringLiteral("海边 & sky"))}));
    ASSERT_TRUE(waitFor([&] { return rec.uploads.size() == 1; }));
    EXPECT_EQ(rec.uploads[0].retCode, 0);
    const auto calls = fake.callsTo(QStringLiteral("photo/upload_pic"));
    ASSERT_EQ(calls.size(), 1);
    // Chinese characters and "&" must survive the multipart body unchanged.
    EXPECT_EQ(calls[0].field(QStringLiteral("title")), QStringLiteral("Bremix分享图片"));
    EXPECT_EQ(calls[0].field(QStringLiteral("photodesc")), QStringLiteral("海边 & sky"));
    EXPECT_EQ(fake.lastPicture().size(), QSize(320, 60));
    expectNoFaults(fake);

    // Service refusals and transport failures.
    fake.uploadAnswer = fakes::scripted::json(200, R"({"ret":-5,"msg":"picture too large"})");
    // The recorded uploads are not cleared between the steps, so this answer is the second entry
    // and the next one the third. The HTTP status here is 200; the refusal is in the body, where
    // ret becomes retCode and msg becomes errorMsg.
    client->uploadPic({sns::Param::image(QStringLiteral("picture"), fnd::Image(img))});
    ASSERT_TRUE(waitFor([&] { return rec.uploads.size() == 2; }));
    EXPECT_EQ(rec.uploads[1].retCode, -5);
    EXPECT_EQ(rec.uploads[1].errorMsg, QStringLiteral("picture too large"));
    fake.uploadAnswer = fakes::scripted::serverError();
    client->uploadPic({sns::Param::image(QStringLiteral("picture"), fnd::Image(img))});
    ASSERT_TRUE(waitFor([&] { return rec.uploads.size() == 3; }));
    // For a server error the exact code is left open. Callers can rely on it not being 0 and on a
    // text being present.
    EXPECT_NE(rec.uploads[2].retCode, 0);
    EXPECT_FALSE(rec.uploads[2].errorMsg.isEmpty());
}

TEST_F(QZoneClientTest, LogoutClearsTokenOpenIdAndCookies)
{
    client->authorize({QStringLiteral("get_user_info"), QStringLiteral("upload_pic")});
    ASSERT_TRUE(logInThroughPage(*client));
    ASSERT_TRUE(waitFor([&] { return rec.events == QStringList{QStringLiteral("login")}; }));
    // No delegate is passed, yet the logout is still reported, because the client has known rec
    // since its construction.
    client->logout(nullptr);
    EXPECT_EQ(rec.events.last(), QStringLiteral("logout"));
    EXPECT_TRUE(client->accessToken().isEmpty());
    EXPECT_TRUE(client->openId().isEmpty());
    // With the token and open id gone, the client refuses the call just as it did before a login.
    EXPECT_FALSE(client->getUserInfo());
    EXPECT_TRUE(cookiesGone(fake.dialogUrl()));
}

} // namespace
