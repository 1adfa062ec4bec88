#pragma once
// A touch-tracking piece of the crop overlay: the frame over the crop rectangle or one of its
// corner handles. It shows an icon at its natural size in the middle and reports its touches to
// its delegate; where it goes is the delegate's business. A touch screen's single finger arrives
// as mouse presses.
#include "ui/ImageView.h"
#include "ui/View.h"

#include <QPointer>

class ClipControlButton;

// A touch as the piece reports it: where the finger is now.
struct ClipTouch {
    QPointF globalPosition;
    QPointF locationInView(const QWidget* view) const { return view->mapFromGlobal(globalPosition); }
};

class ClipControlButtonDelegate {
public:
    virtual ~ClipControlButtonDelegate() = default;
    virtual void controlButtonDidBegan(ClipControlButton* button) = 0;
    virtual void controlButtonWillMoveWithTouch(ClipControlButton* button, const ClipTouch& touch) = 0;
    virtual void controlButtonDidEnded(ClipControlButton* button) = 0;
};

class ClipControlButton : public ui::View {
    Q_OBJECT
public:
    explicit ClipControlButton(QWidget* parent = nullptr);
    explicit ClipControlButton(const QRectF& frame, QWidget* parent = nullptr);

    ClipControlButtonDelegate* delegate() const { return m_delegate; }
    void setDelegate(ClipControlButtonDelegate* d) { m_delegate = d; }

    fnd::Image icon() const;
    void setIcon(const fnd::Image& icon);
    ui::ImageView* iconImageView() const { return m_iconImageView; }

    // The frame as set, before the widget rounds it to whole points.
    QRectF frame() const { return m_frame; }
    void setFrame(const QRectF& r);
    QPointF center() const { return m_frame.center(); }
    void setCenter(const QPointF& c);

    // Offset of the current touch from the piece's centre when it began; (0, 0) without a touch.
    QSizeF touchBeginOffset() const { return m_beginOffset; }

    // A border drawn inside the bounds (none while the width is 0).
    void setBorder(double width, const QColor& color);
    double borderWidth() const { return m_borderWidth; }
    QColor borderColor() const { return m_borderColor; }

    void resizeUI();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    // A touch taken away (the piece or the overlay hidden, the piece disabled) ends like a lift.
    void hideEvent(QHideEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void loadUI();
    void syncFrame();
    void touchBegan(QPointF globalPos);
    void touchMoved(QPointF globalPos);
    void touchEnded();

    QPointer<ui::ImageView> m_iconImageView;
    ClipControlButtonDelegate* m_delegate = nullptr;
    QSizeF m_beginOffset;
    QRectF m_frame;
    bool m_tracking = false;
    double m_borderWidth = 0;
    QColor m_borderColor;
};
