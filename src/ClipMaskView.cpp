/*
 * Shows a crop rectangle over a dimmed view and lets the user drag the whole rectangle or its four
 * corners. The pieces report touches here; controlButtonWillMoveWithTouch limits the new position,
 * builds a rectangle and passes it to setClipRect, which updates the dimming, handles and frame
 * piece together and emits clipRectSet. The handles' centres serve as the current corners for the
 * next drag, so they must stay in step with the rectangle.
 */
#include "ClipMaskView.h"

#include "getUIImageByName.h"

#include <QPainterPath>
#include <algorithm>

namespace {
// The values index m_allControlButtons and must match the order of icons in loadUI and of corners
// in setClipRect.
enum Corner { TopLeft = 0, TopRight = 1, BottomLeft = 2, BottomRight = 3 };
}

ClipMaskView::ClipMaskView(QWidget* parent) : ui::View(parent)
{
    loadUI();
}

ClipMaskView::ClipMaskView(const QRectF& frame, QWidget* parent) : ui::View(parent)
{
    // Comes before loadUI, which takes the outer limit and the first crop rectangle from bounds().
    setFrame(frame);
    loadUI();
}

void ClipMaskView::loadUI()
{
    setBackgroundColor(Qt::transparent);

    // The dimming; its mask has no path yet, so nothing is dimmed before the first crop rectangle.
    m_bgView = new ui::View(bounds(), this);
    m_bgView->setBackgroundColor(QColor(0, 0, 0, int(std::lround(0.7 * 255))));
    m_bgView->setUserInteractionEnabled(false);
    m_bgView->layer()->setMaskPath(QPainterPath(), Qt::OddEvenFill);

    m_maskView = new ClipControlButton(this);
    m_maskView->setDelegate(this);
    m_maskView->setBackgroundColor(Qt::transparent);
    m_maskView->setBorder(2, QColor(255, 255, 255, int(std::lround(0.6 * 255))));

    const char* icons[] = {"yzd_btn", "yyd_btn", "zxd_btn", "yxd_btn"};
    for (const char* icon : icons) {
        // Made after the frame piece, so the handles lie above it and get the touches where they
        // overlap.
        auto* b = new ClipControlButton(QRectF(0, 0, kHandleSize, kHandleSize), this);
        b->setDelegate(this);
        b->setIcon(getUIImageByName(QString::fromLatin1(icon)));
        m_allControlButtons << b;
    }

    m_minSize = QSizeF(36, 36);
    m_maxRect = bounds();
    m_clipRect = bounds();
}

QList<ClipControlButton*> ClipMaskView::allControlButtons() const
{
    QList<ClipControlButton*> out;
    for (const auto& b : m_allControlButtons)
        out << b.data();
    return out;
}

void ClipMaskView::setClipRect(const QRectF& r)
{
    m_clipRect = r;
    QPainterPath path;
    path.addRect(bounds());
    // Under odd-even filling the area inside both rectangles counts twice and is left out, which
    // makes the undimmed hole.
    path.addRect(r);
    m_bgView->layer()->setMaskPath(path, Qt::OddEvenFill);

    const QPointF corners[] = {r.topLeft(), QPointF(r.x() + r.width(), r.y()), QPointF(r.x(), r.y() + r.height()),
                               QPointF(r.x() + r.width(), r.y() + r.height())};
    for (int i = 0; i < m_allControlButtons.size(); ++i)
        m_allControlButtons[i]->setCenter(corners[i]);
    m_maskView->setFrame(r);
    emit clipRectSet(r);
}

void ClipMaskView::controlButtonDidBegan(ClipControlButton*) {}
void ClipMaskView::controlButtonDidEnded(ClipControlButton*) {}

void ClipMaskView::controlButtonWillMoveWithTouch(ClipControlButton* button, const ClipTouch& touch)
{
    const QSizeF off = button->touchBeginOffset();
    const QPointF loc = touch.locationInView(this);
    // Takes off the grab offset, so x and y are where the piece's centre should go.
    double x = loc.x() - off.width();
    double y = loc.y() - off.height();
    const QRectF& m = m_maxRect;

    if (button == m_maskView) {
        const double hw = button->frame().width() / 2, hh = button->frame().height() / 2;
        // In a limit 300 wide starting at 0, a frame 100 wide keeps its centre between 50 and 250.
        x = std::min(std::max(x, m.x() + hw), m.x() + m.width() - hw);
        y = std::min(std::max(y, m.y() + hh), m.y() + m.height() - hh);
        setClipRect(QRectF(x - hw, y - hh, button->frame().width(), button->frame().height()));
        return;
    }

    const int corner = int(m_allControlButtons.indexOf(button));
    if (corner < 0)
        return;
    const QPointF tl = m_allControlButtons[TopLeft]->center();
    const QPointF tr = m_allControlButtons[TopRight]->center();
    const QPointF bl = m_allControlButtons[BottomLeft]->center();
    const QPointF br = m_allControlButtons[BottomRight]->center();
    const bool left = corner == TopLeft || corner == BottomLeft;
    const bool top = corner == TopLeft || corner == TopRight;
    // The minimum size is applied last and so wins over the outer limit. With the right side at
    // 200 and a minimum of 36, dragging a left handle to 190 stops at 164.
    if (left)
        x = std::min(std::max(x, m.x()), tr.x() - m_minSize.width());
    if (top)
        y = std::min(std::max(y, m.y()), bl.y() - m_minSize.height());
    if (!left)
        x = std::max(std::min(x, m.x() + m.width()), tl.x() + m_minSize.width());
    if (!top)
        y = std::max(std::min(y, m.y() + m.height()), tl.y() + m_minSize.height());

    QRectF r;
    switch (corner) {
    // The sides not being dragged come from the other handles: x = 164 and y = 120 with the bottom
    // right at (200, 200) give a rectangle 36 by 80.
    case TopLeft: r = QRectF(x, y, br.x() - x, br.y() - y); break;
    case TopRight: r = QRectF(bl.x(), y, x - bl.x(), bl.y() - y); break;
    case BottomLeft: r = QRectF(x, tr.y(), tr.x() - x, y - tr.y()); break;
    default: r = QRectF(tl.x(), tl.y(), x - tl.x(), y - tl.y()); break;
    }
    setClipRect(r);
}

void ClipMaskView::resizeEvent(QResizeEvent* e)
{
    ui::View::resizeEvent(e);
    // A resize can come before loadUI has made the dimming view, since one constructor sets the
    // frame first.
    if (m_bgView)
        m_bgView->setFrame(bounds());
}
