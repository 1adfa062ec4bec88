#pragma once
// The ground of the share layer's tests: scripted sharers registered under the ten service names
// (each answers a share, a moment later, with the outcome its test scripted), and their fixture.
#include "PLV.h"
#include "PlovikFixture.h"
#include "PLVSharer.h"
#include "SharersContainerService.h"
#include "ShortcutSharerService.h"
#include "foundation/Clock.h"
#include "foundation/Defaults.h"

#include <QHash>

namespace sharetest {

enum class Outcome { Finish, Fail, FailStop, Cancel, Nothing, FinishTwice };

// What the scripted sharers did, in order: "start <class>", "send <class>: <title>".
struct Script {
    QHash<QString, Outcome> outcome;       // by class name; Finish when missing
    QHash<QString, QString> followingName; // by class name; "Bremix" when missing
    QStringList log;
    int follows = 0, unfollows = 0;
    static Script& current()
    {
        static Script s;
        return s;
    }
};

// A service sharer standing for any of the ten: logged in when its one credential is in the
// keychain, sends nothing over the network and ends each share after kSendTime with the outcome
// scripted for its class.
class ScriptedSharer : public PLVSharer {
    Q_OBJECT
public:
    static constexpr double kSendTime = 1.0;
    ScriptedSharer(const PLVSharerClass* c, QObject* parent) : PLVSharer(parent), m_class(c) {}
    const PLVSharerClass& sharerClass() const override { return *m_class; }

    QList<PLVFormFieldSettings> shareFormFieldsForType(int) override { return {}; } // no share form
    void authorize() override; // logs in at once and reports it
    bool send() override;
    void follow() override;
    void unfollow() override;

private:
    const PLVSharerClass* m_class;
};

// Registers the ten scripted classes (once). Twitter, Sina Weibo, Tencent Weibo and 163 Weibo can
// follow; Twitter and Sina Weibo keep user records.
void registerScriptedSharers();
QString titleOf(const QString& className);

// Logs a service in (its credential in the keychain; with a user name, its user record too).
void logIn(const QString& className, const QString& userName = QString());
void switchOn(const QString& className, bool on = true);

// The sharing framework's screen ground (PlovikFixture.h) with the scripted services registered,
// every service logged out and switched off, and the sharer list marked for building.
struct ShareFixture : PlovikScreens {
    void SetUp() override;
    void TearDown() override;
};

} // namespace sharetest
