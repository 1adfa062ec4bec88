#pragma once
// The ground of the service sharers' tests: the framework's screen fixture (key window, manual
// clock, in-memory keychain, throw-away home folder, connected network), a delegate that records
// every report, and helpers that point a sharer's settings at a fake and wait for its answers.
#include "PLVFormController.h"
#include "PLVFormFieldCell.h"
#include "PLVServiceSettings.h"
#include "PLVSharer.h"
#include "PlovikFixture.h"
#include "ShareServices.h"
#include "SharersContainerService.h"
#include "foundation/Defaults.h"
#include "ui/NavigationController.h"

#include <QImage>
#include <QTest>

namespace sharertest {

// Records every report of a sharer as one line ("finished", "failed:<text>:relogin=..:stop=..").
struct Recorder : QObject, PLVSharerDelegate {
    QStringList calls;
    bool sharerStartedSending(PLVSharer*) override { return take("started"); }
    bool sharerFinishedSending(PLVSharer*) override { return take("finished"); }
    bool sharerFailedWithError(PLVSharer*, const fnd::Error& e, bool relogin, bool stop) override
    {
        return take(QString("failed:%1:relogin=%2:stop=%3").arg(e.localizedDescription).arg(relogin).arg(stop));
    }
    bool sharerCancelledSending(PLVSharer*) override { return take("cancelled"); }
    bool sharerStartedAuthorizing(PLVSharer*) override { return take("authStarted"); }
    bool sharerFinishedAuthorizing(PLVSharer*) override { return take("authFinished"); }
    bool sharerAuthorizDidFailedWithError(PLVSharer*, const fnd::Error& e) override
    {
        return take("authFailed:" + e.localizedDescription);
    }
    bool sharerCancelledAuthorizing(PLVSharer*) override { return take("authCancelled"); }
    bool sharerDidLogout(PLVSharer*) override { return take("logout"); }
    bool sharerFinishedGettingUsersFriends(PLVSharer*, const QStringList& f) override
    {
        return take("friends:" + f.join(","));
    }
    bool sharerRequestUsersFriendsFailedWithError(PLVSharer*, const fnd::Error& e) override
    {
        return take("friendsFailed:" + e.localizedDescription);
    }
    bool take(const QString& what)
    {
        calls << what;
        return true;
    }
    // The outcome reports of shares (finished, failed, cancelled).
    QStringList outcomes() const
    {
        QStringList out;
        for (const QString& c : calls)
            if (c == "finished" || c == "cancelled" || c.startsWith("failed"))
                out << c;
        return out;
    }
    // Waits (bounded) until `n` reports have come.
    bool waitForCalls(int n, int ms = 30000)
    {
        return QTest::qWaitFor([&] { return calls.size() >= n; }, ms);
    }
};

// What a share run reported: "begin <sharerId>", "<sharerId> <status> <error text>".
struct RunRecorder : PLShortcutSharerDelegate {
    QStringList calls;
    bool over = false;
    void ShortcutSharerServiceDidBeginSharing(ShortcutSharerService*, PLVSharer* sharer) override
    {
        calls << "begin " + sharer->sharerId();
    }
    void ShortcutSharerServiceDidFinished(ShortcutSharerService* service, PLVSharer* sharer, int status,
                                          const fnd::Error& error, bool, int index) override
    {
        calls << QString("%1 %2 %3").arg(sharer->sharerId()).arg(status).arg(error.localizedDescription).trimmed();
        over = over || index + 1 == service->sharersCount();
    }
};

struct SharerScreens : PlovikScreens {
    QStringList overridden;
    // Posts the item through the app's share run to every registered service that is logged in and
    // switched on, and answers what the run reported.
    QStringList shareThroughRun(const PLVItem& item)
    {
        registerShareServices();
        SharersContainerService* list = SharersContainerService::getInstance();
        list->setBNew(true);
        std::unique_ptr<ShortcutSharerService> run = list->detachNewServiceWithItem(item, false);
        if (!run)
            return {"no service enabled"};
        RunRecorder recorder;
        run->setDelegate(&recorder);
        run->share();
        EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.over; }, 30000));
        settle(0.1);
        return recorder.calls;
    }
    // Switches the service on for sharing (switched off again after the test).
    void switchOn(const QString& className)
    {
        registerShareServices();
        const PLVSharerClass* c = PLVSharerRegistry::classNamed(className);
        ASSERT_NE(c, nullptr);
        c->setCanShare(true);
        overridden << c->canShareKey();
    }
    void setSetting(const QString& sharerId, const QString& name, const QString& value)
    {
        const QString key = PLVServiceSettings::key(sharerId, name);
        fnd::Defaults::standard().setValue(key, value);
        overridden << key;
    }
    void TearDown() override
    {
        // The list's sharers go before the next test's keychain and home folder come.
        SharersContainerService::getInstance()->setBNew(true);
        SharersContainerService::getInstance()->allSharersArray();
        settle(1);
        for (const QString& k : overridden)
            fnd::Defaults::standard().remove(k);
        PlovikScreens::TearDown();
    }
    // Shares the item and waits (bounded) for its one outcome; answers the recorder's outcomes.
    static QStringList shareAndWait(PLVSharer& sharer, Recorder& recorder, const PLVItem& item)
    {
        sharer.setItem(item);
        sharer.share();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !recorder.outcomes().isEmpty(); }, 30000));
        settle(0.1);
        return recorder.outcomes();
    }
    // Starts a login with authorize() and waits (bounded) for its last report.
    static void loginAndWait(PLVSharer& sharer, Recorder& recorder)
    {
        sharer.authorize();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                settle(0.05);
                for (const QString& c : recorder.calls)
                    if (c == "authFinished" || c.startsWith("authFailed") || c == "authCancelled")
                        return true;
                return false;
            },
            60000));
        afterTransition();
    }
    static fnd::Image picture(int width, int height, const QColor& colour)
    {
        QImage img(width, height, QImage::Format_RGB32);
        img.fill(colour);
        return fnd::Image(img);
    }
    static PLVFormController* shownForm()
    {
        auto* nav = qobject_cast<ui::NavigationController*>(PLV::currentHelper()->currentView());
        return nav ? qobject_cast<PLVFormController*>(nav->topViewController()) : nullptr;
    }
    static PLVFormFieldCell* cell(PLVFormController* f, int row)
    {
        return qobject_cast<PLVFormFieldCell*>(f->tableView()->cellForRowAtIndexPath({0, row}));
    }
};

} // namespace sharertest
