/*
 * Prepares a test that shares one picture to many services at once. SetUp starts the loopback
 * fakes, writes their addresses and keys into the sharers' settings and builds the table of
 * services, in that order, because each step reads what the one before produced. A test then calls
 * enableAll to log in and switch on each service, showPreview to open the screen, and waitRunning
 * to let the posts go out; each fake's request signal fills `arrivals` on the way. TearDown closes
 * what is still on screen before it removes the settings.
 */
#pragma once
// The ground of the road over every service: the app's real service sharers, each logged in as its
// own login leaves it (keychain, defaults, user record) and with its hosts pointed at its loopback
// fake, and a preview screen showing a panorama over the home controller.
//
// `services` is the table of the services on the share screen, in the list's fixed order; a new
// service joins with one row: its class, its title, how its login is stored, the server its picture
// post arrives at, how many picture posts its fake has recorded, what the fake must have seen of the
// picture, and how the fake refuses the post.
#include "ClientSharerFixture.h"
#include "FlickrFake.h"
#include "Flickr/PLVFlickr.h"
#include "KaixinFake.h"
#include "Kaixin/PLVKaixin.h"
#include "MicroblogServices.h"
#include "TumblrFake.h"
#include "Tumblr/PLVTumblr.h"
#include "PreviewViewController.h"
#include "QQ/PLVQQ.h"
#include "ShareServices.h"
#include "SharersContainerService.h"
#include "TencentFake.h"
#include "ui/NavigationController.h"

#include <QTest>

namespace roadshare {

// One row of the table. enableAll runs logIn, and the slot made by connect runs posts each time
// the server receives a request. The closures capture the fixture, so a copy of a row must not be
// used after the fixture is gone.
struct Service {
    QString className;
    QString title;
    std::function<void()> logIn;
    fakes::LoopbackHttpServer* server; // where the picture post arrives
    std::function<int()> posts;        // picture posts the fake recorded
    std::function<void(const QSize& picture)> checkPicture;
    std::function<void()> refusePost; // null where the road does not make it fail
};

// The fakes for Facebook, QZone and Renren and the home controller come from the base class, so
// the base's SetUp must run before the table here is built.
struct RoadShare : ClientSharers {
    static constexpr int kHang = 120000; // bounds a hang only
    inline static const QString kTencentKey = QStringLiteral("0123456789abcdef0123456789abcdef");
    inline static const QString kTencentSecret = QStringLiteral("fedcba9876543210fedcba9876543210");

    inline static const QString kFlickrKey = QStringLiteral("0123456789abcdef0123456789abcdef");
    inline static const QString kFlickrSecret = QStringLiteral("fedcba9876543210");
    inline static const QString kKaixinKey = QStringLiteral("0123456789abcdef0123456789abcdef");
    inline static const QString kKaixinSecret = QStringLiteral("fedcba9876543210fedcba9876543210");
    inline static const QString kTumblrEmail = QStringLiteral("me@example.com");
    // The plus, equals, ampersand, percent sign and space all have a meaning in form encoding or
    // are escaped by it, so sent that way the password matches the fake's account only if it is
    // encoded properly.
    inline static const QString kTumblrPassword = QStringLiteral("p+a=s&s w%rd");

    fakes::TencentFake tencent{kTencentKey, kTencentSecret};
    fakes::TumblrFake tumblr;
    fakes::FlickrFake flickr{kFlickrKey, kFlickrSecret, QString()};
    fakes::KaixinFake kaixin{kKaixinKey, kKaixinSecret, QString()};
    fakes::SinaFake sina{microblogtest::sina::kKey, microblogtest::sina::kSecret};
    fakes::NetEase163Fake netease{microblogtest::netease::kKey, microblogtest::netease::kSecret};
    fakes::TwitterFake twitter{microblogtest::twitter::kKey, microblogtest::twitter::kSecret};
    // Takes the Twitter fake, so it has to be declared after it: members are initialised in the
    // order of their declaration.
    fakes::ImageHostFake imageHost{twitter};
    fakes::ShortenerFake shortener;
    // Keys written by point, kept so that TearDown can remove exactly those.
    QStringList settingKeys;
    QList<Service> services;
    QStringList arrivals; // titles, in the order the picture posts reached the fakes
    ui::NavigationController* nav = nullptr;
    PreviewViewController* preview = nullptr;

    void SetUp() override
    {
        // SetUp runs for each test but the services are registered once per process; the static's
        // initialiser runs only the first time through.
        static const bool registered = [] {
            registerShareServices();
            return true;
        }();
        (void)registered;
        ClientSharers::SetUp();
        // The fakes must be listening before their addresses go into the settings below. A failed
        // assertion leaves SetUp at once, so the table is then never built.
        ASSERT_TRUE(tencent.listen() && tumblr.listen() && flickr.listen() && kaixin.listen());
        ASSERT_TRUE(sina.listen() && netease.listen() && twitter.listen() && imageHost.listen() && shortener.listen());
        point("PLVSinaWeibo", microblogtest::sina::pointAt(sina));
        point("PLV163", microblogtest::netease::pointAt(netease));
        point("PLVTwitter", microblogtest::twitter::pointAt(twitter, imageHost, shortener));
        point("PLVQQ", {{"TokenBase", tencent.tokenBaseUrl().toString()},
                        {"AuthorizeBase", tencent.baseUrl().toString()},
                        {"ApiBase", tencent.baseUrl().toString()},
                        {"ConsumerKey", kTencentKey},
                        {"ConsumerSecret", kTencentSecret},
                        {"Callback", QStringLiteral("127.0.0.1:%1/cb").arg(tencent.server().port())}});
        // The same address and password are stored by the Tumblr row's logIn, so the fake knows
        // the account that the sharer will use.
        tumblr.addAccount(kTumblrEmail, kTumblrPassword);
        point("PLVTumblr", {{"Host", tumblr.baseUrl().toString()}});
        // The callback is built from the fake's own base URL, so it is set once the fake listens.
        // The same text goes into the sharer's settings below; the two must stay equal. Kaixin is
        // handled the same way.
        flickr.setCallback(flickr.baseUrl().toString() + "/flickr-done");
        point("PLVFlickr", {{"WebBase", flickr.baseUrl().toString()},
                            {"ApiBase", flickr.baseUrl().toString()},
                            {"ApiKey", kFlickrKey},
                            {"Secret", kFlickrSecret},
                            {"Callback", flickr.baseUrl().toString() + "/flickr-done"}});
        kaixin.setCallback(kaixin.baseUrl().toString() + "/kaixin-done");
        point("PLVKaixin", {{"ApiBase", kaixin.baseUrl().toString()},
                            {"ConsumerKey", kKaixinKey},
                            {"ConsumerSecret", kKaixinSecret},
                            {"Callback", kaixin.baseUrl().toString() + "/kaixin-done"}});

        // Each row's closures look at the fakes when they are called and not when the table is
        // built, so the counts are live. An ASSERT inside a closure leaves only that closure, and
        // the caller carries on.
        services = {
            {"PLVFacebook", "Facebook", [this] { storeLogin(PLVFacebook()); }, &facebook.api(),
             [this] { return int(facebook.callsTo("photos.upload").size()); },
             [this](const QSize& s) { EXPECT_EQ(facebook.lastPicture().size(), s); },
             nullptr},
            {"PLVTwitter", "Twitter", [this] { storeAccessToken("PLVTwitter", twitter); }, &twitter.server(),
             [this] { return int(twitter.statuses().size()); },
             [this](const QSize& s) {
                 // Twitter takes two posts: the picture goes to the image host, and the status
                 // sent to Twitter ends with a space and the picture's URL. The row counts
                 // statuses, so a picture that reached only the host is not yet a picture post.
                 ASSERT_EQ(imageHost.received().size(), 1);
                 EXPECT_TRUE(imageHost.received()[0].echo.ok) << imageHost.received()[0].refusal.toStdString();
                 expectOnePicture(imageHost.pictures(), s);
                 ASSERT_EQ(imageHost.pictureUrls().size(), 1);
                 EXPECT_TRUE(twitter.statuses().value(0).endsWith(u' ' + imageHost.pictureUrls()[0]));
                 expectNoRefusals(twitter.refusals() + imageHost.refusals());
             },
             nullptr},
            {"PLVTumblr", "Tumblr",
             [this] {
                 // Tumblr keeps the account's email and password as its login, where the OAuth
                 // services keep a token and its secret.
                 ASSERT_TRUE(PLV::setAuthValue(kTumblrEmail, "email", "PLVTumblr"));
                 ASSERT_TRUE(PLV::setAuthValue(kTumblrPassword, "password", "PLVTumblr"));
             },
             &tumblr.server(), [this] { return int(tumblr.receivedAt(fakes::TumblrFake::kWritePath).size()); },
             [this](const QSize& s) {
                 const auto posts = tumblr.receivedAt(fakes::TumblrFake::kWritePath);
                 ASSERT_EQ(posts.size(), 1);
                 EXPECT_EQ(posts[0].refusal, "");
                 EXPECT_EQ(pictureSize(posts[0].multipart, "data"), s);
             },
             nullptr},
            {"PLVFlickr", "Flickr", [this] { ASSERT_TRUE(PLV::setAuthValue(flickr.grantToken(), "token", "PLVFlickr")); },
             &flickr.server(), [this] { return int(flickr.receivedAt(fakes::FlickrFake::kUploadPath).size()); },
             [this](const QSize& s) {
                 const auto posts = flickr.receivedAt(fakes::FlickrFake::kUploadPath);
                 ASSERT_EQ(posts.size(), 1);
                 EXPECT_EQ(posts[0].refusal, "");
                 EXPECT_EQ(pictureSize(posts[0].multipart, "photo"), s);
             },
             nullptr},
            {"PLVQZone", "QZone", [this] { storeLogin(PLVQZone()); }, &qzone.api(),
             [this] { return int(qzone.callsTo("photo/upload_pic").size()); },
             [this](const QSize& s) { EXPECT_EQ(qzone.lastPicture().size(), s); },
             [this] { qzone.uploadAnswer = fakes::scripted::json(200, R"({"ret":-1,"msg":"upload refused"})"); }},
            {"PLVKaixin", "Kaixin",
             [this] {
                 // The fake hands out the token pair itself, so it can recognise the pair when the
                 // sharer signs its requests with it.
                 const auto [key, secret] = kaixin.grantAccessToken();
                 ASSERT_TRUE(PLV::setAuthValue(key, PLVOAuthSharer::kAccessKey, "PLVKaixin"));
                 ASSERT_TRUE(PLV::setAuthValue(secret, PLVOAuthSharer::kAccessSecret, "PLVKaixin"));
             },
             &kaixin.server(), [this] { return int(kaixinPosts().size()); },
             [this](const QSize& s) {
                 const auto posts = kaixinPosts();
                 ASSERT_EQ(posts.size(), 1);
                 EXPECT_EQ(posts[0].refusal, "");
                 EXPECT_EQ(pictureSize(posts[0].multipart, "pic"), s);
             },
             nullptr},
            {"PLVRenren", "Renren", [this] { storeLogin(PLVRenren()); }, &renren.api(),
             [this] { return int(renren.callsTo("photos.upload").size()); },
             [this](const QSize& s) { EXPECT_EQ(renren.lastPicture().size(), s); }, nullptr},
            {"PLVSinaWeibo", "Weibo", [this] { storeAccessToken("PLVSinaWeibo", sina); }, &sina.server(),
             [this] { return int(sina.received(fakes::SinaFake::kUploadPath).size()); },
             [this](const QSize& s) {
                 expectOnePicture(sina.pictures(), s);
                 EXPECT_EQ(sina.statuses().size(), 1);
                 expectNoRefusals(sina.refusals());
             },
             nullptr},
            {"PLVQQ", "Tencent Weibo",
             [this] {
                 const auto [key, secret] = tencent.issueAccessToken();
                 ASSERT_TRUE(PLV::setAuthValue(key, PLVOAuthSharer::kAccessKey, "PLVQQ"));
                 ASSERT_TRUE(PLV::setAuthValue(secret, PLVOAuthSharer::kAccessSecret, "PLVQQ"));
                 // Tencent's login also leaves a user record. A short-lived sharer saves it here,
                 // and the record has to outlive that object.
                 PLVQQ qq;
                 qq.setUser(PLVUser(QStringLiteral("jornwerk"), QStringLiteral("Jorn Werk")));
                 qq.userInfoSave();
             },
             &tencent.server(), [this] { return int(tencent.received(fakes::TencentFake::kAddPicPath).size()); },
             [this](const QSize& s) {
                 expectOnePicture(tencent.pictures(), s);
                 expectNoRefusals(tencent.refusals());
             },
             nullptr},
            {"PLV163", "NetEase Weibo", [this] { storeAccessToken("PLV163", netease); }, &netease.server(),
             [this] { return int(netease.received(fakes::NetEase163Fake::kUploadPath).size()); },
             [this](const QSize& s) {
                 expectOnePicture(netease.pictures(), s);
                 ASSERT_EQ(netease.pictureUrls().size(), 1);
                 // NetEase puts the picture's URL first, followed by a space, where Twitter puts
                 // it last. With no status at all value(0) gives an empty string, so the check
                 // fails instead of reading past the end.
                 EXPECT_TRUE(netease.statuses().value(0).startsWith(netease.pictureUrls()[0] + u' '));
                 expectNoRefusals(netease.refusals());
             },
             nullptr},
        };
        // Switches left in the defaults by an earlier run would change which services count as
        // enabled, so each test starts with both removed. enableAll sets the first one again.
        for (const Service& s : services) {
            fnd::Defaults::standard().remove(s.className + QStringLiteral("_canShare"));
            fnd::Defaults::standard().remove(s.className + QStringLiteral("_isFollow"));
            connect(s.server, s);
        }
        SharersContainerService::getInstance()->setBNew(true);
    }
    void TearDown() override
    {
        // Work still under way is given time to finish first, since it may yet bring up an alert
        // or change the screen. Alerts go next, then the modal screen, both without animation, and
        // the second settle lets the dismissal complete before the settings disappear.
        settle(5);
        for (ui::AlertView* a : ui::AlertView::visibleAlerts())
            a->dismissWithClickedButtonIndex(0, false);
        if (home->presentedViewController())
            home->dismissModalViewControllerAnimated(false);
        settle(1);
        for (const Service& s : services)
            fnd::Defaults::standard().remove(s.className + QStringLiteral("_canShare"));
        for (const QString& k : settingKeys)
            fnd::Defaults::standard().remove(k);
        ClientSharers::TearDown();
        // The container is a shared instance that outlives the test, so it is marked and asked for
        // its sharers again only after the test's settings are gone. The answer itself is not
        // needed.
        SharersContainerService::getInstance()->setBNew(true);
        SharersContainerService::getInstance()->allSharersArray();
        settle(1);
    }
    // Points a sharer's settings at its fake (removed again after the test).
    void point(const QString& sharerId, const QList<QPair<QString, QString>>& values)
    {
        for (const auto& [name, value] : values) {
            set(sharerId, name, value);
            settingKeys << PLVServiceSettings::key(sharerId, name);
        }
    }
    // The login an OAuth service's fake hands out, stored as the sharer's finished login leaves it.
    static void storeAccessToken(const QString& sharerId, fakes::OAuthServiceFake& fake)
    {
        const auto [key, secret] = fake.grantAccessToken();
        // A failed ASSERT ends only this function, not the test; the service is then left without
        // a complete login.
        ASSERT_TRUE(PLV::setAuthValue(key, PLVOAuthSharer::kAccessKey, sharerId));
        ASSERT_TRUE(PLV::setAuthValue(secret, PLVOAuthSharer::kAccessSecret, sharerId));
    }
    // The one picture a fake received, decoded, has the panorama's size.
    static void expectOnePicture(const QList<QByteArray>& pictures, const QSize& size)
    {
        // This guards constFirst, which must not be called on an empty list.
        ASSERT_EQ(pictures.size(), 1);
        EXPECT_EQ(QImage::fromData(pictures.constFirst()).size(), size);
    }
    static void expectNoRefusals(const QStringList& refusals) { EXPECT_TRUE(refusals.isEmpty()) << refusals.join("\n").toStdString(); }
    QList<fakes::KaixinFake::Received> kaixinPosts() const
    {
        QList<fakes::KaixinFake::Received> out;
        // Posts to this path without a picture are left out, so that the row's count and its check
        // see picture posts only.
        for (const auto& r : kaixin.receivedAt(QStringLiteral("/records/add.json")))
            if (r.multipart.part(QStringLiteral("pic")))
                out << r;
        return out;
    }
    // The size of the picture in a multipart part, decoded.
    static QSize pictureSize(const fakes::MultipartMessage& m, const QString& part)
    {
        const fakes::MultipartPart* p = m.part(part);
        // A missing part gives an invalid size (-1 by -1) and bytes that do not decode give 0 by
        // 0, so neither can equal the size of a real picture.
        return p ? QImage::fromData(p->content).size() : QSize();
    }
    // Notes the service in `arrivals` when its fake has recorded its first picture post.
    void connect(fakes::LoopbackHttpServer* server, const Service& s)
    {
        // The title and the counter are copied into the slot because `s` is only a reference. With
        // the server as context object the connection ends when the server is destroyed.
        QObject::connect(server, &fakes::LoopbackHttpServer::requestReceived, server,
                         [this, title = s.title, posts = s.posts] {
                             // The signal comes for other requests too, such as those of a login,
                             // so the count decides. If a service sends two plain requests and
                             // then its picture, the title is added once the picture is on record,
                             // and later requests do not add it again.
                             if (posts() > 0 && !arrivals.contains(title))
                                 arrivals << title;
                         });
    }
    // Every service logged in and switched on for sharing.
    void enableAll()
    {
        for (const Service& s : services) {
            const PLVSharerClass* c = PLVSharerRegistry::classNamed(s.className);
            ASSERT_NE(c, nullptr) << s.className.toStdString() << " is not on the list";
            // The login is stored before the service is switched on, so an enabled service already
            // has its credentials. An assertion failing inside logIn does not stop this loop,
            // whereas a class that is not found ends it and leaves the remaining services off.
            s.logIn();
            c->setCanShare(true);
        }
    }
    QStringList titles() const
    {
        // Keeps the order of the table, so the result can be compared with `arrivals` where the
        // order of the posts matters.
        QStringList out;
        for (const Service& s : services)
            out << s.title;
        return out;
    }
    // The preview screen over the home controller, showing `picture`.
    void showPreview(const fnd::Image& picture)
    {
        // The preview is pushed on top of a plain root controller, so there is a screen below it
        // to go back to. Presenting on home is what lets TearDown find and dismiss the whole
        // stack.
        nav = new ui::NavigationController(new ui::ViewController);
        nav->setNavigationBarHidden(true);
        home->presentModalViewController(nav, false);
        preview = new PreviewViewController;
        // The picture is set before the push, so the screen already has it when it appears.
        preview->setImage(picture);
        nav->pushViewController(preview, false);
        settle(0.5);
    }
    // Waits, moving the manual clock on so that the screens' transitions and timers run too.
    static bool waitRunning(const std::function<bool()>& done)
    {
        // Each poll first moves the manual clock on by 0.05 s and then asks `done`, so the clock
        // advances at least once even if the condition already holds. The limit of 120000 is in
        // milliseconds of real time, and the result is false if it runs out.
        return QTest::qWaitFor(
            [&] {
                settle(0.05);
                return done();
            },
            kHang);
    }
};

} // namespace roadshare
