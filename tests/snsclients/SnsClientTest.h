#pragma once
// What the client tests share: a key window for the login dialog, the test authority trusted for
// the fakes' API servers, recorders of the session and request callbacks, and the real login page
// filled in and submitted inside the dialog's web view.
#include "LoginDialog.h"
#include "SnsClient.h"
#include "SnsFake.h"
#include "TestSupport.h"
#include "foundation/Reachability.h"
#include "ui/Window.h"
#include "web/WebCookieStore.h"
#include "web/WebView.h"

#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace snstest {

constexpr int kHang = 60000; // bounds a hang only

inline bool waitFor(const std::function<bool()>& done)
{
    QTRY_LOOP_IMPL(done(), kHang, 10);
    return done();
}

inline void expectNoFaults(const fakes::SnsFake& fake)
{
    EXPECT_TRUE(fake.faults().isEmpty()) << fake.faults().join(QStringLiteral("\n")).toStdString();
}

inline bool cookiesGone(const QUrl& url)
{
    return waitFor([&] { return ui::WebCookieStore::shared()->cookiesForUrl(url).isEmpty(); });
}

// Waits until the dialog shows the fake's login page.
inline bool pageShown(sns::Client& client)
{
    return waitFor([&] {
        sns::LoginDialog* d = client.loginDialog();
        return d && !d->webView()->isLoading() && d->webView()->title() == QLatin1String("Log In");
    });
}

inline void runScript(sns::Client& client, const QString& script)
{
    if (sns::LoginDialog* d = client.loginDialog())
        d->webView()->evaluateJavaScript(script);
}

// Types a user name and password into the real page and presses its Log In button.
inline bool logInThroughPage(sns::Client& client)
{
    if (!pageShown(client))
        return false;
    runScript(client, QStringLiteral("document.getElementById('email').value = 'user@example.com';"
                                     "document.getElementById('pass').value = 'secret';"
                                     "document.getElementById('submit').click();"));
    return true;
}

struct SessionRecorder : QObject, sns::SessionDelegate {
    QStringList events; // "login", "notLogin cancelled", "notLogin failed", "noNetwork", "logout"
    void didLogin(sns::Client*) override { events << QStringLiteral("login"); }
    void didNotLogin(sns::Client*, bool cancelled) override
    {
        events << (cancelled ? QStringLiteral("notLogin cancelled") : QStringLiteral("notLogin failed"));
    }
    void didNotNetWork(sns::Client*) override { events << QStringLiteral("noNetwork"); }
    void didLogout(sns::Client*) override { events << QStringLiteral("logout"); }
};

struct RequestRecorder : QObject, sns::RequestDelegate {
    struct Outcome {
        sns::Request* request;
        std::optional<QVariant> result;
        std::optional<fnd::Error> error;
    };
    QList<Outcome> outcomes;
    QList<int> statuses;
    int loading = 0;
    void requestLoading(sns::Request*) override { ++loading; }
    void requestDidReceiveResponse(sns::Request*, int status) override { statuses << status; }
    void requestDidLoad(sns::Request* r, const QVariant& result) override { outcomes.append({r, result, {}}); }
    void requestDidFailWithError(sns::Request* r, const fnd::Error& e) override { outcomes.append({r, {}, e}); }
    bool waitForOutcomes(int n) { return waitFor([&] { return outcomes.size() >= n; }); }
};

class SnsClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::trustTestCa();
        fnd::Reachability::setOverride(fnd::Reachability::Status::Reachable);
        window = std::make_unique<ui::Window>(ui::Screen::bounds());
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        window.reset();
        fnd::Reachability::setOverride(std::nullopt);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::unique_ptr<ui::Window> window;
};

} // namespace snstest
