// The road over every service: all of them enabled on the real share screen, one share run from the
// preview posting the panorama to each service's fake in the list's order, one of them refusing it,
// and the preview's Error alert naming just that one.
#include "ControlsTestSupport.h"
#include "RoadShareFixture.h"
#include "SharedContainerTableViewController.h"
#include "SharedItemPreviewCell.h"
#include "foundation/Bundle.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/TextView.h"
#include "ui_PreviewViewController.h"

#include <QPlainTextEdit>

namespace {

using roadshare::RoadShare;

// The preview's Save, then its share button: the share screen over the preview, laid out.
SharedContainerTableViewController* openShareScreen(RoadShare& road)
{
    const Ui::PreviewViewController& u = *road.preview->outlets();
    ctest::click(u.m_topBarRightButton);
    road.settle(0.7);
    ctest::click(u.m_exportSelSNSButton);
    road.afterTransition();
    auto* screenNav = qobject_cast<ui::NavigationController*>(road.nav->presentedViewController());
    auto* screen =
        screenNav ? qobject_cast<SharedContainerTableViewController*>(screenNav->topViewController()) : nullptr;
    if (screen)
        screen->tableView()->layoutIfNeeded();
    return screen;
}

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

    // Save opens the export panel; its share button the share screen, with every service on it.
    SharedContainerTableViewController* screen = openShareScreen(*this);
    ASSERT_TRUE(screen);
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

// The four services that can follow the maker's account, on the real share screen with its mention
// switch as it opens (on): each one's fake receives the typed message with "@" and that service's
// own account name, and the message box keeps room for the longest of the names.
TEST_F(RoadShare, TheMicroblogsMentionTheirOwnAccountAndTheBoxKeepsRoomForTheLongest)
{
    const QList<QPair<QString, QString>> accounts = {
        {"PLVTwitter", "BremixTw"}, {"PLVSinaWeibo", "BremixJornwerk"}, {"PLVQQ", "BremixQQ"}, {"PLV163", "Bremix163"}};
    for (const auto& [className, account] : accounts) {
        point(className, {{"FollowingUserName", account}});
        for (const roadshare::Service& s : services)
            if (s.className == className)
                s.logIn();
        PLVSharerRegistry::classNamed(className)->setCanShare(true);
    }
    showPreview(panorama(800, 200));
    SharedContainerTableViewController* screen = openShareScreen(*this);
    ASSERT_TRUE(screen);
    auto* box = static_cast<SharedItemPreviewCell*>(screen->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->nMaxWordsAllow(), 140 - int(QStringLiteral("BremixJornwerk").size()));
    ctest::click(box->textView()->editor()->viewport(), QPointF(20, 20));
    ASSERT_TRUE(box->textView()->isFirstResponder());
    QTest::keyClicks(box->textView()->editor(), "Ridge at dusk");

    ctest::click(screen->titleView()->rightButton());
    ASSERT_TRUE(preview->shareService());
    ASSERT_TRUE(waitRunning([&] { return !preview->shareService(); }));
    settle(1);
    expectNoFaults();

    const auto posted = [&](const QString& className) -> QStringList {
        if (className == "PLVTwitter")
            return twitter.statuses();
        if (className == "PLVSinaWeibo")
            return sina.statuses();
        if (className == "PLVQQ")
            return tencent.statuses();
        return netease.statuses();
    };
    for (const auto& [className, account] : accounts) {
        SCOPED_TRACE(className.toStdString());
        const QStringList statuses = posted(className);
        ASSERT_EQ(statuses.size(), 1);
        EXPECT_TRUE(statuses[0].contains("Ridge at dusk @" + account)) << statuses[0].toStdString();
        EXPECT_FALSE(statuses[0].contains("@ ")) << statuses[0].toStdString();
    }
    expectNoRefusals(twitter.refusals() + imageHost.refusals() + sina.refusals() + tencent.refusals()
                     + netease.refusals());
}

} // namespace
