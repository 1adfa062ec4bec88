// The notice chain against the loopback notice server: requests and their counters, the answers,
// the alerts with their button indices, and where the chain goes on or stops.
#include "NoticeFixture.h"
#include "TestSupport.h"
#include "foundation/Bundle.h"
#include "ui/Device.h"

#include <QDir>
#include <QJsonDocument>
#include <QTcpServer>

using namespace noticetest;
using Answer = fakes::NoticeServerFake::Answer;

namespace {

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
struct Chain : NoticeTest {};

TEST_F(Chain, EachRequestCarriesTheQueryAndItsServicesOwnCount)
{
    // Launch 1 runs the whole chain; on launch 2 the update alert's "Update" ends it, so push and
    // other are not counted; launch 3 shows who counted what.
    server.script("update", Answer::raw("{\"status\":false}"));
    // The scripted answers are used up in order, one per update request, so this one meets the
    // second launch. Push and other have no script here, and the fake's own answer to them lets
    // the chain go on.
    server.script("update", Answer::json(updateNotice(0, 0)));
    server.script("update", Answer::raw("{\"status\":false}"));

    startChain();
    ASSERT_TRUE(waitForRequests(3));
    // The third request having arrived does not mean its answer was handled; starting again before
    // that would mix two runs of the chain.
    ASSERT_TRUE(waitUntilSettled());
    startChain();
    ui::AlertView* alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    click(alert, 1);
    EXPECT_FALSE(anyRequesting());
    startChain();
    // Seven in all: three from the first launch, one from the second, which ended at its alert,
    // and three from the third.
    ASSERT_TRUE(waitForRequests(7));
    ASSERT_TRUE(waitUntilSettled());

    struct Row { const char* c; const char* ct; };
    // ct is the count before the request is added to it. Update is asked on all three launches and
    // sends 0, 1, 2; push and other miss the second launch and send 0 and 1. The stored counters
    // checked below are therefore one higher than the last value sent: 3, 2 and 2.
    const Row expected[] = {{"update", "0"}, {"push", "0"}, {"other", "0"}, {"update", "1"},
                            {"update", "2"}, {"push", "1"}, {"other", "1"}};
    // Must stop the test on a mismatch, since the loop indexes seven requests.
    ASSERT_EQ(server.requests().size(), 7);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        const QUrlQuery& q = server.requests()[i].query;
        EXPECT_EQ(server.requests()[i].command, expected[i].c);
        EXPECT_EQ(q.queryItemValue("ct"), expected[i].ct);
        EXPECT_EQ(q.queryItemValue("appid"), "com.panorama-app.example.panorama");
        EXPECT_EQ(q.queryItemValue("dt"), "1");
        EXPECT_EQ(q.queryItemValue("did"), ui::Device::currentDevice().uniqueIdentifier());
        EXPECT_EQ(q.queryItemValue("lang"), "en");
        EXPECT_EQ(q.queryItemValue("ver"), fnd::Bundle::mainBundle().infoValue("CFBundleVersion").toString());
    }
    EXPECT_TRUE(server.faults().isEmpty()) << server.faults().join("; ").toStdString();
    EXPECT_EQ(counter(UpdateUtility::kCheckTimesKey), 3);
    EXPECT_EQ(counter(PushUtility::kCheckTimesKey), 2);
    EXPECT_EQ(counter(OtherService::kCheckTimesKey), 2);
}

TEST_F(Chain, APadSendsDeviceTypeTwo)
{
    ui::Device::currentDevice().setUserInterfaceIdiom(ui::UserInterfaceIdiom::Pad);
    startChain();
    const bool got = waitForRequests(1);
    // The device is shared by the whole process, so the idiom goes back to Phone before the
    // ASSERT, which could leave the test and let later tests run as a pad.
    ui::Device::currentDevice().setUserInterfaceIdiom(ui::UserInterfaceIdiom::Phone);
    ASSERT_TRUE(got);
    EXPECT_EQ(server.requests()[0].query.queryItemValue("dt"), "2");
}

// Needs no fixture: requestURL is static and only builds a string, so neither a server nor the
// services are involved.
TEST(NoticeRequestURL, AppendsItsQueryWithQuestionMarkOrAmpersand)
{
    struct Row { const char* base; const char* startsWith; };
    const Row rows[] = {
        {"http://notice.example/sys/appush/?c=update", "http://notice.example/sys/appush/?c=update&appid=app.id&dt="},
        {"http://notice.example/sys/appush/", "http://notice.example/sys/appush/?appid=app.id&dt="},
        {"http://notice.example/news", "http://notice.example/news?appid=app.id&dt="},
        // A "%" is data: it stays as it is, whatever follows it.
        {"http://notice.example/50%off/?c=%@%d%lld%n", "http://notice.example/50%off/?c=%@%d%lld%n&appid=app.id&dt="},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.base);
        const QString url = NoticeService::requestURL(r.base, "app.id", 41);
        EXPECT_TRUE(url.startsWith(r.startsWith)) << url.toStdString();
        // The count handed in, 41, has to be the last parameter, with nothing after it.
        EXPECT_TRUE(url.endsWith("&ct=41")) << url.toStdString();
        // A base that already has a question mark must not gain another, and one without must gain
        // exactly one. For ".../news" the expected count is 1, and for ".../?c=update" it stays 1
        // because "&" is used.
        EXPECT_EQ(url.count('?'), QString(r.base).contains('?') ? QString(r.base).count('?') : 1);
    }
}

TEST_F(Chain, APercentInTheServerAddressIsCarriedAsData)
{
    // This fake serves under a path with a percent sign, so its base address takes the place of
    // the fixture's. A "%" treated as a format or an escape on the way would change the path or
    // shift the values after it, which is why appid is checked as well.
    fakes::NoticeServerFake percent("/50%off/");
    ASSERT_TRUE(percent.listen());
    setServerBase(percent.baseURL());
    startChain();
    ASSERT_TRUE(QTest::qWaitFor([&] { return percent.requests().size() >= 3; }, kWaitMs));
    EXPECT_EQ(percent.commands(), QStringList({"update", "push", "other"}));
    EXPECT_EQ(percent.requests()[0].query.queryItemValue("appid"), "com.panorama-app.example.panorama");
    EXPECT_TRUE(percent.faults().isEmpty()) << percent.faults().join("; ").toStdString();
    ASSERT_TRUE(waitUntilSettled());
}

// An update or push answer without a notice moves on at once, with nothing on screen.
TEST_F(Chain, AnswersWithoutANoticeMoveOnAtOnceShowingNothing)
{
    // service names the one check that gets the answer; the others are answered by the fake's
    // default.
    struct Row { const char* name; const char* service; Answer answer; };
    // Only a JSON object whose status is the boolean true counts as a notice: the string "true", a
    // missing status and an object inside an array all fail. The bytes ff fe are not valid UTF-8,
    // so that body does not parse. The 503 row moves on because its body is not JSON, not because
    // of its code, as the next test shows.
    const Row rows[] = {
        {"update status false", "update", Answer::raw("{\"status\":false,\"show_type\":0,\"title\":\"x\"}")},
        {"update status missing", "update", Answer::raw("{\"show_type\":0,\"title\":\"x\"}")},
        {"update status string", "update", Answer::raw("{\"status\":\"true\",\"title\":\"x\"}")},
        {"update array", "update", Answer::raw("[{\"status\":true}]")},
        {"update not json", "update", Answer::raw("<html>Service unavailable</html>", 503)},
        {"update empty body", "update", Answer::raw("")},
        {"update not utf-8", "update", Answer::raw("{\"status\":true,\"title\":\"\xff\xfe\"}")},
        {"push status false", "push", Answer::raw("{\"status\":false,\"show_type\":0,\"apps\":[]}")},
        {"push number", "push", Answer::raw("42")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto fake = freshServer();
        fake->script(r.service, r.answer);
        startChain();
        ASSERT_TRUE(QTest::qWaitFor([&] { return fake->requests().size() >= 3; }, kWaitMs));
        ASSERT_TRUE(waitUntilSettled());
        // Comparing the whole list after settling also catches a check that is asked twice or out
        // of order.
        EXPECT_EQ(fake->commands(), QStringList({"update", "push", "other"}));
        EXPECT_TRUE(ui::AlertView::visibleAlerts().isEmpty());
        EXPECT_EQ(page(), nullptr);
    }
}

TEST_F(Chain, AnHttpErrorStatusWithANoticeStillShowsIt)
{
    // The body decides, not the HTTP status: a well-formed notice sent with a 500 is shown like
    // any other.
    server.script("update", Answer{QJsonDocument(updateNotice(0, 0)).toJson(), 500, false});
    startChain();
    ui::AlertView* alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Version Update 2.0");
}

TEST_F(Chain, UpdateAlertsHaveTheirButtonsAtFixedIndices)
{
    // press is the button index to click, and its meaning depends on the alert: Update is at 1
    // beside Skip but at 0 when it stands alone. A cancelIndex of -1 means the alert has no cancel
    // button, so a forced update cannot be declined.
    struct Row {
        const char* name;
        int updateType;
        QStringList buttons;
        int cancelIndex;
        int press;
        bool opensUpdate; // else the push check follows
    };
    const Row rows[] = {
        {"optional, Skip", 0, {"Skip", "Update"}, 0, 0, false},
        {"optional, Update", 0, {"Skip", "Update"}, 0, 1, true},
        {"forced, Update", 1, {"Update"}, -1, 0, true},
        {"other forced kind, Update", 2, {"Update"}, -1, 0, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto fake = freshServer();
        // The query "?v=2" is there to show that the address reaches the opener whole.
        fake->script("update", Answer::json(updateNotice(0, r.updateType, "https://apps.store.example/app/panorama?v=2")));
        // Belongs to the fixture and not to the row, so addresses opened by an earlier row would
        // be counted again.
        opened.clear();
        startChain();
        ui::AlertView* alert = waitForAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), "Version Update 2.0");
        EXPECT_EQ(alert->message(), "Faster stitching.");
        EXPECT_EQ(buttonTitles(alert), r.buttons);
        EXPECT_EQ(alert->cancelButtonIndex(), r.cancelIndex);
        click(alert, r.press);
        if (r.opensUpdate) {
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened[0], QUrl("https://apps.store.example/app/panorama?v=2"));
            EXPECT_FALSE(anyRequesting()) << "the chain ends with the update";
            // Push and other must not be asked once the user has gone to the store.
            EXPECT_EQ(fake->commands(), QStringList({"update"}));
        } else {
            EXPECT_TRUE(opened.empty());
            ASSERT_TRUE(QTest::qWaitFor([&] { return fake->requests().size() >= 3; }, kWaitMs));
            EXPECT_EQ(fake->commands(), QStringList({"update", "push", "other"}));
        }
        // The row's fake is destroyed at the end of the loop body, so no request to it may still
        // be open.
        ASSERT_TRUE(waitUntilSettled());
    }
}

// Addresses from the server are opened only on http, https or the store's own scheme; anything
// else is refused and the chain goes on as if the notice was dismissed.
TEST_F(Chain, UpdateAddressesThatAreNotWebOrStoreAddressesAreRefused)
{
    struct Row { const char* url; bool opens; };
    const Row rows[] = {
        {"https://apps.store.example/app/1", true},
        {"http://apps.store.example/app/1", true},
        {"itms-apps://apps.store.example/app/1", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"panorama-settings://reset", false},
        {"", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.url);
        auto fake = freshServer();
        // Update type 1 gives an alert whose only button is Update at index 0, which is the one
        // clicked below.
        fake->script("update", Answer::json(updateNotice(0, 1, r.url)));
        opened.clear();
        startChain();
        // The alert comes up even for an address that will be refused; the check happens when the
        // button is pressed.
        ui::AlertView* alert = waitForAlert();
        ASSERT_NE(alert, nullptr);
        click(alert, 0);
        if (r.opens) {
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened[0], QUrl(r.url));
            EXPECT_FALSE(anyRequesting());
        } else {
            EXPECT_TRUE(opened.empty());
            // Looked at right after the click, without waiting: a refused address must have
            // started the push request already.
            EXPECT_TRUE(PushUtility::sharePushUtility()->isRequesting()) << "refused: on to the push check";
        }
        ASSERT_TRUE(waitUntilSettled());
    }
}

TEST_F(Chain, PushOffersOneAppThatIsNotInstalled)
{
    // Two of the three apps below are installed, which leaves a single candidate and makes the
    // offered app predictable however the service chooses.
    installed = {"bremixjorn", "bremixvelk"};
    const QJsonArray apps{app("Jorn", "bremixjorn://", "https://apps.store.example/jorn"),
                          app("Velk", "bremixvelk://", "https://apps.store.example/velk"),
                          app("Ulla", "bremixulla://", "https://apps.store.example/ulla")};
    struct Row { const char* name; int press; bool opensStore; };
    const Row rows[] = {{"confirm", 1, true}, {"cancel", 0, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto fake = freshServer();
        fake->script("push", Answer::json(pushNotice(0, apps, 12)));
        opened.clear();
        startChain();
        ui::AlertView* alert = waitForAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), "Ulla") << "the only app that is not installed";
        EXPECT_EQ(alert->message(), "Ulla does things.");
        EXPECT_EQ(buttonTitles(alert), QStringList({"Cancel", "Get it"}));
        EXPECT_EQ(alert->cancelButtonIndex(), 0);
        // Checked before any button is pressed: the interval is stored when the notice arrives,
        // whether or not the user takes the offer.
        EXPECT_EQ(counter(PushUtility::kCheckTimeIntervalKey), 12);
        click(alert, r.press);
        if (r.opensStore) {
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened[0], QUrl("https://apps.store.example/ulla"));
            EXPECT_FALSE(anyRequesting());
            // Going to the store ends the chain at push, so other is not asked; Cancel below lets
            // it go on to other.
            EXPECT_EQ(fake->commands(), QStringList({"update", "push"}));
        } else {
            EXPECT_TRUE(opened.empty());
            ASSERT_TRUE(QTest::qWaitFor([&] { return fake->requests().size() >= 3; }, kWaitMs));
            EXPECT_EQ(fake->commands(), QStringList({"update", "push", "other"}));
        }
        ASSERT_TRUE(waitUntilSettled());
    }
}

TEST_F(Chain, PushWithNoAppLeftToOfferShowsNothingAndStoresItsInterval)
{
    installed = {"bremixjorn", "bremixvelk"};
    struct Row { const char* name; QJsonValue apps; };
    // Covers lists with nothing to offer for different reasons: every app installed, no entries, a
    // value that is not an array, and entries that are not objects. Each must act like an answer
    // without a notice, except that its interval still counts.
    const Row rows[] = {
        {"all installed", QJsonArray{app("Jorn", "bremixjorn://", "https://s.example/j"),
                                     app("Velk", "bremixvelk://", "https://s.example/v")}},
        {"empty", QJsonArray{}},
        {"not a list", QJsonValue("Jorn")},
        {"no objects", QJsonArray{1, "two"}},
    };
    int interval = 20;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto fake = freshServer();
        // A new interval for each row, 21 for the first up to 24 for the last, so a value left by
        // the row before cannot satisfy the check below.
        QJsonObject notice = pushNotice(0, {}, ++interval);
        // Put in afterwards because pushNotice takes only an array, and one row needs a plain
        // string here.
        notice["apps"] = r.apps;
        fake->script("push", Answer::json(notice));
        startChain();
        ASSERT_TRUE(QTest::qWaitFor([&] { return fake->requests().size() >= 3; }, kWaitMs));
        ASSERT_TRUE(waitUntilSettled());
        EXPECT_EQ(fake->commands(), QStringList({"update", "push", "other"}));
        EXPECT_TRUE(ui::AlertView::visibleAlerts().isEmpty());
        EXPECT_EQ(counter(PushUtility::kCheckTimeIntervalKey), interval);
    }
}

TEST_F(Chain, PushStorePagesThatAreNotWebOrStoreAddressesAreRefused)
{
    server.script("push", Answer::json(pushNotice(0, {app("Ulla", "bremixulla://", "javascript:void(0)")})));
    startChain();
    ui::AlertView* alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    // Index 1 is "Get it". Its address is refused, so nothing opens and the chain goes on to other
    // as it does after Cancel.
    click(alert, 1);
    EXPECT_TRUE(opened.empty());
    ASSERT_TRUE(waitForRequests(3));
    EXPECT_EQ(server.commands(), QStringList({"update", "push", "other"}));
    ASSERT_TRUE(waitUntilSettled());
}

TEST_F(Chain, TheOtherNoticeEndsTheChainWhateverIsPressed)
{
    struct Row { const char* name; int press; bool opens; };
    const Row rows[] = {{"Skip", 0, false}, {"Update", 1, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto fake = freshServer();
        // Only other is scripted, so update and push pass without a notice and the alert that
        // appears is the third service's.
        fake->script("other", Answer::json(updateNotice(0, 0, "https://maker.example/news")));
        opened.clear();
        startChain();
        ui::AlertView* alert = waitForAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(buttonTitles(alert), QStringList({"Skip", "Update"}));
        click(alert, r.press);
        EXPECT_EQ(opened.size(), r.opens ? 1u : 0u);
        // Being last, this service has no check to hand on to, so even Skip leaves nothing open.
        EXPECT_FALSE(anyRequesting());
        EXPECT_EQ(fake->commands(), QStringList({"update", "push", "other"}));
    }
}

TEST_F(Chain, AServerThatIsDownMovesThroughEveryCheck)
{
    // Listening on port 0 lets the system pick a free port. Once the socket is closed nothing
    // answers there, so connections to it are refused at once instead of running into a time-out.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    setServerBase(QString("http://127.0.0.1:%1/").arg(port));
    startChain();
    // There is no fake to count requests, so the last service's counter shows how far the chain
    // got. It alone is not enough, as the request may still be open when the count is already 1.
    // The counters checked below show that a failed request counts too.
    ASSERT_TRUE(QTest::qWaitFor([] { return counter(OtherService::kCheckTimesKey) == 1 && !anyRequesting(); }, kWaitMs));
    EXPECT_EQ(counter(UpdateUtility::kCheckTimesKey), 1);
    EXPECT_EQ(counter(PushUtility::kCheckTimesKey), 1);
    EXPECT_EQ(counter(OtherService::kCheckTimesKey), 1);
    EXPECT_TRUE(ui::AlertView::visibleAlerts().isEmpty());
}

TEST_F(Chain, AStalledRequestTimesOutAndTheChainGoesOn)
{
    server.script("update", Answer::stalled());
    server.script("push", Answer::stalled());
    startChain();
    // The request has to be out before the clock moves, or the advance below would not count
    // towards its time-out.
    ASSERT_TRUE(waitForRequests(1));
    fnd::Clock::advance(NoticeService::kRequestTimeout - 1);
    // Real time for the event loop, so a time-out that fires too early would show up in the two
    // checks that follow.
    QTest::qWait(50);
    EXPECT_TRUE(UpdateUtility::shareUpdateUtility()->isRequesting()) << "not before its time-out";
    EXPECT_EQ(server.requests().size(), 1);
    // One short of the limit plus two is one past it, so the update request now gives up and push
    // is asked.
    fnd::Clock::advance(2);
    ASSERT_TRUE(waitForRequests(2));
    EXPECT_EQ(server.commands(), QStringList({"update", "push"}));
    // The push request was sent after the clock had moved, so it needs a full time-out of its own.
    // Other is not stalled and ends the chain normally.
    fnd::Clock::advance(NoticeService::kRequestTimeout + 1);
    ASSERT_TRUE(waitForRequests(3));
    ASSERT_TRUE(waitUntilSettled());
    EXPECT_EQ(server.commands(), QStringList({"update", "push", "other"}));
}

TEST_F(Chain, WithoutABundleIdentifierNothingIsSent)
{
    const QString bundle = testsupport::tempDir() + "/bundle-without-identifier";
    QDir().mkpath(bundle);
    QFile info(bundle + "/Info.ini");
    ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    // Has a version but no identifier, so the missing identifier is what keeps the services from
    // sending.
    info.write("[Info]\nCFBundleVersion=1.0.0\n");
    info.close();
    fnd::Bundle::setMainBundlePath(bundle);
    startChain();
    // Started directly as well, because a chain that stops at its first check would never reach
    // this service and would prove nothing about it.
    OtherService::initAndCheckUpdateWithUpdateURL(QString(), home);
    // There is no event to wait for when nothing should happen; the pause gives a wrongly sent
    // request time to reach the fake.
    QTest::qWait(100);
    // The bundle path is shared by the whole process, so it is put back before the checks.
    fnd::Bundle::setMainBundlePath(PANO_BUNDLE_DIR);
    EXPECT_FALSE(anyRequesting());
    EXPECT_TRUE(server.requests().isEmpty());
    // Asks for the key itself and not its value, because a stored 0 would also mean that the
    // service had counted. SetUp removed both keys, so finding one here means that this run wrote
    // it.
    EXPECT_FALSE(fnd::Defaults::standard().contains(UpdateUtility::kCheckTimesKey));
    EXPECT_FALSE(fnd::Defaults::standard().contains(OtherService::kCheckTimesKey));
}

} // namespace
