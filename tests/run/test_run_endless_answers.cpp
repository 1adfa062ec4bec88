// The app itself, started as a user starts it, with a notice server and a promotion server whose
// answers never end (or announce 2 GiB): it stays small and keeps running.
#include "AppProcess.h"
#include "LoopbackHttpServer.h"
#include "TestSupport.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

using fakes::HttpRequest;
using fakes::HttpResponse;

namespace {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Under the sanitizers the app's size is mostly their shadow memory and quarantine: only that the
// answers end and the app keeps running is checked there.
constexpr bool kSizeCounts = false;
#else
constexpr bool kSizeCounts = true;
#endif
} // namespace

TEST(RunEndlessAnswers, AtStartUpTheAppStaysUnder400MBAndKeepsRunning)
{
    constexpr qint64 kMostMemory = qint64(400) << 20;
    struct Case {
        const char* what;
        HttpResponse answer;
    } cases[] = {
        {"answers without end", fakes::scripted::endless()},
        {"answers of 2 GiB", fakes::scripted::huge()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fakes::LoopbackHttpServer server;
        ASSERT_TRUE(server.listen());
        server.routeOthers([&](const HttpRequest&) { return c.answer; });

        const QString dir = testsupport::tempDir() + QStringLiteral("/endless-") + QString::number(&c - cases);
        QDir().mkpath(dir);
        const QByteArray base = server.baseUrl().toString().toUtf8() + "/";
        ASSERT_TRUE(runtest::writeSettings(dir, "NoticeServerBaseURL = " + base + "\nLCastServerURL = " + base +
                                                    "\nLCastBackupServerURL = " + base + "\n"));
        QProcess app;
        QProcessEnvironment env = runtest::appEnvironment(dir);
        env.insert("XDG_DATA_HOME", dir + QStringLiteral("/data"));
        env.insert("XDG_CACHE_HOME", dir + QStringLiteral("/cache"));
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(PANO_APP_PATH), {});
        ASSERT_TRUE(app.waitForStarted(30000));

        // The notice chain asks each of its services in turn, each one after the previous one's
        // answer failed: all three asked means the first two were stopped.
        const bool asked = testsupport::waitUntil([&] { return server.requestsTo("/sys/appush/").size() >= 3; }, 120000);
        EXPECT_TRUE(asked) << "notice requests: " << server.requestsTo("/sys/appush/").size();
        EXPECT_TRUE(testsupport::waitUntil([&] { return server.openStreams() == 0; }, 60000)) << "an answer is still read";
        testsupport::drain(500);
        const qint64 peak = testsupport::peakMemory(app.processId());
        EXPECT_EQ(app.state(), QProcess::Running) << app.readAllStandardError().toStdString();
        EXPECT_GT(peak, 0);
        if (kSizeCounts) {
            EXPECT_LT(peak, kMostMemory) << "peak " << (peak >> 20) << " MiB; the servers sent "
                                     << (server.streamedBytes() >> 20) << " MiB";
        }
        std::printf("%s: the app's peak %lld MiB, the servers sent %lld MiB\n", c.what, peak >> 20,
                    server.streamedBytes() >> 20);
        app.kill();
        app.waitForFinished(30000);
    }
}
