// The promotion library's loading overlay: its four forms and their layout, the progress bar and
// its notification, the done button that does not hold up its caller, and the touches it takes
// while it shows (and does not take once hidden).
#include "LCastTestSupport.h"
#include "foundation/NotificationCenter.h"
#include "ui/Button.h"
#include "ui/Window.h"

#include <QTest>
#include <atomic>
#include <thread>

using namespace lctest;

namespace {
// The view is a plain pointer owned by the fixture. It is made after the base set-up and deleted
// before the base tear-down, so the overlay never outlives the environment it was made in.
struct Overlay : LCastTest {
    LCPubLoadingView* view = nullptr;
    void SetUp() override
    {
        LCastTest::SetUp();
        view = new LCPubLoadingView(QRectF(5, 5, 10, 10)); // the frame is ignored
    }
    void TearDown() override
    {
        delete view;
        LCastTest::TearDown();
    }
    // Counts the direct children of one type that are on show now. Existing is not enough, because
    // the overlay keeps views it has taken off and uses them again for a later form.
    template <class T>
    int shown() const
    {
        int n = 0;
        for (T* c : view->findChildren<T*>(Qt::FindDirectChildrenOnly))
            n += view->isInWindow(c);
        return n;
    }
    // Works out the label's size the way the overlay does: Arial at 17 pixels, wrapped at 200,
    // plus margins of 20 and 10. Text widths depend on the installed fonts, so expected frames are
    // derived from this instead of being written as fixed numbers.
    QSizeF labelSize(const QString& text) const
    {
        QFont f(QStringLiteral("Arial"));
        f.setPixelSize(17);
        const QSizeF s = LCastUtil::calculateSizeOfString(text, f, 200);
        return {s.width() + 20, s.height() + 10};
    }
};
// Frames are whole points: a computed frame is met within a point.
::testing::AssertionResult near(const QRectF& actual, const QRectF& expected)
{
    // The largest of the four differences decides, so x, y, width and height may each be off by 1
    // at the same time, while a single one off by 1.5 fails.
    const double d = std::max({std::abs(actual.x() - expected.x()), std::abs(actual.y() - expected.y()),
                               std::abs(actual.width() - expected.width()), std::abs(actual.height() - expected.height())});
    if (d <= 1.0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "frame " << actual.x() << "," << actual.y() << " " << actual.width() << "x"
                                         << actual.height() << " instead of " << expected.x() << "," << expected.y() << " "
                                         << expected.width() << "x" << expected.height();
}
} // namespace

TEST_F(Overlay, IndicatorFormShownTwiceHasOnePanelAndOneSpinnerCentred)
{
    EXPECT_FALSE(view->isVisible()) << "hidden when made";
    EXPECT_EQ(view->frame(), QRectF(0, 0, 320, 480));
    EXPECT_EQ(view->windowLevel(), ui::kWindowLevelAlert);
    view->showIndicator();
    // The second call must find the panel and the spinner already there and reuse them; making new
    // ones would give counts of 2 below.
    view->showIndicator();
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->windowAlpha(), 1);
    EXPECT_EQ(shown<LCRoundRectView>(), 1);
    EXPECT_EQ(shown<ui::ActivityIndicatorView>(), 1);
    // Both are centred on the 320 by 480 screen: (320 - 50) / 2 = 135 and (480 - 50) / 2 = 215 for
    // the panel, (320 - 20) / 2 = 150 and (480 - 20) / 2 = 230 for the spinner.
    EXPECT_EQ(view->roundRectView()->frame(), QRectF(135, 215, 50, 50));
    EXPECT_EQ(view->actView()->frame(), QRectF(150, 230, 20, 20));
    EXPECT_EQ(view->roundRectView()->cornerRadius(), 6);
    EXPECT_TRUE(view->actView()->isAnimating());
    EXPECT_EQ(view->findChildren<ui::Label*>(Qt::FindDirectChildrenOnly).size(), 0) << "no label made for the indicator";
    view->dismissLoadingViewWithMessage();
    EXPECT_FALSE(view->isVisible());
}

TEST_F(Overlay, MessageFormsAndSwitchingBackToTheIndicator)
{
    const QString text = QStringLiteral("Loading the maker's apps");
    view->showMessageWithIndicator(text);
    const QSizeF s = labelSize(text);
    const double a = s.width(), b = s.height();
    // The label sits 25 to the right of the centre to leave room for the spinner. The panel starts
    // 50 left of the label and is 50 wider, so its own middle falls on 160 again.
    const double x = (320 - a) / 2 + 25, y = (480 - b) / 2;
    ASSERT_NE(view->loadingLabel(), nullptr);
    EXPECT_EQ(view->loadingLabel()->text(), text);
    EXPECT_TRUE(near(view->loadingLabel()->frame(), QRectF(x, y, a, b)));
    EXPECT_TRUE(near(view->roundRectView()->frame(), QRectF(x - 50, y - 10, a + 50, b + 20)));
    EXPECT_TRUE(near(view->actView()->frame(), QRectF(x - 30, y + b / 2 - 10, 20, 20)));
    EXPECT_EQ(view->roundRectView()->cornerRadius(), 10) << "made by a message form";
    // Black at 0.8 over white leaves 51 of 255 in each channel, which is a blackness of 204. This
    // is why the check on the grab asks for at least 200.
    const QImage grab = view->grab().toImage();
    testsupport::saveArtifact(grab, QStringLiteral("lcast_loading_message"));
    // The panel: black at 0.8 over the app below (white here), so dark but not black.
    EXPECT_GE(QColor(grab.pixel(int(x - 45), int(y + b / 2))).black(), 200) << "the dark panel left of the spinner";

    view->showIndicator();
    EXPECT_FALSE(view->isInWindow(view->loadingLabel())) << "the label is taken off";
    EXPECT_EQ(view->roundRectView()->frame(), QRectF(135, 215, 50, 50));
    EXPECT_EQ(view->roundRectView()->cornerRadius(), 10) << "keeps the radius it was made with";
    EXPECT_EQ(shown<LCRoundRectView>(), 1);
    EXPECT_EQ(shown<ui::ActivityIndicatorView>(), 1);
}

TEST_F(Overlay, ProgressBarFollowsItsNotification)
{
    view->showMessageWithProgressBar(QStringLiteral("Downloading"));
    fnd::Defaults& d = fnd::Defaults::standard();
    // Showing this form resets the stored values to 0 of 1, so a new download does not start with
    // the numbers of the last one.
    EXPECT_EQ(d.doubleForKey(kLCProgressMaxValue), 1.0);
    EXPECT_EQ(d.doubleForKey(kLCProgressCurValue), 0.0);
    ASSERT_NE(view->playProgressView(), nullptr);
    EXPECT_TRUE(view->isInWindow(view->playProgressView()));
    const QSizeF s = labelSize(QStringLiteral("Downloading"));
    const double x = (320 - s.width()) / 2 + 25, y = (480 - s.height()) / 2;
    // The bar is inset 15 from both sides of the panel. It starts 5 below the label and is 10
    // high, which leaves 10 to the panel's lower edge.
    EXPECT_TRUE(near(view->playProgressView()->frame(), QRectF(x - 35, y + s.height() + 5, s.width() + 20, 10)));
    EXPECT_TRUE(near(view->roundRectView()->frame(), QRectF(x - 50, y - 10, s.width() + 50, s.height() + 35)));

    struct Step {
        double full, current;
        float progress;
    };
    // The notification carries no numbers; the overlay reads them from Defaults when it arrives,
    // so they must be stored before the post. A maximum of 0 gives 0 and not a division by zero.
    const Step steps[] = {{1.0, 0.25, 0.25f}, {4.0, 3.0, 0.75f}, {0.0, 3.0, 0.f}};
    for (const Step& st : steps) {
        d.setValue(kLCProgressMaxValue, st.full);
        d.setValue(kLCProgressCurValue, st.current);
        fnd::NotificationCenter::defaultCenter().post(kLCPubLoadingRefreshProgress);
        EXPECT_FLOAT_EQ(view->playProgressView()->progress(), st.progress) << st.full << " / " << st.current;
    }

    // From another thread: the redraw moves to the main thread, and the poster waits for it.
    d.setValue(kLCProgressMaxValue, 2.0);
    d.setValue(kLCProgressCurValue, 1.0);
    std::atomic<bool> done{false};
    std::thread poster([&] {
        view->freshFrame();
        done = true;
    });
    // The main thread has to keep handling events here, because the poster is blocked until the
    // redraw has run on it. Calling join() first would leave the two threads waiting for each
    // other.
    ASSERT_TRUE(waitFor([&] { return done.load(); }));
    poster.join();
    EXPECT_FLOAT_EQ(view->playProgressView()->progress(), 0.5f);

    // Hidden: the overlay no longer listens.
    view->dismissLoadingViewWithMessage();
    // With 2 of 2 stored, an overlay that still listened would go to 1.0. It stays at the 0.5 it
    // had when it was dismissed.
    d.setValue(kLCProgressCurValue, 2.0);
    fnd::NotificationCenter::defaultCenter().post(kLCPubLoadingRefreshProgress);
    EXPECT_FLOAT_EQ(view->playProgressView()->progress(), 0.5f);
}

TEST_F(Overlay, DoneButtonFormReturnsAtOnceAndCallsBackWhenPressed)
{
    int done = 0;
    view->showMessageWithDoneButton(QStringLiteral("Saved to the album"), [&] { ++done; });
    EXPECT_EQ(done, 0) << "the caller is not held up";
    ASSERT_NE(view->doneButton(), nullptr);
    EXPECT_TRUE(view->isInWindow(view->doneButton()));
    EXPECT_FALSE(view->isInWindow(view->actView()));
    EXPECT_EQ(view->doneButton()->currentTitle(), "OK");
    const QSizeF s = labelSize(QStringLiteral("Saved to the album"));
    // This form has no spinner, so the label is not shifted by 25. The 47 set aside below the text
    // holds a gap of 5 and the button's 37, with 5 to spare.
    const double x = (320 - s.width()) / 2, y = (480 - s.height() - 47) / 2;
    EXPECT_TRUE(near(view->doneButton()->frame(), QRectF(x, y + s.height() + 5, s.width(), 37)));
    EXPECT_TRUE(view->isBlockingInput());

    QTest::mouseClick(view->doneButton(), Qt::LeftButton, {}, view->doneButton()->rect().center());
    EXPECT_EQ(done, 1);
    // The press makes the window transparent, so the alpha has to count when deciding whether
    // touches are taken. The next form must put it back to 1, or it would show unseen.
    EXPECT_EQ(view->windowAlpha(), 0) << "fully transparent until the next form";
    EXPECT_FALSE(view->isBlockingInput());
    view->showIndicator();
    EXPECT_EQ(view->windowAlpha(), 1);
    EXPECT_FALSE(view->isInWindow(view->doneButton()));
}

TEST_F(Overlay, TakesTheApplicationsTouchesOnlyWhileShown)
{
    ui::Window below;
    below.makeKeyAndVisible();
    auto* button = new ui::Button(QRectF(100, 200, 120, 44));
    below.addSubview(button);
    int taps = 0;
    button->addTarget(&below, [&](ui::Control*) { ++taps; }, ui::ControlEvent::TouchUpInside);
    // The click is sent to the button itself and not to a point on the screen. Lying on top is
    // therefore not enough to stop it: the overlay has to hold back touches for the whole
    // application.
    auto tap = [&] { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); };

    tap();
    EXPECT_EQ(taps, 1);
    view->showIndicator();
    tap();
    EXPECT_EQ(taps, 1) << "the screen below cannot be used while the overlay shows";
    view->dismissLoadingViewWithMessage();
    tap();
    EXPECT_EQ(taps, 2) << "a hidden overlay takes no touches";
    // No callback is given this time, and pressing the button must still end the form.
    view->showMessageWithDoneButton(QStringLiteral("Done?"));
    tap();
    EXPECT_EQ(taps, 2);
    QTest::mouseClick(view->doneButton(), Qt::LeftButton, {}, view->doneButton()->rect().center());
    tap();
    EXPECT_EQ(taps, 3) << "nor does one that the done button faded out";
}
