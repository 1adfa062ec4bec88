// The Sina Weibo sharer against the loopback Sina fake: the password login through the framework's
// form, the alternating picture posts and their multipart body, the answers of the posts, follow,
// the friend identifiers; the password never in a log line.
#include "MicroblogFixture.h"
#include "SinaWeibo/PLVSinaWeibo.h"
#include "SinaWeibo/PLVSinaWeiboItem.h"
#include "SinaWeibo/PLVWeiboSendTag.h"

using fakes::SinaFake;
using namespace microblogtest;

namespace {

using sina::form;
using sina::kKey;
using sina::kPassword;
using sina::kSecret;
using sina::kUser;
using sina::tapLogin;
using sina::typeIn;

// The base constructor builds the fake with the same key and secret that sina::pointAt later
// writes into the sharer's settings. The two have to agree for the fake to accept the sharer's
// calls.
struct SinaSharer : MicroblogFixture<PLVSinaWeibo, SinaFake> {
    SinaSharer() : MicroblogFixture(kKey, kSecret) {}
    void SetUp() override
    {
        MicroblogFixture::SetUp();
        // Listening comes before pointAt, which reads the fake's base addresses, and those depend
        // on the port it listens on. Filling in the settings first would send the sharer to the
        // wrong place.
        listen();
        set(sina::pointAt(fake));
        // The dot's alternation is kept in the defaults and so outlives a sharer. With the key
        // gone the first picture post carries no dot; a value left by another test would turn
        // "abc", "abc.", "abc" round.
        fnd::Defaults::standard().remove(QString::fromLatin1(PLVWeiboSendTag::kDefaultsKey));
        make();
    }
    void TearDown() override
    {
        fnd::Defaults::standard().remove(QString::fromLatin1(PLVWeiboSendTag::kDefaultsKey));
        MicroblogFixture::TearDown();
    }

    // The whole road through the form; true once the login ended.
    bool loginWith(const QString& user, const QString& password)
    {
        sharer->authorize();
        // form() looks at the helper's top screen, so the transition has to end before the form
        // can be found and typed into.
        afterTransition();
        if (!form())
            return false;
        sina::submit(user, password);
        // A refused login gives true as well, so callers must look at the last report. The
        // recorder is not cleared here, unlike in share(): reports of earlier logins stay in the
        // list, and a caller who waits for a new outcome clears them first.
        return waitFor([&] { return rec.ended({"authFinished", "authFailed"}); });
    }
};

} // namespace

TEST_F(SinaSharer, PasswordLoginThroughTheFormWithReservedCharacters)
{
    // Installed before the login starts, so that the lines logged during its calls are held for
    // the search below.
    LogCapture log;
    ASSERT_TRUE(loginWith(kUser, kPassword));
    EXPECT_EQ(rec.calls.last(), QStringLiteral("authFinished")) << rec.calls.join(", ").toStdString() << refusals().toStdString();
    // Both values must arrive as typed, which takes exactly one round of encoding. A bare & would
    // cut the user name to "a", and the literal %2B in the password has to travel as %252B, or it
    // would be decoded to a plus sign.
    EXPECT_EQ(fake.lastUserName(), kUser);
    EXPECT_EQ(fake.lastPassword(), kPassword);
    EXPECT_EQ(stored("accessKey"), fake.accessToken());
    EXPECT_EQ(stored("accessSecret"), fake.accessTokenSecret());
    ASSERT_NE(sharer->getUser(), nullptr);
    EXPECT_EQ(sharer->getUser()->userID(), QString::number(fake.userId()));
    EXPECT_TRUE(refusals().isEmpty()) << refusals().toStdString();
    // The typed values are not kept, and the password appears in no log line.
    EXPECT_TRUE(PLV::getAuthValueForKey(QStringLiteral("password"), sharerId()).isNull());
    // Two spellings are searched for, the typed one and the one with & encoded as %26, since a
    // logged address would hold the latter. The first four characters are enough to catch a line
    // that was cut short.
    for (const QString& line : LogCapture::lines())
        EXPECT_FALSE(line.contains(QStringLiteral("p&ss")) || line.contains(QStringLiteral("p%26ss"))) << line.toStdString();
    // The token calls went over TLS.
    EXPECT_TRUE(fake.received(SinaFake::kAuthorizePath).value(0).oauth.baseString.startsWith("POST&https"));
    afterTransition();
    EXPECT_EQ(PLV::currentHelper()->currentView(), nullptr) << "the form closes once the service took the values";
}

TEST_F(SinaSharer, WrongPasswordKeepsTheFormOpenAndASecondTryLogsIn)
{
    ASSERT_TRUE(loginWith(kUser, QStringLiteral("wrong")));
    EXPECT_EQ(rec.calls.last(), QStringLiteral("authFailed:Invalid username or password."));
    ASSERT_NE(form(), nullptr) << "the form stays open";
    EXPECT_TRUE(stored("accessKey").isNull());
    EXPECT_FALSE(sharer->isAuthorized());

    // Drops the first try's authFailed, so that the wait below can be met by the second try's
    // report alone.
    rec.calls.clear();
    // Row 1 is the password. The user name is not typed again, so this login also needs the open
    // form to have kept row 0.
    typeIn(1, kPassword);
    tapLogin();
    ASSERT_TRUE(waitFor([&] { return rec.ended({"authFinished", "authFailed"}); }));
    EXPECT_EQ(rec.calls.last(), QStringLiteral("authFinished"));
}

TEST_F(SinaSharer, AccessStepRefusedLeavesNoLoginBehind)
{
    // The request token and authorisation steps get the fake's normal answers and the last step
    // alone is refused. The sharer has thus been handed a token by the time it fails, and must not
    // keep it as a login.
    fake.answerNext(SinaFake::kAccessTokenPath, fakes::scripted::clientError(403, R"({"error":"40302:Error: auth faild!"})"));
    ASSERT_TRUE(loginWith(kUser, kPassword));
    EXPECT_EQ(rec.calls.last(), QStringLiteral("authFailed:Invalid username or password."));
    EXPECT_FALSE(sharer->isAuthorized()) << "the token of the authorisation answer is no login";
}

TEST_F(SinaSharer, PicturePostsAlternateTheirDotAndAreThreePartBodies)
{
    ASSERT_TRUE(loginWith(kUser, kPassword));
    // The same text goes out three times and the stored flag turns over with each picture: no dot,
    // a dot, no dot. Two neighbouring posts of one text therefore differ.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(share(PLVItem::image(panorama(), QStringLiteral("abc"))));
        EXPECT_EQ(outcomes(), QStringList{"finished"}) << i << refusals().toStdString();
    }
    EXPECT_EQ(fake.statuses(), (QStringList{"abc", "abc.", "abc"}));
    const auto got = fake.received(SinaFake::kUploadPath);
    ASSERT_EQ(got.size(), 3);
    const fakes::MultipartMessage& m = got[0].multipart;
    EXPECT_EQ(m.names(), (QStringList{"source", "status", "pic"}));
    EXPECT_EQ(m.boundary, "0xKhTmLbOuNdArY");
    EXPECT_TRUE(m.closed);
    // This compares the raw header line, so the spelling counts, including the small d in
    // "disposition" and the order of the line's pieces.
    EXPECT_TRUE(m.parts[0].headerLines.value(0).startsWith("Content-disposition: form-data; name=\"source\""));
    EXPECT_EQ(m.part("pic")->header("Content-Type"), "image/jpeg");
    EXPECT_EQ(m.part("pic")->fileName, QStringLiteral("image.jpg"));
    // FF D8 are the two bytes that open a JPEG file, so the content is checked against the
    // declared type.
    EXPECT_TRUE(m.part("pic")->content.startsWith("\xff\xd8"));
    EXPECT_EQ(QString::fromUtf8(m.part("source")->content), kKey);

    // With a location, two parts more.
    PLVItem located = PLVItem::image(panorama(), QStringLiteral("here"));
    // The place is given as custom values under "latitude" and "longitude" and goes out as parts
    // named "lat" and "long", placed after the picture.
    located.setCustomValue(QStringLiteral("31.2"), QStringLiteral("latitude"));
    located.setCustomValue(QStringLiteral("121.5"), QStringLiteral("longitude"));
    ASSERT_TRUE(share(located));
    EXPECT_EQ(fake.received(SinaFake::kUploadPath).last().multipart.names(),
              (QStringList{"source", "status", "pic", "lat", "long"}));
}

TEST_F(SinaSharer, EachPostAnswerEndsInOneReport)
{
    ASSERT_TRUE(loginWith(kUser, kPassword));
    // The message depends on the kind of post. A refused text reports the whole body, while a
    // refused picture reports the body's error member, or a general sentence if there is none. A
    // 503 on a picture gives the general service message even though its body has an error member.
    // The path has to fit the picture flag, or the scripted answer would wait for a later call.
    struct Case {
        const char* name;
        const char* path;
        fakes::HttpResponse answer;
        bool picture;
        QString outcome;
    } cases[] = {
        {"text refused: the whole body", SinaFake::kUpdatePath, fakes::scripted::clientError(400, R"({"error":"40025:Error: repeated weibo text!"})"),
         false, R"(failed:{"error":"40025:Error: repeated weibo text!"}:relogin=0:stop=0)"},
        {"text with an error in a success", SinaFake::kUpdatePath, fakes::scripted::errorBody(200, R"({"error":"20019:repeated"})"),
         false, "failed:20019:repeated:relogin=0:stop=0"},
        {"picture, server error", SinaFake::kUploadPath, fakes::scripted::serverError(503, R"({"error":"x"})"), true,
         "failed:The service encountered an error. Please try again later.:relogin=0:stop=0"},
        {"picture refused with an error member", SinaFake::kUploadPath, fakes::scripted::clientError(400, R"({"error":"20006:too big"})"),
         true, "failed:20006:too big:relogin=0:stop=0"},
        {"picture refused without one", SinaFake::kUploadPath, fakes::scripted::clientError(403, "{}"), true,
         "failed:There was an error while sharing:relogin=0:stop=0"},
        {"picture with an error in a success", SinaFake::kUploadPath, fakes::scripted::errorBody(200, R"({"error":"10014:no rights"})"),
         true, "failed:10014:no rights:relogin=0:stop=0"},
    };
    for (const Case& c : cases) {
        fake.answerNext(c.path, c.answer);
        ASSERT_TRUE(share(c.picture ? PLVItem::image(panorama(), QStringLiteral("p")) : PLVItem::text(QStringLiteral("t"))));
        // share() returns at the first outcome. The extra second gives a wrong second report time
        // to arrive, and comparing the whole list then catches it.
        settle(1);
        EXPECT_EQ(outcomes(), QStringList{c.outcome}) << c.name;
    }
    // A picture without its message fails before the alternation is touched.
    const bool tagBefore = fnd::Defaults::standard().boolForKey(QString::fromLatin1(PLVWeiboSendTag::kDefaultsKey));
    // Taken so that the unchanged count below shows the failure came from the sharer itself,
    // before an upload reached the service.
    const int uploads = fake.received(SinaFake::kUploadPath).size();
    ASSERT_TRUE(share(PLVItem::image(panorama())));
    EXPECT_EQ(outcomes(), QStringList{"failed:Error message to share:relogin=0:stop=0"});
    EXPECT_EQ(fnd::Defaults::standard().boolForKey(QString::fromLatin1(PLVWeiboSendTag::kDefaultsKey)), tagBefore);
    EXPECT_EQ(fake.received(SinaFake::kUploadPath).size(), uploads);
}

TEST_F(SinaSharer, FollowAndFriendIdentifiers)
{
    ASSERT_TRUE(loginWith(kUser, kPassword));
    sharer->follow();
    // Checked before the wait for the call to arrive: the follow mark is set by follow() and does
    // not depend on the service having taken the request.
    EXPECT_TRUE(PLVSinaWeibo::staticSharerClass().isFollow());
    ASSERT_TRUE(waitFor([&] { return fake.following().contains(QStringLiteral("BremixJornwerk")); }));
    fake.setFriendIds({5, 6, 7});
    sharer->requestUserFriends();
    ASSERT_TRUE(waitFor([&] { return rec.ended({"friends", "friendsFailed"}); }));
    // The report holds the number of identifiers and then the identifiers in the order the service
    // gave them: 3, then 5,6,7.
    EXPECT_EQ(rec.calls.last(), QStringLiteral("friends:3:5,6,7"));
    EXPECT_EQ(fake.received(SinaFake::kFriendsPath).value(0).oauth.value(QStringLiteral("count")), QStringLiteral("5000"));
    // Logging out also takes back the follow mark that follow() set.
    sharer->logout();
    EXPECT_FALSE(PLVSinaWeibo::staticSharerClass().isFollow());
    EXPECT_TRUE(refusals().isEmpty()) << refusals().toStdString();
}

// The login form ends (its Cancel, or another framework screen taking its place) while the service
// checks the typed values: the running call ends with it, the login reports its cancellation once,
// and a later login through a new form goes through.
TEST_F(SinaSharer, ALoginFormEndedWhileItsValuesAreCheckedEndsTheCall)
{
    struct Case {
        const char* what;
        const char* heldPath; // the call that is running when the form ends
        bool displaced;       // another screen takes the form's place, else its Cancel
    } cases[] = {
        {"Cancel during the request token", SinaFake::kRequestTokenPath, false},
        {"Cancel during the user name and password call", SinaFake::kAuthorizePath, false},
        {"displaced during the user name and password call", SinaFake::kAuthorizePath, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make();
        rec.calls.clear();
        // The fake's list grows over the rounds, as each one ends with a full login. The count
        // before this round tells the new call from the earlier ones.
        const qsizetype before = fake.received(c.heldPath).size();
        fake.answerNext(c.heldPath, fakes::scripted::neverAnswer());
        sharer->authorize();
        afterTransition();
        ASSERT_NE(form(), nullptr);
        sina::submit(kUser, kPassword);
        // The form may be ended once the held call has reached the service. Earlier, there might
        // be no running call to end, or it might still be the step before.
        ASSERT_TRUE(waitFor([&] { return fake.received(c.heldPath).size() > before; }));
        ASSERT_TRUE(sharer->isLoginRunning());
        if (c.displaced) {
            PLV::currentHelper()->showViewController(new ui::ViewController);
        } else {
            ui::Button* cancel = form()->leftButton();
            QTest::mouseClick(cancel, Qt::LeftButton, Qt::NoModifier, cancel->rect().center());
        }
        // Checked without waiting, so the cancellation must be reported while the form is being
        // ended. The first authStarted comes with the form, the second with the tap on Login.
        EXPECT_EQ(rec.calls, (QStringList{"authStarted", "authStarted", "authCancelled"}));
        EXPECT_FALSE(sharer->isLoginRunning());
        EXPECT_EQ(oauth::Fetcher::shared().runningCount(), 0) << "the call is ended, not left to answer later";
        afterTransition();
        // A screen that waits for another to go is shown after this delay, so the displacing
        // screen is up once it has passed. It is then hidden, to leave the way free for the new
        // login form.
        settle(PLV::kPendingViewDelay + 0.001);
        afterTransition();
        PLV::currentHelper()->hideCurrentViewController();
        afterTransition();
        EXPECT_EQ(PLV::currentHelper()->currentView(), nullptr);

        ASSERT_TRUE(loginWith(kUser, kPassword));
        // The recorder still holds the cancelled login's three reports, followed by three of the
        // new one. A late report from the ended call would show up as an extra entry.
        EXPECT_EQ(rec.calls, (QStringList{"authStarted", "authStarted", "authCancelled", "authStarted", "authStarted",
                                          "authFinished"}));
        EXPECT_EQ(stored("accessKey"), fake.accessToken());
        sharer->logout();
        afterTransition();
    }
}

// A login form asked for in the moment before another waiting login form's turn is the one shown;
// the older one, which never shows, ends its login cancelled.
TEST_F(SinaSharer, ALoginFormAskedForBeforeAWaitingOnesTurnIsTheOneShown)
{
    PLV::currentHelper()->showViewController(new ui::ViewController);
    afterTransition();
    sharer->authorize(); // waits for the first screen to go
    PLV::currentHelper()->hideCurrentViewController();
    afterTransition(); // gone; the waiting form's turn is 0.02 s away

    PLVSinaWeibo second;
    qqtest::Recorder secondRec;
    second.setShareDelegate(&secondRec);
    second.authorize();
    // Waits one millisecond past the delay, so the older form's turn has come and gone. If it were
    // still waiting to be shown, it would take the newer form's place here.
    settle(PLV::kPendingViewDelay + 0.001);
    afterTransition();
    EXPECT_EQ(rec.calls, (QStringList{"authStarted", "authCancelled"}));
    EXPECT_EQ(secondRec.calls, QStringList{"authStarted"});
    ASSERT_NE(form(), nullptr);
    // Both forms look alike, so the delegate tells whose login the visible one belongs to.
    EXPECT_EQ(form()->delegate(), &second) << "the newer form stays up";

    sina::submit(kUser, kPassword);
    ASSERT_TRUE(waitFor([&] { return secondRec.ended({"authFinished", "authFailed"}); }));
    EXPECT_EQ(secondRec.calls, (QStringList{"authStarted", "authStarted", "authFinished"}));
    // The older login gets nothing from the newer one's success: its list is the same as before
    // the form was submitted.
    EXPECT_EQ(rec.calls, (QStringList{"authStarted", "authCancelled"}));
}

// The item made for this service: its factories, its views of the title, and what the sharer posts
// of it (the status as the text or the picture's status, the place as the "lat" and "long" parts).
TEST_F(SinaSharer, TheWeiboItemPostsItsStatusAndPlace)
{
    const fnd::Image picture = panorama();
    // Empty braces give a null string, which stands for a value the factory was not given. Title,
    // text and status are expected to be equal in each case, since they are views of one value.
    struct Case {
        const char* what;
        PLVSinaWeiboItem item;
        qint32 type;
        QString status, lat, lon;
    } cases[] = {
        {"status", PLVSinaWeiboItem::status(QStringLiteral("s1")), PLVItemShareTypeText, "s1", {}, {}},
        {"status and place", PLVSinaWeiboItem::status(QStringLiteral("s2"), "31.2", "121.5"), PLVItemShareTypeText, "s2",
         "31.2", "121.5"},
        {"image", PLVSinaWeiboItem::image(picture), PLVItemShareTypeImage, {}, {}, {}},
        {"image and status", PLVSinaWeiboItem::image(picture, QStringLiteral("s3")), PLVItemShareTypeImage, "s3", {}, {}},
        {"image, status and place", PLVSinaWeiboItem::image(picture, QStringLiteral("s4"), "-33.9", "151.2"),
         PLVItemShareTypeImage, "s4", "-33.9", "151.2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.item.shareType(), c.type);
        EXPECT_EQ(c.item.status(), c.status);
        EXPECT_EQ(c.item.title(), c.status);
        EXPECT_EQ(c.item.text(), c.status);
        EXPECT_EQ(c.item.lat(), c.lat);
        EXPECT_EQ(c.item.lon(), c.lon);
        // A missing place must leave no custom value at all. Qt's == treats null and empty strings
        // as equal, so the comparison of lat above cannot tell these apart and isNull() is needed.
        EXPECT_EQ(c.item.customValueForKey("latitude").isValid(), !c.lat.isNull());
        EXPECT_EQ(c.item.image().isNull(), c.type != PLVItemShareTypeImage);
    }
    PLVSinaWeiboItem viewed;
    viewed.setText(QStringLiteral("via text"));
    EXPECT_EQ(viewed.status(), QStringLiteral("via text"));
    // setText and setURL write to the same status, so the address replaces "via text". It is held
    // in encoded form, with the space as %20.
    viewed.setURL(QUrl(QStringLiteral("http://example.com/a b")));
    EXPECT_EQ(viewed.title(), QStringLiteral("http://example.com/a%20b"));
    EXPECT_EQ(viewed.URL(), QUrl(QStringLiteral("http://example.com/a%20b")));

    ASSERT_TRUE(loginWith(kUser, kPassword));
    ASSERT_TRUE(share(PLVSinaWeiboItem::status(QStringLiteral("from the item"))));
    EXPECT_EQ(outcomes(), QStringList{"finished"}) << refusals().toStdString();
    ASSERT_TRUE(share(PLVSinaWeiboItem::image(picture, QStringLiteral("placed"), "31.2", "121.5")));
    EXPECT_EQ(outcomes(), QStringList{"finished"}) << refusals().toStdString();
    // "placed" has no dot although it is the second post: the text post before it did not move the
    // alternation, and this is the first picture since SetUp cleared the flag.
    EXPECT_EQ(fake.statuses(), (QStringList{"from the item", "placed"}));
    // Copied by value, so the message does not depend on the list from received() living past this
    // line.
    const fakes::MultipartMessage m = fake.received(SinaFake::kUploadPath).last().multipart;
    EXPECT_EQ(m.names(), (QStringList{"source", "status", "pic", "lat", "long"}));
    EXPECT_EQ(m.part("lat")->content, "31.2");
    EXPECT_EQ(m.part("long")->content, "121.5");
}
