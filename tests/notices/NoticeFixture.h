/*
 * Builds the JSON of the notices and drives the notice chain from outside, as a user and a server
 * would. A test scripts its answers on a fake, calls startChain, polls with the waiting helpers
 * while events keep running, clicks an alert's button, and then checks the recorded requests, the
 * opened addresses and the stored counters. The services, the defaults, the clock and the
 * application hooks outlive a test, so SetUp clears or replaces them and TearDown undoes that.
 * Nothing timed by the clock comes due unless a test advances it.
 */
#pragma once
// A notice test: the notice fake on loopback as the notice server, a home screen in a key window
// as presenter, the application's URL opener and installed-app test replaced, the services and
// their counters clean, the clock manual.
#include "NoticeServerFake.h"
#include "NoticeService.h"
#include "OtherService.h"
#include "PushUtility.h"
#include "UpdateUtility.h"
#include "UtilityInfoViewController.h"
#include "foundation/Clock.h"
#include "foundation/Defaults.h"
#include "ui/AlertView.h"
#include "ui/Button.h"
#include "ui/Application.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

namespace noticetest {

// Bounds a wait on the network; never the expected time of anything.
constexpr int kWaitMs = 30000;

// Also serves as the answer for the "other" service, which reads the same shape. An updateType of
// 0 gives an alert with Skip and Update, 1 and 2 one with Update alone.
inline QJsonObject updateNotice(int showType, int updateType, const QString& updateURL = "https://apps.store.example/app/panorama",
                                const QString& showURL = QString())
{
    return QJsonObject{{"status", true},          {"show_type", showType},
                       {"update_type", updateType}, {"title", "2.0"},
                       {"update_description", "Faster stitching."}, {"update_url", updateURL},
                       {"show_url", showURL}};
}

inline QJsonObject app(const QString& name, const QString& launch, const QString& store)
{
    return QJsonObject{{"app_name", name}, {"app_description", name + " does things."},
                       {"app_launch_type", launch}, {"app_store_url", store}};
}

// The interval ends up in the defaults under PushUtility::kCheckTimeIntervalKey, where tests read
// it back with counter().
inline QJsonObject pushNotice(int showType, const QJsonArray& apps, int interval = 7, const QString& showURL = QString())
{
    return QJsonObject{{"status", true}, {"show_type", showType}, {"apps", apps}, {"push_interval", interval},
                       {"show_url", showURL}};
}

struct NoticeTest : ::testing::Test {
    fakes::NoticeServerFake server;
    ui::Window* window = nullptr;
    ui::ViewController* home = nullptr;
    std::vector<QUrl> opened;
    // Runs before the address is added to opened, so a callback still sees the list without it.
    std::function<void(const QUrl&)> onOpen;
    QSet<QString> installed; // schemes of the apps that are installed
    ui::Application::UrlOpener savedOpener;

    void SetUp() override
    {
        fnd::Clock::setManual(true);
        // The services are shared instances, so a request from an earlier test could otherwise
        // still be open and answer into this one.
        NoticeService::stopAll();
        fnd::Defaults& d = fnd::Defaults::standard();
        // With the counters gone, the first request of each service in a test carries ct=0.
        for (const char* k : {UpdateUtility::kCheckTimesKey, PushUtility::kCheckTimesKey, OtherService::kCheckTimesKey,
                              PushUtility::kCheckTimeIntervalKey})
            d.remove(QString::fromLatin1(k));
        // When this fails the test body is skipped, but TearDown still runs; window and home are
        // null then, and deleting null does nothing.
        ASSERT_TRUE(server.listen());
        setServerBase(server.baseURL());
        window = new ui::Window(ui::Screen::bounds());
        window->makeKeyAndVisible();
        home = new ui::ViewController;
        window->addSubview(home->view());
        // Both hooks capture this fixture, so TearDown has to replace them before it is destroyed.
        // Returning true reports the address as opened without leaving the test.
        savedOpener = ui::Application::shared()->setURLOpener([this](const QUrl& u) {
            if (onOpen)
                onOpen(u);
            opened.push_back(u);
            return true;
        });
        ui::Application::shared()->setCanOpenURL([this](const QUrl& u) { return installed.contains(u.scheme()); });
    }
    void TearDown() override
    {
        // Comes first so that no answer can arrive and present something on home while it is being
        // taken down.
        NoticeService::stopAll();
        for (ui::AlertView* a : ui::AlertView::visibleAlerts())
            delete a;
        ui::Application::shared()->setURLOpener(savedOpener);
        ui::Application::shared()->setCanOpenURL({});
        fnd::Defaults::standard().remove(QString::fromLatin1(NoticeService::kServerBaseSetting));
        delete home;
        delete window;
        fnd::Clock::advance(1);
        // Objects given to deleteLater are normally freed by the event loop, which no longer runs
        // here; sending the deferred deletes by hand frees them within this test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static void setServerBase(const QString& base)
    {
        fnd::Defaults::standard().setValue(QString::fromLatin1(NoticeService::kServerBaseSetting), base);
    }
    // A notice server of its own for one row of a table, made the notice server.
    static std::unique_ptr<fakes::NoticeServerFake> freshServer()
    {
        // From here on the fixture's own server gets no requests, so waitForRequests no longer
        // helps and the caller polls the returned fake. The caller must keep it alive until the
        // services have settled. The counters are not reset, so ct keeps growing from row to row.
        auto f = std::make_unique<fakes::NoticeServerFake>();
        // An ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(f->listen());
        setServerBase(f->baseURL());
        return f;
    }
    void startChain() { UpdateUtility::initAndCheckUpdateWithUpdateURL(QString(), home); }

    bool waitForRequests(int n)
    {
        // Returns as soon as the n-th request has arrived, perhaps before it is answered. Tests
        // that compare the exact list of requests call waitUntilSettled as well.
        return QTest::qWaitFor([&] { return server.requests().size() >= n; }, kWaitMs);
    }
    // Waits until no service has a request open (the chain has reached a notice or its end).
    static bool waitUntilSettled()
    {
        return QTest::qWaitFor([] { return !anyRequesting(); }, kWaitMs);
    }
    static bool anyRequesting()
    {
        return UpdateUtility::shareUpdateUtility()->isRequesting() || PushUtility::sharePushUtility()->isRequesting() ||
               OtherService::shareOtherService()->isRequesting();
    }
    static ui::AlertView* waitForAlert()
    {
        (void)QTest::qWaitFor([] { return !ui::AlertView::visibleAlerts().isEmpty(); }, kWaitMs);
        // Null after a time-out, so callers must check it before use.
        const auto alerts = ui::AlertView::visibleAlerts();
        return alerts.isEmpty() ? nullptr : alerts.last();
    }
    static QStringList buttonTitles(ui::AlertView* a)
    {
        QStringList t;
        for (int i = 0; i < a->numberOfButtons(); ++i)
            t << a->buttonTitleAtIndex(i);
        return t;
    }
    // A real click on the alert's button at that index.
    static void click(ui::AlertView* a, int index)
    {
        ui::Button* b = a->buttonAtIndex(index);
        // Leaves only click(), not the calling test, which goes on with the failure recorded.
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        // Whatever the click schedules on the manual clock within half a second comes due here, so
        // callers can check the outcome right away.
        fnd::Clock::advance(0.5);
    }
    UtilityInfoViewController* page() const
    {
        // Null both when nothing is presented and when the presented controller is of another
        // class.
        return qobject_cast<UtilityInfoViewController*>(home->presentedViewController());
    }
    static qint64 counter(const char* key) { return fnd::Defaults::standard().integerForKey(QString::fromLatin1(key)); }
};

} // namespace noticetest
