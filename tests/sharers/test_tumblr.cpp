// The Tumblr sharer against its fake over HTTPS: the login check through the form, the regular,
// link and photo posts byte by byte, and what each answer of the service means.
#include "PLVRequest.h"
#include "SharerTestSupport.h"
#include "TestSupport.h"
#include "TumblrFake.h"
#include "Tumblr/PLVTumblr.h"
#include "security/Keychain.h"

#include <QImage>
#include <QLineEdit>

using sharertest::Recorder;

namespace {

// Drives a PLVTumblr sharer against a fake service and checks both ends of each exchange: the
// callbacks that reach the recorder and the requests the fake kept. The fixture starts the fake,
// points the sharer's Host setting at it and then builds the sharer. Tests log in by typing into
// the form or by writing the credentials straight into the auth store, then share items and
// compare the outcome. Answers scripted with answerNext() stand in for the fake's own. Recorder
// and fake both accumulate during a test, so loops clear the recorder before each case and look at
// the last request.
constexpr const char* kEmail = "me@example.com";
// Holds the characters that mean something in a form body. Sent raw, "password=p+a=s&s w%rd" would
// be cut at the "&" and its "+" read as a blank, so the service would see "p a=s".
constexpr const char* kPassword = "p+a=s&s w%rd";

// The sharer gets a plain pointer to the recorder and talks to the fake, so both are declared
// before it and outlive it.
struct Tumblr : sharertest::SharerScreens {
    fakes::TumblrFake fake;
    Recorder recorder;
    std::unique_ptr<PLVTumblr> sharer;

    // The order matters: the authority is trusted and the fake listens before its address goes
    // into the Host setting. If listen() fails, the assertion leaves here with a null sharer and
    // googletest skips the test body but still runs TearDown().
    void SetUp() override
    {
        SharerScreens::SetUp();
        testsupport::trustTestCa(true);
        ASSERT_TRUE(fake.listen());
        fake.addAccount(kEmail, kPassword);
        setSetting("PLVTumblr", "Host", fake.baseUrl().toString());
        sharer = std::make_unique<PLVTumblr>();
        sharer->setShareDelegate(&recorder);
    }
    // Undoes SetUp() in reverse. The sharer goes first, while the screens and the trusted
    // authority it works with are still in place; reset() on a sharer that was not built does
    // nothing.
    void TearDown() override
    {
        sharer.reset();
        testsupport::trustTestCa(false);
        SharerScreens::TearDown();
    }
    // Logs in without the form by storing both values under the keys the form uses. No request
    // goes out, so the fake's list of received requests is still empty afterwards.
    void logIn()
    {
        PLV::setAuthValue(kEmail, "email", "PLVTumblr");
        PLV::setAuthValue(kPassword, "password", "PLVTumblr");
    }
    // Twice as wide as high, so that the photo test notices a scaled picture as well as one with
    // its sides swapped.
    static fnd::Image picture() { return SharerScreens::picture(64, 32, QColor(30, 120, 200)); }
    // Shares the item and waits for its one outcome.
    QStringList share(const PLVItem& item) { return shareAndWait(*sharer, recorder, item); }
    // Types the two values into the shown login form and confirms it.
    void typeLogin(const QString& email, const QString& password)
    {
        // An assertion in a helper returns from the helper, not from the test. Without a form
        // nothing is typed, and the caller then fails at its own wait.
        PLVFormController* form = shownForm();
        ASSERT_NE(form, nullptr);
        afterTransition();
        // The cells follow the order of the class's authorizationFormFields: 0 is the email, 1 the
        // password.
        QLineEdit* e = cell(form, 0)->textField()->lineEdit();
        QLineEdit* p = cell(form, 1)->textField()->lineEdit();
        // After a refused login the form stays open with the old text in it. Without clearing, a
        // second try would append to it and send "wrong" followed by the real password.
        e->clear();
        p->clear();
        QTest::keyClicks(e, email);
        QTest::keyClicks(p, password);
        QTest::keyClick(p, Qt::Key_Return);
    }
};

TEST_F(Tumblr, ClassAnswers)
{
    const PLVSharerClass& c = PLVSharerRegistry::add<PLVTumblr>();
    EXPECT_EQ(c.sharerTitle(), "Tumblr");
    EXPECT_TRUE(c.canShareURL && c.canShareText && c.canShareImage);
    EXPECT_FALSE(c.canShareFile || c.canShareOffline);
    EXPECT_TRUE(c.requiresAuthentication && c.shareRequiresInternetConnection && c.skipWithAuthorizingFailed);
    // Asserted rather than expected, because the next lines index into the list.
    ASSERT_EQ(c.authorizationFormFields.size(), 2);
    EXPECT_EQ(c.authorizationFormFields[0].key(), "email");
    EXPECT_EQ(c.authorizationFormFields[1].key(), "password");
    EXPECT_EQ(c.authorizationFormCaption, "Create a free account at http://www.tumblr.com");
    EXPECT_TRUE(sharer->shareFormFieldsForType(PLVItemShareTypeURL).isEmpty()) << "no share form";
}

TEST_F(Tumblr, LoginChecksTheTypedValuesWithTheServiceAndKeepsThemOnlyAfterIt)
{
    sharer->authorize();
    EXPECT_EQ(recorder.calls, QStringList{"authStarted"});

    // A wrong password: 403, the form stays open, nothing is stored.
    typeLogin(kEmail, "wrong");
    // The recorder is not cleared in this test, so each wait counts from its start: authStarted is
    // call 1, the wrong password 2, the failing service 3 and the successful login 4.
    ASSERT_TRUE(recorder.waitForCalls(2));
    EXPECT_EQ(recorder.calls.last(), "authFailed:Invalid email or password.");
    EXPECT_NE(shownForm(), nullptr) << "the form stays for another try";
    EXPECT_TRUE(PLV::getAuthValueForKey("password", "PLVTumblr").isNull());

    // The service fails: its own text.
    fake.answerNext(fakes::TumblrFake::kAuthenticatePath, fakes::scripted::serverError(502));
    typeLogin(kEmail, kPassword);
    ASSERT_TRUE(recorder.waitForCalls(3));
    EXPECT_EQ(recorder.calls.last(), "authFailed:The service encountered an error. Please try again later.");

    // The right values: "+", "=", "&", "%" and the blank reach the service unchanged.
    typeLogin(kEmail, kPassword);
    ASSERT_TRUE(recorder.waitForCalls(4));
    EXPECT_EQ(recorder.calls.last(), "authFinished");
    const auto checks = fake.receivedAt(fakes::TumblrFake::kAuthenticatePath);
    // The wrong password, the scripted 502 and the right values: a request that gets a scripted
    // answer is kept in the list like the others.
    ASSERT_EQ(checks.size(), 3);
    EXPECT_EQ(checks.last().names(), (QStringList{"email", "password"}));
    EXPECT_EQ(checks.last().value("password"), kPassword);
    EXPECT_EQ(checks.last().refusal, "");
    EXPECT_EQ(PLV::getAuthValueForKey("email", "PLVTumblr"), kEmail);
    EXPECT_EQ(PLV::getAuthValueForKey("password", "PLVTumblr"), kPassword);
    EXPECT_TRUE(sharer->isAuthorized());
    afterTransition();
    EXPECT_EQ(PLV::currentHelper()->currentView(), nullptr) << "success closes the form";
}

// The login form ends (its Cancel, or another framework screen taking its place) while the service
// checks the typed values: the check ends with it and the login reports its cancellation once.
TEST_F(Tumblr, ALoginFormEndedWhileItsValuesAreCheckedEndsTheCheck)
{
    for (const bool displaced : {false, true}) {
        SCOPED_TRACE(displaced ? "displaced" : "Cancel");
        recorder.calls.clear();
        // Keeps the check pending, so that it is certainly still running when the form ends.
        fake.answerNext(fakes::TumblrFake::kAuthenticatePath, fakes::scripted::neverAnswer());
        // The fake keeps the requests of the earlier round too, so the wait below looks for one
        // more than before instead of a fixed number.
        const qsizetype before = fake.receivedAt(fakes::TumblrFake::kAuthenticatePath).size();
        sharer->authorize();
        typeLogin(kEmail, kPassword);
        // Ending the form before the request has arrived would test a login whose check had not
        // got under way. The 30 seconds only bound a hang.
        ASSERT_TRUE(QTest::qWaitFor([&] { return fake.receivedAt(fakes::TumblrFake::kAuthenticatePath).size() > before; }, 30000));
        ASSERT_NE(sharer->request(), nullptr);
        if (displaced)
            PLV::currentHelper()->showViewController(new ui::ViewController);
        else
            QTest::mouseClick(shownForm()->leftButton(), Qt::LeftButton, {}, shownForm()->leftButton()->rect().center());
        // Read without waiting: the cancellation has to be reported by the time the click or the
        // showViewController() call returns.
        EXPECT_EQ(recorder.calls, (QStringList{"authStarted", "authCancelled"}));
        EXPECT_EQ(sharer->request(), nullptr) << "the check is ended, not left to answer later";
        afterTransition();
        // Runs just past the delay for pending views, so that an indicator still queued at the
        // cancellation would have come up before the check below.
        settle(PLV::kPendingViewDelay + 0.001);
        afterTransition();
        EXPECT_TRUE(!PLVActivityIndicator::existingIndicator() || !PLVActivityIndicator::existingIndicator()->isVisible())
            << "\"Logging In...\" went with the check";
        // In the displaced round the plain view controller is still on screen; it has to go before
        // the next login shows its form.
        PLV::currentHelper()->hideCurrentViewController();
        afterTransition();
        EXPECT_TRUE(PLV::getAuthValueForKey("password", "PLVTumblr").isNull());
    }
    // The recorder still holds the two calls of the last round, so a full login brings it to four.
    // A late answer from an ended check would show up as an extra entry in this list.
    sharer->authorize();
    typeLogin(kEmail, kPassword);
    ASSERT_TRUE(recorder.waitForCalls(4));
    EXPECT_EQ(recorder.calls, (QStringList{"authStarted", "authCancelled", "authStarted", "authFinished"}));
}

TEST_F(Tumblr, PhotoPostPartsInTheirOrderAndFraming)
{
    struct Case {
        const char* name;
        QString tags;
        QVariantMap custom;
        QStringList parts;
        QString privateValue, twitter;
    };
    // The parts "tags" and "slug" appear when the item has them, while "private" and "twitter" are
    // sent either way: "0" and "no" by default, "1" and "auto" when the custom value is "1".
    const QList<Case> cases = {
        {"plain", QString(), {}, {"email", "password", "type", "caption", "private", "twitter", "data"}, "0", "no"},
        {"everything", "pano & more, wide", {{"slug", "my-pano"}, {"private", "1"}, {"twitter", "1"}},
         {"email", "password", "type", "tags", "caption", "slug", "private", "twitter", "data"}, "1", "auto"},
    };
    logIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.calls.clear();
        PLVItem item = PLVItem::image(picture(), QStringLiteral("Wide view ä"));
        item.setTags(c.tags);
        for (auto it = c.custom.cbegin(); it != c.custom.cend(); ++it)
            item.setCustomValue(it.value(), it.key());
        EXPECT_EQ(share(item), QStringList{"finished"});
        ASSERT_FALSE(fake.received().isEmpty());
        const fakes::TumblrFake::Received& r = fake.received().last();
        EXPECT_EQ(r.refusal, "");
        EXPECT_EQ(r.request.header("content-type"), "multipart/form-data; boundary=0xKhTmLbOuNdArY");
        EXPECT_EQ(r.multipart.names(), c.parts);
        // The framing is compared as bytes because a parser would accept small differences: a line
        // break stands even before the first boundary, and the last boundary ends in "--".
        EXPECT_TRUE(r.request.body.startsWith("\r\n--0xKhTmLbOuNdArY\r\n"));
        EXPECT_TRUE(r.request.body.endsWith("\r\n--0xKhTmLbOuNdArY--\r\n"));
        EXPECT_EQ(r.value("password"), kPassword) << "multipart values are sent unencoded";
        EXPECT_EQ(r.value("type"), "photo");
        EXPECT_EQ(r.value("caption"), "Wide view ä");
        EXPECT_EQ(r.value("private"), c.privateValue);
        EXPECT_EQ(r.value("twitter"), c.twitter);
        // The plain case leaves its tags null and has no such part, which the list of names has
        // already checked.
        if (!c.tags.isNull()) {
            EXPECT_EQ(r.value("tags"), c.tags);
        }
        ASSERT_FALSE(fake.posts().isEmpty());
        const fakes::TumblrFake::Post& post = fake.posts().last();
        EXPECT_EQ(post.fileName, "upload.jpg");
        EXPECT_EQ(post.transferEncoding, "image/jpg");
        EXPECT_TRUE(post.data.startsWith("\xFF\xD8")) << "a JPEG";
        EXPECT_EQ(QImage::fromData(post.data).size(), QSize(64, 32)) << "never scaled";
    }
}

TEST_F(Tumblr, TextAndLinkPostsAreFormEncodedInTheirOrder)
{
    // The names are compared as a whole list, so a missing, extra or moved field fails. The values
    // are a selection: a case lists the ones it is about.
    struct Case {
        const char* name;
        PLVItem item;
        QStringList names;
        QHash<QString, QString> values;
    };
    PLVItem titled = PLVItem::text("Hello & good+bye = 100%");
    titled.setTitle("A title");
    titled.setTags("pano&wide");
    // The address has its own "&" and "=", which must arrive inside the one "url" field instead of
    // starting a field "b". The item's title is sent as "name".
    PLVItem link = PLVItem::URL(QUrl("https://example.com/p?a=1&b=2"), "Look");
    link.setCustomValue("1", "twitter");
    link.setCustomValue("my slug", "slug");
    // The order differs from the photo post's: the Twitter field is called "send-to-twitter" here
    // and comes before "private", and the type follows the common fields.
    const QList<Case> cases = {
        {"text without a title", PLVItem::text("just text"),
         {"email", "password", "send-to-twitter", "private", "type", "body"},
         {{"type", "regular"}, {"body", "just text"}, {"private", "0"}, {"send-to-twitter", "no"}}},
        {"text with title and a tag with an ampersand", titled,
         {"email", "password", "send-to-twitter", "tags", "private", "type", "title", "body"},
         {{"tags", "pano&wide"}, {"title", "A title"}, {"body", "Hello & good+bye = 100%"}}},
        {"link", link,
         {"email", "password", "send-to-twitter", "slug", "private", "type", "url", "name"},
         {{"type", "link"}, {"url", "https://example.com/p?a=1&b=2"}, {"name", "Look"},
          {"send-to-twitter", "auto"}, {"slug", "my slug"}}},
    };
    logIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.calls.clear();
        EXPECT_EQ(share(c.item), QStringList{"finished"});
        EXPECT_EQ(recorder.calls.first(), "started");
        const fakes::TumblrFake::Received& r = fake.received().last();
        EXPECT_FALSE(r.isMultipart);
        EXPECT_EQ(r.refusal, "");
        EXPECT_EQ(r.names(), c.names);
        EXPECT_EQ(r.value("password"), kPassword);
        for (auto it = c.values.cbegin(); it != c.values.cend(); ++it)
            EXPECT_EQ(r.value(it.key()), it.value()) << it.key().toStdString();
    }
}

TEST_F(Tumblr, WhatEachAnswerOfTheServiceMeans)
{
    struct Case {
        int status;
        const char* outcome;
    };
    // Both success codes finish the post. Of the failures, 403 alone asks for a new login and 500
    // has a text of its own; 404 and 503 share the general one.
    const QList<Case> cases = {
        {200, "finished"},
        {201, "finished"},
        {403, "failed:Invalid email or password.:relogin=1:stop=0"},
        {500, "failed:The service encountered an error. Please try again later.:relogin=0:stop=0"},
        {404, "failed:There was a sending your post to Tumblr.:relogin=0:stop=0"},
        {503, "failed:There was a sending your post to Tumblr.:relogin=0:stop=0"},
    };
    logIn();
    // Text posts are form-encoded and photo posts multipart, so the whole table runs for both. The
    // photo has the title "t" because one without a title fails before it is sent.
    for (const bool photo : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(QString("%1 %2").arg(photo ? "photo" : "text").arg(c.status).toStdString());
            recorder.calls.clear();
            fake.answerNext(fakes::TumblrFake::kWritePath, fakes::scripted::json(c.status, "{}"));
            EXPECT_EQ(share(photo ? PLVItem::image(picture(), "t") : PLVItem::text("t")), QStringList{c.outcome});
        }
    }
}

// A 200 is not a post until its whole answer has come: one that stalls after its headers (the
// request's time-out ends it) or breaks off mid-body fails, the photo post as the text post.
TEST_F(Tumblr, APostWhoseAnswerStallsOrBreaksOffAfterItsStatusFails)
{
    // The stall's end, long enough for a TLS handshake on a loaded machine; the wait below only
    // bounds a hang.
    PLVRequest::setDefaultTimeout(3.0);
    // A guard, so that the default time-out is put back even when an assertion leaves the test
    // early; the setting is static and would reach later tests.
    const auto reset = qScopeGuard([] { PLVRequest::setDefaultTimeout(0); });
    const struct {
        const char* what;
        fakes::HttpResponse answer;
    } cases[] = {
        {"stalls after its 200", fakes::scripted::stallAfterHeaders(200)},
        {"breaks off mid-body", fakes::scripted::cutMidBody(200, QByteArray(4096, 'x'))},
    };
    logIn();
    for (const bool photo : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(QString("%1 post %2").arg(photo ? "photo" : "text", c.what).toStdString());
            recorder.calls.clear();
            fake.answerNext(fakes::TumblrFake::kWritePath, c.answer);
            EXPECT_EQ(share(photo ? PLVItem::image(picture(), "t") : PLVItem::text("t")),
                      QStringList{"failed:There was a sending your post to Tumblr.:relogin=0:stop=0"});
        }
    }
}

TEST_F(Tumblr, APhotoPostThatNeverGetsAnAnswerFailsOnce)
{
    logIn();
    // Changed after SetUp() built the sharer, so this also relies on the host being read when the
    // post is made. Nothing accepts connections at the new address.
    setSetting("PLVTumblr", "Host", QString(fakes::refusedUrl().toString()).replace("http:", "https:"));
    EXPECT_EQ(share(PLVItem::image(picture(), "t")),
              QStringList{"failed:There was a sending your post to Tumblr.:relogin=0:stop=0"});
}

TEST_F(Tumblr, AnImageWithoutTitleFailsBeforeAnythingIsSent)
{
    logIn();
    // The sharer refuses the item itself. As logIn() sends nothing, an empty list of requests
    // proves that no part of the post went out.
    EXPECT_EQ(share(PLVItem::image(picture())), QStringList{"failed:Error message to share:relogin=0:stop=0"});
    EXPECT_TRUE(fake.received().isEmpty());
}

TEST_F(Tumblr, RoadLoginPicturePostLogout)
{
    sharer->authorize();
    typeLogin(kEmail, kPassword);
    ASSERT_TRUE(recorder.waitForCalls(2));
    EXPECT_EQ(recorder.calls, (QStringList{"authStarted", "authFinished"}));
    afterTransition();

    // The app's share run posts through a new sharer of the class.
    switchOn("PLVTumblr");
    // The run's own sharer never saw the login form; it can post because the login left its values
    // in the shared auth store.
    EXPECT_EQ(shareThroughRun(PLVItem::image(picture(), "From the road")),
              (QStringList{"begin PLVTumblr", "PLVTumblr 0"}));
    ASSERT_EQ(fake.posts().size(), 1);
    EXPECT_EQ(fake.posts().first().type, "photo");
    // A photo post without tags starts with email, password, type and caption, so index 3 is the
    // caption. value() gives an empty pair when the list is shorter, which fails the comparison
    // without a crash.
    EXPECT_EQ(fake.posts().first().fields.value(3).second, "From the road");

    PLV::logoutOfService("PLVTumblr");
    // The logout names the service, not this sharer, which nevertheless stops being authorized.
    EXPECT_FALSE(sharer->isAuthorized());
    EXPECT_TRUE(PLV::getAuthValueForKey("email", "PLVTumblr").isNull());
    EXPECT_TRUE(PLV::getAuthValueForKey("password", "PLVTumblr").isNull());
}

// The same login with the real keychain (a private gnome-keyring in its own session bus): the two
// typed values land in the Secret Service under the login-form keys and leave it on logout.
struct TumblrKeyring : Tumblr {
    // The skip returns before the base SetUp(), so neither fake nor sharer is started. The store
    // is switched after the base has set up its screens.
    void SetUp() override
    {
        QString why;
        if (!testsupport::hasPrivateKeyring(&why))
            GTEST_SKIP() << "no private keyring: " << why.toStdString();
        Tumblr::SetUp();
        sec::Keychain::setStore(nullptr); // the Secret Service
    }
    // The base goes first, while the Secret Service is still the store. The memory store then
    // comes back so that later tests stay out of the keyring.
    void TearDown() override
    {
        Tumblr::TearDown();
        sec::Keychain::setStore(sec::makeMemoryStore());
    }
};

TEST_F(TumblrKeyring, TheLoginFormKeysLiveInTheSecretService)
{
    sharer->authorize();
    typeLogin(kEmail, kPassword);
    ASSERT_TRUE(recorder.waitForCalls(2));
    EXPECT_EQ(recorder.calls.last(), "authFinished");
    // The keychain's service name is "PLV_AUTH_" followed by the sharer's name, and the account is
    // the form field's key. value_or("") turns a missing entry into a plain mismatch.
    EXPECT_EQ(sec::Keychain::password("PLV_AUTH_PLVTumblr", "email").value_or(""), kEmail);
    EXPECT_EQ(sec::Keychain::password("PLV_AUTH_PLVTumblr", "password").value_or(""), kPassword);
    afterTransition();
    EXPECT_EQ(share(PLVItem::text("from the keyring")), QStringList{"finished"});
    EXPECT_EQ(fake.received().last().value("password"), kPassword);
    sharer->logout();
    // The entries have to be gone, not merely emptied: an empty password would still have a value.
    EXPECT_FALSE(sec::Keychain::password("PLV_AUTH_PLVTumblr", "email").has_value());
    EXPECT_FALSE(sec::Keychain::password("PLV_AUTH_PLVTumblr", "password").has_value());
}

} // namespace
