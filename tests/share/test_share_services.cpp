// The sharer list and the share run, driven through scripted sharers.
#include "ShareTestSupport.h"

#include <QPointer>

using namespace sharetest;

namespace {

// Records the service's reports as text: "begin <title>" and "<status> <title> #<index>[ stop]".
struct Recorder : PLShortcutSharerDelegate {
    QStringList events;
    std::function<void(int index)> onResult;
    void ShortcutSharerServiceDidBeginSharing(ShortcutSharerService*, PLVSharer* sharer) override
    {
        events << "begin " + sharer->sharerTitle();
    }
    void ShortcutSharerServiceDidFinished(ShortcutSharerService* service, PLVSharer* sharer, int status,
                                          const fnd::Error& error, bool stop, int index) override
    {
        // The bound check comes before the index is used. The error must be non-null exactly when
        // the status is failed, so a success carrying an error, or a failure without one, shows up
        // in whichever test is running.
        EXPECT_LT(index, service->sharersCount());
        EXPECT_EQ(service->sharerArray().at(index).get(), sharer) << "the result names the sharer at its index";
        EXPECT_EQ(status == ShortcutShareStatusFailed, !error.isNull());
        events << QStringLiteral("%1 %2 #%3%4").arg(status).arg(sharer->sharerTitle()).arg(index).arg(stop ? " stop" : "");
        // The hook runs last because it may delete the service; nothing may touch the service or
        // the sharer after it.
        if (onResult)
            onResult(index);
    }
};

// Sharing needs a service to be both logged in and switched on, so the helper sets both; either
// one alone leaves it out of the list.
void enable(const QStringList& names)
{
    for (const QString& n : names) {
        logIn(n);
        switchOn(n);
    }
}

PLVItem picture(const QString& title)
{
    QImage img(8, 4, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    return PLVItem::image(fnd::Image(img), title);
}

struct ShareRun : ShareFixture {
    Recorder recorder;
    // The result is null when no service is enabled, so the delegate is set only on a real
    // service. Every service made here reports to the one recorder of the fixture, which outlives
    // the services a test holds.
    std::unique_ptr<ShortcutSharerService> detach(const QString& title = "Look", bool append = false)
    {
        auto service = SharersContainerService::getInstance()->detachNewServiceWithItem(picture(title), append);
        if (service)
            service->setDelegate(&recorder);
        return service;
    }
};

} // namespace

TEST_F(ShareRun, WithAllTenEnabledTheRunPostsInTheFixedOrderEachAfterThePreviousResult)
{
    enable(SharersContainerService::sharerClassNames());
    auto service = detach();
    ASSERT_TRUE(service);
    ASSERT_EQ(service->sharersCount(), 10);
    service->share();
    // share() starts the first sharer before it returns, so one post is logged ahead of the first
    // settle. Each settle of one send time then ends the current post and starts the next: at i =
    // 3 the log holds four posts, three of them finished.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(Script::current().log.size(), i + 1) << "one sharer posts at a time";
        settle(ScriptedSharer::kSendTime);
    }
    QStringList expected;
    // Each "begin" must be followed directly by the result of the same sharer, with status 0 for
    // success and the sharer's place in the list as index. Overlapping posts would put two begins
    // side by side.
    for (int i = 0; i < 10; ++i) {
        const QString title = titleOf(SharersContainerService::sharerClassNames().at(i));
        expected << "begin " + title << QStringLiteral("0 %1 #%2").arg(title).arg(i);
    }
    EXPECT_EQ(recorder.events, expected);
    EXPECT_FALSE(service->isRunning());
    service->share(); // a run is run once
    settle(ScriptedSharer::kSendTime);
    // Ten begins and ten results make 20; a second run would have added to them.
    EXPECT_EQ(recorder.events.size(), 20);
}

TEST_F(ShareRun, OnlyServicesLoggedInAndSwitchedOnAreListedAndNoneGivesNoService)
{
    struct Case {
        const char* what;
        bool loggedIn, switchedOn;
    };
    const Case cases[] = {
        {"neither", false, false},
        {"logged in, switched off", true, false},
        {"switched on, logged out", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& n : SharersContainerService::sharerClassNames()) {
            // The token goes first so that no login is carried over from the case before: without
            // this the third case would still be logged in from the second.
            PLV::removeAuthValueForKey("token", n);
            if (c.loggedIn)
                logIn(n);
            switchOn(n, c.switchedOn);
        }
        // The full list does not depend on login or switch; only the shareable list is filtered by
        // them.
        EXPECT_EQ(SharersContainerService::getInstance()->allSharersArray().size(), 10);
        EXPECT_TRUE(SharersContainerService::getInstance()->canShareSharersArray().isEmpty());
        EXPECT_EQ(detach(), nullptr);
    }
}

TEST_F(ShareRun, TheListMakesOnlyRegisteredClassesInItsOrder)
{
    // The unknown name is dropped without leaving a gap or a null entry, so three names give two
    // sharers, in the order they were passed.
    const auto sharers = SharersContainerService::makeSharers({"PLVQQ", "PLVNotAService", "PLVFacebook"});
    ASSERT_EQ(sharers.size(), 2);
    EXPECT_EQ(sharers[0]->sharerClass().className, "PLVQQ");
    EXPECT_EQ(sharers[1]->sharerClass().className, "PLVFacebook");
}

TEST_F(ShareRun, TwoDetachesGiveServicesOverDifferentInstancesAndTheListKeepsTheNewest)
{
    enable({"PLVTumblr", "PLVFlickr"});
    // Taken before the first detach, so that it holds the instances a settings screen would have
    // been showing.
    const auto shown = SharersContainerService::getInstance()->allSharersArray();
    auto first = detach();
    auto second = detach();
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->sharersCount(), 2);
    ASSERT_EQ(second->sharersCount(), 2);
    // Both services are still held here, so differing addresses really mean different sharers and
    // not reused memory.
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(first->sharerArray()[i].get(), second->sharerArray()[i].get());
        EXPECT_FALSE(shown.contains(first->sharerArray()[i])) << "never the instances the rows showed";
    }
    const auto now = SharersContainerService::getInstance()->allSharersArray();
    EXPECT_TRUE(now.contains(second->sharerArray()[0]));
    EXPECT_TRUE(now.contains(second->sharerArray()[1]));
}

TEST_F(ShareRun, TheFollowedAccountIsMentionedWhenAskedAndItFits)
{
    struct Case {
        const char* what;
        int titleLength;
        QString account;
        const char* service;
        bool append;
        int postedLength; // -1: the title unchanged
    };
    // A mention adds a space, an @ and the account name, so "Bremix" costs 2 + 6 = 8 characters. 9
    // becomes 17, 132 becomes exactly 140 and is still accepted, and 133 would become 141, so the
    // title is posted without the mention rather than cut.
    const Case cases[] = {
        {"9 + 6 gives 17", 9, "Bremix", "PLVSinaWeibo", true, 17},
        {"132 + 6 gives exactly 140", 132, "Bremix", "PLVQQ", true, 140},
        {"133 + 6 would give 141", 133, "Bremix", "PLV163", true, -1},
        {"a service that cannot follow", 9, "Bremix", "PLVTumblr", true, -1},
        {"appending off", 9, "Bremix", "PLVTwitter", false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Script::current().log.clear();
        // The account is set even for the service that cannot follow, so that case shows the
        // missing ability and not a missing name.
        Script::current().followingName[c.service] = c.account;
        // Services enabled by the previous case are switched off again; otherwise they would post
        // too and the log would hold more than one line.
        for (const QString& n : SharersContainerService::sharerClassNames())
            switchOn(n, false);
        enable({c.service});
        const QString title(c.titleLength, QLatin1Char('x'));
        auto service = detach(title, c.append);
        ASSERT_TRUE(service);
        service->share();
        settle(ScriptedSharer::kSendTime);
        const QString posted = c.postedLength < 0 ? title : title + " @" + c.account;
        ASSERT_EQ(Script::current().log.size(), 1);
        EXPECT_EQ(Script::current().log[0], QStringLiteral("send %1: %2").arg(c.service, posted));
        if (c.postedLength >= 0) {
            EXPECT_EQ(posted.size(), c.postedLength);
        }
        EXPECT_EQ(service->sharerItem().title(), title) << "the service's own item keeps the title";
    }
}

TEST_F(ShareRun, AFailureGoesOnUnlessItsStopFlagIsSet)
{
    struct Case {
        Outcome outcome;
        QStringList tail;
    };
    const Case cases[] = {
        {Outcome::Fail, {"begin Flickr", "1 Flickr #2", "begin QZone", "0 QZone #3"}},
        {Outcome::FailStop, {"begin Flickr", "1 Flickr #2 stop"}},
    };
    for (const Case& c : cases) {
        recorder.events.clear();
        Script::current().log.clear();
        Script::current().outcome["PLVFlickr"] = c.outcome;
        enable({"PLVTwitter", "PLVTumblr", "PLVFlickr", "PLVQZone"});
        auto service = detach();
        ASSERT_EQ(service->sharersCount(), 4);
        service->share();
        // Four posts need four send times. The surplus gives a sharer that should not start every
        // chance to do so.
        settle(10 * ScriptedSharer::kSendTime);
        // The first four events are the begin and result of Twitter and Tumblr, which succeed in
        // both cases; the tail starts with Flickr at index 2. The failing post counts in the log
        // as well, which gives 4 or 3.
        EXPECT_EQ(recorder.events.mid(4), c.tail);
        EXPECT_EQ(Script::current().log.size(), c.outcome == Outcome::Fail ? 4 : 3) << "QZone never starts after a stop";
    }
}

TEST_F(ShareRun, CancelDuringARunningRequestReportsNothingMoreAndStartsNoOne)
{
    enable({"PLVFacebook", "PLVTwitter"});
    auto service = detach();
    service->share();
    ASSERT_EQ(recorder.events, QStringList{"begin Facebook"});
    // With the delegate gone the recorder can hear nothing more, so the log size and the sharers'
    // delegates below are what show that cancel() itself ended the run.
    service->setDelegate(nullptr);
    service->cancel();
    settle(5 * ScriptedSharer::kSendTime);
    EXPECT_EQ(recorder.events, QStringList{"begin Facebook"});
    EXPECT_EQ(Script::current().log.size(), 1) << "Twitter is not started";
    // Every sharer, started or not, is handed to the shared idle delegate, so the answer still
    // under way does not reach the cancelled run.
    for (const auto& s : service->sharerArray())
        EXPECT_EQ(s->shareDelegate(), ShortcutSharerService::unprocessingDelegate());
    EXPECT_TRUE(PLV::currentHelper() && ui::AlertView::visibleAlerts().isEmpty()) << "no fallback feedback either";
}

TEST_F(ShareRun, AServiceReleasedMidRunLeavesItsSharersWithNoDanglingDelegate)
{
    enable({"PLVFacebook", "PLVTwitter"});
    auto service = detach();
    service->share();
    // A reference of its own keeps the sharer alive once the service and its array are gone, so
    // that its delegate can be looked at afterwards.
    const PLVSharerRef running = service->sharerArray()[0];
    service.reset(); // the request is still running
    settle(5 * ScriptedSharer::kSendTime);
    EXPECT_EQ(recorder.events, QStringList{"begin Facebook"});
    EXPECT_EQ(running->shareDelegate(), ShortcutSharerService::unprocessingDelegate());
    EXPECT_TRUE(ui::AlertView::visibleAlerts().isEmpty());
}

TEST_F(ShareRun, ALateOrASecondOutcomeOfASharerThatHasReportedIsIgnored)
{
    Script::current().outcome["PLVTumblr"] = Outcome::FinishTwice;
    enable({"PLVTumblr", "PLVFlickr"});
    auto service = detach();
    service->share();
    settle(ScriptedSharer::kSendTime); // Tumblr finishes, then fails too
    EXPECT_EQ(recorder.events, (QStringList{"begin Tumblr", "0 Tumblr #0", "begin Flickr"}));
    // A late report of the first sharer while the second posts, and after the run.
    PLVSharer* first = service->sharerArray()[0].get();
    // Flickr is the current sharer now. Were this report taken as the current outcome, the run
    // would end Flickr early or record Tumblr twice.
    first->sendDidFinish();
    settle(ScriptedSharer::kSendTime);
    first->sendDidCancel();
    service->sharerArray()[1]->sendDidFinish();
    EXPECT_EQ(recorder.events, (QStringList{"begin Tumblr", "0 Tumblr #0", "begin Flickr", "0 Flickr #1"}));
}

TEST_F(ShareRun, AnOfflineShareEndsTheRunWithThatServiceFailed)
{
    enable({"PLVFacebook", "PLVTwitter"});
    fnd::Reachability::setOverride(fnd::Reachability::Status::NotReachable);
    auto service = detach();
    service->share();
    // The result comes inside share(), with no settle and no "begin" before it. The stop flag ends
    // the run at the first sharer, so Twitter is not tried.
    EXPECT_EQ(recorder.events, QStringList{"1 Facebook #0 stop"});
    EXPECT_FALSE(service->isRunning());
    EXPECT_TRUE(Script::current().log.isEmpty());
}

TEST_F(ShareRun, ShareOnAnEmptyArrayReportsNothing)
{
    // Built directly, because detaching with nothing enabled gives no service at all.
    ShortcutSharerService service({}, picture("x"), true);
    service.setDelegate(&recorder);
    service.share();
    EXPECT_EQ(service.sharersCount(), 0);
    EXPECT_TRUE(recorder.events.isEmpty());
}

TEST_F(ShareRun, ADelegateMayDeleteTheServiceInsideAReport)
{
    enable({"PLVFacebook", "PLVTwitter"});
    auto service = detach();
    ShortcutSharerService* raw = service.get();
    // The reset happens while the service is still delivering its result, so after that call the
    // run must neither use its own members nor start Twitter; the single log entry shows the
    // latter.
    recorder.onResult = [&](int) { service.reset(); };
    raw->share();
    settle(5 * ScriptedSharer::kSendTime);
    EXPECT_EQ(recorder.events, (QStringList{"begin Facebook", "0 Facebook #0"}));
    EXPECT_EQ(Script::current().log.size(), 1);
}
