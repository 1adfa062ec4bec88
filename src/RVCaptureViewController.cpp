/*
 * Guides the user through a series of photos taken while turning the device, has them stitched and
 * shows the result. A display link drives readMotion() and applyMotion() on the main thread; a
 * pose held on target long enough requests a still. The still comes back on the camera's thread,
 * is scaled there and is added to the list on the main thread, where the end of the flash
 * animation opens detection for the next one. Stop or a full list ends the series and passes the
 * photos to the merger. The flags for capturing, flashing and holding, together with the merger
 * pointer, form the state, so changes to them must keep their order.
 */
#include "RVCaptureViewController.h"

#include "AD/SystemAdwhirlDelegate.h"
#include "PLVActivityIndicator.h"
#include "PreviewViewController.h"
#include "RVAnimation.h"
#include "foundation/Bundle.h"
#include "foundation/MainThread.h"
#include "getUIImageByName.h"
#include "media/CapturePreviewView.h"
#include "sensors/MotionManager.h"
#include "ui/AlertView.h"
#include "ui/Button.h"
#include "ui/DisplayLink.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/View.h"
#include "ui_RVCaptureViewController.h"

#include <QDebug>
#include <QPainter>

#include <algorithm>
#include <cmath>

using ui::ControlState;

namespace {

constexpr double kPi = std::numbers::pi;
const QString kFlashAnimationName = QStringLiteral("flash");

double degreesToRadians(double degrees) { return degrees * 2 * kPi / 360; }

// The angle still to turn taken into (-pi, pi], so a target across north stays reachable.
double wrapAngle(double a)
{
    // remainder() gives a value from -pi to pi, both included; the lower end is moved to pi so
    // that a half turn has one form. For example, 365 degrees becomes 5 and 190 becomes -170.
    double r = std::remainder(a, 2 * kPi);
    if (r <= -kPi)
        r += 2 * kPi;
    return r;
}

} // namespace

// ---- free functions ----

std::shared_ptr<QPainterPath> sectorPath(float fraction, float r)
{
    // Starting at the centre makes arcTo() draw the first edge of the slice, and closing the path
    // draws the second. With fraction 0.25 and r 10 the slice lies in a 20 by 20 box and runs from
    // the top to 3 o'clock. Fraction 0 with r 0 encloses no area, so as a mask it hides the layer.
    auto path = std::make_shared<QPainterPath>();
    path->moveTo(r, r);
    // From 12 o'clock, clockwise on screen (Qt's angles run counter-clockwise, y pointing down).
    path->arcTo(QRectF(0, 0, 2.0 * r, 2.0 * r), 90.0, -double(fraction) * 360.0);
    path->closeSubpath();
    return path;
}

// Shrinks but does not enlarge: a source that already fits comes back unchanged. The smaller ratio
// wins so that both sides fit: 2000 x 1500 into 1000 x 1000 gives ratios 0.5 and 0.67, hence 1000
// x 750.
QSizeF AspectFitSizeToSize(const QSizeF& src, const QSizeF& dst)
{
    const float sw = float(src.width()), sh = float(src.height());
    const float dw = float(dst.width()), dh = float(dst.height());
    if (sw <= dw && sh <= dh)
        return src;
    const float s = std::min(dw / sw, dh / sh);
    return QSizeF(sw * s, sh * s);
}

QImage MyCreateBitmapContext(int pixelsWide, int pixelsHigh)
{
    // Negative sizes become 0, which yields a null image that the caller can test. The fill is
    // needed because QImage leaves its new pixels uninitialized.
    QImage context(std::max(pixelsWide, 0), std::max(pixelsHigh, 0), QImage::Format_ARGB32_Premultiplied);
    context.fill(Qt::transparent);
    return context;
}

fnd::Image straightenAndScaleImageWithRect(const fnd::Image& image, const QSizeF& size)
{
    // Fractions of a pixel are cut off: a height of 749.6 becomes 749. The picture is stretched to
    // that exact box, so the caller has to pass a size with the right proportions, as
    // AspectFitSizeToSize() returns.
    const int w = int(size.width()), h = int(size.height());
    QImage context = MyCreateBitmapContext(w, h);
    if (context.isNull() || image.isNull())
        return fnd::Image(context);
    // Qt draws top-down already, so the picture lands upright without the flip a bottom-up
    // context needs; the orientation flag is applied by upright().
    QPainter p(&context);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(0, 0, w, h), image.upright());
    // Painting must end before the image is shared with the result.
    p.end();
    return fnd::Image(context);
}

// ---- the screen ----

RVCaptureViewController::RVCaptureViewController(QObject* parent) : ui::ViewController(parent)
{
    m_bUpdating = false;
    m_bCatpuring = false;
}

RVCaptureViewController::~RVCaptureViewController()
{
    // The callbacks are cut first: motion updates stop and the camera manager loses its delegate,
    // so that a late still does not call into a destroyed screen.
    stopMotionUpdates();
    if (m_captureManager)
        m_captureManager->setDelegate(nullptr);
    m_merger.reset(); // abandons a merge still running
}

void RVCaptureViewController::setupInterface(ui::View* root)
{
    // m_ui holds the outlets; the members below are plain copies of its pointers and must be
    // cleared together with it in viewDidUnload().
    m_ui = std::make_unique<Ui::RVCaptureViewController>();
    m_ui->setupUi(root);
    m_barView = m_ui->m_barView;
    m_barBgView = m_ui->m_barBgView;
    m_barBeginButton = m_ui->m_barBeginButton;
    m_cameraView = m_ui->m_cameraView;
    m_cameraSlotView = m_ui->m_cameraSlotView;
    m_cameraProcessingView = m_ui->m_cameraProcessingView;
    m_cameraPositionIndicator = m_ui->m_cameraPositionIndicator;
    m_cameraPositionIndicatorBgView = m_ui->m_cameraPositionIndicatorBgView;
    m_cameraPositionIndicatorTitleLabel = m_ui->m_cameraPositionIndicatorTitleLabel;
    m_cameraWarningLabel = m_ui->m_cameraWarningLabel;
    m_cameraFlashView = m_ui->m_cameraFlashView;
}

void RVCaptureViewController::viewDidLoad()
{
    view()->setBackgroundColor(Qt::black);
    m_cameraView->setBackgroundColor(Qt::black);
    m_barBgView->setImage(getUIImageByName(QStringLiteral("xlt_bg")));
    m_barBeginButton->setImage(getUIImageByName(QStringLiteral("zbps_btn")), ControlState::Normal);
    m_barBeginButton->setImage(getUIImageByName(QStringLiteral("bnps_btn")), ControlState::Disabled);
    // Stays disabled until applyMotion() finds the device upright.
    m_barBeginButton->setEnabled(false);
    m_barBeginButton->addTarget(this, [this](ui::Control* sender) { begin(sender); }, ui::ControlEvent::TouchUpInside);
    m_cameraSlotView->setImage(getUIImageByName(QStringLiteral("pst_ic")));
    m_cameraProcessingView->setImage(getUIImageByName(QStringLiteral("st_ic")));
    // An empty mask hides the progress pie until a hold begins; setPie() then opens it.
    m_cameraProcessingView->layer()->setMaskPath(*sectorPath(0, 0));
    m_cameraPositionIndicatorBgView->setImage(getUIImageByName(QStringLiteral("xs_ic")));
    m_cameraPositionIndicatorTitleLabel->setFont(ui::boldSystemFont(22));
    m_cameraPositionIndicatorTitleLabel->setTextColor(Qt::white);
    m_cameraPositionIndicatorTitleLabel->setTextAlignment(Qt::AlignCenter);
    m_cameraPositionIndicatorTitleLabel->setText(QStringLiteral("0"));
    m_cameraWarningLabel->setFont(ui::boldSystemFont(18));
    m_cameraWarningLabel->setTextColor(Qt::white);
    m_cameraWarningLabel->setShadowColor(QColor(0, 0, 0, 200));
    m_cameraWarningLabel->setShadowOffset(QSizeF(1, 1));
    m_cameraWarningLabel->setTextAlignment(Qt::AlignCenter);
    m_cameraWarningLabel->setAdjustsFontSizeToFitWidth(true);
    m_cameraWarningLabel->setText(fnd::localized(QStringLiteral("Hold your device vertically")));
    m_cameraFlashView->setBackgroundColor(Qt::white);
    m_cameraFlashView->setHiddenView(true);
    // Makes the next viewDidAppear() that has a working camera request the banner, once per
    // loading of the view.
    m_bADFirst = true;
}

void RVCaptureViewController::viewDidUnload()
{
    // Must come before the pointers are cleared, since it still needs the motion manager, the
    // location manager and the display link to shut them down.
    stopMotionUpdates();
    m_motionManager.reset();
    if (m_captureManager)
        m_captureManager->setDelegate(nullptr);
    m_captureManager.reset();
    m_locationManager.reset();
    m_displayLink = nullptr;
    m_referenceAttitude.reset();
    m_gravityLpf.reset();
    m_allImages.clear();
    // Late callbacks such as addPhoto(), showAD() and the end of the flash test these pointers, so
    // null is what keeps them away from views that are gone.
    m_barView = m_cameraView = m_cameraPositionIndicator = m_cameraFlashView = nullptr;
    m_barBgView = m_cameraSlotView = m_cameraProcessingView = m_cameraPositionIndicatorBgView = nullptr;
    m_barBeginButton = nullptr;
    m_cameraPositionIndicatorTitleLabel = m_cameraWarningLabel = nullptr;
    m_flashButton = nullptr;
    m_previewLayer = nullptr;
    m_ui.reset();
}

// ---- appearance ----

void RVCaptureViewController::viewWillAppear(bool) {}

void RVCaptureViewController::viewDidAppear(bool)
{
    // The session and its preview are built on the first appearance and reused later. If the setup
    // fails, m_captureManager stays null, so the next appearance tries again, and the return also
    // skips the banner.
    if (!m_captureManager) {
        auto manager = KTCamCaptureManager::create();
        manager->setDelegate(this);
        if (!manager->setupSession()) {
            manager->setDelegate(nullptr);
            showAlert(fnd::localized(QStringLiteral("Warning")),
                      fnd::localized(QStringLiteral("Failed to initialize the device")));
            return;
        }
        m_captureManager = manager;
        auto* preview = new media::CaptureVideoPreviewView(m_captureManager->session());
        if (preview->isOrientationSupported())
            preview->setOrientation(media::CaptureVideoPreviewView::OrientationPortrait);
        preview->setVideoGravity(media::CaptureVideoPreviewView::VideoGravityResizeAspectFill);
        preview->setGeometry(m_cameraView->bounds().toRect());
        // Index 0 puts the live picture beneath the camera view's other subviews, such as the
        // flash button.
        m_cameraView->insertSubviewAtIndex(preview, 0);
        preview->show();
        m_previewLayer = preview;
    }
    resumeCapture();
    if (m_bADFirst) {
        requestAD();
        m_bADFirst = false;
    }
}

// Stops the sensors and the display link but leaves the camera session alone; resumeCapture()
// starts the motion updates again on the next appearance.
void RVCaptureViewController::viewWillDisappear(bool) { stopMotionUpdates(); }

void RVCaptureViewController::viewDidDisappear(bool) {}

// Brings the screen back to its ready state, on appearing and after a failed merge. The camera
// manager and the views must exist; both callers check this. Repeated calls do not start the
// motion updates twice, because startMotionUpdates() returns while they run.
void RVCaptureViewController::resumeCapture()
{
    m_cameraPositionIndicatorTitleLabel->setText(QStringLiteral("0"));
    m_captureManager->session()->startRunning();
    startMotionUpdates();
    if (m_captureManager->supportFlash())
        flashButton()->setFrame(QRectF(19, 15, 57, 31));
}

void RVCaptureViewController::showAlert(const QString& title, const QString& message)
{
    auto* alert = new ui::AlertView(title, message, nullptr, fnd::localized(QStringLiteral("OK")));
    alert->show();
}

// ---- banner ----

void RVCaptureViewController::requestAD()
{
    m_adwhirlDelegate = std::make_unique<SystemAdwhirlDelegate>();
    m_adwhirlDelegate->setSuperView(view());
    m_adwhirlDelegate->setSuperViewController(this);
    m_adwhirlDelegate->setIsAtBottom(true);
    m_adwhirlDelegate->loadAdwhirlView();
    // The banner waits behind the other views until didReceiveAdView() brings it to the front. The
    // view may still be null here.
    if (auto* ad = m_adwhirlDelegate->adView())
        view()->sendSubviewToBack(ad);
}

void RVCaptureViewController::didReceiveAdView() { showAD(); }

void RVCaptureViewController::showAD()
{
    if (!isViewLoaded() || !m_barView)
        return;
    // The bar covers 328 to 430 and the camera picture 0 to 409, so the bar overlaps the picture
    // by 81 points.
    m_barView->setFrame(QRectF(0, 328, 320, 102));
    m_cameraView->setFrame(QRectF(0, 0, 320, 409));
    if (m_adwhirlDelegate && m_adwhirlDelegate->adView())
        view()->bringSubviewToFront(m_adwhirlDelegate->adView());
}

// ---- flash mode ----

ui::Button* RVCaptureViewController::flashButton()
{
    if (!m_flashButton) {
        auto* button = new ui::Button(ui::ButtonType::Custom);
        button->addTarget(this, [this](ui::Control* sender) { chageFlashType(sender); }, ui::ControlEvent::TouchUpInside);
        m_cameraView->addSubview(button);
        // Has to be set before the image is loaded, because loadFlashButtonImage() returns at once
        // while the pointer is null.
        m_flashButton = button;
        loadFlashButtonImage();
        button->show();
    }
    return m_flashButton;
}

void RVCaptureViewController::chageFlashType(ui::Control*)
{
    if (!m_captureManager)
        return;
    // The cycle is off, on, auto and off again; default takes auto and whatever other value the
    // manager reports.
    switch (m_captureManager->getFlashMode()) {
    case media::FlashModeOff: m_captureManager->setFlashMode(media::FlashModeOn); break;
    case media::FlashModeOn: m_captureManager->setFlashMode(media::FlashModeAuto); break;
    default: m_captureManager->setFlashMode(media::FlashModeOff); break;
    }
    loadFlashButtonImage();
}

void RVCaptureViewController::loadFlashButtonImage()
{
    if (!m_flashButton || !m_captureManager)
        return;
    // The icon follows the mode read back from the manager, not the one just asked for, so it
    // stays right if a change is not taken over. This name stands for every mode but on and auto.
    const char* name = "nsd_ic";
    switch (m_captureManager->getFlashMode()) {
    case media::FlashModeOn: name = "sd_ic"; break;
    case media::FlashModeAuto: name = "zdsg_ic"; break;
    default: break;
    }
    m_flashButton->setImage(getUIImageByName(QString::fromLatin1(name)), ControlState::Normal);
}

// ---- motion ----

void RVCaptureViewController::startMotionUpdates()
{
    if (m_bUpdating)
        return;
    // Pairs with stopMotionUpdates(), which discards the motion manager. So a start after a stop
    // builds a new one and chooses the source again: device motion if available, otherwise
    // accelerometer plus compass.
    m_bUpdating = true;
    if (!m_motionManager) {
        m_motionManager = std::make_unique<sensors::MotionManager>();
        m_accelMode = !m_motionManager->isDeviceMotionAvailable();
    }
    m_motionManager->setDeviceMotionUpdateInterval(kDeviceMotionInterval);
    if (m_accelMode) {
        m_motionManager->startAccelerometerUpdates();
        if (!m_locationManager) {
            m_locationManager = std::make_unique<sensors::LocationManager>();
            m_locationManager->setDelegate(this);
            m_locationManager->setHeadingFilter(sensors::kHeadingFilterNone);
        }
        m_locationManager->startUpdatingHeading();
        // A fresh filter, so that gravity from before a pause does not blend into the new
        // readings.
        m_gravityLpf = std::make_unique<LowpassFilter>(kGravityCutoff);
    } else {
        m_motionManager->startDeviceMotionUpdates();
    }
    ui::DisplayLink* link = ui::DisplayLink::create([this](ui::DisplayLink* l) { doMotionUpdate(l); }, this);
    // One callback per display refresh. The hold is counted in these callbacks, so this interval
    // also sets how long a hold lasts.
    link->setFrameInterval(1);
    link->addToRunLoop();
    m_displayLink = link;
}

void RVCaptureViewController::stopMotionUpdates()
{
    if (!m_bUpdating)
        return;
    m_bUpdating = false;
    if (m_motionManager) {
        // The mode chosen at the start decides which sources have to be stopped.
        if (m_accelMode) {
            m_motionManager->stopAccelerometerUpdates();
            if (m_locationManager)
                m_locationManager->stopUpdatingHeading();
        } else {
            m_motionManager->stopDeviceMotionUpdates();
        }
    }
    m_motionManager.reset();
    if (m_displayLink) {
        // invalidate() ends the callbacks now; deleteLater() frees the link once control is back
        // in the event loop, so a stop reached from its own callback does not destroy it in
        // mid-call.
        m_displayLink->invalidate();
        m_displayLink->deleteLater();
        m_displayLink = nullptr;
    }
}

void RVCaptureViewController::locationManagerDidUpdateHeading(sensors::LocationManager*, const sensors::Heading& heading)
{
    // A negative accuracy marks an invalid heading; the last valid one stays in use.
    if (heading.headingAccuracy < 0)
        return;
    m_magneticHeading = heading.magneticHeading;
}

double RVCaptureViewController::headingRadian() const { return degreesToRadians(m_magneticHeading); }

void RVCaptureViewController::doMotionUpdate(ui::DisplayLink*)
{
    if (!m_motionManager || !isViewLoaded() || !m_barBeginButton)
        return;
    applyMotion(readMotion());
}

// Turns either sensor source into one frame: gravity, the present direction and, during a series,
// the angle still to turn. applyMotion() can then treat both modes alike, except when it stores a
// new starting direction.
RVCaptureViewController::MotionFrame RVCaptureViewController::readMotion()
{
    MotionFrame f;
    if (!m_motionManager)
        return f;
    if (m_accelMode) {
        const auto sample = m_motionManager->accelerometerData();
        // Until the first sample arrives gravity counts as zero, which applyMotion() treats as not
        // upright.
        const sensors::Acceleration a = sample ? sample->acceleration : sensors::Acceleration{};
        const double t = sample ? sample->timestamp : 0;
        if (!m_gravityLpf)
            m_gravityLpf = std::make_unique<LowpassFilter>(kGravityCutoff);
        m_gravityLpf->addAccelerationWithTimestamp(a, t);
        f.gravity = {m_gravityLpf->x(), m_gravityLpf->y(), m_gravityLpf->z()};
        f.headingRadian = headingRadian();
        // The target lies one step clockwise of the last starting heading. With a step of 20
        // degrees, a start at 350 and a heading of 5, the sum is 365, which wraps to 5 degrees
        // left to turn.
        if (m_bCatpuring)
            f.angleToTurn = wrapAngle(double(m_requireRollRadian) + m_beginRadian - f.headingRadian);
    } else {
        const auto motion = m_motionManager->deviceMotion();
        if (motion) {
            f.gravity = motion->gravity;
            f.attitude = motion->attitude;
        }
        if (m_bCatpuring) {
            // Without a sample the roll stays 0, so the full step is reported as still to turn.
            double roll = 0;
            if (motion) {
                // Works on a copy, since the multiplication changes the attitude in place while
                // f.attitude must stay absolute to serve as the next reference.
                sensors::Attitude relative = motion->attitude;
                if (m_referenceAttitude)
                    relative.multiplyByInverseOfAttitude(*m_referenceAttitude);
                roll = relative.roll();
            }
            // Reaches zero when the roll relative to the reference equals minus the step.
            f.angleToTurn = double(m_requireRollRadian) + roll;
        }
    }
    return f;
}

void RVCaptureViewController::setPie(float fraction)
{
    // At 0 the radius is 0 too, so that no sliver of the pie remains visible.
    const float r = fraction > 0 ? float(m_cameraProcessingView->frame().width() / 2) : 0.0f;
    m_cameraProcessingView->layer()->setMaskPath(*sectorPath(fraction, r));
}

void RVCaptureViewController::applyMotion(const MotionFrame& f)
{
    if (!m_barBeginButton)
        return;
    const double gx = f.gravity.x, gy = f.gravity.y, gz = f.gravity.z;

    // Vertical test.
    const bool vertical = std::fabs(gy + 1) < kVerticalTolerance;
    // The button stays enabled during a series whatever the pose, so that the user can stop at any
    // time.
    m_barBeginButton->setEnabled(vertical || m_bCatpuring);
    m_cameraWarningLabel->setHiddenView(vertical);

    // Indicator turn and scale.
    double o = std::atan(-gx / gy);
    // Gravity y is negative while the device is upright. With gx 0.5 and gy -0.87 the angle is
    // about 0.52 rad. Beyond the limit, or once gy is no longer negative, the indicator rests at
    // the limit. A positive gy flips the sign of the arctangent, so it is turned back to keep the
    // indicator on the same side. The second test also catches the NaN of zero gravity.
    if (std::fabs(o) > kMaxIndicatorTurn || !(gy < 0)) {
        o = o > 0 ? kMaxIndicatorTurn : -kMaxIndicatorTurn;
        if (gy > 0)
            o = -o;
    }
    // Upright, with gz 0, this is 1. Leaning with gz 0.5 and gy -0.87 gives about 1.33, leaning
    // the other way about 0.67. For gy of 0 or more the quotient no longer tells the two
    // directions apart, so the sign of gz picks the limit.
    const double u = 1 - std::atan(gz / gy) / (kPi / 2);
    double v;
    if (gy < 0)
        v = std::clamp(u, kMinIndicatorScale, kMaxIndicatorScale);
    else
        v = gz < 0 ? kMinIndicatorScale : kMaxIndicatorScale;

    double w = 0;
    if (m_bCatpuring) {
        const double a = f.angleToTurn;
        w = std::clamp(a * kPointsPerRadian, -kMaxIndicatorOffset, kMaxIndicatorOffset);
        // Between the request and the end of the flash no hold is counted, so one pose cannot
        // request two stills.
        if (!m_bFlashing) {
            if (vertical && std::fabs(a) < kOnTargetTolerance) {
                m_bHolding = true;
                // Frames must be consecutive: a single one off target or out of the vertical
                // clears the count and the pie.
                m_holdFrames += 1;
                setPie(float(m_holdFrames) / float(kHoldFrames));
            } else {
                m_bHolding = false;
                m_holdFrames = 0;
                setPie(0);
            }
            if (m_holdFrames == kHoldFrames) {
                // The flag is cleared by the end of the flash animation or by stillFailed().
                // m_bHolding stays set meanwhile and keeps the indicator centred.
                m_bFlashing = true;
                m_holdFrames = 0;
                setPie(0);
                // The direction of this still becomes the new origin, so the next target lies one
                // step from here and m_requireRollRadian can stay constant.
                if (m_accelMode)
                    m_beginRadian = f.headingRadian;
                else
                    m_referenceAttitude = f.attitude;
                requestStill(); // last: a request that fails at once clears the flag again
            }
        }
    }

    QTransform t;
    // While holding, the identity transform snaps the indicator into its resting place, hiding
    // small tremors.
    if (!m_bHolding) {
        // Qt applies the last call to a point first: scale, then shift, then turn. The shift is
        // therefore not scaled and runs along the tilted axis.
        t.rotateRadians(-o);
        t.translate(w, 0);
        t.scale(v, v);
    }
    m_cameraPositionIndicator->setTransform(t);
}

// ---- series ----

void RVCaptureViewController::begin(ui::Control*)
{
    if (m_bCatpuring)
        stopSeries();
    else
        startSeries();
}

void RVCaptureViewController::requestStill()
{
    ++m_stillRequests;
    // A request made while the previous still is being taken is refused ("Images are being
    // taken!"); that still arrives and counts, so the refusal does not end the wait for a photo.
    m_stillAlreadyInFlight = m_captureManager->bRunning();
    // Marks the duration of the call, so that captureManagerDidFailWithError() can tell a failure
    // reported from within it from other errors on the main thread.
    m_requestingStill = true;
    m_captureManager->captureStillImage();
    m_requestingStill = false;
}

void RVCaptureViewController::startSeries()
{
    // No new series may begin while the merger still works on the last one.
    if (!m_captureManager || m_merger || !m_barBeginButton)
        return;
    m_barBeginButton->setImage(getUIImageByName(QStringLiteral("scd_btn")), ControlState::Normal);
    m_barBeginButton->setImage(getUIImageByName(QStringLiteral("dzd_btn")), ControlState::Highlighted);
    // Sets the origin for the first target. If no motion sample exists yet, the reference stays
    // empty and readMotion() uses the absolute roll until a still sets one.
    if (m_accelMode) {
        m_beginRadian = headingRadian();
    } else {
        const auto motion = m_motionManager ? m_motionManager->deviceMotion() : std::nullopt;
        m_referenceAttitude = motion ? std::optional<sensors::Attitude>(motion->attitude) : std::nullopt;
    }
    m_allImages = QList<fnd::Image>();
    m_allImages.reserve(kPhotoListCapacity);
    m_photoCount = 0;
    m_requireRollRadian = kStepRadian;
    m_holdFrames = 0;
    // Locking the focus keeps it the same for the photos of the series.
    if (m_captureManager->supportFocusMode(media::FocusModeLocked)) {
        m_captureManager->setFocusMode(media::FocusModeLocked);
        qDebug("locked2!");
    }
    // The flags first: a request that fails at once clears them again.
    m_bFlashing = m_bCatpuring = m_bHolding = true;
    // The first photo is taken at once, without a hold; the later ones need a turn of one step.
    requestStill();
}

void RVCaptureViewController::stopSeries()
{
    m_barBeginButton->setImage(getUIImageByName(QStringLiteral("zbps_btn")), ControlState::Normal);
    m_barBeginButton->setImage(fnd::Image(), ControlState::Highlighted);
    m_barBeginButton->setImage(getUIImageByName(QStringLiteral("bnps_btn")), ControlState::Disabled);
    // Cleared before the photos are handed over, so that a still completing late is turned away by
    // addPhoto(). With too few photos the camera and the sensors keep running for another try.
    m_bCatpuring = m_bHolding = false;
    m_holdFrames = 0;
    m_requireRollRadian = 0;
    setPie(0);
    m_cameraPositionIndicator->setTransform(QTransform());
    if (m_allImages.size() < kMinPhotosToStitch)
        m_cameraPositionIndicatorTitleLabel->setText(QStringLiteral("0"));
    else
        megrePhotos();
}

// ---- photos ----

void RVCaptureViewController::captureManagerDidFailWithError(KTCamCaptureManager*, const fnd::Error& error)
{
    qWarning().noquote() << error.localizedDescription;
    if (fnd::isMainThread()) {
        // On the main thread the still request itself failed (no camera connection: no photo
        // comes), or was refused because the previous still is being taken (that one comes).
        if (m_requestingStill && !m_stillAlreadyInFlight)
            stillFailed();
        return;
    }
    // From the camera's completion thread: the still in flight failed.
    QPointer<RVCaptureViewController> self(this);
    // The pointer is tested inside the main-thread code, because the screen may be destroyed
    // before that code runs. The camera's thread waits until it is done.
    fnd::runOnMainAndWait([self] {
        if (self)
            self->stillFailed();
    });
}

void RVCaptureViewController::stillFailed()
{
    // No photo comes of the request: hold detection resumes, so the next hold takes the photo
    // instead of the series waiting for one that never arrives.
    if (!m_bCatpuring || m_merger || !m_bFlashing)
        return;
    m_bFlashing = false;
    m_bHolding = false;
    // Tracking starts afresh, so a full hold is needed before another request.
    m_holdFrames = 0;
}

void RVCaptureViewController::captureManagerCaptureMedia(KTCamCaptureManager*, const QVariantMap& media)
{
    // On the camera's completion thread: the scaling and the redraw happen here.
    QPointer<RVCaptureViewController> self(this);
    const fnd::Image image = media.value(kKTCamCaptureMediaTypeImage).value<fnd::Image>();
    if (image.isNull())
        return;
    const QSizeF size = AspectFitSizeToSize(image.size(), QSizeF(kPhotoWidth, kPhotoHeight));
    const fnd::Image photo = straightenAndScaleImageWithRect(image, size);

    // Capturing by reference works because the call waits for the main thread to finish, so these
    // locals outlive it.
    bool full = false;
    fnd::runOnMainAndWait([&] {
        if (self)
            full = self->addPhoto(photo);
    });
    // A second trip to the main thread, after addPhoto() has returned. The user may have pressed
    // Stop in between, hence the new test of m_bCatpuring.
    if (full)
        fnd::runOnMainAndWait([&] {
            // The automatic Stop: it ends the series and never starts one.
            if (self && self->m_bCatpuring)
                self->stopSeries();
        });
}

bool RVCaptureViewController::addPhoto(const fnd::Image& photo)
{
    // A still that completes after its series was stopped belongs to no series: the list it was
    // meant for may already be with the stitching driver.
    if (!m_bCatpuring || m_merger || !isViewLoaded() || !m_cameraFlashView)
        return false;
    m_allImages.append(photo);
    // Kept apart from the list, because the flash of the last photo may end after the list has
    // gone to the merger and still has to show the number.
    m_photoCount = int(m_allImages.size());
    emit photoTaken(m_photoCount - 1, photo);
    doCapturingUpdate();
    // The list grows by one photo per call, so equality is met exactly when the limit is reached.
    return m_allImages.size() == kMaxPhotos;
}

void RVCaptureViewController::doCapturingUpdate()
{
    // The view must be visible before its layer is animated. The name stored in the animation lets
    // the stop callback recognize it, and the same text is the key for removing it.
    m_cameraFlashView->setHiddenView(false);
    auto anim = RVAnimation::flashAnimationWithDuration(kFlashDuration);
    anim->setValue(QStringLiteral("name"), kFlashAnimationName);
    anim->setDelegate(this);
    m_cameraFlashView->layer()->addAnimation(anim, kFlashAnimationName);
}

void RVCaptureViewController::animationDidStopFinished(ui::Animation* anim, bool)
{
    if (!anim || anim->valueForKey(QStringLiteral("name")).toString() != kFlashAnimationName)
        return;
    if (m_cameraFlashView) {
        // The flash is built to stay on the layer after its run, so it has to be removed by hand.
        m_cameraFlashView->layer()->removeAnimationForKey(kFlashAnimationName);
        m_cameraFlashView->setHiddenView(true);
    }
    // The counter follows the series (also a flash that ends after the hand-over); a flash that
    // ends once the screen is back in Ready leaves its "0".
    if (m_cameraPositionIndicatorTitleLabel && (m_bCatpuring || m_merger))
        m_cameraPositionIndicatorTitleLabel->setText(QString::number(m_photoCount));
    // This ends the wait for the photo: from the next frame on, applyMotion() counts holds again.
    m_bFlashing = false;
    m_bHolding = false;
}

RVCaptureViewController::SeriesState RVCaptureViewController::seriesState() const
{
    // The order matters: during stitching m_bCatpuring is already false, which would read as
    // ready, and while waiting for a photo m_bHolding may still be true, which would read as
    // holding.
    if (m_merger)
        return SeriesState::Stitching;
    if (!m_bCatpuring)
        return SeriesState::Ready;
    if (m_bFlashing)
        return SeriesState::WaitingForPhoto;
    return m_bHolding ? SeriesState::Holding : SeriesState::Tracking;
}

// ---- hand-over to stitching ----

void RVCaptureViewController::megrePhotos()
{
    // Camera and sensors rest during stitching. They come back through resumeCapture(), when the
    // screen appears again or when the merge fails.
    m_captureManager->session()->stopRunning();
    stopMotionUpdates();
    m_merger = std::make_unique<PhotoMerger>();
    m_merger->setDelegate(this);
    PLVActivityIndicator::currentIndicator()->displayActivity(QStringLiteral("processing 0%"));
    // From here on the photos belong to the stitching driver.
    QList<fnd::Image> photos;
    // The swap leaves m_allImages empty, so this screen keeps no second hold on the pictures while
    // the merger works.
    photos.swap(m_allImages);
    m_merger->merge(std::move(photos));
}

void RVCaptureViewController::photomergerProcessed(PhotoMerger*, float fraction)
{
    // The fraction is cut, not rounded: 0.567 shows 56%.
    const int percent = int(fraction * 100.0f);
    PLVActivityIndicator::currentIndicator()->displayActivity(QStringLiteral("processing %1%").arg(percent));
}

void RVCaptureViewController::photomergerFinishedWithImage(PhotoMerger*, const fnd::Image& image)
{
    PLVActivityIndicator::currentIndicator()->hide();
    // Leaves the stitching state, so that a new series can start when the user returns from the
    // preview.
    m_merger.reset();
    auto* preview = new PreviewViewController;
    preview->setImage(image);
    if (ui::NavigationController* nav = navigationController()) {
        nav->pushViewController(preview, true);
    } else {
        qWarning("The panorama has no navigation controller to be shown in.");
        // No controller took the preview over, so it is deleted here.
        delete preview;
    }
}

void RVCaptureViewController::photomergerDidFailWithError(PhotoMerger*, const fnd::Error& error)
{
    qWarning().noquote() << "The panorama could not be made:" << error.localizedDescription;
    PLVActivityIndicator::currentIndicator()->hide();
    m_merger.reset(); // the photos of the failed series go with it
    m_allImages.clear();
    m_photoCount = 0;
    // The screen did not change, so no viewDidAppear() will restart the camera that megrePhotos()
    // stopped. The view may have been unloaded during the merge, hence the tests.
    if (isViewLoaded() && m_captureManager && m_barBeginButton)
        resumeCapture();
    QString message = fnd::localized(QStringLiteral("The panorama could not be made."));
    if (!error.localizedDescription.isEmpty())
        message += QLatin1Char('\n') + error.localizedDescription;
    showAlert(fnd::localized(QStringLiteral("Warning")), message);
}
