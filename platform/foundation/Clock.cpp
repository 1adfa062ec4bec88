/*
 * Keeps delayed calls and frame listeners in one shared state and runs them against wall time or a
 * time moved by hand. schedule() records a call under an id; with wall time a Qt timer later
 * passes that id to fire(), while in manual mode advance() picks the due ids itself. Both ways end
 * in fire(), which removes the record before calling. Frame listeners are called only from
 * advance(). The state has no lock, so it belongs to one thread.
 */
#include "Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cmath>
#include <map>

namespace fnd {

namespace {
struct Pending {
    double due;
    QPointer<QObject> context;
    // Tells a call made without a context from one whose context has died, since the QPointer is
    // null in both cases.
    bool hadContext;
    std::function<void()> fn;
    QPointer<QTimer> timer; // a child of the application object, so none outlives it
};

struct ClockState {
    QElapsedTimer wall;
    bool manual = false;
    double manualNow = 0;
    double lastFrame = 0;
    Clock::TimerId nextId = 1;
    std::map<Clock::TimerId, Pending> pending;
    int nextListener = 1;
    std::map<int, std::function<void()>> frameListeners;
    QCoreApplication* watchedApp = nullptr;
    ClockState() { wall.start(); }
};

ClockState& st()
{
    static ClockState s;
    return s;
}

// What is pending when the application object goes can never fire: it is dropped then, with its
// timers and whatever its calls hold.
void dropPendingAtExit()
{
    auto& s = st();
    // The map is emptied before the calls are destroyed, so a destructor that cancels an id finds
    // nothing rather than a half-cleared map.
    auto pending = std::move(s.pending);
    s.pending.clear();
    s.watchedApp = nullptr;
    for (auto& [id, p] : pending)
        delete p.timer.data();
}

// A single-shot timer for `id`, owned by the application object.
QTimer* makeTimer(Clock::TimerId id, int ms);

void fire(Clock::TimerId id)
{
    auto& s = st();
    auto it = s.pending.find(id);
    if (it == s.pending.end())
        return;
    Pending p = std::move(it->second);
    // Erasing first lets fn schedule or cancel freely, and its own id is no longer pending while
    // it runs.
    s.pending.erase(it);
    if (p.timer)
        p.timer->deleteLater(); // it is emitting its timeout just now
    if (p.hadContext && !p.context)
        return;
    if (p.fn)
        p.fn();
}
} // namespace

double Clock::now()
{
    auto& s = st();
    return s.manual ? s.manualNow : s.wall.nsecsElapsed() / 1e9;
}

void Clock::setManual(bool manual)
{
    auto& s = st();
    if (manual == s.manual)
        return;
    // Read before the mode flips, so manual time starts from the current wall time.
    const double t = now();
    s.manual = manual;
    s.manualNow = t;
    s.lastFrame = t;
    // Re-arm what is pending under the new mode.
    for (auto& [id, p] : s.pending) {
        if (p.timer) {
            p.timer->stop();
            p.timer->deleteLater();
            p.timer = nullptr;
        }
        // The remaining delay is kept and rounded up so as not to fire early: due 5.0 at time 3.0
        // gives 2000 ms.
        if (!manual)
            p.timer = makeTimer(id, std::max(0, int(std::ceil((p.due - t) * 1000))));
    }
}

bool Clock::isManual() { return st().manual; }

void Clock::advance(double seconds)
{
    auto& s = st();
    if (!s.manual)
        return;
    const double target = s.manualNow + std::max(0.0, seconds);
    for (;;) {
        // The next event: a due timer or a frame boundary, whichever comes first.
        double nextDue = target + 1;
        TimerId nextId = 0;
        // Rescanned after every event, so a call scheduled by a callback still fires in this
        // advance if it falls due by the target. Equal due times go to the lower id, the one
        // scheduled first.
        for (auto& [id, p] : s.pending)
            if (p.due <= target && (p.due < nextDue || (p.due == nextDue && id < nextId))) {
                nextDue = p.due;
                nextId = id;
            }
        const double nextFrame = s.lastFrame + kFrameInterval;
        // The tolerance absorbs rounding from repeated additions of 1/60. On a tie the frame goes
        // before the timer.
        const bool frameFirst = !s.frameListeners.empty() && nextFrame <= target + 1e-12 && nextFrame <= nextDue;
        if (frameFirst) {
            s.manualNow = std::max(s.manualNow, nextFrame);
            s.lastFrame = nextFrame;
            auto listeners = s.frameListeners; // a listener may remove itself
            for (auto& [tok, fn] : listeners)
                if (s.frameListeners.count(tok))
                    fn();
            continue;
        }
        if (nextId == 0)
            break;
        // An overdue call must not turn time back.
        s.manualNow = std::max(s.manualNow, nextDue);
        fire(nextId);
    }
    s.manualNow = target;
    // With listeners present the unfinished part of a frame carries over: from 0, advancing 0.02
    // leaves lastFrame at 1/60. Without any, it follows time, so a listener added later has no old
    // frames to catch up on.
    if (s.frameListeners.empty())
        s.lastFrame = target;
}

Clock::TimerId Clock::schedule(double delay, QObject* context, std::function<void()> fn)
{
    auto& s = st();
    const TimerId id = s.nextId++;
    Pending p{now() + std::max(0.0, delay), QPointer<QObject>(context), context != nullptr, std::move(fn), {}};
    if (!s.manual)
        p.timer = makeTimer(id, std::max(0, int(std::llround(delay * 1000))));
    s.pending.emplace(id, std::move(p));
    return id;
}

void Clock::cancel(TimerId id)
{
    auto& s = st();
    auto it = s.pending.find(id);
    if (it == s.pending.end())
        return;
    if (it->second.timer) {
        it->second.timer->stop();
        it->second.timer->deleteLater();
    }
    s.pending.erase(it);
}

namespace {
QTimer* makeTimer(Clock::TimerId id, int ms)
{
    auto& s = st();
    QCoreApplication* app = QCoreApplication::instance();
    // Registered once per application object; the routine resets watchedApp when it runs.
    if (app && app != s.watchedApp) {
        s.watchedApp = app;
        qAddPostRoutine(dropPendingAtExit);
    }
    auto* t = new QTimer(app);
    t->setSingleShot(true);
    t->setTimerType(Qt::PreciseTimer);
    QObject::connect(t, &QTimer::timeout, [id] { fire(id); });
    t->start(ms);
    return t;
}
} // namespace

bool Clock::isPending(TimerId id) { return st().pending.count(id) != 0; }

int Clock::addFrameListener(std::function<void()> fn)
{
    auto& s = st();
    const int tok = s.nextListener++;
    s.frameListeners.emplace(tok, std::move(fn));
    return tok;
}

void Clock::removeFrameListener(int token) { st().frameListeners.erase(token); }

} // namespace fnd
