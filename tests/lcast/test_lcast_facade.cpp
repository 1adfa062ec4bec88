// The promotion library's facade against the loopback promotion server: the start-up flow (launch
// counting, start, first-start and display reports, the backup address after a failed start),
// the start answer, the weighted picks and the library's rate prompt.
#include "LCastTestSupport.h"
#include "PromotionServerFake.h"
#include "foundation/NotificationCenter.h"

#include <QJsonArray>

#include <limits>

using namespace lctest;
using fakes::HttpResponse;
using fakes::PromotionServerFake;

namespace {
// Two loopback servers stand for the primary and the backup address, and `prepared` counts the
// notifications that say the alerts are ready. `api` is one shared object whose state outlives a
// single launch and a single test, so each simulated run goes through launch(), which resets it
// first.
struct Facade : LCastTest {
    PromotionServerFake server, backup;
    QObject observer;
    int prepared = 0;
    LCastAPI* api = LCastAPI::sharedManager();

    // Both servers must be listening before pointAt() reads their addresses. The ASSERT lines make
    // GoogleTest skip the test body when a server cannot start, so no test runs against a
    // half-made fixture.
    void SetUp() override
    {
        LCastTest::SetUp();
        ASSERT_TRUE(server.listen());
        ASSERT_TRUE(backup.listen());
        pointAt(server.address(), backup.address());
        fnd::NotificationCenter::defaultCenter().addObserver(&observer, kNotificationAllAlertPrepared,
                                                             [this](const QVariantMap&) { ++prepared; });
    }
    // The observer's callback captures the fixture, so it has to be taken off before the fixture
    // is destroyed. `observer` is the key that finds it again.
    void TearDown() override
    {
        fnd::NotificationCenter::defaultCenter().removeObserver(&observer);
        LCastTest::TearDown();
    }
    // The requests of one launch have all been answered (or failed).
    bool settled()
    {
        // A service pointer may be null when that request was never made in this launch; it then
        // counts as idle. The call gives false when some downloader is still loading at the end of
        // the wait.
        return waitFor([this] {
            for (LCNetService* s : {api->commonService(), api->dlSuccessService(), api->localInfoService()})
                if (s && s->downloader()->isLoading())
                    return false;
            return true;
        });
    }
    // Plays one run of the app: reset, start, then wait until nothing is in flight. An ASSERT that
    // fails in here ends only this helper and not the calling test, which goes on with its own
    // checks.
    void launch()
    {
        api->resetForTesting();
        LCastAPI::startLoftcast();
        // Without this wait settled() could succeed before the first request has gone out, since
        // idle services look the same as finished ones. A query on either server will do.
        ASSERT_TRUE(waitFor([this] { return !server.queries().isEmpty() || !backup.queries().isEmpty(); }));
        ASSERT_TRUE(settled());
        // An answer can set off the next request, such as startApp after start. Events are given
        // up to 20 ms to let such a request begin, and then the wait is repeated.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(settled());
    }
    // An Undefined interval leaves the timeInterval key out altogether, which is different from
    // sending null. TheStartAnswer relies on this to see the default interval.
    static QJsonObject entry(int type, const QJsonArray& apps, const QJsonValue& interval = QJsonValue::Undefined)
    {
        QJsonObject e{{"alertType", type}, {"appList", apps}};
        if (!interval.isUndefined())
            e.insert("timeInterval", interval);
        return e;
    }
    // The weight is a QJsonValue so that a test can send a number, a number as text or plain
    // nonsense. An empty `local` leaves appLocalUrl out, and such an app is never tested for being
    // installed.
    static QJsonObject app(const QString& id, const QJsonValue& weight, const QString& local = QString())
    {
        QJsonObject o{{"appID", id}, {"appName", "App " + id}, {"appDesc", "About " + id},
                      {"appAddress", "https://apps.store.example/" + id}, {"appVersion", "2.0"}, {"appWeight", weight},
                      {"smallIconUrl", "https://cdn.example/s/" + id + ".png"}, {"bigIconUrl", "https://cdn.example/b/" + id + ".png"}};
        if (!local.isEmpty())
            o.insert("appLocalUrl", local);
        return o;
    }
};
} // namespace

TEST_F(Facade, FirstLaunchSendsStartThenStartAppAndTheAcknowledgementClearsTheFlag)
{
    launch();
    EXPECT_EQ(server.actions(), (QStringList{"start", "startApp"})) << "no adsView: no display records yet";
    EXPECT_EQ(server.queriesFor("start")[0].queryItemValue("startTimes"), "1");
    // The first-start flag falls only once the server has acknowledged startApp; sending the
    // report is not enough, as the next test shows.
    EXPECT_FALSE(LCastUtil::isAppFirstStarted());
    EXPECT_TRUE(api->isReadyToShowAlert());
    EXPECT_EQ(prepared, 1);
    EXPECT_TRUE(backup.queries().isEmpty());
    EXPECT_TRUE(server.violations().isEmpty()) << server.violations().join("; ").toStdString();

    // The second launch counts 2 and sends no first-start report.
    launch();
    // The fake keeps its record across launches until clear() is called, so the list holds both
    // runs and only the last "start" is new.
    EXPECT_EQ(server.actions(), (QStringList{"start", "startApp", "start"}));
    EXPECT_EQ(server.queriesFor("start")[1].queryItemValue("startTimes"), "2");
}

TEST_F(Facade, AFailedFirstStartReportIsSentAgainAfterTheNextGoodStart)
{
    server.setResponse("startApp", HttpResponse{500, "text/plain", "busy", {}, true});
    launch();
    // The 500 leaves the flag set, and this is what makes the next launch send startApp again. The
    // report still waits for that launch's own good start, hence the order checked below.
    EXPECT_TRUE(LCastUtil::isAppFirstStarted());
    server.setAnswer("startApp", QJsonObject{{"status", true}});
    launch();
    EXPECT_EQ(server.actions(), (QStringList{"start", "startApp", "start", "startApp"}));
    EXPECT_FALSE(LCastUtil::isAppFirstStarted());
}

TEST_F(Facade, BackupBaseAfterAFailedStart)
{
    struct Case {
        const char* what;
        HttpResponse primary;
        int backupStarts;
        bool ready;
    };
    // The first two rows fail at the HTTP level and move the flow to the backup. In the last two
    // the primary did answer with 200, so its word is final even though the content is of no use,
    // and the backup is not asked.
    const Case cases[] = {
        {"primary answers 500", HttpResponse{500, "text/plain", "down", {}, true}, 1, true},
        {"primary answers 404", HttpResponse{404, "text/plain", "gone", {}, true}, 1, true},
        {"a good status on the primary", PromotionServerFake::json({{"status", true}}), 0, true},
        {"status false: no switch, not ready", PromotionServerFake::json({{"status", false}}), 0, false},
        {"not JSON: no switch, not ready", HttpResponse{200, "text/html", "<html/>", {}, true}, 0, false},
    };
    for (const Case& c : cases) {
        server.clear();
        backup.clear();
        prepared = 0;
        // The switch to the backup is kept in the shared manager. It is put back by hand, or a
        // case that switched would start the next one on the backup. Removing the stored count
        // makes every case launch number 1.
        LCastSharedManager::sharedManager()->setShoudlUseBackUpUrl(false);
        fnd::Defaults::standard().remove(kLoftcastAppStartTimes);
        server.setResponse("start", c.primary);
        launch();
        EXPECT_EQ(server.queriesFor("start").size(), 1) << c.what;
        EXPECT_EQ(backup.queriesFor("start").size(), c.backupStarts) << c.what;
        EXPECT_EQ(LCastUtil::getStartTimes(), "1") << c.what << ": the launch is counted once";
        if (c.backupStarts) {
            // The retry belongs to the same launch, so it carries the same number. Counting per
            // request instead of per launch would give "2" here.
            EXPECT_EQ(backup.queriesFor("start")[0].queryItemValue("startTimes"), "1") << c.what;
        }
        EXPECT_EQ(api->isReadyToShowAlert(), c.ready) << c.what;
        EXPECT_EQ(prepared, c.ready ? 1 : 0) << c.what;
        EXPECT_EQ(LCastSharedManager::sharedManager()->shoudlUseBackUpUrl(), c.backupStarts > 0) << c.what;
    }

    // After the switch every request of the run goes to the backup, the more-apps list included;
    // and a failure there ends the flow.
    server.clear();
    backup.clear();
    // The loop's last case did not switch, but the flag is set explicitly so that this part does
    // not depend on the order of the rows.
    LCastSharedManager::sharedManager()->setShoudlUseBackUpUrl(false);
    server.setResponse("start", HttpResponse{500, "text/plain", "down", {}, true});
    backup.setResponse("start", HttpResponse{503, "text/plain", "down", {}, true});
    launch();
    // One request on each side shows that the flow neither repeats the backup call nor returns to
    // the primary after the 503.
    EXPECT_EQ(server.queries().size(), 1);
    EXPECT_EQ(backup.queries().size(), 1) << "one try on the backup, then silence";
    EXPECT_FALSE(api->isReadyToShowAlert());
    // The more-apps address is built from the same switch, so it must be read after the launch
    // that set it.
    EXPECT_TRUE(LCNetService::getMoreAppRequestUrl().startsWith(backup.address() + "/Loftboard/mobile.shtml?"));
}

TEST_F(Facade, AnUnreachablePrimaryFallsBackToo)
{
    // Here the connection itself is refused, so there is no HTTP status to judge by. The test
    // waits for readiness directly, which can only come from the backup's answer.
    pointAt(fakes::refusedUrl().toString(), backup.address());
    api->resetForTesting();
    LCastAPI::startLoftcast();
    ASSERT_TRUE(waitFor([this] { return api->isReadyToShowAlert(); }));
    EXPECT_EQ(backup.queriesFor("start").size(), 1);
    EXPECT_EQ(LCastUtil::getStartTimes(), "1");
}

TEST_F(Facade, DisplayRecordsAreReportedAndPrunedOnceAcknowledged)
{
    fnd::Defaults::standard().setValue(kLoftcastAppStartTimes, 5); // this is launch 6
    // The fields, as the report below shows, are the app id, the begin time, the number of
    // showings, the launch the record belongs to and the alert type. The launches are 4, 5 and 6,
    // so only the third record is of the launch about to run.
    const QList<LCLocalDisplayAppDO> records = {
        {"11", "2026-03-01-01-00-00", "2", "4", "1"},
        {"12", "2026-03-02-02-00-00", "1", "5", "3"},
        {"13", "2026-03-03-03-00-00", "4", "6", "2"},
    };
    LCastUtil::saveLocalAppInfoList(records);

    // A failed report keeps them all.
    server.setResponse("adsView", HttpResponse{500, "text/plain", "busy", {}, true});
    launch();
    EXPECT_EQ(LCastUtil::getLocalAppInfoList(), records);
    ASSERT_EQ(server.queriesFor("adsView").size(), 1);
    // The report sends one comma-separated list per field, and position ties them together: the
    // second place in each list belongs to app 12. The values are read fully decoded because a
    // comma may travel percent-encoded.
    const QUrlQuery q = server.queriesFor("adsView")[0];
    EXPECT_EQ(q.queryItemValue("viewAppId", QUrl::FullyDecoded), "11,12,13");
    EXPECT_EQ(q.queryItemValue("viewBeginTime", QUrl::FullyDecoded), "2026-03-01-01-00-00,2026-03-02-02-00-00,2026-03-03-03-00-00");
    EXPECT_EQ(q.queryItemValue("viewShowTimes", QUrl::FullyDecoded), "2,1,4");
    EXPECT_EQ(q.queryItemValue("viewShowTypes", QUrl::FullyDecoded), "1,3,2");

    // Acknowledged: only the records of the current launch remain.
    fnd::Defaults::standard().setValue(kLoftcastAppStartTimes, 5);
    // The stored count is back at 5, so this run is launch 6 again. Left alone it would be launch
    // 7, and the third record would count as an old one too.
    server.setAnswer("adsView", QJsonObject{{"status", true}});
    launch();
    // Records of launches 4 and 5 go, the one of launch 6 stays, because it may still change while
    // the app runs its current launch.
    EXPECT_EQ(LCastUtil::getLocalAppInfoList(), QList<LCLocalDisplayAppDO>{records[2]});
    EXPECT_TRUE(server.violations().isEmpty()) << server.violations().join("; ").toStdString();
}

TEST_F(Facade, TheStartAnswer)
{
    // A draw of 0 lies in the first range of every list with a non-zero first weight, so n1 and i1
    // are the certain picks.
    LCastUtil::setRandomSource([] { return 0u; });
    // The answer mixes types on purpose: status and one weight come as text. The entry of type 9
    // and the one without alertType must not disturb the three known lists.
    server.setAnswer("start", QJsonObject{
        {"status", "1"},
        {"updateStatus", true},
        {"updateVersion", "2.1"},
        {"updateVerDesc", "Faster stitching"},
        {"updateAppUrl", "https://apps.store.example/update"},
        {"serverTime", "2026-03-14-03-04-05"},
        {"alertList", QJsonArray{
            entry(1, {app("n1", 3), app("n2", 1)}),
            entry(2, {app("i1", "2"), app("i2", 5)}),
            entry(3, {app("c1", 4), app("c2", 6), app("c3", 0)}),
            entry(9, {app("x", 1)}),
            QJsonObject{{"appList", QJsonArray{app("y", 1)}}},
        }},
    });
    launch();
    ASSERT_TRUE(api->isReadyToShowAlert());
    ASSERT_TRUE(api->updateDO());
    EXPECT_EQ(api->updateDO()->updateVersion, "2.1");
    EXPECT_EQ(api->updateDO()->updateDesc, "Faster stitching");
    EXPECT_EQ(api->updateDO()->updateAddress, "https://apps.store.example/update");
    ASSERT_TRUE(api->normalAppDO());
    EXPECT_EQ(api->normalAppDO()->appID, "n1");
    EXPECT_EQ(api->normalAppDO()->appName, "App n1");
    EXPECT_EQ(api->normalAppDO()->appAddress, "https://apps.store.example/n1");
    EXPECT_EQ(api->normalAppDO()->appWeight, "3");
    ASSERT_TRUE(api->imageAppDO());
    EXPECT_EQ(api->imageAppDO()->normaAppDO.appID, "i1");
    EXPECT_EQ(api->imageAppDO()->bigIconUrl, "https://cdn.example/b/i1.png");
    // The icon list is kept whole instead of being reduced to one pick, so c3 stays in it although
    // its weight is 0.
    ASSERT_EQ(api->iconAppList().size(), 3);
    EXPECT_EQ(api->iconAppList()[1].smallIconUrl, "https://cdn.example/s/c2.png");
    // Ranges are laid end to end: c1 with weight 4 takes 0 to 4, c2 with weight 6 takes 4 to 10,
    // and c3 with weight 0 gets the empty range 10 to 10. The last upper bound is the total, 10.
    EXPECT_EQ(api->iconAppList()[1].normaAppDO.minNumber, 4);
    EXPECT_EQ(api->iconAppList()[1].normaAppDO.maxNumber, 10);
    EXPECT_EQ(api->totalIconAppWeight(), 10);
    EXPECT_EQ(api->iconAppTimeInterval(), 15) << "no timeInterval in the entry";
    // The server's time has no zone of its own and is read as UTC; read as local time, this would
    // fail on most machines.
    EXPECT_EQ(LCastSharedManager::sharedManager()->serverTime(),
              QDateTime(QDate(2026, 3, 14), QTime(3, 4, 5), QTimeZone::utc()));

    // An answer without alertList still makes the library ready, with no picks.
    server.setAnswer("start", QJsonObject{{"status", true}, {"serverTime", "2026-03-14-03-04-05"}});
    // The count is cleared so that the 1 below belongs to this launch alone. The empty results
    // that follow also show that nothing of the previous, full answer is left over.
    prepared = 0;
    launch();
    EXPECT_TRUE(api->isReadyToShowAlert());
    EXPECT_EQ(prepared, 1);
    EXPECT_FALSE(api->normalAppDO());
    EXPECT_FALSE(api->imageAppDO());
    EXPECT_TRUE(api->iconAppList().isEmpty());
    EXPECT_FALSE(api->updateDO());

    // The interval comes as text here and must still be read as the number 30.
    server.setAnswer("start", QJsonObject{{"status", true}, {"alertList", QJsonArray{entry(3, {app("c1", 1)}, "30")}}});
    launch();
    EXPECT_EQ(api->iconAppTimeInterval(), 30);
}

TEST_F(Facade, WeightedRangesWithAZeroWeight)
{
    int total = 0;
    // candidates() returns the list and writes the sum of the weights to `total`, which is then
    // the divisor of every draw. The weight "3" given as text counts like the number.
    const QList<LCastAppAdDO> list = LCastAPI::candidates({app("a", 2), app("b", 0), app("c", "3")}, total, false);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(total, 5);
    // A range includes its lower bound and leaves out its upper one. The 2 to 2 of the second app
    // therefore holds no number at all, and a draw of 2 goes to the third app.
    const std::pair<int, int> ranges[] = {{0, 2}, {2, 2}, {2, 5}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list[i].minNumber, ranges[i].first) << i;
        EXPECT_EQ(list[i].maxNumber, ranges[i].second) << i;
    }
    // r = random % 5: 0 and 1 pick the first, 2, 3 and 4 the third; the second never.
    const char* expected[] = {"a", "a", "c", "c", "c"};
    for (quint32 r = 0; r < 15; ++r) {
        // The added 5000015 is a multiple of 5, so the remainder stays that of r while the draw
        // itself is far above the total. Fifteen values meet each remainder three times.
        LCastUtil::setRandomSource([r] { return r + 5u * 1000003u; });
        const auto picked = LCastAPI::getNormalAppAlertByPercentFromList(list, total);
        ASSERT_TRUE(picked) << r;
        EXPECT_EQ(picked->appID, expected[r % 5]) << "r = " << r;
    }
    // A remainder by zero is undefined in C++, so the empty total has to be caught before the draw
    // is reduced.
    EXPECT_FALSE(LCastAPI::getNormalAppAlertByPercentFromList(list, 0)) << "a total of 0 gives no pick";
    int zero = 0;
    const auto none = LCastAPI::candidates({app("z", 0), app("w", "many")}, zero, false);
    EXPECT_EQ(zero, 0) << "a missing or non-numeric weight counts 0";
    EXPECT_FALSE(LCastAPI::getNormalAppAlertByPercentFromList(none, zero));
}

TEST_F(Facade, LargeServerWeightsSaturateAndTheHeavyAppIsStillPicked)
{
    constexpr int kTop = std::numeric_limits<int>::max();
    // Weights past the int range (as a number and as text), then apps beyond the top.
    const QJsonArray apps{app("small", 3), app("heavy", 5e9), app("late", "4000000000"), app("last", 7)};
    // The running sum goes 3, then 5000000003 cut to the int maximum, and stays there for the last
    // two apps. Plain int addition would overflow, which is undefined for signed numbers.
    int total = 0;
    const QList<LCastAppAdDO> list = LCastAPI::candidates(apps, total, false);
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(total, kTop);
    // Draws are reduced modulo the total and so stay below kTop. The last two ranges begin and end
    // at kTop, which means that those apps can never be picked.
    const std::pair<int, int> ranges[] = {{0, 3}, {3, kTop}, {kTop, kTop}, {kTop, kTop}};
    int previous = 0;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list[i].minNumber, ranges[i].first) << i;
        EXPECT_EQ(list[i].maxNumber, ranges[i].second) << i;
        EXPECT_LE(list[i].minNumber, list[i].maxNumber) << "a range never inverts: " << i;
        // Each range has to start where the one before it ended. A gap would leave some draws
        // without a pick, and an overlap would favour the earlier app.
        EXPECT_EQ(list[i].minNumber, previous) << "ranges follow each other: " << i;
        previous = list[i].maxNumber;
    }

    // Through the start answer: the heavy app is picked for every draw past the small one's range.
    struct Draw {
        quint32 random;
        const char* picked;
    };
    // With a total of 2147483647 the draws reduce to 0, 2, 3, 2147483646 and 2. The last one is
    // kTop + 2, which wraps round into the small app's range; the fourth is the highest remainder
    // there is.
    const Draw draws[] = {{0, "small"}, {2, "small"}, {3, "heavy"}, {quint32(kTop) - 1, "heavy"}, {quint32(kTop) + 2, "small"}};
    for (const Draw& d : draws) {
        LCastUtil::setRandomSource([r = d.random] { return r; });
        // The same apps go into all three alert types, so one launch checks the normal pick, the
        // image pick and the icon total together.
        server.setAnswer("start", QJsonObject{{"status", true}, {"alertList", QJsonArray{entry(1, apps), entry(2, apps), entry(3, apps)}}});
        launch();
        ASSERT_TRUE(api->normalAppDO()) << d.random;
        EXPECT_EQ(api->normalAppDO()->appID, d.picked) << d.random;
        ASSERT_TRUE(api->imageAppDO()) << d.random;
        EXPECT_EQ(api->imageAppDO()->normaAppDO.appID, d.picked) << d.random;
        EXPECT_EQ(api->totalIconAppWeight(), kTop);
    }
}

TEST_F(Facade, CandidatesLeaveOutInstalledAppsAndThisApp)
{
    QStringList asked;
    // The stub both records what is asked and answers it: only the velk scheme counts as
    // installed.
    ui::Application::shared()->setCanOpenURL([&asked](const QUrl& u) {
        asked << u.toString();
        return u.scheme() == "velk";
    });
    const QString self = LCastUtil::getAppID();
    int total = 0;
    // The stub denies the first app's scheme, yet the app is dropped, so it is its own id that
    // rules it out. The second has the same id but no local address; it is neither asked about nor
    // left out.
    const auto list = LCastAPI::candidates({app(self, 1, "panorama://"), app(self, 1), app("v", 1, "velk://"),
                                            app("j", 1, "jorn://")},
                                           total, false);
    QStringList ids;
    for (const auto& a : list)
        ids << a.appID;
    EXPECT_EQ(ids, (QStringList{self, "j"})) << "this app with a local address and the installed one are left out";
    EXPECT_EQ(asked, (QStringList{"panorama://", "velk://", "jorn://"}));

    // The image panel tests "<appLocalUrl>:".
    asked.clear();
    total = 0;
    // The last argument selects the image panel's form of the question, in which a colon is added
    // to the bare scheme, so "velk" is asked as "velk:".
    LCastAPI::candidates({app("v", 1, "velk")}, total, true);
    EXPECT_EQ(asked, QStringList{"velk:"});
}

TEST_F(Facade, TheLibrarysRatePrompt)
{
    // An empty app id must not create a service, and so does not count as a check either: the
    // total below is 6, not 7.
    LCastAPI::startGameRateWithAppID(QString());
    EXPECT_EQ(api->rateService(), nullptr);
    // Checks 1 to 5 only raise the stored counter; the sixth shows the prompt. The count lives in
    // Defaults and not in the service object.
    for (int check = 1; check <= 6; ++check) {
        LCastAPI::startGameRateWithAppID("436912380");
        ASSERT_NE(api->rateService(), nullptr);
        EXPECT_EQ(ui::AlertView::visibleAlerts().size(), check == 6 ? 1 : 0) << "check " << check;
    }
    EXPECT_EQ(fnd::Defaults::standard().integerForKey(kLCastRateMeCheckTimes), 6);
    ui::AlertView* alert = ui::AlertView::visibleAlerts().first();
    EXPECT_EQ(alert->title(), "Enjoying the app?");
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "No, thanks");
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "Rate it now");
    alert->pressButtonAtIndex(1);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(), "itms-apps://apps.store.example/WebObjects/MZStore.woa/wa/"
                                    "viewContentsUserReviews?type=Purple+Software&id=436912380");
    // Choosing to rate sets a lasting flag. The next call sees it and leaves no service behind,
    // although the one from the sixth check existed until then.
    EXPECT_TRUE(fnd::Defaults::standard().boolForKey(kLCastRateMeDontCheckAgain));
    LCastAPI::startGameRateWithAppID("436912380");
    EXPECT_EQ(api->rateService(), nullptr) << "once rated, the service stays idle";
}
