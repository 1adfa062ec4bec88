// The mediation client on its own, against the loopback fake: the failures it must report (and
// stay hidden), backups, ads switched off, the refresh rhythm, flexible margins, and a service
// that cannot be reached.
#include "AdTestSupport.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>

using namespace adtest;
using clients::AdMediationView;
using fakes::AdMediationFake;
using fakes::HttpResponse;

namespace {

// Records the events in order; leaves every address to the client's defaults.
class EventLog : public clients::AdMediationDelegate {
public:
    // Compared as whole lists, so both order and number count. Each test gets a fresh log, but a
    // loop inside a test has to clear it between rounds.
    QStringList events;
    // Can be emptied by a test to play an application without a key.
    QString key = QString::fromLatin1(kKey);

    QString adMediationApplicationKey() override { return key; }
    ui::ViewController* viewControllerForPresentingModalView() override { return nullptr; }
    void adMediationDidReceiveAd(AdMediationView*) override { events << "received"; }
    void adMediationDidFailToReceiveAd(AdMediationView*, bool usingBackup) override
    {
        // Two separate entries: contains("failed") matches whole strings, so it is not satisfied
        // by "failed, backup" and means that no further network is being tried.
        events << (usingBackup ? "failed, backup" : "failed");
    }
    void adMediationReceivedRequestForDeveloperToFulfill(AdMediationView*) override { events << "generic"; }
    void adMediationReceivedNotificationAdsAreOff(AdMediationView*) override { events << "ads off"; }
    void adMediationDidReceiveConfig(AdMediationView*, const clients::AdMediationConfig&) override
    {
        events << "config";
    }
};

// The banner is declared after the log and so destroyed before it, which keeps its delegate valid
// to the end. TearDown runs earlier still, with the banner alive unless the test has reset it.
struct Client : AdServiceTest {
    EventLog log;
    std::unique_ptr<AdMediationView> banner;
    // The new banner is made before reset() deletes the old one. Loops therefore reset the banner
    // at the end of a round, or two of them would share one log for a moment.
    void start() { banner.reset(AdMediationView::requestWithDelegate(&log)); }
    // Returns once at least n events are there; the exact list is left to the test's own
    // comparison.
    bool waitForEvents(qsizetype n)
    {
        return waitFor([&] { return log.events.size() >= n; });
    }
    static HttpResponse answer(int status, const QByteArray& body, const QByteArray& type = "application/json")
    {
        return HttpResponse{status, type, body, {}, true};
    }
};

// The custom network is asked first, and the generic one gets its turn when the custom one fails.
QJsonArray customThenGeneric()
{
    return QJsonArray{AdMediationFake::network(QStringLiteral("house"), QStringLiteral("custom"), 100),
                      AdMediationFake::network(QStringLiteral("slot"), QStringLiteral("generic"), 0)};
}

} // namespace

TEST_F(Client, ShowsTheAdImageAtTheAdsSize)
{
    QJsonObject ad = fake.defaultAd();
    // With both sides taken out, the picture's 240 x 60 is the only size the client can go by.
    ad.remove("width");
    ad.remove("height");
    fake.setAd(ad);
    fake.setImage(AdMediationFake::defaultImage(QSize(240, 60)));
    start();
    EXPECT_TRUE(log.events.isEmpty()) << "nothing is reported before the event loop runs";
    // The events are the configuration and then the ad; the image has been loaded by the second
    // one, so the sizes below can be read without another wait.
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(log.events, (QStringList{"config", "received"}));
    EXPECT_EQ(banner->actualAdSize(), QSizeF(240, 60)) << "without a size in the ad, the image's own";
    EXPECT_EQ(banner->contentView()->geometry(), QRect(0, 0, 240, 60));
    EXPECT_FALSE(banner->isHidden());
    ASSERT_EQ(fake.requestsTo("/img/banner.png").size(), 1);
}

TEST_F(Client, AnAdLargerThanItsHostIsScaledDownToFitIt)
{
    // The expected sizes keep the picture's proportions by using the smaller of the two ratios.
    // 1000 x 500 in 300 x 400 gives 0.3 and 0.8, so 0.3 and 300 x 150; 200 x 2000 gives 1.5 and
    // 0.2, so 40 x 400. Without a host, 2048 x 1024 is brought to a width of 320, which makes it
    // 160 high. 300 x 400 fits exactly and is left alone.
    struct Case {
        const char* what;
        QSize stated; // empty: none in the ad
        QSize picture;
        bool hosted;  // in a host view of 300 x 400; else the screen bounds it
        QSizeF shown;
    } cases[] = {
        {"stated, wider than the host", {1000, 500}, {1000, 500}, true, {300, 150}},
        {"picture's own, taller than the host", {}, {200, 2000}, true, {40, 400}},
        {"picture's own, at the top of the range, the screen bounds it", {}, {2048, 1024}, false, {320, 160}},
        {"within the host, as it is", {}, {300, 400}, true, {300, 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QJsonObject ad = fake.defaultAd();
        // A default QSize is -1 x -1, which counts as empty, so {} in the table means that the ad
        // states no size.
        if (c.stated.isEmpty()) {
            ad.remove("width");
            ad.remove("height");
        } else {
            ad["width"] = c.stated.width();
            ad["height"] = c.stated.height();
        }
        fake.setAd(ad);
        fake.setImage(AdMediationFake::defaultImage(c.picture));
        ui::View host(QRectF(0, 0, 300, 400));
        // Declared after the host, so it runs first, also when an ASSERT leaves the test early. A
        // parent widget deletes its children, and the unique_ptr would then delete the banner a
        // second time.
        const auto gone = qScopeGuard([&] { banner.reset(); }); // before its host goes
        log.events.clear();
        // Adding the banner to its host after the start is early enough: nothing is handled before
        // the event loop runs in waitFor below.
        start();
        if (c.hosted)
            host.addSubview(banner.get());
        // Waiting for either outcome lets a failed round end at once instead of using up the 5 s.
        ASSERT_TRUE(waitFor([&] { return log.events.contains("received") || log.events.contains("failed"); }));
        EXPECT_EQ(log.events, (QStringList{"config", "received"}));
        EXPECT_EQ(banner->actualAdSize(), c.shown);
        EXPECT_EQ(banner->contentView()->geometry().size(), c.shown.toSize());
    }
}

TEST_F(Client, FailuresAreReportedAndTheBannerStaysHidden)
{
    // The blanks alone are 71680 bytes, more than the 65536 of 64 KiB. They stand between two
    // halves of one JSON object, so the body is still well-formed.
    QByteArray big(70 * 1024, ' ');
    big.prepend("{\"adsOn\": true,");
    big.append("\"networks\": []}");
    // A picture that would load and decode if the client fetched it: only the address is wrong.
    const QString picturePath = testsupport::tempDir() + QStringLiteral("/ad-picture.png");
    ASSERT_TRUE(AdMediationFake::defaultImage(QSize(320, 50)).save(picturePath, "PNG"));
    QJsonObject fileImage = AdMediationFake::defaultAd();
    fileImage["imageURL"] = QUrl::fromLocalFile(picturePath).toString();
    QJsonObject scriptClick = AdMediationFake::defaultAd();
    scriptClick["clickURL"] = "javascript:alert(1)";
    QJsonObject hugeAd = AdMediationFake::defaultAd();
    hugeAd["width"] = 100000;

    // Each row sets up one fault on a service that otherwise gives its default answers. reachesAd
    // tells whether the client gets as far as asking for the ad: false for the rows where the
    // configuration is already unusable, true where the ad or its image is at fault.
    struct Case {
        const char* what;
        std::function<void(AdMediationFake&)> arrange;
        bool reachesAd;
        const char* reason = nullptr; // the console line that names the refusal, where it matters
    } cases[] = {
        {"configuration answers 500", [](AdMediationFake& f) { f.setConfigResponse(answer(500, "oops")); }, false},
        {"configuration is not JSON", [](AdMediationFake& f) { f.setConfigResponse(answer(200, "<html>")); }, false},
        {"configuration over 64 KiB", [big](AdMediationFake& f) { f.setConfigResponse(answer(200, big)); }, false},
        {"no networks", [](AdMediationFake& f) { f.setConfig(AdMediationFake::config({})); }, false},
        {"ad answers 404", [](AdMediationFake& f) { f.setAdResponse(answer(404, "")); }, true},
        {"ad image is a file", [fileImage](AdMediationFake& f) { f.setAd(fileImage); }, true, "no http(s) image address"},
        {"click address is not http", [scriptClick](AdMediationFake& f) { f.setAd(scriptClick); }, true,
         "click address is not http(s)"},
        {"ad size out of range", [hugeAd](AdMediationFake& f) { f.setAd(hugeAd); }, true, "ad size out of range"},
        {"picture without a size over the range", [](AdMediationFake& f) {
             // The range also holds for a size taken from the picture, not only for one stated in
             // the ad.
             QJsonObject unsized = AdMediationFake::defaultAd();
             unsized.remove("width");
             unsized.remove("height");
             f.setAd(unsized);
             f.setImage(AdMediationFake::defaultImage(QSize(6000, 3000)));
         }, true, "ad size out of range"},
        {"image cannot be decoded", [](AdMediationFake& f) { f.setImageResponse(answer(200, "GIF89", "image/png")); }, true},
        {"image answers 404", [](AdMediationFake& f) { f.setImageResponse(answer(404, "")); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new fake for each row, so that neither its prepared answers nor its list of requests
        // carry over to the next.
        AdMediationFake service(kKey);
        ASSERT_TRUE(service.listen());
        pointSettingsAt(service.baseUrl(), service.baseUrl());
        c.arrange(service);
        log.events.clear();
        // Collects this round's lines only: the constructor empties the list, and the destructor
        // puts the previous handler back at the end of the round.
        ConsoleCapture console;
        start();
        ASSERT_TRUE(waitFor([&] { return log.events.contains("failed"); }));
        // Gives a second report or a late ad time to arrive; without it the count of one and the
        // missing "received" below would prove little.
        settle();
        if (c.reason) {
            const QString said = console.lines().join('\n');
            EXPECT_TRUE(said.contains(QLatin1String(c.reason))) << said.toStdString();
            EXPECT_FALSE(said.contains(QLatin1String("file:"))) << "nothing is fetched from the file";
        }
        EXPECT_EQ(log.events.count("failed"), 1);
        EXPECT_FALSE(log.events.contains("received"));
        EXPECT_TRUE(banner->isHidden());
        // A refused ad leaves no trace in the size: even the one stating a width of 100000 ends
        // with 320 x 50.
        EXPECT_EQ(banner->actualAdSize(), QSizeF(320, 50));
        // Checked both ways: the ad must be requested where the row says so, and must not be where
        // the configuration failed.
        EXPECT_EQ(!service.requestsTo("/custom.php").isEmpty(), c.reachesAd);
        EXPECT_TRUE(service.requestsTo("/exmet.php").isEmpty()) << "no impression without an ad";
        // TearDown looks only at the fixture's own fake, so this one's violations have to be
        // checked here.
        EXPECT_TRUE(service.violations().isEmpty()) << service.violations().join('\n').toStdString();
        // The banner goes while the service it talks to still exists.
        banner.reset();
    }
}

TEST_F(Client, AFailedNetworkFallsBackToTheNextOne)
{
    fake.setConfig(AdMediationFake::config(customThenGeneric()));
    // Only the custom network's ad request is answered with 404; the generic network needs no ad
    // from the service and is handed to the delegate.
    fake.setAdResponse(answer(404, ""));
    start();
    ASSERT_TRUE(waitForEvents(3));
    EXPECT_EQ(log.events, (QStringList{"config", "failed, backup", "generic"}));
    // The impression is a request of its own and may arrive after the event, hence the second
    // wait. It must carry the id of the network that took over, "slot", not that of the failed
    // "house".
    ASSERT_TRUE(waitFor([&] { return fake.requestsTo("/exmet.php").size() == 1; }));
    EXPECT_EQ(fake.requestsTo("/exmet.php")[0].query.queryItemValue("nid"), "slot");
    EXPECT_TRUE(banner->isHidden()) << "an unfilled slot shows nothing";
}

TEST_F(Client, AdsSwitchedOffRequestNothingMore)
{
    fake.setConfig(AdMediationFake::config(customThenGeneric(), 30, false));
    start();
    ASSERT_TRUE(waitForEvents(2));
    // Twice the configured 30 s, so a refresh timer left running would show up as a request.
    fnd::Clock::advance(60);
    settle();
    EXPECT_EQ(log.events, (QStringList{"config", "ads off"}));
    EXPECT_TRUE(fake.requestsTo("/custom.php").isEmpty());
    EXPECT_TRUE(banner->isHidden());
}

TEST_F(Client, RefreshesAtTheConfiguredRhythm)
{
    fake.setConfig(AdMediationFake::config(customThenGeneric(), 30));
    start();
    ASSERT_TRUE(waitForEvents(2));
    // The clock is moved by hand to just short of 30 s and then to 30.1 s, which pins the refresh
    // between the two without waiting in real time.
    fnd::Clock::advance(29.9);
    settle();
    EXPECT_EQ(fake.requestsTo("/custom.php").size(), 1);
    fnd::Clock::advance(0.2);
    ASSERT_TRUE(waitForEvents(3));
    EXPECT_EQ(log.events, (QStringList{"config", "received", "received"}));
    EXPECT_EQ(fake.requestsTo("/custom.php").size(), 2);
    EXPECT_EQ(fake.requestsTo("/getInfo.php").size(), 1) << "the configuration is fetched once";

    // The 60 s that follow would bring two more refreshes if the banner still had its delegate.
    banner->setDelegate(nullptr);
    fnd::Clock::advance(60);
    settle();
    EXPECT_EQ(fake.requestsTo("/custom.php").size(), 2) << "a banner without a delegate stops refreshing";
}

TEST_F(Client, AnswersInFlightAreDroppedWithTheDelegate)
{
    HttpResponse held;
    // The ad request stays open, so the delegate can be taken away while an answer is still due.
    // "config" was reported before that and is all the log may hold.
    held.answer = false;
    fake.setAdResponse(held);
    start();
    // Makes sure the ad request is really out before the delegate goes; otherwise the test would
    // not cover an answer in flight.
    ASSERT_TRUE(waitFor([&] { return fake.requestsTo("/custom.php").size() == 1; }));
    banner->setDelegate(nullptr);
    fake.setAd(fake.defaultAd());
    settle();
    EXPECT_EQ(log.events, QStringList{"config"});
}

TEST_F(Client, UnreachableServiceFailsWithoutBlocking)
{
    const QUrl refused(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
    struct Case {
        const char* what;
        QString service;
        QString key;
    } cases[] = {
        {"connection refused", refused.toString(), QString::fromLatin1(kKey)},
        {"no service address (the default)", QString(), QString::fromLatin1(kKey)},
        {"no application key", fake.baseUrl().toString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pointSettingsAt(QUrl(c.service), QUrl(c.service));
        log.key = c.key;
        log.events.clear();
        // Measures real time, which the hand-driven clock does not touch: 100 ms for making the
        // banner and 3 s until the failure is known.
        QElapsedTimer t;
        t.start();
        start();
        EXPECT_LT(t.elapsed(), 100) << "making the banner returns at once";
        ASSERT_TRUE(waitForEvents(1));
        EXPECT_LT(t.elapsed(), 3000);
        settle();
        EXPECT_EQ(log.events, QStringList{"failed"});
        EXPECT_TRUE(banner->isHidden());
        banner.reset();
    }
    // The first two rows never point at the fake. The third does, but has no key, so an empty list
    // shows that the client held the request back.
    EXPECT_TRUE(fake.requests().isEmpty()) << "a request without a key is not sent";

    // The banner controller on a host screen reaching the refused port.
    pointSettingsAt(refused, refused);
    ui::View host(QRectF(0, 0, 320, 480));
    SystemAdwhirlDelegate adwhirl;
    adwhirl.setSuperView(&host);
    adwhirl.setIsAtBottom(true);
    adwhirl.loadAdwhirlView();
    settle();
    fnd::Clock::advance(1);
    EXPECT_TRUE(adwhirl.adView()->isHidden());
    // On a host 480 high, a banner of 50 at the bottom starts at 480 - 50 = 430, and the failure
    // must not move it.
    EXPECT_EQ(adwhirl.adView()->frame(), QRectF(0, 430, 320, 50)) << "the banner stays where it is";
}

TEST_F(Client, FlexibleMarginsKeepTheBannerCentredWhenTheHostWidens)
{
    ui::View host(QRectF(0, 0, 320, 480));
    host.show();
    start();
    host.addSubview(banner.get());
    banner->setFlexibleHorizontalMargins(true);
    // Leaves 10 on each side of the 320 wide host. At 400 the free 100 is split evenly, which
    // moves the banner to x = 50.
    banner->setFrame(QRectF(10, 0, 300, 50));
    host.setFrame(QRectF(0, 0, 400, 480));
    EXPECT_EQ(banner->frame(), QRectF(50, 0, 300, 50));
    banner->setFlexibleHorizontalMargins(false);
    // With the flexible margins off, the banner keeps x = 50; it would return to 10 if they still
    // applied.
    host.setFrame(QRectF(0, 0, 320, 480));
    EXPECT_EQ(banner->frame(), QRectF(50, 0, 300, 50));
    // The host is a local and goes before the fixture's banner. Detaching keeps it from deleting a
    // child that the unique_ptr still owns.
    banner->setParent(nullptr);
}

TEST_F(Client, TheTimeOutBoundsTheWholeRequest)
{
    // The configuration comes one byte every 0.2 s: never silent, done only after a minute.
    QByteArray slow = QJsonDocument(AdMediationFake::config(customThenGeneric())).toJson(QJsonDocument::Compact);
    // Padded to 300 bytes, which at 0.2 s a byte take 60 s. Blanks after the object leave the JSON
    // valid.
    slow.append(QByteArray(300 - slow.size(), ' '));
    fake.setConfigResponse(fakes::scripted::trickle(200, slow, 200));
    ConsoleCapture console;
    start();
    // The clock may move only once the request is out, or the 15 s would not be measured from its
    // start.
    ASSERT_TRUE(waitFor([&] { return !fake.requestsTo("/getInfo.php").isEmpty(); }));
    QTest::qWait(600); // a few bytes have arrived
    fnd::Clock::advance(14.9);
    settle();
    EXPECT_TRUE(log.events.isEmpty()) << "still within the time";
    // Brings the total to 15.1 s. Bytes kept arriving in real time, so a limit on silence alone
    // would not have ended the request.
    fnd::Clock::advance(0.2);
    ASSERT_TRUE(waitFor([&] { return !log.events.isEmpty(); })) << "cut off at 15 s";
    EXPECT_EQ(log.events, QStringList{"failed"});
    EXPECT_TRUE(console.lines().filter("no complete answer within 15 s").size() == 1) << console.lines().join('\n').toStdString();
    banner.reset();
}

TEST_F(Client, AFailedConfigurationFetchIsTriedAgainLater)
{
    fake.setConfigResponse(answer(503, "busy"));
    start();
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(log.events, QStringList{"failed"});
    // Still failing at the first retry, a minute later; the next waits twice as long.
    fnd::Clock::advance(59);
    settle();
    EXPECT_EQ(fake.requestsTo("/getInfo.php").size(), 1);
    fnd::Clock::advance(1);
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(fake.requestsTo("/getInfo.php").size(), 2);
    // Replaces the 503 before the next retry is due, so the third request is the one that
    // succeeds.
    fake.setConfig(AdMediationFake::config(customThenGeneric()));
    fnd::Clock::advance(119);
    settle();
    EXPECT_EQ(fake.requestsTo("/getInfo.php").size(), 2);
    fnd::Clock::advance(1);
    ASSERT_TRUE(waitFor([&] { return log.events.contains("received"); }));
    EXPECT_EQ(log.events, (QStringList{"failed", "failed", "config", "received"}));
    // Once configured, no more configuration requests.
    fnd::Clock::advance(2000);
    settle();
    EXPECT_EQ(fake.requestsTo("/getInfo.php").size(), 3);
    // Gone before TearDown moves the clock by another 100 s, which could otherwise set off a
    // refresh.
    banner.reset();
}
