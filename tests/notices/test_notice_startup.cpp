// The notice chain from a real start-up of the app under the offscreen platform, against the
// loopback notice server: the home screen comes first, the notices follow one after another over
// it, and a server that is down or silent never keeps the user from the home screen.
#include "AppDelegate.h"
#include "NoticeFixture.h"
#include "RateMeUtility.h"
#include "TestSupport.h"
#include "ui/Button.h"
#include "ui/NavigationBar.h"

#include <QTcpServer>

using namespace noticetest;
using Answer = fakes::NoticeServerFake::Answer;
using ui::Application;

namespace {

// Every test launches a real AppDelegate and follows the notices from there, borrowing the static
// helpers of NoticeTest. The defaults store, the clock, the launch checks and the URL handlers
// belong to the whole process, so SetUp puts them in a known state and TearDown restores or clears
// what would disturb later tests. Server answers must be scripted before launch(), because the
// launch itself starts the first check. Network steps are awaited on the event loop, while
// time-outs and transitions pass only when a test advances the clock.
struct Startup : ::testing::Test {
    fakes::NoticeServerFake server;
    AppDelegate::LaunchChecks saved;
    Application::UrlOpener savedOpener;
    std::vector<QUrl> opened;

    void SetUp() override
    {
        fnd::Clock::setManual(true);
        NoticeService::stopAll();
        fnd::Defaults& d = fnd::Defaults::standard();
        // With the counters gone, each service makes its first check, which the start-up test sees
        // as ct=0 in the requests.
        for (const char* k : {UpdateUtility::kCheckTimesKey, PushUtility::kCheckTimesKey, OtherService::kCheckTimesKey,
                              RateMeUtility::kCheckTimesKey})
            d.remove(QString::fromLatin1(k));
        ASSERT_TRUE(server.listen());
        NoticeTest::setServerBase(server.baseURL());
        // Copied before the analytics check is replaced below, so TearDown can put the real one
        // back.
        saved = AppDelegate::launchChecks();
        AppDelegate::launchChecks().analytics = [](const QString&) {}; // the rate prompt and the chain stay
        // Returning true reports the address as opened while nothing leaves the test. The handler
        // captures this, so it must be replaced before the fixture is destroyed.
        savedOpener = Application::shared()->setURLOpener([this](const QUrl& u) {
            opened.push_back(u);
            return true;
        });
        // Makes one app look installed. A push list with Jorn and Ulla therefore passes over Jorn
        // and offers Ulla.
        Application::shared()->setCanOpenURL([](const QUrl& u) { return u.scheme() == "bremixjorn"; });
    }
    void launch() { ASSERT_TRUE(ui::ApplicationLaunch([] { return std::make_unique<AppDelegate>(); })); }
    void TearDown() override
    {
        // The services stop first, so that no late answer puts up a new alert after the visible
        // ones are deleted.
        NoticeService::stopAll();
        for (ui::AlertView* a : ui::AlertView::visibleAlerts())
            delete a;
        AppDelegate::launchChecks() = saved;
        Application::shared()->setURLOpener(savedOpener);
        Application::shared()->setCanOpenURL({});
        fnd::Defaults::standard().remove(QString::fromLatin1(NoticeService::kServerBaseSetting));
        // Transitions still pending end here while the delegate is in place. Only then is it
        // detached, and queued deletions are run so that nothing is left for the next test.
        fnd::Clock::advance(2);
        Application::shared()->setDelegate(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Valid only after launch(), whose factory creates the delegate as an AppDelegate. home() goes
    // through this pointer without a check.
    AppDelegate* app() { return static_cast<AppDelegate*>(Application::shared()->delegate()); }
    HomeViewController* home() { return app()->viewController(); }
    bool homeIsOnScreen()
    {
        ui::Window* w = app()->window();
        // The home view has to be the first subview, so views added after it do not make this
        // false.
        return w && w->isVisible() && !w->subviews().isEmpty() && w->subviews().first() == home()->view();
    }
    static void press(ui::Button* b)
    {
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        fnd::Clock::advance(1);
    }
    // The home screen answers: its about button presents the about screen, whose back button returns.
    void checkHomeIsUsable()
    {
        ASSERT_TRUE(homeIsOnScreen());
        press(home()->m_infoButton);
        ASSERT_NE(home()->presentedViewController(), nullptr);
        // Compares the class name from Qt's meta-object, so the test does not need that screen's
        // type.
        EXPECT_STREQ(home()->presentedViewController()->metaObject()->className(), "RVPubSettingVersionsController");
        // Leaves the home screen uncovered again, so a caller can go on with further steps.
        home()->dismissViewControllerAnimated(false);
        fnd::Clock::advance(1);
        EXPECT_EQ(home()->presentedViewController(), nullptr);
    }
};

TEST_F(Startup, UpdateSkippedThenPushShownAndCancelledThenOtherShown)
{
    server.script("update", Answer::json(updateNotice(0, 0)));
    server.script("push", Answer::json(pushNotice(0, {noticetest::app("Jorn", "bremixjorn://", "https://apps.store.example/jorn"),
                                                      noticetest::app("Ulla", "bremixulla://", "https://apps.store.example/ulla")})));
    // The title is replaced to tell this alert from the update one: "News" gives "Version Update
    // News", where the unchanged answer gives "Version Update 2.0".
    QJsonObject other = updateNotice(0, 0, "https://maker.example/news");
    other["title"] = "News";
    server.script("other", Answer::json(other));
    launch();
    EXPECT_TRUE(homeIsOnScreen());

    // Each press is index 0, the button that declines, which is why no address may have been
    // opened at the end.
    struct Step { const char* title; QStringList buttons; int press; };
    const Step steps[] = {
        {"Version Update 2.0", {"Skip", "Update"}, 0},
        {"Ulla", {"Cancel", "Get it"}, 0},
        {"Version Update News", {"Skip", "Update"}, 0},
    };
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.title);
        ui::AlertView* alert = NoticeTest::waitForAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(ui::AlertView::visibleAlerts().size(), 1) << "one notice at a time";
        EXPECT_EQ(alert->title(), s.title);
        EXPECT_EQ(NoticeTest::buttonTitles(alert), s.buttons);
        // Requests are counted while the alert is still up: 1 at the update, 2 at the push, 3 at
        // the other notice. A service that asked early would make the count too high.
        EXPECT_EQ(server.requests().size(), i + 1) << "the next check waits for this notice";
        if (i == 1)
            testsupport::saveArtifact(alert->panelWindow()->grab().toImage(), "notice_push_alert_over_home");
        NoticeTest::click(alert, s.press);
        ++i;
    }
    EXPECT_FALSE(NoticeTest::anyRequesting());
    EXPECT_TRUE(ui::AlertView::visibleAlerts().isEmpty());
    ASSERT_EQ(server.commands(), QStringList({"update", "push", "other"}));
    for (const auto& r : server.requests())
        EXPECT_EQ(r.query.queryItemValue("ct"), "0");
    EXPECT_TRUE(server.faults().isEmpty()) << server.faults().join("; ").toStdString();
    EXPECT_TRUE(opened.empty());
    checkHomeIsUsable();
}

TEST_F(Startup, AForcedUpdatePageStopsTheChain)
{
    server.servePage("forced.html", "<html><body style='background:#c33'><h1>Please update</h1></body></html>");
    server.script("update", Answer::json(updateNotice(1, 1, "https://apps.store.example/app", server.pageURL("forced.html"))));
    launch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return home()->presentedViewController() != nullptr; }, kWaitMs));
    // The page counts as presented as soon as its transition starts; this step ends the transition
    // before the bar is clicked.
    fnd::Clock::advance(1);
    auto* page = qobject_cast<UtilityInfoViewController*>(home()->presentedViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->navBar->titleLabel()->text(), "Version Update 2.0");
    EXPECT_EQ(page->navBar->leftButton()->currentTitle(), "Cancel");
    EXPECT_FALSE(page->navBar->leftButton()->isEnabled());
    press(page->navBar->leftButton());
    // Two whole time-outs pass on the manual clock, then real time for the network, so neither a
    // timer nor a late request can move the chain on unnoticed.
    fnd::Clock::advance(2 * NoticeService::kRequestTimeout);
    QTest::qWait(200);
    EXPECT_EQ(home()->presentedViewController(), page) << "a forced page cannot be closed";
    EXPECT_EQ(server.commands(), QStringList({"update"})) << "the chain stops at the forced page";
    EXPECT_FALSE(NoticeTest::anyRequesting());
    testsupport::saveArtifact(app()->window()->grab().toImage(), "notice_forced_update_page");
}

TEST_F(Startup, AServerThatIsDownLeavesTheHomeScreenUsable)
{
    // Port 0 lets the system choose a free port. Closing the socket again leaves an address where
    // nobody listens, so connections fail at once instead of hanging.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    // Replaces the base address from SetUp and has to come before launch(), which starts the
    // requests.
    NoticeTest::setServerBase(QString("http://127.0.0.1:%1/").arg(port));
    launch();
    EXPECT_TRUE(homeIsOnScreen());
    // The other service is the last in the chain, so its counter at 1 with nothing requesting
    // shows that all three failures were passed, and that a failed check still counts.
    ASSERT_TRUE(QTest::qWaitFor([] { return NoticeTest::counter(OtherService::kCheckTimesKey) == 1 && !NoticeTest::anyRequesting(); },
                                kWaitMs));
    EXPECT_TRUE(ui::AlertView::visibleAlerts().isEmpty());
    checkHomeIsUsable();
}

TEST_F(Startup, AStalledServerLeavesTheHomeScreenUsableAndTheChainGoesOnAfterItsTimeOut)
{
    server.script("update", Answer::stalled());
    server.servePage("apps.html", "<html><body>Apps</body></html>");
    server.script("push", Answer::json(pushNotice(1, {}, 7, server.pageURL("apps.html"))));
    launch();
    // Wait until the request has reached the server, so that the home screen is tried while the
    // check really is pending.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, kWaitMs));
    EXPECT_TRUE(UpdateUtility::shareUpdateUtility()->isRequesting());
    checkHomeIsUsable();

    // The user is in the about screen when the push answer asks for a page: the page does not
    // push the screen away, and the chain goes on as if it had been closed.
    press(home()->m_infoButton);
    ASSERT_NE(home()->presentedViewController(), nullptr);
    // One second beyond the limit makes the update request time out without real waiting. Push is
    // then asked, its page finds the about screen in the way, and other follows, which makes three
    // requests.
    fnd::Clock::advance(NoticeService::kRequestTimeout + 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 3; }, kWaitMs));
    ASSERT_TRUE(NoticeTest::waitUntilSettled());
    EXPECT_EQ(server.commands(), QStringList({"update", "push", "other"}));
    // The about screen the user opened must still be the one presented.
    EXPECT_STREQ(home()->presentedViewController()->metaObject()->className(), "RVPubSettingVersionsController");
}

} // namespace
