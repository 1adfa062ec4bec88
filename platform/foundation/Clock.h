#pragma once
// Time for timers, delayed calls, animations and the display link.
//
// Real mode (the app): monotonic wall time; delayed calls are Qt timers.
// Manual mode (tests): time stands still until advance() moves it; advance fires every delayed call
// that falls due, in order of due time, and every frame listener once per 1/60 s crossed, so a
// test can play a screen tick by tick without waiting.
#include <QObject>
#include <QPointer>
#include <functional>

namespace fnd {

class Clock {
public:
    using TimerId = quint64;
    static constexpr double kFrameInterval = 1.0 / 60.0;

    static double now();
    static void setManual(bool manual);
    static bool isManual();
    // Manual mode only: moves time on by `seconds`, firing what falls due on the way.
    static void advance(double seconds);
    // Runs fn once, `delay` seconds from now, on the main thread, unless cancelled or `context` is gone.
    static TimerId schedule(double delay, QObject* context, std::function<void()> fn);
    static void cancel(TimerId id);
    static bool isPending(TimerId id);

    // Frame listeners (display links in manual mode). Called once per frame boundary during advance().
    static int addFrameListener(std::function<void()> fn);
    static void removeFrameListener(int token);
};

} // namespace fnd
