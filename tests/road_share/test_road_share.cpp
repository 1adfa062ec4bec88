// The road over every service: all of them enabled on the real share screen, one share run from the
// preview posting the panorama to each service's fake in the list's order, one of them refusing it,
// and the preview's Error alert naming just that one.
#include "ControlsTestSupport.h"
#include "RoadShareFixture.h"
#include "SharedContainerTableViewController.h"
#include "foundation/Bundle.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui_PreviewViewController.h"

namespace {

using roadshare::RoadShare;

const char* const kErrorText =
    "An error occurred while sharing at (%@), if you can't deal with it, you can try to login these SNS again.";

TEST_F(RoadShare, EveryServicePostsThePanoramaInOrderAndTheOneThatFailsIsListed)
{
    const QString failing = QStringLiteral("QZone");
    for (const auto& s : services)
        if (s.title == failing)
            s.refusePost();
    enableAll();
    const fnd::Image picture = panorama(1600, 240);
    showPreview(picture);
    const Ui::PreviewViewController& u = *preview->outlets();

    // Save opens the export panel; its share button the share screen, with every service on it.
    ctest::click(u.m_topBarRightButton);
    settle(0.7);
    ctest::click(u.m_exportSelSNSButton);
    afterTransition();
    auto* screenNav = qobject_cast<ui::NavigationController*>(nav->presentedViewController());
    ASSERT_TRUE(screenNav);
    auto* screen = qobject_cast<SharedContainerTableViewController*>(screenNav->topViewController());
    ASSERT_TRUE(screen);
    screen->tableView()->layoutIfNeeded();
    QStringList enabled;
    for (const PLVSharerRef& s : SharersContainerService::getInstance()->canShareSharersArray())
        enabled << s->sharerClass().title;
    EXPECT_EQ(enabled, titles());
    testsupport::saveArtifact(win->grab().toImage(), "road_share_screen");

    // Share: the run goes to the preview, which follows it to the end.
    ctest::click(screen->titleView()->rightButton());
    ASSERT_TRUE(preview->shareService());
    EXPECT_EQ(preview->shareService()->sharersCount(), services.size());
    ASSERT_TRUE(waitRunning([&] { return !preview->shareService(); }));
    settle(1);

    EXPECT_EQ(arrivals, titles()) << "one post per service, in the list's order";
    for (const auto& s : services) {
        SCOPED_TRACE(s.title.toStdString());
        EXPECT_EQ(s.posts(), 1);
        s.checkPicture(picture.bitmap().size());
    }
    expectNoFaults();
    EXPECT_EQ(alertTexts(),
              QStringList{fnd::localized("Error") + " | " + QString(fnd::localized(kErrorText)).replace("%@", failing)});
    testsupport::saveArtifact(win->grab().toImage(), "road_share_error");
}

} // namespace
