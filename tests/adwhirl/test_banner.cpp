// The banner controller on a host screen, against the loopback mediation service: placement at
// the top and bottom edge, the 0.7 s centring, the host's layout once an ad is shown, the generic
// slot's label, full-screen pages, targeting and release.
#include "AdTestSupport.h"
#include "TestSupport.h"
#include "ui/Application.h"
#include "ui/Label.h"
#include "ui/Window.h"

#include <QJsonArray>
#include <cmath>

using namespace adtest;

namespace {

// A host screen laid out like the capture screen: a camera view above a bottom bar. Once an ad is
// shown it moves the bar up to end at the banner's top edge and brings the banner to the front.
class HostScreen : public ui::ViewController, public PubAdwhirlDelegate {
public:
    // The size shapes only the root view. The camera and the bar keep their 320-point layout, so a
    // 360-point host shows a 40-point strip of bare root beside them.
    explicit HostScreen(QSizeF size = {320, 480}) : m_size(size) {}
    // Both stay null until loadView() has run, and didReceiveAdView() dereferences them, so the
    // view must exist before an ad can arrive.
    ui::View* bar = nullptr;
    ui::View* camera = nullptr;
    std::unique_ptr<SystemAdwhirlDelegate> adwhirl;
    int received = 0;
    // Copied before the callback changes any layout, so a test can check which frame the banner
    // already had when the host was told.
    QRectF bannerFrameWhenTold;

    // Gives a fresh controller its view, presenting controller and edge before loading, because
    // loading places the banner at once. Only after the load is there an ad view to send to the
    // back.
    void requestAD(bool atBottom)
    {
        adwhirl = std::make_unique<SystemAdwhirlDelegate>();
        adwhirl->setSuperView(view());
        adwhirl->setSuperViewController(this);
        adwhirl->setIsAtBottom(atBottom);
        adwhirl->loadAdwhirlView();
        view()->sendSubviewToBack(adwhirl->adView());
    }
    void didReceiveAdView() override
    {
        ++received;
        bannerFrameWhenTold = adwhirl->adView()->frame();
        // 328 + 102 = 430, the top edge of a 50-point banner in a 480-point host. The frame is
        // fixed, so a taller banner overlaps the bar.
        bar->setFrame(QRectF(0, 328, 320, 102));
        camera->setFrame(QRectF(0, 0, 320, 409));
        // requestAD() left the banner at the back. A 300 x 250 ad at the bottom spans y 230 to 480
        // and would stay covered by the camera and the bar there.
        view()->bringSubviewToFront(adwhirl->adView());
    }

protected:
    // Without an ad the two parts fill the height exactly: 378 + 102 = 480. The bar is added after
    // the camera, so it stays on top when the callback stretches the camera down to 409.
    void loadView() override
    {
        auto* root = new ui::View(QRectF(QPointF(0, 0), m_size));
        root->setBackgroundColor(Qt::darkGray);
        setView(root);
        camera = new ui::View(QRectF(0, 0, 320, 378), root);
        camera->setBackgroundColor(Qt::green);
        bar = new ui::View(QRectF(0, 378, 320, 102), root);
        bar->setBackgroundColor(Qt::black);
    }

private:
    QSizeF m_size;
};

// A host that does not adopt PubAdwhirlDelegate.
class PlainHost : public ui::ViewController {};

struct Banner : AdServiceTest {
    ui::Window window{ui::Screen::bounds()};
    void SetUp() override
    {
        AdServiceTest::SetUp();
        window.show();
    }
    // Changes only these fields of the default ad and serves a picture of the same size. It has to
    // run before requestAD(), whose load fetches the ad.
    void serveAd(QSize size, const QString& launch = QStringLiteral("browser"))
    {
        QJsonObject ad = fake.defaultAd();
        ad["width"] = size.width();
        ad["height"] = size.height();
        ad["launch"] = launch;
        fake.setAd(ad);
        fake.setImage(fakes::AdMediationFake::defaultImage(size));
    }
    // The window becomes the parent so that a host is still destroyed when a failed ASSERT leaves
    // the test early. Otherwise the test deletes the host itself, which also releases the
    // controller it owns.
    HostScreen* showHost(QSizeF size = {320, 480})
    {
        auto* host = new HostScreen(size);
        host->setParent(&window);
        window.addSubview(host->view());
        host->view()->show();
        return host;
    }
};

} // namespace

// The target x is half the spare width, and y keeps the chosen edge: a 300 x 250 ad at the bottom
// goes to x (320 - 300) / 2 = 10 and y 480 - 250 = 230. The 320 x 50 cases already fit and do not
// move.
TEST_F(Banner, SitsAtItsEdgeAndIsCentredOverSevenTenthsOfASecond)
{
    struct Case {
        bool atBottom;
        QSize ad;
        QRectF loaded, centred;
    } cases[] = {
        {true, {320, 50}, {0, 430, 320, 50}, {0, 430, 320, 50}},
        {false, {320, 50}, {0, 0, 320, 50}, {0, 0, 320, 50}},
        {true, {300, 250}, {0, 430, 320, 50}, {10, 230, 300, 250}},
        {false, {200, 40}, {0, 0, 320, 50}, {60, 0, 200, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "at bottom " << c.atBottom << ", ad " << c.ad.width() << "x" << c.ad.height());
        serveAd(c.ad);
        HostScreen* host = showHost();
        host->requestAD(c.atBottom);
        clients::AdMediationView* banner = host->adwhirl->adView();
        EXPECT_EQ(banner->frame(), c.loaded) << "placed at the edge at the default size before any ad";
        EXPECT_TRUE(banner->isHiddenView()) << "hidden until it has an ad";
        EXPECT_EQ(host->view()->subviews().first(), banner) << "the host sent it to the back";

        ASSERT_TRUE(waitFor([&] { return host->received == 1; }));
        // frame() already gives the animation's target here, while geometry(), read below, gives
        // where the banner is at the moment.
        EXPECT_EQ(host->bannerFrameWhenTold, c.centred) << "the host is told after the centring has begun";
        EXPECT_FALSE(banner->isHiddenView());
        EXPECT_EQ(banner->actualAdSize(), QSizeF(c.ad));
        const QRectF start = c.loaded;
        // Time moves only by these calls, so 0.35 s is exactly half of the 0.7 s run however long
        // the wait above took.
        fnd::Clock::advance(0.35);
        const QRectF mid = QRectF(banner->geometry());
        // An ad of the default size has no path to measure, and the quotient below would be 0 / 0.
        if (start != c.centred) {
            EXPECT_NE(mid, start) << "moving half way through";
            EXPECT_NE(mid, c.centred) << "not there yet half way through";
            // The share of the way covered, with x and y summed. From (0, 430) to (10, 230) the
            // whole is 10 - 200 = -190; at (5, 330) it is 5 - 100 = -95, which gives 0.5.
            const double done = (mid.y() - start.y() + mid.x() - start.x()) /
                                (c.centred.y() - start.y() + c.centred.x() - start.x());
            EXPECT_GT(done, 0.3) << "ease in, ease out: about half way at half time";
            EXPECT_LT(done, 0.7);
        }
        fnd::Clock::advance(0.35);
        EXPECT_EQ(QRectF(banner->geometry()), c.centred);
        delete host;
    }
}

TEST_F(Banner, HostLaysItselfOutAroundTheFirstAd)
{
    HostScreen* host = showHost();
    host->requestAD(true);
    clients::AdMediationView* banner = host->adwhirl->adView();
    settle();
    ASSERT_TRUE(waitFor([&] { return host->received == 1; }));
    // Runs the centring to its end, so that the picture below shows the banner at rest.
    fnd::Clock::advance(0.7);
    EXPECT_EQ(host->bar->frame(), QRectF(0, 328, 320, 102));
    EXPECT_EQ(host->camera->frame(), QRectF(0, 0, 320, 409));
    EXPECT_EQ(banner->frame(), QRectF(0, 430, 320, 50)) << "the bottom 50 points";
    EXPECT_EQ(host->view()->subviews().last(), banner) << "brought to the front";
    // QRectF::bottom() is y plus height, so it can be compared with the banner's y directly;
    // QRect::bottom() would be one less.
    EXPECT_EQ(host->bar->frame().bottom(), 430.0) << "the bar ends at the banner's top edge";

    const QImage shot = host->view()->grab().toImage();
    testsupport::saveArtifact(shot, QStringLiteral("adwhirl_host_with_banner"));
    // Row 455 is 25 points into the banner, its middle. The two columns sample the left and right
    // sides, so a missing, shifted or mirrored picture shows up. Points and pixels agree only at a
    // device pixel ratio of 1.
    EXPECT_EQ(shot.pixelColor(40, 455), QColor(0, 0, 255)) << "the ad's picture at the ad's size";
    EXPECT_EQ(shot.pixelColor(280, 455), QColor(255, 255, 0));
    // The camera ends at 409, so row 420 belongs to the bar alone.
    EXPECT_EQ(shot.pixelColor(160, 420), QColor(Qt::black)) << "the bar just above the banner";
    EXPECT_EQ(fake.requestsTo("/getInfo.php").size(), 1);
    // The impression report goes out asynchronously; under load it may land a little later.
    EXPECT_TRUE(waitFor([&] { return fake.requestsTo("/exmet.php").size() >= 1; }));
    // The wait above accepts one or more reports; this rules out a second one that has arrived by
    // now.
    EXPECT_EQ(fake.requestsTo("/exmet.php").size(), 1) << "one impression report";
    delete host;
}

TEST_F(Banner, GenericSlotShowsTheRedLabelCentredLikeAnAd)
{
    fake.setConfig(fakes::AdMediationFake::config(
        QJsonArray{fakes::AdMediationFake::network(QStringLiteral("slot"), QStringLiteral("generic"), 100)}));
    // A 320-point host would leave the default-size banner where it is. At 360 points the centring
    // has to move it to x (360 - 320) / 2 = 20.
    HostScreen* host = showHost({360, 480});
    host->requestAD(true);
    clients::AdMediationView* banner = host->adwhirl->adView();
    // The host gets no callback for this slot, so the wait watches the banner's content instead of
    // the received counter.
    ASSERT_TRUE(waitFor([&] { return banner->contentView() != nullptr; }));
    auto* label = qobject_cast<ui::Label*>(banner->contentView());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Generic Notification");
    EXPECT_EQ(label->backgroundColor(), QColor(Qt::red));
    EXPECT_EQ(label->textColor(), QColor(Qt::white));
    EXPECT_EQ(label->textAlignment(), Qt::AlignCenter);
    // The frame is relative to the banner, so it stays at the origin while the banner itself moves
    // to x 20.
    EXPECT_EQ(label->frame(), QRectF(0, 0, 320, 50)) << "at the banner's origin";
    fnd::Clock::advance(0.7);
    EXPECT_EQ(banner->frame(), QRectF(20, 430, 320, 50)) << "centred in the 360-point host";
    EXPECT_EQ(host->received, 0) << "the slot is not an ad from a network: the host is not told";
    EXPECT_TRUE(fake.requestsTo("/custom.php").isEmpty());

    // requestAD() put the banner at the back, and without the callback the host never raises it.
    host->view()->bringSubviewToFront(banner);
    const QImage shot = banner->grab().toImage();
    testsupport::saveArtifact(shot, QStringLiteral("adwhirl_generic_notification"));
    EXPECT_EQ(shot.pixelColor(4, 4), QColor(Qt::red));
    // Pure red has an HSL lightness of about 127 and white 255, so the limit of 200 counts text
    // pixels and not the background. Row 25 is the middle of the 50-point banner.
    int white = 0;
    for (int x = 100; x < 220; ++x)
        white += shot.pixelColor(x, 25).lightness() > 200 ? 1 : 0;
    EXPECT_GT(white, 3) << "white text across the middle";
    delete host;
}

TEST_F(Banner, AHostThatDoesNotAdoptTheCallbackIsNotTold)
{
    // Declared before the controller and so destroyed after it: the controller never outlives the
    // view it was given.
    PlainHost host;
    host.view()->setFrame(QRectF(0, 0, 320, 480));
    SystemAdwhirlDelegate adwhirl;
    adwhirl.setSuperView(host.view());
    adwhirl.setSuperViewController(&host);
    adwhirl.setIsAtBottom(true);
    adwhirl.loadAdwhirlView();
    // With no callback to count, the arrival of the ad's picture marks the end of loading.
    ASSERT_TRUE(waitFor([&] { return !adwhirl.adView()->currentAdImage().isNull(); }));
    fnd::Clock::advance(0.7);
    EXPECT_EQ(adwhirl.adView()->frame(), QRectF(0, 430, 320, 50));
}

TEST_F(Banner, AnswersTheTargetingQuestionsAndReportsToTheMetricsAddress)
{
    // A second service takes the reports, so the address a request went to can be told from which
    // of the two recorded it.
    fakes::AdMediationFake metrics(kKey);
    ASSERT_TRUE(metrics.listen());
    // Set before the host creates its controller, so that the first request already uses both
    // addresses.
    pointSettingsAt(fake.baseUrl(), metrics.baseUrl());
    HostScreen* host = showHost();
    host->requestAD(true);
    // Waiting for the report as well as the callback makes the later access to imp[0] valid.
    ASSERT_TRUE(waitFor([&] { return host->received == 1 && metrics.requestsTo("/exmet.php").size() == 1; }));

    EXPECT_EQ(host->adwhirl->viewControllerForPresentingModalView(), host);
    EXPECT_EQ(host->adwhirl->adMediationConfigURL(), fake.baseUrl().resolved(QUrl("/getInfo.php")));
    EXPECT_EQ(host->adwhirl->adMediationCustomAdURL(), fake.baseUrl().resolved(QUrl("/custom.php")));
    EXPECT_EQ(host->adwhirl->adMediationClickMetricURL(), metrics.baseUrl().resolved(QUrl("/exclick.php")));
    const auto config = fake.requestsTo("/getInfo.php");
    ASSERT_EQ(config.size(), 1);
    EXPECT_EQ(config[0].header("X-Ad-Mediation-Key"), kKey);
    EXPECT_EQ(config[0].query.queryItemValue("orientation"), "1") << "portrait";
    EXPECT_EQ(config[0].query.queryItemValue("test"), "0");
    const auto ad = fake.requestsTo("/custom.php");
    ASSERT_EQ(ad.size(), 1);
    EXPECT_EQ(ad[0].query.queryItemValue("nid"), "house");
    EXPECT_EQ(ad[0].query.queryItemValue("dob"), "1979-11-06");
    EXPECT_EQ(ad[0].query.queryItemValue("postal"), "31337");
    EXPECT_EQ(ad[0].query.queryItemValue("income"), "99999");
    // Whether a location is known depends on the machine, so both outcomes are accepted.
    if (const auto loc = host->adwhirl->locationInfo()) {
        // The query carries six decimals: 52.12345678 would be sent as 52.123457. Rounding the
        // expected value the same way allows an exact comparison.
        EXPECT_EQ(ad[0].query.queryItemValue("lat").toDouble(), std::round(loc->latitude * 1e6) / 1e6);
        EXPECT_EQ(ad[0].query.queryItemValue("lon").toDouble(), std::round(loc->longitude * 1e6) / 1e6);
    } else {
        EXPECT_FALSE(ad[0].query.hasQueryItem("lat")) << "no location known to the platform";
    }
    EXPECT_TRUE(fake.requestsTo("/exmet.php").isEmpty()) << "reports go to the metrics address";
    const auto imp = metrics.requestsTo("/exmet.php");
    EXPECT_EQ(imp[0].query.queryItemValue("adId"), "a7");
    EXPECT_EQ(imp[0].query.queryItemValue("type"), "custom");
    EXPECT_TRUE(metrics.violations().isEmpty()) << metrics.violations().join('\n').toStdString();
    delete host;
}

TEST_F(Banner, FullScreenAdPageIsAnnouncedOnTheConsole)
{
    serveAd({320, 50}, QStringLiteral("fullscreen"));
    HostScreen* host = showHost();
    host->requestAD(true);
    ASSERT_TRUE(waitFor([&] { return host->received == 1; }));
    fnd::Clock::advance(0.7);
    // Capturing starts after loading, so the lines come from the click and what follows it.
    ConsoleCapture console;
    QTest::mouseClick(host->adwhirl->adView()->contentView(), Qt::LeftButton, {}, QPoint(100, 25));
    EXPECT_TRUE(console.lines().contains("SimpleView: will present full screen modal"));
    ui::ViewController* page = host->presentedViewController();
    ASSERT_NE(page, nullptr) << "presented on the host screen";
    ASSERT_TRUE(waitFor([&] { return fake.requestsTo("/exclick.php").size() == 1; })) << "the click is reported";
    // Lets time pass with the page open: the dismissal must not be announced until the page is
    // closed.
    fnd::Clock::advance(0.3);
    EXPECT_FALSE(console.lines().contains("SimpleView: did dismiss full screen modal"));

    QList<QUrl> opened;
    auto previous = ui::Application::shared()->setURLOpener([&](const QUrl& u) { opened << u; return true; });
    auto* open = page->view()->findChild<QWidget*>("adOpenButton");
    ASSERT_NE(open, nullptr);
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://ads.example.org/offer?id=a7")});
    ui::Application::shared()->setURLOpener(previous);

    auto* close = page->view()->findChild<QWidget*>("adCloseButton");
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    // The page goes away over time, so the clock has to move before the host is free of it.
    fnd::Clock::advance(0.3);
    EXPECT_EQ(host->presentedViewController(), nullptr);
    EXPECT_TRUE(console.lines().contains("SimpleView: did dismiss full screen modal"));
    delete host;
}

TEST_F(Banner, BrowserAdOpensItsAddressWhenTapped)
{
    HostScreen* host = showHost();
    host->requestAD(true);
    ASSERT_TRUE(waitFor([&] { return host->received == 1; }));
    QList<QUrl> opened;
    auto previous = ui::Application::shared()->setURLOpener([&](const QUrl& u) { opened << u; return true; });
    QTest::mouseClick(host->adwhirl->adView()->contentView(), Qt::LeftButton, {}, QPoint(10, 10));
    // The address is opened within the click itself, so the opener can be restored at once. The
    // click report travels over the network and is waited for below.
    ui::Application::shared()->setURLOpener(previous);
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://ads.example.org/offer?id=a7")});
    EXPECT_EQ(host->presentedViewController(), nullptr);
    ASSERT_TRUE(waitFor([&] { return fake.requestsTo("/exclick.php").size() == 1; }));
    EXPECT_EQ(fake.requestsTo("/exclick.php")[0].query.queryItemValue("adId"), "a7");
    delete host;
}

TEST_F(Banner, ReleasedControllerLeavesAnInertBanner)
{
    // The service receives the configuration request but never replies, so the controller is
    // released while the banner is still waiting.
    fakes::HttpResponse held;
    held.answer = false;
    fake.setConfigResponse(held);
    HostScreen* host = showHost();
    host->requestAD(true);
    // A QPointer turns null if the banner is deleted, which lets the test show that the banner
    // outlives its controller.
    QPointer<clients::AdMediationView> banner = host->adwhirl->adView();
    ASSERT_TRUE(waitFor([&] { return fake.requestsTo("/getInfo.php").size() == 1; }));
    host->adwhirl.reset();
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->delegate(), nullptr) << "the banner's delegate is cleared";
    // From here the service would answer, so a request wrongly sent by the banner could succeed
    // and be noticed. The count of 1 below is the held request.
    fake.setConfig(fakes::AdMediationFake::config(
        QJsonArray{fakes::AdMediationFake::network(QStringLiteral("house"), QStringLiteral("custom"), 100)}));
    banner->requestFreshAd();
    settle();
    EXPECT_EQ(fake.requestsTo("/getInfo.php").size(), 1) << "a banner without a delegate asks nothing";
    EXPECT_EQ(host->received, 0);
    EXPECT_TRUE(banner->isHiddenView());
    delete host;
}
