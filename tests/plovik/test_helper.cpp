// The sharing helper: one framework screen at a time with one waiting, the presentation root,
// favourites, the credential store, errors, encodings and texts.
#include "PLVSharer.h"
#include "PlovikFixture.h"
#include "foundation/Defaults.h"
#include "ui/NavigationController.h"

#include <QSignalSpy>

namespace {

// A framework screen: reports its disappearance to the helper, and logs its appearance calls.
class Screen : public ui::ViewController {
public:
    // The log is borrowed and has to outlive the screen, because the destructor still writes to
    // it.
    explicit Screen(QString n, QStringList* log) : name(std::move(n)), log(log) {}
    // Logging the destruction lets the tests see when a screen is deleted, apart from when it
    // disappears. A null log keeps the destructor quiet, but the appearance methods need a log.
    ~Screen() override { if (log) log->append(name + ".gone"); }
    void viewDidAppear(bool) override { log->append(name + ".up"); }
    void viewWillDisappear(bool) override { log->append(name + ".hiding"); }
    // This report is how the helper learns that its screen has gone and the waiting one may
    // follow. The log entry comes first, so ".down" stands before whatever the helper does in
    // answer.
    void viewDidDisappear(bool) override
    {
        log->append(name + ".down");
        PLV::currentHelper()->viewWasDismissed(this);
    }
    QString name;
    QStringList* log;
};

// The log lives in the fixture and is destroyed after TearDown(), so screens deleted there can
// still write to it.
struct Helper : PlovikScreens {
    QStringList log;
    // One helper serves the whole process. The fixture resets it before and after each test, so no
    // screen or waiting slot carries over.
    PLV* plv() { return PLV::currentHelper(); }
};

} // namespace

TEST_F(Helper, PlainScreenIsWrappedNavigationControllerIsShownAsItIs)
{
    auto* a = new Screen("A", &log);
    ASSERT_TRUE(plv()->showViewController(a));
    EXPECT_EQ(plv()->rootViewController(), home);
    // currentView() is the controller that was presented, so for a plain screen it is the wrapper
    // and not the screen passed in.
    auto* wrapper = qobject_cast<ui::NavigationController*>(plv()->currentView());
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->topViewController(), a);
    EXPECT_EQ(home->presentedViewController(), wrapper);
    // Form sheet and cover vertical are the values 2 and 0 that PLVStyles reads from the helper's
    // own settings.
    EXPECT_EQ(wrapper->modalPresentationStyle(), ui::ModalPresentationStyle::FormSheet);
    EXPECT_EQ(wrapper->modalTransitionStyle(), ui::ModalTransitionStyle::CoverVertical);
    afterTransition();
    EXPECT_EQ(log, QStringList{"A.up"});

    plv()->hideCurrentViewController();
    afterTransition();
    EXPECT_EQ(plv()->currentView(), nullptr);

    auto* nav = new ui::NavigationController(new Screen("B", &log));
    ASSERT_TRUE(plv()->showViewController(nav));
    // A navigation controller is not wrapped a second time: the helper presents the very object it
    // was given.
    EXPECT_EQ(plv()->currentView(), nav);
    EXPECT_EQ(home->presentedViewController(), nav);
}

TEST_F(Helper, SecondScreenWaitsForTheFirstAndAThirdReplacesIt)
{
    // The pointers only watch. The helper takes over the screens and deletes them, and the test
    // finds that out when a pointer turns null.
    QPointer<Screen> a = new Screen("A", &log);
    plv()->showViewController(a);
    afterTransition();
    QPointer<Screen> b = new Screen("B", &log);
    QPointer<Screen> c = new Screen("C", &log);
    QSignalSpy dropped(plv(), &PLV::screenDropped);

    // A is up, so it is made to go and B takes the single waiting slot. Nothing new is presented
    // until A has gone.
    plv()->showViewController(b);
    EXPECT_EQ(plv()->pendingView(), b.data());
    EXPECT_TRUE(plv()->isDismissingView());
    // The slot holds one screen. C pushes B out, and screenDropped names B at that moment, before
    // it is deleted.
    plv()->showViewController(c);
    EXPECT_EQ(plv()->pendingView(), c.data());
    ASSERT_EQ(dropped.count(), 1);
    EXPECT_EQ(dropped.at(0).at(0).value<QObject*>(), b.data());

    afterTransition(); // A has gone; C follows 0.02 s later
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(b.isNull()) << "the replaced screen is never shown and is dropped";
    EXPECT_EQ(plv()->currentView(), nullptr);
    EXPECT_EQ(home->presentedViewController(), nullptr);
    // afterTransition() stopped 0.001 s after A had gone. With a delay of 0.02 s, this step brings
    // the wait to 0.019 s, just short of C's turn, and the 0.003 s below brings it to 0.022 s,
    // just past it.
    settle(PLV::kPendingViewDelay - 0.002);
    EXPECT_EQ(home->presentedViewController(), nullptr);
    settle(0.003);
    ASSERT_NE(home->presentedViewController(), nullptr);
    EXPECT_EQ(qobject_cast<ui::NavigationController*>(home->presentedViewController())->topViewController(), c.data());
    EXPECT_EQ(plv()->pendingView(), nullptr);
    afterTransition();
    EXPECT_TRUE(log.contains("B.gone"));
    // B is deleted at a moment of its own, so its entry is taken out before the order of the
    // others is compared. That B has no ".up" entry is still checked.
    log.removeAll("B.gone");
    EXPECT_EQ(log, (QStringList{"A.up", "A.hiding", "A.down", "A.gone", "C.up"}));
}

// A screen asked for in the moment between the first one's going and the waiting one's turn is
// shown, and stays: the waiting slot is cleared, the older waiting screen dropped.
TEST_F(Helper, AScreenAskedForBeforeTheWaitingOnesTurnClearsTheSlot)
{
    plv()->showViewController(new Screen("A", &log));
    afterTransition();
    QPointer<Screen> b = new Screen("B", &log);
    QPointer<Screen> c = new Screen("C", &log);
    QSignalSpy dropped(plv(), &PLV::screenDropped);
    plv()->showViewController(b);
    afterTransition(); // A has gone; B's turn comes 0.02 s later
    ASSERT_EQ(plv()->currentView(), nullptr);
    ASSERT_EQ(plv()->pendingView(), b.data());

    // Nothing is up now, so C is presented at once and does not take the slot. B has to leave it,
    // or its turn would come 0.02 s later and push C away again.
    plv()->showViewController(c);
    EXPECT_EQ(plv()->pendingView(), nullptr);
    ASSERT_EQ(dropped.count(), 1);
    EXPECT_EQ(dropped.at(0).at(0).value<QObject*>(), b.data());
    // Lets the moment pass at which B would have been shown, then finishes C's own presentation.
    settle(PLV::kPendingViewDelay + 0.001);
    afterTransition();
    auto* shown = qobject_cast<ui::NavigationController*>(plv()->currentView());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->topViewController(), c.data()) << "the newer screen is not displaced by the older one";
    EXPECT_TRUE(b.isNull());
    log.removeAll("B.gone");
    EXPECT_EQ(log, (QStringList{"A.up", "A.hiding", "A.down", "A.gone", "C.up"}));
}

// While the app's own screens move, a screen waits for them; a newer one takes its place and the
// older is dropped, as in any other wait.
TEST_F(Helper, WhileTheAppsScreensMoveANewerScreenDropsTheWaitingOne)
{
    auto* settingsScreen = new ui::ViewController;
    // Presented by the app and not through the helper, so the helper has no current screen of its
    // own. It still has to wait, as the controller it would present from is in the middle of a
    // transition.
    home->presentViewController(settingsScreen, true); // still sliding in
    QPointer<Screen> b = new Screen("B", &log);
    QPointer<Screen> c = new Screen("C", &log);
    QSignalSpy dropped(plv(), &PLV::screenDropped);
    plv()->showViewController(b);
    EXPECT_EQ(plv()->pendingView(), b.data());
    plv()->showViewController(c);
    ASSERT_EQ(dropped.count(), 1);
    EXPECT_EQ(dropped.at(0).at(0).value<QObject*>(), b.data());
    afterTransition();
    // The first transition brings the settings screen up, and the second does the same for C,
    // which goes on top of it.
    afterTransition();
    EXPECT_EQ(settingsScreen->presentedViewController(), plv()->currentView());
    auto* shown = qobject_cast<ui::NavigationController*>(plv()->currentView());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->topViewController(), c.data());
    EXPECT_TRUE(b.isNull());
    log.removeAll("B.gone");
    EXPECT_EQ(log, QStringList{"C.up"});
}

// The screen that is up and made to go by a newer one is announced once; one that closes itself,
// or one asked for while the current one already goes, is not.
TEST_F(Helper, AScreenThatIsUpAndMadeToGoIsAnnouncedAsDisplaced)
{
    QSignalSpy displaced(plv(), &PLV::screenDisplaced);
    plv()->showViewController(new Screen("A", &log));
    afterTransition();
    // This is the wrapper around A, not A itself, and the signal carries the same object.
    QPointer<ui::ViewController> a = plv()->currentView();
    plv()->showViewController(new Screen("B", &log));
    // A is already on its way out because of B, so C only replaces B in the slot. The count stays
    // at one.
    plv()->showViewController(new Screen("C", &log));
    ASSERT_EQ(displaced.count(), 1);
    EXPECT_EQ(displaced.at(0).at(0).value<QObject*>(), a.data()) << "the screen as presented";
    afterTransition();
    settle(PLV::kPendingViewDelay + 0.001);
    afterTransition();
    // C starts to go by its own wish. D, asked for right after, finds it already leaving and does
    // not displace it.
    plv()->hideCurrentViewController(); // C closes itself
    plv()->showViewController(new Screen("D", &log));
    EXPECT_EQ(displaced.count(), 1);
}

TEST_F(Helper, ShowingWhileTheFirstStillSlidesInWaitsForItsTransition)
{
    plv()->showViewController(new Screen("A", &log));
    plv()->showViewController(new Screen("B", &log)); // A is not up yet
    // The first transition ends A's slide in, and only then can its dismissal begin, which takes
    // the second. The delay and B's own transition follow, so A logs a full appearance before it
    // hides.
    afterTransition();
    afterTransition();
    settle(PLV::kPendingViewDelay + 0.001);
    afterTransition();
    EXPECT_EQ(log, (QStringList{"A.up", "A.hiding", "A.down", "A.gone", "B.up"}));
}

TEST_F(Helper, TwoHidesAskForOneDismissal)
{
    plv()->showViewController(new Screen("A", &log));
    afterTransition();
    plv()->hideCurrentViewControllerAnimated(true);
    // The second call finds the dismissal already running and must not start another, which would
    // log "A.hiding" twice.
    plv()->hideCurrentViewControllerAnimated(true);
    afterTransition();
    EXPECT_EQ(log.count("A.hiding"), 1);
    EXPECT_FALSE(plv()->isDismissingView());
    EXPECT_EQ(plv()->currentView(), nullptr);
    plv()->hideCurrentViewControllerAnimated(true); // nothing up: nothing happens
    EXPECT_FALSE(plv()->isDismissingView());
}

TEST_F(Helper, OnlyTheScreenThatIsUpCountsAsDismissed)
{
    plv()->showViewController(new Screen("A", &log));
    afterTransition();
    Screen stranger("X", &log);
    // Anyone can call viewWasDismissed(), so the helper has to compare the controller with the one
    // it presented. Neither a foreign controller nor the root may clear the current screen.
    plv()->viewWasDismissed(&stranger);
    plv()->viewWasDismissed(home);
    EXPECT_NE(plv()->currentView(), nullptr);
    // Not even while the screen that is up happens to be out of sight.
    plv()->currentView()->view()->hide();
    plv()->viewWasDismissed(&stranger);
    EXPECT_NE(plv()->currentView(), nullptr);
    plv()->currentView()->view()->show();
    // The stranger lives on the stack, and with no log its destructor writes nothing when the test
    // ends.
    stranger.log = nullptr;

    // A controller pushed inside the screen hides the one below it; the screen is still up.
    auto* nav = qobject_cast<ui::NavigationController*>(plv()->currentView());
    ASSERT_NE(nav, nullptr);
    // The push makes A disappear, and A reports that to the helper as it does after a real
    // dismissal. The helper must not take it as one, since the navigation controller around A is
    // still presented.
    nav->pushViewController(new Screen("B", &log), false);
    EXPECT_TRUE(log.contains("A.down"));
    EXPECT_EQ(plv()->currentView(), nav);
    plv()->hideCurrentViewController();
    afterTransition();
    EXPECT_EQ(plv()->currentView(), nullptr);
}

TEST_F(Helper, NoPresentationRootRefusesTheScreenAndTheHelperIsNotStuck)
{
    // The root is looked for in a window at the normal level. Raising the only window leaves none,
    // so there is nothing to present from.
    win->setWindowLevel(ui::kWindowLevelAlert); // no window at the normal level
    QPointer<Screen> a = new Screen("A", &log);
    fnd::Error error;
    // A refusal returns false and fills the error. The helper still takes charge of the screen, so
    // the caller must not use it afterwards unless it keeps it itself.
    EXPECT_FALSE(plv()->showViewController(a, &error));
    EXPECT_EQ(error.domain, "plovik");
    EXPECT_EQ(error.code, 1);
    EXPECT_FALSE(error.localizedDescription.isEmpty());
    EXPECT_EQ(plv()->currentView(), nullptr);
    EXPECT_EQ(plv()->rootViewController(), nullptr);
    settle(0);
    EXPECT_TRUE(a.isNull()) << "a refused screen that nobody keeps is dropped";

    win->setWindowLevel(ui::kWindowLevelNormal);
    // A refused screen must leave no current or waiting entry behind, or this one would not be
    // shown at once.
    EXPECT_TRUE(plv()->showViewController(new Screen("B", &log)));
    EXPECT_EQ(plv()->rootViewController(), home);
}

TEST_F(Helper, RootIsFoundInTheFirstNormalWindowWhenTheKeyWindowIsNot)
{
    // The overlay becomes the key window but sits at the status bar level, so the search passes
    // over it and over the controller inside it.
    auto* overlay = new ui::Window(ui::Screen::bounds());
    overlay->setWindowLevel(ui::kWindowLevelStatusBar);
    auto* other = new ui::ViewController;
    overlay->addSubview(other->view());
    overlay->makeKeyAndVisible();
    ASSERT_TRUE(plv()->showViewController(new Screen("A", &log)));
    EXPECT_EQ(plv()->rootViewController(), home);
    afterTransition();
    // The screen goes without a transition before the overlay is taken down. The fixture's window
    // then becomes the key window again.
    plv()->hideCurrentViewControllerAnimated(false);
    delete other;
    delete overlay;
    win->makeKeyWindow();
}

TEST_F(Helper, ScreensGoOnTopOfTheRootsModalChain)
{
    auto* settings = new ui::ViewController;
    // Without animation the settings screen is up at once, so the helper need not wait and can
    // present from it directly.
    home->presentViewController(settings, false);
    plv()->showViewController(new Screen("A", &log));
    EXPECT_EQ(plv()->getTopViewController(), plv()->currentView());
    EXPECT_EQ(settings->presentedViewController(), plv()->currentView());
}

TEST_F(Helper, FavouritesPerType)
{
    // These defaults are shared by the process and may hold lists from earlier runs. The keys are
    // cleared first so that the built-in lists show.
    fnd::Defaults& d = fnd::Defaults::standard();
    for (int t = 0; t <= 5; ++t)
        d.remove(QStringLiteral("PLV_FAVS_%1").arg(t));
    d.remove("PLVExcluded");

    EXPECT_EQ(PLV::favoriteSharersForType(1), (QStringList{"PLVTwitter", "PLVFacebook", "PLVReadItLater"}));
    EXPECT_EQ(PLV::favoriteSharersForType(4), QStringList{"PLVMail"});
    EXPECT_EQ(d.value("PLV_FAVS_1").toStringList(), (QStringList{"PLVTwitter", "PLVFacebook", "PLVReadItLater"}))
        << "the built-in list is stored";
    // Types without a built-in list give an empty result, and for type 0 the test also checks that
    // nothing is stored.
    EXPECT_TRUE(PLV::favoriteSharersForType(0).isEmpty());
    EXPECT_FALSE(d.contains("PLV_FAVS_0"));
    EXPECT_TRUE(PLV::favoriteSharersForType(5).isEmpty());

    // The exclusion is applied before the list is stored, so PLVMail stays out of the favourites
    // for type 3 even after the exclusion is removed below.
    d.setValue("PLVExcluded", QStringList{"PLVMail"});
    EXPECT_EQ(PLV::favoriteSharersForType(3), (QStringList{"PLVFacebook", "PLVCopy"}));
    EXPECT_EQ(d.value("PLV_FAVS_3").toStringList(), (QStringList{"PLVFacebook", "PLVCopy"}));
    d.remove("PLVExcluded");

    // A pushed service goes to the front. Facebook, Copy becomes Flickr, Facebook, Copy, and
    // pushing Copy gives Copy, Flickr, Facebook: it moves instead of appearing twice.
    PLV::pushOnFavorites("PLVFlickr", 3);
    PLV::pushOnFavorites("PLVCopy", 3);
    EXPECT_EQ(PLV::favoriteSharersForType(3), (QStringList{"PLVCopy", "PLVFlickr", "PLVFacebook"}));
}

TEST(PLVEncode, Cases)
{
    struct Case { QString in; QString out; };
    // An "&amp;" is turned back into "&" before encoding, so both spellings give "%26". The
    // characters / ? : @ are left alone, while + and = are escaped. Letters beyond ASCII are
    // escaped byte by byte in UTF-8, so é gives %C3%A9.
    const Case cases[] = {
        {QString(), ""},
        {"plain", "plain"},
        {"a b", "a%20b"},
        {"fish&chips", "fish%26chips"},
        {"fish&amp;chips", "fish%26chips"},
        {"p+ss=word", "p%2Bss%3Dword"},
        {"100%", "100%25"},
        {"a/b?c:d@e", "a/b?c:d@e"},
        {"#tag", "%23tag"},
        {QString::fromUtf8("\xC3\xA9t\xC3\xA9"), "%C3%A9t%C3%A9"},
        {QString::fromUtf8("\xE5\x85\xA8\xE6\x99\xAF"), "%E5%85%A8%E6%99%AF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PLVEncode(c.in), c.out) << c.in.toStdString();
}

TEST(PLVEncodeURL, EscapesEveryReservedCharacter)
{
    EXPECT_EQ(PLVEncodeURL(QUrl()), "");
    // The whole address becomes one value, so even its slashes are escaped. The space is encoded
    // twice: the URL holds it as %20, and the percent sign of that becomes %25, giving %2520.
    EXPECT_EQ(PLVEncodeURL(QUrl("http://example.com/a b?x=1&y=2#f")),
              "http%3A%2F%2Fexample.com%2Fa%2520b%3Fx%3D1%26y%3D2%23f");
}

TEST(PLVError, FormatsItsTextInTheFrameworkDomain)
{
    // The arguments fill the placeholders in order, %@ with the text and %d with the number.
    // Domain and code are the same as for a refused screen.
    const fnd::Error e = PLV::error("You must be online in order to share with %@ (%d)", {"Flickr", 3});
    EXPECT_EQ(e.domain, "plovik");
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(e.localizedDescription, "You must be online in order to share with Flickr (3)");
    EXPECT_EQ(PLVFormat("100%% of %@", {"it"}), "100% of it");
}

TEST(PLVTexts, StringTableOfTheFrameworkBundle)
{
    EXPECT_EQ(PLVLocalizedString("Saving to %@", {"Kaixin"}), "Saving to Kaixin");
    EXPECT_EQ(PLVLocalizedString("NetEase Weibo"), "NetEase Weibo");
    // A key that is not in the table comes back as it is, so a text without a translation still
    // reads well.
    EXPECT_EQ(PLVLocalizedString("No such key here"), "No such key here");
}

TEST(PLVStyles, NamesMapToThePlatformValues)
{
    EXPECT_EQ(PLV::barStyleForName("UIBarStyleBlack"), 1);
    EXPECT_EQ(PLV::barStyleForName("UIBarStyleBlackOpaque"), 1);
    EXPECT_EQ(PLV::barStyleForName("UIBarStyleBlackTranslucent"), 2);
    EXPECT_EQ(PLV::barStyleForName("UIBarStyleDefault"), 0);
    EXPECT_EQ(PLV::modalPresentationStyleForName("UIModalPresentationFullScreen"), 0);
    EXPECT_EQ(PLV::modalPresentationStyleForName("UIModalPresentationPageSheet"), 1);
    EXPECT_EQ(PLV::modalPresentationStyleForName("UIModalPresentationFormSheet"), 2);
    // A name that is not known falls back to a fixed value, and the fallbacks differ: 3 for the
    // presentation style, 0 for the transition style.
    EXPECT_EQ(PLV::modalPresentationStyleForName("anything"), 3);
    EXPECT_EQ(PLV::modalTransitionStyleForName("UIModalTransitionStyleFlipHorizontal"), 1);
    EXPECT_EQ(PLV::modalTransitionStyleForName("UIModalTransitionStyleCrossDissolve"), 2);
    EXPECT_EQ(PLV::modalTransitionStyleForName("UIModalTransitionStylePartialCurl"), 3);
    EXPECT_EQ(PLV::modalTransitionStyleForName("anything"), 0);
    EXPECT_EQ(PLV::barStyle(), 0);
    EXPECT_EQ(PLV::modalPresentationStyle(), 2);
    EXPECT_EQ(PLV::modalTransitionStyle(), 0);
}

TEST(PLVConnected, OnlyNotReachableCountsAsOffline)
{
    fnd::Reachability::setOverride(fnd::Reachability::Status::NotReachable);
    EXPECT_FALSE(PLV::connected());
    // An unknown state counts as online, so sharing is held back only when the network is known to
    // be out of reach.
    fnd::Reachability::setOverride(fnd::Reachability::Status::Unknown);
    EXPECT_TRUE(PLV::connected());
    fnd::Reachability::setOverride(fnd::Reachability::Status::Reachable);
    EXPECT_TRUE(PLV::connected());
    // This test has no fixture to clean up after it, so it lifts the override itself.
    fnd::Reachability::setOverride(std::nullopt);
}

TEST(PLVCredentials, StoreReplaceReadRemove)
{
    // Gives the test an empty keychain of its own. Without it the first read could find a value
    // stored by another test.
    sec::Keychain::setStore(sec::makeMemoryStore());
    EXPECT_TRUE(PLV::getAuthValueForKey("token", "PLVFlickr").isNull());
    EXPECT_TRUE(PLV::setAuthValue("one", "token", "PLVFlickr"));
    EXPECT_TRUE(PLV::setAuthValue("two", "token", "PLVFlickr"));
    EXPECT_EQ(PLV::getAuthValueForKey("token", "PLVFlickr"), "two");
    // The keychain entry is filed under the service name "PLV_AUTH_" plus the sharer's name, with
    // the key as the account. Changing that prefix would hide credentials that are already stored.
    EXPECT_EQ(sec::Keychain::password("PLV_AUTH_PLVFlickr", "token").value_or(""), "two");
    // Each of the three arguments is left null in turn, and each is refused without touching the
    // stored value.
    EXPECT_FALSE(PLV::setAuthValue(QString(), "token", "PLVFlickr"));
    EXPECT_FALSE(PLV::setAuthValue("x", QString(), "PLVFlickr"));
    EXPECT_FALSE(PLV::setAuthValue("x", "token", QString()));
    EXPECT_EQ(PLV::getAuthValueForKey("token", "PLVFlickr"), "two") << "a null value leaves the stored one";
    EXPECT_TRUE(PLV::removeAuthValueForKey("token", "PLVFlickr"));
    EXPECT_TRUE(PLV::getAuthValueForKey("token", "PLVFlickr").isNull());
}

TEST(PLVServices, SharersPlistListsTheTenServices)
{
    const QStringList services = PLV::sharersDictionary().value("services").toStringList();
    // The comparison covers the order as well as the names, so moving an entry in the list also
    // fails the test.
    EXPECT_EQ(services, (QStringList{"PLVFacebook", "PLVTwitter", "PLVTumblr", "PLVFlickr", "PLVQZone", "PLVKaixin",
                                     "PLVRenren", "PLVSinaWeibo", "PLVQQ", "PLV163"}));
}

TEST_F(Helper, AScreenAskedForWhileTheAppsOwnScreensMoveWaitsForThem)
{
    auto* settings = new ui::ViewController;
    home->presentViewController(settings, true); // still sliding in
    QPointer<Screen> a = new Screen("A", &log);
    // True means that the screen was accepted, not that it is already up: here it still has to
    // wait for the settings screen.
    EXPECT_TRUE(plv()->showViewController(a));
    afterTransition();
    afterTransition();
    ASSERT_FALSE(a.isNull());
    EXPECT_TRUE(log.contains("A.up"));
    EXPECT_EQ(settings->presentedViewController(), plv()->currentView());
}

TEST_F(Helper, AScreenDeletedByItsOwnerWhileGoingLetsTheWaitingOneFollow)
{
    auto kept = std::make_unique<ui::NavigationController>(new Screen("A", &log));
    // The test owns this controller, so it is not to be deleted when its dismissal ends. Otherwise
    // the unique_ptr would be left with a dead object.
    kept->setKeptAfterDismissal(true);
    plv()->showViewController(kept.get());
    afterTransition();
    plv()->showViewController(new Screen("B", &log)); // waits while A goes
    // The controller and the screen inside it are deleted before the dismissal has ended. The
    // helper must notice the deletion, or B would wait for good and isDismissingView() would stay
    // true.
    kept.reset();                                      // its owner drops it on the way
    afterTransition();
    settle(PLV::kPendingViewDelay + 0.001);
    afterTransition();
    EXPECT_TRUE(log.contains("A.gone"));
    EXPECT_TRUE(log.contains("B.up"));
    EXPECT_FALSE(plv()->isDismissingView());
}
