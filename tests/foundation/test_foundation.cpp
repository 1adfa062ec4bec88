#include "foundation/Bundle.h"
#include "foundation/Clock.h"
#include "foundation/Defaults.h"
#include "foundation/Settings.h"
#include "foundation/DispatchQueue.h"
#include "foundation/MainThread.h"
#include "../support/ChildProcess.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QFile>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

TEST(StringsTable, ParsesEntriesEscapesAndComments)
{
    const auto t = fnd::parseStringsTable(QStringLiteral(
        "/* header */\n\"      Start\" = \"      Start\";\n// line\n\"app_name\" = \"Pano \\\"X\\\"\";\n"
        "\"multi\" = \"a\\nb\";"));
    EXPECT_EQ(t.value("      Start"), "      Start");
    EXPECT_EQ(t.value("app_name"), "Pano \"X\"");
    EXPECT_EQ(t.value("multi"), "a\nb");
    EXPECT_EQ(t.size(), 3);
}

TEST(Bundle, MissingKeyShowsKeyOrDefault)
{
    QTemporaryDir dir;
    QFile f(dir.path() + "/Localizable.strings");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\"Home\" = \"Home page\";\n");
    f.close();
    fnd::Bundle b(dir.path());
    EXPECT_EQ(b.localizedString("Home"), "Home page");
    EXPECT_EQ(b.localizedString("Nope"), "Nope");
    EXPECT_EQ(b.localizedString("Nope", "fallback"), "fallback");
    EXPECT_EQ(b.localizedString("Home", QString(), "Other"), "Home");
}

TEST(Clock, ManualModeFiresInDueOrderAndHonoursCancel)
{
    fnd::Clock::setManual(true);
    std::vector<int> order;
    QObject ctx;
    fnd::Clock::schedule(0.6, &ctx, [&] { order.push_back(2); });
    auto id = fnd::Clock::schedule(0.3, &ctx, [&] { order.push_back(9); });
    fnd::Clock::schedule(0.1, &ctx, [&] { order.push_back(1); });
    fnd::Clock::cancel(id);
    fnd::Clock::advance(0.59);
    EXPECT_EQ(order, std::vector<int>({1}));
    fnd::Clock::advance(0.02);
    EXPECT_EQ(order, std::vector<int>({1, 2}));
    {
        QObject gone;
        fnd::Clock::schedule(0.1, &gone, [&] { order.push_back(3); });
    }
    fnd::Clock::advance(1);
    EXPECT_EQ(order.size(), 2u);
}

TEST(Clock, FrameListenersTickSixtyTimesASecond)
{
    fnd::Clock::setManual(true);
    int ticks = 0;
    int tok = fnd::Clock::addFrameListener([&] { ++ticks; });
    fnd::Clock::advance(1.0);
    fnd::Clock::removeFrameListener(tok);
    EXPECT_NEAR(ticks, 60, 1);
}

TEST(DispatchQueue, SerialOrderOnOneThread)
{
    fnd::DispatchQueue q("sampleQueue");
    std::vector<int> seen;
    for (int i = 0; i < 100; ++i)
        q.async([&seen, i] { seen.push_back(i); });
    bool onQueue = false;
    q.sync([&] { onQueue = q.isCurrent(); });
    EXPECT_TRUE(onQueue);
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(seen[i], i);
}

TEST(DispatchQueue, ReleasedFromItsOwnBlockStillRunsWhatIsQueued)
{
    // A queue's owner may let go of it on the queue itself (its last block holding the last
    // reference); the blocks queued behind must still run, on a thread whose state is alive.
    auto q = std::make_shared<fnd::DispatchQueue>("sampleQueue");
    fnd::DispatchQueue* raw = q.get();
    std::mutex gate;
    gate.lock();
    raw->async([&gate] { std::lock_guard hold(gate); }); // nothing runs until all is queued
    raw->async([q = std::move(q)]() mutable { q.reset(); });
    std::mutex m;
    std::condition_variable cv;
    int after = 0;
    for (int i = 0; i < 3; ++i)
        raw->async([&] {
            std::lock_guard lk(m);
            ++after;
            cv.notify_all();
        });
    gate.unlock();
    std::unique_lock lk(m);
    EXPECT_TRUE(cv.wait_for(lk, std::chrono::seconds(5), [&] { return after == 3; })) << after << " of 3 ran";
}

TEST(SettingsFile, ReadsKeysGroupsAndQuotesAndNamesTheLinesItSkips)
{
    const QByteArray text = "# comment\n"
                            "; another\n"
                            "\n"
                            "  PhotoAlbumFolder =  /tmp/My Album  \n"
                            "Quoted = \"  padded  \"\n"
                            "Empty =\n"
                            "[General]\n"
                            "CameraBackend=none\n"
                            "[Ads]\n"
                            "ServiceURL = https://ads.example/a=b\n"
                            "no equals sign here\n"
                            "= no key\n"
                            "Open = \"unterminated\n"
                            "[broken\n"
                            "\xff\xfe = bytes\r\n";
    const fnd::SettingsFile f = fnd::SettingsFile::parse(text);
    EXPECT_EQ(f.values.value("PhotoAlbumFolder"), "/tmp/My Album");
    EXPECT_EQ(f.values.value("Quoted"), "  padded  ");
    EXPECT_TRUE(f.values.contains("Empty"));
    EXPECT_EQ(f.values.value("CameraBackend"), "none");
    EXPECT_EQ(f.values.value("Ads/ServiceURL"), "https://ads.example/a=b") << "only the first = splits";
    EXPECT_FALSE(f.values.contains("Open"));
    EXPECT_EQ(f.problems, (QStringList{"line 11: expected Key = value", "line 12: the key before = is missing",
                                       "line 13: the value's closing \" is missing",
                                       "line 14: a group name goes between [ and ]"}));
}

TEST(Settings, TheFileWinsThenTheDefaultsStoreThenTheBuiltInValue)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("InFile = from the file\nInBoth = from the file\nBlank =\n");
    }
    fnd::Defaults::setStoragePath(dir.filePath("defaults.ini"));
    fnd::Settings::setStoragePath(path);
    fnd::Defaults::standard().setValue("InBoth", "from the store");
    fnd::Defaults::standard().setValue("InStore", "from the store");
    fnd::Defaults::standard().setValue("Blank", "from the store");
    fnd::Defaults::standard().setValue("List", QStringList{"48.1", "11.5"});
    EXPECT_EQ(fnd::Settings::value("InFile", "built in"), "from the file");
    EXPECT_EQ(fnd::Settings::value("InBoth", "built in"), "from the file");
    EXPECT_EQ(fnd::Settings::value("InStore", "built in"), "from the store");
    EXPECT_EQ(fnd::Settings::value("Blank", "built in"), "from the store") << "an empty value sets nothing";
    EXPECT_EQ(fnd::Settings::value("List"), "48.1, 11.5");
    EXPECT_EQ(fnd::Settings::value("Nowhere", "built in"), "built in");
    EXPECT_FALSE(fnd::Settings::isSet("Nowhere"));
    // Changes to the file are seen after a reload.
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("Nowhere = now here\n");
    }
    fnd::Settings::reload();
    EXPECT_EQ(fnd::Settings::value("Nowhere", "built in"), "now here");
    fnd::Settings::setStoragePath(dir.filePath("absent.ini"));
    // Written now, while the folder is there: a write at the process's exit would make it again.
    fnd::Defaults::standard().synchronize();
}

namespace {
// In a child process: an application with delayed calls still pending when it goes. They can
// never fire; nothing of them (timers, what the calls hold) may outlive the application.
int pendingAtExitChild(int argc, char** argv)
{
    auto held = std::make_shared<int>(0);
    fnd::Clock::TimerId ids[3];
    {
        QCoreApplication app(argc, argv);
        QObject context;
        ids[0] = fnd::Clock::schedule(30, nullptr, [held] {});
        ids[1] = fnd::Clock::schedule(60, &context, [held] {});
        ids[2] = fnd::Clock::schedule(0, nullptr, [held] {}); // due, but the loop never runs
    }
    for (auto id : ids)
        if (fnd::Clock::isPending(id))
            return 3;
    return held.use_count() == 1 ? 0 : 4;
}
} // namespace

TEST(Clock, CallsPendingWhenTheApplicationGoesAreDropped)
{
    const testsupport::ChildRun child = testsupport::runSelf({}, {"PANO_CLOCK_EXIT_CHILD=1"}, 60000);
    ASSERT_TRUE(child.finished);
    EXPECT_TRUE(child.normalExit);
    EXPECT_EQ(child.exitCode, 0) << child.standardError.toStdString();
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet("PANO_CLOCK_EXIT_CHILD"))
        return pendingAtExitChild(argc, argv);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
