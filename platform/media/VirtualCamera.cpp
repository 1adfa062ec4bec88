#include "media/VirtualCamera.h"

#include "sensors/MotionSimulator.h"

#include "foundation/Defaults.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"

#include <QFileInfo>
#include <QImageReader>
#include <QThreadPool>
#include <cmath>
#include <numbers>

namespace media {

namespace {
constexpr double kPi = std::numbers::pi;
constexpr int kStillQuality = 90;

CaptureDevice::Modes modesFor(CaptureDevicePosition p)
{
    CaptureDevice::Modes m;
    const std::set<int> all{0, 1, 2};
    m.exposureModes = all;
    m.whiteBalanceModes = all;
    if (p == CaptureDevicePositionBack) {
        m.flash = true;
        m.flashModes = all;
        m.focusModes = all;
    } else {
        // The current focus mode is set along with the list, so that it starts as one of the
        // supported modes.
        m.focusModes = {FocusModeLocked};
        m.focusMode = FocusModeLocked;
    }
    return m;
}

// Empty until scene() fills it. The mutex covers the whole load, not just the assignment.
struct SceneSlot {
    std::mutex mutex;
    std::optional<VirtualScene> scene;
};
SceneSlot& sceneSlot()
{
    static SceneSlot s;
    return s;
}

// Returns a reference so that device() can fill the pointer and resetAll() can clear it; both hold
// devicesMutex() while they use it. Any position other than back selects the front camera.
std::shared_ptr<VirtualCameraDevice>& slot(CaptureDevicePosition p)
{
    static std::shared_ptr<VirtualCameraDevice> back, front;
    return p == CaptureDevicePositionBack ? back : front;
}
std::mutex& devicesMutex()
{
    static std::mutex m;
    return m;
}

std::shared_ptr<VirtualCameraDevice> device(CaptureDevicePosition p)
{
    // The check and the creation share one lock, so two threads asking first at the same time get
    // the same object.
    std::lock_guard lock(devicesMutex());
    auto& s = slot(p);
    if (!s)
        s = std::make_shared<VirtualCameraDevice>(p);
    return s;
}
} // namespace

VirtualCameraDevice::VirtualCameraDevice(CaptureDevicePosition position) : CaptureDevice(modesFor(position)), m_position(position) {}

std::vector<std::shared_ptr<CaptureDevice>> VirtualCameraDevice::devices() { return {back(), front()}; }
std::shared_ptr<VirtualCameraDevice> VirtualCameraDevice::back() { return device(CaptureDevicePositionBack); }
std::shared_ptr<VirtualCameraDevice> VirtualCameraDevice::front() { return device(CaptureDevicePositionFront); }

void VirtualCameraDevice::resetAll()
{
    {
        std::lock_guard lock(devicesMutex());
        // Fresh objects: anyone still holding the old ones keeps a working, separate camera.
        slot(CaptureDevicePositionBack).reset();
        slot(CaptureDevicePositionFront).reset();
    }
    // The device lock is already released here, so this function holds only one of the two mutexes
    // at a time.
    std::lock_guard lock(sceneSlot().mutex);
    sceneSlot().scene.reset();
}

VirtualScene VirtualCameraDevice::scene()
{
    SceneSlot& s = sceneSlot();
    std::lock_guard lock(s.mutex);
    if (!s.scene) {
        const QString path = fnd::Settings::value(kVirtualScenePanoramaKey);
        QImage pano;
        if (!path.isEmpty()) {
            QString why;
            if (QFileInfo(path).isDir()) {
                why = QStringLiteral("it is a folder, not an image file");
            } else {
                QImageReader reader(path);
                reader.setAllocationLimit(1024); // megabytes; large panoramas are scaled down afterwards
                reader.setAutoTransform(true);   // a photo taken upright on a phone is used upright
                pano = reader.read();
                why = pano.isNull() ? reader.errorString() : VirtualScene::unusablePanoramaReason(pano);
                if (!why.isEmpty())
                    pano = QImage();
            }
            if (pano.isNull())
                qWarning("Virtual camera: cannot read the panorama %s (%s); using the built-in scene",
                         qPrintable(fnd::pathForMessage(path)), qPrintable(why));
        }
        s.scene = pano.isNull() ? VirtualScene::builtIn() : VirtualScene::fromPanorama(pano);
    }
    return *s.scene;
}

void VirtualCameraDevice::prepareSceneInBackground()
{
    // The returned copy is discarded; the call matters because it fills the scene slot.
    QThreadPool::globalInstance()->start([] { (void)scene(); });
}

QString VirtualCameraDevice::uniqueID() const
{
    return m_position == CaptureDevicePositionBack ? QStringLiteral("virtual-back") : QStringLiteral("virtual-front");
}

QString VirtualCameraDevice::localizedName() const
{
    return m_position == CaptureDevicePositionBack ? QStringLiteral("Back Camera") : QStringLiteral("Front Camera");
}

VirtualCameraDevice::View VirtualCameraDevice::currentView() const
{
    const sensors::Pose p = sensors::MotionSimulator::shared().pose();
    if (m_position == CaptureDevicePositionBack)
        return {p.heading, p.elevation, p.twist};
    // The front camera looks out of the screen: the other way, tilted and twisted the other way.
    return {p.heading + kPi, -p.elevation, -p.twist};
}

QImage VirtualCameraDevice::renderStored(const View& v, QSize landscape) const
{
    // The sensor lies across the phone: its picture is the upright view turned a quarter
    // counter-clockwise, which a camera twisted a quarter clockwise sees directly. The upright
    // picture's width (the stored height) spans the camera's field of view.
    const double f = focalLengthPx(landscape.height(), kVirtualCameraHFov);
    const double hfov = 2 * std::atan(landscape.width() / 2.0 / f);
    QImage img = scene().renderView(v.yaw, v.pitch, v.roll - kPi / 2, landscape, hfov);
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied); // same bytes: opaque BGRA
}

QImage VirtualCameraDevice::grabFrame(QSize size) { return renderStored(currentView(), size); }

QImage VirtualCameraDevice::renderUpright(QSize size) const
{
    const View v = currentView();
    // The 480-pixel-wide portrait frame spans kVirtualCameraHFov; other sizes keep its scale.
    const double f = focalLengthPx(480, kVirtualCameraHFov) * size.width() / 480.0;
    return scene().renderView(v.yaw, v.pitch, v.roll, size, 2 * std::atan(size.width() / 2.0 / f));
}

QImage VirtualCameraDevice::previewImage(QSize size, bool mirrored)
{
    // A size of 0 x 0 would make the scale, and so the focal length divided by below, zero.
    if (size.isEmpty())
        return QImage(size, QImage::Format_RGB32);
    // Aspect fill of the 480 x 640 portrait picture: the scale that covers the whole view.
    const double scale = std::max(size.width() / 480.0, size.height() / 640.0);
    // For 480 x 960 the scale is max(1, 1.5) = 1.5: the portrait picture grows to 720 x 960 and
    // the view shows the middle 480 of its 720 columns.
    const double f = focalLengthPx(480, kVirtualCameraHFov) * scale;
    const View v = currentView();
    QImage img = scene().renderView(v.yaw, v.pitch, v.roll, size, 2 * std::atan(size.width() / 2.0 / f));
    return mirrored ? img.mirrored(true, false) : img;
}

void VirtualCameraDevice::setStillFailure(std::optional<fnd::Error> error)
{
    std::lock_guard lock(m_failMutex);
    m_stillFailure = std::move(error);
}

void VirtualCameraDevice::captureStill(QSize size, StillCompletion done)
{
    // The picture is taken now; rendering and encoding happen on the worker.
    const View v = currentView();
    // Copied at the time of the call, so changing the test switch later does not affect a still
    // already asked for.
    std::optional<fnd::Error> failure;
    {
        std::lock_guard lock(m_failMutex);
        failure = m_stillFailure;
    }
    // The worker's share of ownership keeps this camera alive until the still is done, even if
    // resetAll() drops it meanwhile.
    auto self = std::static_pointer_cast<VirtualCameraDevice>(shared_from_this());
    runOnCameraWorker([self, v, size, failure, done = std::move(done)] {
        if (failure) {
            // A forced failure is also reported from the worker, so callers see the same threading
            // as for a real picture. Each path calls `done` once.
            done({}, *failure);
            return;
        }
        const QByteArray jpeg = jpegWithExifOrientation(self->renderStored(v, size), 6, kStillQuality);
        if (jpeg.isEmpty())
            done({}, fnd::Error(kCaptureErrorDomain, -11800, QStringLiteral("The picture could not be encoded.")));
        else
            done(jpeg, {});
    });
}

} // namespace media
