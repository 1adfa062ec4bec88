#pragma once
// The motion-guided capture screen. It shows the live camera picture, reads the motion sensors
// once per screen refresh, tells the user whether the phone is held vertically, moves a position
// indicator that shows how far the phone still has to be turned, and takes one still each time
// the phone has been turned one step (15 degrees) further to the right and held on target for 40
// consecutive refreshes. Start takes the first photo at once; a series ends after the 15th photo
// or with Stop (at least 2 photos are stitched). The photos then go to the stitching driver while
// the progress overlay counts up, and the panorama is shown in the preview screen, pushed onto
// this screen's navigation controller. The screen also hosts the ad banner at its bottom edge and
// the flash-mode button.
//
// Two ways of reading the motion: device motion (gravity and attitude), or, on a phone without
// it, the compass mode: gravity from the raw accelerometer through a 5 Hz low-pass filter, and
// the turn from compass headings.
//
// Threads: everything runs on the main thread except captureManagerCaptureMedia, which scales
// and redraws the photo on the camera's completion thread and runs the rest on the main thread,
// waiting for it. The series flags and the photo list are only touched on the main thread.
#include "AD/PubAdwhirlDelegate.h"
#include "AccelerometerFilter.h"
#include "KTCamCaptureManager.h"
#include "PhotoMerger.h"
#include "foundation/Image.h"
#include "media/CapturePreviewView.h"
#include "sensors/Attitude.h"
#include "sensors/LocationManager.h"
#include "ui/Animation.h"
#include "ui/Button.h"
#include "ui/DisplayLink.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/View.h"
#include "ui/ViewController.h"

#include <QList>
#include <QPainterPath>
#include <QPointer>
#include <QSizeF>

#include <atomic>
#include <memory>
#include <numbers>
#include <optional>

namespace Ui {
class RVCaptureViewController;
}
namespace sensors {
class MotionManager;
}
class SystemAdwhirlDelegate;

// The hold pie: a sector of the circle of radius r centred on (r, r), from 12 o'clock clockwise
// over `fraction` of a full turn. sectorPath(0, 0) is the empty pie.
std::shared_ptr<QPainterPath> sectorPath(float fraction, float r);

// `src` shrunk into the box `dst` keeping its aspect ratio; a size that fits is kept as it is.
QSizeF AspectFitSizeToSize(const QSizeF& src, const QSizeF& dst);

// A 32-bit bitmap of the given size: premultiplied alpha first, little-endian words (blue, green,
// red, alpha in memory), cleared to transparent.
QImage MyCreateBitmapContext(int pixelsWide, int pixelsHigh);

// The image redrawn upright (its orientation flag applied) and scaled into a new bitmap of `size`
// (each side truncated to whole pixels).
fnd::Image straightenAndScaleImageWithRect(const fnd::Image& image, const QSizeF& size);

class RVCaptureViewController : public ui::ViewController,
                                public KTCamCaptureManagerDelegate,
                                public PhotoMergerDelegate,
                                public sensors::LocationManagerDelegate,
                                public PubAdwhirlDelegate,
                                public ui::AnimationDelegate {
    Q_OBJECT
public:
    // Constants of the screen.
    static constexpr double kVerticalTolerance = 0.03;         // |gy + 1|, in g
    static constexpr float kStepRadian = 0.2617994f;           // one step, pi / 12
    static constexpr double kOnTargetTolerance = 0.08;         // |A|, radians
    static constexpr int kHoldFrames = 40;
    static constexpr int kMaxPhotos = 15;
    static constexpr int kMinPhotosToStitch = 2;
    static constexpr int kPhotoListCapacity = 30;
    static constexpr double kPointsPerRadian = 900.0 / std::numbers::pi; // 5 points per degree
    static constexpr double kMaxIndicatorOffset = 120;
    static constexpr double kMaxIndicatorTurn = 3 * std::numbers::pi / 8;
    static constexpr double kMinIndicatorScale = 0.5, kMaxIndicatorScale = 1.5;
    static constexpr double kDeviceMotionInterval = 0.01;
    static constexpr double kGravityCutoff = 5.0;
    static constexpr double kPhotoWidth = 480, kPhotoHeight = 640;
    static constexpr float kFlashDuration = 0.3f;

    enum class SeriesState { Ready, WaitingForPhoto, Tracking, Holding, Stitching };

    // What one refresh reads of the sensors: gravity in g (device axes), the angle still to turn
    // (radians; only while a series runs) and what a photo taken now would become the next
    // step's reference from (the attitude in device-motion mode, the heading in compass mode).
    struct MotionFrame {
        sensors::Acceleration gravity;
        double angleToTurn = 0;
        std::optional<sensors::Attitude> attitude;
        double headingRadian = 0;
    };

    explicit RVCaptureViewController(QObject* parent = nullptr);
    ~RVCaptureViewController() override;

    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) const override
    {
        return o == ui::InterfaceOrientation::Portrait;
    }

    // Actions.
    void begin(ui::Control* sender);
    void chageFlashType(ui::Control* sender);

    // Once per refresh (the display link's target): readMotion, then applyMotion.
    void doMotionUpdate(ui::DisplayLink* link);
    MotionFrame readMotion();
    void applyMotion(const MotionFrame& frame);

    void startMotionUpdates();
    void stopMotionUpdates();
    void doCapturingUpdate();
    void loadFlashButtonImage();
    void requestAD();
    void showAD();
    // The hand-over to stitching.
    void megrePhotos();

    // The flash-mode button, made on first use inside the camera view.
    ui::Button* flashButton();

    // KTCamCaptureManagerDelegate
    void captureManagerDidFailWithError(KTCamCaptureManager* manager, const fnd::Error& error) override;
    void captureManagerCaptureMedia(KTCamCaptureManager* manager, const QVariantMap& media) override;

    // PhotoMergerDelegate
    void photomergerProcessed(PhotoMerger* merger, float fraction) override;
    void photomergerFinishedWithImage(PhotoMerger* merger, const fnd::Image& image) override;
    void photomergerDidFailWithError(PhotoMerger* merger, const fnd::Error& error) override;

    // sensors::LocationManagerDelegate
    void locationManagerDidUpdateHeading(sensors::LocationManager* manager, const sensors::Heading& heading) override;
    bool answersShouldDisplayHeadingCalibration() const override { return true; }
    bool locationManagerShouldDisplayHeadingCalibration(sensors::LocationManager*) override { return true; }

    // PubAdwhirlDelegate
    void didReceiveAdView() override;

    // ui::AnimationDelegate
    void animationDidStopFinished(ui::Animation* anim, bool finished) override;

    // Appearance.
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // State, for the scripted hand and the tests.
    SeriesState seriesState() const;
    // Photos taken in the current (or last) series.
    int photoCount() const { return m_photoCount; }
    // Stills asked of the camera since the screen was made.
    int stillRequestCount() const { return m_stillRequests; }
    int holdFrames() const { return m_holdFrames; }
    bool isCapturing() const { return m_bCatpuring; }
    bool isHolding() const { return m_bHolding; }
    bool isFlashing() const { return m_bFlashing; }
    bool isUpdating() const { return m_bUpdating; }
    bool isCompassMode() const { return m_accelMode; }
    float requireRollRadian() const { return m_requireRollRadian; }
    double magneticHeading() const { return m_magneticHeading; }
    const QList<fnd::Image>& allImages() const { return m_allImages; }
    KTCamCaptureManager* captureManager() const { return m_captureManager.get(); }
    sensors::MotionManager* motionManager() const { return m_motionManager.get(); }
    sensors::LocationManager* locationManager() const { return m_locationManager.get(); }
    ui::DisplayLink* displayLink() const { return m_displayLink; }
    SystemAdwhirlDelegate* adwhirlDelegate() const { return m_adwhirlDelegate.get(); }
    media::CaptureVideoPreviewView* previewLayer() const { return m_previewLayer; }
    PhotoMerger* merger() const { return m_merger.get(); }

    // Outlets (null until the view is loaded).
    ui::View* m_barView = nullptr;
    ui::ImageView* m_barBgView = nullptr;
    ui::Button* m_barBeginButton = nullptr;
    ui::View* m_cameraView = nullptr;
    ui::ImageView* m_cameraSlotView = nullptr;
    ui::ImageView* m_cameraProcessingView = nullptr;
    ui::View* m_cameraPositionIndicator = nullptr;
    ui::ImageView* m_cameraPositionIndicatorBgView = nullptr;
    ui::Label* m_cameraPositionIndicatorTitleLabel = nullptr;
    ui::Label* m_cameraWarningLabel = nullptr;
    ui::View* m_cameraFlashView = nullptr;

signals:
    // A photo joined the series (main thread): its index in the series and the photo.
    void photoTaken(int index, const fnd::Image& photo);

protected:
    void setupInterface(ui::View* root) override;
    void viewDidLoad() override;
    void viewDidUnload() override;

private:
    void startSeries();
    void stopSeries();
    // The camera session and motion updates running again, counter "0" (every appearance, and
    // after a failed merge).
    void resumeCapture();
    void requestStill();
    void stillFailed();
    void setPie(float fraction);
    // Main thread: a scaled photo from the camera. Answers whether the series is now full.
    bool addPhoto(const fnd::Image& photo);
    double headingRadian() const;
    void showAlert(const QString& title, const QString& message);

    std::unique_ptr<sensors::MotionManager> m_motionManager;
    std::shared_ptr<KTCamCaptureManager> m_captureManager;
    std::unique_ptr<sensors::LocationManager> m_locationManager;
    QPointer<ui::DisplayLink> m_displayLink;
    bool m_accelMode = false;
    std::optional<sensors::Attitude> m_referenceAttitude;
    double m_beginRadian = 0;
    std::atomic<double> m_magneticHeading{0};
    std::unique_ptr<LowpassFilter> m_gravityLpf;
    QList<fnd::Image> m_allImages;
    int32_t m_holdFrames = 0;
    float m_requireRollRadian = 0;
    bool m_bUpdating = false;
    bool m_bCatpuring = false;
    bool m_bHolding = false;
    bool m_bFlashing = false;
    QPointer<ui::Button> m_flashButton;
    std::unique_ptr<SystemAdwhirlDelegate> m_adwhirlDelegate;
    bool m_bADFirst = true;

    std::unique_ptr<Ui::RVCaptureViewController> m_ui;
    QPointer<media::CaptureVideoPreviewView> m_previewLayer;
    std::unique_ptr<PhotoMerger> m_merger;
    int m_photoCount = 0;
    int m_stillRequests = 0;
    bool m_requestingStill = false;      // inside the camera's still request (main thread)
    bool m_stillAlreadyInFlight = false; // that request finds the previous still still being taken
};
