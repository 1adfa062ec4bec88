#pragma once
// The ground of the service sharers' tests: the framework's screen fixture (key window, manual
// clock, in-memory keychain, throw-away home folder, connected network), a delegate that records
// every report, and helpers that point a sharer's settings at a fake and wait for its answers.
#include "PLVFormController.h"
#include "PLVFormFieldCell.h"
#include "PLVServiceSettings.h"
#include "PLVSharer.h"
#include "PlovikFixture.h"
#include "foundation/Defaults.h"
#include "ui/NavigationController.h"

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

struct SharerScreens : PlovikScreens {
    QStringList overridden;
    void setSetting(const QString& sharerId, const QString& name, const QString& value)
    {
        const QString key = PLVServiceSettings::key(sharerId, name);
        fnd::Defaults::standard().setValue(key, value);
        overridden << key;
    }
    void TearDown() override
    {
        for (const QString& k : overridden)
            fnd::Defaults::standard().remove(k);
        PlovikScreens::TearDown();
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
