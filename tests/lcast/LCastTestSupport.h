/*
 * Gives each test of the promotion library a known starting state and tidies up afterwards,
 * because much of what the library depends on lives in shared objects that outlast a test.
 * LCastTest does this in SetUp and TearDown; a fixture derived from it calls the base SetUp first
 * and the base TearDown last. The free functions build the interface lists fed to the library, and
 * waitFor runs the event loop while real loopback traffic completes.
 */
#pragma once
// Shared set-up of the promotion library's tests: a fresh documents folder and defaults keys, the
// backup flag and hardware address of the run cleared, a fixed interface list, the platform's
// random source and clock restored, and the server settings pointed at loopback fakes.
#include "LCast/LCastAPI.h"
#include "LCast/service/LCNetInterfaces.h"
#include "LCast/service/LCNetService.h"
#include "LCast/service/LCRateService.h"
#include "LCast/service/LCastSharedManager.h"
#include "LCast/util/LCastUtil.h"
#include "LCast/view/LCPubLoadingView.h"
#include "TestSupport.h"
#include "foundation/Clock.h"
#include "foundation/Defaults.h"
#include "ui/AlertView.h"
#include "ui/Application.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <QTimeZone>
#include <QUuid>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>

namespace lctest {

// Keeps handling events until done() holds; the bound only stops a hang.
inline bool waitFor(const std::function<bool()>& done, int ms = 30000)
{
    // Measured on the real steady clock, so the bound also works while fnd::Clock is manual and
    // standing still.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// An empty ip leaves the address list empty, for an interface that has a name but no address.
inline LCNetInterface itf(const QString& name, const QString& ip, const QByteArray& mac = {}, bool up = true)
{
    LCNetInterface i;
    i.name = name;
    i.up = up;
    if (!ip.isEmpty())
        i.addresses << QHostAddress(ip);
    i.hardwareAddress = mac;
    return i;
}

inline QByteArray mac(std::initializer_list<int> bytes)
{
    QByteArray b;
    for (int v : bytes)
        b.append(char(v));
    return b;
}

struct LCastTest : ::testing::Test {
    ui::Application::UrlOpener savedOpener;
    QList<QUrl> opened;

    void SetUp() override
    {
        fnd::Defaults& d = fnd::Defaults::standard();
        for (const char* k : {kLoftcastAppStartTimes, kLoftcastAppDownloadMessageSent, kLCastRateMeCheckTimes,
                              kLCastRateMeDontCheckAgain, LCServerSettings::kServerURL,
                              LCServerSettings::kBackupServerURL, "AppleLanguages"})
            d.remove(QString::fromLatin1(k));
        d.synchronize();
        LCastUtil::setDocumentsDirectory(testsupport::tempDir() + QStringLiteral("/docs-") +
                                         QUuid::createUuid().toString(QUuid::WithoutBraces));
        LCastSharedManager* m = LCastSharedManager::sharedManager();
        m->setShoudlUseBackUpUrl(false);
        // An empty address makes the next deviceMac() look through the interface list again
        // instead of answering with one kept from an earlier test.
        m->setDeviceMac(QString());
        m->setServerTime({});
        m->setLocalTime({});
        setInterfaceLister([] {
            return QList<LCNetInterface>{itf("lo0", "127.0.0.1"), itf("en0", "192.168.1.20", mac({0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f}))};
        });
        LCastUtil::setRandomSource({});
        LCastUtil::setCurrentDateSource({});
        LCastAPI::sharedManager()->resetForTesting();
        ui::Application::shared()->setCanOpenURL({});
        // setURLOpener returns the opener it replaces, which TearDown puts back. The new one
        // captures this, so it must not stay installed after the fixture has gone.
        savedOpener = ui::Application::shared()->setURLOpener([this](const QUrl& u) {
            opened << u;
            return true;
        });
    }
    void TearDown() override
    {
        LCastAPI::sharedManager()->lcPubLoadingView()->dismissLoadingViewWithMessage();
        LCastAPI::sharedManager()->resetForTesting();
        // Closed without animation, so that no alert left open by one test is visible in the next.
        for (ui::AlertView* a : ui::AlertView::visibleAlerts())
            a->dismissWithClickedButtonIndex(0, false);
        setInterfaceLister({});
        LCastUtil::setRandomSource({});
        LCastUtil::setCurrentDateSource({});
        ui::Application::shared()->setCanOpenURL({});
        ui::Application::shared()->setURLOpener(savedOpener);
        LCastSharedManager::sharedManager()->setShoudlUseBackUpUrl(false);
        // Delayed calls due within five seconds run now, before the clock returns to real time.
        if (fnd::Clock::isManual())
            fnd::Clock::advance(5);
        fnd::Clock::setManual(false);
        // Comes last, so that objects released by the steps above are deleted too.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Without a backup argument the backup key is left untouched, so an address set by an earlier
    // call in the same test stays.
    static void pointAt(const QString& primary, const QString& backup = QString())
    {
        fnd::Defaults& d = fnd::Defaults::standard();
        d.setValue(QString::fromLatin1(LCServerSettings::kServerURL), primary);
        if (!backup.isEmpty())
            d.setValue(QString::fromLatin1(LCServerSettings::kBackupServerURL), backup);
    }
};

} // namespace lctest
