#include "media/CapturePreviewView.h"

#include "foundation/Clock.h"

#include <QPainter>

namespace media {

CaptureVideoPreviewView::CaptureVideoPreviewView(std::shared_ptr<CaptureSession> session, QWidget* parent)
    : QWidget(parent), m_session(std::move(session))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

CaptureVideoPreviewView::~CaptureVideoPreviewView() { fnd::Clock::cancel(m_timer); }

void CaptureVideoPreviewView::setSession(std::shared_ptr<CaptureSession> session)
{
    m_session = std::move(session);
    m_picture = QImage();
    update();
    scheduleRefresh();
}

void CaptureVideoPreviewView::setVideoGravity(VideoGravity g)
{
    m_gravity = g;
    m_pictureStale = true;
    update();
}

QImage CaptureVideoPreviewView::currentPicture()
{
    const QSize size = this->size();
    QImage out(size, QImage::Format_RGB32);
    out.fill(Qt::black);
    const auto device = m_session && m_session->isRunning() ? m_session->videoDevice() : nullptr;
    if (!device || size.isEmpty()) {
        // A stopped session leaves its last picture on the screen, as a phone's preview does.
        if (m_session && m_picture.size() == size)
            return m_picture;
        return out;
    }
    const bool mirrored = device->position() == CaptureDevicePositionFront;
    if (m_gravity == VideoGravityResizeAspectFill)
        return device->previewImage(size, mirrored);
    QImage frame = device->grabFrame(m_session->presetSize());
    if (frame.isNull())
        return out;
    QImage upright = frame.transformed(QTransform().rotate(90));
    if (mirrored)
        upright = upright.mirrored(true, false);
    QRect target(QPoint(0, 0), size);
    if (m_gravity == VideoGravityResizeAspect) {
        const QSize fitted = upright.size().scaled(size, Qt::KeepAspectRatio);
        target = QRect(QPoint((size.width() - fitted.width()) / 2, (size.height() - fitted.height()) / 2), fitted);
    }
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, upright);
    return out;
}

void CaptureVideoPreviewView::paintEvent(QPaintEvent*)
{
    if (m_pictureStale || m_picture.size() != size()) {
        m_picture = currentPicture();
        m_pictureStale = false;
    }
    QPainter p(this);
    p.drawImage(0, 0, m_picture);
    m_wasRunning = m_session && m_session->isRunning();
    scheduleRefresh();
}

void CaptureVideoPreviewView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    scheduleRefresh();
}

void CaptureVideoPreviewView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    fnd::Clock::cancel(m_timer);
}

void CaptureVideoPreviewView::scheduleRefresh()
{
    // Once per screen frame while visible: a running session's picture moves, and a session
    // that starts or stops changes what is shown.
    if (!isVisible() || fnd::Clock::isPending(m_timer))
        return;
    m_timer = fnd::Clock::schedule(fnd::Clock::kFrameInterval, this, [this] {
        const bool running = m_session && m_session->isRunning();
        if (running || running != m_wasRunning) {
            m_pictureStale = true;
            update();
        }
        m_wasRunning = running;
        scheduleRefresh();
    });
}

} // namespace media
