#pragma once
// The live camera picture of a capture session, as a widget (the platform's preview layer).
// It shows what the session's camera sees while the session runs (black otherwise), refreshed
// once per screen frame, for a phone held in portrait. The front camera's picture is mirrored,
// as users expect of a selfie preview.
//
// Video gravity: ResizeAspectFill (the default here, as the capture screen sets it) fills the
// view and crops the picture's overflow; ResizeAspect fits it with black bars; Resize stretches.
#include "media/CaptureSession.h"

#include <QImage>
#include <QWidget>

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

    // What the camera shows now, at the view's size (rendered afresh; the view itself draws the
    // picture of the last screen frame).
    QImage currentPicture();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void scheduleRefresh();

    std::shared_ptr<CaptureSession> m_session;
    // The picture drawn: taken once per screen frame while the session runs (so repaints in
    // between cost no rendering), and kept once the session stops.
    QImage m_picture;
    bool m_pictureStale = true;
    VideoGravity m_gravity = VideoGravityResizeAspectFill;
    int m_orientation = OrientationPortrait;
    quint64 m_timer = 0;
    bool m_wasRunning = false;
};

} // namespace media
