/*
 * Paints a scaled copy of another window, optionally tinted, and caches it as an image. An
 * application-wide event filter watches that window for update requests, and each one seen while
 * the backdrop is visible drops the cached image and schedules a repaint. The next paint then
 * rebuilds the image through picture(), as do a resize and a change of the window below.
 */
#include "ui/LiveBackdrop.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>

namespace ui {

LiveBackdrop::LiveBackdrop(QWidget* below, const QColor& dim, const QColor& empty, QWidget* parent)
    : View(parent), m_dim(dim), m_empty(empty)
{
    setUserInteractionEnabled(false);
    setBelow(below);
    // Every repaint of the window below, wherever in it, asks for a new picture: Qt asks the window
    // itself for it (an update request), which drawing it into a picture never does.
    qApp->installEventFilter(this);
}

LiveBackdrop::~LiveBackdrop()
{
    // qApp is null once the application object is gone, and a backdrop may outlive it.
    if (qApp)
        qApp->removeEventFilter(this);
}

void LiveBackdrop::setBelow(QWidget* below)
{
    m_below = below ? below->window() : nullptr;
    stale();
}

void LiveBackdrop::stale()
{
    m_picture = QImage();
    update();
}

void LiveBackdrop::resizeEvent(QResizeEvent* e)
{
    View::resizeEvent(e);
    stale();
}

bool LiveBackdrop::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::UpdateRequest && m_below && watched == m_below && isVisible())
        stale();
    // The event is only observed; answering true would keep the window below from repainting.
    return false;
}

QImage LiveBackdrop::picture()
{
    if (!m_picture.isNull() && m_picture.size() == size())
        return m_picture;
    QImage img(size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    QWidget* below = m_below;
    // Rendering the window that holds this backdrop would paint the backdrop again from inside its
    // own painting.
    if (below && below->isVisible() && below != QWidget::window()) {
        QImage shot(below->size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::black);
        below->render(&shot, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        p.drawImage(QRectF(img.rect()), shot);
    } else if (m_empty.isValid()) {
        p.fillRect(img.rect(), m_empty);
    }
    if (m_dim.isValid() && m_dim.alpha() > 0)
        p.fillRect(img.rect(), m_dim);
    p.end();
    m_picture = img;
    return m_picture;
}

void LiveBackdrop::paintEvent(QPaintEvent* e)
{
    const QImage img = picture();
    QPainter p(this);
    p.drawImage(e->rect(), img, e->rect());
}

} // namespace ui
