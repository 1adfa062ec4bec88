/*
 * Checks the order of appearance callbacks when view controllers are presented, dismissed, pushed
 * and popped. Controllers append "name.event" strings to one shared log, and the tests compare the
 * whole log with the expected sequence, clearing it between steps. The fixture puts controller A
 * on screen in a window and drives a manual clock, so an animated transition moves on only when a
 * test advances the time.
 */
#include "foundation/Clock.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "ui/View.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

#include <QCoreApplication>
#include <QEvent>
#include <gtest/gtest.h>

using namespace ui;

namespace {
std::vector<QString> g_log;

// The overrides only log and do not call the base class. The destructor logs too, so a test can
// tell when a controller is really deleted.
class Logged : public ViewController {
public:
    explicit Logged(QString n) : name(std::move(n)) {}
    ~Logged() override { g_log.push_back(name + ".dealloc"); }
    QString name;
    void viewDidLoad() override { g_log.push_back(name + ".load"); }
    void viewWillAppear(bool) override { g_log.push_back(name + ".willAppear"); }
    void viewDidAppear(bool) override { g_log.push_back(name + ".didAppear"); }
    void viewWillDisappear(bool) override { g_log.push_back(name + ".willDisappear"); }
    void viewDidDisappear(bool) override { g_log.push_back(name + ".didDisappear"); }
};

struct Controllers : ::testing::Test {
    void SetUp() override
    {
        fnd::Clock::setManual(true);
        g_log.clear();
        win = new Window;
        win->makeKeyAndVisible();
        home = new Logged("A");
        win->addSubview(home->view());
        // Nothing presents A, so its appearance is reported by hand. The log is cleared
        // afterwards, and each test starts with A visible and no entries.
        home->beginAppearance(true, false);
        home->endAppearance(true, false);
        g_log.clear();
    }
    void TearDown() override
    {
        delete home;
        delete win;
        // Lets transitions still under way run out, then delivers the deferred deletes they may
        // have posted, so nothing leaks into the next test.
        fnd::Clock::advance(10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    Window* win = nullptr;
    Logged* home = nullptr;
};
} // namespace

TEST_F(Controllers, PresentAndDismissInPlatformOrder)
{
    auto* b = new Logged("B");
    bool presented = false;
    home->presentViewController(b, true, [&] { presented = true; });
    // Before the clock moves, only the "will" half has been reported.
    EXPECT_EQ(g_log, (std::vector<QString>{"B.load", "B.willAppear", "A.willDisappear"}));
    EXPECT_FALSE(presented);
    fnd::Clock::advance(ViewController::kTransitionDuration + 0.01);
    EXPECT_TRUE(presented);
    EXPECT_EQ(home->presentedViewController(), b);
    EXPECT_EQ(b->presentingViewController(), home);
    EXPECT_EQ(win->subviews().first(), home->view()) << "the presenter's view keeps its place";
    EXPECT_EQ(qobject_cast<View*>(win->subviews().first())->nextResponder(), home);
    g_log.clear();

    b->dismissViewControllerAnimated(false);
    // Without animation all four callbacks arrive before the call returns. B.dealloc is not among
    // them: the deletion waits for the deferred delete delivered below.
    EXPECT_EQ(g_log, (std::vector<QString>{"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear"}));
    EXPECT_EQ(home->presentedViewController(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(g_log.back(), "B.dealloc");
}

TEST_F(Controllers, NavigationForwardsAppearanceAndPushesAndPops)
{
    auto* root = new Logged("R");
    auto* nav = new NavigationController(root);
    nav->setNavigationBarHidden(true);
    home->presentViewController(nav, false);
    EXPECT_EQ(root->navigationController(), nav);
    // With the bar hidden, the root view gets the full 320 by 480.
    EXPECT_EQ(root->view()->frame(), QRectF(0, 0, 320, 480));
    EXPECT_EQ(home->topOfPresentationChain(), nav);
    g_log.clear();
    auto* p = new Logged("P");
    nav->pushViewController(p, false);
    EXPECT_EQ(g_log, (std::vector<QString>{"P.load", "R.willDisappear", "P.willAppear", "R.didDisappear", "P.didAppear"}));
    g_log.clear();
    nav->popViewControllerAnimated(true);
    fnd::Clock::advance(1);
    // No P.dealloc here, so the popped controller is still alive at this point.
    EXPECT_EQ(g_log, (std::vector<QString>{"P.willDisappear", "R.willAppear", "P.didDisappear", "R.didAppear"}));
    EXPECT_EQ(nav->topViewController(), root);
}
