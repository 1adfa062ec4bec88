#pragma once
// Shared pieces of the banner tests: a fixture that points the mediation settings at a loopback
// fake, runs the clock by hand and catches console lines.
#include "AD/SystemAdwhirlDelegate.h"
#include "AdMediationFake.h"
#include "clients/AdMediation.h"
#include "foundation/Clock.h"
#include "foundation/Defaults.h"

#include <QTest>
#include <gtest/gtest.h>

namespace adtest {

inline const QByteArray kKey = "0123456789abcdef0123456789abcdef";

// Console lines written while it lives.
class ConsoleCapture {
public:
    ConsoleCapture() { s_lines.clear(); m_previous = qInstallMessageHandler(&ConsoleCapture::handler); }
    ~ConsoleCapture() { qInstallMessageHandler(m_previous); }
    static const QStringList& lines() { return s_lines; }

private:
    static void handler(QtMsgType, const QMessageLogContext&, const QString& msg) { s_lines.append(msg); }
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

// A port on which nothing listens: connections are refused at once.
inline quint16 closedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 p = s.serverPort();
    s.close();
    return p;
}

struct AdServiceTest : ::testing::Test {
    fakes::AdMediationFake fake{kKey};

    void SetUp() override
    {
        fnd::Clock::setManual(true);
        ASSERT_TRUE(fake.listen());
        pointSettingsAt(fake.baseUrl(), fake.baseUrl());
        fnd::Defaults::standard().setValue(SystemAdwhirlDelegate::kApplicationKeySetting, QString::fromLatin1(kKey));
    }
    void TearDown() override
    {
        auto& d = fnd::Defaults::standard();
        d.remove(clients::AdMediationView::kServiceURLKey);
        d.remove(clients::AdMediationView::kMetricsURLKey);
        d.remove(SystemAdwhirlDelegate::kApplicationKeySetting);
        fnd::Clock::advance(100);
        EXPECT_TRUE(fake.violations().isEmpty()) << fake.violations().join('\n').toStdString();
    }
    static void pointSettingsAt(const QUrl& service, const QUrl& metrics)
    {
        fnd::Defaults::standard().setValue(clients::AdMediationView::kServiceURLKey, service.toString());
        fnd::Defaults::standard().setValue(clients::AdMediationView::kMetricsURLKey, metrics.toString());
    }
    // Lets the event loop run until `done` holds (at most 5 s of wall time).
    template <class F>
    static bool waitFor(F done)
    {
        return QTest::qWaitFor(done, 5000);
    }
    // Lets answers that are not expected have their chance to arrive.
    static void settle() { QTest::qWait(100); }
};

} // namespace adtest
