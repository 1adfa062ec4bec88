#include "ShareTestSupport.h"

#include "PLVUser.h"
#include "ShareServices.h"

namespace sharetest {

namespace {
// The form field, logIn() and authorize() must all use this one key, or a stored login would not
// match the field the sharer asks for.
const QString kToken = QStringLiteral("token");

const QList<QPair<QString, QString>>& services()
{
    static const QList<QPair<QString, QString>> s = {
        {"PLVFacebook", "Facebook"}, {"PLVTwitter", "Twitter"},       {"PLVTumblr", "Tumblr"},
        {"PLVFlickr", "Flickr"},     {"PLVQZone", "QZone"},           {"PLVKaixin", "Kaixin"},
        {"PLVRenren", "Renren"},     {"PLVSinaWeibo", "Sina Weibo"},  {"PLVQQ", "Tencent Weibo"},
        {"PLV163", "163 Weibo"},
    };
    return s;
}
} // namespace

// An unknown class name gives a null string, not a failure.
QString titleOf(const QString& className)
{
    for (const auto& [name, title] : services())
        if (name == className)
            return title;
    return QString();
}

void registerScriptedSharers()
{
    // Registration lasts for the whole process while SetUp() runs before every test, so all calls
    // after the first return here.
    static bool done = false;
    if (done)
        return;
    done = true;
    // The app's own service sharers register once, when first named; naming them first lets the
    // stand-ins below take their names for good.
    registerShareServices();
    const QStringList following = {"PLVTwitter", "PLVSinaWeibo", "PLVQQ", "PLV163"};
    for (const auto& [name, title] : services()) {
        // Kept on the heap and not freed here, because the registry and the factory below go on
        // using its address.
        auto* d = new PLVSharerClass(PLVSharerClass::derive<PLVSharer>(
            PLVSharer::staticSharerClass(), name.toLatin1().constData(), [&, name = name, title = title](PLVSharerClass& c) {
                c.title = title;
                c.titleIsLocalized = false;
                c.canShareImage = true;
                c.requiresAuthentication = true;
                c.shareRequiresInternetConnection = true;
                c.authorizationFormFields = {PLVFormFieldSettings::label(QStringLiteral("Token"), kToken, PLVFieldText)};
                c.canFollow = following.contains(name);
                c.haveUserInfo = name == QLatin1String("PLVTwitter") || name == QLatin1String("PLVSinaWeibo");
                // The name is captured by value because the function runs long after this loop. It
                // reads the Script when called, so a test can change the answer at any time.
                if (c.canFollow)
                    c.followingUserName = [name] {
                        return Script::current().followingName.value(name, QStringLiteral("Bremix"));
                    };
            }));
        // Set only after the object exists, since the factory hands each new sharer the address of
        // its own class description.
        d->make = [d](QObject* parent) -> PLVSharer* { return new ScriptedSharer(d, parent); };
        PLVSharerRegistry::registerClass(d);
    }
}

// Stores the credential as a finished login would. The ASSERTs leave only this function, so the
// calling test still runs on after a failure.
void logIn(const QString& className, const QString& userName)
{
    const PLVSharerClass* c = PLVSharerRegistry::classNamed(className);
    ASSERT_TRUE(c);
    ASSERT_TRUE(PLV::setAuthValue(QStringLiteral("secret"), kToken, c->sharerId()));
    if (c->haveUserInfo) {
        // A short-lived sharer, needed only to save the user under its class.
        std::unique_ptr<PLVSharer> s(c->sharer());
        s->setUser(PLVUser(QStringLiteral("42"), userName));
        s->userInfoSave();
    }
}

// The class must be registered already; the lookup result is used without a check.
void switchOn(const QString& className, bool on) { PLVSharerRegistry::classNamed(className)->setCanShare(on); }

// Logs in at once, without showing a form. Credential and user are saved before the finish is
// announced, so whoever reacts to it finds them in place.
void ScriptedSharer::authorize()
{
    PLV::setAuthValue(QStringLiteral("secret"), kToken, sharerId());
    if (sharerClass().haveUserInfo) {
        setUser(PLVUser(QStringLiteral("7"), QStringLiteral("bob")));
        userInfoSave();
    }
    authorizDidFinish();
}

// An invalid item fails immediately, is not logged and returns false. True means only that the
// send has begun; how it ends is reported kSendTime later.
bool ScriptedSharer::send()
{
    if (!validateItem()) {
        sendDidFailWithError(lastError());
        return false;
    }
    Script::current().log << QStringLiteral("send %1: %2").arg(sharerClass().className, item().title());
    sendDidStart();
    const QString name = sharerClass().className;
    fnd::Clock::schedule(kSendTime, this, [this, name] {
        // Looked up when the time is up, not when sending starts, so a test may still change the
        // outcome in between. A service without an entry finishes normally.
        switch (Script::current().outcome.value(name, Outcome::Finish)) {
        case Outcome::Finish: sendDidFinish(); break;
        case Outcome::Fail: sendDidFailWithError(PLV::error(QStringLiteral("The service said no"))); break;
        case Outcome::FailStop: sendDidFailWithError(PLV::error(QStringLiteral("Stop here")), false, true); break;
        case Outcome::Cancel: sendDidCancel(); break;
        case Outcome::Nothing: break;
        // Reports two endings for one send, to exercise how the receiver deals with a second one.
        case Outcome::FinishTwice:
            sendDidFinish();
            sendDidFailWithError(PLV::error(QStringLiteral("And then no")));
            break;
        }
    });
    return true;
}

// Counts the call, then lets the base class do the real work; unfollow() does the same.
void ScriptedSharer::follow()
{
    ++Script::current().follows;
    PLVSharer::follow();
}

void ScriptedSharer::unfollow()
{
    ++Script::current().unfollows;
    PLVSharer::unfollow();
}

void ShareFixture::SetUp()
{
    registerScriptedSharers();
    Script::current() = Script();
    PlovikScreens::SetUp();
    // These switches are stored per class name and would otherwise carry over from one test to the
    // next.
    for (const QString& name : SharersContainerService::sharerClassNames()) {
        fnd::Defaults::standard().remove(name + QStringLiteral("_canShare"));
        fnd::Defaults::standard().remove(name + QStringLiteral("_isFollow"));
    }
    SharersContainerService::getInstance()->setBNew(true);
}

void ShareFixture::TearDown()
{
    PlovikScreens::TearDown();
    // The list's sharers of this test go before the next test's keychain and home folder come.
    SharersContainerService::getInstance()->setBNew(true);
    // Marking the list as outdated is not enough; asking for it is what makes the container
    // rebuild it and let go of the old sharers.
    SharersContainerService::getInstance()->allSharersArray();
    settle(1);
}

} // namespace sharetest
