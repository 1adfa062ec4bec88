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
#include "PreviewViewController.h"
#include "QQ/PLVQQ.h"
#include "ShareServices.h"
#include "SharersContainerService.h"
#include "TencentFake.h"
#include "ui/NavigationController.h"

#include <QTest>

namespace roadshare {

struct Service {
    QString className;
    QString title;
    std::function<void()> logIn;
    fakes::LoopbackHttpServer* server; // where the picture post arrives
    std::function<int()> posts;        // picture posts the fake recorded
    std::function<void(const QSize& picture)> checkPicture;
    std::function<void()> refusePost; // null where the road does not make it fail
};

struct RoadShare : ClientSharers {
    static constexpr int kHang = 120000; // bounds a hang only
    inline static const QString kTencentKey = QStringLiteral("0123456789abcdef0123456789abcdef");
    inline static const QString kTencentSecret = QStringLiteral("fedcba9876543210fedcba9876543210");

    fakes::TencentFake tencent{kTencentKey, kTencentSecret};
    QList<Service> services;
    QStringList arrivals; // titles, in the order the picture posts reached the fakes
    ui::NavigationController* nav = nullptr;
    PreviewViewController* preview = nullptr;

    void SetUp() override
    {
        static const bool registered = [] {
            registerShareServices();
            return true;
        }();
        (void)registered;
        ClientSharers::SetUp();
        ASSERT_TRUE(tencent.listen());
        for (const auto& [name, value] : QList<QPair<QString, QString>>{
                 {"TokenBase", tencent.tokenBaseUrl().toString()},
                 {"AuthorizeBase", tencent.baseUrl().toString()},
                 {"ApiBase", tencent.baseUrl().toString()},
                 {"ConsumerKey", kTencentKey},
                 {"ConsumerSecret", kTencentSecret},
                 {"Callback", QStringLiteral("127.0.0.1:%1/cb").arg(tencent.server().port())}})
            set(QStringLiteral("PLVQQ"), name, value);

        services = {
            {"PLVFacebook", "Facebook", [this] { storeLogin(PLVFacebook()); }, &facebook.api(),
             [this] { return int(facebook.callsTo("photos.upload").size()); },
             [this](const QSize& s) { EXPECT_EQ(facebook.lastPicture().size(), s); },
             nullptr},
            {"PLVQZone", "QZone", [this] { storeLogin(PLVQZone()); }, &qzone.api(),
             [this] { return int(qzone.callsTo("photo/upload_pic").size()); },
             [this](const QSize& s) { EXPECT_EQ(qzone.lastPicture().size(), s); },
             [this] { qzone.uploadAnswer = fakes::scripted::json(200, R"({"ret":-1,"msg":"upload refused"})"); }},
            {"PLVRenren", "Renren", [this] { storeLogin(PLVRenren()); }, &renren.api(),
             [this] { return int(renren.callsTo("photos.upload").size()); },
             [this](const QSize& s) { EXPECT_EQ(renren.lastPicture().size(), s); }, nullptr},
            {"PLVQQ", "Tencent Weibo",
             [this] {
                 const auto [key, secret] = tencent.issueAccessToken();
                 ASSERT_TRUE(PLV::setAuthValue(key, PLVOAuthSharer::kAccessKey, "PLVQQ"));
                 ASSERT_TRUE(PLV::setAuthValue(secret, PLVOAuthSharer::kAccessSecret, "PLVQQ"));
                 PLVQQ qq;
                 qq.setUser(PLVUser(QStringLiteral("jornwerk"), QStringLiteral("Jorn Werk")));
                 qq.userInfoSave();
             },
             &tencent.server(), [this] { return int(tencent.received(fakes::TencentFake::kAddPicPath).size()); },
             [this](const QSize& s) {
                 ASSERT_EQ(tencent.pictures().size(), 1);
                 EXPECT_EQ(QImage::fromData(tencent.pictures().constFirst()).size(), s);
                 EXPECT_TRUE(tencent.refusals().isEmpty()) << tencent.refusals().join("\n").toStdString();
             },
             nullptr},
        };
        for (const Service& s : services) {
            fnd::Defaults::standard().remove(s.className + QStringLiteral("_canShare"));
            fnd::Defaults::standard().remove(s.className + QStringLiteral("_isFollow"));
            connect(s.server, s);
        }
        SharersContainerService::getInstance()->setBNew(true);
    }
    void TearDown() override
    {
        settle(5);
        for (ui::AlertView* a : ui::AlertView::visibleAlerts())
            a->dismissWithClickedButtonIndex(0, false);
        if (home->presentedViewController())
            home->dismissModalViewControllerAnimated(false);
        settle(1);
        for (const Service& s : services)
            fnd::Defaults::standard().remove(s.className + QStringLiteral("_canShare"));
        for (const char* name : {"TokenBase", "AuthorizeBase", "ApiBase", "ConsumerKey", "ConsumerSecret", "Callback"})
            fnd::Defaults::standard().remove(PLVServiceSettings::key(QStringLiteral("PLVQQ"), QLatin1String(name)));
        for (const char* name : {PLVOAuthSharer::kAccessKey, PLVOAuthSharer::kAccessSecret})
            PLV::removeAuthValueForKey(QLatin1String(name), QStringLiteral("PLVQQ"));
        ClientSharers::TearDown();
        SharersContainerService::getInstance()->setBNew(true);
        SharersContainerService::getInstance()->allSharersArray();
        settle(1);
    }
    // Notes the service in `arrivals` when its fake has recorded its first picture post.
    void connect(fakes::LoopbackHttpServer* server, const Service& s)
    {
        QObject::connect(server, &fakes::LoopbackHttpServer::requestReceived, server,
                         [this, title = s.title, posts = s.posts] {
                             if (posts() > 0 && !arrivals.contains(title))
                                 arrivals << title;
                         });
    }
    // Every service logged in and switched on for sharing.
    void enableAll()
    {
        for (const Service& s : services) {
            s.logIn();
            PLVSharerRegistry::classNamed(s.className)->setCanShare(true);
        }
    }
    QStringList titles() const
    {
        QStringList out;
        for (const Service& s : services)
            out << s.title;
        return out;
    }
    // The preview screen over the home controller, showing `picture`.
    void showPreview(const fnd::Image& picture)
    {
        nav = new ui::NavigationController(new ui::ViewController);
        nav->setNavigationBarHidden(true);
        home->presentModalViewController(nav, false);
        preview = new PreviewViewController;
        preview->setImage(picture);
        nav->pushViewController(preview, false);
        settle(0.5);
    }
    // Waits, moving the manual clock on so that the screens' transitions and timers run too.
    static bool waitRunning(const std::function<bool()>& done)
    {
        return QTest::qWaitFor(
            [&] {
                settle(0.05);
                return done();
            },
            kHang);
    }
};

} // namespace roadshare
