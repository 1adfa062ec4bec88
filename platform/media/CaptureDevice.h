#pragma once
// Capture devices: the cameras of the phone.
//
// The camera back end is a setting, the defaults key "CameraBackend":
//   "simulated" (the default) the virtual-scene cameras (VirtualCamera.h): a back camera with a
//               flash and a front camera, both looking into the scene from the motion
//               simulator's pose;
//   "qt"        the machine's cameras through Qt Multimedia (when built with it); a camera whose
//               position is not known plays the back camera;
//   "none"      no camera at all.
//
// Modes use the phone platform's numbers: flash 0 off, 1 on, 2 auto; focus, exposure and white
// balance 0 locked, 1 automatic once, 2 continuous. Settings change only while the device is
// locked for configuration (lockForConfiguration); a setter outside a lock, or with a mode the
// device does not support, changes nothing and answers false.
#include "foundation/Error.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace media {

inline const QString kCameraBackendKey = QStringLiteral("CameraBackend");
// The names the "CameraBackend" setting knows: "virtual" (also "simulated", or an empty or missing
// setting), "qt", "none".
bool isKnownCameraBackend(const QString& name);
// The domain of the camera layer's own errors.
inline const QString kCaptureErrorDomain = QStringLiteral("CaptureErrorDomain");

enum class MediaType { Video, Audio };

enum CaptureDevicePosition { CaptureDevicePositionUnspecified = 0, CaptureDevicePositionBack = 1, CaptureDevicePositionFront = 2 };

enum FlashMode { FlashModeOff = 0, FlashModeOn = 1, FlashModeAuto = 2 };
enum FocusMode { FocusModeLocked = 0, FocusModeAutoFocus = 1, FocusModeContinuousAutoFocus = 2 };
enum ExposureMode { ExposureModeLocked = 0, ExposureModeAutoExpose = 1, ExposureModeContinuousAutoExposure = 2 };
enum WhiteBalanceMode { WhiteBalanceModeLocked = 0, WhiteBalanceModeAutoWhiteBalance = 1,
                        WhiteBalanceModeContinuousAutoWhiteBalance = 2 };

// A still as the camera hands it over: JPEG data, with the EXIF orientation the camera recorded.
using StillCompletion = std::function<void(const QByteArray& jpeg, const fnd::Error& error)>;

class CaptureDevice : public std::enable_shared_from_this<CaptureDevice> {
public:
    virtual ~CaptureDevice();

    // The devices of the configured back end that deliver `type` (cameras for Video).
    static std::vector<std::shared_ptr<CaptureDevice>> devicesWithMediaType(MediaType type);
    static std::shared_ptr<CaptureDevice> defaultDeviceWithMediaType(MediaType type);

    virtual QString uniqueID() const = 0;
    virtual QString localizedName() const = 0;
    virtual CaptureDevicePosition position() const = 0;
    virtual bool hasMediaType(MediaType type) const { return type == MediaType::Video; }

    // Exclusive configuration access; false with an error when another client holds the device.
    bool lockForConfiguration(fnd::Error* error = nullptr);
    void unlockForConfiguration();
    bool isLockedForConfiguration() const;

    bool hasFlash() const;
    bool isFlashModeSupported(int mode) const;
    int flashMode() const;
    bool setFlashMode(int mode);
    bool isFocusModeSupported(int mode) const;
    int focusMode() const;
    bool setFocusMode(int mode);
    bool isExposureModeSupported(int mode) const;
    int exposureMode() const;
    bool setExposureMode(int mode);
    bool isWhiteBalanceModeSupported(int mode) const;
    int whiteBalanceMode() const;
    bool setWhiteBalanceMode(int mode);

    // ---- what the capture session asks of its camera ----
    // Running: called on the main thread when a session with this device starts and stops.
    virtual void startStreaming() {}
    virtual void stopStreaming() {}
    // The sensor's current picture, as stored: landscape `size` (the preset, 640 x 480), 32-bit
    // BGRA (Format_ARGB32_Premultiplied). Any thread. A null image when there is no picture yet.
    virtual QImage grabFrame(QSize size) = 0;
    // Takes a still at the preset size; `done` runs on a worker thread, never the caller's.
    virtual void captureStill(QSize size, StillCompletion done) = 0;
    // The live picture as the user sees it on a preview of `size` (portrait, aspect fill). Any
    // thread: the preview view makes its pictures on a thread of its own.
    virtual QImage previewImage(QSize size, bool mirrored);

    // What a device offers and what it is set to.
    struct Modes {
        bool flash = false;
        std::set<int> flashModes, focusModes, exposureModes, whiteBalanceModes;
        int flashMode = FlashModeOff, focusMode = FocusModeContinuousAutoFocus,
            exposureMode = ExposureModeContinuousAutoExposure, whiteBalanceMode = WhiteBalanceModeContinuousAutoWhiteBalance;
    };

protected:
    explicit CaptureDevice(Modes modes);
    // Told after a mode has changed, so hardware back ends pass it on (the lock is held).
    virtual void modesChanged(const Modes&) {}
    // Refuses the lock with an error (a device used by another client); false by default.
    virtual bool lockedByAnotherClient() const { return false; }
    Modes modes() const;
    void setModes(const Modes& m);

private:
    bool setMode(int Modes::*field, const std::set<int> Modes::*supported, int mode);

    mutable std::mutex m_mutex;
    Modes m_modes;
    bool m_locked = false;
};

// The pool of worker threads that run still completions and encode pictures.
void runOnCameraWorker(std::function<void()> fn);

// Encodes `stored` (the pixels as the sensor stored them) as JPEG with an EXIF orientation tag
// (1 = as stored, 6 = turn a quarter clockwise to show, the portrait phone's usual).
QByteArray jpegWithExifOrientation(const QImage& stored, int exifOrientation, int quality = 90);

std::vector<std::shared_ptr<CaptureDevice>> qtMultimediaDevices(); // empty without Qt Multimedia

} // namespace media
