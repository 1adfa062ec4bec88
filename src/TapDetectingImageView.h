#pragma once
// An image view that tells single taps, double taps and two-finger taps apart and reports each
// with its point (in the view's own coordinates) to its delegate. A single tap is reported
// kSingleTapDelay seconds after the finger lifts, unless another tap begins first; a double tap is
// reported at once. Touch screens send real touches; a mouse press acts as one finger.
#include "foundation/Clock.h"
#include "ui/ImageView.h"

#include <QHash>

class TapDetectingImageView;

// All optional.
class TapDetectingImageViewDelegate {
public:
    virtual ~TapDetectingImageViewDelegate() = default;
    virtual void tapDetectingImageViewGotSingleTapAtPoint(TapDetectingImageView*, QPointF) {}
    virtual void tapDetectingImageViewGotDoubleTapAtPoint(TapDetectingImageView*, QPointF) {}
    virtual void tapDetectingImageViewGotTwoFingerTapAtPoint(TapDetectingImageView*, QPointF) {}
};

class TapDetectingImageView : public ui::ImageView {
    Q_OBJECT
public:
    explicit TapDetectingImageView(QWidget* parent = nullptr);
    explicit TapDetectingImageView(const fnd::Image& image, QWidget* parent = nullptr);
    ~TapDetectingImageView() override;

    TapDetectingImageViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(TapDetectingImageViewDelegate* d) { m_delegate = d; }

    QPointF tapLocation() const { return m_tapLocation; }
    bool multipleTouches() const { return m_multipleTouches; }
    bool twoFingerTapIsPossible() const { return m_twoFingerTapIsPossible; }
    bool singleTapPending() const { return m_pendingSingleTap != 0; }
    // Drops a single tap that is still waiting for its delay; it is never reported.
    void cancelPendingSingleTap();

    // A single tap waits this long for a second one; a touch that begins within this time of the
    // last tap's end, near it, counts as the next tap of a series.
    static constexpr double kSingleTapDelay = 0.35;
    static constexpr double kMultiTapInterval = kSingleTapDelay;
    static constexpr double kMultiTapDistance = 45;

    // One touch as the detector sees it.
    struct Touch {
        QPointF location; // in the view
        int tapCount = 1;
    };
    // The touch steps, in the form a touch screen delivers them: the touches that changed and the
    // number of the event's touches on this view (those that changed included).
    void touchesBegan(int touchesOnView);
    void touchesEnded(const QList<Touch>& ended, int touchesOnView);
    void touchesCancelled();

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void setUp();
    void handleSingleTap();
    void handleDoubleTap();
    void handleTwoFingerTap();
    int tapCountForPressAt(QPointF p);
    void tapEndedAt(QPointF p, int count);

    TapDetectingImageViewDelegate* m_delegate = nullptr;
    QPointF m_tapLocation;
    bool m_multipleTouches = false;
    bool m_twoFingerTapIsPossible = true;
    fnd::Clock::TimerId m_pendingSingleTap = 0;

    // Tap counting.
    double m_lastTapEnd = -1e9;
    QPointF m_lastTapPoint;
    int m_lastTapCount = 0;
    int m_mouseTapCount = 0;
    bool m_mousePressed = false;
    QHash<int, int> m_touchTapCounts; // touch id -> tap count given at its press
};
