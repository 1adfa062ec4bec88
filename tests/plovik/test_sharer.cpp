// The sharer base class: the share road from the authorisation check to exactly one outcome
// report, the login road, the default feedback, switches and the user record.
#include "PLVFormController.h"
#include "PLVFormFieldCell.h"
#include "PlovikFixture.h"
#include "RefusingKeychain.h"
#include "SharerRecorder.h"
#include "TestSharers.h"
#include "foundation/Defaults.h"
#include "foundation/PropertyList.h"

#include <QDirIterator>
#include <QLineEdit>
#include <QSet>
#include <QTest>

namespace {

// Fixture for the sharer tests: a recorder that notes each delegate call as text, and one test
// service reporting to it. The service starts without a login; tests that need one call logIn
// first. Most tests then start a share or login, let time pass with settle or afterTransition, and
// compare the recorder's list of calls. The recorder is declared before the sharer, which holds a
// pointer to it.
struct Sharers : PlovikScreens {
    Recorder recorder;
    std::unique_ptr<PLVTestService> sharer;

    void SetUp() override
    {
        PlovikScreens::SetUp();
        sharer = std::make_unique<PLVTestService>();
        sharer->setShareDelegate(&recorder);
        // The follow switch lives in the process-wide defaults under the class name, so a value
        // left by an earlier test would otherwise be seen here.
        fnd::Defaults::standard().remove("PLVTestService_isFollow");
    }
    void TearDown() override
    {
        // The sharer goes before the base fixture's own teardown, while the rest of the fixture is
        // still in place, rather than later with the members.
        sharer.reset();
        PlovikScreens::TearDown();
    }
    // Credentials and a user record, so the test service is authorised.
    void logIn()
    {
        PLV::setAuthValue("alice", "username", "PLVTestService");
        PLV::setAuthValue("s3cret+=", "password", "PLVTestService");
        sharer->setUser(PLVUser("42", "Alice"));
        sharer->userInfoSave();
        // Drops the record from memory after it was written to disk, so a later authorisation
        // check has to find it in the file, as it would after a restart.
        sharer->setUser(std::nullopt);
    }
    // Gives null when nothing is on screen, when the screen is not a navigation controller, or
    // when its top controller is not a form. qobject_cast accepts null, so the missing-screen case
    // needs no check of its own.
    PLVFormController* shownForm()
    {
        auto* nav = qobject_cast<ui::NavigationController*>(PLV::currentHelper()->currentView());
        return nav ? qobject_cast<PLVFormController*>(nav->topViewController()) : nullptr;
    }
    static PLVFormFieldCell* cell(PLVFormController* f, int row)
    {
        return qobject_cast<PLVFormFieldCell*>(f->tableView()->cellForRowAtIndexPath({0, row}));
    }
    static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2)); }
    // The progress overlay's line of text, or "(none)" without an overlay.
    static QString overlayText()
    {
        // existingIndicator never makes an overlay, so looking at the text does not disturb the
        // tests that expect none.
        PLVActivityIndicator* o = PLVActivityIndicator::existingIndicator();
        return o && o->subMessageLabel() ? o->subMessageLabel()->text() : QStringLiteral("(none)");
    }
};

} // namespace

TEST_F(Sharers, ClassDescriptionsInheritAndAreFoundByName)
{
    const PLVSharerClass& base = PLVSharer::staticSharerClass();
    EXPECT_TRUE(base.sharerTitle().isNull());
    EXPECT_EQ(base.sharerId(), "PLVSharer");
    EXPECT_TRUE(base.skipWithAuthorizingFailed);
    ASSERT_EQ(base.authorizationFormFields.size(), 2);
    EXPECT_EQ(base.authorizationFormFields[0], PLVFormFieldSettings::label("Username", "username", PLVFieldText));
    EXPECT_EQ(base.authorizationFormFields[1], PLVFormFieldSettings::label("Password", "password", PLVFieldPassword));

    // add registers the class and returns its one description. The lookup by name and the made
    // object's sharerClass() must both lead to this same address, which is why pointers are
    // compared below, not contents.
    const PLVSharerClass& login = PLVSharerRegistry::add<PLVLoginFirst>();
    EXPECT_EQ(login.sharerId(), "PLVLoginFirst") << "each class is its own identifier";
    EXPECT_EQ(login.superclassName, "PLVTestService");
    EXPECT_TRUE(login.canShareURL) << "inherited from its base class";
    EXPECT_FALSE(login.skipWithAuthorizingFailed);
    EXPECT_EQ(PLVSharerRegistry::classNamed("PLVLoginFirst"), &login);
    // sharer() hands over a new object that the caller must delete. It comes back as the base
    // type, and the cast on the next line shows that the registered subclass was built.
    std::unique_ptr<PLVSharer> made(login.sharer());
    EXPECT_NE(qobject_cast<PLVLoginFirst*>(made.get()), nullptr);
    EXPECT_EQ(&made->sharerClass(), &login);
    EXPECT_EQ(PLVSharerRegistry::classNamed("PLVNothing"), nullptr);
}

TEST_F(Sharers, CanShareTypeFollowsTheFourFlags)
{
    const PLVSharerClass& c = PLVTestService::staticSharerClass();
    // The test service can share types 1 to 3. Type 0 is what an empty item carries, so it must be
    // refused like any other type without a set flag.
    const std::pair<int, bool> cases[] = {{-1, false}, {0, false}, {1, true}, {2, true}, {3, true}, {4, false}, {5, false}};
    for (auto [type, expected] : cases)
        EXPECT_EQ(c.canShareType(type), expected) << type;
}

TEST_F(Sharers, TumblrCredentialsLiveUnderItsOwnServiceName)
{
    PLVSharerRegistry::add<PLVTumblr>();
    PLVTumblr tumblr;
    EXPECT_EQ(tumblr.sharerId(), "PLVTumblr");
    EXPECT_EQ(PLV::authServiceName(tumblr.sharerId()), "PLV_AUTH_PLVTumblr");
    PLV::setAuthValue("me@example.com", "email", tumblr.sharerId());
    EXPECT_EQ(sec::Keychain::password("PLV_AUTH_PLVTumblr", "email").value_or(""), "me@example.com");
    EXPECT_EQ(tumblr.getAuthValueForKey("email"), "me@example.com");
    // Each login row needs a stored value: the email alone is not enough. Once the password is
    // there this class counts as authorised without a saved user record, unlike PLVTestService,
    // which also needs the record.
    EXPECT_FALSE(tumblr.isAuthorized()) << "the password is still missing";
    PLV::setAuthValue("pw", "password", tumblr.sharerId());
    EXPECT_TRUE(tumblr.isAuthorized());
    tumblr.setShareDelegate(&recorder);
    tumblr.logout();
    EXPECT_FALSE(sec::Keychain::password("PLV_AUTH_PLVTumblr", "email").has_value());
    EXPECT_FALSE(tumblr.isAuthorized());
    EXPECT_EQ(recorder.calls, QStringList{"logout"});
}

TEST_F(Sharers, AClassWithoutLoginRowsIsNeverAuthorised)
{
    PLVNoRows s;
    // With no rows, a plain "no row is missing its value" check would be true at once. The empty
    // list has to be treated as not authorised.
    EXPECT_FALSE(s.isAuthorized());
}

TEST_F(Sharers, ShareWithoutALoginFailsOnceAndShowsNothing)
{
    sharer->setItem(PLVItem::text("hello"));
    sharer->share();
    // This class skips the login when it is not authorised, so share() ends at the check: no
    // "started" comes first, no form opens, and the failure does not ask for a new login
    // (relogin=0). PLVLoginFirst takes the other road.
    EXPECT_EQ(recorder.calls,
              QStringList{"failed:Could not authenticate you. Please relogin.:relogin=0:stop=0"});
    EXPECT_EQ(sharer->sends, 0);
    EXPECT_EQ(PLV::currentHelper()->currentView(), nullptr);
    EXPECT_EQ(sharer->lastError().domain, "plovik");
}

TEST_F(Sharers, TextItemGoesStraightToSendingAndFinishesOnce)
{
    logIn();
    sharer->setItem(PLVItem::text("hello"));
    sharer->share();
    EXPECT_EQ(PLV::currentHelper()->currentView(), nullptr) << "no form for a text";
    // "started" is reported before share() returns, while the outcome comes only after the send
    // time. Nothing may be reported as finished at this point.
    EXPECT_EQ(recorder.calls, QStringList{"started"});
    settle(PLVTestService::kSendTime);
    EXPECT_EQ(recorder.calls, (QStringList{"started", "finished"}));
    // The long extra wait gives a second outcome time to appear. outcomes() leaves "started" out,
    // so a repeated report would show as a second entry.
    settle(5);
    EXPECT_EQ(recorder.outcomes(), QStringList{"finished"});
}

TEST_F(Sharers, EachScriptedOutcomeIsReportedExactlyOnce)
{
    logIn();
    const std::pair<Outcome, QString> cases[] = {
        {Outcome::Finish, "finished"},
        {Outcome::Fail, "failed:The service said no:relogin=0:stop=0"},
        {Outcome::Cancel, "cancelled"},
    };
    for (const auto& [outcome, expected] : cases) {
        recorder.calls.clear();
        // Each case uses a fresh service but needs no new login: credentials and the user record
        // are stored under the class name, not in the object.
        PLVTestService s;
        s.setShareDelegate(&recorder);
        s.outcome = outcome;
        s.setItem(PLVItem::text("hello"));
        s.share();
        settle(5);
        EXPECT_EQ(recorder.outcomes(), QStringList{expected});
    }
}

TEST_F(Sharers, OfflineShareFailsWithStopAndSendsNothing)
{
    logIn();
    fnd::Reachability::setOverride(fnd::Reachability::Status::NotReachable);
    sharer->setItem(PLVItem::text("hello"));
    sharer->share();
    settle(5);
    // The exact list shows that the network check comes before the started report. stop=1 sets
    // this failure apart from a refusal by the service, which carries stop=0.
    EXPECT_EQ(recorder.calls, QStringList{"failed:You must be online in order to share with Test:relogin=0:stop=1"});
    EXPECT_EQ(sharer->sends, 0);
}

TEST_F(Sharers, UrlItemShowsTheShareFormAndSendsTheTypedTitleAfterItCloses)
{
    logIn();
    sharer->setItem(PLVItem::URL(QUrl("http://example.com/pano"), "A title"));
    sharer->share();
    PLVFormController* form = shownForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(PLV::currentHelper()->currentView(), sharer.get()) << "the sharer itself is the screen";
    EXPECT_EQ(form->rightButtonTitle(), "Send to Test");
    EXPECT_TRUE(form->title().isEmpty());
    EXPECT_EQ(form->rowsOfSection(0), (QList<PLVFormFieldSettings>{PLVFormFieldSettings::label("Title", "title", PLVFieldText, "A title")}));
    EXPECT_EQ(form->tableViewTitleForFooterInSection(form->tableView(), 0), "http://example.com/pano");
    // The rows are looked at only after the transition has run, and the cell is checked for null
    // before its text field is used.
    afterTransition();
    PLVFormFieldCell* row = cell(form, 0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->getValue(), "A title");
    row->textField()->lineEdit()->clear();
    QTest::keyClicks(row->textField()->lineEdit(), "Hills at dusk");
    EXPECT_TRUE(recorder.calls.isEmpty());

    // The click does two things before it returns: it copies the typed text into the item's title
    // and reports "started". The form is still closing at that moment; the view becomes null only
    // after the transition.
    click(form->rightButton());
    EXPECT_EQ(sharer->item().title(), "Hills at dusk");
    EXPECT_EQ(recorder.calls, QStringList{"started"});
    afterTransition();
    EXPECT_EQ(PLV::currentHelper()->currentView(), nullptr);
    settle(PLVTestService::kSendTime);
    EXPECT_EQ(recorder.calls, (QStringList{"started", "finished"})) << "the sharer outlives its screen";
}

TEST_F(Sharers, CancellingTheShareFormEndsTheShareCancelled)
{
    logIn();
    sharer->setItem(PLVItem::URL(QUrl("http://example.com/pano")));
    sharer->share();
    afterTransition();
    PLVFormController* form = shownForm();
    ASSERT_NE(form, nullptr);
    click(form->leftButton());
    afterTransition();
    settle(5);
    // No "started" appears, because a share with a form starts only when the form is sent.
    // Cancelling therefore gives a single report.
    EXPECT_EQ(recorder.calls, QStringList{"cancelled"});
    EXPECT_EQ(sharer->sends, 0);
    EXPECT_EQ(PLV::currentHelper()->currentView(), nullptr);
}

TEST_F(Sharers, AShareFormReplacedWhileWaitingEndsCancelled)
{
    logIn();
    PLV::currentHelper()->showViewController(new ui::ViewController);
    afterTransition();
    sharer->setItem(PLVItem::URL(QUrl("http://example.com/pano")));
    sharer->share(); // waits for the first screen to go
    // The share form never reached the screen: it was still waiting when this controller took its
    // place. The share must end all the same, or its delegate would wait for an outcome forever.
    PLV::currentHelper()->showViewController(new ui::ViewController);
    settle(5);
    EXPECT_EQ(recorder.outcomes(), QStringList{"cancelled"});
}

// A share form or a login form that is up and that another framework screen takes the place of
// ends in its cancel report, once, and nothing is sent or stored.
TEST_F(Sharers, AFormThatIsUpAndDisplacedEndsInItsCancelReport)
{
    struct Case {
        const char* what;
        std::function<PLVSharer*()> start;
        QStringList reports;
    };
    PLVLoginFirst loginFirst;
    loginFirst.setShareDelegate(&recorder);
    // The first case logs in PLVTestService only. PLVLoginFirst keeps its credentials under its
    // own name, so it is still logged out in the second case and authorize() does open its form.
    const Case cases[] = {
        {"share form",
         [&] {
             logIn();
             sharer->setItem(PLVItem::URL(QUrl("http://example.com/pano")));
             sharer->share();
             return sharer.get();
         },
         {"cancelled"}},
        {"login form",
         [&] {
             loginFirst.authorize();
             return &loginFirst;
         },
         {"authStarted", "authCancelled"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorder.calls.clear();
        PLVSharer* s = c.start();
        afterTransition();
        PLVFormController* form = shownForm();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->delegate(), s);
        PLV::currentHelper()->showViewController(new ui::ViewController);
        // The cancel report arrives inside the call that displaces the form, before any transition
        // has run.
        EXPECT_EQ(recorder.calls, c.reports);
        afterTransition();
        // Waits just past the delay after which a waiting screen gets its turn, so the new
        // controller is really shown. The old form's removal must not lead to a second cancel
        // report.
        settle(PLV::kPendingViewDelay + 0.001);
        afterTransition();
        EXPECT_EQ(recorder.calls, c.reports) << "one report";
        EXPECT_EQ(sharer->sends, 0);
        EXPECT_TRUE(PLV::getAuthValueForKey("username", "PLVLoginFirst").isNull());
        // Clears the screen for the next case. If the controller stayed up, the next form would
        // have to wait and would not be found by shownForm().
        PLV::currentHelper()->hideCurrentViewController();
        afterTransition();
    }
}

TEST_F(Sharers, NoPresentationRootEndsTheShareWithAFailure)
{
    logIn();
    // Raising the only window to alert level leaves no window the form could be presented on. The
    // share must then fail with its own text at once, not hang or count as cancelled by the user.
    // The level is put back at the end for the teardown.
    win->setWindowLevel(ui::kWindowLevelAlert);
    sharer->setItem(PLVItem::URL(QUrl("http://example.com/pano")));
    sharer->share();
    EXPECT_EQ(recorder.outcomes(), QStringList{"failed:There is no screen to show Test on:relogin=0:stop=0"});
    EXPECT_EQ(PLV::currentHelper()->currentView(), nullptr);
    win->setWindowLevel(ui::kWindowLevelNormal);
}

TEST_F(Sharers, ImageItemWhoseFileCannotBeReadFailsValidation)
{
    logIn();
    sharer->setItem(PLVItem::imagePath(homeDir->path() + "/missing.jpg", "t"));
    EXPECT_FALSE(sharer->validateItem());
    EXPECT_EQ(sharer->lastError().localizedDescription, "Failed to find the image you want to share");
    sharer->share();
    settle(5);
    // Validation runs before the started report, so an unreadable file gives the failure alone and
    // nothing is sent.
    EXPECT_EQ(recorder.calls, QStringList{"failed:Failed to find the image you want to share:relogin=0:stop=0"});

    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    const QString path = homeDir->path() + "/pano.png";
    ASSERT_TRUE(img.save(path));
    sharer->setItem(PLVItem::imagePath(path, "t"));
    // validateItem does more than answer yes or no: for an item with only a path it reads the file
    // and puts the image into the item. The 4 by 4 size below can come only from that file.
    EXPECT_TRUE(sharer->validateItem());
    EXPECT_EQ(sharer->item().image().size(), QSizeF(4, 4)) << "the image is loaded into the item";
}

TEST_F(Sharers, ValidateItemByShareType)
{
    // The type alone is not enough; the matching content must be there too. An empty URL fails
    // although its type is set, and so does a file with a name and MIME type but no bytes.
    const std::pair<PLVItem, bool> cases[] = {
        {PLVItem(), false},
        {PLVItem::URL(QUrl("http://x.org")), true},
        {PLVItem::URL(QUrl()), false},
        {PLVItem::text("t"), true},
        {PLVItem::file(QByteArray("d"), "f.txt", "text/plain", "t"), true},
        {PLVItem::file(QByteArray(), "f.txt", "text/plain", "t"), false},
    };
    for (const auto& [item, expected] : cases) {
        sharer->setItem(item);
        EXPECT_EQ(sharer->validateItem(), expected) << item.shareType();
    }
}

TEST_F(Sharers, WithoutADelegateTheSharerGivesItsOwnFeedback)
{
    logIn();
    sharer->setShareDelegate(nullptr);
    sharer->setItem(PLVItem::text("hello"));
    sharer->share();
    ASSERT_NE(PLVActivityIndicator::existingIndicator(), nullptr);
    EXPECT_EQ(overlayText(), "Saving to Test");
    settle(PLVTestService::kSendTime);
    EXPECT_EQ(overlayText(), "Saved!");
    settle(5);

    sharer->outcome = Outcome::Fail;
    // The same sharer and item are shared a second time, so a finished share must leave the sharer
    // ready for the next one.
    sharer->share();
    settle(PLVTestService::kSendTime);
    EXPECT_EQ(alertTexts(), QStringList{"Test Error | The service said no"});
}

TEST_F(Sharers, QuietSharersShowNoProgress)
{
    logIn();
    sharer->setShareDelegate(nullptr);
    sharer->setQuiet(true);
    sharer->setItem(PLVItem::text("hello"));
    sharer->share();
    settle(PLVTestService::kSendTime);
    // This is the moment at which a sharer that is not quiet shows "Saved!", so a missing overlay
    // here covers the closing message as well as the progress one.
    EXPECT_EQ(PLVActivityIndicator::existingIndicator(), nullptr);
}

TEST_F(Sharers, ADelegateThatAnswersSomeCallbacksGetsThoseAndTheRestFallBack)
{
    logIn();
    // The recorder now takes only the started callback. The fallback is decided for each callback
    // by itself, so having a delegate does not silence the default feedback for those it leaves
    // unanswered.
    recorder.answers = {"started"};
    sharer->setItem(PLVItem::text("hello"));
    sharer->share();
    EXPECT_EQ(recorder.calls, QStringList{"started"});
    EXPECT_EQ(PLVActivityIndicator::existingIndicator(), nullptr) << "the delegate took the started report";
    settle(PLVTestService::kSendTime);
    ASSERT_NE(PLVActivityIndicator::existingIndicator(), nullptr);
    EXPECT_EQ(overlayText(), "Saved!");
}

TEST_F(Sharers, ReloginFailureReachesTheDelegateAndTheDefaultAlertIsFollowedByTheLogin)
{
    logIn();
    sharer->outcome = Outcome::Relogin;
    sharer->setItem(PLVItem::text("hello"));
    sharer->share();
    settle(PLVTestService::kSendTime);
    EXPECT_EQ(recorder.outcomes(), QStringList{"failed:Could not authenticate you. Please relogin.:relogin=1:stop=0"});
    // With a delegate that takes the failure, the sharer only reports that a new login is needed
    // (relogin=1) and opens nothing. Without one, the second half shows that it gives the alert
    // and opens the login form itself.
    EXPECT_EQ(PLV::currentHelper()->currentView(), nullptr);

    sharer->setShareDelegate(nullptr);
    sharer->share();
    settle(PLVTestService::kSendTime);
    EXPECT_EQ(alertTexts(), QStringList{"Test Error | Could not authenticate you. Please relogin."});
    ASSERT_NE(shownForm(), nullptr);
    EXPECT_EQ(shownForm()->title(), "Login");
}

TEST_F(Sharers, FailureWithoutALastErrorShowsTheGeneralText)
{
    // The callback is called directly on a sharer that has recorded no error, and the error passed
    // in is empty. Both sources of a text are missing, which leads to the general one.
    sharer->sharerFailedWithError(sharer.get(), fnd::Error(), false, false);
    EXPECT_EQ(alertTexts(), QStringList{"Test Error | There was an error while sharing"});
    // The first alert has to go before the second callback, because alertTexts() lists all visible
    // alerts and the next comparison expects just one.
    for (ui::AlertView* a : ui::AlertView::visibleAlerts())
        a->dismissWithClickedButtonIndex(0, false);
    sharer->sharerAuthorizDidFailedWithError(sharer.get(), fnd::Error());
    EXPECT_EQ(alertTexts(), QStringList{"Error | There was an error while authorizing"});
}

TEST_F(Sharers, LoginOfflineIsAnAlertOnly)
{
    fnd::Reachability::setOverride(fnd::Reachability::Status::NotReachable);
    sharer->authorize();
    EXPECT_EQ(alertTexts(), QStringList{"Offline | You must be online to login to Test"});
    // Unlike an offline share, an offline login is not reported to the delegate, even though one
    // is set here. The alert is the only sign.
    EXPECT_TRUE(recorder.calls.isEmpty());
    EXPECT_EQ(PLV::currentHelper()->currentView(), nullptr);
}

TEST_F(Sharers, AuthorizeWhenLoggedInDoesNothing)
{
    logIn();
    sharer->authorize();
    // An authorised sharer returns before the login begins, so not even "authStarted" is reported.
    EXPECT_TRUE(recorder.calls.isEmpty());
    EXPECT_EQ(PLV::currentHelper()->currentView(), nullptr);
}

TEST_F(Sharers, LoginFormStoresTheTypedValuesOnlyInTheKeychain)
{
    PLVLoginFirst s;
    s.setShareDelegate(&recorder);
    s.authorize();
    PLVFormController* form = shownForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(recorder.calls, QStringList{"authStarted"});
    afterTransition();
    ASSERT_NE(ui::TextField::firstResponder(), nullptr) << "the login form selects its first row";
    QTest::keyClicks(ui::TextField::firstResponder()->lineEdit(), "bob");
    // The space, plus and equals signs are there because URL or form encoding would change them.
    // The stored password is compared with the typed text character by character below.
    QTest::keyClicks(cell(form, 1)->textField()->lineEdit(), "pa ss+wo=rd");
    // Return in the last row submits the form without the button, and this one key press must lead
    // to exactly one validation.
    QTest::keyClick(cell(form, 1)->textField()->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(s.validations, 1);
    EXPECT_EQ(recorder.calls, (QStringList{"authStarted", "authFinished"}));
    EXPECT_EQ(PLV::getAuthValueForKey("username", "PLVLoginFirst"), "bob");
    EXPECT_EQ(PLV::getAuthValueForKey("password", "PLVLoginFirst"), "pa ss+wo=rd");
    afterTransition();
    EXPECT_EQ(PLV::currentHelper()->currentView(), nullptr);

    // Nothing of the credential reaches a file of the app's data or config folders.
    fnd::Defaults::standard().synchronize();
    for (const QString& root : {homeDir->path(), testsupport::tempDir()}) {
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_FALSE(f.readAll().contains("pa ss+wo=rd")) << f.fileName().toStdString();
        }
    }
}

TEST_F(Sharers, LoginFormCancelEndsTheLoginCancelled)
{
    PLVLoginFirst s;
    s.setShareDelegate(&recorder);
    s.authorize();
    afterTransition();
    click(shownForm()->leftButton());
    afterTransition();
    EXPECT_EQ(recorder.calls, (QStringList{"authStarted", "authCancelled"}));
    // Cancel skips the form's validation altogether, so nothing typed is checked.
    EXPECT_EQ(s.validations, 0);
}

namespace {
// A keychain that refuses every call. The error pointer is optional and may be null, hence the
// checks. remove also fails, so the login's clean-up cannot count on it to succeed.
struct RefusingStore : sec::KeychainStore {
    std::optional<QString> read(const QString&, const QString&, fnd::Error* e) override
    {
        if (e) *e = fnd::Error("Keychain", 2, "no Secret Service");
        return std::nullopt;
    }
    bool store(const QString&, const QString&, const QString&, fnd::Error* e) override
    {
        if (e) *e = fnd::Error("Keychain", 2, "no Secret Service");
        return false;
    }
    bool remove(const QString&, const QString&, fnd::Error*) override { return false; }
};

} // namespace

TEST_F(Sharers, ALoginTheKeychainCannotKeepIsReportedAsFailedAndLeavesNothingStored)
{
    // The cases differ in how far storing gets. In the first no row is accepted; in the second
    // only "password" is refused, so the user name is already stored and must be taken out again.
    struct Case {
        const char* what;
        std::function<std::unique_ptr<sec::KeychainStore>()> store;
        const char* reason;
    } cases[] = {
        {"no Secret Service", [] { return std::make_unique<RefusingStore>(); }, "no Secret Service"},
        {"the second row refused",
         [] { return std::make_unique<testsupport::RefusingKeychain>(QSet<QString>{"password"}); },
         "the keychain is locked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto owned = c.store();
        // The raw pointer is taken before the ownership moves to the keychain. It stays valid
        // until another store is set, which the next round does only after this round's checks.
        sec::KeychainStore* store = owned.get();
        sec::Keychain::setStore(std::move(owned));
        recorder.calls.clear();
        PLVLoginFirst s;
        s.setShareDelegate(&recorder);
        s.authorize();
        afterTransition();
        QTest::keyClicks(ui::TextField::firstResponder()->lineEdit(), "bob");
        QTest::keyClicks(cell(shownForm(), 1)->textField()->lineEdit(), "pw");
        shownForm()->validateForm();
        afterTransition();
        EXPECT_EQ(recorder.calls,
                  (QStringList{"authStarted", QStringLiteral("authFailed:The login to Test could not be kept: %1").arg(c.reason)}));
        // Reads straight from the store instead of through the sharer, so a half-kept login is
        // found even if the sharer already calls itself logged out.
        for (const char* row : {"username", "password"})
            EXPECT_EQ(store->read(PLV::authServiceName(s.sharerId()), row, nullptr), std::nullopt) << row;
        EXPECT_FALSE(s.isAuthorized());
    }
}

TEST_F(Sharers, ShareOfAClassThatDoesNotSkipAsksForTheLoginAndSharesOnceAfterIt)
{
    PLVLoginFirst s;
    s.setShareDelegate(&recorder);
    s.setItem(PLVItem::text("hello"));
    s.share();
    // The share is remembered as the pending action while the login form is up. Only the login has
    // been reported so far; the share itself has not started.
    EXPECT_EQ(s.pendingAction(), PLVPendingActionShare);
    EXPECT_EQ(recorder.calls, QStringList{"authStarted"});
    afterTransition();
    QTest::keyClicks(ui::TextField::firstResponder()->lineEdit(), "bob");
    QTest::keyClicks(cell(shownForm(), 1)->textField()->lineEdit(), "pw");
    shownForm()->validateForm();
    afterTransition();
    s.tryPendingAction(); // what a completed OAuth login does
    EXPECT_EQ(s.pendingAction(), PLVPendingActionNone);
    // A pending action is used up when it runs, so this further call finds none. The count of one
    // send below holds however often the login's end triggers it.
    s.tryPendingAction();
    settle(5);
    EXPECT_EQ(s.sends, 1);
    EXPECT_EQ(recorder.outcomes(), QStringList{"finished"});
}

TEST_F(Sharers, FriendsCallbacksHaveNoFallback)
{
    sharer->setShareDelegate(nullptr);
    // Friend results have no default feedback: without a delegate both the list and the error are
    // dropped, with no alert and no overlay.
    sharer->requestUserFriendsFinish({"a"});
    sharer->requestUserFriendsDidFailWithError(PLV::error("x"));
    EXPECT_TRUE(alertTexts().isEmpty());
    EXPECT_EQ(PLVActivityIndicator::existingIndicator(), nullptr);
    sharer->setShareDelegate(&recorder);
    sharer->requestUserFriendsFinish({"a", "b"});
    EXPECT_EQ(recorder.calls, QStringList{"friends:a,b"});
}

TEST_F(Sharers, FollowSwitchOnlyForClassesThatCanFollow)
{
    fnd::Defaults& d = fnd::Defaults::standard();
    sharer->follow();
    EXPECT_TRUE(PLVTestService::staticSharerClass().isFollow());
    sharer->pretendUnfollow();
    // Both ways of unfollowing remove the key instead of storing false, so contains() is the right
    // check here, not the value.
    EXPECT_FALSE(d.contains("PLVTestService_isFollow"));
    sharer->follow();
    sharer->unfollow();
    EXPECT_FALSE(d.contains("PLVTestService_isFollow"));

    PLVLoginFirst cannot;
    // The key is planted by hand because follow() on this class would not write it. Its survival
    // shows that both unfollow calls do nothing for a class that cannot follow, and after its
    // removal follow() is shown to do nothing either.
    d.setValue("PLVLoginFirst_isFollow", true);
    cannot.unfollow();
    cannot.pretendUnfollow();
    EXPECT_TRUE(d.contains("PLVLoginFirst_isFollow"));
    d.remove("PLVLoginFirst_isFollow");
    cannot.follow();
    EXPECT_FALSE(d.contains("PLVLoginFirst_isFollow"));
}

TEST_F(Sharers, CanShareSwitch)
{
    const PLVSharerClass& c = PLVTestService::staticSharerClass();
    fnd::Defaults::standard().remove("PLVTestService_canShare");
    EXPECT_FALSE(c.canShare());
    // The switch can be set through a const description because it is kept in the defaults under
    // the class name, not in the object. A missing key reads as false.
    c.setCanShare(true);
    EXPECT_TRUE(fnd::Defaults::standard().boolForKey("PLVTestService_canShare"));
    EXPECT_TRUE(c.canShare());
    c.setCanShare(false);
    EXPECT_FALSE(c.canShare());
}

TEST_F(Sharers, UserRecordFile)
{
    const QString path = homeDir->path() + "/Documents/UserInfo/PLVTestService.plist";
    EXPECT_EQ(PLVTestService::staticSharerClass().userInfoPath(), path);
    EXPECT_FALSE(sharer->resumeUserInfo()) << "no file yet";
    EXPECT_EQ(sharer->getUser(), nullptr);

    sharer->setUser(PLVUser("42", QString(), QVariantMap{{"avatar", "a.png"}, {"nothing", QVariant::fromValue(nullptr)}}));
    sharer->userInfoSave();
    const auto written = fnd::PropertyList::readDictionary(path);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(*written, (QVariantMap{{"userID", "42"}, {"attributes", QVariantMap{{"avatar", "a.png"}}}}))
        << "a record without a name keeps its attributes; nulls are left out";

    // A new object that was never told to load the record: getUser() reads the file by itself when
    // it holds none.
    PLVTestService again;
    ASSERT_NE(again.getUser(), nullptr);
    EXPECT_EQ(again.getUser()->userID(), "42");
    EXPECT_TRUE(again.getUser()->userName().isNull());

    ASSERT_TRUE(fnd::PropertyList::writeFile(path, QVariantMap{{"userName", "Nobody"}}));
    PLVTestService noId;
    // The result tells whether the record has an identifier, not whether the file could be read.
    // The record without one is still kept, so user() is not null here.
    EXPECT_FALSE(noId.resumeUserInfo());
    ASSERT_NE(noId.user(), nullptr) << "the record is kept though it has no identifier";
    EXPECT_EQ(noId.user()->userName(), "Nobody");

    QFile junk(path);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a property list");
    // The file must be closed before the sharer reads it, since the written text may still be in
    // the buffer.
    junk.close();
    PLVTestService unreadable;
    EXPECT_FALSE(unreadable.resumeUserInfo());

    unreadable.userInfoClean();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(unreadable.user(), nullptr);
}

TEST_F(Sharers, MissingRecordMeansNotAuthorised)
{
    PLV::setAuthValue("alice", "username", "PLVTestService");
    PLV::setAuthValue("pw", "password", "PLVTestService");
    // For this class the two credentials are not enough while no user record file exists. The
    // fresh sharer below is authorised from the keychain and the file alone.
    EXPECT_FALSE(sharer->isAuthorized());
    logIn();
    PLVTestService fresh;
    EXPECT_TRUE(fresh.isAuthorized());
}

TEST_F(Sharers, LogoutWithoutADelegateShowsLogoutAndKeepsTheRecord)
{
    logIn();
    sharer->setShareDelegate(nullptr);
    sharer->logout();
    EXPECT_TRUE(PLV::getAuthValueForKey("username", "PLVTestService").isNull());
    EXPECT_TRUE(PLV::getAuthValueForKey("password", "PLVTestService").isNull());
    ASSERT_NE(PLVActivityIndicator::existingIndicator(), nullptr);
    EXPECT_EQ(overlayText(), "Logout!");
    // Logout clears the credentials only. The record file stays, but without its login rows the
    // sharer no longer counts as authorised.
    EXPECT_TRUE(QFile::exists(PLVTestService::staticSharerClass().userInfoPath()));
}

TEST_F(Sharers, LogoutOfAServiceByName)
{
    // The logout by name looks the class up in the registry, so it has to be registered first. A
    // name that is not found is ignored.
    PLVSharerRegistry::add<PLVTumblr>();
    PLV::setAuthValue("me", "email", "PLVTumblr");
    PLV::logoutOfService("PLVTumblr");
    EXPECT_TRUE(PLV::getAuthValueForKey("email", "PLVTumblr").isNull());
    PLV::logoutOfService("PLVUnknown"); // no such class: nothing happens

    PLV::setAuthValue("me", "email", "PLVTumblr");
    PLV::logoutOfAll(); // PLVTumblr is one of the configured services
    EXPECT_TRUE(PLV::getAuthValueForKey("email", "PLVTumblr").isNull());
}

TEST_F(Sharers, OfflineQueueTakesTheItemOfAClassThatMayQueue)
{
    fnd::Reachability::setOverride(fnd::Reachability::Status::NotReachable);
    PLVOfflineCapable s;
    s.setShareDelegate(&recorder);
    s.setItem(PLVItem::text("later"));

    // Without a queue nothing can be parked: the share fails like any offline share.
    s.share();
    EXPECT_EQ(recorder.outcomes(), QStringList{"failed:You must be online in order to share with Test:relogin=0:stop=1"});

    recorder.calls.clear();
    QStringList queued;
    // Returning true tells the sharer that the queue has taken the item. The share then ends
    // quietly, with no report and no send.
    PLV::setOfflineQueue([&](const PLVItem& item, const QString& id) {
        queued << id + ":" + item.text();
        return true;
    });
    s.share();
    // The queue is kept outside this test and its callback refers to the local list, so it must be
    // taken out before that list goes out of scope.
    PLV::setOfflineQueue(nullptr);
    EXPECT_EQ(queued, QStringList{"PLVOfflineCapable:later"});
    EXPECT_TRUE(recorder.calls.isEmpty()) << "a queued item is reported by the queue's replay, not now";
    EXPECT_EQ(s.sends, 0);
}

TEST_F(Sharers, ClassShortcutMakesASharerAndShares)
{
    logIn();
    // The shortcut returns a sharer the caller owns, with the share already under way: the send is
    // counted before the call returns. The wait at the end lets it finish before the object is
    // deleted.
    std::unique_ptr<PLVSharer> s(PLVTestService::staticSharerClass().shareText("hi"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->item().shareType(), PLVItemShareTypeText);
    EXPECT_EQ(static_cast<PLVTestService*>(s.get())->sends, 1);
    settle(5);
}

TEST_F(Sharers, ALoginFormReplacedWhileWaitingEndsTheLoginCancelled)
{
    PLV::currentHelper()->showViewController(new ui::ViewController);
    afterTransition();
    PLVLoginFirst s;
    s.setShareDelegate(&recorder);
    s.authorize(); // the form waits
    auto gone = std::make_unique<PLVLoginFirst>();
    // This form takes the waiting place of the first one, which ends that login. Its sharer is
    // then deleted while the form still waits, so the helper must not reach for it when its turn
    // comes. It has no delegate, so the recorded calls are those of the first login alone.
    gone->authorize(); // replaces it, and its own sharer goes before its turn comes
    gone.reset();
    PLV::currentHelper()->showViewController(new ui::ViewController);
    settle(5);
    EXPECT_EQ(recorder.calls, (QStringList{"authStarted", "authCancelled"}));
}
