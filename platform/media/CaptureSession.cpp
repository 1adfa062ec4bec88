/*
 * Connects a camera to still and video outputs and keeps it running only while it is needed. The
 * session owns its inputs and outputs; outputs point back to it weakly. Adding, removing,
 * starting, stopping and setting a delegate end in updateStreaming, which compares the wanted
 * camera with the streaming one and arms or cancels the frame timer. The timer runs pump, which
 * has the video output queue a frame and then arms itself again. Stills skip the timer and go
 * straight from a connection's input to its device.
 */
#include "media/CaptureSession.h"

#include "foundation/Clock.h"

#include <algorithm>

namespace media {

namespace {
fnd::Error captureError(int code, const QString& text) { return fnd::Error(kCaptureErrorDomain, code, text); }

template <typename T>
bool contains(const std::vector<std::shared_ptr<T>>& v, const std::shared_ptr<T>& x)
{
    return std::find(v.begin(), v.end(), x) != v.end();
}
} // namespace

// ---- input and connections ----

std::shared_ptr<CaptureDeviceInput> CaptureDeviceInput::deviceInputWithDevice(const std::shared_ptr<CaptureDevice>& device,
                                                                              fnd::Error* error)
{
    if (!device) {
        if (error)
            *error = captureError(-11814, QStringLiteral("Cannot find a camera."));
        return nullptr;
    }
    return std::shared_ptr<CaptureDeviceInput>(new CaptureDeviceInput(device));
}

// Ports are worked out once, from what the device offers at this moment. Both ends are held
// weakly, so a connection kept by a caller keeps neither the input nor the output alive.
CaptureConnection::CaptureConnection(const std::shared_ptr<CaptureDeviceInput>& in, const std::shared_ptr<CaptureOutput>& out)
    : m_input(in), m_output(out)
{
    for (MediaType t : {MediaType::Video, MediaType::Audio})
        if (in && in->device() && in->device()->hasMediaType(t))
            m_ports.push_back({t});
}

// Rebuilds the list from the session's inputs on each call and reuses the entry whose input
// matches, so a setEnabled(false) on a connection survives later calls.
std::vector<std::shared_ptr<CaptureConnection>> CaptureOutput::connections() const
{
    const auto s = m_session.lock();
    if (!s) {
        m_connections.clear();
        return {};
    }
    // The same connection object for as long as its input stays in the session.
    std::vector<std::shared_ptr<CaptureConnection>> now;
    for (const auto& in : s->inputs()) {
        auto it = std::find_if(m_connections.begin(), m_connections.end(), [&](const auto& c) { return c->input() == in; });
        now.push_back(it != m_connections.end() ? *it
                                                : std::make_shared<CaptureConnection>(
                                                      in, std::const_pointer_cast<CaptureOutput>(shared_from_this())));
    }
    m_connections = now;
    return now;
}

// ---- still output ----

void CaptureStillImageOutput::captureStillImageAsynchronouslyFromConnection(const std::shared_ptr<CaptureConnection>& connection,
                                                                          StillCompletion handler)
{
    // Moves the handler out, so it can be used once only and each call has to be followed by a
    // return.
    auto fail = [&handler](int code, const QString& text) {
        runOnCameraWorker([handler = std::move(handler), e = captureError(code, text)] { handler({}, e); });
    };
    const auto s = session();
    const auto in = connection ? connection->input() : nullptr;
    const bool video = connection && std::any_of(connection->inputPorts().begin(), connection->inputPorts().end(),
                                                 [](const CaptureInputPort& p) { return p.mediaType == MediaType::Video; });
    if (!connection || connection->output().get() != this || !in || !video || !connection->isEnabled())
        return fail(-11803, QStringLiteral("No active and enabled video connection."));
    if (!s || !s->isRunning())
        return fail(-11803, QStringLiteral("The capture session is not running."));
    if (m_codec != QLatin1String("jpeg"))
        return fail(-11800, QStringLiteral("Unsupported still image codec."));
    // The lambda holds the counter itself, not the output, so the count can still be lowered when
    // the output has been destroyed before the still arrives.
    auto inFlight = m_inFlight;
    ++*inFlight;
    in->device()->captureStill(s->presetSize(), [inFlight, handler = std::move(handler)](const QByteArray& jpeg, const fnd::Error& e) {
        // Lowered before the handler runs, so a handler that asks isCapturingStillImage no longer
        // counts its own still.
        --*inFlight;
        handler(jpeg, e);
    });
}

// ---- video-data output ----

void CaptureVideoDataOutput::setSampleBufferDelegate(std::weak_ptr<CaptureVideoDataOutputSampleBufferDelegate> delegate,
                                                     std::shared_ptr<fnd::DispatchQueue> queue)
{
    {
        std::lock_guard lock(m_mutex);
        // Has to be read before the move below empties `delegate`. A null queue is the mark for
        // "no frames wanted" that updateStreaming and deliverFrame test.
        const bool none = delegate.expired();
        m_delegate = std::move(delegate);
        m_queue = none ? nullptr : std::move(queue);
    }
    // Outside the lock on purpose: updateStreaming calls sampleBufferCallbackQueue, which takes
    // the same non-recursive mutex and would deadlock.
    if (auto s = session())
        s->updateStreaming();
}

std::shared_ptr<fnd::DispatchQueue> CaptureVideoDataOutput::sampleBufferCallbackQueue() const
{
    std::lock_guard lock(m_mutex);
    return m_queue;
}

void CaptureVideoDataOutput::deliverFrame(const std::shared_ptr<CaptureDevice>& device, QSize size)
{
    std::shared_ptr<fnd::DispatchQueue> queue = sampleBufferCallbackQueue();
    if (!queue)
        return;
    auto pending = m_pending;
    // Tests and sets the flag in one step. With frames due every 33 ms and a delegate that needs
    // 50 ms, the frame at 0 is delivered, the one at 33 dropped and the one at 67 accepted. With
    // discarding off the flag is not consulted and frames line up on the queue.
    if (m_discardLate && pending->exchange(true))
        return; // the previous frame is still with the delegate
    pending->store(true);
    const double stamp = fnd::Clock::now();
    std::weak_ptr<CaptureOutput> weak = weak_from_this();
    std::shared_ptr<CaptureConnection> connection;
    // Looked up here and not in the queued block, because the list that connections() rewrites has
    // no lock.
    if (const auto all = connections(); !all.empty())
        connection = all.front();
    queue->async([weak, device, size, stamp, pending, connection] {
        // The block may run after the output has gone; the cast is sound because `weak` was made
        // from this very object.
        const auto self = std::static_pointer_cast<CaptureVideoDataOutput>(weak.lock());
        if (self) {
            SampleBuffer buffer{device->grabFrame(size), stamp};
            // Held for the delivery, so it cannot go away half-way.
            std::shared_ptr<CaptureVideoDataOutputSampleBufferDelegate> d;
            {
                std::lock_guard lock(self->m_mutex);
                d = self->m_delegate.lock();
            }
            if (d && !buffer.imageBuffer.isNull())
                d->captureOutputDidOutputSampleBufferFromConnection(self.get(), buffer, connection.get());
        }
        // Reached also when the output, the delegate or the picture is missing; otherwise a
        // discarding output would drop every later frame.
        pending->store(false);
    });
}

// ---- session ----

std::shared_ptr<CaptureSession> CaptureSession::create() { return std::shared_ptr<CaptureSession>(new CaptureSession); }

CaptureSession::CaptureSession() : m_timerContext(std::make_unique<QObject>()) {}

CaptureSession::~CaptureSession()
{
    // The timer's callback holds a bare `this`, so it must not fire after this point.
    fnd::Clock::cancel(m_timer);
    if (m_streamingDevice)
        m_streamingDevice->stopStreaming();
    for (auto& o : m_outputs)
        o->m_session.reset();
}

// The photo preset is the default, so the large size applies until another preset is set. Any
// other string, known or not, gives 640 x 480.
QSize CaptureSession::presetSize() const
{
    if (m_preset == kCaptureSessionPresetPhoto)
        return QSize(2592, 1936);
    return QSize(640, 480);
}

void CaptureSession::beginConfiguration() { ++m_configurationDepth; }

// Pairs nest: after begin, begin, commit the depth is 1 and nothing is applied; the second commit
// brings it to 0 and applies everything. A commit without a begin is ignored, so the depth never
// goes negative.
void CaptureSession::commitConfiguration()
{
    if (m_configurationDepth > 0 && --m_configurationDepth == 0)
        updateStreaming();
}

// To swap cameras, remove the old input first; inside begin and commit the input list still
// changes at once, so this check then passes.
bool CaptureSession::canAddInput(const std::shared_ptr<CaptureDeviceInput>& input) const
{
    if (!input || contains(m_inputs, input))
        return false;
    // One camera at a time.
    return !(input->device()->hasMediaType(MediaType::Video) && videoDevice());
}

void CaptureSession::addInput(const std::shared_ptr<CaptureDeviceInput>& input)
{
    if (!canAddInput(input))
        return;
    m_inputs.push_back(input);
    updateStreaming();
}

void CaptureSession::removeInput(const std::shared_ptr<CaptureDeviceInput>& input)
{
    std::erase(m_inputs, input);
    updateStreaming();
}

bool CaptureSession::canAddOutput(const std::shared_ptr<CaptureOutput>& output) const
{
    if (!output || !output->m_session.expired())
        return false;
    const bool still = dynamic_cast<CaptureStillImageOutput*>(output.get()) != nullptr;
    // Outputs fall into two kinds, still and everything else, and a second one of the same kind is
    // refused.
    return std::none_of(m_outputs.begin(), m_outputs.end(), [still](const auto& o) {
        return (dynamic_cast<CaptureStillImageOutput*>(o.get()) != nullptr) == still;
    });
}

void CaptureSession::addOutput(const std::shared_ptr<CaptureOutput>& output)
{
    if (!canAddOutput(output))
        return;
    output->m_session = weak_from_this();
    m_outputs.push_back(output);
    updateStreaming();
}

void CaptureSession::removeOutput(const std::shared_ptr<CaptureOutput>& output)
{
    if (!contains(m_outputs, output))
        return;
    output->m_session.reset();
    std::erase(m_outputs, output);
    updateStreaming();
}

void CaptureSession::startRunning()
{
    if (m_running)
        return;
    m_running = true;
    updateStreaming();
}

void CaptureSession::stopRunning()
{
    if (!m_running)
        return;
    m_running = false;
    updateStreaming();
}

std::shared_ptr<CaptureDevice> CaptureSession::videoDevice() const
{
    for (const auto& in : m_inputs)
        if (in->device()->hasMediaType(MediaType::Video))
            return in->device();
    return nullptr;
}

void CaptureSession::updateStreaming()
{
    if (m_configurationDepth > 0)
        return;
    // A stopped session wants no camera, so the one comparison below covers starting, stopping and
    // swapping. Calling this again without a change does nothing to the camera.
    const auto device = m_running ? videoDevice() : nullptr;
    if (device != m_streamingDevice) {
        if (m_streamingDevice)
            m_streamingDevice->stopStreaming();
        m_streamingDevice = device;
        if (device)
            device->startStreaming();
    }
    const bool frames = device && std::any_of(m_outputs.begin(), m_outputs.end(), [](const auto& o) {
        auto* v = dynamic_cast<CaptureVideoDataOutput*>(o.get());
        return v && v->sampleBufferCallbackQueue();
    });
    // Only the timer stops here; the camera goes on streaming without a frame delegate.
    if (!frames) {
        fnd::Clock::cancel(m_timer);
        m_timer = 0;
    } else if (!fnd::Clock::isPending(m_timer)) {
        // A pending timer is left alone, so repeated changes do not disturb the frame rhythm.
        m_timer = fnd::Clock::schedule(0, m_timerContext.get(), [this] { pump(); });
    }
}

void CaptureSession::pump()
{
    double next = 1.0 / 30.0;
    bool any = false;
    if (m_running && m_streamingDevice) {
        for (const auto& o : m_outputs) {
            if (auto* v = dynamic_cast<CaptureVideoDataOutput*>(o.get())) {
                v->deliverFrame(m_streamingDevice, presetSize());
                // The floor keeps a duration of 0 from becoming an endless run of immediate
                // timers: 0 gives 0.001 s, while 0.01 stays 0.01.
                next = std::min(next, std::max(0.001, v->minFrameDuration()));
                any = true;
            }
        }
    }
    // Without a video output or a streaming camera the chain ends here, and updateStreaming has to
    // start it again.
    if (any)
        m_timer = fnd::Clock::schedule(next, m_timerContext.get(), [this] { pump(); });
}

} // namespace media
