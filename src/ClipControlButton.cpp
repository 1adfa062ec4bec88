/*
 * Draws a piece with a centred icon and an optional border, and turns left-button presses, moves
 * and releases into touch calls to its delegate. It keeps an exact fractional frame beside the
 * widget's whole-point geometry; setFrame writes both, and syncFrame adopts the geometry when
 * something else has placed the widget. A touch runs from touchBegan to touchEnded, which hiding
 * or disabling the piece also calls, and m_tracking keeps it from ending twice.
 */
#include "ClipControlButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

ClipControlButton::ClipControlButton(QWidget* parent) : ui::View(parent)
{
    loadUI();
}

ClipControlButton::ClipControlButton(const QRectF& frame, QWidget* parent) : ui::View(parent)
{
    loadUI();
    setFrame(frame);
}

void ClipControlButton::loadUI()
{
    setBackgroundColor(Qt::transparent);
    m_frame = QRectF(geometry());
    m_iconImageView = new ui::ImageView(this);
    m_iconImageView->setContentMode(ui::ContentMode::ScaleToFill);
    resizeUI();
}

fnd::Image ClipControlButton::icon() const { return m_iconImageView->image(); }

void ClipControlButton::setIcon(const fnd::Image& icon)
{
    m_iconImageView->setImage(icon);
    resizeUI();
}

void ClipControlButton::setFrame(const QRectF& r)
{
    // Set before the widget moves, because the move and resize events run syncFrame, which
    // compares this frame with the geometry.
    m_frame = r;
    ui::View::setFrame(r);
    resizeUI();
}

void ClipControlButton::setCenter(const QPointF& c)
{
    // Starts from the exact frame, so repeated moves keep the size and pile up no rounding.
    QRectF f = m_frame;
    f.moveCenter(c);
    setFrame(f);
}

void ClipControlButton::syncFrame()
{
    // Someone placed the widget directly: its whole-point geometry becomes the frame.
    const QRect g = geometry();
    const QRect mine(int(std::lround(m_frame.x())), int(std::lround(m_frame.y())), int(std::lround(m_frame.width())),
                     int(std::lround(m_frame.height())));
    // An x of 10.4 rounds to 10 and matches a widget at 10, so the fraction survives; a widget put
    // at 12 replaces it.
    if (g != mine)
        m_frame = QRectF(g);
}

void ClipControlButton::resizeUI()
{
    if (!m_iconImageView)
        return;
    const QSizeF s = m_iconImageView->image().size();
    // A piece 45 wide has its centre at 22, so an icon 20 wide starts at x = 12.
    const QPointF c(std::floor(width() * 0.5), std::floor(height() * 0.5));
    m_iconImageView->setFrame(QRectF(c.x() - s.width() / 2, c.y() - s.height() / 2, s.width(), s.height()));
}

void ClipControlButton::setBorder(double width, const QColor& color)
{
    m_borderWidth = width;
    m_borderColor = color;
    update();
}

void ClipControlButton::paintEvent(QPaintEvent* e)
{
    ui::View::paintEvent(e);
    if (m_borderWidth <= 0 || !m_borderColor.isValid())
        return;
    QPainter p(this);
    const double w = m_borderWidth;
    const QRectF b = bounds();
    QPainterPath border;
    border.addRect(b);
    border.addRect(b.adjusted(w, w, -w, -w));
    p.fillPath(border, m_borderColor); // odd-even: the ring only
}

void ClipControlButton::resizeEvent(QResizeEvent* e)
{
    ui::View::resizeEvent(e);
    syncFrame();
    resizeUI();
}

void ClipControlButton::moveEvent(QMoveEvent* e)
{
    ui::View::moveEvent(e);
    syncFrame();
}

void ClipControlButton::touchBegan(QPointF globalPos)
{
    // Location in the piece, measured from its exact frame.
    const QPointF inParent = parentWidget() ? parentWidget()->mapFromGlobal(globalPos) : globalPos;
    const QPointF loc = inParent - m_frame.topLeft();
    const QPointF c(m_frame.width() / 2, m_frame.height() / 2);
    // Touching (130, 110) on a 40 by 40 piece at (100, 100) gives (10, -10); a delegate that
    // subtracts this keeps the piece from jumping to the finger.
    m_beginOffset = QSizeF(loc.x() - c.x(), loc.y() - c.y());
    m_tracking = true;
    resizeUI();
    if (m_delegate)
        m_delegate->controlButtonDidBegan(this);
}

void ClipControlButton::touchMoved(QPointF globalPos)
{
    if (m_tracking && m_delegate)
        m_delegate->controlButtonWillMoveWithTouch(this, ClipTouch{globalPos});
}

void ClipControlButton::touchEnded()
{
    if (!m_tracking)
        return;
    // Cleared before the delegate is told, so if the delegate hides or disables the piece, no
    // second end is sent.
    m_tracking = false;
    m_beginOffset = QSizeF(0, 0);
    resizeUI();
    if (m_delegate)
        m_delegate->controlButtonDidEnded(this);
}

void ClipControlButton::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    touchBegan(e->globalPosition());
    e->accept();
}

void ClipControlButton::mouseMoveEvent(QMouseEvent* e)
{
    if (e->buttons() & Qt::LeftButton)
        touchMoved(e->globalPosition());
    e->accept();
}

void ClipControlButton::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        touchEnded();
    e->accept();
}

void ClipControlButton::hideEvent(QHideEvent* e)
{
    ui::View::hideEvent(e);
    touchEnded();
}

void ClipControlButton::changeEvent(QEvent* e)
{
    ui::View::changeEvent(e);
    // The event also comes on enabling, hence the second test.
    if (e->type() == QEvent::EnabledChange && !isEnabled())
        touchEnded();
}
