// The 163 Weibo sharer against the loopback NetEase fake, with the real authorisation page: the
// page address with the escaped callback, the picture upload and the status made of its address,
// a blank and the message, the answers, follow by the numeric account, the size limit.
#include "163/PLV163.h"
#include "MicroblogFixture.h"
#include "PLVPictureSize.h"

#include <QUrlQuery>

using fakes::NetEase163Fake;
using namespace microblogtest;

namespace {

// The setup order matters: the settings carry the fake's base addresses and its port within the
// callback, so the fake must be listening before pointAt reads them, and the sharer is made last.
struct NetEaseSharer : MicroblogFixture<PLV163, NetEase163Fake> {
    NetEaseSharer() : MicroblogFixture(netease::kKey, netease::kSecret) {}
    void SetUp() override
    {
        MicroblogFixture::SetUp();
        listen();
        set(netease::pointAt(fake));
        make();
    }
};

} // namespace

TEST_F(NetEaseSharer, LoginPictureStatusAndFollow)
{
    ASSERT_TRUE(login());
    ASSERT_EQ(rec.calls.last(), QStringLiteral("authFinished")) << rec.calls.join(", ").toStdString() << refusals().toStdString();
    EXPECT_EQ(stored("accessKey"), fake.accessToken());
    // The page was asked for with client_type=mobile and the callback escaped (the fake refuses
    // anything else), and sent the browser on to it.
    const auto page = fake.received(NetEase163Fake::kAuthorizePath);
    ASSERT_EQ(page.size(), 1);
    EXPECT_EQ(page[0].request.query.queryItemValue(QStringLiteral("client_type")), QStringLiteral("mobile"));
    // The configured callback already has a query, /cb?from=163, so finding from=163 in the
    // redirect shows that the callback's own query survived the escaping and the page's answer.
    EXPECT_EQ(QUrlQuery(fake.lastRedirect()).queryItemValue(QStringLiteral("from")), QStringLiteral("163"));

    ASSERT_TRUE(share(PLVItem::image(panorama(), QStringLiteral("Over the hills"))));
    EXPECT_EQ(outcomes(), QStringList{"finished"}) << refusals().toStdString();
    // Stops the test here if there is no picture, since the next check indexes the first address.
    ASSERT_EQ(fake.pictureUrls().size(), 1);
    EXPECT_EQ(fake.statuses(), QStringList{fake.pictureUrls()[0] + QStringLiteral(" Over the hills")});
    // Binding the reference to a member of the temporary from value(0) keeps that whole temporary
    // alive until the test ends.
    const fakes::MultipartMessage& m = fake.received(NetEase163Fake::kUploadPath).value(0).multipart;
    EXPECT_EQ(m.names(), QStringList{"pic"});
    EXPECT_TRUE(m.parts[0].headerLines.value(0).startsWith("Content-disposition: form-data; name=\"pic\"; filename=\"image.jpg\""));
    EXPECT_EQ(m.part("pic")->header("Content-Type"), "image/jpeg");

    sharer->follow();
    // The flag is checked straight after the call, while the request reaches the fake later and
    // has to be waited for.
    EXPECT_TRUE(PLV163::staticSharerClass().isFollow());
    ASSERT_TRUE(waitFor([&] { return !fake.following().isEmpty(); }));
    EXPECT_EQ(fake.following(), QSet<QString>{netease::kFollowingId}) << "followed by the numeric account";
    EXPECT_TRUE(refusals().isEmpty()) << refusals().toStdString();

    // Counted after the follow has arrived, so that request cannot be mistaken for one made by
    // requestUserFriends.
    const int requests = fake.allReceived().size();
    sharer->requestUserFriends();
    settle(1);
    EXPECT_EQ(fake.allReceived().size(), requests) << "no friends list";
}

TEST_F(NetEaseSharer, EachAnswerEndsInOneReport)
{
    ASSERT_TRUE(login());
    const QString generic = QStringLiteral("failed:There was an error while sharing:relogin=0:stop=0");
    struct Case {
        const char* name;
        const char* path;
        fakes::HttpResponse answer;
        QString outcome;
        // A running total, as all cases share one login and one fake: the four failures leave it
        // at 0 and the success, placed last, makes it 1.
        int statuses; // posted after the case
    } cases[] = {
        {"upload refused", NetEase163Fake::kUploadPath, fakes::scripted::clientError(400, "{}"), generic, 0},
        {"upload answered without an address", NetEase163Fake::kUploadPath, fakes::scripted::json(200, R"({"id":"1"})"), generic, 0},
        {"status refused without an error", NetEase163Fake::kUpdatePath, fakes::scripted::clientError(403, "{}"), generic, 0},
        {"status with an error in a success", NetEase163Fake::kUpdatePath, fakes::scripted::errorBody(200, R"({"error":"repeated"})"),
         "failed:repeated:relogin=0:stop=0", 0},
        {"status posted", NetEase163Fake::kUpdatePath, fakes::HttpResponse{}, "finished", 1},
    };
    for (const Case& c : cases) {
        // An empty body marks the case without a scripted answer, where the fake replies by
        // itself; the refusals use "{}" so that they count as scripted.
        if (c.answer.body.size())
            fake.answerNext(c.path, c.answer);
        ASSERT_TRUE(share(PLVItem::image(panorama(), QString::fromLatin1(c.name))));
        // share() returns at the first closing report; this extra wait lets a second one show up,
        // which the comparison with a one-entry list would then catch.
        settle(1);
        EXPECT_EQ(outcomes(), QStringList{c.outcome}) << c.name;
        EXPECT_EQ(fake.statuses().size(), c.statuses) << c.name;
    }
}

TEST(NetEasePictureSize, UpTo20971520BytesIsSentAtTheFirstQuality)
{
    struct Case {
        qint64 firstLength;
        int encodings;
    } cases[] = {{20971520, 1}, {20971521, 2}};
    for (const Case& c : cases) {
        QList<double> tried;
        const QByteArray out = PLVPictureSize::encode(
            PLV163::kPictureLimit,
            [&](double q) { return QByteArray(q > 0.45 ? c.firstLength : 1000, 'x'); }, &tried);
        EXPECT_EQ(tried.size(), c.encodings) << c.firstLength;
        EXPECT_EQ(out.size(), c.encodings == 1 ? c.firstLength : 1000);
    }
}
