// The notice web page: its bar (title, Cancel and its enabled flag), the page it loads, and the
// didClickCancel that moves the chain on exactly once per notice.
#include "NoticeFixture.h"
#include "TestSupport.h"
#include "ui/Button.h"
#include "ui/NavigationBar.h"

using namespace noticetest;
using Answer = fakes::NoticeServerFake::Answer;

namespace {

// Both helpers end by moving the test clock on a second, so a transition they started is over
// before the caller looks at the page or its bar.
struct NoticePage : NoticeTest {
    // The result of the wait is dropped: on a timeout this returns null, which callers must assert
    // on before using the page.
    UtilityInfoViewController* waitForPage()
    {
        (void)QTest::qWaitFor([&] { return page() != nullptr; }, kWaitMs);
        fnd::Clock::advance(1); // the presentation's transition
        return page();
    }
    // The click is delivered as a mouse event at the button's centre, so the enabled flag decides
    // whether anything happens, as it would for a user.
    static void press(ui::Button* b)
    {
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        fnd::Clock::advance(1);
    }
};

// Each row plays one chain in which a single service answers with a notice, then compares the bar,
// the loaded page and the commands the fake received.
TEST_F(NoticePage, ShowsItsTitleAndACancelThatOnlyOptionalNoticesCanPress)
{
    server.servePage("notice.html", "<html><body><h1>Notice</h1></body></html>");
    struct Row {
        const char* name;
        const char* service;
        QJsonObject answer;
        const char* title;
        bool cancelEnabled;
        // Counted from the start of the chain, not from the click: in the push row "update" was
        // already asked before the page appeared.
        QStringList afterCancel; // the requests once Cancel was pressed
    };
    const QString url = server.pageURL("notice.html");
    // The first two rows differ only in the second argument of updateNotice, 0 or 1. With 1 Cancel
    // is disabled and the chain stays at its first request.
    const Row rows[] = {
        {"optional update", "update", updateNotice(1, 0, "https://s.example/u", url), "Version Update 2.0", true,
         {"update", "push", "other"}},
        {"forced update", "update", updateNotice(1, 1, "https://s.example/u", url), "Version Update 2.0", false, {"update"}},
        {"push", "push", pushNotice(3, {}, 7, url), "Recommended APP", true, {"update", "push", "other"}},
        {"other", "other", updateNotice(1, 0, "https://s.example/u", url), "Version Update 2.0", true,
         {"update", "push", "other"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new fake for each row keeps the commands of earlier rows out of the list compared at
        // the end. It has to be scripted before the chain starts.
        auto fake = freshServer();
        fake->script(r.service, Answer::json(r.answer));
        // The page server is shared by the rows and the address is the same in each, so only a
        // count above this one proves a new load.
        const qsizetype pagesBefore = server.pagesRequested().size();
        startChain();
        UtilityInfoViewController* p = waitForPage();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->navBar->items().size(), 1);
        EXPECT_EQ(p->navBar->items().value(0)->title(), r.title);
        EXPECT_EQ(p->navBar->titleLabel()->text(), r.title);
        // The whole title shows, though only a left button shares the bar with it.
        ui::Label* title = p->navBar->titleLabel();
        EXPECT_GE(title->frame().width(), title->sizeThatFits(QSizeF()).width()) << "not cut";
        // The title must start at least 8 units to the right of Cancel's right edge.
        EXPECT_GE(title->frame().left(), p->navBar->leftButton()->frame().right() + 8);
        ui::Button* cancel = p->navBar->leftButton();
        EXPECT_EQ(cancel->currentTitle(), "Cancel") << "the notice bundle's text, shown either way";
        EXPECT_EQ(cancel->isEnabled(), r.cancelEnabled);
        // A request reaching the server does not mean the page is loaded, so a second wait checks
        // the address and the end of loading before any picture is saved.
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.pagesRequested().size() > pagesBefore; }, kWaitMs))
            << "the web view asks the server for the page";
        EXPECT_TRUE(QTest::qWaitFor([&] { return p->webView->url() == QUrl(url) && !p->webView->isLoading(); }, kWaitMs))
            << p->webView->url().toString().toStdString();
        // The QString makes this a comparison of text; two plain char pointers would be compared
        // by address.
        if (QString(r.name) == "forced update")
            testsupport::saveArtifact(p->view()->grab().toImage(), "notice_page_forced");
        if (QString(r.name) == "push")
            testsupport::saveArtifact(p->view()->grab().toImage(), "notice_page_recommended");
        press(cancel);
        if (r.cancelEnabled) {
            EXPECT_EQ(page(), nullptr);
            ASSERT_TRUE(QTest::qWaitFor([&] { return fake->requests().size() >= r.afterCancel.size(); }, kWaitMs));
            ASSERT_TRUE(waitUntilSettled());
        } else {
            // The same page must still be up after the click. The pause gives a wrongly sent
            // request time to arrive before the commands are compared.
            EXPECT_EQ(page(), p);
            QTest::qWait(100);
        }
        EXPECT_EQ(fake->commands(), r.afterCancel);
        EXPECT_FALSE(anyRequesting());
        // The forced page is still presented here. Left in place, it would satisfy the next row's
        // waitForPage at once.
        home->dismissViewControllerAnimated(false);
        fnd::Clock::advance(1);
        NoticeService::stopAll();
    }
}

// The notices are scripted as forced, which would hold the chain at "update" if a page were shown.
// Reaching all three commands shows that the chain passed them by.
TEST_F(NoticePage, PagesOfAddressesThatAreNotWebAddressesAreNotShown)
{
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "data:text/html,<b>x</b>", ""}) {
        SCOPED_TRACE(url);
        auto fake = freshServer();
        fake->script("update", Answer::json(updateNotice(1, 1, "https://s.example/u", url)));
        startChain();
        ASSERT_TRUE(QTest::qWaitFor([&] { return fake->requests().size() >= 3; }, kWaitMs));
        ASSERT_TRUE(waitUntilSettled());
        EXPECT_EQ(page(), nullptr);
        EXPECT_EQ(fake->commands(), QStringList({"update", "push", "other"}));
    }
}

// Calls are recorded whatever `answers` says, so a page that ignored answersDidClickCancel would
// be noticed.
struct Recorder : UtilityInfoViewControllerDelegate {
    bool answers = true;
    std::vector<UtilityInfoViewController*> calls;
    void didClickCancel(UtilityInfoViewController* p) override { calls.push_back(p); }
    bool answersDidClickCancel() const override { return answers; }
};

// For a delegate that answers, the count goes to 1 when the page is covered, stays 1 when it
// reappears and becomes 2 on Cancel. Otherwise it stays 0.
TEST_F(NoticePage, EveryDisappearanceTellsADelegateThatAnswers)
{
    for (bool answers : {true, false}) {
        SCOPED_TRACE(answers);
        Recorder rec;
        rec.answers = answers;
        auto* p = new UtilityInfoViewController;
        p->setDelegate(&rec);
        home->presentModalViewController(p, true);
        p->loadUrl("http://127.0.0.1:1/none", "Title", true);
        fnd::Clock::advance(1);
        // Another screen covers the page, then goes; then Cancel.
        p->presentModalViewController(new ui::ViewController, false);
        fnd::Clock::advance(1);
        EXPECT_EQ(rec.calls.size(), answers ? 1u : 0u);
        p->dismissViewControllerAnimated(false);
        fnd::Clock::advance(1);
        EXPECT_EQ(rec.calls.size(), answers ? 1u : 0u) << "reappearing sends nothing";
        press(p->navBar->leftButton());
        EXPECT_EQ(home->presentedViewController(), nullptr);
        EXPECT_EQ(rec.calls.size(), answers ? 2u : 0u);
        // Runs pending deferred deletions now, while the delegate `rec` is still in scope.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Covering the page is a disappearance too, yet it must not count as closing: the chain may ask
// for "push" only after Cancel.
TEST_F(NoticePage, ACoveredPageMovesTheChainOnOnceWhenItIsCancelled)
{
    server.script("update", Answer::json(updateNotice(1, 0, "https://s.example/u", "http://127.0.0.1:1/none")));
    // The stalled answer holds the chain at its second request, so a chain moved on twice would
    // show up as an extra command.
    server.script("push", Answer::stalled());
    startChain();
    UtilityInfoViewController* p = waitForPage();
    ASSERT_NE(p, nullptr);
    p->presentModalViewController(new ui::ViewController, false);
    fnd::Clock::advance(1);
    QTest::qWait(100);
    EXPECT_EQ(server.commands(), QStringList({"update"})) << "covered is not closed";
    p->dismissViewControllerAnimated(false);
    fnd::Clock::advance(1);
    press(p->navBar->leftButton());
    ASSERT_TRUE(waitForRequests(2));
    QTest::qWait(100);
    EXPECT_EQ(server.commands(), QStringList({"update", "push"}));
    EXPECT_TRUE(PushUtility::sharePushUtility()->isRequesting());
}

} // namespace
