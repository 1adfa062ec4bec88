/*
 * Launches the application inside the test process and checks its start-up order, home screen and
 * about screen. The fixture swaps the launch checks and the URL opener for recorders, launches the
 * delegate under a manual clock, and puts the hooks back afterwards. The tests click the real
 * buttons, move the clock where a transition has to pass, and compare the screens and the recorded
 * calls with what is expected. The application object, the defaults and the static hooks outlive a
 * single test, so whatever a test changes there has to be undone before the next one.
 */
#include "AppDelegate.h"
#include "AppSettings.h"
#include "HomeViewController.h"
#include "RVPubSettingVersionsController.h"
#include "TestSupport.h"
#include "foundation/Bundle.h"
#include "foundation/Clock.h"
#include "foundation/Defaults.h"
#include "getUIImageByName.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "ui/TableViewCell.h"
#include "ui/Window.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace ui;

namespace {
// The recorders capture this fixture, so they must not stay installed after it is destroyed;
// TearDown puts the saved ones back. One line is added to trace per launch check, in the order the
// checks run, and opened collects the addresses the application asks to open.
struct Launched : ::testing::Test {
    std::vector<QString> trace;
    AppDelegate::LaunchChecks saved;
    std::vector<QUrl> opened;
    Application::UrlOpener savedOpener;

    void SetUp() override
    {
        fnd::Clock::setManual(true);
        // This copy must be taken before the hooks are replaced, because c below is a reference to
        // the live set.
        saved = AppDelegate::launchChecks();
        auto& c = AppDelegate::launchChecks();
        c.analytics = [this](const QString& key) {
            // The window count is taken at the moment of the call, which is what lets a test prove
            // that this check ran before any window existed.
            trace.push_back(QString("analytics windows=%1 keylen=%2").arg(Application::shared()->windows().size()).arg(key.size()));
        };
        c.rateCheck = [this](const QString& id) {
            auto* win = Application::shared()->keyWindow();
            // The flag becomes 1 only when there is a key window that already has a subview; a
            // missing window gives 0 instead of a crash.
            trace.push_back(QString("rate id=%1 homeInWindow=%2").arg(id).arg(win && !win->subviews().isEmpty()));
        };
        c.updateCheck = [this](const QString& url, ViewController* presenter) {
            // A null address is written as "none", which keeps it apart from an empty one.
            trace.push_back(QString("update url=%1 presenter=%2").arg(url.isNull() ? "none" : url, presenter->metaObject()->className()));
        };
        // Returning true reports the address as opened, so no browser starts during the tests. The
        // previous opener comes back as the result and is kept for TearDown.
        savedOpener = Application::shared()->setURLOpener([this](const QUrl& u) {
            opened.push_back(u);
            return true;
        });
        // A failure here skips the test body, but TearDown still runs and restores the hooks.
        ASSERT_TRUE(ApplicationLaunch([] { return std::make_unique<AppDelegate>(); }));
    }
    void TearDown() override
    {
        AppDelegate::launchChecks() = saved;
        Application::shared()->setURLOpener(savedOpener);
        // Two seconds of manual time let pending timed work run while the delegate still exists.
        // Only then is the delegate dropped, and the objects waiting in deleteLater are deleted by
        // hand, since no event loop runs here to do it.
        fnd::Clock::advance(2);
        Application::shared()->setDelegate(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    AppDelegate* app() { return static_cast<AppDelegate*>(Application::shared()->delegate()); }
    HomeViewController* home() { return app()->viewController(); }
    // Sends a real press and release to the middle of the button, so the click takes the same path
    // through event handling as a user's.
    void click(Button* b)
    {
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    }
};
} // namespace

TEST_F(Launched, StartUpRunsInOrderAndHomeIsTheWindowsFirstSubview)
{
    // The size is asserted first because the lines below index into trace.
    ASSERT_EQ(trace.size(), 3u);
    EXPECT_EQ(trace[0], "analytics windows=0 keylen=20") << "the analytics session starts before the window exists";
    EXPECT_EQ(trace[1], "rate id=436912380 homeInWindow=1");
    EXPECT_EQ(trace[2], "update url=none presenter=HomeViewController");
    Window* win = app()->window();
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(Application::shared()->keyWindow(), win);
    EXPECT_TRUE(win->isVisible());
    EXPECT_EQ(win->frame().size(), QSizeF(320, 480));
    ASSERT_FALSE(win->subviews().isEmpty());
    auto* first = qobject_cast<View*>(win->subviews().first());
    EXPECT_EQ(first, home()->view());
    // Events the home view does not handle must pass on to its controller.
    EXPECT_EQ(first->nextResponder(), home());
}

TEST_F(Launched, HomeShowsItsArtworkAndTitles)
{
    // Cache keys match only for copies sharing the same pixel data. Two separate loads of one
    // picture would differ, so this also relies on getUIImageByName handing out a shared image.
    auto key = [](const fnd::Image& image) { return image.bitmap().cacheKey(); };
    EXPECT_EQ(key(home()->m_bgImageView->image()), key(getUIImageByName("kj_bk")));
    EXPECT_EQ(key(home()->m_logoImageView->image()), key(getUIImageByName("mz_ic")));
    // A row names the normal picture; the highlighted one has the same name with a 1 added, so
    // "tolv_btn" goes with "tolv_btn1".
    struct Row { Button* b; const char* background; const char* title; };
    const Row rows[] = {{home()->m_beginButton, "tolv_btn", "      Start"},
                        {home()->m_jornButton, "bx_btn", "        Bremix Jorn"},
                        {home()->m_velkButton, "velk_btn", "        Bremix Velk"},
                        {home()->m_moreButton, "gd_btn", "      More"},
                        {home()->m_infoButton, "bbh_btn", ""},
                        {home()->m_settingButton, "sz_btn", ""}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.background);
        const QString name = QString::fromLatin1(r.background);
        const fnd::Image normal = getUIImageByName(name), highlighted = getUIImageByName(name + '1');
        ASSERT_FALSE(normal.isNull());
        ASSERT_FALSE(highlighted.isNull());
        ASSERT_NE(key(normal), key(highlighted)) << "two pictures, so a fallback to the normal one shows";
        EXPECT_EQ(key(r.b->backgroundImageForState(ControlState::Normal)), key(normal));
        EXPECT_EQ(key(r.b->backgroundImageForState(ControlState::Highlighted)), key(highlighted));
        EXPECT_EQ(r.b->titleForState(ControlState::Normal), fnd::localized(r.title).isEmpty() ? QString() : fnd::localized(r.title));
    }
    const QImage shot = app()->window()->grab().toImage();
    testsupport::saveArtifact(shot, "home");
    // The artwork is drawn: the Start button's face differs from the plain background next to it.
    const QPointF startCentre = home()->m_beginButton->frame().center();
    // Both samples lie at the same height, so a background that changes only from top to bottom
    // could not make them differ.
    EXPECT_NE(shot.pixelColor(startCentre.toPoint()), shot.pixelColor(5, int(startCentre.y())));
}

TEST_F(Launched, StoreButtonsOpenTheProductPages)
{
    // The click order decides the index: opened[0] belongs to m_jornButton and opened[1] to
    // m_velkButton.
    click(home()->m_jornButton);
    click(home()->m_velkButton);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].path(), "/WebObjects/MZStore.woa/wa/viewSoftware");
    EXPECT_EQ(opened[0].query(), "id=421715297&mt=8");
    EXPECT_EQ(opened[1].query(), "id=429018562&mt=8");
    EXPECT_EQ(opened[0].host(), "apps.store.example");
}

TEST_F(Launched, StartPresentsTheCaptureScreenInANavigationControllerWithoutBar)
{
    click(home()->m_beginButton);
    fnd::Clock::advance(1);
    auto* nav = qobject_cast<NavigationController*>(home()->presentedViewController());
    ASSERT_NE(nav, nullptr);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    ASSERT_EQ(nav->viewControllers().size(), 1);
    // Comparing the class name spares this test the header of the capture screen.
    EXPECT_STREQ(nav->topViewController()->metaObject()->className(), "RVCaptureViewController");
}

TEST_F(Launched, MoreAndSettingsUseTheirRegisteredScreens)
{
    int more = 0, settings = 0;
    // The comparison adds 1 only when the opener receives this very home controller; a call with
    // another one adds 0 and leaves the count short.
    HomeViewController::setMoreAppsOpener([&](HomeViewController* h) { more += h == home(); });
    HomeViewController::setSettingsOpener([&](HomeViewController* h) { settings += h == home(); });
    click(home()->m_moreButton);
    click(home()->m_settingButton);
    // The openers are static and hold references to the local counters, so they are cleared before
    // the test can return.
    HomeViewController::setMoreAppsOpener({});
    HomeViewController::setSettingsOpener({});
    EXPECT_EQ(more, 1);
    EXPECT_EQ(settings, 1);
}

TEST_F(Launched, AboutShowsOneVersionRowAndGoesBackHome)
{
    click(home()->m_infoButton);
    auto* about = qobject_cast<RVPubSettingVersionsController*>(home()->presentedViewController());
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->modalTransitionStyle(), ModalTransitionStyle::FlipHorizontal);
    // The presented controller and its transition style can be read right after the click; the
    // clock moves on before the table's contents are examined.
    fnd::Clock::advance(1);
    EXPECT_EQ(about->m_tableView->numberOfSections(), 1);
    EXPECT_EQ(about->m_tableView->numberOfRowsInSection(0), 1);
    TableViewCell* cell = about->m_tableView->cellForRowAtIndexPath({0, 0});
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->reuseIdentifier(), "Cell");
    EXPECT_EQ(cell->style(), TableViewCellStyle::Value1);
    EXPECT_EQ(cell->textLabel()->text(), fnd::localized("app_version_str"));
    EXPECT_EQ(cell->detailTextLabel()->text(), fnd::Bundle::mainBundle().infoValue("CFBundleVersion").toString());
    // Without this check, a missing version would pass the comparison above as two empty texts.
    EXPECT_FALSE(cell->detailTextLabel()->text().isEmpty());
    EXPECT_EQ(cell->selectionStyle(), TableViewCellSelectionStyle::None);
    EXPECT_EQ(about->appNameLabel->text(), fnd::localized("app_name"));
    EXPECT_EQ(about->titleView()->title(), fnd::localized("app_version"));
    EXPECT_EQ(about->titleView()->leftButtonTitle(), fnd::localized("Home"));
    testsupport::saveArtifact(app()->window()->grab().toImage(), "about");

    // The maker's link, pressed as the user would: its title is the site's host, and the press
    // opens the address of the setting.
    auto* link = about->view()->findChild<Button*>("httpButton");
    ASSERT_NE(link, nullptr);
    const QUrl site(AppSettings::value(AppSettings::kMakerWebSite));
    EXPECT_EQ(site, QUrl("https://www.panorama-app.example/"));
    EXPECT_EQ(link->titleForState(ControlState::Normal), site.host());
    click(link);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], site);
    // The setting changes while the screen is already up, so the second click passes only if the
    // address is read at the press and not when the screen is built.
    fnd::Defaults::standard().setValue(AppSettings::kMakerWebSite, "https://maker.test/about");
    click(link);
    // Removed before the assertion below, so that a failure there does not leave the test address
    // for later tests.
    fnd::Defaults::standard().remove(AppSettings::kMakerWebSite);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], QUrl("https://maker.test/about")) << "the address is a setting";

    click(about->titleView()->leftButton());
    fnd::Clock::advance(1);
    EXPECT_EQ(home()->presentedViewController(), nullptr);
}

// Calls the home controller's answers directly, without opening the More screen. The style methods
// work on a control owned by the caller, so plain local ones are enough.
TEST_F(Launched, MoreAppsDataSourceAnswers)
{
    HomeViewController* h = home();
    for (auto img : {h->mainBGImage(), h->topbarImage(), h->closeButtonImage(), h->cellImage1(), h->cellImage2(),
                     h->getButtonImage()})
        EXPECT_FALSE(img.isNull());
    EXPECT_EQ(h->topbarImage().size(), QSizeF(320, 44));
    Button back;
    EXPECT_TRUE(h->setBackButtonStyle(&back));
    EXPECT_EQ(back.frame(), QRectF(10, 3, 62, 37));
    EXPECT_EQ(back.titleColorForState(ControlState::Normal), QColor(Qt::white));
    EXPECT_EQ(back.titleColorForState(ControlState::Highlighted), QColor(Qt::darkGray));
    Label title;
    EXPECT_TRUE(h->setTitleLabelStyle(&title));
    // The title is centred in the 320 wide bar: 81 + 158 / 2 = 160. The back button ends at 10 +
    // 62 = 72, which leaves 9 between the two.
    EXPECT_EQ(title.frame(), QRectF(81, 0, 158, 44));
    Label cellTitle;
    h->setCellTitleLabelStyle(&cellTitle);
    EXPECT_EQ(cellTitle.textColor(), QColor(Qt::white));
    Button free;
    h->setCellFreeButtonStyle(&free);
    EXPECT_EQ(free.titleColorForState(ControlState::Normal), QColor(Qt::white));
    EXPECT_EQ(free.titleShadowColorForState(ControlState::Normal), QColor(Qt::darkGray));
}
