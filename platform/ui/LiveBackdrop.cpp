#include "ui/LiveBackdrop.h"

#include <QApplication>
#include <QPainter>

namespace ui {

LiveBackdrop::LiveBackdrop(QWidget* below, const QColor& dim, const QColor& empty, QWidget* parent)
    : View(parent), m_dim(dim), m_empty(empty)
{
    setUserInteractionEnabled(false);
    setBelow(below);
    // Every paint of the window below, wherever in it, asks for a new picture.
    qApp->installEventFilter(this);
}

LiveBackdrop::~LiveBackdrop()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

void LiveBackdrop::setBelow(QWidget* below)
{
    m_below = below ? below->window() : nullptr;
    update();
}

bool LiveBackdrop::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type t = event->type();
    if ((t == QEvent::Paint || t == QEvent::UpdateRequest) && !m_drawing && m_below && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == m_below && isVisible())
        update();
    return false;
}

QImage LiveBackdrop::picture()
{
    QImage img(size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    QWidget* below = m_below;
    if (below && below->isVisible() && below != QWidget::window()) {
        QImage shot(below->size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::black);
        m_drawing = true;
        below->render(&shot, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        m_drawing = false;
        p.drawImage(QRectF(img.rect()), shot);
    } else if (m_empty.isValid()) {
        p.fillRect(img.rect(), m_empty);
    }
    if (m_dim.isValid() && m_dim.alpha() > 0)
        p.fillRect(img.rect(), m_dim);
    return img;
}

void LiveBackdrop::paintEvent(QPaintEvent*)
{
    const QImage img = picture();
    QPainter p(this);
    p.drawImage(rect(), img);
}

} // namespace ui
