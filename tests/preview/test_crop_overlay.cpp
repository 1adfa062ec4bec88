/*
 * Checks how a crop rectangle follows the drags on its four corner handles and its frame. The
 * tests send mouse events to a single piece in a shown window; the piece passes the touch to the
 * overlay, which clamps the new rectangle, stores it and places handles, frame and dimming again.
 * Points are given in overlay coordinates and converted for the piece that is pressed. The last
 * tests look at one piece alone: its icon, and a drag that is cut off when the piece or its parent
 * is hidden or disabled.
 */
#include "ClipMaskView.h"
#include "ui/Window.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>

namespace {

// The values are positions in the list from allControlButtons(), so they must follow the order of
// that list.
enum Corner { TL = 0, TR = 1, BL = 2, BR = 3 };

// The overlay of a 2000 x 480 panorama in a 320 x 480 crop view.
const QRectF kMaxRect(0, 201.6f, 320, 76.8f);

struct CropOverlay : ::testing::Test {
    ui::Window window{QRectF(0, 0, 320, 480)};
    ClipMaskView* mask = nullptr;

    void SetUp() override
    {
        mask = new ClipMaskView(QRectF(0, 0, 320, 480));
        window.addSubview(mask);
        window.show();
        // The picture is scaled by 320 / 2000 = 0.16, which makes it 480 * 0.16 = 76.8 high.
        // Centred in 480, it starts at (480 - 76.8) / 2 = 201.6.
        mask->setMaxRect(kMaxRect);
        mask->setMinSize(QSizeF(36, 36));
        mask->setClipRect(kMaxRect);
    }

    ClipControlButton* handle(int corner) { return mask->allControlButtons().at(corner); }

    // Presses `piece` at `from` (overlay coordinates), moves through `to` and releases there.
    // Answers how many crop rectangles the moves set.
    int drag(ClipControlButton* piece, QPointF from, const std::vector<QPointF>& to)
    {
        // Made at the start of the drag, so rectangles set while a test prepares the overlay
        // aren't counted.
        QSignalSpy spy(mask, &ClipMaskView::clipRectSet);
        // Converted anew for each event, because the piece moves along with the drag and its own
        // coordinates shift with it. toPoint() rounds, so whole overlay coordinates give the exact
        // results.
        auto inPiece = [&](QPointF p) { return piece->mapFrom(mask, p.toPoint()); };
        QTest::mousePress(piece, Qt::LeftButton, {}, inPiece(from));
        for (const QPointF& p : to)
            QTest::mouseMove(piece, inPiece(p));
        // Lets go where the last move ended, so the release itself adds no distance.
        QTest::mouseRelease(piece, Qt::LeftButton, {}, inPiece(to.empty() ? from : to.back()));
        return int(spy.count());
    }
};

// The limits are written as float values and widened to double, so exact equality would fail in
// the last digits.
void expectRect(const QRectF& actual, const QRectF& expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-3) << "x";
    EXPECT_NEAR(actual.y(), expected.y(), 1e-3) << "y";
    EXPECT_NEAR(actual.width(), expected.width(), 1e-3) << "width";
    EXPECT_NEAR(actual.height(), expected.height(), 1e-3) << "height";
}

} // namespace

TEST_F(CropOverlay, SetUpAndSetClipRectPlaceTheHandlesTheFrameAndTheDimming)
{
    // A new overlay that nobody has configured: both rectangles start as its full size.
    ClipMaskView fresh(QRectF(0, 0, 200, 100));
    EXPECT_EQ(fresh.minSize(), QSizeF(36, 36));
    EXPECT_EQ(fresh.maxRect(), QRectF(0, 0, 200, 100));
    EXPECT_EQ(fresh.clipRect(), QRectF(0, 0, 200, 100));
    EXPECT_TRUE(fresh.bgView()->layer()->hasMask());
    EXPECT_TRUE(fresh.bgView()->layer()->maskPath().isEmpty()) << "nothing dimmed before the first rectangle";

    const QRectF r(40, 210, 120, 50);
    mask->setClipRect(r);
    EXPECT_EQ(handle(TL)->center(), QPointF(40, 210));
    EXPECT_EQ(handle(TR)->center(), QPointF(160, 210));
    EXPECT_EQ(handle(BL)->center(), QPointF(40, 260));
    EXPECT_EQ(handle(BR)->center(), QPointF(160, 260));
    EXPECT_EQ(handle(TL)->frame().size(), QSizeF(36, 36));
    EXPECT_EQ(mask->maskView()->frame(), r);
    const QPainterPath dim = mask->bgView()->layer()->maskPath();
    // With this rule an area enclosed twice counts as outside. The crop rectangle lies within the
    // outer one, so it becomes a hole in the dimming.
    EXPECT_EQ(dim.fillRule(), Qt::OddEvenFill);
    EXPECT_TRUE(dim.contains(QPointF(10, 10)));
    EXPECT_FALSE(dim.contains(QPointF(100, 235))) << "the crop rectangle is the hole";
}

TEST_F(CropOverlay, FrameDragMovesWithoutResizingAndStopsAtTheMaximumRectangle)
{
    mask->setClipRect(QRectF(100, 210, 100, 50));
    ClipControlButton* frame = mask->maskView();
    // The maximum rectangle ends at 320 and 278.4, so a frame of 100 x 50 can go no further than x
    // = 320 - 100 = 220 and y = 278.4 - 50 = 228.4.
    struct Case {
        const char* what;
        QPointF by;
        QRectF expected;
    } cases[] = {
        {"inside", QPointF(30, 5), QRectF(130, 215, 100, 50)},
        {"beyond the right edge", QPointF(400, 0), QRectF(220, 210, 100, 50)},
        {"beyond the left and top edges", QPointF(-400, -400), QRectF(0, 201.6f, 100, 50)},
        {"beyond the bottom edge", QPointF(0, 300), QRectF(100, 201.6f + 76.8f - 50, 100, 50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mask->setClipRect(QRectF(100, 210, 100, 50));
        // The centre of the frame, well away from the corner handles, so the drag moves the whole
        // rectangle.
        const QPointF start(150, 235);
        EXPECT_EQ(drag(frame, start, {start + c.by / 2, start + c.by}), 2) << "one crop rectangle per move";
        expectRect(mask->clipRect(), c.expected);
        expectRect(frame->frame(), c.expected);
        EXPECT_EQ(frame->touchBeginOffset(), QSizeF(0, 0)) << "cleared when the touch ends";
    }
}

TEST_F(CropOverlay, AFrameLargerThanTheMaximumRectangleGetsItsFarEdgeOnTheEdge)
{
    // 100 high in a maximum rectangle 76.8 high: the second clamp wins.
    mask->setClipRect(QRectF(50, 190, 100, 100));
    EXPECT_EQ(drag(mask->maskView(), QPointF(100, 240), {QPointF(101, 240)}), 1);
    // The top edge first moves the frame from y = 190 to 201.6, then the bottom edge moves it to
    // 278.4 - 100 = 178.4. It ends above the maximum rectangle but keeps its height.
    expectRect(mask->clipRect(), QRectF(51, 201.6f + 76.8f - 100, 100, 100));
}

TEST_F(CropOverlay, CornerDragsClampToTheMaximumRectangleAndTheMinimumSize)
{
    // The right edge is at 260 and the bottom edge at 270. The corner opposite the dragged one
    // stays fixed, so the smallest result for the top-left handle starts at 260 - 36 = 224 and 270
    // - 36 = 234.
    const QRectF start(60, 210, 200, 60);
    const double right = 320, bottom = 201.6f + 76.8f;
    struct Case {
        const char* what;
        int corner;
        QPointF to;
        QRectF expected;
    } cases[] = {
        {"top-left inside", TL, QPointF(80, 220), QRectF(80, 220, 180, 50)},
        {"top-left out of the maximum rectangle", TL, QPointF(-50, 100), QRectF(0, 201.6f, 260, 270 - 201.6f)},
        {"top-left onto the bottom-right", TL, QPointF(300, 300), QRectF(260 - 36, 270 - 36, 36, 36)},
        {"top-right out", TR, QPointF(400, 150), QRectF(60, 201.6f, right - 60, 270 - 201.6f)},
        {"top-right onto the left", TR, QPointF(0, 260), QRectF(60, 270 - 36, 36, 36)},
        {"bottom-left out", BL, QPointF(-10, 400), QRectF(0, 210, 260, bottom - 210)},
        {"bottom-left onto the right", BL, QPointF(310, 215), QRectF(260 - 36, 210, 36, 36)},
        {"bottom-right out", BR, QPointF(500, 500), QRectF(60, 210, right - 60, bottom - 210)},
        {"bottom-right onto the top-left", BR, QPointF(0, 0), QRectF(60, 210, 36, 36)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mask->setClipRect(start);
        ClipControlButton* h = handle(c.corner);
        // Grabbing the handle at its centre makes the touch offset zero, so the corner goes
        // exactly to the target unless it is clamped.
        const QPointF from = h->center();
        EXPECT_EQ(drag(h, from, {(from + c.to) / 2, c.to}), 2);
        expectRect(mask->clipRect(), c.expected);
        const QRectF r = mask->clipRect();
        // After a clamp the handle must sit on the corner of the rectangle and not under the
        // finger.
        EXPECT_EQ(handle(TL)->center(), r.topLeft());
        EXPECT_EQ(handle(BR)->center(), r.bottomRight());
    }
}

TEST_F(CropOverlay, AHandleKeepsTheOffsetOfTheTouchThatGrabbedIt)
{
    mask->setClipRect(QRectF(60, 210, 200, 60));
    ClipControlButton* h = handle(TL);
    // The touch starts 10 points right of the handle's centre.
    const QPointF grab = h->center() + QPointF(10, 0);
    QTest::mousePress(h, Qt::LeftButton, {}, h->mapFrom(mask, grab.toPoint()));
    EXPECT_EQ(h->touchBeginOffset(), QSizeF(10, 0));
    // The grab was 10 right of the centre, so a finger at 110 puts the centre at 110 - 10 = 100.
    // Without the offset the handle would jump to the finger on the first move.
    const QPoint finger(110, 230);
    QTest::mouseMove(h, h->mapFrom(mask, finger));
    EXPECT_EQ(h->center(), QPointF(100, 230)) << "the centre stays 10 points left of the finger";
    QTest::mouseRelease(h, Qt::LeftButton, {}, h->mapFrom(mask, finger));
    EXPECT_EQ(h->touchBeginOffset(), QSizeF(0, 0));
}

TEST_F(CropOverlay, TheHandleIconSitsInTheMiddleOfThePiece)
{
    ClipControlButton* h = handle(TR);
    ASSERT_FALSE(h->icon().isNull());
    EXPECT_EQ(h->iconImageView()->frame(), QRectF(0, 0, 36, 36));
    // Half of 51 is 25.5, rounded down to 25, so the icon starts at 25 - 18 = 7 and stays on whole
    // points.
    h->setFrame(QRectF(0, 0, 51, 51));
    EXPECT_EQ(h->iconImageView()->frame(), QRectF(25 - 18, 25 - 18, 36, 36)) << "centred on the floor of the half";
}

namespace {
// Counts the calls only, so the tests can show that each begin is matched by exactly one end.
struct PieceLog : ClipControlButtonDelegate {
    int began = 0, moved = 0, ended = 0;
    void controlButtonDidBegan(ClipControlButton*) override { ++began; }
    void controlButtonWillMoveWithTouch(ClipControlButton*, const ClipTouch&) override { ++moved; }
    void controlButtonDidEnded(ClipControlButton*) override { ++ended; }
};
} // namespace

TEST(CropPiece, ADragTakenAwayEndsLikeALiftedFinger)
{
    struct Case {
        const char* what;
        // Each pair takes the piece out of use in the middle of a drag and then brings it back, so
        // the stray move below does reach a piece that could react.
        std::function<void(ui::View* holder, ClipControlButton* piece)> takeAway, giveBack;
    } cases[] = {
        {"piece hidden", [](ui::View*, ClipControlButton* p) { p->setHiddenView(true); },
         [](ui::View*, ClipControlButton* p) { p->setHiddenView(false); }},
        {"overlay hidden", [](ui::View* h, ClipControlButton*) { h->setHiddenView(true); },
         [](ui::View* h, ClipControlButton*) { h->setHiddenView(false); }},
        {"piece disabled", [](ui::View*, ClipControlButton* p) { p->setEnabled(false); },
         [](ui::View*, ClipControlButton* p) { p->setEnabled(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui::Window window{QRectF(0, 0, 320, 480)};
        auto* holder = new ui::View(QRectF(0, 0, 320, 480));
        window.addSubview(holder);
        auto* piece = new ClipControlButton(QRectF(100, 100, 36, 36), holder);
        PieceLog log;
        piece->setDelegate(&log);
        window.show();

        // The piece is 36 wide with its centre at 18, so a press at 28 gives an offset of 10.
        QTest::mousePress(piece, Qt::LeftButton, {}, QPoint(28, 18));
        ASSERT_EQ(piece->touchBeginOffset(), QSizeF(10, 0));
        c.takeAway(holder, piece);
        EXPECT_EQ(piece->touchBeginOffset(), QSizeF(0, 0));
        EXPECT_EQ(log.ended, 1) << "the delegate hears that the drag ended";
        c.giveBack(holder, piece);
        // Built by hand so that it reports the left button as held although the drag has already
        // been ended. The piece must go by its own state and not by the buttons in the event.
        QMouseEvent move(QEvent::MouseMove, QPointF(30, 20), piece->mapToGlobal(QPointF(30, 20)), Qt::NoButton,
                         Qt::LeftButton, {});
        QCoreApplication::sendEvent(piece, &move);
        EXPECT_EQ(log.moved, 0) << "a stray move after the cancel drags nothing";
        // The late release must not report a second end, as the delegate has already been told.
        QTest::mouseRelease(piece, Qt::LeftButton, {}, QPoint(30, 20));
        EXPECT_EQ(log.ended, 1);

        // The next drag works as usual.
        QTest::mousePress(piece, Qt::LeftButton, {}, QPoint(18, 18));
        QTest::mouseMove(piece, QPoint(20, 20));
        QTest::mouseRelease(piece, Qt::LeftButton, {}, QPoint(20, 20));
        // The counts run on from the cancelled drag: two begins and two ends, but only one move,
        // since the stray one was ignored.
        EXPECT_EQ(log.began, 2);
        EXPECT_EQ(log.moved, 1);
        EXPECT_EQ(log.ended, 2);
    }
}
