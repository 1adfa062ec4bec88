#include "LoopbackHttpServer.h"
#include "clients/Analytics.h"
#include "foundation/Defaults.h"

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
    EXPECT_GE(body.value("session").toInt(), 1);
    EXPECT_FALSE(reqs[0].body.contains("PN7Q2K4W9XR3M8D1T6VB")) << "the key travels only in the header";
    EXPECT_TRUE(server.protocolFaults().isEmpty());
}

TEST(Analytics, WithoutAnAddressTheStartIsRecordedLocallyWithoutTheKey)
{
    QStandardPaths::setTestModeEnabled(true);
    fnd::Defaults::standard().remove(clients::Analytics::kURLSetting);
    const QString path = clients::Analytics::shared().localLogPath();
    QFile::remove(path);
    clients::Analytics::shared().startSession("PN7Q2K4W9XR3M8D1T6VB");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray line = f.readAll().trimmed();
    EXPECT_EQ(QJsonDocument::fromJson(line).object().value("event").toString(), "session_start");
    EXPECT_FALSE(line.contains("PN7Q2K4W9XR3M8D1T6VB"));
    EXPECT_TRUE(clients::Analytics::shared().sessionStarted());
}
