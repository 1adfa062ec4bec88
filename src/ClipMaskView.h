#pragma once
// The crop rectangle editor laid over the image being cropped: everything outside the crop
// rectangle is dimmed, a thin frame surrounds it, and the frame and four corner handles can be
// dragged. Every change stays inside the maximum rectangle and, for corner drags, keeps at least
// the minimum size. The owner sets the maximum rectangle, the minimum size and the crop rectangle
// (in that order) and reads the result from clipRect().
#include "ClipControlButton.h"
#include "ui/View.h"

#include <QList>
#include <QPointer>

class ClipMaskView : public ui::View, public ClipControlButtonDelegate {
    Q_OBJECT
public:
    explicit ClipMaskView(QWidget* parent = nullptr);
    explicit ClipMaskView(const QRectF& frame, QWidget* parent = nullptr);

    QRectF clipRect() const { return m_clipRect; }
    void setClipRect(const QRectF& r);
    QSizeF minSize() const { return m_minSize; }
    void setMinSize(const QSizeF& s) { m_minSize = s; }
    QRectF maxRect() const { return m_maxRect; }
    void setMaxRect(const QRectF& r) { m_maxRect = r; }

    // The corner handles: top-left, top-right, bottom-left, bottom-right.
    QList<ClipControlButton*> allControlButtons() const;
    ui::View* bgView() const { return m_bgView; }
    ClipControlButton* maskView() const { return m_maskView; }

    static constexpr double kHandleSize = 36;

    // ClipControlButtonDelegate
    void controlButtonDidBegan(ClipControlButton* button) override;
    void controlButtonWillMoveWithTouch(ClipControlButton* button, const ClipTouch& touch) override;
    void controlButtonDidEnded(ClipControlButton* button) override;

signals:
    // Sent by every setClipRect, with the rectangle set.
    void clipRectSet(const QRectF& rect);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void loadUI();

    QRectF m_clipRect;
    QSizeF m_minSize;
    QRectF m_maxRect;
    QList<QPointer<ClipControlButton>> m_allControlButtons;
    QPointer<ui::View> m_bgView;
    QPointer<ClipControlButton> m_maskView;
};
