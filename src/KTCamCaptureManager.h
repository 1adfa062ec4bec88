#pragma once
// The camera manager of the capture screen: a capture session with the back camera at the
// 640 x 480 preset, single stills handed to the delegate as images, the camera's flash, focus,
// white-balance and exposure settings, timed video frames, a camera switch and a rotated
// drawing context.
//
// Ownership: made with create() and shared. A still in flight holds the manager until its
// completion has run, so a caller may drop its reference at any time. The last reference may
// go on a camera thread; the session is then released on the main thread.
//
// Threads: set-up, settings and capture requests on the main thread. Still completions run on a
// camera worker thread (never the main thread); timed frames on the serial queue "sampleQueue".
// Delegates must be ready for both.
//
// Times (captureBeganTime, frame times) are fnd::Clock seconds, so tests can run in manual time.
#include "media/CaptureSession.h"

#include "foundation/Error.h"
#include "foundation/Image.h"

#include <QMetaType>
#include <QObject>
#include <QSizeF>
#include <QTransform>
#include <QVariantMap>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

Q_DECLARE_METATYPE(fnd::Image)

// The key of the captured image in the media dictionary; the value is a QVariant holding a
// fnd::Image.
inline const QString kKTCamCaptureMediaTypeImage = QStringLiteral("mediaTypeImage");

// An error of the camera manager: domain "KTCapCaptureManage", code 0.
fnd::Error KTCamCaptureError(const QString& description);

class KTCamCaptureManager;

// Both callbacks are optional. The manager sends a callback only to a delegate that answers it:
// answersX() says whether it does, and is true by default, so overriding a callback is enough;
// a delegate that wants to decline one overrides its answersX() to return false. Without a
// delegate nothing is sent.
class KTCamCaptureManagerDelegate {
public:
    virtual ~KTCamCaptureManagerDelegate() = default;
    virtual bool answersDidFailWithError() const { return true; }
    virtual void captureManagerDidFailWithError(KTCamCaptureManager*, const fnd::Error&) {}
    virtual bool answersCaptureMedia() const { return true; }
    // {kKTCamCaptureMediaTypeImage: fnd::Image}, on the camera's completion thread (stills) or
    // the "sampleQueue" (timed frames).
    virtual void captureManagerCaptureMedia(KTCamCaptureManager*, const QVariantMap&) {}
};

// The rotated bitmap context: 32-bit BGRA premultiplied, 4 x width bytes per row, and the
// coordinate transform to draw through (in the platform's bottom-up drawing coordinates).
struct KTCamConvertContext {
    QImage bitmap;
    QTransform ctm;
};

class KTCamCaptureManager final : public media::CaptureVideoDataOutputSampleBufferDelegate,
                                  public std::enable_shared_from_this<KTCamCaptureManager> {
public:
    enum { kModeNone = 255, kModeVideo = 0, kModeStill = 1 };

    static std::shared_ptr<KTCamCaptureManager> create();
    ~KTCamCaptureManager() override;
    KTCamCaptureManager(const KTCamCaptureManager&) = delete;
    KTCamCaptureManager& operator=(const KTCamCaptureManager&) = delete;

    // Not retained. A delegate in a call on a camera thread is held until the call returns:
    // setDelegate() with another delegate (nullptr included) waits for it, so a delegate that
    // sets nullptr before it goes is never called afterwards. The main thread keeps running the
    // work handed to it (fnd::runOnMainAndWait) while it waits.
    void setDelegate(KTCamCaptureManagerDelegate* d);
    KTCamCaptureManagerDelegate* delegate() const;

    // Builds the session with the back camera; NO without a camera (no error callback) or when
    // the camera cannot be used (after the error callback). The session is not started.
    bool setupSession();
    std::shared_ptr<media::CaptureSession> session() const { return m_session; }
    std::shared_ptr<media::CaptureDeviceInput> videoInput() const { return m_videoInput; }
    void setVideoInput(std::shared_ptr<media::CaptureDeviceInput> in) { m_videoInput = std::move(in); }
    std::shared_ptr<media::CaptureVideoDataOutput> videoOutput() const { return m_videoOutput; }
    std::shared_ptr<media::CaptureStillImageOutput> stillImageOutput() const { return m_stillImageOutput; }

    static int camerasCount();
    static std::shared_ptr<media::CaptureDevice> cameraWithPosition(int position);
    static std::shared_ptr<media::CaptureDevice> backFacingCamera();
    static std::shared_ptr<media::CaptureDevice> frontFacingCamera();

    void captureStillImage();
    void setCaptureMode(int mode);
    int captureMode() const { return m_captureMode; }

    bool supportFlash() const;
    int getFlashMode() const;
    void setFlashMode(int mode);
    void setFocusMode(int mode);
    void setWhiteBalanceMode(int mode);
    void setExposureMode(int mode);
    bool supportFocusMode(int mode) const;
    bool supportWhiteBalanceMode(int mode) const;
    bool supportExposureMode(int mode) const;

    void switchCamera();

    void beginAutoCapturingImagesWithFpsLimitedFrames(float fps, unsigned limitedFrames);
    void captureSingleImage();
    void stopAutoCapturingImages();

    void handleError(const fnd::Error& error);
    void deviceOrientationDidChange();

    std::shared_ptr<KTCamConvertContext> convertContext();
    void setConvertContext(std::shared_ptr<KTCamConvertContext> context);
    QSizeF captureImageSize() const { return m_captureImageSize; }
    void setCaptureImageSize(QSizeF size);

    int orientation() const { return m_orientation; }
    void setOrientation(int o) { m_orientation = o; }
    bool bRunning() const { return m_bRunning; }
    double captureBeganTime() const { return m_captureBeganTime; }
    unsigned limitedFrames() const { return m_limitedFrames; }
    unsigned processedFrames() const { return m_processedFrames; }
    float captureTimeInterval() const { return m_captureTimeInterval; }
    bool isMirrored() const { return m_bMirror; }

    // A frame as an image: its pixels shared, scale 1, orientation right (left-mirrored for the
    // front camera).
    fnd::Image ImageFromSampleBuffer(const media::SampleBuffer& buffer) const;

    // On the "sampleQueue".
    void captureOutputDidOutputSampleBufferFromConnection(media::CaptureOutput* output, const media::SampleBuffer& buffer,
                                                          media::CaptureConnection* connection) override;

private:
    KTCamCaptureManager();
    std::shared_ptr<media::CaptureDevice> device() const;
    void reportError(const fnd::Error& e);
    void reportMedia(const fnd::Image& image);
    // One pattern for the four camera settings.
    void configure(bool supported, const std::function<void(media::CaptureDevice&)>& apply);

    // Calls the delegate, if any, holding it for the whole call.
    template <typename Call>
    void withDelegate(Call call);

    mutable std::mutex m_delegateMutex;
    std::condition_variable m_delegateIdle;
    KTCamCaptureManagerDelegate* m_delegate = nullptr;
    std::vector<std::thread::id> m_delegateCallers; // threads inside a delegate call now
    std::shared_ptr<media::CaptureSession> m_session;
    std::shared_ptr<media::CaptureDeviceInput> m_videoInput;
    std::shared_ptr<media::CaptureVideoDataOutput> m_videoOutput;
    std::shared_ptr<media::CaptureStillImageOutput> m_stillImageOutput;
    int m_orientation = 0;
    std::atomic<int> m_captureMode{kModeNone};
    std::atomic<bool> m_bRunning{false};
    std::atomic<double> m_captureBeganTime{0};
    std::mutex m_contextMutex;
    std::shared_ptr<KTCamConvertContext> m_convertContext;
    std::atomic<unsigned> m_limitedFrames{0};
    std::atomic<unsigned> m_processedFrames{0};
    std::atomic<float> m_captureTimeInterval{0.03333f};
    QSizeF m_captureImageSize{120, 120};
    std::atomic<bool> m_bMirror{false};

    std::shared_ptr<fnd::DispatchQueue> m_sampleQueue;
    std::unique_ptr<QObject> m_observer; // for the orientation notifications
};
