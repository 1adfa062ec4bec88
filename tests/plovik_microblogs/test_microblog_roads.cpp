// Each microblog service's whole road against its fake through the app's share run: the login as
// the user meets it (Sina's form with user name and password, the authorisation page in the real
// web view for NetEase and Twitter), a picture post by the share run whose body the fake checks,
// and the follow the service's settings screen asks of the list's sharer.
#include "163/PLV163.h"
#include "MicroblogServices.h"
#include "PLVOAuthSharer.h"
#include "SharerTestSupport.h"
#include "SinaWeibo/PLVSinaWeibo.h"
#include "SinaWeibo/PLVWeiboSendTag.h"
#include "Twitter/PLVTwitter.h"
#include "clients/oauth/OAuthFetcher.h"

#include <QImage>

using namespace microblogtest;

namespace {

struct MicroblogRoads : sharertest::SharerScreens {
    fakes::SinaFake sina{sina::kKey, sina::kSecret};
    fakes::NetEase163Fake netease{netease::kKey, netease::kSecret};
    fakes::TwitterFake twitter{twitter::kKey, twitter::kSecret};
    fakes::ImageHostFake imageHost{twitter};
    fakes::ShortenerFake shortener;

    void SetUp() override
    {
        SharerScreens::SetUp();
        registerShareServices();
        // The token calls over TLS, as the app makes them.
        ASSERT_TRUE(sina.listen(fakes::OAuthServiceFake::Transport::SecureOverTls));
        ASSERT_TRUE(netease.listen(fakes::OAuthServiceFake::Transport::SecureOverTls));
        ASSERT_TRUE(twitter.listen(fakes::OAuthServiceFake::Transport::SecureOverTls));
        ASSERT_TRUE(imageHost.listen() && shortener.listen());
        testsupport::trustTestCa();
        point("PLVSinaWeibo", sina::pointAt(sina));
        point("PLV163", netease::pointAt(netease));
        point("PLVTwitter", twitter::pointAt(twitter, imageHost, shortener));
        forget();
    }
    void TearDown() override
    {
        forget();
        testsupport::trustTestCa(false);
        SharerScreens::TearDown();
    }
    void point(const QString& sharerId, const Settings& values)
    {
        for (const auto& [name, value] : values)
            setSetting(sharerId, name, value);
    }
    static void forget()
    {
        fnd::Defaults::standard().remove(QString::fromLatin1(PLVWeiboSendTag::kDefaultsKey));
        for (const char* c : {"PLVSinaWeibo", "PLV163", "PLVTwitter"})
            fnd::Defaults::standard().remove(QString::fromLatin1(c) + QStringLiteral("_isFollow"));
    }
    // The list's sharer of the class, as the service's settings screen gets it.
    static PLVSharerRef listed(const QString& className)
    {
        for (const PLVSharerRef& s : SharersContainerService::getInstance()->allSharersArray())
            if (s->sharerClass().className == className)
                return s;
        return nullptr;
    }
    static QSize decoded(const QByteArray& picture) { return QImage::fromData(picture).size(); }
};

TEST_F(MicroblogRoads, EachServiceLogsInPostsThroughTheShareRunAndFollows)
{
    struct Road {
        const char* className;
        std::function<void()> logIn; // what the user does once authorize() has shown its screen
        QStringList loginReports;
        fakes::OAuthServiceFake* fake;
        std::function<void(const QString& title, const QSize& picture)> checkPost;
        std::function<bool()> followed;
        std::function<QStringList()> refusals;
    };
    const Road roads[] = {
        {"PLVSinaWeibo", [] { sina::submit(sina::kUser, sina::kPassword); },
         // The form's showing starts the login, the tap on Login its online part.
         {"authStarted", "authStarted", "authFinished"}, &sina,
         [&](const QString& title, const QSize& picture) {
             EXPECT_EQ(sina.lastUserName().toStdString(), sina::kUser.toStdString());
             EXPECT_EQ(sina.lastPassword().toStdString(), sina::kPassword.toStdString());
             const auto posts = sina.received(fakes::SinaFake::kUploadPath);
             ASSERT_EQ(posts.size(), 1);
             EXPECT_EQ(posts[0].refusal, "");
             EXPECT_EQ(posts[0].multipart.names(), (QStringList{"source", "status", "pic"}));
             EXPECT_EQ(sina.statuses().join('\n'), title);
             ASSERT_EQ(sina.pictures().size(), 1);
             EXPECT_EQ(decoded(sina.pictures()[0]), picture);
         },
         [&] { return sina.following().contains(QStringLiteral("BremixJornwerk")); },
         [&] { return sina.refusals(); }},
        {"PLV163", [] {}, {"authStarted", "authFinished"}, &netease,
         [&](const QString& title, const QSize& picture) {
             ASSERT_EQ(netease.received(fakes::NetEase163Fake::kAuthorizePath).size(), 1) << "the page was shown once";
             const auto uploads = netease.received(fakes::NetEase163Fake::kUploadPath);
             ASSERT_EQ(uploads.size(), 1);
             EXPECT_EQ(uploads[0].multipart.names(), QStringList{"pic"});
             ASSERT_EQ(netease.pictureUrls().size(), 1);
             EXPECT_EQ(decoded(netease.pictures().value(0)), picture);
             EXPECT_EQ(netease.statuses().join('\n'), netease.pictureUrls()[0] + u' ' + title);
         },
         [&] { return netease.following() == QSet<QString>{netease::kFollowingId}; },
         [&] { return netease.refusals(); }},
        {"PLVTwitter", [] {}, {"authStarted", "authFinished"}, &twitter,
         [&](const QString& title, const QSize& picture) {
             ASSERT_EQ(twitter.received(fakes::TwitterFake::kAuthorizePath).size(), 1) << "the page was shown once";
             ASSERT_EQ(imageHost.received().size(), 1);
             const fakes::ImageHostFake::Received& upload = imageHost.received()[0];
             EXPECT_TRUE(upload.echo.ok) << upload.refusal.toStdString();
             EXPECT_EQ(upload.echo.token, twitter.accessToken());
             EXPECT_EQ(upload.multipart.names(), (QStringList{"media", "message"}));
             EXPECT_EQ(imageHost.messages().join('\n'), title);
             ASSERT_EQ(imageHost.pictureUrls().size(), 1);
             EXPECT_EQ(decoded(imageHost.pictures().value(0)), picture);
             EXPECT_EQ(twitter.statuses().join('\n'), title + u' ' + imageHost.pictureUrls()[0]);
         },
         [&] { return twitter.following().contains(QStringLiteral("Bremix")); },
         [&] { return twitter.refusals() + imageHost.refusals(); }},
    };
    const fnd::Image picture = SharerScreens::picture(1600, 240, QColor(30, 120, 200));
    for (const Road& road : roads) {
        SCOPED_TRACE(road.className);
        const QString className = QString::fromLatin1(road.className);
        const PLVSharerClass* c = PLVSharerRegistry::classNamed(className);
        ASSERT_NE(c, nullptr);

        // Log in as the user would from the service's settings screen.
        std::unique_ptr<PLVSharer> sharer(c->sharer());
        sharertest::Recorder recorder;
        sharer->setShareDelegate(&recorder);
        sharer->authorize();
        afterTransition();
        road.logIn();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                settle(0.05);
                return recorder.calls.contains("authFinished") || !recorder.calls.filter("authFailed").isEmpty();
            },
            60000));
        EXPECT_EQ(recorder.calls.join(", "), road.loginReports.join(", ")) << road.refusals().join('\n').toStdString();
        EXPECT_EQ(PLV::getAuthValueForKey(QLatin1String(PLVOAuthSharer::kAccessKey), className), road.fake->accessToken());
        EXPECT_EQ(PLV::getAuthValueForKey(QLatin1String(PLVOAuthSharer::kAccessSecret), className),
                  road.fake->accessTokenSecret());
        afterTransition();
        EXPECT_EQ(PLV::currentHelper()->currentView(), nullptr) << "the login screen is gone";
        sharer.reset();

        // The share run posts the panorama through the list's own sharer, logged in from the store.
        switchOn(className);
        const QString title = QStringLiteral("Over the bay 海湾 & more");
        EXPECT_EQ(shareThroughRun(PLVItem::image(picture, title)).join(", "), "begin " + className + ", " + className + " 0");
        road.checkPost(title, picture.bitmap().size());

        // Follow, as the settings screen's switch does.
        const PLVSharerRef followed = listed(className);
        ASSERT_TRUE(followed);
        followed->follow();
        EXPECT_TRUE(c->isFollow());
        EXPECT_TRUE(QTest::qWaitFor(road.followed, 30000));
        // The follow's answer is waited for too: nothing of this road is still in flight when the
        // next one (or the process's end) comes.
        EXPECT_TRUE(QTest::qWaitFor([] { return oauth::Fetcher::shared().runningCount() == 0; }, 30000));
        EXPECT_TRUE(road.refusals().isEmpty()) << road.refusals().join(QLatin1Char('\n')).toStdString();
        c->setCanShare(false);
    }
}

} // namespace
