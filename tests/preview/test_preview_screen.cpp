/*
 * Drives the panorama preview screen in a real window and navigation stack, using synthetic mouse
 * and touch events and reading the outcome from its widgets. The fixture switches the clock to
 * manual mode, so delayed taps, fades and slides progress when a test advances it, and a test can
 * stop in the middle of an animation. Album saving is the exception: its result is awaited in real
 * time by pumping the Qt event loop. Pictures come from a generator with position-dependent
 * colours, so a crop that is shifted or scaled shows up as a pixel difference. Tests that loop
 * over cases must bring the screen back to normal mode before the next round.
 */
#include "PLVActivityIndicator.h"
#include "PreviewViewController.h"
#include "RVButton.h"
#include "TestSupport.h"
#include "getUIImageByName.h"
#include "foundation/Clock.h"
#include "foundation/Defaults.h"
#include "media/PhotoAlbum.h"
#include "ui/AlertView.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"
#include "ui_PreviewViewController.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointingDevice>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <cmath>
#include <functional>

namespace {

// A panorama whose every pixel tells where it came from: red and green ramps along x and y, and
// blue stripes every 50 columns.
QImage panoramaBitmap(int w, int h)
{
    // The format has no alpha channel, so pixel() reports alpha 255 everywhere, which lets later
    // comparisons catch transparent pixels too. The std::max(1, ...) guards keep a picture one
    // pixel wide or high from dividing by zero. In a 2000-pixel-wide picture, x = 1000 gives red
    // 1000 * 255 / 1999 = 127 and, as 1000 / 50 = 20 is even, blue 30.
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = qRgb(x * 255 / std::max(1, w - 1), y * 255 / std::max(1, h - 1), (x / 50) % 2 ? 220 : 30);
    }
    return img;
}

// Averages the absolute difference per colour channel over every seventh pixel in both directions,
// so 0 means that the sampled pixels are equal. Image b must be at least as large as a, because
// a's coordinates are used to read both; callers compare sizes first. An empty a yields 1e9, so
// that an upper-bound check fails instead of passing on no data.
double meanDifference(const QImage& a, const QImage& b)
{
    double sum = 0;
    int n = 0;
    for (int y = 0; y < a.height(); y += 7)
        for (int x = 0; x < a.width(); x += 7) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
            n += 3;
        }
    return n ? sum / n : 1e9;
}

// Waits in wall-clock time, independent of the manual clock, and keeps delivering Qt events so
// that queued work can complete. The predicate runs repeatedly and once more at the end, so it
// must have no side effects; a condition that comes true just as the time runs out still counts.
bool waitFor(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return done();
}

// Compares in single precision, within the few rounding steps EXPECT_FLOAT_EQ allows, because
// values such as 201.6 have no exact binary form and differ between float and double.
void expectRect(const QRectF& actual, const QRectF& expected)
{
    EXPECT_FLOAT_EQ(float(actual.x()), float(expected.x()));
    EXPECT_FLOAT_EQ(float(actual.y()), float(expected.y()));
    EXPECT_FLOAT_EQ(float(actual.width()), float(expected.width()));
    EXPECT_FLOAT_EQ(float(actual.height()), float(expected.height()));
}

// The preview is pushed over a plain controller, so a press of Back has somewhere to return to and
// a wrongly popped preview can be detected through topViewController().
struct PreviewScreen : ::testing::Test {
    ui::Window* window = nullptr;
    ui::NavigationController* nav = nullptr;
    ui::ViewController* capture = nullptr;
    PreviewViewController* preview = nullptr;
    QImage bitmap = panoramaBitmap(2000, 480);

    void SetUp() override
    {
        // Set before any view exists, so that nothing created below starts out on real time.
        fnd::Clock::setManual(true);
        window = new ui::Window(ui::Screen::bounds());
        window->makeKeyAndVisible();
        capture = new ui::ViewController;
        nav = new ui::NavigationController(capture);
        nav->setNavigationBarHidden(true);
        window->addSubview(nav->view());
        preview = new PreviewViewController;
        preview->setImage(fnd::Image(bitmap)); // before the view is loaded, as the capture screen does
        nav->pushViewController(preview, false);
        fnd::Clock::advance(0.5);
    }
    void TearDown() override
    {
        // Lets pending taps and animations run out while their views still exist.
        fnd::Clock::advance(5);
        // The list of visible alerts is global, so an alert left open here, as by the failed album
        // write, would be seen by the next test.
        for (ui::AlertView* a : ui::AlertView::visibleAlerts())
            a->pressButtonAtIndex(0);
        fnd::Clock::advance(5);
        // The controller is deleted before the window because its view is a subview of that
        // window.
        delete nav;
        delete window;
        QCoreApplication::processEvents();
    }

    // Reads the outlets through preview on each call, so it must not be used once the preview has
    // been popped and destroyed.
    const Ui::PreviewViewController& u() const { return *preview->outlets(); }
    // The button shows the artwork of that name, and the name with "1" when highlighted.
    static void expectBackgrounds(ui::Button* b, const QString& name)
    {
        // Cache keys match when two QImage objects share the same data; a second load of the same
        // artwork would get a new key. The first assertions rule out a trivial pass in which both
        // images are missing or are one and the same. A failing ASSERT leaves this helper but not
        // the test that called it.
        SCOPED_TRACE(name.toStdString());
        const fnd::Image normal = getUIImageByName(name), highlighted = getUIImageByName(name + '1');
        ASSERT_FALSE(normal.isNull());
        ASSERT_FALSE(highlighted.isNull());
        ASSERT_NE(normal.bitmap().cacheKey(), highlighted.bitmap().cacheKey());
        EXPECT_EQ(b->backgroundImageForState(ui::ControlState::Normal).bitmap().cacheKey(), normal.bitmap().cacheKey());
        EXPECT_EQ(b->backgroundImageForState(ui::ControlState::Highlighted).bitmap().cacheKey(),
                  highlighted.bitmap().cacheKey());
    }
    // Both bars shown and at rest at the screen's edges.
    void expectBarsAtRest()
    {
        EXPECT_TRUE(preview->barsShown());
        EXPECT_FALSE(u().m_topBarContentView->isHidden());
        EXPECT_FALSE(u().m_bottomBarContentView->isHidden());
        // The hidden flag alone does not reveal a bar that is faded out by an animation, so the
        // opacity currently on display is checked as well.
        EXPECT_DOUBLE_EQ(u().m_topBarContentView->layer()->presentationOpacity(), 1.0);
        EXPECT_EQ(u().m_topBarContentView->frame(), QRectF(0, 0, 320, 44));
        // The bottom bar is 46 points high and ends at the screen's lower edge: 434 + 46 = 480.
        EXPECT_EQ(u().m_bottomBarContentView->frame(), QRectF(0, 434, 320, 46));
    }
    // The default point (-1, -1) lies outside the widget and stands for its centre. Other points
    // are in the widget's own coordinates, not the window's.
    void click(QWidget* w, QPoint at = QPoint(-1, -1))
    {
        QTest::mouseClick(w, Qt::LeftButton, {}, at == QPoint(-1, -1) ? w->rect().center() : at);
    }
    // Drags a piece of the crop overlay from one overlay point to another.
    void dragOverlay(ClipControlButton* piece, QPointF from, QPointF to)
    {
        // The points are in overlay coordinates, but QTest wants them relative to the piece, which
        // must be a descendant of the overlay for mapFrom() to work. The mapping is redone for
        // every event because the piece may follow the drag. Points are rounded to whole numbers
        // first, so (0, 201.6) is pressed at (0, 202).
        ClipMaskView* mask = u().m_maskView;
        QTest::mousePress(piece, Qt::LeftButton, {}, piece->mapFrom(mask, from.toPoint()));
        QTest::mouseMove(piece, piece->mapFrom(mask, to.toPoint()));
        QTest::mouseRelease(piece, Qt::LeftButton, {}, piece->mapFrom(mask, to.toPoint()));
    }
    void enterCropMode()
    {
        click(u().m_bottomBarButton);
        // The mode change has to finish here, since presses made during it are ignored.
        fnd::Clock::advance(0.5);
        ASSERT_TRUE(preview->isEditing());
    }
    QString useAlbumFolder()
    {
        // The millisecond time separates test runs and the counter separates calls within the same
        // millisecond, so a test can count the files in its folder without meeting older ones.
        const QString dir = testsupport::tempDir() + QStringLiteral("/album-") +
                            QString::number(QDateTime::currentMSecsSinceEpoch()) + QString::number(qrand_());
        fnd::Defaults::standard().setValue(media::kPhotoAlbumFolderKey, dir);
        return dir;
    }
    // A plain counter that yields 1, 2, 3 and so on over the life of the process; nothing about it
    // is random.
    static int qrand_()
    {
        static int n = 0;
        return ++n;
    }
    // Walks through the export panel up to the point where saving starts. The album folder setting
    // must be in place beforehand, and the caller has to wait for the outcome with waitFor(),
    // because advancing the manual clock does not guarantee that the write has ended.
    void saveToAlbum()
    {
        click(u().m_topBarRightButton);
        ASSERT_FALSE(u().m_exportSelView->isHidden());
        fnd::Clock::advance(0.7); // the popover
        ASSERT_FALSE(preview->isAnimating());
        click(u().m_exportSelAlbumButton);
        fnd::Clock::advance(0.2); // the zoom-out
    }
};

} // namespace

TEST_F(PreviewScreen, LoadsThePanoramaWithTheMaximumZoomThatFillsTheShorterSide)
{
    EXPECT_EQ(nav->topViewController(), preview);
    EXPECT_TRUE(preview->barsShown());
    EXPECT_FALSE(preview->isEditing());
    EXPECT_EQ(u().m_previewView->image().bitmap().cacheKey(), bitmap.cacheKey());
    EXPECT_EQ(u().m_previewView->contentMode(), ui::ContentMode::AspectFit);
    // Aspect-fit scales 2000 x 480 by 320 / 2000 = 0.16 to 320 x 76.8 points, and 480 / 76.8 =
    // 6.25 makes that height fill the screen.
    EXPECT_FLOAT_EQ(float(u().m_scrollContentView->maximumZoomScale()), 6.25f);
    EXPECT_EQ(u().m_scrollContentView->zoomScale(), 1.0);
    // At zoom 1 the content is the whole screen, including the empty areas above and below the
    // picture, which is why insets are needed once it is zoomed.
    EXPECT_EQ(u().m_scrollContentView->contentSize(), QSizeF(320, 480));
    EXPECT_TRUE(u().m_exportSelView->isHidden());
    EXPECT_TRUE(u().m_alertView->isHidden());
    EXPECT_TRUE(u().m_clipPreviewContentView->isHidden());
    EXPECT_EQ(u().m_topBarLeftButton->titleForState(ui::ControlState::Normal), "Back");
    EXPECT_EQ(u().m_topBarRightButton->titleForState(ui::ControlState::Normal), "Save");
    EXPECT_EQ(u().m_bottomBarButton->titleForState(ui::ControlState::Normal), "Edit");
    EXPECT_TRUE(u().m_bottomBarButton2->isHidden());
    EXPECT_EQ(u().m_exportSelAlbumButton->titleForState(ui::ControlState::Normal), "      Save to album");
    EXPECT_EQ(u().m_alertProgressView->progressImageView()->frame().width(), 0);

    testsupport::saveArtifact(window->grab().toImage(), QStringLiteral("preview_viewing"));
}

TEST_F(PreviewScreen, InsetsEndTheScrollableAreaAtTheImageEdgesAtEveryZoom)
{
    ui::ScrollView* sv = u().m_scrollContentView;
    // 2000 x 480 shown aspect-fit in 320 x 480 at zoom s: 320s x 76.8s of a 320s x 480s content.
    for (double s : {1.0, 2.0, 3.5, 6.25}) {
        SCOPED_TRACE(s);
        sv->setZoomScale(s);
        const ui::EdgeInsets in = sv->contentInset();
        // The insets cut the empty areas off. At zoom 2 the content is 960 high and dy is 480, so
        // both insets are -240: the smallest offset is 240 and the largest is 960 - 480 - 240 =
        // 240, leaving a single vertical position. At zoom 1 dy is 0 and no inset remains.
        const double dy = 480 * s - 480; // the image is never taller than the screen
        EXPECT_NEAR(in.top, -dy / 2, 1e-3);
        EXPECT_NEAR(in.bottom, -dy / 2, 1e-3);
        EXPECT_NEAR(in.left, 0, 1e-3);
        EXPECT_NEAR(in.right, 0, 1e-3);
        // The band of the image stays centred vertically whatever offset is asked for.
        sv->setContentOffset(QPointF(0, 0));
        EXPECT_NEAR(sv->contentOffset().y(), dy / 2, 1e-3);
        sv->setContentOffset(QPointF(1e6, 1e6));
        EXPECT_NEAR(sv->contentOffset().y(), dy / 2, 1e-3);
        // Horizontally the picture spans the content, so the full range stays open: at zoom 6.25
        // it ends at 2000 - 320 = 1680.
        EXPECT_NEAR(sv->contentOffset().x(), 320 * s - 320, 1e-3) << "scrolls to the image's right edge";
    }
    // Zooming by pinch starts from no insets.
    sv->beginPinch();
    EXPECT_EQ(sv->contentInset(), ui::EdgeInsets{});
    sv->endPinch();
}

TEST_F(PreviewScreen, DoubleTapZoomsInAroundThePointAndASecondOneZoomsBack)
{
    ui::ScrollView* sv = u().m_scrollContentView;
    TapDetectingImageView* pv = u().m_previewView;
    click(pv, QPoint(200, 240));
    // The gap must be shorter than the single-tap delay, or the first click would count as a tap
    // of its own and fade the bars.
    fnd::Clock::advance(0.1);
    click(pv, QPoint(200, 240));
    fnd::Clock::advance(1);
    EXPECT_FLOAT_EQ(float(sv->zoomScale()), 6.25f);
    // The rectangle 51.2 x 76.8 around (200, 240) fills the screen.
    EXPECT_NEAR(sv->contentOffset().x(), 200 * 6.25 - 160, 1e-3);
    // The screen shows 320 / 6.25 by 480 / 6.25 points, and the tapped point lands in its centre:
    // x is 1250 - 160 = 1090 and y is 1500 - 240 = 1260.
    EXPECT_NEAR(sv->contentOffset().y(), 240 * 6.25 - 240, 1e-3);
    EXPECT_TRUE(preview->barsShown()) << "a double tap does not toggle the bars";
    testsupport::saveArtifact(window->grab().toImage(), QStringLiteral("preview_zoomed"));

    // The image view is now magnified and scrolled, so the on-screen point has to be mapped into
    // its coordinates; a raw (100, 100) would lie outside the visible part.
    click(pv, pv->mapFrom(sv, QPoint(100, 100)));
    fnd::Clock::advance(0.1);
    click(pv, pv->mapFrom(sv, QPoint(100, 100)));
    fnd::Clock::advance(1);
    EXPECT_EQ(sv->zoomScale(), 1.0);
    EXPECT_EQ(sv->contentOffset(), QPointF(0, 0));
}

TEST_F(PreviewScreen, APinchOnThePanoramaZoomsItAndIsNoTap)
{
    static QPointingDevice* touchScreen = QTest::createTouchDevice();
    TapDetectingImageView* pv = u().m_previewView;
    // A touch sequence is sent when its temporary object is destroyed at the end of the statement,
    // so both fingers chained on one line arrive in a single event. Split over two statements,
    // they would go down one after the other.
    QTest::touchEvent(pv, touchScreen).press(0, QPoint(140, 240)).press(1, QPoint(180, 240));
    QTest::touchEvent(pv, touchScreen).move(0, QPoint(80, 240)).move(1, QPoint(240, 240));
    QTest::touchEvent(pv, touchScreen).release(0, QPoint(80, 240)).release(1, QPoint(240, 240));
    // The fingers move from 40 to 160 points apart, a factor of 4 on the initial zoom of 1, and
    // their midpoint stays at x = 160.
    EXPECT_DOUBLE_EQ(u().m_scrollContentView->zoomScale(), 4);
    // The band of the image stays centred: insets as at any zoom of 4.
    EXPECT_NEAR(u().m_scrollContentView->contentInset().top, 240 - 240 * 4, 1e-3);
    // Runs past the single-tap delay, so a tap wrongly recorded from the fingers would have faded
    // the bars by now.
    fnd::Clock::advance(1);
    EXPECT_TRUE(preview->barsShown()) << "the pinch was not taken for a tap";
    EXPECT_FALSE(pv->multipleTouches());
}

TEST_F(PreviewScreen, AOneFingerDragPansTheZoomedPanoramaAndIsNoTap)
{
    static QPointingDevice* touchScreen = QTest::createTouchDevice();
    ui::ScrollView* sv = u().m_scrollContentView;
    TapDetectingImageView* pv = u().m_previewView;
    sv->setZoomScale(3);
    const QPointF start = sv->contentOffset();
    // Both points are mapped before the gesture starts, while the content is still at its first
    // offset.
    const QPoint a = pv->mapFrom(sv, QPoint(200, 240)), b = pv->mapFrom(sv, QPoint(120, 200));
    QTest::touchEvent(pv, touchScreen).press(0, a);
    QTest::touchEvent(pv, touchScreen).move(0, b);
    // The content has scrolled under the finger by now, so the same screen point has different
    // coordinates in the image view and must be mapped again.
    QTest::touchEvent(pv, touchScreen).release(0, pv->mapFrom(sv, QPoint(120, 200)));
    // The finger goes 80 points left, which raises the x offset by 80. Its 40 points upwards have
    // no effect, because the insets leave one possible vertical offset.
    EXPECT_EQ(sv->contentOffset(), QPointF(start.x() + 80, start.y())) << "across only: the band fills the height";
    fnd::Clock::advance(1);
    EXPECT_TRUE(preview->barsShown()) << "the drag was not taken for a tap";
}

TEST_F(PreviewScreen, SingleTapFadesTheBarsOutAndBackAndIgnoresTapsWhileFading)
{
    ui::View* top = u().m_topBarContentView;
    ui::View* bottom = u().m_bottomBarContentView;
    TapDetectingImageView* pv = u().m_previewView;
    click(pv, QPoint(160, 240));
    // A single tap takes effect only after the delay in which a second one could follow; the extra
    // 0.01 steps just past it, into the start of the fade.
    fnd::Clock::advance(TapDetectingImageView::kSingleTapDelay + 0.01);
    // The state flips when the fade begins, while the hidden flags are set when it ends. In
    // between, isAnimating() is what tells that the change is still under way.
    EXPECT_FALSE(preview->barsShown());
    EXPECT_TRUE(preview->isAnimating());
    EXPECT_TRUE(top->layer()->animationForKey("fadeOut"));
    EXPECT_TRUE(bottom->layer()->animationForKey("fadeOut"));
    // A tap that arrives while the fade runs changes nothing.
    preview->tapDetectingImageViewGotSingleTapAtPoint(pv, QPointF(10, 10));
    EXPECT_FALSE(preview->barsShown());
    fnd::Clock::advance(0.3);
    EXPECT_FALSE(preview->isAnimating());
    EXPECT_TRUE(top->isHidden());
    EXPECT_TRUE(bottom->isHidden());
    EXPECT_FALSE(top->layer()->animationForKey("fadeOut"));

    click(pv, QPoint(160, 240));
    fnd::Clock::advance(TapDetectingImageView::kSingleTapDelay + 0.01);
    EXPECT_TRUE(preview->barsShown());
    // Fading in works the other way round: the bars must be unhidden at the start, or the
    // animation would not be visible.
    EXPECT_FALSE(top->isHidden());
    EXPECT_FALSE(bottom->isHidden());
    fnd::Clock::advance(0.2);
    EXPECT_FALSE(preview->isAnimating());
    EXPECT_DOUBLE_EQ(top->layer()->presentationOpacity(), 1.0);
}

TEST_F(PreviewScreen, EditWhileTheBarsFadeOutIsIgnored)
{
    TapDetectingImageView* pv = u().m_previewView;
    click(pv, QPoint(160, 240));
    fnd::Clock::advance(TapDetectingImageView::kSingleTapDelay + 0.01);
    ASSERT_TRUE(u().m_topBarContentView->layer()->animationForKey("fadeOut"));
    click(u().m_bottomBarButton);
    EXPECT_FALSE(preview->isEditing());
    // Checking again after the fade shows that the press was dropped, not kept for later.
    fnd::Clock::advance(1);
    EXPECT_FALSE(preview->isEditing()) << "crop mode would start with its bars faded out";
    EXPECT_FALSE(pv->isHidden());
    EXPECT_TRUE(u().m_clipPreviewContentView->isHidden());
    EXPECT_TRUE(u().m_topBarContentView->isHidden());

    // A tap brings the bars back, and Edit then works.
    click(pv, QPoint(160, 240));
    // Covers both the wait for a second tap and the fade-in that follows, since Edit is ignored
    // until the bars have settled.
    fnd::Clock::advance(TapDetectingImageView::kSingleTapDelay + 0.3);
    click(u().m_bottomBarButton);
    fnd::Clock::advance(1);
    EXPECT_TRUE(preview->isEditing());
    expectBarsAtRest();
}

TEST_F(PreviewScreen, ASingleTapPendingWhenATransitionStartsIsDropped)
{
    // The buttons are fetched through functions so that the table needs no fixture state and each
    // round reads the current outlets.
    struct Case {
        const char* what;
        std::function<ui::Button*(const Ui::PreviewViewController&)> button;
    } cases[] = {
        {"Edit", [](const Ui::PreviewViewController& u) { return u.m_bottomBarButton; }},
        {"Save", [](const Ui::PreviewViewController& u) { return u.m_topBarRightButton; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TapDetectingImageView* pv = u().m_previewView;
        click(pv, QPoint(160, 240));
        fnd::Clock::advance(0.1); // the tap waits for a second one
        ASSERT_TRUE(pv->singleTapPending());
        click(c.button(u()));
        // The tap is dropped by the press itself. If it stayed pending, it would fire during or
        // after the transition and fade out bars that the new mode relies on.
        EXPECT_FALSE(pv->singleTapPending());
        fnd::Clock::advance(1);
        expectBarsAtRest();
        EXPECT_FALSE(u().m_topBarContentView->layer()->animationForKey("fadeOut"));
        // Back to the panorama for the next case.
        if (preview->isEditing())
            click(u().m_topBarLeftButton);
        else
            click(u().m_exportSelCancelButton);
        fnd::Clock::advance(1);
        ASSERT_FALSE(preview->isEditing());
        ASSERT_TRUE(u().m_exportSelView->isHidden());
    }
}

TEST_F(PreviewScreen, ASecondQuickPressDuringAModeChangeIsIgnored)
{
    // The same three buttons change meaning with the mode: left is close or Back, right is apply
    // or Save, and the bottom one is Edit or Cut. A second press that got through would therefore
    // trigger the action of the mode just entered.
    struct Case {
        const char* what;
        bool fromCropMode;
        std::function<ui::Button*(const Ui::PreviewViewController&)> button;
        bool editingAfter;
    } cases[] = {
        {"close crop mode", true, [](const Ui::PreviewViewController& u) { return u.m_topBarLeftButton; }, false},
        {"apply the crop", true, [](const Ui::PreviewViewController& u) { return u.m_topBarRightButton; }, false},
        {"enter crop mode", false, [](const Ui::PreviewViewController& u) { return u.m_bottomBarButton; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.fromCropMode)
            enterCropMode();
        click(c.button(u()));
        fnd::Clock::advance(0.05);
        click(c.button(u()));
        fnd::Clock::advance(1);
        // This has to be fatal, because the lines below reach into the preview, which may no
        // longer exist once popped.
        ASSERT_EQ(nav->topViewController(), preview) << "the preview was popped";
        EXPECT_TRUE(u().m_exportSelView->isHidden()) << "the export panel opened";
        EXPECT_EQ(preview->isEditing(), c.editingAfter);
        expectBarsAtRest();
        if (c.editingAfter) {
            // Entering crop mode shares the panorama's image data, so the keys stay equal until a
            // cut produces a new picture.
            EXPECT_EQ(preview->editingImage().bitmap().cacheKey(), preview->image().bitmap().cacheKey())
                << "the second press cut the picture";
            click(u().m_topBarLeftButton);
            fnd::Clock::advance(1);
        }
        ASSERT_FALSE(preview->isEditing());
    }
}

TEST_F(PreviewScreen, CropModeDressesTheBarsAndSetsTheCropLimits)
{
    click(u().m_bottomBarButton);
    EXPECT_TRUE(preview->isEditing());
    EXPECT_TRUE(preview->isAnimating());
    EXPECT_TRUE(u().m_previewView->isHidden());
    EXPECT_FALSE(u().m_clipPreviewContentView->isHidden());
    ClipMaskView* mask = u().m_maskView;
    // 2000 x 480 in 320 x 480: k = 6.25.
    expectRect(mask->maxRect(), QRectF(0, 201.6f, 320, 76.8f));
    EXPECT_EQ(mask->minSize(), QSizeF(36, 36)) << "100 pixels are 16 points, below the 36-point floor";
    expectRect(mask->clipRect(), mask->maxRect());
    EXPECT_EQ(mask->frame(), u().m_clipPreviewView->frame());

    fnd::Clock::advance(0.1);
    EXPECT_LT(u().m_topBarContentView->geometry().y(), 0) << "the bars slide out";
    fnd::Clock::advance(0.4);
    EXPECT_FALSE(preview->isAnimating());
    EXPECT_EQ(u().m_topBarContentView->frame(), QRectF(0, 0, 320, 44));
    EXPECT_EQ(u().m_bottomBarContentView->frame(), QRectF(0, 434, 320, 46));
    EXPECT_EQ(u().m_topBarLeftButton->titleForState(ui::ControlState::Normal), "");
    EXPECT_EQ(u().m_topBarRightButton->titleForState(ui::ControlState::Normal), "");
    expectBackgrounds(u().m_topBarLeftButton, "al_yac_btn");
    expectBackgrounds(u().m_topBarRightButton, "al_yad_btn");
    expectBackgrounds(u().m_bottomBarButton, "xan_btn");
    expectBackgrounds(u().m_bottomBarButton2, "xan_btn");
    EXPECT_EQ(u().m_bottomBarButton->titleForState(ui::ControlState::Normal), "Cut");
    EXPECT_EQ(u().m_bottomBarButton->frame(), QRectF(188, 5, 105, 36));
    EXPECT_EQ(u().m_bottomBarButton2->titleForState(ui::ControlState::Normal), "Reset");
    EXPECT_EQ(u().m_bottomBarButton2->frame(), QRectF(28, 5, 105, 36));
    EXPECT_FALSE(u().m_bottomBarButton2->isHidden());

    // Move the crop a little so that the grab shows the dimming around it.
    dragOverlay(mask->allControlButtons()[0], QPointF(0, 201.6), QPointF(60, 215));
    dragOverlay(mask->allControlButtons()[3], QPointF(320, 278.4), QPointF(250, 270));
    testsupport::saveArtifact(window->grab().toImage(), QStringLiteral("preview_crop_mode"));

    // Cancel: back to normal mode with the panorama unchanged.
    click(u().m_topBarLeftButton);
    fnd::Clock::advance(0.5);
    EXPECT_FALSE(preview->isEditing());
    EXPECT_TRUE(u().m_clipPreviewContentView->isHidden());
    EXPECT_FALSE(u().m_previewView->isHidden());
    // An equal key shows that the moved crop rectangle had no effect on the panorama, not even a
    // pixel-identical copy.
    EXPECT_EQ(preview->image().bitmap().cacheKey(), bitmap.cacheKey());
    EXPECT_EQ(u().m_bottomBarButton->titleForState(ui::ControlState::Normal), "Edit");
    EXPECT_EQ(u().m_bottomBarButton->frame(), QRectF(108, 5, 105, 36));
    EXPECT_TRUE(u().m_bottomBarButton2->isHidden());
    EXPECT_EQ(u().m_topBarLeftButton->titleForState(ui::ControlState::Normal), "Back");
    expectBackgrounds(u().m_topBarLeftButton, "san_btn");
    expectBackgrounds(u().m_topBarRightButton, "san_btn");
}

TEST_F(PreviewScreen, ApplyingTheWholeRectangleGivesTheWholePanoramaBack)
{
    // Wide and tall pictures, and sizes whose fitted height or width is no whole number of points
    // (1500 x 429 and 100 x 243 lost a row or drew the picture a row low in single precision).
    const QSize sizes[] = {{2000, 480}, {1500, 429}, {100, 243}, {1234, 567}, {3001, 719}, {641, 1000},
                           {999, 333},  {320, 480},  {480, 320}, {7, 1000},   {16000, 480}};
    for (const QSize size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        const QImage picture = panoramaBitmap(size.width(), size.height());
        preview->setImage(fnd::Image(picture));
        // Each round must start in normal mode, because the bottom button means Cut once crop mode
        // is on. For 1500 x 429, k is 4.6875 and the fitted height 91.52 points, so mapping back
        // to pixels depends on careful rounding.
        enterCropMode();
        click(u().m_topBarRightButton);
        EXPECT_FALSE(preview->isEditing());
        // The result is in place as soon as the button is pressed, before the bars have finished
        // moving. Converting to a format with alpha keeps transparent pixels visible to the
        // comparison, as the source pixels all have alpha 255.
        const QImage out = preview->image().upright().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(out.size(), size);
        // Starting from the size check keeps the loops from reading outside a result that is too
        // small, and the flag in both conditions ends them at the first mismatch.
        bool same = out.size() == size;
        for (int y = 0; y < size.height() && same; ++y)
            for (int x = 0; x < size.width() && same; ++x)
                same = out.pixel(x, y) == picture.pixel(x, y);
        EXPECT_TRUE(same) << "every pixel in its place, none transparent";
        fnd::Clock::advance(0.5);
        EXPECT_EQ(u().m_bottomBarButton->titleForState(ui::ControlState::Normal), "Edit");
        // The working copy must be gone after the apply, so that the next crop starts from the new
        // panorama.
        EXPECT_TRUE(preview->editingImage().isNull());
    }
}

TEST_F(PreviewScreen, ClipImageCutsTheMovedRectangleAtKTimesItsPlace)
{
    enterCropMode();
    ClipMaskView* mask = u().m_maskView;
    // Top-left handle from (0, 201.6) to (32, 211.6): 32 points are 200 pixels.
    dragOverlay(mask->allControlButtons()[0], QPointF(0, 202), QPointF(32, 212));
    const QRectF crop = mask->clipRect();
    const double k = 6.25;
    const int ox = int(std::lround(k * crop.x()));
    // The crop rectangle includes the empty area above the picture, so its 201.6 points come off
    // before scaling. The vertical values fall on half pixels, 6.25 * 10 = 62.5 and 6.25 * 66.8 =
    // 417.5, where rounding may go either way; they are derived from the actual rectangle, and
    // only the horizontal ones are compared with literals.
    const int oy = int(std::lround(k * (crop.y() - (480 - 76.8) / 2)));
    const QSize size(int(std::lround(k * crop.width())), int(std::lround(k * crop.height())));
    EXPECT_EQ(ox, 200);
    EXPECT_EQ(size.width(), 1800);

    click(u().m_bottomBarButton); // "Cut"
    EXPECT_TRUE(preview->isEditing()) << "a cut stays in crop mode";
    const QImage cut = preview->editingImage().upright();
    ASSERT_EQ(cut.size(), size);
    // A difference of exactly 0 is expected because a crop copies pixels without resampling; being
    // off by one row or column would change the ramps.
    EXPECT_EQ(meanDifference(cut, bitmap.copy(ox, oy, size.width(), size.height())), 0.0);
    // The cut is loaded for the next crop.
    expectRect(mask->clipRect(), mask->maxRect());
    EXPECT_EQ(preview->image().bitmap().cacheKey(), bitmap.cacheKey()) << "the panorama waits for the apply";

    click(u().m_bottomBarButton2); // "Reset"
    // Reset goes back to the full panorama, not to the state before the last cut.
    EXPECT_EQ(preview->editingImage().size(), QSizeF(2000, 480));

    // Cut again and apply: the crop becomes the panorama and the zoom starts over.
    dragOverlay(mask->allControlButtons()[0], QPointF(0, 202), QPointF(32, 212));
    click(u().m_topBarRightButton);
    EXPECT_EQ(preview->image().size(), QSizeF(size));
    EXPECT_EQ(u().m_scrollContentView->zoomScale(), 1.0);
    // The maximum zoom follows the new shape: 1800 / 320 = 5.625 over a height ratio of about 0.87
    // gives roughly 6.5 instead of the earlier 6.25.
    EXPECT_FLOAT_EQ(float(u().m_scrollContentView->maximumZoomScale()),
                    (size.width() / 320.f) / (size.height() / 480.f));
}

TEST_F(PreviewScreen, OnAVeryWidePanoramaTheCropStaysInsideTheImage)
{
    // 16000 x 480: the picture is 9.6 points high on screen, less than the 36-point minimum.
    const QImage wide = panoramaBitmap(16000, 480);
    preview->setImage(fnd::Image(wide));
    enterCropMode();
    ClipMaskView* mask = u().m_maskView;
    expectRect(mask->maxRect(), QRectF(0, (480 - 9.6f) / 2, 320, 9.6f));
    // With k = 50 the picture is 480 / 50 = 9.6 points high, so the usual floor of 36 has to give
    // way; otherwise the smallest allowed crop would reach beyond the picture.
    EXPECT_LE(mask->minSize().height(), mask->maxRect().height());
    // Drag the bottom-right handle up and left as far as it goes, then the top-left one down.
    dragOverlay(mask->allControlButtons()[3], QPointF(320, 240), QPointF(100, 0));
    dragOverlay(mask->allControlButtons()[0], QPointF(0, 235), QPointF(50, 400));
    const QRectF crop = mask->clipRect();
    const QRectF max = mask->maxRect();
    // The small tolerance absorbs single-precision rounding; at 50 pixels per point it amounts to
    // 0.005 pixels.
    EXPECT_GE(crop.top(), max.top() - 1e-4);
    EXPECT_LE(crop.y() + crop.height(), max.y() + max.height() + 1e-4);

    click(u().m_topBarRightButton);
    const QImage out = preview->image().upright();
    ASSERT_FALSE(out.isNull());
    EXPECT_LE(out.height(), 480);
    // A crop reaching past the picture would leave pixels without source data, and these would
    // show as transparent. The break leaves just the current row, so the outer loop tests the flag
    // as well.
    bool opaque = true;
    for (int y = 0; y < out.height() && opaque; ++y)
        for (int x = 0; x < out.width(); x += 3)
            if (qAlpha(out.pixel(x, y)) != 255) {
                opaque = false;
                break;
            }
    EXPECT_TRUE(opaque) << "no transparent margins";
}

TEST_F(PreviewScreen, ExportPanelOpensWithThePopoverAndCancelClosesIt)
{
    click(u().m_topBarRightButton);
    EXPECT_FALSE(u().m_exportSelView->isHidden());
    EXPECT_TRUE(u().m_exportSelContentView->layer()->animationForKey("popover"));
    click(u().m_exportSelCancelButton);
    fnd::Clock::advance(0.3);
    EXPECT_FALSE(u().m_exportSelView->isHidden()) << "cancel is ignored during the popover";
    fnd::Clock::advance(0.4);
    // The popover is over and the panel still open, so the earlier Cancel was discarded rather
    // than carried out late.
    EXPECT_FALSE(u().m_exportSelView->isHidden());
    EXPECT_FALSE(preview->isAnimating());
    testsupport::saveArtifact(window->grab().toImage(), QStringLiteral("preview_export_panel"));
    click(u().m_exportSelCancelButton);
    EXPECT_TRUE(u().m_exportSelContentView->layer()->animationForKey("zoomOut1"));
    fnd::Clock::advance(0.2);
    EXPECT_TRUE(u().m_exportSelView->isHidden());
    EXPECT_FALSE(u().m_exportSelContentView->layer()->animationForKey("zoomOut1"));
    EXPECT_FALSE(preview->isAnimating());
}

TEST_F(PreviewScreen, SavingWritesTheCroppedPanoramaIntoTheAlbumAndSaysSaved)
{
    const QString dir = useAlbumFolder();
    enterCropMode();
    dragOverlay(u().m_maskView->allControlButtons()[0], QPointF(0, 202), QPointF(32, 212));
    click(u().m_topBarRightButton);
    const QImage cropped = preview->image().upright();
    // The change back to normal mode must end first, or the press on Save would be ignored.
    fnd::Clock::advance(0.5);

    saveToAlbum();
    EXPECT_TRUE(u().m_exportSelView->isHidden());
    // The indicator and its label may not exist yet while the write runs, so both are checked
    // before the text is read.
    ASSERT_TRUE(waitFor([] {
        auto* ind = PLVActivityIndicator::existingIndicator();
        return ind && ind->subMessageLabel() && ind->subMessageLabel()->text() == "Saved!";
    }));
    EXPECT_TRUE(ui::AlertView::visibleAlerts().isEmpty());
    const QStringList files = QDir(dir).entryList({"*.JPG"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QImage saved;
    ASSERT_TRUE(saved.load(QDir(dir).filePath(files[0]), "JPEG"));
    // The sizes must match exactly, which also keeps the pixel comparison within bounds. JPEG is
    // lossy, so the colours may differ by a mean of up to 4 of 255 levels.
    ASSERT_EQ(saved.size(), cropped.size());
    EXPECT_LT(meanDifference(saved, cropped), 4.0);
    fnd::Clock::advance(2); // the overlay goes
}

TEST_F(PreviewScreen, AFailedAlbumWriteIsShownAsAFailure)
{
    // The album folder would have to live inside a regular file.
    const QString blocker = testsupport::tempDir() + QStringLiteral("/not-a-folder");
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    fnd::Defaults::standard().setValue(media::kPhotoAlbumFolderKey, blocker + QStringLiteral("/album"));
    saveToAlbum();
    ASSERT_TRUE(waitFor([] { return !ui::AlertView::visibleAlerts().isEmpty(); }));
    ui::AlertView* alert = ui::AlertView::visibleAlerts().first();
    EXPECT_EQ(alert->title(), "Error");
    EXPECT_FALSE(alert->message().isEmpty());
    auto* ind = PLVActivityIndicator::existingIndicator();
    // A failure must not also report success. There may be no indicator at all, which is fine too,
    // hence the chain of null checks.
    EXPECT_FALSE(ind && ind->subMessageLabel() && ind->subMessageLabel()->text() == "Saved!");
    EXPECT_FALSE(preview->isAnimating());
}

TEST_F(PreviewScreen, BackPopsTheScreen)
{
    // QPointer turns null when the object is destroyed, which makes the deletion observable
    // without touching the dangling preview member.
    QPointer<PreviewViewController> alive(preview);
    click(u().m_topBarLeftButton);
    fnd::Clock::advance(1);
    EXPECT_EQ(nav->topViewController(), capture);
    QCoreApplication::processEvents();
    // Without a running event loop, processEvents() does not carry out deferred deletions, so they
    // are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive) << "the popped screen goes away";
}
