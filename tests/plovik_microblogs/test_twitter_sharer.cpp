// The Twitter sharer against the loopback Twitter fake, image host and shortener, with the real
// authorisation page: the picture through the image host under OAuth Echo and the status that
// carries its address, the 119-character cut, the status answers, URL items through the shortener
// and the compose form, follow, the PIN page.
#include "MicroblogFixture.h"
#include "Twitter/PLVTwitter.h"

using fakes::ImageHostFake;
using fakes::ShortenerFake;
using fakes::TwitterFake;
using namespace microblogtest;

namespace {

const QString kEmoji = QString::fromUtf8("\xF0\x9F\x98\x80");
const QChar kEllipsis(0x2026);

// Three loopback services stand behind one sharer: the image host takes the picture, the Twitter
// fake takes the login and the status, and the shortener takes long addresses. Tests compare the
// reports with what each of them received.
struct TwitterSharer : MicroblogFixture<PLVTwitter, TwitterFake> {
    // The host is given the Twitter fake, which lives in the base class and is therefore
    // constructed before this member and destroyed after it.
    ImageHostFake host{fake};
    ShortenerFake shortener;

    TwitterSharer() : MicroblogFixture(twitter::kKey, twitter::kSecret) {}
    void SetUp() override
    {
        MicroblogFixture::SetUp();
        listen();
        // All services have to listen before their addresses are written to the settings. A failed
        // assertion here ends SetUp, and the test body is then not run.
        ASSERT_TRUE(host.listen());
        ASSERT_TRUE(shortener.listen());
        set(twitter::pointAt(fake, host, shortener));
        make();
    }
    // Joins what the Twitter fake and the image host refused, for the failure messages. The
    // shortener is not part of it.
    QString allRefusals() const { return (fake.refusals() + host.refusals()).join('\n'); }
    PLVTwitterForm* composeForm() const
    {
        // Null while no compose form is on top, so waits can use it as their condition.
        return qobject_cast<PLVTwitterForm*>(sharer->topViewController());
    }
    void click(ui::Button* b) { QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center()); }
};

} // namespace

TEST_F(TwitterSharer, LoginPictureThroughTheImageHostAndFollow)
{
    ASSERT_TRUE(login());
    ASSERT_EQ(rec.calls.last(), QStringLiteral("authFinished")) << rec.calls.join(", ").toStdString() << allRefusals().toStdString();
    EXPECT_EQ(sharer->getUser()->userID(), QString::number(fake.userId()));

    // The picture has no title, so the default text "Share an image" is expected both at the host
    // and in the status.
    ASSERT_TRUE(share(PLVItem::image(panorama())));
    EXPECT_EQ(outcomes(), QStringList{"finished"}) << allRefusals().toStdString();
    ASSERT_EQ(host.pictureUrls().size(), 1);
    EXPECT_EQ(host.messages(), QStringList{QStringLiteral("Share an image")});
    // The status joins the message, one blank and the address the host gave out, so the upload has
    // to end before the status can be sent.
    EXPECT_EQ(fake.statuses(), QStringList{QStringLiteral("Share an image ") + host.pictureUrls()[0]});
    // The echo credentials held for a GET of verify-credentials with the user's token.
    const ImageHostFake::Received& upload = host.received().value(0);
    EXPECT_TRUE(upload.echo.ok);
    EXPECT_EQ(upload.echo.token, fake.accessToken());
    EXPECT_TRUE(upload.request.header("authorization").startsWith("OAuth realm=\""));
    EXPECT_EQ(upload.multipart.names(), (QStringList{"media", "message"}));
    // The host is sent "image/jpg", unlike the "image/jpeg" of the Sina upload, so the two must
    // not be merged without care.
    EXPECT_EQ(upload.multipart.part("media")->header("Content-Type"), "image/jpg");
    EXPECT_TRUE(upload.multipart.closed);

    sharer->follow();
    ASSERT_TRUE(waitFor([&] { return fake.following().contains(QStringLiteral("Bremix")); }));
    EXPECT_TRUE(PLVTwitter::staticSharerClass().isFollow());
    EXPECT_TRUE(allRefusals().isEmpty()) << allRefusals().toStdString();
}

TEST_F(TwitterSharer, PictureMessagesAreCutTo119Characters)
{
    ASSERT_TRUE(login());
    // Two limits meet here. A title of 121 to 140 characters is cut, so 130 become 119 and the
    // ellipsis; one of 141 is refused before anything is sent.
    struct Case {
        const char* name;
        QString title;
        QString outcome;
        QString posted; // before the blank and the address; empty when nothing is posted
    } cases[] = {
        {"130 characters", QString(130, u'a'), "finished", QString(119, u'a') + kEllipsis},
        {"120 characters stay", QString(120, u'b'), "finished", QString(120, u'b')},
        {"the 119th an emoji", QString(118, u'c') + kEmoji + QString(20, u'd'), "finished", QString(118, u'c') + kEmoji + kEllipsis},
        {"141 characters", QString(141, u'e'), "failed:Error message to share:relogin=0:stop=0", QString()},
    };
    for (const Case& c : cases) {
        // Taken before each share, so that a refused title can be shown to have added no upload.
        const int before = host.pictureUrls().size();
        ASSERT_TRUE(share(PLVItem::image(panorama(), c.title)));
        EXPECT_EQ(outcomes(), QStringList{c.outcome}) << c.name << allRefusals().toStdString();
        // A refused row must stop here, because last() below would still hold the status of an
        // earlier row.
        if (c.posted.isEmpty()) {
            EXPECT_EQ(host.pictureUrls().size(), before) << c.name << ": nothing sent";
            continue;
        }
        EXPECT_EQ(fake.statuses().last(), c.posted + u' ' + host.pictureUrls().last()) << c.name;
    }
}

// The host rows end the share at the upload, before a status exists. In the other rows the upload
// succeeds and the status request is the one that fails.
TEST_F(TwitterSharer, EachAnswerEndsInOneReport)
{
    ASSERT_TRUE(login());
    const QString generic = QStringLiteral("failed:There was an error while sharing:relogin=0:stop=0");
    struct Case {
        const char* name;
        bool toHost;
        fakes::HttpResponse answer;
        // Only the answer about the nonce asks for a new login. Other 401 or 403 answers keep
        // relogin at 0, and the service's own error text is shown when there is one.
        QString outcome;
    } cases[] = {
        {"upload without an address", true, fakes::HttpResponse{200, "application/xml", "<image_response><id>1</id></image_response>", {}}, generic},
        {"upload refused", true, fakes::scripted::clientError(401, "<error/>"), generic},
        {"status refused, nonce", false, fakes::scripted::clientError(401, R"({"request":"/1/statuses/update.json","error":"Invalid / used nonce"})"),
         "failed:Could not authenticate you. Please relogin.:relogin=1:stop=0"},
        {"status refused", false, fakes::scripted::clientError(403, R"({"request":"/1/statuses/update.json","error":"Status is a duplicate."})"),
         "failed:Status is a duplicate.:relogin=0:stop=0"},
        {"status refused without an error", false, fakes::scripted::clientError(403, "{}"), "failed:Unknown Error:relogin=0:stop=0"},
        {"status with an error in a success", false, fakes::scripted::errorBody(200, R"({"error":"over capacity"})"),
         "failed:over capacity:relogin=0:stop=0"},
    };
    int n = 0;
    for (const Case& c : cases) {
        if (c.toHost)
            host.answerNext(c.answer);
        else
            fake.answerNext(TwitterFake::kUpdatePath, c.answer);
        // The running number keeps the texts of the six shares apart.
        ASSERT_TRUE(share(PLVItem::image(panorama(), QStringLiteral("message %1").arg(++n))));
        settle(1);
        EXPECT_EQ(outcomes(), QStringList{c.outcome}) << c.name;
    }
    // An error inside a 200 answer counts as well: none of the rows may leave a posted status.
    EXPECT_TRUE(fake.statuses().isEmpty());
}

// Three shares run on one sharer: a shortened address that is sent, an address that is already
// short and is cancelled, and a shortener that fails. Each has to leave the sharer ready for the
// next.
TEST_F(TwitterSharer, UrlThroughTheShortenerAndTheComposeForm)
{
    ASSERT_TRUE(login());
    sharer->setItem(PLVItem::URL(QUrl(QStringLiteral("http://example.com/a%20b?x=1&y=2")), QStringLiteral("Look")));
    // Drops the calls recorded during the login, so the waits below see only this share.
    rec.calls.clear();
    sharer->share();
    // The form appears only after the shortener has answered, which happens through the event
    // loop.
    ASSERT_TRUE(waitFor([&] { return composeForm() != nullptr; }));
    afterTransition();
    EXPECT_EQ(shortener.longUrls(), QStringList{QStringLiteral("http://example.com/a%20b?x=1&y=2")}) << "the address as the item holds it";
    // Copied now because Send closes the form; it is compared with the posted status below.
    const QString text = composeForm()->textView()->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Look http://bit.ly/"))) << text.toStdString();
    EXPECT_FALSE(composeForm()->hasAttachment());
    click(composeForm()->sendButton());
    ASSERT_TRUE(waitFor([&] { return rec.ended({"finished", "failed", "cancelled"}); }));
    EXPECT_EQ(outcomes(), QStringList{"finished"});
    EXPECT_EQ(fake.statuses(), QStringList{text});

    // Already short: the item's own address, unescaped. Cancel ends the share as cancelled.
    shortener.answerNext(fakes::HttpResponse{200, "text/plain", "ALREADY_A_BITLY_LINK\n", {}});
    // Lets the form of the first share finish closing before the same sharer is used again.
    afterTransition();
    sharer->setItem(PLVItem::URL(QUrl(QStringLiteral("http://bit.ly/a%20b")), QStringLiteral("Short")));
    rec.calls.clear();
    sharer->share();
    // A compose form alone is not enough, as this sharer has already shown one. It also has to be
    // the current view again.
    ASSERT_TRUE(waitFor([&] { return composeForm() && PLV::currentHelper()->currentView() == sharer.get(); }));
    afterTransition();
    // The escaped blank is shown as a plain one, while the request to the shortener in the first
    // share kept "%20".
    EXPECT_EQ(composeForm()->textView()->text(), QStringLiteral("Short http://bit.ly/a b"));
    click(composeForm()->cancelButton());
    afterTransition();
    EXPECT_EQ(outcomes(), QStringList{"cancelled"});

    // A shortener that fails: an alert, and the long address.
    shortener.answerNext(fakes::HttpResponse{500, "text/plain", "INVALID_URI", {}});
    sharer->setItem(PLVItem::URL(QUrl(QStringLiteral("http://example.com/long")), QStringLiteral("Long")));
    rec.calls.clear();
    sharer->share();
    // The alert comes first and the form follows it. The failure is told to the user but does not
    // end the share.
    ASSERT_TRUE(waitFor([&] { return !alertTexts().isEmpty(); }));
    EXPECT_EQ(alertTexts(), QStringList{QStringLiteral("Shorten URL Error | We could not shorten the URL.")});
    afterTransition();
    ASSERT_NE(composeForm(), nullptr);
    EXPECT_EQ(composeForm()->textView()->text(), QStringLiteral("Long http://example.com/long"));
}

TEST_F(TwitterSharer, PinPageFailsTheLogin)
{
    // With no callback registered the service shows a PIN page and does not lead back to the
    // sharer. The login has to end as a failure and not wait forever.
    fake.setRegisteredCallback({});
    set("WebsiteHost", QStringLiteral("127.0.0.1"));
    // login() returns true because the login came to an end, not because it succeeded.
    ASSERT_TRUE(login());
    EXPECT_TRUE(rec.calls.last().startsWith(QStringLiteral("authFailed:Your PLVTwitter config is incorrect."))) << rec.calls.last().toStdString();
    EXPECT_FALSE(sharer->isAuthorized());
}

// The compose form of a URL share that another framework screen takes the place of, while it waits
// for its turn or while it is up, ends the share in its cancel report, once; nothing is posted.
TEST_F(TwitterSharer, AComposeFormThatAnotherScreenTakesThePlaceOfEndsTheShareCancelled)
{
    // Logged in as an earlier login left it.
    ASSERT_TRUE(PLV::setAuthValue(QStringLiteral("token"), QStringLiteral("accessKey"), sharerId()));
    ASSERT_TRUE(PLV::setAuthValue(QStringLiteral("secret"), QStringLiteral("accessSecret"), sharerId()));
    ui::ViewController* moving = nullptr;
    struct Case {
        const char* what;
        std::function<void()> before;        // what is on screen when the share starts
        std::function<bool()> formReady;     // the compose form is where the case wants it
    } cases[] = {
        {"waiting while the app's own screens move (offline: no shortening)",
         [&] {
             fnd::Reachability::setOverride(fnd::Reachability::Status::NotReachable);
             moving = new ui::ViewController;
             home->presentViewController(moving, true); // the clock stands still: it keeps moving
         },
         [&] { return PLV::currentHelper()->pendingView() == sharer.get(); }},
        {"waiting behind another framework screen",
         [&] {
             PLV::currentHelper()->showViewController(new ui::ViewController);
             afterTransition();
         },
         [&] { return PLV::currentHelper()->pendingView() == sharer.get(); }},
        {"up", [] {},
         [&] {
             if (PLV::currentHelper()->currentView() != sharer.get())
                 return false;
             afterTransition();
             return true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make();
        rec.calls.clear();
        c.before();
        sharer->setItem(PLVItem::URL(QUrl(QStringLiteral("http://example.com/pano")), QStringLiteral("Look")));
        sharer->share();
        // Waits on the network only where the shortener is asked; the manual clock moves only once
        // the form is where the case wants it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return composeForm() && c.formReady(); }, 30000));
        EXPECT_TRUE(rec.calls.isEmpty());
        PLV::currentHelper()->showViewController(new ui::ViewController);
        EXPECT_EQ(rec.calls, QStringList{"cancelled"});
        fnd::Reachability::setOverride(fnd::Reachability::Status::Reachable);
        for (int i = 0; i < 3; ++i) {
            afterTransition();
            settle(PLV::kPendingViewDelay + 0.001);
        }
        EXPECT_EQ(rec.calls, QStringList{"cancelled"}) << "one report";
        EXPECT_NE(PLV::currentHelper()->currentView(), sharer.get());
        PLV::currentHelper()->hideCurrentViewController();
        afterTransition();
        if (moving) {
            moving->dismissViewControllerAnimated(false);
            moving->deleteLater();
            moving = nullptr;
            PLV::currentHelper()->reset();
            settle(0.1);
        }
    }
    EXPECT_TRUE(fake.statuses().isEmpty());
}

// The friends answer's whole value is the list handed on: the service's bare list of ids (numbers
// as their decimal text); an answer that is not a list is no friends list.
TEST_F(TwitterSharer, FriendIdentifiersAreTheWholeListTheServiceAnswers)
{
    ASSERT_TRUE(login());
    ASSERT_EQ(rec.calls.last(), QStringLiteral("authFinished"));
    fake.setFriendIds({5, 6, 12345678901});
    struct Case {
        const char* what;
        std::optional<fakes::HttpResponse> answer; // none: the fake's own, the bare list
        const char* report;
    } cases[] = {
        {"the bare list", std::nullopt, "friends:3:5,6,12345678901"},
        {"an empty list", fakes::scripted::json(200, "[]"), "friends:0:"},
        {"an object, no list", fakes::scripted::json(200, R"({"ids":[5,6],"next_cursor":0})"),
         "friendsFailed:There was a problem getting your friends from Twitter"},
        {"not JSON", fakes::scripted::nonJson(), "friendsFailed:There was a problem getting your friends from Twitter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rec.calls.clear();
        if (c.answer)
            fake.answerNext(TwitterFake::kFriendsPath, *c.answer);
        sharer->requestUserFriends();
        ASSERT_TRUE(waitFor([&] { return rec.ended({"friends", "friendsFailed"}); }));
        EXPECT_EQ(rec.calls, QStringList{QString::fromLatin1(c.report)});
    }
    EXPECT_EQ(fake.received(TwitterFake::kFriendsPath).value(0).oauth.value(QStringLiteral("user_id")),
              QString::number(fake.userId()));
    EXPECT_TRUE(allRefusals().isEmpty()) << allRefusals().toStdString();
}
