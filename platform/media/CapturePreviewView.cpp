#include "media/CapturePreviewView.h"

#include "foundation/Clock.h"
#include "foundation/DispatchQueue.h"
#include "foundation/MainThread.h"

#include <QPainter>
#include <QPointer>

namespace media {

namespace {

// What `device` shows on a view of `size` with gravity `g`; black when it has no picture. Any
// thread: it reads nothing of the view.
QImage renderPicture(const std::shared_ptr<CaptureDevice>& device, QSize preset, QSize size,
                     CaptureVideoPreviewView::VideoGravity g)
{
    QImage out(size, QImage::Format_RGB32);
    out.fill(Qt::black);
    const bool mirrored = device->position() == CaptureDevicePositionFront;
    if (g == CaptureVideoPreviewView::VideoGravityResizeAspectFill)
        return device->previewImage(size, mirrored);
    QImage frame = device->grabFrame(preset);
    if (frame.isNull())
        return out;
    QImage upright = frame.transformed(QTransform().rotate(90));
    if (mirrored)
        upright = upright.mirrored(true, false);
    QRect target(QPoint(0, 0), size);
    if (g == CaptureVideoPreviewView::VideoGravityResizeAspect) {
        const QSize fitted = upright.size().scaled(size, Qt::KeepAspectRatio);
        target = QRect(QPoint((size.width() - fitted.width()) / 2, (size.height() - fitted.height()) / 2), fitted);
    }
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, upright);
    return out;
}

} // namespace

// The view's picture thread and what the main thread knows of the picture in flight. Pictures
// in flight hold it, so a view that goes meanwhile leaves them nothing gone to write into; all
// but the queue is read and written on the main thread only.
struct CaptureVideoPreviewView::Renderer {
    fnd::DispatchQueue queue{QStringLiteral("preview")};
    QPointer<CaptureVideoPreviewView> view;
    quint64 generation = 0; // pictures asked for under an older one are dropped
    bool inFlight = false;
};

CaptureVideoPreviewView::CaptureVideoPreviewView(std::shared_ptr<CaptureSession> session, QWidget* parent)
    : QWidget(parent), m_session(std::move(session)), m_renderer(std::make_shared<Renderer>())
{
    m_renderer->view = this;
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

CaptureVideoPreviewView::~CaptureVideoPreviewView() { fnd::Clock::cancel(m_timer); }

void CaptureVideoPreviewView::setSession(std::shared_ptr<CaptureSession> session)
{
    m_session = std::move(session);
    m_picture = QImage();
    invalidatePictures();
    update();
    scheduleRefresh();
}

void CaptureVideoPreviewView::setVideoGravity(VideoGravity g)
{
    if (g == m_gravity)
        return;
    m_gravity = g;
    invalidatePictures();
    if (m_session && m_session->isRunning())
        requestPicture();
}

QImage CaptureVideoPreviewView::currentPicture()
{
    const QSize size = this->size();
    const auto device = m_session && m_session->isRunning() ? m_session->videoDevice() : nullptr;
    if (!device || size.isEmpty()) {
        // A stopped session leaves its last picture on the screen, as a phone's preview does.
        if (m_session && m_picture.size() == size)
            return m_picture;
        QImage out(size, QImage::Format_RGB32);
        out.fill(Qt::black);
        return out;
    }
    return renderPicture(device, m_session->presetSize(), size, m_gravity);
}

void CaptureVideoPreviewView::invalidatePictures() { ++m_renderer->generation; }

void CaptureVideoPreviewView::requestPicture()
{
    const auto device = m_session && m_session->isRunning() ? m_session->videoDevice() : nullptr;
    const QSize size = this->size();
    if (!device || size.isEmpty() || m_renderer->inFlight)
        return;
    m_renderer->inFlight = true;
    std::weak_ptr<Renderer> weak = m_renderer;
    m_renderer->queue.async([weak, device, preset = m_session->presetSize(), size, gravity = m_gravity,
                             generation = m_renderer->generation] {
        if (weak.expired())
            return; // the view has gone: nobody to show it to
        QImage picture = renderPicture(device, preset, size, gravity);
        fnd::runOnMain([weak, generation, picture = std::move(picture)]() mutable {
            const auto r = weak.lock();
            if (!r)
                return;
            r->inFlight = false;
            if (generation != r->generation || !r->view)
                return;
            r->view->pictureArrived(std::move(picture));
        });
    });
}

void CaptureVideoPreviewView::pictureArrived(QImage picture)
{
    if (picture.size() != size()) {
        requestPicture(); // resized meanwhile
        return;
    }
    m_picture = std::move(picture);
    ++m_delivered;
    update();
    emit pictureDelivered();
}

void CaptureVideoPreviewView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_session && m_picture.size() == size())
        p.drawImage(0, 0, m_picture);
    else
        p.fillRect(rect(), Qt::black); // until the first picture of this size arrives
    scheduleRefresh();
}

void CaptureVideoPreviewView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    requestPicture();
    scheduleRefresh();
}

void CaptureVideoPreviewView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    fnd::Clock::cancel(m_timer);
}

void CaptureVideoPreviewView::scheduleRefresh()
{
    // Once per screen frame while visible: a running session's picture moves; a session that
    // stops keeps its last picture, and what it had asked for is dropped.
    if (!isVisible() || fnd::Clock::isPending(m_timer))
        return;
    m_timer = fnd::Clock::schedule(fnd::Clock::kFrameInterval, this, [this] {
        const bool running = m_session && m_session->isRunning();
        if (running)
            requestPicture();
        else if (m_wasRunning)
            invalidatePictures();
        m_wasRunning = running;
        scheduleRefresh();
    });
}

} // namespace media
