/*
 * Holds what the cameras have in common: choosing devices from the configured back end, guarding
 * mode changes, drawing the portrait preview, and running and encoding work for stills. A mode
 * setter goes through setMode, which needs lockForConfiguration first and a mode from the device's
 * supported set, and then tells the subclass through modesChanged. The modes and the configuration
 * flag share one mutex, and readers get copies. The preview is built on the subclass's grabFrame.
 */
#include "media/CaptureDevice.h"

#include "media/VirtualCamera.h"

#include "foundation/Defaults.h"
#include "foundation/HandOff.h"
#include "foundation/Settings.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QThreadPool>

namespace media {

CaptureDevice::CaptureDevice(Modes modes) : m_modes(std::move(modes)) {}
CaptureDevice::~CaptureDevice() = default;

bool isKnownCameraBackend(const QString& name)
{
    static const QStringList known = {QString(), QStringLiteral("virtual"), QStringLiteral("simulated"), QStringLiteral("qt"),
                                      QStringLiteral("none")};
    return known.contains(name.trimmed());
}

std::vector<std::shared_ptr<CaptureDevice>> CaptureDevice::devicesWithMediaType(MediaType type)
{
    // Read at each call, so a changed setting takes effect at the next listing. A name that is
    // neither "none" nor "qt" gets the virtual cameras, even one isKnownCameraBackend refuses.
    const QString backend = fnd::Settings::value(kCameraBackendKey).trimmed();
    std::vector<std::shared_ptr<CaptureDevice>> all;
    if (backend == QLatin1String("none"))
        return all;
    if (backend == QLatin1String("qt"))
        all = qtMultimediaDevices();
    else
        all = VirtualCameraDevice::devices();
    std::vector<std::shared_ptr<CaptureDevice>> out;
    for (auto& d : all)
        if (d->hasMediaType(type))
            out.push_back(d);
    return out;
}

// The first back camera wins; without one, the first device of the list, or null when the list is
// empty.
std::shared_ptr<CaptureDevice> CaptureDevice::defaultDeviceWithMediaType(MediaType type)
{
    const auto devices = devicesWithMediaType(type);
    for (const auto& d : devices)
        if (d->position() == CaptureDevicePositionBack)
            return d;
    return devices.empty() ? nullptr : devices.front();
}

bool CaptureDevice::lockForConfiguration(fnd::Error* error)
{
    // Asked before the mutex is taken, so an override may call modes() without deadlocking.
    if (lockedByAnotherClient()) {
        if (error)
            *error = fnd::Error(kCaptureErrorDomain, -11852, QStringLiteral("The camera is in use by another application."));
        return false;
    }
    std::lock_guard lock(m_mutex);
    // A flag, not a count: locking twice succeeds, and one unlock ends both.
    m_locked = true;
    return true;
}

void CaptureDevice::unlockForConfiguration()
{
    std::lock_guard lock(m_mutex);
    m_locked = false;
}

bool CaptureDevice::isLockedForConfiguration() const
{
    std::lock_guard lock(m_mutex);
    return m_locked;
}

CaptureDevice::Modes CaptureDevice::modes() const
{
    std::lock_guard lock(m_mutex);
    return m_modes;
}

// Replaces the whole set without asking for the configuration lock and without calling
// modesChanged.
void CaptureDevice::setModes(const Modes& m)
{
    std::lock_guard lock(m_mutex);
    m_modes = m;
}

// The member pointers pick the mode and its supported set, so one function serves all four
// settings. The check and the write happen under one hold of the mutex.
bool CaptureDevice::setMode(int Modes::*field, const std::set<int> Modes::*supported, int mode)
{
    Modes now;
    {
        std::lock_guard lock(m_mutex);
        if (!m_locked || !(m_modes.*supported).count(mode))
            return false;
        m_modes.*field = mode;
        now = m_modes;
    }
    // Called with the mutex released and with a copy, because the mutex is not recursive and an
    // override may read modes(). Setting the mode already in force calls it too.
    modesChanged(now);
    return true;
}

bool CaptureDevice::hasFlash() const { return modes().flash; }
bool CaptureDevice::isFlashModeSupported(int mode) const
{
    // One copy serves both tests, so they see the same state.
    const Modes m = modes();
    return m.flash && m.flashModes.count(mode);
}
int CaptureDevice::flashMode() const { return modes().flashMode; }
bool CaptureDevice::setFlashMode(int mode)
{
    return hasFlash() && setMode(&Modes::flashMode, &Modes::flashModes, mode);
}
bool CaptureDevice::isFocusModeSupported(int mode) const { return modes().focusModes.count(mode); }
int CaptureDevice::focusMode() const { return modes().focusMode; }
bool CaptureDevice::setFocusMode(int mode) { return setMode(&Modes::focusMode, &Modes::focusModes, mode); }
bool CaptureDevice::isExposureModeSupported(int mode) const { return modes().exposureModes.count(mode); }
int CaptureDevice::exposureMode() const { return modes().exposureMode; }
bool CaptureDevice::setExposureMode(int mode) { return setMode(&Modes::exposureMode, &Modes::exposureModes, mode); }
bool CaptureDevice::isWhiteBalanceModeSupported(int mode) const { return modes().whiteBalanceModes.count(mode); }
int CaptureDevice::whiteBalanceMode() const { return modes().whiteBalanceMode; }
bool CaptureDevice::setWhiteBalanceMode(int mode)
{
    return setMode(&Modes::whiteBalanceMode, &Modes::whiteBalanceModes, mode);
}

QImage CaptureDevice::previewImage(QSize size, bool mirrored)
{
    // The stored landscape frame turned upright (a quarter clockwise), then scaled to fill.
    QImage frame = grabFrame(QSize(640, 480));
    QImage out(size, QImage::Format_RGB32);
    out.fill(Qt::black);
    if (frame.isNull() || size.isEmpty())
        return out;
    QImage upright = frame.transformed(QTransform().rotate(90));
    if (mirrored)
        upright = upright.mirrored(true, false);
    // Expanding makes the picture cover the view, and the negative offset below centres the
    // overflow. A 480 x 640 upright picture on a 320 x 480 view scales to 360 x 480 and is drawn
    // at x = -20, losing 20 pixels on each side.
    const QSize filled = upright.size().scaled(size, Qt::KeepAspectRatioByExpanding);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(QPoint((size.width() - filled.width()) / 2, (size.height() - filled.height()) / 2), filled), upright);
    return out;
}

void runOnCameraWorker(std::function<void()> fn)
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool; // lives for the process
        // Two jobs run at once; further ones wait in the pool's queue.
        p->setMaxThreadCount(2);
        p->setObjectName(QStringLiteral("camera completion"));
        return p;
    }();
    pool->start(fnd::handedOff(std::move(fn)));
}

QByteArray jpegWithExifOrientation(const QImage& stored, int exifOrientation, int quality)
{
    QByteArray jpeg;
    {
        QBuffer buf(&jpeg);
        buf.open(QIODevice::WriteOnly);
        QImageWriter w(&buf, "jpeg");
        w.setQuality(quality);
        if (!w.write(stored.convertToFormat(QImage::Format_RGB32)))
            return {};
    }
    // Orientation 1 means "as stored", which is also how a picture without the tag is shown, so it
    // needs no segment.
    if (exifOrientation == 1 || jpeg.size() < 2)
        return jpeg;
    // An APP1 segment holding a big-endian TIFF header and one IFD entry: Orientation (0x0112),
    // SHORT, count 1. It goes right after the start-of-image marker.
    const unsigned char o = static_cast<unsigned char>(exifOrientation);
    // The length counts itself but not the two marker bytes: 2 + 6 (Exif header) + 8 (TIFF header)
    // + 2 (entry count) + 12 (entry) + 4 (next IFD) = 34, or 0x22. Adding or removing bytes means
    // changing it. The orientation is a two-byte value at the left of its four-byte field, hence
    // the two zeros after it.
    const unsigned char app1[] = {0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0x00, 0x00,        // marker, length 34
                                  'M', 'M', 0x00, 0x2A, 0x00, 0x00, 0x00, 0x08,                  // TIFF header
                                  0x00, 0x01,                                                    // one entry
                                  0x01, 0x12, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, o, 0x00, 0x00,
                                  0x00, 0x00, 0x00, 0x00};                                       // no next IFD
    jpeg.insert(2, reinterpret_cast<const char*>(app1), int(sizeof(app1)));
    return jpeg;
}

} // namespace media
