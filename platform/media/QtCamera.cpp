// The machine's cameras through Qt Multimedia (the "qt" camera back end).
#include "media/CaptureDevice.h"

#ifdef PANO_HAVE_QT_MULTIMEDIA
#include <QCamera>
#include <QCameraDevice>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPainter>
#include <QPointer>
#include <QVideoFrame>
#include <QVideoSink>
#include <map>
#endif

namespace media {

#ifdef PANO_HAVE_QT_MULTIMEDIA
namespace {

// Only the locked mode becomes manual; every other value becomes Qt's automatic mode.
QCamera::FocusMode qtFocus(int m) { return m == FocusModeLocked ? QCamera::FocusModeManual : QCamera::FocusModeAuto; }
QCamera::ExposureMode qtExposure(int m) { return m == ExposureModeLocked ? QCamera::ExposureManual : QCamera::ExposureAuto; }
QCamera::WhiteBalanceMode qtWhiteBalance(int m)
{
    return m == WhiteBalanceModeLocked ? QCamera::WhiteBalanceManual : QCamera::WhiteBalanceAuto;
}
QCamera::FlashMode qtFlash(int m)
{
    return m == FlashModeOn ? QCamera::FlashOn : m == FlashModeAuto ? QCamera::FlashAuto : QCamera::FlashOff;
}

// One Qt camera behind the CaptureDevice interface. The video sink stores the newest frame in
// m_frame, and grabFrame and previewImage each take a copy of it under m_frameMutex, so they never
// wait for the camera and may return the same frame twice. Stills go through QImageCapture instead
// and do not touch m_frame.
class QtCameraDevice final : public CaptureDevice {
public:
    // The base starts with empty modes because support can only be asked of a QCamera that exists;
    // the real set follows at the end.
    explicit QtCameraDevice(const QCameraDevice& info) : CaptureDevice(Modes{}), m_info(info)
    {
        m_camera = std::make_unique<QCamera>(info);
        m_session.setCamera(m_camera.get());
        m_session.setImageCapture(&m_capture);
        m_session.setVideoSink(&m_sink);
        QObject::connect(&m_sink, &QVideoSink::videoFrameChanged, &m_sink, [this](const QVideoFrame& f) {
            // Converted before the lock is taken, so readers are held up only for the assignment.
            QImage img = f.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            std::lock_guard lock(m_frameMutex);
            m_frame = img;
        });
        Modes m;
        // Support is asked through the mapped Qt mode, so values that map to the same one are
        // accepted or refused together.
        for (int mode : {0, 1, 2}) {
            if (m_camera->isFlashModeSupported(qtFlash(mode)))
                m.flashModes.insert(mode);
            if (m_camera->isFocusModeSupported(qtFocus(mode)))
                m.focusModes.insert(mode);
            if (m_camera->isExposureModeSupported(qtExposure(mode)))
                m.exposureModes.insert(mode);
            if (m_camera->isWhiteBalanceModeSupported(qtWhiteBalance(mode)))
                m.whiteBalanceModes.insert(mode);
        }
        // A camera counts as having a flash only if it supports the plain "on" mode. It starts
        // with the flash off, and with continuous focus where that is offered.
        m.flash = m.flashModes.count(FlashModeOn) > 0;
        m.flashMode = FlashModeOff;
        m.focusMode = m.focusModes.count(FocusModeContinuousAutoFocus) ? FocusModeContinuousAutoFocus : FocusModeLocked;
        setModes(m);
    }

    QString uniqueID() const override { return QString::fromUtf8(m_info.id()); }
    QString localizedName() const override { return m_info.description(); }
    CaptureDevicePosition position() const override
    {
        // A camera that does not say where it is (a webcam) plays the back camera.
        return m_info.position() == QCameraDevice::FrontFace ? CaptureDevicePositionFront : CaptureDevicePositionBack;
    }

    void startStreaming() override { m_camera->start(); }
    void stopStreaming() override { m_camera->stop(); }

    QImage grabFrame(QSize size) override
    {
        QImage f;
        {
            std::lock_guard lock(m_frameMutex);
            // QImage shares its pixels until one side writes, so this copy under the lock is cheap
            // and stays valid when the next frame replaces m_frame.
            f = m_frame;
        }
        // Null until the first frame has arrived; deliverFrame skips such a picture.
        if (f.isNull() || f.size() == size)
            return f;
        // Scales until the whole size is covered, then cuts off the excess. For 640 x 480, a 1280
        // x 720 frame becomes 853 x 480 and then loses 213 columns.
        return f.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
            .copy(QRect(QPoint(0, 0), size))
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }

    QImage previewImage(QSize size, bool mirrored) override
    {
        // A computer's camera delivers its picture upright.
        QImage out(size, QImage::Format_RGB32);
        out.fill(Qt::black);
        QImage f;
        {
            std::lock_guard lock(m_frameMutex);
            f = m_frame;
        }
        // Before the first frame the preview is plain black, not null.
        if (f.isNull() || size.isEmpty())
            return out;
        if (mirrored)
            f = f.mirrored(true, false);
        const QSize filled = f.size().scaled(size, Qt::KeepAspectRatioByExpanding);
        QPainter p(&out);
        // The picture covers the target and is centred, so the offsets are zero or negative. A
        // 1280 x 720 frame in a 400 x 400 preview is drawn 711 x 400 from x = -155, and the
        // painter clips both sides.
        p.drawImage(QRect(QPoint((size.width() - filled.width()) / 2, (size.height() - filled.height()) / 2), filled), f);
        return out;
    }

    // The requested size is not used; the still has whatever size QImageCapture delivers. Of the
    // two signals connected below, the first that belongs to this capture disconnects both, so
    // `done` runs once.
    void captureStill(QSize, StillCompletion done) override
    {
        if (!m_capture.isReadyForCapture()) {
            runOnCameraWorker([done] { done({}, fnd::Error(kCaptureErrorDomain, -11803, QStringLiteral("The camera is not ready."))); });
            return;
        }
        const int id = m_capture.capture();
        // Shared because each handler must be able to disconnect both connections, which do not
        // exist yet when the handlers are made.
        auto once = std::make_shared<std::vector<QMetaObject::Connection>>();
        auto finish = [once] {
            for (auto& c : *once)
                QObject::disconnect(c);
        };
        once->push_back(QObject::connect(&m_capture, &QImageCapture::imageCaptured, &m_capture,
                                         [id, done, finish](int got, const QImage& img) {
                                             // All captures share one QImageCapture, so each
                                             // handler also hears of the others' pictures and has
                                             // to pick out its own by id.
                                             if (got != id)
                                                 return;
                                             finish();
                                             // JPEG encoding is slow, so it is moved off the
                                             // thread that receives the signal.
                                             runOnCameraWorker([img, done] {
                                                 const QByteArray jpeg = jpegWithExifOrientation(img, 1, 90);
                                                 done(jpeg, jpeg.isEmpty() ? fnd::Error(kCaptureErrorDomain, -11800,
                                                                                        QStringLiteral("The picture could not be encoded."))
                                                                           : fnd::Error());
                                             });
                                         }));
        once->push_back(QObject::connect(&m_capture, &QImageCapture::errorOccurred, &m_capture,
                                         [id, done, finish](int got, QImageCapture::Error, const QString& text) {
                                             // An id of -1 belongs to no particular capture; it is
                                             // taken as a failure of this one too, so that `done`
                                             // still gets an answer.
                                             if (got != id && got != -1)
                                                 return;
                                             finish();
                                             runOnCameraWorker([done, text] { done({}, fnd::Error(kCaptureErrorDomain, -11800, text)); });
                                         }));
    }

protected:
    // Sets all four modes on each change, whichever of them differs.
    void modesChanged(const Modes& m) override
    {
        m_camera->setFlashMode(qtFlash(m.flashMode));
        m_camera->setFocusMode(qtFocus(m.focusMode));
        m_camera->setExposureMode(qtExposure(m.exposureMode));
        m_camera->setWhiteBalanceMode(qtWhiteBalance(m.whiteBalanceMode));
    }

private:
    QCameraDevice m_info;
    std::unique_ptr<QCamera> m_camera;
    // Refers to the camera, the capture and the sink without owning them. Members are destroyed in
    // reverse order, so the sink and the capture go before the session, and the camera after it.
    QMediaCaptureSession m_session;
    QImageCapture m_capture;
    QVideoSink m_sink;
    std::mutex m_frameMutex;
    QImage m_frame;
};

} // namespace

std::vector<std::shared_ptr<CaptureDevice>> qtMultimediaDevices()
{
    // Keeps one object per camera id, so repeated calls return the same device. CaptureSession
    // compares devices by pointer, and a fresh object would look like another camera. An unplugged
    // camera stays in the map but is left out of the result.
    static std::map<QByteArray, std::shared_ptr<CaptureDevice>> known;
    std::vector<std::shared_ptr<CaptureDevice>> out;
    for (const QCameraDevice& info : QMediaDevices::videoInputs()) {
        auto& d = known[info.id()];
        if (!d)
            d = std::make_shared<QtCameraDevice>(info);
        out.push_back(d);
    }
    return out;
}
#else
// Built without Qt Multimedia, this back end simply reports no cameras.
std::vector<std::shared_ptr<CaptureDevice>> qtMultimediaDevices() { return {}; }
#endif

} // namespace media
