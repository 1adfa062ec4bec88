/*
 * Checks alerts and action sheets: first how their buttons are numbered, without showing them,
 * then how they behave over a main window. Each shown panel sits in a window of its own that
 * becomes the key window, and dismissing it must hand key back. The tests press buttons by call,
 * mouse or Escape, while delegates write down the callbacks, so the order clicked, will, did can
 * be compared as text. The fixture removes panels left on screen before it deletes the main
 * window.
 */
#include "ControlsTestSupport.h"
#include "TestSupport.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Window.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace ui;

namespace {

// Each will and did line also holds whether the alert was visible at that moment, as in
// "will:1:up", so the lines show on which side of the closing a callback ran.
struct AlertLog : AlertViewDelegate {
    QStringList lines;
    std::function<void(AlertView*, int)> onClicked;
    void alertViewClickedButtonAtIndex(AlertView* a, int i) override
    {
        lines << QString("clicked:%1").arg(i);
        // Calling an empty std::function throws, and few of the tests set one. The line is logged
        // first, so it precedes whatever the callback causes.
        if (onClicked)
            onClicked(a, i);
    }
    void alertViewWillDismissWithButtonIndex(AlertView* a, int i) override
    {
        lines << QString("will:%1:%2").arg(i).arg(a->isVisible() ? "up" : "gone");
    }
    void alertViewDidDismissWithButtonIndex(AlertView* a, int i) override
    {
        lines << QString("did:%1:%2").arg(i).arg(a->isVisible() ? "up" : "gone");
    }
};

// The phone-sized main window, key while a test runs.
struct MainWindow : ::testing::Test {
    Window* main = nullptr;
    void SetUp() override
    {
        main = new Window;
        main->setBackgroundColor(QColor(70, 110, 160));
        auto* l = new Label(QRectF(0, 200, 320, 40), main);
        l->setText("Home");
        l->setFont(boldSystemFont(28));
        l->setTextColor(Qt::white);
        l->setTextAlignment(Qt::AlignCenter);
        main->makeKeyAndVisible();
        ctest::showAndWait(main);
    }
    void TearDown() override
    {
        // A test that stops at a failed ASSERT can leave its panel up. Panels go before the main
        // window they cover, so the next test starts with neither.
        for (AlertView* a : AlertView::visibleAlerts())
            delete a;
        for (ActionSheet* s : ActionSheet::visibleSheets())
            delete s;
        delete main;
        // Dismissed panels delete themselves later, through the event loop; running those
        // deletions here keeps them out of the next test.
        ctest::flushDeletes();
    }
};

} // namespace

// A cancel title takes index 0 and moves the others up to 1. Without one, cancelButtonIndex is -1
// and the others start at 0; without others, firstOtherButtonIndex is -1.
TEST(AlertIndices, CancelFirstThenOthersThenAdded)
{
    struct Case {
        QString cancel;
        QStringList others;
        QStringList titles;
        int cancelIndex, firstOther;
    };
    const Case cases[] = {
        {"Skip", {"Update"}, {"Skip", "Update"}, 0, 1},
        {"", {"Update"}, {"Update"}, -1, 0},
        {"Cancel", {"A", "B"}, {"Cancel", "A", "B"}, 0, 1},
        {"OK", {}, {"OK"}, 0, -1},
    };
    for (const Case& c : cases) {
        AlertView a("Title", "Message", nullptr, c.cancel, c.others);
        EXPECT_EQ(a.numberOfButtons(), c.titles.size());
        for (int i = 0; i < c.titles.size(); ++i)
            EXPECT_EQ(a.buttonTitleAtIndex(i), c.titles[i]);
        EXPECT_EQ(a.cancelButtonIndex(), c.cancelIndex);
        EXPECT_EQ(a.firstOtherButtonIndex(), c.firstOther);
        // The index returned is the old count: after "Skip" and "Update" the new button is 2.
        EXPECT_EQ(a.addButtonWithTitle("More"), c.titles.size());
        EXPECT_EQ(a.buttonTitleAtIndex(int(c.titles.size())), "More");
        // An index past the end gives an empty title and is not an error.
        EXPECT_EQ(a.buttonTitleAtIndex(99), QString());
        EXPECT_FALSE(a.isVisible());
    }
    AlertView a("T", "M", nullptr, "");
    EXPECT_EQ(a.addButtonWithTitle("AlertCancel"), 0);
    EXPECT_EQ(a.addButtonWithTitle("AlertOK"), 1);
    EXPECT_EQ(a.title(), "T");
    EXPECT_EQ(a.message(), "M");
}

using Alerts = MainWindow;

TEST_F(Alerts, PressTellsClickedWillAndDidThenTheAlertGoes)
{
    AlertLog log;
    // A QPointer becomes null when its object is deleted, which is what the last check needs, as
    // the alert deletes itself.
    QPointer<AlertView> a = new AlertView("Warning", "Failed to initialize the device", &log, "Cancel", {"Retry"});
    a->setTag(7);
    a->show();
    ASSERT_EQ(AlertView::visibleAlerts(), QList<AlertView*>({a.data()}));
    EXPECT_TRUE(a->isVisible());
    EXPECT_EQ(a->tag(), 7);
    Window* w = a->panelWindow();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowLevel(), kWindowLevelAlert);
    EXPECT_EQ(Application::shared()->keyWindow(), w);
    EXPECT_TRUE(w->isVisible());

    a->pressButtonAtIndex(1);
    // The whole dismissal runs inside pressButtonAtIndex, so the three lines are there as soon as
    // it returns. The alert is still up in the will callback and gone in the did callback.
    EXPECT_EQ(log.lines, QStringList({"clicked:1", "will:1:up", "did:1:gone"}));
    EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
    EXPECT_EQ(Application::shared()->keyWindow(), main) << "the covered window is key again";
    // Until the deferred deletion is delivered the alert object still exists, although it has
    // already left the list of visible alerts.
    ctest::flushDeletes();
    EXPECT_TRUE(a.isNull()) << "a dismissed alert deletes itself";
}

TEST_F(Alerts, RealClickOnAButtonPressesIt)
{
    AlertLog log;
    auto* a = new AlertView("Offline", "You must be online", &log, "Close", {"A", "B"});
    a->show();
    // The cancel button "Close" is 0 and "A" is 1, so index 2 is "B".
    Button* b = a->buttonAtIndex(2);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->currentTitle(), "B");
    // Stacked in index order, 44 points high, inside a 284-point panel in the middle.
    EXPECT_EQ(b->height(), 44);
    // Both positions are mapped to the window because a widget's own y counts from its parent.
    EXPECT_GT(b->mapTo(b->window(), QPoint(0, 0)).y(), a->buttonAtIndex(1)->mapTo(b->window(), QPoint(0, 0)).y());
    QWidget* panel = a->panelWindow()->findChild<QWidget*>("alertPanel");
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->width(), 284);
    // A 284-wide panel in 320 starts at (320 - 284) / 2 = 18 and its last column is 301;
    // QRect::center() rounds (18 + 301) / 2 down to 159.
    EXPECT_EQ(panel->geometry().center().x(), 159);
    ctest::click(b);
    EXPECT_EQ(log.lines, QStringList({"clicked:2", "will:2:up", "did:2:gone"}));
}

TEST_F(Alerts, TwoButtonsSitSideBySideCancelOnTheLeft)
{
    // There is no delegate here, so the press at the end also covers dismissal with nobody to
    // tell.
    auto* a = new AlertView("Rate", "Please rate", nullptr, "No", {"Yes"});
    a->show();
    QWidget* top = a->panelWindow();
    const QPoint p0 = a->buttonAtIndex(0)->mapTo(top, QPoint(0, 0));
    const QPoint p1 = a->buttonAtIndex(1)->mapTo(top, QPoint(0, 0));
    EXPECT_EQ(p0.y(), p1.y());
    EXPECT_LT(p0.x(), p1.x());
    a->pressButtonAtIndex(0);
}

TEST_F(Alerts, ANewAlertFromInsideACallbackTakesOver)
{
    AlertLog first, second;
    QPointer<AlertView> b;
    // Runs inside the first alert's clicked callback, before its will and did, so for a moment
    // both alerts are up. Closing the first must not take key away from the new one.
    first.onClicked = [&](AlertView*, int) {
        b = new AlertView("Next", "", &second, "OK", {});
        b->show();
    };
    auto* a = new AlertView("Update", "", &first, "Skip", {"Update"});
    a->show();
    // Read before the press because the alert is on its way out afterwards. The pointer is only
    // compared, not followed.
    Window* aWindow = a->panelWindow();
    a->pressButtonAtIndex(0);
    ASSERT_TRUE(b);
    EXPECT_EQ(AlertView::visibleAlerts(), QList<AlertView*>({b.data()}));
    EXPECT_EQ(Application::shared()->keyWindow(), b->panelWindow());
    EXPECT_NE(b->panelWindow(), aWindow);
    EXPECT_EQ(first.lines, QStringList({"clicked:0", "will:0:up", "did:0:gone"}));
    b->pressButtonAtIndex(0);
    EXPECT_EQ(second.lines, QStringList({"clicked:0", "will:0:up", "did:0:gone"}));
    // The first alert's window was key when the second was shown, but it has gone since, so key
    // has to pass to the main window.
    EXPECT_EQ(Application::shared()->keyWindow(), main) << "back to the window under both";
}

TEST_F(Alerts, AlertsShownOneOverAnotherRestoreKeyInAnyOrder)
{
    auto* a = new AlertView("A", "", nullptr, "OK", {});
    auto* b = new AlertView("B", "", nullptr, "OK", {});
    a->show();
    b->show();
    EXPECT_EQ(Application::shared()->keyWindow(), b->panelWindow());
    // Dismissing an alert that is not on top leaves key where it is. When B closes later, the
    // window that was key before it no longer counts, and key goes to `main`.
    a->pressButtonAtIndex(0); // the lower one goes first
    EXPECT_EQ(Application::shared()->keyWindow(), b->panelWindow());
    b->pressButtonAtIndex(0);
    EXPECT_EQ(Application::shared()->keyWindow(), main);
}

TEST_F(Alerts, DestroyedDelegateIsNotCalled)
{
    struct ObjectDelegate : QObject, AlertViewDelegate {
        // The count lives outside the delegate, so it can still be read after the delegate is
        // deleted.
        int* calls;
        explicit ObjectDelegate(int* c) : calls(c) {}
        void alertViewClickedButtonAtIndex(AlertView*, int) override { ++*calls; }
        void alertViewDidDismissWithButtonIndex(AlertView*, int) override { ++*calls; }
    };
    int calls = 0;
    auto* d = new ObjectDelegate(&calls);
    auto* a = new AlertView("T", "M", d, "OK", {});
    a->show();
    delete d;
    // The press still closes the alert, but neither of the two overridden callbacks may run on the
    // deleted delegate.
    a->pressButtonAtIndex(0);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(a->isVisible());
}

TEST_F(Alerts, AlertSubclassCanBeItsOwnDelegate)
{
    class SelfAlert : public AlertView, public AlertViewDelegate {
    public:
        // `this` is passed on while the AlertViewDelegate base is not yet constructed, as
        // AlertView comes first in the base list. The AlertView constructor may store the pointer
        // but must not call through it.
        SelfAlert() : AlertView("Promo", "An app", this, "", {"AlertCancel", "AlertOK"}) {}
        int clicked = -1;
        void alertViewClickedButtonAtIndex(AlertView*, int i) override { clicked = i; }
    };
    auto* a = new SelfAlert;
    a->show();
    a->pressButtonAtIndex(1);
    // Reading the member after the press works because the deletion waits for the event loop.
    EXPECT_EQ(a->clicked, 1);
}

TEST_F(Alerts, EscapeChoosesTheCancelButton)
{
    AlertLog log;
    auto* a = new AlertView("T", "M", &log, "Cancel", {"OK"});
    a->show();
    QTest::keyClick(a->panelWindow(), Qt::Key_Escape);
    // value(0) gives an empty string when nothing was logged, so the test fails with a message
    // instead of indexing into an empty list.
    EXPECT_EQ(log.lines.value(0), "clicked:0");
}

TEST_F(Alerts, GrabOfAnAlertOverTheScreen)
{
    auto* a = new AlertView("Version Update 2.1",
                            "A new version is ready with faster stitching and sharper panoramas.", nullptr,
                            "Skip", {"Update"});
    a->show();
    const QImage img = a->panelWindow()->snapshot();
    testsupport::saveArtifact(img, "alert_two_buttons");
    // Dimmed backdrop outside, the dark panel in the middle.
    const QColor corner = img.pixelColor(5, 5);
    // The main window's background is (70, 110, 160). Dimmed by half, for example, it would be
    // (35, 55, 80): blue below 160 but still above red.
    EXPECT_LT(corner.blue(), 160) << "the screen below is dimmed";
    EXPECT_GT(corner.blue(), corner.red()) << "and still shows through";
    a->pressButtonAtIndex(0);

    auto* b = new AlertView("Share", "Choose what to do with the panorama.", nullptr, "Cancel",
                            {"Save to album", "Share to SNS"});
    b->show();
    // The stacked layout is only saved as a picture to look at; nothing here compares it.
    testsupport::saveArtifact(b->panelWindow()->snapshot(), "alert_stacked");
    b->pressButtonAtIndex(0);
}

// ---------------------------------------------------------------------------------------------

namespace {
struct SheetLog : ActionSheetDelegate {
    QStringList lines;
    void actionSheetClickedButtonAtIndex(ActionSheet*, int i) override { lines << QString("clicked:%1").arg(i); }
    void actionSheetWillDismissWithButtonIndex(ActionSheet*, int i) override { lines << QString("will:%1").arg(i); }
    void actionSheetDidDismissWithButtonIndex(ActionSheet*, int i) override { lines << QString("did:%1").arg(i); }
};
} // namespace

// The order is the reverse of an alert's: cancel comes last. With "Delete", "A" and "B" before it,
// the cancel index is 3, and a role without a title gets -1.
TEST(ActionSheetIndices, DestructiveFirstOthersThenCancelLast)
{
    struct Case {
        QString cancel, destructive;
        QStringList others;
        QStringList titles;
        int cancelIndex, destructiveIndex;
    };
    const Case cases[] = {
        {"Cancel", "Delete", {"A", "B"}, {"Delete", "A", "B", "Cancel"}, 3, 0},
        {"Cancel", "", {"A"}, {"A", "Cancel"}, 1, -1},
        {"", "Delete", {}, {"Delete"}, -1, 0},
        {"", "", {}, {}, -1, -1},
    };
    for (const Case& c : cases) {
        ActionSheet s("Share", nullptr, c.cancel, c.destructive, c.others);
        EXPECT_EQ(s.numberOfButtons(), c.titles.size());
        for (int i = 0; i < c.titles.size(); ++i)
            EXPECT_EQ(s.buttonTitleAtIndex(i), c.titles[i]);
        EXPECT_EQ(s.cancelButtonIndex(), c.cancelIndex);
        EXPECT_EQ(s.destructiveButtonIndex(), c.destructiveIndex);
    }
    // Built button by button, the cancel index set by hand.
    ActionSheet s("Share", nullptr, "", "", {});
    EXPECT_EQ(s.addButtonWithTitle("Twitter"), 0);
    EXPECT_EQ(s.addButtonWithTitle("More..."), 1);
    // The inner call runs first, adds the button and returns 2, which then becomes the cancel
    // index.
    s.setCancelButtonIndex(s.addButtonWithTitle("Cancel"));
    EXPECT_EQ(s.cancelButtonIndex(), 2);
}

using Sheets = MainWindow;

TEST_F(Sheets, PressGoesThroughTheOverridableDismissal)
{
    // A sheet that handles presses in its dismissal, then dismisses as the platform does.
    class HandlingSheet : public ActionSheet {
    public:
        HandlingSheet(QList<int>* handled, ActionSheetDelegate* d)
            : ActionSheet("Share", d, "Cancel", "", {"Twitter", "More..."}), m_handled(handled) {}
        // Points to a list owned by the test, so the recorded indices outlive the sheet.
        QList<int>* m_handled;
        void dismissWithClickedButtonIndex(int index, bool animated) override
        {
            *m_handled << index;
            // The base call is what takes the sheet down; an override that left it out would
            // record the press and keep the sheet on screen.
            ActionSheet::dismissWithClickedButtonIndex(index, animated);
        }
    };
    SheetLog log;
    QList<int> handled;
    QPointer<HandlingSheet> s = new HandlingSheet(&handled, &log);
    auto* v = new View(QRectF(0, 0, 320, 480), main);
    s->showInView(v);
    EXPECT_EQ(ActionSheet::visibleSheets(), QList<ActionSheet*>({s.data()}));
    EXPECT_EQ(Application::shared()->keyWindow(), s->panelWindow());
    // Stacked at the bottom in index order, the cancel button lowest.
    QWidget* top = s->panelWindow();
    const int y0 = s->buttonAtIndex(0)->mapTo(top, QPoint()).y();
    const int y2 = s->buttonAtIndex(2)->mapTo(top, QPoint()).y();
    EXPECT_LT(y0, y2);
    // The cancel button's top must lie below y 356, near the bottom of the 480-point view.
    EXPECT_GT(y2 + 44, 400);
    testsupport::saveArtifact(s->panelWindow()->snapshot(), "action_sheet");
    ctest::click(s->buttonAtIndex(1));
    EXPECT_EQ(handled, QList<int>({1}));
    // One mouse click on "More..." passes through the override once, with index 1, and the
    // delegate still gets its three calls in order.
    EXPECT_EQ(log.lines, QStringList({"clicked:1", "will:1", "did:1"}));
    EXPECT_TRUE(ActionSheet::visibleSheets().isEmpty());
    EXPECT_EQ(Application::shared()->keyWindow(), main);
}
