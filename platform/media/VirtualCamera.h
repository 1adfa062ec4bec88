#pragma once
// The virtual-scene cameras, the default camera back end: what a phone held in the motion
// simulator's pose (sensors::MotionSimulator::shared()) sees of a 360-degree scene.
//
// The scene is the built-in town, or the panoramic image named by the defaults key
// "VirtualScenePanorama" (a file path; 360 degrees across, see VirtualScene::fromPanorama). It is
// loaded on first use and again after resetAll().
//
// Like a phone's sensor, the cameras store landscape pictures (640 x 480 at the preset) that show
// upright after a quarter turn clockwise: stills are JPEG with EXIF orientation 6 (shown as
// fnd::Image::Right, 480 x 640 upright), video frames are BGRA. The back camera has a flash and
// every focus, exposure and white-balance mode; the front camera looks the other way and has
// neither flash nor focus control (it supports only the locked focus).
#include "media/CaptureDevice.h"
#include "media/VirtualScene.h"

#include <atomic>
#include <optional>

namespace media {

inline const QString kVirtualScenePanoramaKey = QStringLiteral("VirtualScenePanorama");

class VirtualCameraDevice final : public CaptureDevice {
public:
    // The two cameras of the simulated phone (back, then front); the same objects for the process.
    static std::vector<std::shared_ptr<CaptureDevice>> devices();
    static std::shared_ptr<VirtualCameraDevice> back();
    static std::shared_ptr<VirtualCameraDevice> front();
    // Back to the initial state: default modes, unlocked, no test switches, scene reloaded.
    static void resetAll();
    // The scene both cameras look at.
    static VirtualScene scene();
    // Draws the scene on a worker thread now (the built-in one takes most of a second), so the
    // first picture of the preview finds it ready. The app calls it at launch; calling it again
    // does nothing more.
    static void prepareSceneInBackground();

    QString uniqueID() const override;
    QString localizedName() const override;
    CaptureDevicePosition position() const override { return m_position; }

    QImage grabFrame(QSize size) override;
    void captureStill(QSize size, StillCompletion done) override;
    QImage previewImage(QSize size, bool mirrored) override;

    // What the camera sees now, upright (portrait `size`, width spanning kVirtualCameraHFov when
    // the width is 480, wider sizes keeping the same focal length per pixel of the 480 frame).
    QImage renderUpright(QSize size) const;

    // Test switches: configuration locks refused as if another client held the camera; stills
    // failing with `error`.
    void setLockedByAnotherClient(bool on) { m_lockedByOther = on; }
    void setStillFailure(std::optional<fnd::Error> error);

    explicit VirtualCameraDevice(CaptureDevicePosition position);

protected:
    bool lockedByAnotherClient() const override { return m_lockedByOther; }

private:
    struct View {
        double yaw, pitch, roll;
    };
    View currentView() const;
    QImage renderStored(const View& v, QSize landscape) const;

    CaptureDevicePosition m_position;
    std::atomic<bool> m_lockedByOther{false};
    mutable std::mutex m_failMutex;
    std::optional<fnd::Error> m_stillFailure;
};

} // namespace media
