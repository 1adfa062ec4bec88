/*
 * Runs a camera session and passes its pictures and errors to one delegate. Stills and timed
 * frames share a single running flag, so one kind of capture excludes the other, and each request
 * switches the session to the output it needs. Requests come from the main thread while results
 * arrive on camera threads, which is why the state both sides touch is atomic or under a mutex.
 * Every delegate call goes through withDelegate, which works with setDelegate so that a replaced
 * delegate is not left in use. setupSession has to succeed before a capture can deliver anything.
 */
#include "KTCamCaptureManager.h"

#include "sensors/MotionManager.h"

#include "foundation/Bundle.h"
#include "foundation/Clock.h"
#include "foundation/MainThread.h"
#include "foundation/NotificationCenter.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numbers>

namespace {
// About 30 frames a second, used when the caller gives no usable rate.
constexpr float kDefaultInterval = 0.03333f;

// Registers the image type by name with Qt's type system during static initialization; the
// constructor mentions the constant so that it counts as used.
const int kImageMetaType = qRegisterMetaType<fnd::Image>("fnd::Image");
} // namespace

fnd::Error KTCamCaptureError(const QString& description)
{
    return fnd::Error(QStringLiteral("KTCapCaptureManage"), 0, description);
}

std::shared_ptr<KTCamCaptureManager> KTCamCaptureManager::create()
{
    // The constructor is private, so make_shared could not call it. Shared ownership is needed
    // from the start because weak_from_this and shared_from_this are used later.
    std::shared_ptr<KTCamCaptureManager> m(new KTCamCaptureManager);
    // The observer holds a weak reference; a strong one would keep the manager alive for as long
    // as it is registered.
    std::weak_ptr<KTCamCaptureManager> weak = m;
    fnd::NotificationCenter::defaultCenter().addObserver(m->m_observer.get(), sensors::kDeviceOrientationDidChangeNotification,
                                                         [weak](const QVariantMap&) {
                                                             if (auto self = weak.lock())
                                                                 self->deviceOrientationDidChange();
                                                         });
    return m;
}

KTCamCaptureManager::KTCamCaptureManager() : m_observer(std::make_unique<QObject>()) { (void)kImageMetaType; }

KTCamCaptureManager::~KTCamCaptureManager()
{
    // Stop the session and let go of the camera objects. They belong to the main thread, so when
    // the last reference went on a camera thread the release happens on the main thread.
    auto teardown = [session = std::move(m_session), input = std::move(m_videoInput), video = std::move(m_videoOutput),
                     still = std::move(m_stillImageOutput), queue = std::move(m_sampleQueue),
                     observer = std::move(m_observer)]() mutable {
        // The session stops before its input and outputs are released. All of them were moved into
        // this closure, so it can run after the manager itself is gone.
        if (session)
            session->stopRunning();
        session.reset();
        input.reset();
        video.reset();
        still.reset();
        queue.reset();
        observer.reset();
    };
    if (fnd::isMainThread())
        teardown();
    else
        fnd::runOnMain([t = std::make_shared<decltype(teardown)>(std::move(teardown))] { (*t)(); });
}

// ---- delegate calls ----

void KTCamCaptureManager::setDelegate(KTCamCaptureManagerDelegate* d)
{
    std::unique_lock lock(m_delegateMutex);
    if (m_delegate == d)
        return;
    // The pointer changes before the wait, so calls that begin from now on go to the new delegate
    // and only the older ones have to finish.
    m_delegate = d;
    // The delegate being replaced may be in a call on a camera thread: it is not let go until that
    // call has returned. A call may hand work to the main thread and wait for it, so a waiting main
    // thread keeps running what is handed to it.
    const auto othersCalling = [this] {
        // The calling thread is left out: a delegate that replaces itself from within its own
        // callback would otherwise wait for itself forever.
        return std::any_of(m_delegateCallers.begin(), m_delegateCallers.end(),
                           [](std::thread::id id) { return id != std::this_thread::get_id(); });
    };
    const bool onMain = fnd::isMainThread() && QCoreApplication::instance();
    while (othersCalling()) {
        if (onMain) {
            // The posted work may itself need this mutex, for example by calling delegate(), so it
            // runs unlocked.
            lock.unlock();
            QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
            lock.lock();
            // The wait is limited to 1 ms because the delegate call may post more work to this
            // thread without notifying the condition; the loop then returns to the posted events.
            m_delegateIdle.wait_for(lock, std::chrono::milliseconds(1), [&] { return !othersCalling(); });
        } else {
            m_delegateIdle.wait(lock, [&] { return !othersCalling(); });
        }
    }
}

KTCamCaptureManagerDelegate* KTCamCaptureManager::delegate() const
{
    std::lock_guard lock(m_delegateMutex);
    return m_delegate;
}

// Reads the delegate and registers the thread under one lock, so setDelegate either sees this call
// and waits, or this call sees the new pointer. The call itself runs unlocked, which lets the
// delegate call back into the manager.
template <typename Call>
void KTCamCaptureManager::withDelegate(Call call)
{
    KTCamCaptureManagerDelegate* d;
    {
        std::lock_guard lock(m_delegateMutex);
        d = m_delegate;
        if (!d)
            return;
        m_delegateCallers.push_back(std::this_thread::get_id());
    }
    // Leaves the list from a destructor, so the entry also goes when the delegate throws.
    struct Leave {
        KTCamCaptureManager* m;
        ~Leave()
        {
            {
                std::lock_guard lock(m->m_delegateMutex);
                auto& callers = m->m_delegateCallers;
                // Removes a single entry. Calls can nest on one thread, as when the still
                // completion calls reportMedia, and the outer call must stay registered until it
                // ends.
                callers.erase(std::find(callers.begin(), callers.end(), std::this_thread::get_id()));
            }
            m->m_delegateIdle.notify_all();
        }
    } leave{this};
    call(d);
}

void KTCamCaptureManager::reportError(const fnd::Error& e)
{
    withDelegate([&](KTCamCaptureManagerDelegate* d) {
        if (d->answersDidFailWithError())
            d->captureManagerDidFailWithError(this, e);
    });
}

void KTCamCaptureManager::reportMedia(const fnd::Image& image)
{
    withDelegate([&](KTCamCaptureManagerDelegate* d) {
        if (d->answersCaptureMedia())
            d->captureManagerCaptureMedia(this, {{kKTCamCaptureMediaTypeImage, QVariant::fromValue(image)}});
    });
}

void KTCamCaptureManager::handleError(const fnd::Error& error) { reportError(error); }

// ---- cameras ----

int KTCamCaptureManager::camerasCount() { return int(media::CaptureDevice::devicesWithMediaType(media::MediaType::Video).size()); }

// Returns the first camera at that position, or nullptr when there is none. The device list is
// asked for again on each call.
std::shared_ptr<media::CaptureDevice> KTCamCaptureManager::cameraWithPosition(int position)
{
    for (auto& d : media::CaptureDevice::devicesWithMediaType(media::MediaType::Video))
        if (d->position() == position)
            return d;
    return nullptr;
}

std::shared_ptr<media::CaptureDevice> KTCamCaptureManager::backFacingCamera() { return cameraWithPosition(media::CaptureDevicePositionBack); }
std::shared_ptr<media::CaptureDevice> KTCamCaptureManager::frontFacingCamera() { return cameraWithPosition(media::CaptureDevicePositionFront); }

// The current camera is taken from the input, so after switchCamera the settings apply to the new
// camera without further work.
std::shared_ptr<media::CaptureDevice> KTCamCaptureManager::device() const { return m_videoInput ? m_videoInput->device() : nullptr; }

// ---- set-up ----

bool KTCamCaptureManager::setupSession()
{
    if (media::CaptureDevice::devicesWithMediaType(media::MediaType::Video).empty())
        return false;
    fnd::Error error;
    // The input is made before any member changes, so a failure leaves an existing session as it
    // was.
    auto input = media::CaptureDeviceInput::deviceInputWithDevice(backFacingCamera(), &error);
    if (!input) {
        handleError(error);
        return false;
    }
    m_videoInput = input;
    m_bMirror = false;
    // A new session replaces the old one; outputs attached to the old one go with it, so the
    // next capture attaches new ones to this session.
    if (m_session)
        m_session->stopRunning();
    // Detaches the manager from the old output first, since other code may still hold that output
    // through videoOutput().
    if (m_videoOutput)
        m_videoOutput->setSampleBufferDelegate({}, nullptr);
    m_videoOutput.reset();
    m_stillImageOutput.reset();
    // setCaptureMode returns early when the mode is unchanged. Without this reset, a still taken
    // before and after a new set-up would find no output in the new session.
    m_captureMode = kModeNone;
    m_session = media::CaptureSession::create();
    m_session->setSessionPreset(media::kCaptureSessionPreset640x480);
    if (m_session->canAddInput(input))
        m_session->addInput(input);
    return true;
}

// ---- capture modes ----

void KTCamCaptureManager::setCaptureMode(int mode)
{
    if (mode == m_captureMode)
        return;
    if (mode == kModeVideo) {
        auto output = media::CaptureVideoDataOutput::create();
        output->setPixelFormat(media::CaptureVideoDataOutput::PixelFormat32BGRA);
        // The queue is made once and reused by later video outputs, so their frames stay on the
        // same serial queue.
        if (!m_sampleQueue)
            m_sampleQueue = std::make_shared<fnd::DispatchQueue>(QStringLiteral("sampleQueue"));
        // The output gets a weak reference because the manager owns the output; a strong one would
        // form a cycle and keep both alive.
        output->setSampleBufferDelegate(std::weak_ptr<media::CaptureVideoDataOutputSampleBufferDelegate>(weak_from_this()),
                                        m_sampleQueue);
        if (m_session) {
            m_session->beginConfiguration();
            // The old output is taken out before the session is asked about the new one, and goes
            // back in if the new one is refused. The surrounding begin and commit apply these
            // steps as one change.
            if (m_videoOutput)
                m_session->removeOutput(m_videoOutput);
            if (m_session->canAddOutput(output)) {
                m_session->addOutput(output);
                if (m_videoOutput)
                    m_videoOutput->setSampleBufferDelegate({}, nullptr);
                m_videoOutput = output;
            } else if (m_videoOutput) {
                m_session->addOutput(m_videoOutput);
            }
            m_session->commitConfiguration();
        }
        // The new output was not adopted, so it must not keep the manager as its delegate.
        if (!m_videoOutput || m_videoOutput != output)
            output->setSampleBufferDelegate({}, nullptr);
    } else if (mode == kModeStill) {
        auto output = media::CaptureStillImageOutput::create();
        output->setOutputCodec(QStringLiteral("jpeg"));
        if (m_session) {
            m_session->beginConfiguration();
            // Only the previous still output is exchanged here. A video output stays attached, and
            // its frames are dropped by the mode check in the frame callback.
            if (m_stillImageOutput)
                m_session->removeOutput(m_stillImageOutput);
            if (m_session->canAddOutput(output)) {
                m_session->addOutput(output);
                m_stillImageOutput = output;
            } else if (m_stillImageOutput) {
                m_session->addOutput(m_stillImageOutput);
            }
            m_session->commitConfiguration();
        }
    }
    m_captureMode = mode;
}

// ---- stills ----

void KTCamCaptureManager::captureStillImage()
{
    // The flag is shared with the timed frames, so a still is also refused while those are being
    // taken.
    if (m_bRunning) {
        handleError(KTCamCaptureError(fnd::localized(QStringLiteral("Images are being taken!"))));
        return;
    }
    m_bRunning = true;
    setCaptureMode(kModeStill);

    std::shared_ptr<media::CaptureConnection> videoConnection;
    if (m_stillImageOutput)
        for (const auto& c : m_stillImageOutput->connections()) {
            const auto& ports = c->inputPorts();
            // Takes the first connection that has a video port among its inputs.
            if (std::any_of(ports.begin(), ports.end(), [](const auto& p) { return p.mediaType == media::MediaType::Video; })) {
                videoConnection = c;
                break;
            }
        }
    if (!videoConnection) {
        // Nothing to take the picture from: say so, and stay ready for the next request.
        m_bRunning = false;
        handleError(KTCamCaptureError(QStringLiteral("No camera connection to take a picture from.")));
        return;
    }

    std::shared_ptr<KTCamCaptureManager> self = shared_from_this(); // kept until the completion has run
    m_stillImageOutput->captureStillImageAsynchronouslyFromConnection(videoConnection, [self](const QByteArray& jpeg,
                                                                                               const fnd::Error& error) {
        if (!error.isNull()) {
            self->reportError(error);
        } else {
            // One hold on the delegate from the question to the answer.
            self->withDelegate([&](KTCamCaptureManagerDelegate* d) {
                if (!d->answersCaptureMedia())
                    return;
                // The data is decoded only once the delegate is known to want pictures.
                const fnd::Image image = fnd::Image::fromData(jpeg);
                if (image.isNull())
                    self->reportError(KTCamCaptureError(QStringLiteral("The picture could not be read.")));
                else
                    self->reportMedia(image);
            });
        }
        // Cleared after the delegate has returned, so a still requested from inside the callback
        // is answered with the error for a running capture.
        self->m_bRunning = false;
    });
}

// ---- camera settings ----

void KTCamCaptureManager::configure(bool supported, const std::function<void(media::CaptureDevice&)>& apply)
{
    // The local shared pointer keeps the camera alive from the lock to the unlock, even if the
    // input is exchanged meanwhile.
    const auto d = device();
    // Without a camera or the feature, the request is dropped with no error sent.
    if (!d || !supported)
        return;
    fnd::Error error;
    if (!d->lockForConfiguration(&error)) {
        // Changing a camera that is not locked is not allowed, so nothing is set.
        handleError(error);
        return;
    }
    // The setters pass functions that check the mode again on the locked camera, so an unsupported
    // mode changes nothing and reports nothing.
    apply(*d);
    d->unlockForConfiguration();
}

bool KTCamCaptureManager::supportFlash() const
{
    const auto d = device();
    return d && d->hasFlash();
}

int KTCamCaptureManager::getFlashMode() const
{
    const auto d = device();
    // Without a camera the flash counts as off.
    return d ? d->flashMode() : media::FlashModeOff;
}

void KTCamCaptureManager::setFlashMode(int mode)
{
    configure(supportFlash(), [mode](media::CaptureDevice& d) {
        if (d.isFlashModeSupported(mode))
            d.setFlashMode(mode);
    });
}

void KTCamCaptureManager::setFocusMode(int mode)
{
    configure(true, [mode](media::CaptureDevice& d) {
        if (d.isFocusModeSupported(mode))
            d.setFocusMode(mode);
    });
}

void KTCamCaptureManager::setWhiteBalanceMode(int mode)
{
    configure(true, [mode](media::CaptureDevice& d) {
        if (d.isWhiteBalanceModeSupported(mode))
            d.setWhiteBalanceMode(mode);
    });
}

void KTCamCaptureManager::setExposureMode(int mode)
{
    configure(true, [mode](media::CaptureDevice& d) {
        if (d.isExposureModeSupported(mode))
            d.setExposureMode(mode);
    });
}

bool KTCamCaptureManager::supportFocusMode(int mode) const
{
    const auto d = device();
    return d && d->isFocusModeSupported(mode);
}

bool KTCamCaptureManager::supportWhiteBalanceMode(int mode) const
{
    const auto d = device();
    return d && d->isWhiteBalanceModeSupported(mode);
}

bool KTCamCaptureManager::supportExposureMode(int mode) const
{
    const auto d = device();
    return d && d->isExposureModeSupported(mode);
}

// ---- camera switch ----

void KTCamCaptureManager::switchCamera()
{
    // Without a second camera, a session and a current input there is nothing to exchange, and the
    // request is ignored.
    if (camerasCount() < 2 || !m_session || !m_videoInput)
        return;
    const int position = m_videoInput->device()->position();
    std::shared_ptr<media::CaptureDevice> next;
    if (position == media::CaptureDevicePositionFront)
        next = backFacingCamera();
    else if (position == media::CaptureDevicePositionBack)
        next = frontFacingCamera();
    else
        return;
    fnd::Error error;
    // Made before the session is touched, so a camera that cannot be opened leaves the running one
    // in place.
    auto input = media::CaptureDeviceInput::deviceInputWithDevice(next, &error);
    if (!input) {
        handleError(error);
        return;
    }
    m_session->beginConfiguration();
    // The old input leaves before the session is asked whether the new one fits. If it does not,
    // the old one goes back and the mirror flag keeps its value.
    m_session->removeInput(m_videoInput);
    if (m_session->canAddInput(input)) {
        m_session->addInput(input);
        m_videoInput = input;
        m_bMirror = position == media::CaptureDevicePositionBack; // now on the front camera
    } else {
        m_session->addInput(m_videoInput);
    }
    m_session->commitConfiguration();
}

// ---- timed frames ----

void KTCamCaptureManager::beginAutoCapturingImagesWithFpsLimitedFrames(float fps, unsigned limitedFrames)
{
    if (m_bRunning) {
        handleError(KTCamCaptureError(fnd::localized(QStringLiteral("Images are being taken!"))));
        return;
    }
    m_bRunning = true;
    setCaptureMode(kModeVideo);
    m_captureBeganTime = fnd::Clock::now();
    m_limitedFrames = limitedFrames;
    m_processedFrames = 0;
    // A rate of 10 gives 0.1 seconds between frames; zero or a negative rate falls back to the
    // default and avoids the division.
    m_captureTimeInterval = fps > 0 ? 1.0f / fps : kDefaultInterval;
}

// Takes one frame from the video stream instead of using the still output, so it arrives on the
// sample queue. With a limit of 1 the rate hardly matters, as the first frame is due at once.
void KTCamCaptureManager::captureSingleImage() { beginAutoCapturingImagesWithFpsLimitedFrames(30, 1); }

void KTCamCaptureManager::stopAutoCapturingImages()
{
    // Resets only the counters and the flag. The session, its outputs and the capture mode stay,
    // so the next timed capture can start without attaching an output again.
    m_captureBeganTime = 0;
    m_limitedFrames = 0;
    m_processedFrames = 0;
    m_captureTimeInterval = kDefaultInterval;
    m_bRunning = false;
}

fnd::Image KTCamCaptureManager::ImageFromSampleBuffer(const media::SampleBuffer& buffer) const
{
    // The pixels are not turned; the orientation value tells whoever draws the image how to show
    // it upright.
    return fnd::Image(buffer.imageBuffer, m_bMirror ? fnd::Image::LeftMirrored : fnd::Image::Right, 1.0);
}

void KTCamCaptureManager::captureOutputDidOutputSampleBufferFromConnection(media::CaptureOutput*, const media::SampleBuffer& buffer,
                                                                           media::CaptureConnection*)
{
    // The video output delivers frames for as long as it is attached, also between captures and in
    // still mode; those are dropped here.
    if (m_captureMode != kModeVideo || !m_bRunning)
        return;
    // The frame's own time, so frames are counted by when they were taken.
    const double elapsed = buffer.presentationTime - m_captureBeganTime;
    // Frame n, counted from 0, is due once more than n intervals have passed. At 10 frames a
    // second, one at 0.03 s is taken, one at 0.07 s is skipped and one at 0.13 s is taken. After a
    // gap, successive frames pass until the count has caught up.
    if (!(elapsed > double(m_captureTimeInterval) * m_processedFrames))
        return;
    reportMedia(ImageFromSampleBuffer(buffer));
    const unsigned done = ++m_processedFrames;
    // The count includes the frame just reported, so a limit of 3 stops right after the third. A
    // limit of 0 also stops after the first.
    if (done >= m_limitedFrames)
        stopAutoCapturingImages();
}

// ---- orientation and the rotated context ----

void KTCamCaptureManager::deviceOrientationDidChange()
{
    // The orientation is frozen during a capture, so turning the device does not change it midway.
    if (m_bRunning)
        return;
    const int o = sensors::currentDeviceOrientation();
    // Values outside 1 to 4 are ignored and the last accepted orientation stays.
    if (o >= 1 && o <= 4)
        m_orientation = o;
}

std::shared_ptr<KTCamConvertContext> KTCamCaptureManager::convertContext()
{
    {
        // The lock covers only the lookup. setConvertContext takes the same mutex below, and
        // holding it until then would block this thread on itself.
        std::lock_guard lock(m_contextMutex);
        if (m_convertContext)
            return m_convertContext;
    }
    const int w = int(m_captureImageSize.width()), h = int(m_captureImageSize.height());
    auto ctx = std::make_shared<KTCamConvertContext>();
    // A QImage with a zero side is null and cannot be drawn into, so each side is at least 1.
    ctx->bitmap = QImage(std::max(w, 1), std::max(h, 1), QImage::Format_ARGB32_Premultiplied);
    ctx->bitmap.fill(Qt::transparent);
    // The platform's bitmap coordinates start bottom-up; then the context's own transform.
    QTransform t;
    // QTransform applies the last call to a point first. At 120 x 120 the whole chain maps (x, y)
    // to (y, 120 - x), a quarter turn: (0, 0) goes to (0, 120) and (120, 0) to (0, 0). The order
    // of the calls therefore matters.
    t.translate(0, h);
    t.scale(1, -1);
    t.translate(-w / 2.0, -h / 2.0);
    t.rotate(90);
    t.translate(w / 2.0, h / 2.0);
    t.translate(0, -h);
    t.scale(1, -1);
    ctx->ctm = t;
    setConvertContext(ctx);
    return ctx;
}

void KTCamCaptureManager::setConvertContext(std::shared_ptr<KTCamConvertContext> context)
{
    std::lock_guard lock(m_contextMutex);
    // A null context empties the cache, and the next convertContext builds a new one.
    m_convertContext = std::move(context);
}

void KTCamCaptureManager::setCaptureImageSize(QSizeF size)
{
    if (size == m_captureImageSize)
        return;
    m_captureImageSize = size;
    // The stored context has the old dimensions, so it is dropped. Code that still holds it keeps
    // a valid object through its shared pointer.
    setConvertContext(nullptr);
}
