// The whole road in real time, as a user meets it: from Start on the home screen, the scripted
// hand takes 15 photos, the merge runs and the preview comes up. Measured on the main thread by a
// display link of its own: the longest gap between two of its frames (a stall of the main thread:
// what the user sees as a stutter), in the capture and in the merge, how many frames were late by
// more than one 60 Hz frame, and the time from Start to the preview shown. Start is pressed 1.5 s
// after launch, as a user would.
//
// Beside each gap, the main thread's own CPU time in it: a long gap with little CPU is a main
// thread that was ready but not running (a busy machine), not work of ours. "most CPU" is the
// largest CPU time the main thread spent between two frames anywhere in the phase.
//
//   bench_road [photos [cold]]   (default 15; offscreen unless a display is set; "cold": without
//                                 drawing the scene ahead, as the app does at launch)
//   BENCH_ROAD_EVENTS=1 bench_road ...   also lists the main thread's events that ran over 4 ms,
//                                        with their CPU time and how often the thread waited or was
//                                        preempted in them (what to look at when "most CPU" grows)
#include "AppDelegate.h"
#include "ScriptedRun.h"
#include "foundation/Clock.h"
#include "foundation/Defaults.h"
#include "foundation/Settings.h"
#include "media/VirtualCamera.h"
#include "ui/Application.h"
#include "ui/DisplayLink.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <vector>

namespace {
constexpr int kHomeScreenPauseMs = 1500;

struct Phase {
    const char* name;
    double from = -1, to = -1; // ms since the start of the run
};

// The main thread's CPU time so far, in ms.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct Frame {
    double wall, cpu; // ms since the start of the run; main-thread CPU ms
};

struct Gaps {
    double longest = 0, at = 0, cpuInLongest = 0, mostCpu = 0;
    int late = 0, frames = 0;
};

Gaps gapsIn(const std::vector<Frame>& frames, double from, double to)
{
    Gaps g;
    for (size_t i = 1; i < frames.size(); ++i) {
        if (frames[i].wall < from || frames[i - 1].wall > to)
            continue;
        const double gap = frames[i].wall - frames[i - 1].wall, cpu = frames[i].cpu - frames[i - 1].cpu;
        ++g.frames;
        if (gap > 1000.0 / 60 + 1.0) // one frame late, with a millisecond for the timer's jitter
            ++g.late;
        if (gap > g.longest) {
            g.longest = gap;
            g.at = frames[i - 1].wall;
            g.cpuInLongest = cpu;
        }
        g.mostCpu = std::max(g.mostCpu, cpu);
    }
    return g;
}

// The main thread's context switches so far: waits (a lock, a semaphore, a sleep) and
// preemptions (the thread was running and a busy machine took its CPU).
struct Switches {
    long waits = 0, preemptions = 0;
};
Switches threadSwitches()
{
    rusage r{};
    getrusage(RUSAGE_THREAD, &r);
    return {r.ru_nvcsw, r.ru_nivcsw};
}

// Notes every event the main thread handles (the outermost, not those sent from inside it) that
// runs over 4 ms.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    struct Slow {
        double at, ms, cpu;
        Switches switches;
        QByteArray what;
    };
    const QElapsedTimer* wall = nullptr;
    std::vector<Slow> slow;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!wall || m_depth > 0)
            return QApplication::notify(receiver, event);
        const double at = wall->nsecsElapsed() / 1e6, cpu = threadCpuMs();
        const Switches before = threadSwitches();
        const int type = event->type();
        QByteArray what = receiver->metaObject()->className();
        ++m_depth;
        const bool handled = QApplication::notify(receiver, event);
        --m_depth;
        const double ms = wall->nsecsElapsed() / 1e6 - at;
        if (ms > 4) {
            const Switches after = threadSwitches();
            slow.push_back({at, ms, threadCpuMs() - cpu, {after.waits - before.waits, after.preemptions - before.preemptions},
                            what + " event " + QByteArray::number(type)});
        }
        return handled;
    }

private:
    int m_depth = 0;
};
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    const int photos = argc > 1 ? std::clamp(QByteArray(argv[1]).toInt(), 2, 15) : 15;
    QTemporaryDir home;
    fnd::Defaults::setStoragePath(home.filePath(QStringLiteral("defaults.ini")));
    fnd::Settings::setStoragePath(home.filePath(QStringLiteral("settings.ini")));
    fnd::Clock::setManual(false);

    // As the app does at launch (optional: "cold" measures the first frame drawing the scene).
    const bool cold = argc > 2 && QByteArray(argv[2]) == "cold";
    if (!cold)
        media::VirtualCameraDevice::prepareSceneInBackground();
    if (!ui::ApplicationLaunch([] { return std::make_unique<AppDelegate>(); }))
        return 1;
    auto* delegate = static_cast<AppDelegate*>(ui::Application::shared()->delegate());

    QElapsedTimer wall;
    wall.start();
    if (qEnvironmentVariableIntValue("BENCH_ROAD_EVENTS"))
        app.wall = &wall;
    std::vector<Frame> frames;
    frames.reserve(20000);
    ui::DisplayLink* link =
        ui::DisplayLink::create([&](ui::DisplayLink*) { frames.push_back({wall.nsecsElapsed() / 1e6, threadCpuMs()}); });
    link->addToRunLoop();

    Phase capture{"capture (Start to the last photo)"}, merge{"merge (to the preview shown)"};
    ScriptedRun run(delegate->viewController(), ScriptedRun::Options{photos, false, 900});
    QObject::connect(&run, &ScriptedRun::stage, [&](const QString& what) {
        const double now = wall.nsecsElapsed() / 1e6;
        if (what.startsWith(QLatin1String("pressing Start")))
            capture.from = now;
        if (what.startsWith(QLatin1String("stitching"))) {
            capture.to = now;
            merge.from = now;
        }
    });
    int code = 0;
    QObject::connect(&run, &ScriptedRun::finished, [&](int c, const QString& message) {
        merge.to = wall.nsecsElapsed() / 1e6;
        code = c;
        if (c != 0)
            std::fprintf(stderr, "bench_road: the run failed: %s\n", qPrintable(message));
        QCoreApplication::quit();
    });
    // A user looks at the home screen for a moment before pressing Start.
    QTimer::singleShot(kHomeScreenPauseMs, &run, [&run] { run.start(); });
    QApplication::exec();
    link->invalidate();
    if (code != 0)
        return code;

    std::printf("bench_road: %d photos, real time, %s platform%s\n", photos, qPrintable(QGuiApplication::platformName()),
                cold ? ", scene drawn on first use" : ", scene drawn ahead at launch");
    std::printf("%-36s %9s %7s %15s %11s %14s %12s\n", "phase", "length s", "frames", "late (>16.7ms)", "longest ms",
                "its CPU ms", "most CPU ms");
    for (const Phase* p : {&capture, &merge}) {
        const Gaps g = gapsIn(frames, p->from, p->to);
        std::printf("%-36s %9.2f %7d %15d %11.1f %14.1f %12.1f\n", p->name, (p->to - p->from) / 1000, g.frames, g.late,
                    g.longest, g.cpuInLongest, g.mostCpu);
    }
    const Gaps all = gapsIn(frames, capture.from, merge.to);
    std::printf("%-36s %9.2f %7d %15d %11.1f %14.1f %12.1f  (longest at %.2f s)\n", "whole road",
                (merge.to - capture.from) / 1000, all.frames, all.late, all.longest, all.cpuInLongest, all.mostCpu,
                (all.at - capture.from) / 1000);
    for (const auto& e : app.slow)
        if (e.at >= capture.from)
            std::printf("  event at %6.2f s: %6.1f ms (CPU %5.1f ms, waited %ld, preempted %ld times) %s\n",
                        (e.at - capture.from) / 1000, e.ms, e.cpu, e.switches.waits, e.switches.preemptions, e.what.constData());
    std::printf("Start to preview shown: %.2f s\n", (merge.to - capture.from) / 1000);
    ui::Application::shared()->delegate()->applicationWillTerminate();
    ui::Application::shared()->setDelegate(nullptr);
    return 0;
}
