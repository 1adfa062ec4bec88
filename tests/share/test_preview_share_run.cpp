// The preview's share run end to end: the export panel's share button, the share screen, the
// progress alert that follows each sharer, and the list of the services that failed.
#include "ControlsTestSupport.h"
#include "MWCustomProgressView.h"
#include "PreviewViewController.h"
#include "ShareTestSupport.h"
#include "SharedContainerTableViewController.h"
#include "foundation/Bundle.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui_PreviewViewController.h"

#include <QPlainTextEdit>
#include <QTest>
#include <cmath>

using namespace sharetest;

namespace {

// Plays a share from the preview to its end and checks the progress alert's title and fill, how it
// closes, and whether an error alert follows. A test scripts outcomes by class name, enables
// services, then starts the run through the real share screen or by giving the preview a detached
// service. A scripted sharer answers kSendTime after it starts, so the settle() calls decide which
// reports an assertion sees. Outcomes live in the one shared Script object and must be set before
// the run reaches their sharer.
const char* const kErrorText =
    "An error occurred while sharing at (%@), if you can't deal with it, you can try to login these SNS again.";

struct PreviewShareRun : ShareFixture {
    ui::NavigationController* nav = nullptr;
    PreviewViewController* preview = nullptr;

    void SetUp() override
    {
        // The base fixture goes first, because `home` is used below to present the navigation
        // controller.
        ShareFixture::SetUp();
        QImage img(1200, 300, QImage::Format_RGB32);
        // Red rises to the right, from 30 to 30 + 179 = 209 at x = 1199, and green rises
        // downwards, from 70 to 70 + 99 = 169, so a turned or cropped picture shows in the saved
        // screenshots.
        for (int x = 0; x < img.width(); ++x)
            for (int y = 0; y < img.height(); ++y)
                img.setPixel(x, y, qRgb(30 + x * 180 / 1200, 70 + y / 3, 120));
        nav = new ui::NavigationController(new ui::ViewController);
        nav->setNavigationBarHidden(true);
        home->presentModalViewController(nav, false);
        preview = new PreviewViewController;
        preview->setImage(fnd::Image(img));
        nav->pushViewController(preview, false);
        settle(0.5);
    }
    void TearDown() override
    {
        // Five seconds outlast three sends of one second each, so a run still going ends while the
        // preview exists. Alerts and the modal screen go next, and the base fixture, which was set
        // up first, goes last.
        settle(5);
        for (ui::AlertView* a : ui::AlertView::visibleAlerts())
            a->dismissWithClickedButtonIndex(0, false);
        if (home->presentedViewController())
            home->dismissModalViewControllerAnimated(false);
        settle(1);
        ShareFixture::TearDown();
    }
    const Ui::PreviewViewController& u() const { return *preview->outlets(); }
    // The alert's progress as the fill's share of its full width.
    double progress() const
    {
        // 0 is an empty bar and 1 a full one, so with three sharers each report adds a third.
        return u().m_alertProgressView->progressImageView()->frame().width() / MWCustomProgressView::kFillMaxWidth;
    }
    bool alertUp() const { return !u().m_alertView->isHidden(); }
    void enable(const QStringList& names)
    {
        // A service takes part only with both: a login whose switch is off is left out of the run.
        for (const QString& n : names) {
            logIn(n);
            switchOn(n);
        }
    }
    // Hands a run over the enabled services to the preview, as the share screen does.
    void handOver()
    {
        auto service = SharersContainerService::getInstance()->detachNewServiceWithItem(
            PLVItem::image(preview->image(), "Bay"), false);
        // ASSERT leaves only this helper, not the calling test. On success the preview takes
        // ownership of the service.
        ASSERT_TRUE(service);
        preview->sharedContainerTableViewControllerDidDetachedTheNewService(nullptr, std::move(service));
    }
    static QString errorMessage(const QString& list)
    {
        // The lookup comes before the names are put in, since the text with "%@" is the key of the
        // string table.
        return QString(fnd::localized(kErrorText)).replace("%@", list);
    }
};

} // namespace

TEST_F(PreviewShareRun, ThreeServicesWhereTheSecondFailsEndInAnErrorListingIt)
{
    // Facebook and Flickr are not scripted and so finish.
    Script::current().outcome["PLVTumblr"] = Outcome::Fail;
    enable({"PLVFacebook", "PLVTumblr", "PLVFlickr"});

    // Save opens the export panel; its share button opens the share screen over the preview.
    ctest::click(u().m_topBarRightButton);
    settle(0.7);
    ctest::click(u().m_exportSelSNSButton);
    EXPECT_TRUE(u().m_exportSelView->isHidden()) << "the panel goes at once";
    afterTransition();
    auto* screenNav = qobject_cast<ui::NavigationController*>(nav->presentedViewController());
    ASSERT_TRUE(screenNav);
    auto* screen = qobject_cast<SharedContainerTableViewController*>(screenNav->topViewController());
    ASSERT_TRUE(screen);
    // The layout builds the cells; previewCell() is used right after.
    screen->tableView()->layoutIfNeeded();
    EXPECT_EQ(screen->image().bitmap().size(), preview->image().bitmap().size());
    ui::TextView* box = screen->previewCell()->textView();
    ctest::click(box->editor()->viewport(), QPointF(20, 20));
    QTest::keyClicks(box->editor(), "Evening over the bay");
    settle(0.5);
    testsupport::saveArtifact(win->grab().toImage(), "preview_share_screen");

    ctest::click(screen->titleView()->rightButton());
    // No time has passed since the click, so these checks see the run's first state: Facebook
    // named, nothing filled, the popover just begun.
    ASSERT_TRUE(preview->shareService());
    EXPECT_EQ(preview->shareService()->sharersCount(), 3);
    EXPECT_EQ(preview->shareService()->sharerItem().title(), "Evening over the bay");
    EXPECT_TRUE(alertUp());
    EXPECT_EQ(progress(), 0);
    EXPECT_EQ(u().m_alertTitleLabel->text(), "Image is sharing to Facebook...");
    EXPECT_TRUE(u().m_alertContentView->layer()->animationForKey("popover"));
    afterTransition();
    settle(0.4);
    EXPECT_EQ(nav->presentedViewController(), nullptr) << "the share screen has closed";
    testsupport::saveArtifact(win->grab().toImage(), "preview_share_progress");

    // The transition and the 0.4 s wait are taken as about 0.7 s of Facebook's send, which leaves
    // 1.0 - 0.7 = 0.3 s to wait.
    settle(ScriptedSharer::kSendTime - 0.7); // Facebook reports
    EXPECT_NEAR(progress(), 1.0 / 3, 0.01);
    EXPECT_EQ(u().m_alertTitleLabel->text(), "Image is sharing to Tumblr...");
    settle(ScriptedSharer::kSendTime); // Tumblr fails
    // A failure moves the bar just as a success does. The name is collected now, but shown only
    // when the run is over.
    EXPECT_NEAR(progress(), 2.0 / 3, 0.01);
    EXPECT_EQ(preview->shareErrorInfo(), "Tumblr");
    EXPECT_EQ(u().m_alertTitleLabel->text(), "Image is sharing to Flickr...");
    testsupport::saveArtifact(win->grab().toImage(), "preview_share_progress_2of3");
    settle(ScriptedSharer::kSendTime); // Flickr finishes: the last one
    EXPECT_EQ(progress(), 1);
    // The last report starts the closing animation; the alert is hidden only after it, hence the
    // wait before the next check.
    EXPECT_TRUE(u().m_alertContentView->layer()->animationForKey("zoomOut2"));
    settle(0.5);
    EXPECT_FALSE(alertUp());
    EXPECT_EQ(alertTexts(), QStringList{fnd::localized("Error") + " | " + errorMessage("Tumblr")});
    EXPECT_EQ(preview->shareService(), nullptr);
    EXPECT_FALSE(preview->isAnimating());
}

TEST_F(PreviewShareRun, HowTheRunEnds)
{
    struct Case {
        const char* what;
        QHash<QString, Outcome> outcomes;
        bool offline;
        QString failed; // empty: no Error alert
    };
    // A missing outcome means Finish. Names are listed in run order, not in the order of the hash.
    // With FailStop at Tumblr, Facebook has already finished and stays off the list, while Flickr
    // was never reached and joins it.
    const Case cases[] = {
        {"every sharer finishes", {}, false, ""},
        {"two failures, joined by a comma", {{"PLVFacebook", Outcome::Fail}, {"PLVFlickr", Outcome::Fail}}, false,
         "Facebook,Flickr"},
        {"a cancelled sharer is no failure", {{"PLVTumblr", Outcome::Cancel}}, false, ""},
        // Offline, the first sharer fails with its stop flag: the run ends there, and the services
        // it never reached are listed with it.
        {"offline", {}, true, "Facebook,Tumblr,Flickr"},
        {"a failure with the stop flag", {{"PLVTumblr", Outcome::FailStop}}, false, "Tumblr,Flickr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Assigning the whole hash drops the outcomes of the case before, as all cases share one
        // fixture.
        Script::current().outcome = c.outcomes;
        enable({"PLVFacebook", "PLVTumblr", "PLVFlickr"});
        // Set for each case, so that the one after "offline" is online again.
        fnd::Reachability::setOverride(c.offline ? fnd::Reachability::Status::NotReachable
                                                 : fnd::Reachability::Status::Reachable);
        handOver();
        settle(0.7);
        // Together 0.7 + 3 + 0.5 = 4.2 s, enough for three sends in a row and the closing of the
        // alert. Runs that stop early are simply over sooner.
        settle(3 * ScriptedSharer::kSendTime + 0.5);
        EXPECT_FALSE(alertUp()) << "the alert never waits for Cancel";
        EXPECT_EQ(preview->shareService(), nullptr);
        EXPECT_FALSE(preview->isAnimating());
        if (c.failed.isEmpty())
            EXPECT_TRUE(alertTexts().isEmpty());
        else
            EXPECT_EQ(alertTexts(), QStringList{fnd::localized("Error") + " | " + errorMessage(c.failed)});
        // An Error alert left up would appear in alertTexts() of the next case.
        for (ui::AlertView* a : ui::AlertView::visibleAlerts())
            a->dismissWithClickedButtonIndex(0, false);
        settle(0.5);
    }
}

TEST_F(PreviewShareRun, CancelIsIgnoredDuringThePopoverAndThenClosesWithoutAList)
{
    Script::current().outcome["PLVFacebook"] = Outcome::Fail;
    enable({"PLVFacebook", "PLVTumblr"});
    handOver();
    ctest::click(u().m_alertCancelButton);
    EXPECT_TRUE(alertUp()) << "ignored while the alert pops up";
    EXPECT_FALSE(u().m_alertContentView->layer()->animationForKey("zoomOut2"));
    settle(0.7);
    // 0.7 + 0.3 = 1.0 s brings the run just past Facebook's failure. With one failure already
    // collected, the empty alert list below shows that the cancel suppressed it, not that there
    // was nothing to list.
    settle(ScriptedSharer::kSendTime - 0.7); // Facebook fails; Tumblr posts
    EXPECT_EQ(preview->shareErrorInfo(), "Facebook");
    ctest::click(u().m_alertCancelButton);
    EXPECT_TRUE(u().m_alertContentView->layer()->animationForKey("zoomOut2"));
    settle(0.5);
    EXPECT_FALSE(alertUp());
    EXPECT_TRUE(alertTexts().isEmpty()) << "no failure list after a cancel";
    EXPECT_EQ(preview->shareService(), nullptr);
    settle(5 * ScriptedSharer::kSendTime); // Tumblr's request ends: nobody hears it
    EXPECT_TRUE(alertTexts().isEmpty());
    EXPECT_FALSE(alertUp());
}

TEST_F(PreviewShareRun, ARunWithoutSharersIsIgnored)
{
    // Two forms of an empty run: no service at all, and a service with an empty sharer list.
    // Nothing settles before the checks, so the preview has to turn both down within the call.
    preview->sharedContainerTableViewControllerDidDetachedTheNewService(nullptr, nullptr);
    preview->sharedContainerTableViewControllerDidDetachedTheNewService(
        nullptr, std::make_unique<ShortcutSharerService>(QList<PLVSharerRef>{}, PLVItem(), false));
    EXPECT_FALSE(alertUp());
    EXPECT_EQ(preview->shareService(), nullptr);
    EXPECT_FALSE(preview->isAnimating());
}
