// The share screen, its cells and the keyboard bar, driven with real mouse and key events.
#include "CheckIsEmpty.h"
#include "ControlsTestSupport.h"
#include "PublicKeyboardTabBar.h"
#include "SharedConfigureTableViewController.h"
#include "SharedContainerTableViewController.h"
#include "ShareTestSupport.h"
#include "TypingCheck.h"
#include "foundation/Bundle.h"
#include "sensors/MotionController.h"
#include "foundation/NotificationCenter.h"
#include "ui/NavigationController.h"
#include "ui/Switch.h"
#include "ui_SharedContainerTableViewController.h"

#include <QPlainTextEdit>
#include <QTest>

using namespace sharetest;

namespace {

// Drives the share screen over home with mouse clicks and key events, from typing the message to
// handing over the sharing run. open() builds a new screen with a test image and makes handover
// its delegate; section 0 holds the preview cell with the message box, section 1 the service rows.
// The logins and switches a test starts from are set before open(). Handover keeps the service it
// is given, so a test can inspect the run while the screen closes. One test needs no screen and
// builds a keyboard bar by itself.
struct ShareScreen : ShareFixture {
    QPointer<SharedContainerTableViewController> screen;
    QPointer<ui::NavigationController> nav;
    // A gradient whose channels stay within 0 to 255: red runs from 40 to 239 across the width,
    // green from 90 to 139 down the height. Its 900 by 200 size is compared again after the
    // handover.
    QImage panorama = [] {
        QImage img(900, 200, QImage::Format_RGB32);
        for (int x = 0; x < img.width(); ++x)
            for (int y = 0; y < img.height(); ++y)
                img.setPixel(x, y, qRgb(40 + x * 200 / 900, 90 + y / 4, 160));
        return img;
    }();

    // Takes ownership of the service, and counts calls so that a test can tell no handover from
    // one. It must outlive the screen that points to it, which holds because TearDown() closes the
    // screen before the fixture's members are destroyed.
    struct Handover : SharedContainerTableViewControllerDelegate {
        std::unique_ptr<ShortcutSharerService> service;
        int calls = 0;
        void sharedContainerTableViewControllerDidDetachedTheNewService(
            SharedContainerTableViewController*, std::unique_ptr<ShortcutSharerService> s) override
        {
            ++calls;
            service = std::move(s);
        }
    } handover;

    void open()
    {
        screen = new SharedContainerTableViewController;
        screen->setImage(fnd::Image(panorama));
        screen->setDelegate(&handover);
        nav = new ui::NavigationController(screen);
        home->presentModalViewController(nav, true);
        afterTransition();
        table()->layoutIfNeeded();
    }
    // The screen's cells must be gone when this returns: the keyboard bar test looks for the
    // destroyed bar straight afterwards.
    void closeScreen()
    {
        screen->close();
        afterTransition();
        settle(0.1);
    }
    ui::TableView* table() { return screen->tableView(); }
    // Unlike row(), this does not scroll, so the first row must be in view when it is called.
    SharedItemPreviewCell* previewCell()
    {
        return static_cast<SharedItemPreviewCell*>(table()->cellForRowAtIndexPath({0, 0}));
    }
    // Scrolls the service row into view before asking for its cell, which can move the preview
    // cell out of view.
    SharedElementsCell* row(int i)
    {
        table()->scrollToRowAtIndexPath({1, i}, ui::TableViewScrollPosition::Middle);
        table()->layoutIfNeeded();
        return static_cast<SharedElementsCell*>(table()->cellForRowAtIndexPath({1, i}));
    }
    int rowOf(const QString& className) { return int(SharersContainerService::sharerClassNames().indexOf(className)); }
    void tapRow(int i)
    {
        SharedElementsCell* c = row(i);
        ASSERT_TRUE(c);
        ctest::click(c, QPointF(60, 22));
    }
    // Adds to what the box already holds, so a caller that wants a fresh text clears it first. An
    // empty string types nothing and just gives the box the focus.
    void typeIntoBox(const QString& text)
    {
        ui::TextView* box = previewCell()->textView();
        // Clicks only when the box lacks the focus, because a click would also move the cursor in
        // text typed earlier.
        if (!box->isFirstResponder())
            ctest::click(box->editor()->viewport(), QPointF(20, 20));
        ASSERT_TRUE(box->isFirstResponder());
        for (const QChar c : text) {
            if (c == QLatin1Char('\n'))
                QTest::keyClick(box->editor(), Qt::Key_Return);
            else if (c == QLatin1Char('\t'))
                QTest::keyClick(box->editor(), Qt::Key_Tab);
            else
                QTest::keyClicks(box->editor(), QString(c));
        }
    }
    void TearDown() override
    {
        if (screen)
            closeScreen();
        ShareFixture::TearDown();
    }
};

} // namespace

// A single character outside the four blanks makes the text non-empty, as in " a ". Carriage
// return and the no-break space count as text. The NUL case is built from a QChar because a C
// string literal would end at it.
TEST(CheckIsEmpty, OnlyNulTabLineFeedAndSpaceAreBlank)
{
    const struct {
        QString text;
        bool empty;
    } cases[] = {
        {"", true},          {" \t\n ", true},      {QString(QChar(0)) + " ", true},
        {"\r", false},       {" a ", false},        {QString(QChar(0x00A0)), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckIsEmpty(c.text), c.empty) << c.text.toStdString();
}

// The text is cut at the first "@" and replaced by the default when only blanks remain. "Sunset
// @Bremix and more" gives "Sunset ", with its trailing space kept, while "@Bremix look" leaves
// nothing before the sign and falls back.
TEST_F(ShareScreen, TheMessageIsTheTextBeforeTheFirstAtOrTheDefaultText)
{
    open();
    const QString fallback = "Have shared a picture from #Bremix#";
    EXPECT_EQ(previewCell()->communityInfo(), fallback) << "an untouched box";
    const struct {
        const char* typed;
        QString message;
    } cases[] = {
        {"   \t\n  ", fallback},
        {"@Bremix look", fallback},
        {"Sunset @Bremix and more", "Sunset "},
        {"Sunset at the bay", "Sunset at the bay"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Clears the previous case's text, since typeIntoBox() would otherwise append to it.
        previewCell()->textView()->setText(QString());
        typeIntoBox(QString::fromUtf8(c.typed));
        EXPECT_EQ(previewCell()->communityInfo(), c.message);
    }
    // Editing ends: blanks bring the placeholder back.
    previewCell()->textView()->setText(QString());
    typeIntoBox("  ");
    settle(0.5); // the bar has slid up
    ctest::click(previewCell()->keyboardBar()->hideButton(), QPointF(26, 20));
    EXPECT_FALSE(previewCell()->textView()->isFirstResponder());
    EXPECT_TRUE(previewCell()->showsPlaceholder());
    EXPECT_EQ(previewCell()->textView()->text(), "Please write something...");
    // The placeholder is the box's actual text at this point, so detailInfo() has to leave it out;
    // otherwise the prompt would pass for something the user wrote.
    EXPECT_EQ(previewCell()->detailInfo(), "");
}

// The app watches every key for the motion simulator; typed into the message box they are text.
TEST_F(ShareScreen, EveryLetterAndArrowTypedIntoTheMessageArrives)
{
    sensors::MotionSimulator::resetShared();
    sensors::MotionController::install(win);
    open();
    // Gives the box the focus before the pose is recorded, so that the typed keys are the only
    // input between the two readings.
    typeIntoBox(QString());
    const sensors::Pose before = sensors::MotionSimulator::shared().pose();
    const QString expected = testsupport::typeEveryLetterAndArrow(previewCell()->textView()->editor());
    EXPECT_EQ(previewCell()->textView()->text(), expected);
    const sensors::Pose after = sensors::MotionSimulator::shared().pose();
    // Compared exactly, without a tolerance: a key that also reached the simulator would show up
    // as a changed angle.
    EXPECT_EQ(after.heading, before.heading);
    EXPECT_EQ(after.elevation, before.elevation);
    EXPECT_EQ(after.twist, before.twist);
}

// The limit leaves room for the longest account name among the services, even one that is logged
// out and switched off. The scripted name has 14 characters against 6 for the default, so 126
// remain instead of 134, and the last 4 of the 130 typed letters are refused.
TEST_F(ShareScreen, TheBoxTakesAtMost140MinusTheLongestFollowedAccountName)
{
    Script::current().followingName["PLVQQ"] = "BremixJornwerk"; // 14, not logged in, switched off
    open();
    SharedItemPreviewCell* cell = previewCell();
    EXPECT_EQ(cell->nMaxWordsAllow(), 140 - 14);
    typeIntoBox(QString(130, QLatin1Char('a')));
    EXPECT_EQ(cell->textView()->text().size(), 126) << "keystrokes past the limit are refused";
    // At the limit a replacement that would shorten the text is refused, deleting is not.
    cell->textView()->setSelectedRange({0, 10});
    // Putting "b" over the ten selected letters would leave 117, yet it is refused because the box
    // is full. The selection survives the refusal, so the Backspace below removes those ten: 126 -
    // 10 = 116.
    QTest::keyClicks(cell->textView()->editor(), "b");
    EXPECT_EQ(cell->textView()->text(), QString(126, QLatin1Char('a')));
    QTest::keyClick(cell->textView()->editor(), Qt::Key_Backspace);
    EXPECT_EQ(cell->textView()->text().size(), 116);
}

// The login decides whether a row has a switch, and the stored setting decides only its position.
// Tumblr is logged in but off and gets a switch; Flickr is the reverse and gets none.
TEST_F(ShareScreen, RowsShowASwitchWhenLoggedInAndConfigOtherwise)
{
    logIn("PLVTumblr");
    switchOn("PLVTumblr", false);
    switchOn("PLVFlickr", true); // stored on, but logged out
    open();
    ASSERT_EQ(table()->numberOfRowsInSection(1), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(row(i)->textLabel()->text(), titleOf(SharersContainerService::sharerClassNames()[i]));
    SharedElementsCell* tumblr = row(rowOf("PLVTumblr"));
    ASSERT_TRUE(tumblr->shareSwitch());
    EXPECT_FALSE(tumblr->shareSwitch()->isOn());
    EXPECT_EQ(tumblr->detailTextLabel()->text(), "");
    SharedElementsCell* flickr = row(rowOf("PLVFlickr"));
    EXPECT_EQ(flickr->shareSwitch(), nullptr);
    EXPECT_EQ(flickr->detailTextLabel()->text(), "Config");
    EXPECT_EQ(flickr->accessoryType(), ui::TableViewCellAccessoryType::DisclosureIndicator);
    EXPECT_FALSE(flickr->imageView()->image().isNull()) << "the service's icon";

    // Flip Tumblr's switch on: it persists and a new screen shows it on.
    ctest::click(tumblr->shareSwitch());
    EXPECT_TRUE(PLVSharerRegistry::classNamed("PLVTumblr")->canShare());
    // Opening a second screen shows that the new position was stored and not just held by the old
    // cell.
    closeScreen();
    open();
    ASSERT_TRUE(row(rowOf("PLVTumblr"))->shareSwitch());
    EXPECT_TRUE(row(rowOf("PLVTumblr"))->shareSwitch()->isOn());
    EXPECT_TRUE(row(rowOf("PLVTumblr"))->shareSwitch()->isOn());
    EXPECT_EQ(row(rowOf("PLVFlickr"))->shareSwitch(), nullptr);
}

TEST_F(ShareScreen, ShareWithNothingEnabledShowsOnlyTheAlert)
{
    logIn("PLVTwitter"); // logged in but switched off
    open();
    screen->titleView()->rightButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    afterTransition();
    EXPECT_EQ(alertTexts(), QStringList{" | " + fnd::localized("config_the_sns_first")});
    // Both sides of the alert comparison use the same lookup, so it would pass with a missing
    // entry too; this line rules that out.
    EXPECT_NE(fnd::localized("config_the_sns_first"), "config_the_sns_first") << "the string table has the message";
    EXPECT_EQ(handover.calls, 0);
    EXPECT_EQ(home->presentedViewController(), nav.data()) << "the screen stays";
}

// The row must change on the screen that was already open, so the test goes back to that same
// object and fetches the cell again.
TEST_F(ShareScreen, ReturningFromALoginTurnsConfigIntoASwitch)
{
    open();
    const int sina = rowOf("PLVSinaWeibo");
    EXPECT_EQ(row(sina)->detailTextLabel()->text(), "Config");
    tapRow(sina);
    afterTransition();
    auto* page = qobject_cast<SharedConfigureTableViewController*>(nav->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->titleView()->title(), "Sina Weibo");
    page->tableView()->layoutIfNeeded();
    ui::TableViewCell* login = page->tableView()->cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(login);
    EXPECT_EQ(login->textLabel()->text(), "Login");
    // The scripted service logs in within this click, so the registry can be checked without
    // waiting.
    ctest::click(login, QPointF(60, 22));
    EXPECT_TRUE(PLVSharerRegistry::classNamed("PLVSinaWeibo")->canShare()) << "a login switches sharing on";
    page->titleView()->leftButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    afterTransition();
    ASSERT_EQ(nav->topViewController(), screen.data());
    ASSERT_TRUE(row(sina)->shareSwitch());
    EXPECT_TRUE(row(sina)->shareSwitch()->isOn());
    EXPECT_EQ(row(sina)->detailTextLabel()->text(), "");
}

TEST_F(ShareScreen, ShareClosesTheScreenAndHandsOverARunWithTheMessage)
{
    logIn("PLVFacebook");
    switchOn("PLVFacebook");
    logIn("PLVQQ");
    switchOn("PLVQQ");
    open();
    typeIntoBox("Harbour at dusk");
    settle(0.5); // the keyboard bar has slid up
    testsupport::saveArtifact(win->grab().toImage(), "share_screen");
    screen->titleView()->rightButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    // Checked before the transition is waited for: the run is handed over as the button acts, not
    // once the screen has gone.
    ASSERT_EQ(handover.calls, 1);
    ASSERT_TRUE(handover.service);
    // Counts the two services that are both logged in and switched on.
    EXPECT_EQ(handover.service->sharersCount(), 2);
    EXPECT_EQ(handover.service->sharerItem().title(), "Harbour at dusk");
    EXPECT_TRUE(handover.service->shouldAppendUserName()) << "the follow switch is on at load";
    // The item carries the picture at its full 900 by 200 size, not the reduced one of a preview.
    EXPECT_EQ(handover.service->sharerItem().image().bitmap().size(), panorama.size());
    afterTransition();
    settle(0.1);
    EXPECT_EQ(home->presentedViewController(), nullptr);
}

// Hidden, the bar lies at y 480, just below the 480-point window. Shown, it sits on a keyboard 216
// high with its own height of 40: 480 - 216 - 40 = 224.
TEST_F(ShareScreen, TheKeyboardBarRidesOnTheKeyboardAndHidesIt)
{
    open();
    PublicKeyboardTabBar* bar = previewCell()->keyboardBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->window(), win) << "on the key window";
    EXPECT_EQ(bar->frame(), QRectF(0, 480, 320, 40));
    typeIntoBox("x");
    EXPECT_EQ(bar->showsStarted(), 1);
    settle(0.5);
    EXPECT_EQ(bar->frame(), QRectF(0, 480 - 216 - 40, 320, 40));
    // The desktop draws no keyboard: its place shows, and the bar sits on it, not over rows.
    QWidget* keyboard = ui::TextResponder::keyboardPlace();
    ASSERT_TRUE(keyboard);
    EXPECT_EQ(keyboard->window(), win);
    EXPECT_TRUE(keyboard->isVisible());
    EXPECT_EQ(QRectF(keyboard->geometry()), ui::TextResponder::keyboardFrame());
    // For a QRectF, bottom() is y plus height, here 224 + 40 = 264, which is also the keyboard's
    // top at 480 - 216, so the two touch without a gap.
    EXPECT_EQ(bar->frame().bottom(), keyboard->geometry().top());
    testsupport::saveArtifact(win->grab().toImage(), "share_screen_keyboard");
    ctest::click(bar->hideButton(), QPointF(26, 20));
    // The keyboard's place disappears at once, while the bar needs its slide to finish before its
    // frame is compared.
    EXPECT_FALSE(keyboard->isVisible()) << "the keyboard's place goes with the keyboard";
    EXPECT_FALSE(ui::TextResponder::isKeyboardShown());
    EXPECT_EQ(bar->dismissalsStarted(), 1);
    settle(0.5);
    EXPECT_EQ(bar->frame(), QRectF(0, 480, 320, 40));
    // Selecting the first row brings the keyboard back.
    ctest::click(previewCell(), QPointF(50, 50));
    EXPECT_TRUE(previewCell()->textView()->isFirstResponder());
    settle(0.5);
    EXPECT_EQ(bar->frame().y(), 224);
    // The bar sits on the window and not inside the cell, so its removal has to be checked
    // separately; the QPointer turns null once the bar is destroyed.
    QPointer<PublicKeyboardTabBar> gone(bar);
    closeScreen();
    EXPECT_FALSE(gone) << "the bar goes with its cell";
}

TEST_F(ShareScreen, TheBarFollowsTheDelegatesBaseAndTheLandscapeKeyboard)
{
    PublicKeyboardTabBar bar(QRectF(0, 480, 320, 40));
    struct Base : PublicKeyboardTabBarDelegate {
        int shows = 0, dismissals = 0;
        std::optional<double> y;
        void keyboardTabbarWillShow() override { ++shows; }
        void keyboardTabbarWillDismiss() override { ++dismissals; }
        // With no value the bar measures from its own resting y; a value replaces that base.
        std::optional<double> showPoistionY() override { return y; }
    } d;
    bar.setDelegate(&d);
    // Gives a keyboard height of 250 instead of the usual 216, and a slide of 0.1 seconds, so
    // waiting 0.2 is enough.
    const QVariantMap info = {{ui::kKeyboardFrameEndKey, QRectF(0, 0, 320, 250)}, {ui::kKeyboardAnimationDurationKey, 0.1}};
    bar.show(info);
    settle(0.2);
    EXPECT_EQ(bar.frame().y(), 480 - 250 - 40) << "the notification's keyboard height";
    d.y = 400;
    bar.show(info);
    settle(0.2);
    // Measured from the delegate's base and not from where the bar stood after the first show: 400
    // - 250 - 40 = 110, against 190 before.
    EXPECT_EQ(bar.frame().y(), 400 - 250 - 40);
    bar.dismiss();
    settle(0.4);
    // Dismissing returns the bar to its own resting place, although the delegate still answers
    // 400.
    EXPECT_EQ(bar.frame().y(), 480);
    EXPECT_EQ(d.shows, 2);
    EXPECT_EQ(d.dismissals, 1);
}
