// The promotion server client: the request addresses (primary and backup base, common query,
// parameters, all percent-encoded), the answers and failures a request reports, progress, and the
// device's hardware address from the interface list.
#include "LCastTestSupport.h"
#include "PromotionServerFake.h"
#include "ui/Device.h"

#include <QSysInfo>


using namespace lctest;
using fakes::HttpResponse;
using fakes::PromotionServerFake;

namespace {
// Records what a service reports.
struct Recorder : LCNetServiceDelegate {
    // Each report becomes one line of text, so a test can compare the outcome, its reason and the
    // number of reports in a single check.
    QStringList events;
    QByteArray data;
    QList<float> progress;
    void downloadServiceRequestDidReceiveData(LCNetService*, const QByteArray&, float p) override { progress << p; }
    void downloadServiceRequestDidFinishLoad(LCNetService*, const QByteArray& d) override
    {
        events << "finished";
        data = d;
    }
    void downloadServiceRequestDidFailLoad(LCNetService*, const QByteArray& d, const QString& reason) override
    {
        events << "failed: " + reason;
        // Kept on failure too, so that a test can see whether a failure brought data with it.
        data = d;
    }
};

// Fixture with a fake promotion server and a service whose reports go to rec. The server has to
// listen before pointAt() can pass on its address, and both come before the service is made.
// TearDown() releases the service first, while its delegate rec still exists and before the base
// fixture is torn down.
struct Client : LCastTest {
    PromotionServerFake server;
    Recorder rec;
    std::unique_ptr<LCNetService> service;
    void SetUp() override
    {
        LCastTest::SetUp();
        ASSERT_TRUE(server.listen());
        pointAt(server.address());
        service = std::make_unique<LCNetService>();
        service->setDelegate(&rec);
    }
    void TearDown() override
    {
        service.reset();
        LCastTest::TearDown();
    }
    // Returns as soon as one report is there. A test that calls it again has to clear rec.events
    // first, or the old entry ends the wait at once.
    bool start(const QString& url)
    {
        service->startWithUrl(url);
        return waitFor([&] { return !rec.events.isEmpty(); });
    }
    QString actionUrl(const LCParams& p) { return LCNetService::url(LCNetService::getCommonRequestStringComponent(), p); }
};
} // namespace

TEST_F(Client, AddressesOnThePrimaryAndTheBackupBase)
{
    // One base ends in a slash and the other does not; the addresses below have a single slash
    // before Loftboard either way.
    pointAt("http://primary.example/", "https://backup.example");
    fnd::Defaults::standard().setValue("AppleLanguages", QStringList{"fr-FR", "en"});
    const QString common = "appId=com.panorama-app.example.panorama&appVersion=1.0.0&deviceMAC=0A%3A1B%3A2C%3A3D%3A4E%3A5F"
                           "&deviceID=" + LCNetService::encode(LCastUtil::getDeviceID()) +
                           "&deviceType=1&language=fr-FR&country=" + LCastUtil::getSystemCountry();
    EXPECT_EQ(LCNetService::getCommonRequestStringComponent(), "http://primary.example/Loftboard/mobile.shtml?" + common);
    EXPECT_EQ(LCNetService::getMoreAppRequestUrl(), "http://primary.example/Loftboard/mobile.shtml?" + common + "&action=startMore");
    // Only the base changes with this flag: the same common query is expected on both.
    LCastSharedManager::sharedManager()->setShoudlUseBackUpUrl(true);
    EXPECT_EQ(LCNetService::getCommonRequestStringComponent(), "https://backup.example/Loftboard/mobile.shtml?" + common);
    EXPECT_EQ(LCNetService::getMoreAppRequestUrl(), "https://backup.example/Loftboard/mobile.shtml?" + common + "&action=startMore");
}

TEST_F(Client, ParametersAreAppendedInOrderAndPercentEncoded)
{
    struct Case {
        const char* clickAppId;
        const char* appended;
    };
    // The second value would, if passed through raw, add another alertType to the query. Encoded,
    // its & and = become %26 and %3D and stay part of clickAppId.
    const Case cases[] = {
        {"42", "&action=adsClick&alertType=4&clickAppId=42"},
        {"4 2&alertType=9", "&action=adsClick&alertType=4&clickAppId=4%202%26alertType%3D9"},
        {"ünï/#?", "&action=adsClick&alertType=4&clickAppId=%C3%BCn%C3%AF%2F%23%3F"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LCNetService::url("X", {{"action", "adsClick"}, {"alertType", "4"}, {"clickAppId", QString::fromUtf8(c.clickAppId)}}),
                  QString("X") + c.appended);
    EXPECT_EQ(LCNetService::url("X", {}), "X");

    // On the wire: the server reads back exactly the values that were sent, and nothing more.
    const QString tricky = QString::fromUtf8("a&b=c d+é%20");
    // The text itself contains %20. It comes back intact only if its percent sign is sent as %25;
    // otherwise the server would decode it to a blank.
    ASSERT_TRUE(start(actionUrl({{"action", "adsClick"}, {"alertType", "4"}, {"clickAppId", tricky}})));
    EXPECT_EQ(rec.events, QStringList{"finished"});
    ASSERT_EQ(server.queries().size(), 1);
    EXPECT_EQ(server.queries()[0].queryItemValue("clickAppId", QUrl::FullyDecoded), tricky);
    EXPECT_EQ(server.queries()[0].queryItemValue("deviceMAC", QUrl::FullyDecoded), "0A:1B:2C:3D:4E:5F");
    EXPECT_TRUE(server.violations().isEmpty()) << server.violations().join("; ").toStdString();
}

TEST_F(Client, TheServerGetsTheHashedDeviceIdentifierNeverTheMachineId)
{
    ASSERT_TRUE(start(actionUrl({{"action", "start"}, {"startTimes", "1"}})));
    ASSERT_EQ(server.queries().size(), 1);
    const QString sent = server.queries()[0].queryItemValue("deviceID", QUrl::FullyDecoded);
    // The identifier the notice server gets too.
    EXPECT_EQ(sent, ui::Device::currentDevice().uniqueIdentifier());
    EXPECT_EQ(sent.size(), 40) << "a SHA-1 in hex";
    const QString machine = QString::fromLatin1(QSysInfo::machineUniqueId());
    // Some systems report no machine id. The search is skipped then, as each string contains the
    // empty one and the check would fail for nothing.
    if (!machine.isEmpty()) {
        for (const auto& [name, value] : server.queries()[0].queryItems(QUrl::FullyDecoded))
            EXPECT_FALSE(value.contains(machine)) << name.toStdString() << " carries the machine's own id";
    }
}

TEST_F(Client, FailuresReachTheDelegateWithTheirReasons)
{
    // Two answers with an error status: the second has a body that would pass as success, and must
    // fail all the same.
    server.setResponse("start", HttpResponse{404, "text/html", "<html>missing</html>", {}, true});
    server.setResponse("startApp", HttpResponse{500, "application/json", "{\"status\":true}", {}, true});
    const QString refused = fakes::refusedUrl().toString() + "/Loftboard/mobile.shtml?x=1";
    server.setResponse("adsView", fakes::scripted::cutMidBody(200, R"({"status":true,"padding":"0123456789"})"));
    struct Case {
        const char* what;
        QString url;
        QString reason; // empty: any description of the platform's error
    };
    const Case cases[] = {
        {"no address", QString(), "--Requst url is empty--"},
        {"not a web address", "file:///etc/passwd", "--Create connection failed!--"},
        {"another scheme", "ftp://127.0.0.1/Loftboard/mobile.shtml?x=1", "--Create connection failed!--"},
        {"404", actionUrl({{"action", "start"}, {"startTimes", "1"}}), "Network status error!"},
        {"500 with a good body", actionUrl({{"action", "startApp"}}), "Network status error!"},
        {"nobody listening", refused, QString()},
        {"broken off mid-answer", actionUrl({{"action", "adsView"}, {"viewAppId", "1"}, {"viewBeginTime", "t"},
                                             {"viewShowTimes", "1"}, {"viewShowTypes", "1"}}), QString()},
    };
    for (const Case& c : cases) {
        rec.events.clear();
        // A marker that the failure has to replace: were data left alone, the check for emptiness
        // below would fail.
        rec.data = "stale";
        ASSERT_TRUE(start(c.url)) << c.what;
        ASSERT_EQ(rec.events.size(), 1) << c.what;
        EXPECT_TRUE(rec.events[0].startsWith("failed: ")) << c.what << ": " << rec.events[0].toStdString();
        if (!c.reason.isEmpty()) {
            EXPECT_EQ(rec.events[0], "failed: " + c.reason) << c.what;
        } else {
            // With no fixed text to expect, it is enough that something follows the prefix.
            EXPECT_GT(rec.events[0].size(), QString("failed: ").size()) << c.what;
        }
        EXPECT_TRUE(rec.data.isEmpty()) << c.what << ": a failure carries no data";
        EXPECT_FALSE(service->downloadStarted()) << c.what;
        // Nothing more follows (a finished load after the failure would be the fault).
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(rec.events.size(), 1) << c.what;
    }
}

TEST_F(Client, TimeOutAndCancel)
{
    // Time-outs run on the manual clock, while the traffic with the server still needs the event
    // loop. Hence the wait for the query before the clock is moved.
    fnd::Clock::setManual(true);
    server.setResponse("start", HttpResponse{200, "application/json", "{}", {}, false});
    service->startWithUrl(actionUrl({{"action", "start"}, {"startTimes", "1"}}));
    EXPECT_TRUE(service->downloadStarted());
    ASSERT_TRUE(waitFor([&] { return server.queries().size() == 1; }));
    // 19.9 seconds bring no report and 20.1 do, which brackets the limit. The report has to come
    // from within advance(), as no events are processed between the second advance and the check.
    fnd::Clock::advance(19.9);
    QCoreApplication::processEvents();
    EXPECT_TRUE(rec.events.isEmpty());
    fnd::Clock::advance(0.2);
    EXPECT_EQ(rec.events, QStringList{"failed: The request timed out."});

    // A cancelled request tells nothing, and neither does a released one.
    rec.events.clear();
    service->startWithUrl(actionUrl({{"action", "start"}, {"startTimes", "1"}}));
    ASSERT_TRUE(waitFor([&] { return server.queries().size() == 2; }));
    service->cancel();
    EXPECT_FALSE(service->downloadStarted());
    // This request is dropped by destroying the service in mid-flight. The 30 seconds then pass
    // the time limit of both requests, so a timer left behind would show up as an event.
    service->startWithUrl(actionUrl({{"action", "startApp"}}));
    service.reset();
    fnd::Clock::advance(30);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_TRUE(rec.events.isEmpty());
}

TEST_F(Client, ProgressWithAndWithoutAContentLength)
{
    server.setAnswer("start", QJsonObject{{"status", true}, {"pad", QString(3000, 'x')}});
    ASSERT_TRUE(start(actionUrl({{"action", "start"}, {"startTimes", "1"}})));
    ASSERT_FALSE(rec.progress.isEmpty());
    // Only the last value is checked, since the pieces in which the body arrives are not fixed.
    EXPECT_FLOAT_EQ(rec.progress.last(), 1.0f) << "all bytes of a known length";

    // An answer without a length (chunked): progress 0.
    server.setResponse("startApp", fakes::scripted::chunked(200, R"({"status":true,"more":"0123456789abcdef"})"));
    rec.events.clear();
    rec.progress.clear();
    ASSERT_TRUE(start(actionUrl({{"action", "startApp"}})));
    EXPECT_EQ(rec.events, QStringList{"finished"});
    EXPECT_EQ(rec.data, R"({"status":true,"more":"0123456789abcdef"})");
    ASSERT_FALSE(rec.progress.isEmpty());
    for (float p : rec.progress)
        EXPECT_EQ(p, 0.f);

    // A time-out also after the headers have come.
    fnd::Clock::setManual(true);
    server.setResponse("startApp", fakes::scripted::stallAfterHeaders());
    rec.events.clear();
    service->startWithUrl(actionUrl({{"action", "startApp"}}));
    // Waits for the status, so that the headers are in before time moves; without it the test
    // could end up repeating the time-out of a request that has no answer yet.
    ASSERT_TRUE(waitFor([&] { return service->downloader()->responseStatus() == 200; }));
    fnd::Clock::advance(LCDownloader::kDefaultTimeout + 0.1);
    EXPECT_EQ(rec.events, QStringList{"failed: The request timed out."});
}

TEST_F(Client, AnswerRules)
{
    struct Case {
        const char* body;
        bool facadeSuccess;
        int integerStatus;
    };
    // Two readings of the same field, which differ for words: "YES" and "true" count as success
    // but have the integer value 0, while 2 is both a success and 2.
    const Case cases[] = {
        {"{\"status\":true}", true, 1},   {"{\"status\":1}", true, 1},      {"{\"status\":\"1\"}", true, 1},
        {"{\"status\":\"YES\"}", true, 0}, {"{\"status\":\"true\"}", true, 0}, {"{\"status\":2}", true, 2},
        {"{\"status\":false}", false, 0}, {"{\"status\":0}", false, 0},     {"{\"status\":\"no\"}", false, 0},
        {"{}", false, 0},                 {"{\"status\":null}", false, 0},
    };
    for (const Case& c : cases) {
        const auto a = parseAnswer(c.body);
        ASSERT_TRUE(a) << c.body;
        EXPECT_EQ(answerStatusIsTrue(*a), c.facadeSuccess) << c.body;
        EXPECT_EQ(lcIntValue(a->value("status")), c.integerStatus) << c.body;
    }
    // In turn: nothing at all, an array where an object is required, text that is not JSON, and an
    // object cut off before its closing brace.
    for (const char* bad : {"", "[1,2]", "status=1", "{\"status\":true"})
        EXPECT_FALSE(parseAnswer(bad)) << bad;
    EXPECT_FALSE(parseAnswer(QByteArray("{\"status\":true,\"x\":\"\xff\xfe\"}"))) << "not UTF-8";
}

TEST_F(Client, HardwareAddressFromTheInterfaceList)
{
    const QByteArray a = mac({0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}), b = mac({0xf0, 0x0d, 0xca, 0xfe, 0x00, 0x01});
    // Forty tunnels ahead of en0 put it in place 41, past the 32 that are kept, so its address is
    // not found.
    QList<LCNetInterface> many;
    for (int i = 0; i < 40; ++i)
        many << itf(QString("utun%1").arg(i), QString("10.0.%1.1").arg(i));
    many << itf("en0", "192.168.0.2", a);
    struct Case {
        const char* what;
        QList<LCNetInterface> list;
        QString expected;
    };
    // The rows together give the rule: the first en interface that is up and has an IPv4 address
    // other than loopback decides. If that one has no hardware address the result is empty, and
    // en1 is not tried. The cellular interface is passed over even though it has one.
    const Case cases[] = {
        {"only the loopback and the cellular interface", {itf("lo0", "127.0.0.1"), itf("pdp_ip0", "10.64.1.7", b)}, ""},
        {"Wi-Fi", {itf("lo0", "127.0.0.1"), itf("pdp_ip0", "10.64.1.7", b), itf("en0", "192.168.0.2", a)}, "00:1A:2B:3C:4D:5E"},
        {"the first en interface that is up", {itf("en0", "192.168.0.2", a, false), itf("en1", "192.168.0.3", b)}, "F0:0D:CA:FE:00:01"},
        {"an en interface without IPv4", {itf("en0", "fe80::1", a), itf("en2", "192.168.0.3", b)}, "F0:0D:CA:FE:00:01"},
        {"an alias name is cut at ':'", {itf("en3:1", "192.168.0.9", b)}, "F0:0D:CA:FE:00:01"},
        {"loopback address on an en interface", {itf("en5", "127.0.0.1", a), itf("en6", "192.168.0.3", b)}, "F0:0D:CA:FE:00:01"},
        {"the first en interface has no hardware address", {itf("en0", "192.168.0.2"), itf("en1", "192.168.0.3", b)}, ""},
        {"only 32 interfaces are kept", many, ""},
    };
    for (const Case& c : cases) {
        // Counts the looks at the interface list, which tells a kept address from a fresh search.
        int listed = 0;
        const QList<LCNetInterface> list = c.list;
        setInterfaceLister([&listed, list] {
            ++listed;
            return list;
        });
        // Setting an empty address forgets the one kept from the row before, so the next
        // deviceMac() has to search.
        LCastSharedManager::sharedManager()->setDeviceMac(QString());
        EXPECT_EQ(LCastSharedManager::sharedManager()->deviceMac(), c.expected) << c.what;
        const int first = listed;
        LCastSharedManager::sharedManager()->deviceMac();
        if (c.expected.isEmpty()) {
            EXPECT_GT(listed, first) << c.what << ": no address, so the next use looks again";
        } else {
            EXPECT_EQ(listed, first) << c.what << ": kept for the run";
        }
    }

    // No address: the query carries an empty "deviceMAC=", and a later request finds the address
    // once the Wi-Fi is there.
    QList<LCNetInterface> now = {itf("lo0", "127.0.0.1"), itf("pdp_ip0", "10.64.1.7", b)};
    // The list is captured by reference, so the interface appended further down is seen by the
    // next listing without installing a new lister.
    setInterfaceLister([&now] { return now; });
    LCastSharedManager::sharedManager()->setDeviceMac(QString());
    EXPECT_TRUE(LCNetService::getCommonRequestStringComponent().contains("&deviceMAC=&deviceID="));
    now << itf("en0", "192.168.0.2", a);
    EXPECT_TRUE(LCNetService::getCommonRequestStringComponent().contains("&deviceMAC=00%3A1A%3A2B%3A3C%3A4D%3A5E&"));
}

TEST_F(Client, InterfaceTables)
{
    setInterfaceLister([] {
        return QList<LCNetInterface>{itf("lo0", "127.0.0.1"), itf("en0", "192.168.0.2", mac({1, 2, 3, 4, 5, 6})),
                                     itf("awdl0", "", mac({9, 9, 9, 9, 9, 9})), itf("en1", "10.1.1.1", {}, false)};
    });
    // The tables are globals that the three calls share. They are cleared first, then filled with
    // names and IPv4 addresses, and the hardware addresses are added to those rows.
    InitAddresses();
    GetIPAddresses();
    GetHWAddresses();
    EXPECT_EQ(nextAddr, 2);
    EXPECT_EQ(if_names[0], "lo0");
    EXPECT_EQ(ip_names[0], "127.0.0.1");
    EXPECT_EQ(ip_addrs[0], 0x7f000001u);
    EXPECT_EQ(if_names[1], "en0");
    // A hardware address goes into the row of its interface's name: row 1 has en0's, and row 0,
    // the loopback, stays empty.
    EXPECT_EQ(hw_addrs[1], "01:02:03:04:05:06");
    EXPECT_TRUE(hw_addrs[0].isEmpty());
    EXPECT_TRUE(ip_names[2].isEmpty()) << "awdl0 has no IPv4 address, en1 is down";
    InitAddresses();
    // Clearing also resets nextAddr, so a new filling starts at row 0 again.
    EXPECT_TRUE(if_names[1].isEmpty() && hw_addrs[1].isEmpty() && nextAddr == 0);
}
