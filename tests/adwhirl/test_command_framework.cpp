// The command framework: the registry, self-registering controllers, command routing, and the
// banner controller driven by commands.
#include "AD/AdwhirlCommandBean.h"
#include "AD/BaseConfigController.h"
#include "AD/BaseController.h"
#include "AD/BaseViewController.h"
#include "AD/SystemAdwhirlDelegate.h"
#include "foundation/Clock.h"
#include "ui/NamedAnimation.h"
#include "ui/View.h"

#include <gtest/gtest.h>

namespace {

// Answers every command with the number of commands it has received so far.
template <class Base>
class Recorder : public Base {
public:
    using Base::Base;
    // Stores the record before answering, so the first answer is 1 and the second 2. A test can
    // tell from the number how many commands reached this controller.
    std::shared_ptr<BaseOutPutResultBean> handleCommand(const std::shared_ptr<BaseCommandBean>& c) override
    {
        received.push_back(c);
        return std::make_shared<BaseOutPutResultBean>(int32_t(received.size()));
    }
    std::vector<std::shared_ptr<BaseCommandBean>> received;
};
using RecordingController = Recorder<BaseController>;
using RecordingViewController = Recorder<BaseViewController>;

std::shared_ptr<BaseCommandBean> command(const QString& target, const QString& name)
{
    return std::make_shared<BaseCommandBean>(target, name);
}

// The registry is shared by the whole process, so the tests use their own prefixes, such as "reg."
// and "life.", to keep their entries apart.
BaseConfigController* registry() { return BaseConfigController::shareManager(); }

} // namespace

TEST(CommandRegistry, StoresReplacesAndRemovesByIdentifier)
{
    EXPECT_EQ(BaseConfigController::shareManager(), registry()) << "one shared registry";
    RecordingController a, b;
    registry()->addBaseViewControllerControllerID(&a, "reg.x");
    EXPECT_EQ(registry()->getControllerByID("reg.x"), &a);
    registry()->addBaseViewControllerControllerID(&b, "reg.x");
    EXPECT_EQ(registry()->getControllerByID("reg.x"), &b) << "a later controller replaces the earlier one";
    // Null does not act as a removal: the entry for b stays until delBaseViewController() is
    // called.
    registry()->addBaseViewControllerControllerID(nullptr, "reg.x");
    EXPECT_EQ(registry()->getControllerByID("reg.x"), &b) << "a null controller stores nothing";
    registry()->delBaseViewController("reg.x");
    EXPECT_EQ(registry()->getControllerByID("reg.x"), nullptr);
    registry()->delBaseViewController("reg.never"); // removing an unknown identifier is harmless
    EXPECT_EQ(registry()->getControllerByID("reg.never"), nullptr);
}

TEST(CommandRegistry, ControllersRegisterThemselvesAndLeaveWhenReleased)
{
    {
        RecordingController named("life.controller");
        RecordingViewController screen("life.screen");
        // Braces are needed here: with round brackets around QString() the line would declare a
        // function instead of a controller.
        RecordingController unnamed{QString()};
        EXPECT_EQ(registry()->getControllerByID("life.controller"), &named);
        EXPECT_EQ(registry()->getControllerByID("life.screen"), &screen);
        EXPECT_EQ(registry()->getControllerByID(""), nullptr) << "an empty identifier registers nothing";
        EXPECT_EQ(named.controllerID(), "life.controller");
    }
    // The block above has ended and destroyed the controllers, so a leftover entry would be a
    // dangling pointer. The lookups use the identifiers alone.
    EXPECT_EQ(registry()->getControllerByID("life.controller"), nullptr);
    EXPECT_EQ(registry()->getControllerByID("life.screen"), nullptr);
}

// The second controller takes over the identifier while the first still lives. When the first
// goes, removal by identifier alone would drop the second, so the entry may go only if it still
// points to the controller being released.
TEST(CommandRegistry, ReleasingAReplacedControllerKeepsItsSuccessor)
{
    auto first = std::make_unique<RecordingController>("shared.id");
    RecordingController second("shared.id");
    ASSERT_EQ(registry()->getControllerByID("shared.id"), &second);
    first.reset();
    EXPECT_EQ(registry()->getControllerByID("shared.id"), &second)
        << "the earlier controller must not take its successor's entry with it";
}

// Each recorder is the target of one row, which is why its count and its answer are both 1. The
// sender records too, so a command that wrongly came back to it would change the total.
TEST(CommandRouting, SendCommandAnswersWhatTheTargetAnswers)
{
    RecordingController sender("route.sender");
    RecordingController controller("route.controller");
    RecordingViewController screen("route.screen");
    // Registered but without a handler of its own, it gives the same null answer as an identifier
    // nobody has.
    BaseController silent("route.silent"); // handles no commands

    // The two recorders are unrelated template instances, so each needs its own pointer. A row
    // with both null expects that no recorder receives anything.
    struct Case {
        const char* target;
        Recorder<BaseController>* controllerTarget;
        Recorder<BaseViewController>* screenTarget;
        bool answered;
    } cases[] = {
        {"route.controller", &controller, nullptr, true},
        {"route.screen", nullptr, &screen, true},
        {"route.silent", nullptr, nullptr, false},
        {"route.nobody", nullptr, nullptr, false},
        {"", nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const size_t before = sender.received.size() + controller.received.size() + screen.received.size();
        auto cmd = command(c.target, "ping");
        const auto answer = sender.sendCommand(cmd);
        EXPECT_EQ(bool(answer), c.answered);
        if (c.controllerTarget) {
            ASSERT_EQ(controller.received.size(), 1u);
            EXPECT_EQ(controller.received.back(), cmd) << "the record itself reaches the target";
            EXPECT_EQ(answer->result(), 1);
        } else if (c.screenTarget) {
            ASSERT_EQ(screen.received.size(), 1u);
            EXPECT_EQ(answer->result(), 1);
        } else {
            EXPECT_EQ(sender.received.size() + controller.received.size() + screen.received.size(), before)
                << "nothing is sent";
        }
    }
    // The answer is 2 because the loop already sent this controller one command.
    EXPECT_EQ(screen.sendCommand(command("route.controller", "ping"))->result(), 2) << "screens send commands too";
    EXPECT_EQ(sender.sendCommand(nullptr), nullptr);
}

// The banner controller driven through the registry, as another controller would drive it.
struct BannerCommands : ::testing::Test {
    // Animations now advance only when a test moves the clock, so the half-way checks do not
    // depend on the speed of the machine.
    void SetUp() override { fnd::Clock::setManual(true); }
    // Far longer than the 0.7 s resize, so an animation left running by one test has ended before
    // the next reads the list of names.
    void TearDown() override { fnd::Clock::advance(100); }
};

TEST_F(BannerCommands, LoadAndAdjustByCommandOthersOnlyStored)
{
    // Declared before the banner controller so that it is destroyed after it. The width of 360
    // leaves 40 spare points, which puts the centred banner at x 20.
    ui::View host(QRectF(0, 0, 360, 480));
    SystemAdwhirlDelegate banner("cmd.banner");
    banner.setSuperView(&host);
    banner.setIsAtBottom(true);
    BaseController driver("cmd.driver");

    auto other = std::make_shared<AdwhirlCommandBean>("cmd.banner", "showFullScreen");
    // A null answer alone would also fit a command that found no target; the stored record checked
    // next proves that it arrived.
    EXPECT_EQ(driver.sendCommand(other), nullptr);
    EXPECT_EQ(banner.cmd(), other) << "an unknown command is kept as the last one";
    EXPECT_EQ(banner.adView(), nullptr) << "and does nothing else";

    auto adjustFirst = std::make_shared<AdwhirlCommandBean>("cmd.banner", "adjustAdSize");
    EXPECT_EQ(driver.sendCommand(adjustFirst), nullptr);
    EXPECT_EQ(banner.cmd(), adjustFirst);
    EXPECT_EQ(banner.adView(), nullptr) << "adjusting before a banner exists changes nothing";

    auto load = std::make_shared<AdwhirlCommandBean>("cmd.banner", "loadAdwhirlView");
    EXPECT_EQ(driver.sendCommand(load), nullptr) << "the banner controller answers no object";
    ASSERT_NE(banner.adView(), nullptr);
    EXPECT_EQ(banner.adView()->superview(), &host);
    // Loading sets only the edge: y is 480 - 50 = 430 and x is still 0. Centring is a step of its
    // own.
    EXPECT_EQ(banner.adView()->frame(), QRectF(0, 430, 320, 50));
    EXPECT_TRUE(banner.adView()->hasFlexibleHorizontalMargins());

    EXPECT_EQ(driver.sendCommand(std::make_shared<AdwhirlCommandBean>("cmd.banner", "adjustAdSize")), nullptr);
    EXPECT_EQ(ui::runningAnimationNames(), QStringList{"AdResize"}) << "the re-centring runs under its name";
    // Half the duration must leave x strictly between 0 and 20, which shows a gradual move and not
    // a jump at either end.
    fnd::Clock::advance(SystemAdwhirlDelegate::kAdResizeDuration / 2);
    EXPECT_GT(banner.adView()->geometry().x(), 0);
    EXPECT_LT(banner.adView()->geometry().x(), 20);
    EXPECT_EQ(ui::runningAnimationNames(), QStringList{"AdResize"});
    // The extra 0.01 s carries the clock past the end even if the two halves add up to slightly
    // less than the duration in floating point.
    fnd::Clock::advance(SystemAdwhirlDelegate::kAdResizeDuration / 2 + 0.01);
    EXPECT_EQ(banner.adView()->frame(), QRectF(20, 430, 320, 50));
    EXPECT_TRUE(ui::runningAnimationNames().isEmpty()) << "and is over after 0.7 s";

    // Called directly, because a null record names no target through which sendCommand() could
    // route it.
    banner.handleCommand(nullptr);
    EXPECT_EQ(banner.cmd(), nullptr) << "a missing record is stored as such and ignored";
}

TEST_F(BannerCommands, WithoutHostViewNothingHappens)
{
    SystemAdwhirlDelegate banner;
    banner.setIsAtBottom(true);
    banner.loadAdwhirlView();
    banner.adjustAdSize();
    EXPECT_EQ(banner.adView(), nullptr);
    // Held by pointer so that the host view can be destroyed while the controller lives on. The
    // controller has to notice this by itself, since nothing resets its super view.
    auto host = std::make_unique<ui::View>(QRectF(0, 0, 320, 480));
    banner.setSuperView(host.get());
    host.reset();
    banner.loadAdwhirlView();
    EXPECT_EQ(banner.adView(), nullptr) << "a host view that is gone counts as none";
}

TEST_F(BannerCommands, ASecondLoadReplacesTheBanner)
{
    ui::View host(QRectF(0, 0, 320, 480));
    SystemAdwhirlDelegate banner;
    banner.setSuperView(&host);
    banner.loadAdwhirlView();
    // Tracks the old banner without owning it. The ASSERT below makes sure it still exists before
    // its delegate and superview are read.
    QPointer<clients::AdMediationView> first = banner.adView();
    banner.loadAdwhirlView();
    ASSERT_TRUE(first);
    EXPECT_NE(banner.adView(), first.data());
    EXPECT_EQ(first->delegate(), nullptr) << "the replaced banner no longer reports to the controller";
    EXPECT_NE(first->superview(), &host);
    int banners = 0;
    // Counts only banners that are direct children of the host, so the old one would be found if
    // the second load had left it in place.
    for (QWidget* w : host.subviews())
        banners += qobject_cast<clients::AdMediationView*>(w) && w->parentWidget() == &host ? 1 : 0;
    EXPECT_EQ(banners, 1);
}
