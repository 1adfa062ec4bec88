// The whole road in real time, as a user meets it: from Start on the home screen, the scripted
// hand takes 15 photos, the merge runs and the preview comes up. Measured on the main thread by a
// display link of its own: the longest gap between two of its frames (a stall of the main thread:
// what the user sees as a stutter), in the capture and in the merge, how many frames were late by
// more than one 60 Hz frame, and the time from Start to the preview shown. Start is pressed 1.5 s
// after launch, as a user would.
//
//   bench_road [photos [cold]]   (default 15; offscreen unless a display is set; "cold": without
//                                 drawing the scene ahead, as the app does at launch)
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
#include <vector>

namespace {
constexpr int kHomeScreenPauseMs = 1500;

struct Phase {
    const char* name;
    double from = -1, to = -1; // ms since the start of the run
};

struct Gaps {
    double longest = 0, at = 0;
    int late = 0, frames = 0;
};

Gaps gapsIn(const std::vector<double>& frames, double from, double to)
{
    Gaps g;
    for (size_t i = 1; i < frames.size(); ++i) {
        if (frames[i] < from || frames[i - 1] > to)
            continue;
        const double gap = frames[i] - frames[i - 1];
        ++g.frames;
        if (gap > 1000.0 / 60 + 1.0) // one frame late, with a millisecond for the timer's jitter
            ++g.late;
        if (gap > g.longest) {
            g.longest = gap;
            g.at = frames[i - 1];
        }
    }
    return g;
}
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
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
    std::vector<double> frames;
    frames.reserve(20000);
    ui::DisplayLink* link = ui::DisplayLink::create([&](ui::DisplayLink*) { frames.push_back(wall.nsecsElapsed() / 1e6); });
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
    std::printf("%-36s %10s %12s %14s %12s\n", "phase", "length s", "frames", "late (>16.7ms)", "longest ms");
    for (const Phase* p : {&capture, &merge}) {
        const Gaps g = gapsIn(frames, p->from, p->to);
        std::printf("%-36s %10.2f %12d %14d %12.1f\n", p->name, (p->to - p->from) / 1000, g.frames, g.late, g.longest);
    }
    const Gaps all = gapsIn(frames, capture.from, merge.to);
    std::printf("%-36s %10.2f %12d %14d %12.1f  (at %.2f s)\n", "whole road", (merge.to - capture.from) / 1000, all.frames,
                all.late, all.longest, (all.at - capture.from) / 1000);
    std::printf("Start to preview shown: %.2f s\n", (merge.to - capture.from) / 1000);
    ui::Application::shared()->delegate()->applicationWillTerminate();
    ui::Application::shared()->setDelegate(nullptr);
    return 0;
}
