// The SNS-settings screen opened from home and the page of one service.
#include "AppDelegate.h"
#include "ControlsTestSupport.h"
#include "RVSettingViewController.h"
#include "SharedConfigureTableViewController.h"
#include "ShareTestSupport.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Switch.h"

using namespace sharetest;

namespace {

// Drives the settings screen presented over home and the service page pushed from it, then checks
// the cells, the registry and the script. A test prepares its logins, calls open(), which keeps
// the navigation controller in nav, and reaches rows and pages through helpers that go by nav.
// openPage() and back() belong together: back() needs a service page on top. The helpers wait out
// transitions before they return, so a test can read the screen at once. TearDown() closes a
// screen that is still open before the base fixture goes down.
struct SettingsScreens : ShareFixture {
    QPointer<ui::NavigationController> nav;
    // Takes the bottom of the stack, not its top, so it still finds the settings screen while a
    // service page covers it. Null when nav is gone or the stack is empty.
    RVSettingViewController* settings() const
    {
        return nav ? qobject_cast<RVSettingViewController*>(nav->viewControllers().value(0)) : nullptr;
    }
    void open()
    {
        RVSettingViewController::presentFrom(home);
        nav = qobject_cast<ui::NavigationController*>(home->presentedViewController());
        ASSERT_TRUE(nav);
        afterTransition();
        settle(0.5); // the table's scroll to its first row
        settings()->tableView()->layoutIfNeeded();
    }
    void closeScreen()
    {
        settings()->titleView()->leftButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
        afterTransition();
        settle(0.1);
    }
    // Scrolls first because the table hands out cells just for rows in view. The scroll offset
    // therefore moves as a side effect, which the scroll position test below depends on.
    ui::TableViewCell* row(int i)
    {
        ui::TableView* t = settings()->tableView();
        t->scrollToRowAtIndexPath({0, i}, ui::TableViewScrollPosition::Middle);
        t->layoutIfNeeded();
        return t->cellForRowAtIndexPath({0, i});
    }
    // A row's index is the class's position in sharerClassNames(); an unknown name gives -1.
    int rowOf(const QString& className) { return int(SharersContainerService::sharerClassNames().indexOf(className)); }
    // Null when the row has no cell or the click did not bring a service page to the top. The page
    // is laid out before it is returned, so cellText() and tap() find its cells.
    SharedConfigureTableViewController* openPage(const QString& className)
    {
        ui::TableViewCell* c = row(rowOf(className));
        if (!c)
            return nullptr;
        ctest::click(c, QPointF(60, 22));
        afterTransition();
        auto* page = qobject_cast<SharedConfigureTableViewController*>(nav->topViewController());
        if (page)
            page->tableView()->layoutIfNeeded();
        return page;
    }
    void back()
    {
        auto* page = qobject_cast<SharedConfigureTableViewController*>(nav->topViewController());
        ASSERT_TRUE(page);
        page->titleView()->leftButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
        afterTransition();
        settle(0.1);
    }
    static QString cellText(SharedConfigureTableViewController* page, int section)
    {
        ui::TableViewCell* c = page->tableView()->cellForRowAtIndexPath({section, 0});
        return c ? c->textLabel()->text() : QString("<none>");
    }
    static void tap(SharedConfigureTableViewController* page, int section)
    {
        ctest::click(page->tableView()->cellForRowAtIndexPath({section, 0}), QPointF(60, 22));
    }
    void TearDown() override
    {
        // nav is null when the test never called open() or the controller has already been
        // destroyed.
        if (nav)
            closeScreen();
        ShareFixture::TearDown();
    }
};

} // namespace

// The detail text has three cases: a known user name is shown itself, a login without a known name
// reads "Logged", and a logged-out service reads "Config".
TEST_F(SettingsScreens, TenRowsInTheFixedOrderWithTheirLoginState)
{
    logIn("PLVTwitter", "maker_fan");   // keeps a user record with a name
    logIn("PLVSinaWeibo", "");          // keeps records, but no name is known
    logIn("PLVTumblr");                 // keeps no records
    open();
    EXPECT_EQ(settings()->titleView()->title(), "Setting");
    EXPECT_EQ(settings()->titleView()->leftButtonTitle(), "Home");
    ASSERT_EQ(settings()->tableView()->numberOfRowsInSection(0), 10);
    // Holds the logged-in services alone; the other seven rows fall back to "Config" in the lookup
    // below.
    const QHash<QString, QString> detail = {
        {"PLVTwitter", "maker_fan"}, {"PLVSinaWeibo", "Logged"}, {"PLVTumblr", "Logged"}};
    for (int i = 0; i < 10; ++i) {
        const QString name = SharersContainerService::sharerClassNames()[i];
        SCOPED_TRACE(name.toStdString());
        ui::TableViewCell* c = row(i);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->textLabel()->text(), titleOf(name));
        EXPECT_EQ(c->detailTextLabel()->text(), detail.value(name, "Config"));
        EXPECT_FALSE(c->imageView()->image().isNull());
        EXPECT_EQ(c->accessoryType(), ui::TableViewCellAccessoryType::DisclosureIndicator);
    }
    EXPECT_EQ(settings()->tableView()->rectForHeaderInSection(0).height(), 50);
    // Calls the screen's header callback directly, so the label that comes back is the test's own
    // to delete.
    auto* header = qobject_cast<ui::Label*>(settings()->tableViewViewForHeaderInSection(settings()->tableView(), 0));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->text(), "    SNS Setting");
    delete header;
    settings()->tableView()->scrollToRowAtIndexPath({0, 0}, ui::TableViewScrollPosition::Top);
    testsupport::saveArtifact(win->grab().toImage(), "sns_settings");
}

// Every row shows its title and its login state whole, drawn smaller where the two would not fit
// side by side at full size.
TEST_F(SettingsScreens, RowsShowTheirTitleAndLoginStateWhole)
{
    // Two rows get a 13-character name, five get "Logged" and the remaining three keep "Config",
    // so long and short details meet titles of different lengths.
    logIn("PLVTwitter", "Jorn Velkmann");
    logIn("PLVSinaWeibo", "Jorn Velkmann");
    for (const char* name : {"PLVTumblr", "PLVQZone", "PLVRenren", "PLVQQ", "PLV163"})
        logIn(name);
    open();
    for (int i = 0; i < 10; ++i) {
        const QString name = SharersContainerService::sharerClassNames()[i];
        SCOPED_TRACE(name.toStdString());
        ui::TableViewCell* c = row(i);
        ASSERT_TRUE(c);
        for (ui::Label* l : {c->textLabel(), c->detailTextLabel()})
            EXPECT_EQ(l->visibleLines(), QStringList{l->text()});
        EXPECT_LE(c->textLabel()->frame().right() + 10, c->detailTextLabel()->frame().left()) << "apart";
    }
    settings()->tableView()->scrollToRowAtIndexPath({0, 0}, ui::TableViewScrollPosition::Top);
    testsupport::saveArtifact(win->grab().toImage(), "sns_settings_logged");
}

// Login adds the follow section and logout removes it while the page stays open, so the section
// count goes 1, 2, 1.
TEST_F(SettingsScreens, LoginAndLogoutThroughAServicePageAndItsFollowSwitch)
{
    open();
    SharedConfigureTableViewController* page = openPage("PLVSinaWeibo");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->titleView()->title(), "Sina Weibo");
    EXPECT_EQ(page->titleView()->leftButtonTitle(), "Back");
    EXPECT_EQ(page->tableView()->numberOfSections(), 1);
    EXPECT_EQ(cellText(page, 0), "Login");

    tap(page, 0); // the scripted service logs in at once as "bob"
    // The tap changes the sections; the table is laid out again before its cells are read.
    page->tableView()->layoutIfNeeded();
    ASSERT_TRUE(PLVActivityIndicator::existingIndicator());
    EXPECT_EQ(PLVActivityIndicator::existingIndicator()->subMessageLabel()->text(), "Logged!");
    EXPECT_TRUE(PLVSharerRegistry::classNamed("PLVSinaWeibo")->canShare());
    ASSERT_EQ(page->tableView()->numberOfSections(), 2) << "a logged-in service that can follow";
    EXPECT_EQ(cellText(page, 0), "Logout");
    EXPECT_EQ(cellText(page, 1), "Bremix");
    ui::Switch* follow = page->followSwitch();
    ASSERT_TRUE(follow);
    EXPECT_FALSE(follow->isOn());
    ctest::click(follow);
    EXPECT_EQ(Script::current().follows, 1);
    EXPECT_TRUE(PLVSharerRegistry::classNamed("PLVSinaWeibo")->isFollow());
    ctest::click(follow);
    EXPECT_EQ(Script::current().unfollows, 1);
    EXPECT_FALSE(PLVSharerRegistry::classNamed("PLVSinaWeibo")->isFollow());
    settle(1);
    testsupport::saveArtifact(win->grab().toImage(), "sns_service_page");

    tap(page, 0); // Logout
    page->tableView()->layoutIfNeeded();
    EXPECT_EQ(PLVActivityIndicator::existingIndicator()->subMessageLabel()->text(), "Logout!");
    EXPECT_EQ(page->tableView()->numberOfSections(), 1);
    EXPECT_EQ(cellText(page, 0), "Login");
    EXPECT_EQ(page->followSwitch(), nullptr);
    // The stored share switch is separate from the login: it stays on here, and the share screen
    // still shows such a service as "Config".
    EXPECT_TRUE(PLVSharerRegistry::classNamed("PLVSinaWeibo")->canShare()) << "logout leaves the switch";
    back();
    EXPECT_EQ(row(rowOf("PLVSinaWeibo"))->detailTextLabel()->text(), "Config");
}

TEST_F(SettingsScreens, ServicesThatCannotFollowNeverGetAFollowRow)
{
    open();
    for (const QString& name : SharersContainerService::sharerClassNames()) {
        SCOPED_TRACE(name.toStdString());
        SharedConfigureTableViewController* page = openPage(name);
        ASSERT_TRUE(page);
        tap(page, 0);
        const bool follows = QStringList{"PLVTwitter", "PLVSinaWeibo", "PLVQQ", "PLV163"}.contains(name);
        EXPECT_EQ(page->tableView()->numberOfSections(), follows ? 2 : 1);
        settle(1); // the "Logged!" overlay has gone
        back();
        // Compares against "Config" alone, because the text after a login depends on whether the
        // service has a user name to show.
        EXPECT_NE(row(rowOf(name))->detailTextLabel()->text(), "Config") << "the row shows the login";
    }
}

TEST_F(SettingsScreens, ComingBackFromAPageKeepsTheScrollPositionReopeningStartsAtTheTop)
{
    open();
    ui::TableView* t = settings()->tableView();
    ASSERT_TRUE(openPage("PLV163")); // the last row: the table scrolled to reach it
    back();
    // The section header lies above row 0, so the resting offset is this row's y and not zero.
    const double top = t->rectForRowAtIndexPath({0, 0}).y(); // the first row at the top
    const double kept = t->contentOffset().y();
    EXPECT_GT(kept, top);
    closeScreen();
    open();
    // Fetches the table anew, since t belonged to the screen that was closed.
    EXPECT_EQ(settings()->tableView()->contentOffset().y(), top);
}

TEST_F(SettingsScreens, HomesSettingsButtonOpensTheScreen)
{
    // The opener is static and outlives a test. Clearing it first means the button can work only
    // through what the launch installs; clearing it at the end keeps it from later tests.
    HomeViewController::setSettingsOpener({});
    AppDelegate app;
    AppDelegate::LaunchChecks saved = AppDelegate::launchChecks();
    // The checks are shared static state: emptied for this launch, then put back from the copy.
    AppDelegate::launchChecks() = {};
    app.applicationDidFinishLaunchingWithOptions({});
    AppDelegate::launchChecks() = saved;
    HomeViewController* h = app.viewController();
    // This home belongs to the app delegate, not to the fixture. nav stays null, so TearDown()
    // closes nothing and the test dismisses the screen itself.
    ctest::click(h->m_settingButton);
    afterTransition();
    auto* presented = qobject_cast<ui::NavigationController*>(h->presentedViewController());
    ASSERT_TRUE(presented);
    EXPECT_TRUE(qobject_cast<RVSettingViewController*>(presented->topViewController()));
    h->dismissModalViewControllerAnimated(false);
    settle(0.1);
    HomeViewController::setSettingsOpener({});
}
