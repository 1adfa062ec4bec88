// The share run over every service against the loopback fakes, with a 4000 x 480 panorama, on the
// real clock: the time per service, the JPEG encodings made, the longest main-thread stall (the
// largest gap between two ticks of a 1 ms timer) and the whole run's time.
//
//   QT_QPA_PLATFORM=offscreen PANO_BUNDLE_DIR=build/bundle build/bench/share/bench_share
#include "RoadShareFixture.h"
#include "foundation/Image.h"

#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

namespace {

using roadshare::RoadShare;

// Sets up the preview under the fixture's clock, switches to real time, then hands a detached
// share service to the preview and runs the event loop until it stops. Meanwhile a ticker on the
// same thread both measures stalls and polls the service's index to note when each sharer began.
// The two goals are only printed beside the figures; the test fails on a missing service, a hang,
// wrong arrivals or faults.
constexpr double kGoalRunSeconds = 2.0;
constexpr double kGoalStallMs = 50.0;

TEST_F(RoadShare, BenchShareRunOverEveryService)
{
    enableAll();
    const fnd::Image picture = panorama(4000, 480);
    showPreview(picture);
    settle(1);
    fnd::Clock::setManual(false);

    QElapsedTimer clock;
    qint64 lastTick = 0, longestStall = 0;
    // Starts at -1 so that index 0 already counts as a change and the first sharer gets a start
    // time.
    int index = -1;
    QList<qint64> begun; // when each sharer started, ms
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        // A blocked event loop delays the tick, so the gap shows the stall. The first gap counts
        // from the clock's start and so includes the synchronous hand-over below.
        longestStall = std::max(longestStall, now - lastTick);
        lastTick = now;
        if (ShortcutSharerService* run = preview->shareService(); run && run->isRunning() && run->nIndex() != index) {
            index = run->nIndex();
            begun << now;
        }
    });

    const quint64 encodingsBefore = fnd::Image::jpegEncodingCount();
    clock.start();
    ticker.start();
    auto run = SharersContainerService::getInstance()->detachNewServiceWithItem(
        PLVItem::image(picture, QStringLiteral("Over the bay")), false);
    ASSERT_TRUE(run);
    // The service is moved into the preview here, so from now on it is reached through
    // preview->shareService().
    preview->sharedContainerTableViewControllerDidDetachedTheNewService(nullptr, std::move(run));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !preview->shareService() || !preview->shareService()->isRunning(); }, kHang));
    const qint64 total = clock.elapsed();
    ticker.stop();
    const quint64 encodings = fnd::Image::jpegEncodingCount() - encodingsBefore;

    std::printf("share run over %lld services, %d x %d panorama, loopback\n", qlonglong(services.size()),
                picture.bitmap().width(), picture.bitmap().height());
    for (int i = 0; i < services.size(); ++i) {
        const qint64 start = i < begun.size() ? begun[i] : -1;
        // A sharer ends where the next begins, the last at the total: starts 5, 400 and 900 with
        // total 1300 give 395, 500 and 400 ms. One without a noted start prints -1.
        const qint64 end = i + 1 < begun.size() ? begun[i + 1] : total;
        std::printf("  %-16s %6lld ms  (posted: %s)\n", qPrintable(services[i].title), qlonglong(start < 0 ? -1 : end - start),
                    services[i].posts() == 1 ? "yes" : "NO");
    }
    std::printf("whole run          %6lld ms  (goal under %.0f ms)\n", qlonglong(total), kGoalRunSeconds * 1000);
    std::printf("JPEG encodings     %6llu\n", static_cast<unsigned long long>(encodings));
    std::printf("longest stall      %6lld ms  (goal at most %.0f ms)\n", qlonglong(longestStall), kGoalStallMs);
    std::fflush(stdout);

    fnd::Clock::setManual(true);
    EXPECT_EQ(arrivals, titles());
    expectNoFaults();
}

} // namespace
