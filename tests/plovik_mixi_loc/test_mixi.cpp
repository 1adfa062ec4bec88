// The mixi sharer on its client: set-up from the "MixiConfig" resource and the settings, the
// hand-over to the mixi application and the way back through the replaced URL opener, the photo
// posts a loopback mixi checks, and the login kept across instances.
#include "MixiFake.h"
#include "PLV.h"
#include "PLVMixi.h"
#include "PLVMixiItem.h"
#include "PLVMixiResponse.h"
#include "TestSupport.h"
#include "foundation/Bundle.h"
#include "foundation/Defaults.h"
#include "foundation/PropertyList.h"
#include "foundation/Reachability.h"
#include "security/Keychain.h"
#include "ui/AlertView.h"
#include "ui/Application.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Writes each callback as one word in the order of arrival, so a whole share can be compared as a
// list such as "started", "finished".
struct Outcomes : PLVSharerDelegate {
    QStringList events;
    fnd::Error error;
    // Both flags start as true. A test that expects false therefore also proves that the failure
    // callback set them.
    bool relogin = true;
    bool stop = true;
    bool sharerStartedSending(PLVSharer*) override { events << "started"; return true; }
    bool sharerFinishedSending(PLVSharer*) override { events << "finished"; return true; }
    bool sharerFailedWithError(PLVSharer*, const fnd::Error& e, bool shouldRelogin, bool shouldStop) override
    {
        events << "failed";
        error = e;
        relogin = shouldRelogin;
        stop = shouldStop;
        return true;
    }
    bool sharerCancelledSending(PLVSharer*) override { events << "cancelled"; return true; }
    bool sharerStartedAuthorizing(PLVSharer*) override { events << "auth started"; return true; }
    bool sharerFinishedAuthorizing(PLVSharer*) override { events << "auth finished"; return true; }
    bool sharerDidLogout(PLVSharer*) override { events << "logout"; return true; }
    // Counts only the events that end a share. A result of 2 would mean that one share was
    // reported twice.
    int ends() const { return int(events.count("finished") + events.count("failed") + events.count("cancelled")); }
};

// One flat colour, so that the middle pixel can still be recognised after JPEG compression.
fnd::Image picture(int w = 64, int h = 40)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(200, 90, 30));
    return fnd::Image(img);
}

struct Mixi : ::testing::Test {
    fakes::MixiFake service;
    // Built in SetUp from the service. As it is declared after the service it is destroyed before
    // it.
    std::unique_ptr<fakes::MixiApp> app;
    QTemporaryDir bundle;
    QString originalBundle;
    ui::Application::UrlOpener savedOpener;
    QList<QUrl> otherOpened;
    // The two URL hooks read it when they are called, so a test can still change it after SetUp.
    bool appInstalled = true;
    // Sharers hold a plain pointer to it. They are locals of the test bodies, so they are gone
    // before this member is.
    Outcomes outcomes;

    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        testsupport::trustTestCa(true);
        app = std::make_unique<fakes::MixiApp>(service);
        // A store in memory keeps logins out of the real keychain. It survives a reset of the
        // client, which is how the tests imitate a restart.
        sec::Keychain::setStore(sec::makeMemoryStore());
        fnd::Reachability::setOverride(fnd::Reachability::Status::Reachable);
        // Each test starts as if no report had been sent yet; otherwise the day noted by one test
        // would silence the report in the next.
        fnd::Defaults::standard().remove("MixiClient/LastReportDay");

        // An application bundle with the framework's texts and a configuration of the tests' own.
        originalBundle = fnd::Bundle::mainBundle().bundlePath();
        // QFile::copy does not create folders, so the target folder has to exist first.
        QDir().mkpath(bundle.path() + "/PLVBundle.bundle");
        QFile::copy(originalBundle + "/PLVBundle.bundle/Localizable.strings",
                    bundle.path() + "/PLVBundle.bundle/Localizable.strings");
        // Two identifiers are listed on purpose. Only the first belongs to the service, so using
        // the other one would be noticed.
        writeConfig({{"PLVMixiConsumerKey", QVariantList{service.clientId, "a second id"}}});
        fnd::Bundle::setMainBundlePath(bundle.path());

        auto& d = fnd::Defaults::standard();
        d.setValue("PLVMixi/ApiBase", service.apiBase().toString());
        d.setValue("PLVMixi/TokenURL", service.tokenURL().toString());
        d.setValue("PLVMixi/RedirectURI", service.redirectURI);
        d.setValue("PLVMixi/ClientSecret", service.clientSecret);

        // Answers whether an address could be opened: only the mixi scheme, and only while the
        // application counts as installed.
        ui::Application::shared()->setCanOpenURL([this](const QUrl& u) {
            return u.scheme() == "mixi-connect" ? appInstalled : false;
        });
        savedOpener = ui::Application::shared()->setURLOpener([this](const QUrl& u) {
            if (appInstalled && app->open(u))
                return true;
            otherOpened << u;
            return false;
        });
        // The client is shared by the whole process, so the state of earlier tests is dropped
        // before a sharer sets it up again.
        mixi::Client::sharedClient()->resetForTesting();
    }
    void TearDown() override
    {
        // Alerts outlive the test that raised them and would be counted by the next one.
        for (ui::AlertView* a : ui::AlertView::visibleAlerts())
            a->dismissWithClickedButtonIndex(0, false);
        mixi::Client::sharedClient()->resetForTesting();
        // Both hooks capture this fixture, so they have to be gone before it is destroyed.
        ui::Application::shared()->setCanOpenURL({});
        ui::Application::shared()->setURLOpener(savedOpener);
        fnd::Bundle::setMainBundlePath(originalBundle);
        fnd::Reachability::setOverride(std::nullopt);
        for (const char* k : {"PLVMixi/ApiBase", "PLVMixi/TokenURL", "PLVMixi/RedirectURI", "PLVMixi/ClientSecret"})
            fnd::Defaults::standard().remove(k);
        // Lets events that are still queued run while the service and the outcomes exist.
        testsupport::drain(20);
    }

    void writeConfig(const QVariantMap& config)
    {
        ASSERT_TRUE(fnd::PropertyList::writeFile(bundle.path() + "/MixiConfig.plist", config));
    }

    // Creating the sharer is what sets up the shared client from the resource and the settings, so
    // these have to be written before the call.
    std::unique_ptr<PLVMixi> sharer()
    {
        auto s = std::make_unique<PLVMixi>();
        s->setShareDelegate(&outcomes);
        return s;
    }

    // Hands over to the mixi application and comes back logged in.
    void logIn(PLVMixi& s)
    {
        // The spy has to exist before the hand-over starts, or the signal could be missed.
        QSignalSpy finished(mixi::Client::sharedClient(), &mixi::Client::authorizationFinished);
        s.authorize();
        // Expects the first hand-over of the test, so logIn() fails when an address was already
        // handed over. A failed assertion leaves only this helper, and the calling test goes on.
        ASSERT_EQ(app->opened.size(), 1);
        // Accepting the answer does not finish the login: the token is still fetched from the
        // service, which the next wait covers.
        ASSERT_TRUE(mixi::Client::sharedClient()->handleOpenURL(app->answer(true)));
        ASSERT_TRUE(testsupport::waitUntil([&] { return finished.size() == 1; }));
        ASSERT_TRUE(s.isAuthorized());
    }
};

} // namespace

TEST(MixiClasses, DescribeAnImageOnlyServiceThatNeedsItsLogin)
{
    const PLVSharerClass& c = PLVMixi::staticSharerClass();
    EXPECT_EQ(c.sharerTitle(), "mixi");
    EXPECT_EQ(c.sharerId(), "PLVMixi");
    // value is the flag as the class reports it. The name appears in the message, since a bare
    // true or false would not tell which flag is wrong.
    struct Row { const char* name; bool value; bool expected; };
    const Row rows[] = {
        {"canShareURL", c.canShareURL, false}, {"canShareText", c.canShareText, false},
        {"canShareOffline", c.canShareOffline, false}, {"canShareFile", c.canShareFile, false},
        {"canShareImage", c.canShareImage, true}, {"requiresAuthentication", c.requiresAuthentication, true},
        {"shareRequiresInternetConnection", c.shareRequiresInternetConnection, true},
        {"skipWithAuthorizingFailed", c.skipWithAuthorizingFailed, true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.value, r.expected) << r.name;
}

TEST(MixiItems, TheCommentIsTheTitleAndNeverEmpty)
{
    struct Case { QString comment; QString title; };
    // Null and empty both become "Image", while a single blank counts as text and is kept.
    const Case cases[] = {{"Sunset over the bay", "Sunset over the bay"}, {"", "Image"}, {QString(), "Image"}, {" ", " "}};
    for (const Case& c : cases) {
        const PLVMixiItem item = PLVMixiItem::image(picture(), c.comment);
        EXPECT_EQ(item.shareType(), PLVItemShareTypeImage);
        EXPECT_FALSE(item.image().isNull());
        EXPECT_EQ(item.title(), c.title);
        EXPECT_EQ(item.comment(), c.title);
    }
    PLVMixiItem item;
    item.setComment("later");
    // Clearing the comment falls back to "Image" and does not keep the earlier "later".
    item.setComment("");
    EXPECT_EQ(item.comment(), "Image");
}

TEST_F(Mixi, TheClientIsSetUpFromTheResourceAndTheSettings)
{
    // The client is looked at only after a sharer exists, since creating one configures it.
    auto s = sharer();
    mixi::Client* client = mixi::Client::sharedClient();
    EXPECT_EQ(client->clientId(), service.clientId) << "the first element of the resource's array";
    EXPECT_EQ(client->configType(), mixi::ConfigTypeApplication);
    EXPECT_EQ(client->endpoints().apiBase, service.apiBase());
    EXPECT_FALSE(s->isAuthorized());

    // The shipped resource carries the client id only: the secret is never part of the bundle.
    const QVariantMap shipped = fnd::PropertyList::readDictionary(originalBundle + "/MixiConfig.plist").value_or(QVariantMap());
    EXPECT_FALSE(shipped.value("PLVMixiConsumerKey").toList().isEmpty());
    EXPECT_FALSE(shipped.contains("PLVMixiSecret"));
}

TEST_F(Mixi, AuthorisationHandsOverToTheMixiApplicationAndComesBack)
{
    auto s = sharer();
    QSignalSpy finished(mixi::Client::sharedClient(), &mixi::Client::authorizationFinished);
    s->authorize();
    ASSERT_EQ(app->opened.size(), 1);
    EXPECT_TRUE(app->faults.isEmpty()) << app->faults.join("; ").toStdString();
    const QUrlQuery handOver(app->opened.first());
    // Fully decoded because the blanks between the three scopes are escaped in the address.
    EXPECT_EQ(handOver.queryItemValue("scope", QUrl::FullyDecoded), "r_profile r_photo w_photo");
    EXPECT_FALSE(s->isAuthorized()) << "nothing is logged in before the application answers";

    EXPECT_TRUE(mixi::Client::sharedClient()->handleOpenURL(app->answer(true)));
    ASSERT_TRUE(testsupport::waitUntil([&] { return finished.size() == 1; }));
    EXPECT_TRUE(service.faults.isEmpty()) << service.faults.join("; ").toStdString();
    EXPECT_TRUE(s->isAuthorized());
    // The delegate has callbacks for authorisation, but a mixi login does not use them. Its end
    // shows only in the client's signals and in isAuthorized().
    EXPECT_TRUE(outcomes.events.isEmpty()) << "the sharer reports no authorisation outcome";
    // The login is in the keychain, and a later sharer (after a restart) finds it there.
    EXPECT_TRUE(sec::Keychain::password(mixi::Client::keychainService(), "login").has_value());
    // Drops what the client holds in memory, as a restart would. The new sharer can then learn of
    // the login only from the keychain.
    mixi::Client::sharedClient()->resetForTesting();
    auto later = sharer();
    EXPECT_TRUE(later->isAuthorized());

    // Already logged in: authorize does nothing.
    later->authorize();
    // Still the one hand-over from the first login.
    EXPECT_EQ(app->opened.size(), 1);
    EXPECT_TRUE(ui::AlertView::visibleAlerts().isEmpty());
}

TEST_F(Mixi, OnlyTheAnswerToThePendingHandOverLogsIn)
{
    struct Case {
        const char* name;
        // A function and not a ready address, because the answer has to be built from the
        // hand-over that the loop has just started.
        std::function<QUrl()> answer;
        // The expected result of handleOpenURL(). It is true whenever the address is the redirect
        // address, even if the answer is then ignored.
        bool ours;
        // An answer with a wrong or missing state leaves the hand-over open, so the true answer
        // can still arrive. A refusal by the user ends it.
        bool stillPending;
        int failures;
    };
    const Case cases[] = {
        {"another address", [] { return QUrl("https://www.example.com/mixi/authorized?code=x"); }, false, true, 0},
        {"a forged state", [&] {
             // Starts from a genuine answer and changes only its state, so that nothing else can
             // be the reason for ignoring it.
             QUrl u = app->answer(true);
             QUrlQuery q(u);
             q.removeAllQueryItems("state");
             q.addQueryItem("state", "0123456789abcdef0123");
             u.setQuery(q);
             return u;
         }, true, true, 0},
        {"no state", [&] {
             QUrl u = app->answer(true);
             QUrlQuery q(u);
             // Removing the state must weigh as much as a wrong one; a missing value must not skip
             // the comparison.
             q.removeAllQueryItems("state");
             u.setQuery(q);
             return u;
         }, true, true, 0},
        {"the user said no", [&] { return app->answer(false); }, true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ends the hand-over the row before may have left pending.
        mixi::Client::sharedClient()->resetForTesting();
        auto s = sharer();
        QSignalSpy failed(mixi::Client::sharedClient(), &mixi::Client::authorizationFailed);
        QSignalSpy finished(mixi::Client::sharedClient(), &mixi::Client::authorizationFinished);
        s->authorize();
        EXPECT_EQ(mixi::Client::sharedClient()->handleOpenURL(c.answer()), c.ours);
        // These checks are about things that must not happen, so there is no condition to wait for
        // and the loop simply runs for a while.
        testsupport::drain(200);
        EXPECT_EQ(mixi::Client::sharedClient()->isAuthorizing(), c.stillPending);
        EXPECT_EQ(failed.size(), c.failures);
        EXPECT_EQ(finished.size(), 0);
        EXPECT_FALSE(s->isAuthorized());
        // No token was issued, so the code of a rejected answer was not exchanged at the service
        // either.
        EXPECT_TRUE(service.issuedTokens.isEmpty());
    }
    // Without a hand-over, even a well-formed answer is not taken.
    mixi::Client::sharedClient()->resetForTesting();
    auto s = sharer();
    app->opened.clear();
    // True says only that the address was recognised. With no hand-over pending it still leads to
    // no login.
    EXPECT_TRUE(mixi::Client::sharedClient()->handleOpenURL(app->answer(true)));
    testsupport::drain(200);
    EXPECT_FALSE(s->isAuthorized());
}

// The missing application is noticed before any address is opened, and the user hears of it
// through an alert and not through the share delegate.
TEST_F(Mixi, WithoutTheMixiApplicationAnAlertSaysSo)
{
    appInstalled = false;
    auto s = sharer();
    s->authorize();
    EXPECT_TRUE(app->opened.isEmpty());
    // The opener notes every address it refuses, so an empty list shows that it was not called at
    // all.
    EXPECT_TRUE(otherOpened.isEmpty());
    ASSERT_EQ(ui::AlertView::visibleAlerts().size(), 1);
    ui::AlertView* alert = ui::AlertView::visibleAlerts().first();
    EXPECT_EQ(alert->title(), "The mixi app is not installed");
    EXPECT_EQ(alert->message(), "");
    alert->dismissWithClickedButtonIndex(0, false);
    // Closing the alert must not set off a late report, so the events are looked at only after the
    // loop has run.
    testsupport::drain(20);
    EXPECT_FALSE(s->isAuthorized());
    EXPECT_TRUE(outcomes.events.isEmpty());
}

TEST_F(Mixi, PhotoPostsReachTheAlbumWithTheirTitle)
{
    auto s = sharer();
    logIn(*s);
    struct Case {
        const char* name;
        PLVItem item;
        // Tells a post without a title part from one whose title is empty; the text alone would
        // look the same.
        bool hasTitle;
        QString title;
    };
    // The first title mixes Japanese characters with "&", "=" and "+", which would be damaged by
    // wrong encoding. The last row uses the base item, which has no "Image" fallback, so no title
    // is sent.
    const Case cases[] = {
        {"comment", PLVMixiItem::image(picture(64, 40), QString::fromUtf8("夕焼け & sea=blue+")), true, QString::fromUtf8("夕焼け & sea=blue+")},
        {"empty comment", PLVMixiItem::image(picture(30, 20), ""), true, "Image"},
        {"plain item without a title", PLVItem::image(picture(16, 16)), false, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh record for each row, so that the wait for one ending does not see the row
        // before.
        outcomes = Outcomes();
        service.photos.clear();
        s->setItem(c.item);
        s->share();
        ASSERT_TRUE(testsupport::waitUntil([&] { return outcomes.ends() == 1; }));
        // Runs on after the ending so that a second report or a second photo would show in the
        // checks below.
        testsupport::drain();
        EXPECT_EQ(outcomes.events, QStringList({"started", "finished"}));
        EXPECT_TRUE(service.faults.isEmpty()) << service.faults.join("; ").toStdString();
        ASSERT_EQ(service.photos.size(), 1);
        const fakes::MixiFake::Photo& p = service.photos.first();
        EXPECT_EQ(p.hasTitle, c.hasTitle);
        EXPECT_EQ(p.title, c.title);
        EXPECT_EQ(p.contentType, "image/jpeg");
        // The photo arrives in its original size: 64 by 40 must not be scaled or turned.
        EXPECT_EQ(p.image.size(), c.item.image().bitmap().size());
        const QRgb centre = p.image.pixel(p.image.width() / 2, p.image.height() / 2);
        // JPEG loses some accuracy, so a colour value may differ by up to 8 from the one painted.
        EXPECT_NEAR(qRed(centre), 200, 8);
        EXPECT_NEAR(qGreen(centre), 90, 8);
    }
}

TEST_F(Mixi, EveryShareEndsInOneOutcome)
{
    auto s = sharer();
    logIn(*s);
    struct Case {
        const char* name;
        PLVItem item;
        // The scripted answer to the photo post. The rows without one fail before an answer
        // matters.
        std::optional<fakes::HttpResponse> answer;
        QStringList events;
        // The HTTP status for answers of the service, even 201 when its body is not JSON. It is 0
        // for an item that is no image and 1 for an image that cannot be found.
        int errorCode;
        QString description;
    };
    // The last row has no "started": the missing picture is found before the sharer begins to
    // send. A text item is started first and then fails with an empty description.
    const Case cases[] = {
        {"service error", PLVMixiItem::image(picture(), "x"), fakes::scripted::json(503, R"({"error":"temporarily_unavailable"})"),
         {"started", "failed"}, 503, "temporarily_unavailable"},
        {"not JSON", PLVMixiItem::image(picture(), "x"), fakes::scripted::nonJson(201), {"started", "failed"}, 201, "mixi sent an answer that is not JSON."},
        {"text item", PLVItem::text("words"), std::nullopt, {"started", "failed"}, 0, QString()},
        {"image item without a picture", PLVItem::imagePath("/nonexistent/p.jpg", "t"), std::nullopt, {"failed"}, 1,
         "Failed to find the image you want to share"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        outcomes = Outcomes();
        // Assigned in every row, because an empty value also removes the answer of the row before.
        service.photoAnswer = c.answer;
        s->setItem(c.item);
        s->share();
        ASSERT_TRUE(testsupport::waitUntil([&] { return outcomes.ends() >= 1; }));
        testsupport::drain();
        EXPECT_EQ(outcomes.events, c.events);
        EXPECT_EQ(outcomes.error.code, c.errorCode);
        EXPECT_EQ(outcomes.error.localizedDescription, c.description);
        // True in a fresh record, so false here was set by the failure callback itself.
        EXPECT_FALSE(outcomes.relogin);
    }
    service.photoAnswer.reset();

    // A sharer that is gone before the answer hears nothing, and nothing is left behind.
    outcomes = Outcomes();
    s->setItem(PLVMixiItem::image(picture(), "late"));
    s->share();
    // "started" is reported during share() itself, before the answer can arrive, so the sharer can
    // be destroyed while its post is under way.
    ASSERT_EQ(outcomes.events, QStringList({"started"}));
    // From here on the answer has no sharer to go to. It must not reach the delegate through the
    // old pointer.
    s.reset();
    ASSERT_TRUE(testsupport::waitUntil([&] { return service.photos.size() >= 1; }));
    testsupport::drain(200);
    EXPECT_EQ(outcomes.events, QStringList({"started"}));
}

TEST_F(Mixi, LogoutForgetsTheLoginAndTellsNoOne)
{
    auto s = sharer();
    logIn(*s);
    s->logout();
    EXPECT_FALSE(s->isAuthorized());
    // The stored login has to go too, otherwise the next sharer would find it and count as logged
    // in.
    EXPECT_FALSE(sec::Keychain::password(mixi::Client::keychainService(), "login").has_value());
    // The delegate has a logout callback, but it is not called for mixi.
    EXPECT_TRUE(outcomes.events.isEmpty());
    // Sharing now fails at once with the base's relogin text, without a post.
    s->setItem(PLVMixiItem::image(picture(), "x"));
    s->share();
    // Checked before the event loop runs, so the failure must be reported within share(). The
    // missing "started" shows that no sending began.
    EXPECT_EQ(outcomes.events, QStringList({"failed"}));
    // An empty list of photos means something only after a post would have had time to arrive.
    testsupport::drain();
    EXPECT_TRUE(service.photos.isEmpty());
}

// The three sharers are three starts of the application: without a login, with one, and once more
// on the same day.
TEST_F(Mixi, TheDailyReportGoesOutOncePerDayWhileLoggedIn)
{
    auto first = sharer();
    testsupport::drain(200);
    EXPECT_EQ(service.reports, 0) << "no report without a login";
    logIn(*first);
    // The login is kept in the keychain, so the next sharer starts logged in, which the report
    // needs.
    mixi::Client::sharedClient()->resetForTesting();
    auto second = sharer();
    // Waits for the noted day and not for the count, because the third sharer depends on that
    // entry to stay silent.
    ASSERT_TRUE(testsupport::waitUntil([&] { return fnd::Defaults::standard().contains("MixiClient/LastReportDay"); }));
    EXPECT_EQ(service.reports, 1);
    mixi::Client::sharedClient()->resetForTesting();
    auto third = sharer();
    testsupport::drain(300);
    // The count stays at 1 although the client was reset: the day is kept in the defaults and not
    // in the client.
    EXPECT_EQ(service.reports, 1);
    EXPECT_TRUE(service.faults.isEmpty()) << service.faults.join("; ").toStdString();
}
