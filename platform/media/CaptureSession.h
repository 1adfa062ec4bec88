#pragma once
// Capture sessions: a camera input feeding outputs (stills, video frames) and previews.
//
// All of these are shared objects (std::shared_ptr) used from the main thread, except where a
// method says otherwise. A session only runs its camera between startRunning and stopRunning.
//   - CaptureDeviceInput: a camera as a session input.
//   - CaptureStillImageOutput: single stills as JPEG, handed to a completion on a worker thread.
//   - CaptureVideoDataOutput: 32-bit BGRA frames for a delegate on a serial queue of the
//     caller's choice, at most every minFrameDuration seconds (1/30 s) while the session runs;
//     late frames are dropped while the delegate is still busy with the previous one.
//   - CaptureConnection: what links an output to an input; its ports carry the input's media.
#include "media/CaptureDevice.h"

#include "foundation/DispatchQueue.h"

#include <QObject>
#include <atomic>

namespace media {

inline const QString kCaptureSessionPreset640x480 = QStringLiteral("AVCaptureSessionPreset640x480");
inline const QString kCaptureSessionPresetPhoto = QStringLiteral("AVCaptureSessionPresetPhoto");

class CaptureSession;
class CaptureOutput;

class CaptureDeviceInput {
public:
    // Null with an error when the device cannot be used (no device, or the back end refuses it).
    static std::shared_ptr<CaptureDeviceInput> deviceInputWithDevice(const std::shared_ptr<CaptureDevice>& device,
                                                                     fnd::Error* error = nullptr);
    const std::shared_ptr<CaptureDevice>& device() const { return m_device; }

private:
    explicit CaptureDeviceInput(std::shared_ptr<CaptureDevice> d) : m_device(std::move(d)) {}
    std::shared_ptr<CaptureDevice> m_device;
};

struct CaptureInputPort {
    MediaType mediaType;
};

class CaptureConnection {
public:
    const std::vector<CaptureInputPort>& inputPorts() const { return m_ports; }
    std::shared_ptr<CaptureDeviceInput> input() const { return m_input.lock(); }
    std::shared_ptr<CaptureOutput> output() const { return m_output.lock(); }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool on) { m_enabled = on; }

    CaptureConnection(const std::shared_ptr<CaptureDeviceInput>& in, const std::shared_ptr<CaptureOutput>& out);

private:
    std::weak_ptr<CaptureDeviceInput> m_input;
    std::weak_ptr<CaptureOutput> m_output;
    std::vector<CaptureInputPort> m_ports;
    bool m_enabled = true;
};

class CaptureOutput : public std::enable_shared_from_this<CaptureOutput> {
public:
    virtual ~CaptureOutput() = default;
    // One connection per input of the session the output belongs to; empty outside a session.
    std::vector<std::shared_ptr<CaptureConnection>> connections() const;
    std::shared_ptr<CaptureSession> session() const { return m_session.lock(); }

protected:
    CaptureOutput() = default;

private:
    friend class CaptureSession;
    std::weak_ptr<CaptureSession> m_session;
    mutable std::vector<std::shared_ptr<CaptureConnection>> m_connections; // kept while their input is
};

class CaptureStillImageOutput final : public CaptureOutput {
public:
    static std::shared_ptr<CaptureStillImageOutput> create() { return std::shared_ptr<CaptureStillImageOutput>(new CaptureStillImageOutput); }
    // The codec of the stills; only "jpeg" is offered.
    void setOutputCodec(const QString& codec) { m_codec = codec; }
    QString outputCodec() const { return m_codec; }
    bool isCapturingStillImage() const { return *m_inFlight > 0; }

    // Takes one still from `connection` (one of this output's, carrying video, its session
    // running). `handler` gets the JPEG data, or an error, on a worker thread.
    void captureStillImageAsynchronouslyFromConnection(const std::shared_ptr<CaptureConnection>& connection,
                                                       StillCompletion handler);

private:
    CaptureStillImageOutput() = default;
    QString m_codec = QStringLiteral("jpeg");
    std::shared_ptr<std::atomic<int>> m_inFlight = std::make_shared<std::atomic<int>>(0);
};

// One frame: a BGRA pixel buffer as the sensor stores it (landscape) and its time.
struct SampleBuffer {
    QImage imageBuffer;             // Format_ARGB32_Premultiplied: blue, green, red, alpha in memory
    double presentationTime = 0;    // fnd::Clock seconds
};

class CaptureVideoDataOutputSampleBufferDelegate {
public:
    virtual ~CaptureVideoDataOutputSampleBufferDelegate() = default;
    // On the delegate's queue.
    virtual void captureOutputDidOutputSampleBufferFromConnection(CaptureOutput* output, const SampleBuffer& buffer,
                                                                  CaptureConnection* connection) = 0;
};

class CaptureVideoDataOutput final : public CaptureOutput {
public:
    enum PixelFormat { PixelFormat32BGRA };
    static std::shared_ptr<CaptureVideoDataOutput> create() { return std::shared_ptr<CaptureVideoDataOutput>(new CaptureVideoDataOutput); }

    void setPixelFormat(PixelFormat f) { m_format = f; }
    PixelFormat pixelFormat() const { return m_format; }
    void setAlwaysDiscardsLateVideoFrames(bool on) { m_discardLate = on; }
    bool alwaysDiscardsLateVideoFrames() const { return m_discardLate; }
    void setMinFrameDuration(double seconds) { m_minFrameDuration = seconds; }
    double minFrameDuration() const { return m_minFrameDuration; }
    // The delegate is not owned: each frame holds it only while it is being delivered, and a
    // delegate that has gone (or been cleared) gets no more frames.
    void setSampleBufferDelegate(std::weak_ptr<CaptureVideoDataOutputSampleBufferDelegate> delegate,
                                 std::shared_ptr<fnd::DispatchQueue> queue);
    std::shared_ptr<fnd::DispatchQueue> sampleBufferCallbackQueue() const;

private:
    friend class CaptureSession;
    CaptureVideoDataOutput() = default;
    // From the session's frame pump: renders and delivers one frame on the queue unless the
    // previous one is still there and late frames are dropped.
    void deliverFrame(const std::shared_ptr<CaptureDevice>& device, QSize size);

    PixelFormat m_format = PixelFormat32BGRA;
    bool m_discardLate = true;
    double m_minFrameDuration = 1.0 / 30.0;
    mutable std::mutex m_mutex;
    std::weak_ptr<CaptureVideoDataOutputSampleBufferDelegate> m_delegate;
    std::shared_ptr<fnd::DispatchQueue> m_queue;
    std::shared_ptr<std::atomic<bool>> m_pending = std::make_shared<std::atomic<bool>>(false);
};

class CaptureSession : public std::enable_shared_from_this<CaptureSession> {
public:
    static std::shared_ptr<CaptureSession> create();
    ~CaptureSession();

    void setSessionPreset(const QString& preset) { m_preset = preset; }
    QString sessionPreset() const { return m_preset; }
    // The picture size of the preset as the sensor stores it (landscape): 640 x 480.
    QSize presetSize() const;

    // Changes between begin and commit take effect together (a running session keeps running).
    void beginConfiguration();
    void commitConfiguration();

    bool canAddInput(const std::shared_ptr<CaptureDeviceInput>& input) const;
    void addInput(const std::shared_ptr<CaptureDeviceInput>& input);
    void removeInput(const std::shared_ptr<CaptureDeviceInput>& input);
    const std::vector<std::shared_ptr<CaptureDeviceInput>>& inputs() const { return m_inputs; }

    // An output can join one session, once; a session takes one still and one video-data output.
    bool canAddOutput(const std::shared_ptr<CaptureOutput>& output) const;
    void addOutput(const std::shared_ptr<CaptureOutput>& output);
    void removeOutput(const std::shared_ptr<CaptureOutput>& output);
    const std::vector<std::shared_ptr<CaptureOutput>>& outputs() const { return m_outputs; }

    void startRunning();
    void stopRunning();
    bool isRunning() const { return m_running; }

    // The camera of the first video input, or null.
    std::shared_ptr<CaptureDevice> videoDevice() const;

private:
    friend class CaptureVideoDataOutput;
    CaptureSession();
    void updateStreaming();
    void pump();

    QString m_preset = kCaptureSessionPresetPhoto;
    std::vector<std::shared_ptr<CaptureDeviceInput>> m_inputs;
    std::vector<std::shared_ptr<CaptureOutput>> m_outputs;
    bool m_running = false;
    int m_configurationDepth = 0;
    std::shared_ptr<CaptureDevice> m_streamingDevice;
    std::unique_ptr<QObject> m_timerContext;
    quint64 m_timer = 0;
};

} // namespace media
