/*
 * Drives the process-wide analytics object through startSession and checks where the session start
 * ends up. With an address under kURLSetting it is posted to a loopback server, and without one it
 * goes to a local log file. The defaults store outlives a single test, so each test sets or
 * removes that address before it starts a session. The last test also points the settings reader
 * at a temporary file and compares that file's bytes afterwards.
 */
#include "LoopbackHttpServer.h"
#include "TestSupport.h"
#include "clients/Analytics.h"
#include "foundation/Defaults.h"
#include "foundation/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <gtest/gtest.h>

using fakes::HttpRequest;
using fakes::HttpResponse;
using fakes::LoopbackHttpServer;

TEST(Analytics, PostsTheSessionStartWithTheKeyInAHeader)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    server.route("/v1/events", [](const HttpRequest&) { return HttpResponse{200, "application/json", "{}", {}}; });
    fnd::Defaults::standard().setValue(clients::Analytics::kURLSetting, server.baseUrl().toString() + "/v1/events");
    // The spy must exist before startSession, and wait() sees only signals emitted after it is
    // entered, so the post has to finish from the event loop.
    QSignalSpy posted(&clients::Analytics::shared(), &clients::Analytics::sessionPosted);
    clients::Analytics::shared().startSession("PN7Q2K4W9XR3M8D1T6VB");
    ASSERT_TRUE(posted.wait(5000));
    EXPECT_TRUE(posted.first().first().toBool());
    const auto reqs = server.requestsTo("/v1/events");
    ASSERT_EQ(reqs.size(), 1);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].header("X-Analytics-Key"), "PN7Q2K4W9XR3M8D1T6VB");
    const QJsonObject body = QJsonDocument::fromJson(reqs[0].body).object();
    EXPECT_EQ(body.value("event").toString(), "session_start");
    // The session counter persists in the defaults store, so an exact number would depend on
    // earlier sessions.
    EXPECT_GE(body.value("session").toInt(), 1);
    EXPECT_FALSE(reqs[0].body.contains("PN7Q2K4W9XR3M8D1T6VB")) << "the key travels only in the header";
    EXPECT_TRUE(server.protocolFaults().isEmpty());
}

TEST(Analytics, WithoutAnAddressTheStartIsRecordedLocallyWithoutTheKey)
{
    QStandardPaths::setTestModeEnabled(true);
    fnd::Defaults::standard().remove(clients::Analytics::kURLSetting);
    const QString path = clients::Analytics::shared().localLogPath();
    // With an older line still in the log, the whole-file parse below would meet two JSON objects
    // and yield an empty document.
    QFile::remove(path);
    clients::Analytics::shared().startSession("PN7Q2K4W9XR3M8D1T6VB");
    // Read straight after the call without running the event loop: the local record has to be
    // written before startSession returns.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray line = f.readAll().trimmed();
    EXPECT_EQ(QJsonDocument::fromJson(line).object().value("event").toString(), "session_start");
    EXPECT_FALSE(line.contains("PN7Q2K4W9XR3M8D1T6VB"));
    EXPECT_TRUE(clients::Analytics::shared().sessionStarted());
}

// The user's settings file is only read: the app's own counters go to the defaults store, and
// the file keeps its comments and the lines the app does not understand.
TEST(Analytics, CountingSessionsLeavesTheUsersSettingsFileAsItWas)
{
    QStandardPaths::setTestModeEnabled(true);
    const QString path = testsupport::tempDir() + QStringLiteral("/pano-settings.ini");
    const QByteArray text = "# my settings\n"
                            "; keep the camera off on this machine\n"
                            "CameraBackend = none\n"
                            "this line is not a setting\n"
                            "AnalyticsURL =\n";
    {
        // The scope closes the file, which flushes the text to disk before the settings reader is
        // pointed at it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    fnd::Settings::setStoragePath(path);
    fnd::Defaults::standard().remove(clients::Analytics::kURLSetting);
    // Compared as a difference, because earlier sessions have already raised the stored count.
    const qint64 before = fnd::Defaults::standard().integerForKey(QStringLiteral("AnalyticsSessionCount"));
    clients::Analytics::shared().startSession("PN7Q2K4W9XR3M8D1T6VB");
    fnd::Defaults::standard().synchronize();
    EXPECT_EQ(fnd::Defaults::standard().integerForKey(QStringLiteral("AnalyticsSessionCount")), before + 1);
    EXPECT_NE(fnd::Defaults::standard().storagePath(), fnd::Settings::storagePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), text);
    EXPECT_EQ(fnd::Settings::value(QStringLiteral("CameraBackend")), QStringLiteral("none"));
    // The settings path is process-wide, so it is moved off this file before the file is deleted.
    fnd::Settings::setStoragePath(testsupport::tempDir() + QStringLiteral("/pano-no-settings.ini"));
    QFile::remove(path);
}
