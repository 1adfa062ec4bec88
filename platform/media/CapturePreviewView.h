#pragma once
// The live camera picture of a capture session, as a widget (the platform's preview layer).
// It shows what the session's camera sees while the session runs (black otherwise), refreshed
// once per screen frame, for a phone held in portrait. The front camera's picture is mirrored,
// as users expect of a selfie preview.
//
// The pictures are made on a thread of the view's own, never on the main thread: each screen
// frame of a running session asks for the next picture unless one is still being made (at most
// one is in flight; a picture asked for before the session, camera, size or gravity changed is
// dropped), and a finished picture is shown as it arrives, so it lags the camera by the time it
// takes to make (a few milliseconds), as a phone's preview does.
//
// Video gravity: ResizeAspectFill (the default here, as the capture screen sets it) fills the
// view and crops the picture's overflow; ResizeAspect fits it with black bars; Resize stretches.
#include "media/CaptureSession.h"

#include <QImage>
#include <QWidget>
#include <memory>

namespace media {

class CaptureVideoPreviewView : public QWidget {
    Q_OBJECT
public:
    enum VideoGravity { VideoGravityResize, VideoGravityResizeAspect, VideoGravityResizeAspectFill };
    enum Orientation { OrientationPortrait = 1 };

    explicit CaptureVideoPreviewView(std::shared_ptr<CaptureSession> session, QWidget* parent = nullptr);
    ~CaptureVideoPreviewView() override;

    std::shared_ptr<CaptureSession> session() const { return m_session; }
    void setSession(std::shared_ptr<CaptureSession> session);

    void setVideoGravity(VideoGravity g);
    VideoGravity videoGravity() const { return m_gravity; }
    bool isOrientationSupported() const { return true; }
    void setOrientation(int orientation) { m_orientation = orientation; } // portrait is what it shows
    int orientation() const { return m_orientation; }

    // What the camera shows now, at the view's size (rendered afresh on the calling thread; the
    // view itself draws the last picture its thread delivered).
    QImage currentPicture();
    // Pictures delivered by the view's thread so far (tests wait for the next one).
    quint64 deliveredPictures() const { return m_delivered; }

signals:
    // A new picture of the running session is shown.
    void pictureDelivered();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Renderer;
    void scheduleRefresh();
    // Asks the view's thread for the picture of now, unless one is on its way.
    void requestPicture();
    // Pictures asked for until now are stale: dropped when they arrive.
    void invalidatePictures();
    void pictureArrived(QImage picture);

    std::shared_ptr<CaptureSession> m_session;
    // The picture drawn: the last one delivered (repaints in between cost no rendering), kept
    // once the session stops.
    QImage m_picture;
    std::shared_ptr<Renderer> m_renderer; // shared with the pictures in flight
    quint64 m_delivered = 0;
    VideoGravity m_gravity = VideoGravityResizeAspectFill;
    int m_orientation = OrientationPortrait;
    quint64 m_timer = 0;
    bool m_wasRunning = false;
};

} // namespace media
