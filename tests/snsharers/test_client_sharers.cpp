// The Facebook, Renren and QZone sharers: their class answers, the stored login, the user check and
// the posts, as tables over the three services where they share a behaviour.
#include "ClientSharerFixture.h"
#include "ShareServices.h"
#include "SharersContainerService.h"

#include <QFileInfo>

namespace {

using Make = std::function<std::unique_ptr<PLVClientLibrarySharer>()>;
// These makers return the common base type, so one table can hold rows of the three services and
// build a new sharer for each row.
const Make kMakeFacebook = [] { return std::make_unique<PLVFacebook>(); };
const Make kMakeRenren = [] { return std::make_unique<PLVRenren>(); };
const Make kMakeQZone = [] { return std::make_unique<PLVQZone>(); };

// A plain TEST without the fixture: the class answers are static and need neither fakes nor stored
// logins.
TEST(ClientSharerClasses, AnswerAsTheirServices)
{
    struct Case {
        // A reference, not a copy, because the registry check below compares addresses. A copied
        // class object would have equal answers and still fail there.
        const PLVSharerClass& c;
        const char* title;
        bool text, friends;
    } cases[] = {
        {PLVFacebook::staticSharerClass(), "Facebook", true, true},
        {PLVRenren::staticSharerClass(), "Renren", false, true},
        {PLVQZone::staticSharerClass(), "QZone", false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.title);
        EXPECT_EQ(k.c.sharerTitle(), QString::fromLatin1(k.title));
        // The id is the title with a prefix, so "Renren" gives "PLVRenren". Stored tokens are
        // filed under this id, so a changed id would lose existing logins.
        EXPECT_EQ(k.c.sharerId(), QStringLiteral("PLV") + QString::fromLatin1(k.title));
        EXPECT_EQ(PLVSharerRegistry::classNamed(k.c.sharerId()), &k.c);
        EXPECT_TRUE(k.c.canShareImage);
        // Text and friends are the two answers that differ: Facebook has both, Renren has friends
        // without text, QZone has neither.
        EXPECT_EQ(k.c.canShareText, k.text);
        EXPECT_FALSE(k.c.canShareURL);
        EXPECT_FALSE(k.c.canShareFile);
        EXPECT_FALSE(k.c.canShareOffline);
        EXPECT_TRUE(k.c.requiresAuthentication);
        EXPECT_TRUE(k.c.shareRequiresInternetConnection);
        EXPECT_TRUE(k.c.haveUserInfo);
        EXPECT_EQ(k.c.haveFriends, k.friends);
        EXPECT_TRUE(k.c.skipWithAuthorizingFailed);
    }
    EXPECT_FALSE(PLVFacebook::staticSharerClass().titleIsLocalized);
}

// A new instance answers isAuthorized from the store alone.
TEST_F(ClientSharers, ANewInstanceRestoresTheStoredLoginWithoutTheNetwork)
{
    const QDateTime ahead = QDateTime::currentDateTimeUtc().addDays(30);
    // A minute back, so the date has passed already when the first row runs and the outcome does
    // not hang on the speed of the test.
    const QDateTime past = QDateTime::currentDateTimeUtc().addSecs(-60);
    // The rows spell out a different rule per service. Facebook wants a token and a date but does
    // not weigh the date, so one that has passed still counts. QZone wants a token, an open id and
    // a date still ahead.
    struct Case {
        const char* what;
        Make make;
        const char* tokenKey;
        const char* expiryKey;
        bool token;
        // An empty optional leaves the key unset. The row then tests an absent date, which is not
        // the same as a date in the past.
        std::optional<QDateTime> expiry;
        std::optional<QString> openId; // QZone only
        bool authorized;
    } cases[] = {
        {"Facebook: token and expiry", kMakeFacebook, "FBAccessToken", "FBExpirationDate", true, ahead, {}, true},
        {"Facebook: an expired date still counts", kMakeFacebook, "FBAccessToken", "FBExpirationDate", true, past, {}, true},
        {"Facebook: token without expiry", kMakeFacebook, "FBAccessToken", "FBExpirationDate", true, {}, {}, false},
        {"Facebook: expiry without token", kMakeFacebook, "FBAccessToken", "FBExpirationDate", false, ahead, {}, false},
        {"Facebook: nothing", kMakeFacebook, "FBAccessToken", "FBExpirationDate", false, {}, {}, false},
        {"Renren: token and expiry", kMakeRenren, "RRAccessToken", "RRExpirationDate", true, ahead, {}, true},
        {"Renren: token without expiry", kMakeRenren, "RRAccessToken", "RRExpirationDate", true, {}, {}, false},
        {"QZone: token, expiry and open id", kMakeQZone, "QZoneAccessToken", "QZoneExpirationDate", true, ahead, QStringLiteral("OID"), true},
        {"QZone: without open id", kMakeQZone, "QZoneAccessToken", "QZoneExpirationDate", true, ahead, {}, false},
        {"QZone: expired", kMakeQZone, "QZoneAccessToken", "QZoneExpirationDate", true, past, QStringLiteral("OID"), false},
        {"QZone: token without expiry", kMakeQZone, "QZoneAccessToken", "QZoneExpirationDate", true, {}, QStringLiteral("OID"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this a row would inherit the stores of the one before: "Facebook: nothing" would
        // find the token and date of earlier rows and count as logged in.
        clearStoredLogins();
        auto sharer = c.make();
        if (c.token) {
            // The token goes to the auth store under the sharer's id, while the date and the open
            // id go to the defaults. The two stores can disagree, which is what the half-filled
            // rows play through.
            ASSERT_TRUE(PLV::setAuthValue(QStringLiteral("stored-token"), QString::fromLatin1(c.tokenKey), sharer->sharerId()));
        }
        if (c.expiry)
            fnd::Defaults::standard().setValue(QString::fromLatin1(c.expiryKey), *c.expiry);
        if (c.openId)
            fnd::Defaults::standard().setValue(QStringLiteral("QZoneOpenId"), *c.openId);
        EXPECT_EQ(sharer->client(), nullptr); // made on the first isAuthorized
        // The first call has a side effect: it makes the client and loads the stored login into
        // it. The second call finds that client, and both must give the same answer.
        EXPECT_EQ(sharer->isAuthorized(), c.authorized);
        ASSERT_NE(sharer->client(), nullptr);
        EXPECT_EQ(sharer->isAuthorized(), c.authorized); // now from the client
        if (c.authorized) {
            EXPECT_EQ(sharer->client()->accessToken(), QStringLiteral("stored-token"));
        }
        // A share without a login fails at once, in one report, and sends nothing.
        if (!c.authorized) {
            recorder.calls.clear();
            sharer->setShareDelegate(&recorder);
            sharer->setItem(PLVItem::image(panorama(), QStringLiteral("t")));
            sharer->share();
            // Compared without a wait, as the refusal arrives before share returns. The list also
            // holds no second outcome.
            EXPECT_EQ(recorder.outcomes(),
                      QStringList{QStringLiteral("failed:Could not authenticate you. Please relogin.:relogin=0:stop=0")});
        }
    }
    // Gives a request sent late time to reach a fake before the count, which covers the rows
    // together.
    QTest::qWait(50);
    EXPECT_EQ(apiRequests(), 0);
}

// The user check after the dialog: what it answers, what is stored and reported.
TEST_F(ClientSharers, TheUserCheckStoresTheLoginOnlyForAUser)
{
    // Each row sets one answer to the user check and names the single report that must follow. The
    // rows without a user still get a well-formed reply in most cases, so the sharer has to look
    // inside it.
    struct Case {
        const char* what;
        Make make;
        std::function<void()> arrange;
        const char* report;
        // A null pointer marks a row whose check must fail. Numeric ids come out as text, so
        // 100002 in the answer becomes "100002". QZone's answer has no id, and the nickname serves
        // as one.
        const char* userID;
    } cases[] = {
        {"Facebook: a user", kMakeFacebook, [] {}, "authFinished", "100001"},
        {"Facebook: a numeric id", kMakeFacebook,
         [&] { facebook.meAnswer = fakes::scripted::json(200, R"({"id":100002,"name":"N"})"); }, "authFinished", "100002"},
        {"Facebook: no id", kMakeFacebook, [&] { facebook.meAnswer = fakes::scripted::json(200, R"({"name":"Nobody"})"); },
         "authFailed:There was a problem verifying credentials from Facebook", nullptr},
        {"Facebook: a null id", kMakeFacebook, [&] { facebook.meAnswer = fakes::scripted::json(200, R"({"id":null})"); },
         "authFailed:There was a problem verifying credentials from Facebook", nullptr},
        {"Facebook: the service refuses", kMakeFacebook,
         [&] { facebook.meAnswer = fakes::scripted::json(400, R"({"error":{"message":"Session expired","code":190}})"); },
         "authFailed:Session expired", nullptr},
        {"Renren: a user", kMakeRenren, [] {}, "authFinished", "300001"},
        {"Renren: an empty array", kMakeRenren, [&] { renren.userInfoAnswer = fakes::scripted::json(200, "[]"); },
         "authFailed:There was a problem verifying credentials from Renren", nullptr},
        {"Renren: not an array", kMakeRenren, [&] { renren.userInfoAnswer = fakes::scripted::json(200, R"({"uid":1})"); },
         "authFailed:There was a problem verifying credentials from Renren", nullptr},
        {"Renren: no uid", kMakeRenren, [&] { renren.userInfoAnswer = fakes::scripted::json(200, R"([{"name":"x"}])"); },
         "authFailed:There was a problem verifying credentials from Renren", nullptr},
        {"QZone: a nickname", kMakeQZone, [] {}, "authFinished", "QZone User"},
        {"QZone: no nickname", kMakeQZone, [&] { qzone.userInfoAnswer = fakes::scripted::json(200, R"({"ret":0,"msg":""})"); },
         "authFailed:There was a problem verifying credentials from QZone", nullptr},
        {"QZone: a result code", kMakeQZone,
         [&] { qzone.userInfoAnswer = fakes::scripted::json(200, R"({"ret":100030,"msg":"no permission"})"); },
         "authFailed:no permission", nullptr},
        {"QZone: a message with format marks, shown as it came", kMakeQZone,
         [&] { qzone.userInfoAnswer = fakes::scripted::json(200, R"({"ret":100030,"msg":"%d of %@ denied"})"); },
         "authFailed:%d of %@ denied", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearStoredLogins();
        // The fakes outlive a row, so the good answers are put back before arrange changes one of
        // them. Otherwise a row with an empty arrange would depend on its place in the table.
        facebook.meAnswer = fakes::scripted::json(200, R"({"id":"100001","name":"Fake User"})");
        renren.userInfoAnswer = fakes::scripted::json(200, R"([{"uid":300001,"name":"Renren User"}])");
        qzone.userInfoAnswer = fakes::scripted::json(200, R"({"ret":0,"msg":"","nickname":"QZone User"})");
        c.arrange();
        auto sharer = c.make();
        recorder.calls.clear();
        sharer->setShareDelegate(&recorder);
        // Needed for more than its answer: this call makes the client. Before it, client() is null
        // and the setters below would dereference a null pointer.
        ASSERT_FALSE(sharer->isAuthorized());
        // As the dialog leaves the client: a token of the service, its lifetime (and the open id).
        const QString token = fakeFor(*sharer).issueToken();
        const QDateTime expiry = QDateTime::currentDateTimeUtc().addDays(60);
        sharer->client()->setAccessToken(token);
        sharer->client()->setExpirationDate(expiry);
        // Only QZone's client takes an open id, so the cast selects that service and the other
        // rows pass by.
        if (auto* q = dynamic_cast<PLVQZone*>(sharer.get()))
            q->tencentClient()->setOpenId(qzone.openId);
        // Called directly in place of the dialog's end. From here the sharer runs its normal path:
        // user check, then storing the login or discarding it.
        sharer->didLogin(sharer->client());
        ASSERT_TRUE(waitFor([&] { return recorder.calls.contains(QString::fromLatin1(c.report)); })) << recorder.calls.join(" | ").toStdString();
        // The whole sequence: a failed check discards the login without a logout report.
        EXPECT_EQ(recorder.calls, QStringList{QString::fromLatin1(c.report)});
        // Everything below follows from this one flag: token, date and user record must be there
        // together or be absent together.
        const bool passed = c.userID != nullptr;
        EXPECT_EQ(sharer->storedToken(), passed ? token : QString());
        EXPECT_EQ(sharer->storedExpiry().isValid(), passed);
        EXPECT_EQ(QFileInfo::exists(sharer->sharerClass().userInfoPath()), passed);
        if (passed) {
            EXPECT_EQ(sharer->getUser()->userID(), QString::fromLatin1(c.userID));
            // Compared exactly, so the store has to keep the milliseconds that currentDateTimeUtc
            // carries. A date cut to whole seconds would fail here.
            EXPECT_EQ(sharer->storedExpiry(), expiry);
            EXPECT_TRUE(sharer->isAuthorized());
            if (dynamic_cast<PLVQZone*>(sharer.get())) {
                EXPECT_EQ(fnd::Defaults::standard().value("QZoneOpenId").toString(), qzone.openId);
            }
        } else {
            EXPECT_FALSE(sharer->isAuthorized()); // logged out
            EXPECT_EQ(sharer->user(), nullptr);
            EXPECT_FALSE(fnd::Defaults::standard().value("QZoneOpenId").isValid());
        }
        // The "Verifying user..." overlay went away with the check.
        settle(1);
        // The indicator may never have been made, so null is accepted first. That order also keeps
        // isVisible from being called on a null pointer.
        EXPECT_TRUE(!PLVActivityIndicator::existingIndicator() || !PLVActivityIndicator::existingIndicator()->isVisible());
    }
    expectNoFaults();
}

// Facebook accepts the user here, and the failure comes afterwards, when the token is to be
// stored. The sharer must then undo the whole login and not keep the parts that could be saved.
TEST_F(ClientSharers, ALoginTheKeychainCannotKeepFailsAndLeavesNothing)
{
    // Behaves like a locked keychain: nothing is found, storing fails with an error text, and
    // removing reports success so that the clean-up is not what fails.
    struct RefusingStore : sec::KeychainStore {
        std::optional<QString> read(const QString&, const QString&, fnd::Error*) override { return std::nullopt; }
        bool store(const QString&, const QString&, const QString&, fnd::Error* e) override
        {
            // The caller may pass no error object, so the pointer is tested before it is written
            // to.
            if (e)
                *e = fnd::Error(sec::Keychain::errorDomain(), 1, QStringLiteral("locked"));
            return false;
        }
        bool remove(const QString&, const QString&, fnd::Error*) override { return true; }
    };
    // Installed before the sharer exists, so its first look at the stored login already goes to
    // this store. The keychain takes ownership of it.
    sec::Keychain::setStore(std::make_unique<RefusingStore>());
    PLVFacebook sharer;
    sharer.setShareDelegate(&recorder);
    // The answer is ignored on purpose. The call is there to make the client that facebook() hands
    // out in the next line.
    sharer.isAuthorized();
    sharer.facebook()->setAccessToken(facebook.issueToken());
    sharer.facebook()->setExpirationDate(QDateTime::currentDateTimeUtc().addDays(1));
    sharer.didLogin(sharer.client());
    ASSERT_TRUE(waitFor([&] { return recorder.calls.filter("authFailed").size() == 1; }));
    // The store's own text, "locked", ends the message, so the user learns the cause and not just
    // that the login failed.
    EXPECT_EQ(recorder.calls, QStringList{QStringLiteral("authFailed:The login to Facebook could not be kept: locked")});
    EXPECT_FALSE(sharer.isAuthorized());
    // A date left behind without its token would be half a login, so it must be gone as well.
    EXPECT_FALSE(fnd::Defaults::standard().value("FBExpirationDate").isValid());
    EXPECT_FALSE(QFileInfo::exists(sharer.sharerClass().userInfoPath()));
}

// What each item posts (or why it posts nothing), told by the fakes.
TEST_F(ClientSharers, PostsGoByTheServicesMethods)
{
    // Encoded once and kept, so the file row can compare the posted bytes with exactly these.
    const QByteArray raw = panorama(300, 60).jpegData(0.9);
    struct Case {
        const char* what;
        Make make;
        std::function<PLVItem()> item;
        // The full outcome with its relogin and stop flags. Both are 0 in the failing rows, so a
        // rejected item neither asks for a new login nor stops the sharing.
        const char* outcome;
        const char* call; // the call the fake received; nullptr: nothing sent
    } cases[] = {
        {"Facebook picture", kMakeFacebook, [] { return PLVItem::image(panorama(), QStringLiteral("Sunset 日落")); }, "finished", "photos.upload"},
        {"Facebook text", kMakeFacebook, [] { return PLVItem::text(QStringLiteral("Hello & good+bye")); }, "finished", "stream.publish"},
        {"Facebook file", kMakeFacebook, [&] { return PLVItem::file(raw, "p.jpg", "image/jpeg", QStringLiteral("A file")); }, "finished", "photos.upload"},
        {"Facebook picture without title", kMakeFacebook, [] { return PLVItem::image(panorama()); },
         "failed:Error message to share:relogin=0:stop=0", nullptr},
        {"Renren picture", kMakeRenren, [] { return PLVItem::image(panorama(), QStringLiteral("Caption 标题")); }, "finished", "photos.upload"},
        {"Renren picture without title", kMakeRenren, [] { return PLVItem::image(panorama()); },
         "failed:Error message to share:relogin=0:stop=0", nullptr},
        {"Renren text without title", kMakeRenren, [] { return PLVItem::text(QStringLiteral("t")); },
         "failed:Error message to share:relogin=0:stop=0", nullptr},
        {"Renren text is not posted", kMakeRenren,
         [] { PLVItem i = PLVItem::text(QStringLiteral("t")); i.setTitle(QStringLiteral("x")); return i; },
         "failed:There was an error while sharing:relogin=0:stop=0", nullptr},
        {"QZone picture", kMakeQZone, [] { return PLVItem::image(panorama(), QStringLiteral("海边的全景")); }, "finished", "photo/upload_pic"},
        {"QZone picture without title", kMakeQZone, [] { return PLVItem::image(panorama()); },
         "failed:Error message to share:relogin=0:stop=0", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearStoredLogins();
        auto sharer = c.make();
        fakes::SnsFake& fake = fakeFor(*sharer);
        storeLogin(*sharer);
        recorder.calls.clear();
        sharer->setShareDelegate(&recorder);
        const PLVItem item = c.item();
        sharer->setItem(item);
        // The fakes keep the requests of earlier rows, so a row that must send nothing is judged
        // by an unchanged count and not by zero.
        const int before = int(fake.api().requests().size());
        sharer->share();
        ASSERT_TRUE(waitFor([&] { return !recorder.outcomes().isEmpty(); }));
        // The first outcome ends the wait. This pause lets a second outcome or a late request
        // appear before the exact checks.
        QTest::qWait(20);
        EXPECT_EQ(recorder.outcomes(), QStringList{QString::fromLatin1(c.outcome)});
        // "started" belongs to a real post: an item turned away before sending reports its failure
        // alone.
        EXPECT_EQ(recorder.calls.contains("started"), c.call != nullptr);
        if (!c.call) {
            EXPECT_EQ(int(fake.api().requests().size()), before);
            // The checks below read the last request, which for such a row would be one from an
            // earlier row or none at all.
            continue;
        }
        const fakes::HttpRequest& last = fake.api().requests().last();
        EXPECT_EQ(last.method, "POST");
        if (sharer->sharerId() == QLatin1String("PLVFacebook")) {
            const auto calls = facebook.callsTo(QString::fromLatin1(c.call));
            ASSERT_FALSE(calls.isEmpty());
            if (item.shareType() == PLVItemShareTypeText) {
                EXPECT_EQ(calls.last().field("message"), item.text());
            } else {
                EXPECT_EQ(calls.last().field("caption"), item.title());
                // A file goes out byte for byte. A picture is encoded as JPEG at quality 0.5, and
                // encoding the same image again here yields the same bytes to compare with.
                EXPECT_EQ(calls.last().file->content, item.shareType() == PLVItemShareTypeFile ? raw : item.image().jpegData(0.5));
            }
        } else if (sharer->sharerId() == QLatin1String("PLVRenren")) {
            const auto calls = renren.callsTo(QStringLiteral("photos.upload"));
            ASSERT_FALSE(calls.isEmpty());
            EXPECT_EQ(calls.last().field("caption"), item.title());
            // The default panorama is 1200 by 240 and must arrive unscaled. The decoded size is
            // compared, not the bytes, so the encoding quality is left open here.
            EXPECT_EQ(renren.lastPicture().size(), QSize(1200, 240));
        } else {
            const auto calls = qzone.callsTo(QStringLiteral("photo/upload_pic"));
            ASSERT_FALSE(calls.isEmpty());
            EXPECT_EQ(calls.last().field("title"), QStringLiteral("Bremix分享图片"));
            EXPECT_EQ(calls.last().field("photodesc"), item.title());
            EXPECT_EQ(qzone.lastPicture().size(), QSize(1200, 240));
        }
    }
    expectNoFaults();
}

TEST_F(ClientSharers, AServiceThatRefusesThePostFailsTheShareOnce)
{
    // The service answers with status 200 in these rows and refuses in the body: error_code for
    // Facebook and Renren, a negative ret for QZone. A sharer that trusted the status would report
    // a success.
    struct Case {
        const char* what;
        Make make;
        std::function<void()> arrange;
        const char* outcome;
    } cases[] = {
        {"Facebook error", kMakeFacebook, [&] { facebook.methodAnswer = fakes::scripted::json(200, R"({"error_code":324,"error_msg":"Missing or invalid image file"})"); },
         "failed:Missing or invalid image file:relogin=0:stop=0"},
        {"Renren error", kMakeRenren, [&] { renren.methodAnswer = fakes::scripted::json(200, R"({"error_code":20001,"error_msg":"Too big"})"); },
         "failed:Too big:relogin=0:stop=0"},
        {"QZone result code", kMakeQZone, [&] { qzone.uploadAnswer = fakes::scripted::json(200, R"({"ret":-12,"msg":"album full"})"); },
         "failed:album full:relogin=0:stop=0"},
        {"QZone message with format marks, shown as it came", kMakeQZone,
         [&] { qzone.uploadAnswer = fakes::scripted::json(200, R"({"ret":-12,"msg":"album %d is 100%% full of %@"})"); },
         "failed:album %d is 100%% full of %@:relogin=0:stop=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearStoredLogins();
        // These answers are not reset between rows. It works because the second QZone row
        // overwrites the first and the other fakes are used once; an accepted post added at the
        // end would need its answer put back.
        c.arrange();
        auto sharer = c.make();
        storeLogin(*sharer);
        recorder.calls.clear();
        sharer->setShareDelegate(&recorder);
        sharer->setItem(PLVItem::image(panorama(), QStringLiteral("t")));
        sharer->share();
        ASSERT_TRUE(waitFor([&] { return !recorder.outcomes().isEmpty(); }));
        QTest::qWait(20);
        // The last row must keep both signs of "100%%". Run through a formatter, the text would
        // shrink to "100%" and %d would ask for an argument that was never passed.
        EXPECT_EQ(recorder.outcomes(), QStringList{QString::fromLatin1(c.outcome)});
        // The sharer lets go of its request after a refusal too, so a later share does not meet a
        // finished one.
        EXPECT_EQ(sharer->uploadImgRequest(), nullptr);
    }

    // The QZone client refuses to upload without an open id: the share still ends once.
    clearStoredLogins();
    PLVQZone qz;
    qz.setShareDelegate(&recorder);
    recorder.calls.clear();
    // Makes the client, which send uses. The stores were just cleared, so it has neither a token
    // nor an open id.
    qz.isAuthorized();
    qz.setItem(PLVItem::image(panorama(), QStringLiteral("t")));
    // Calls send directly, because share would already stop at the login check and never reach the
    // client's own refusal.
    EXPECT_FALSE(qz.send());
    EXPECT_EQ(recorder.outcomes(), QStringList{QStringLiteral("failed:Could not authenticate you. Please relogin.:relogin=0:stop=0")});
}

TEST_F(ClientSharers, FriendsOfFacebookAndRenren)
{
    struct Case {
        const char* what;
        Make make;
        std::function<void()> arrange;
        // Friends are reported as their ids joined by commas, in the order expected from the
        // service, so a changed order fails as well.
        const char* report;
    } cases[] = {
        {"Facebook", kMakeFacebook, [] {}, "friends:200001,200002"},
        {"Renren", kMakeRenren, [] {}, "friends:300002,300003"},
        {"Facebook, not an array", kMakeFacebook, [&] { facebook.methodAnswer = fakes::scripted::json(200, R"({"x":1})"); },
         "friendsFailed:There was a problem getting your friends from Facebook"},
    };
    // Puts the error's text into the report, so the row with the malformed answer can compare the
    // message and not just the fact of a failure.
    struct FriendsRecorder : Recorder {
        bool sharerRequestUsersFriendsFailedWithError(PLVSharer*, const fnd::Error& e) override
        {
            return take("friendsFailed", "friendsFailed:" + e.localizedDescription);
        }
    } rec;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearStoredLogins();
        // Cleared before arrange, so a Facebook row gets a scripted reply only if it sets one
        // itself, and otherwise the fake's own list of friends.
        facebook.methodAnswer = {};
        c.arrange();
        auto sharer = c.make();
        storeLogin(*sharer);
        rec.calls.clear();
        sharer->setShareDelegate(&rec);
        sharer->requestUserFriends();
        ASSERT_TRUE(waitFor([&] { return !rec.calls.isEmpty(); }));
        EXPECT_EQ(rec.calls, QStringList{QString::fromLatin1(c.report)});
        // Checked after success and failure alike: the request is released in both cases.
        EXPECT_EQ(sharer->appFriendsRequest(), nullptr);
    }
    // The fake has kept the calls of the whole loop, so the first entry is the one made by the
    // first Facebook row.
    const auto calls = facebook.callsTo(QStringLiteral("friends.getAppUsers"));
    ASSERT_FALSE(calls.isEmpty());
    EXPECT_EQ(calls[0].field("session_key"), QStringLiteral("0123456789abcdef0123456789abcdef"));
    expectNoFaults();
}

} // namespace

namespace {

// The share list offers a client-library service only while its stored login counts.
TEST_F(ClientSharers, TheShareListOffersOnlyLoginsThatCount)
{
    registerShareServices();
    // The switch sits on the registered class, not on a sharer, and outlasts this test. That is
    // why the end of the test turns it off again.
    for (const char* name : {"PLVFacebook", "PLVQZone", "PLVRenren"})
        PLVSharerRegistry::classNamed(QString::fromLatin1(name))->setCanShare(true);
    // Facebook: stored; QZone: stored but expired; Renren: a token without its expiry date.
    ASSERT_TRUE(PLV::setAuthValue(QStringLiteral("t1"), QStringLiteral("FBAccessToken"), QStringLiteral("PLVFacebook")));
    fnd::Defaults::standard().setValue("FBExpirationDate", QDateTime::currentDateTimeUtc().addDays(1));
    ASSERT_TRUE(PLV::setAuthValue(QStringLiteral("t2"), QStringLiteral("QZoneAccessToken"), QStringLiteral("PLVQZone")));
    // One second in the past is enough: the login is complete but for its date, so the date alone
    // keeps QZone off the list.
    fnd::Defaults::standard().setValue("QZoneExpirationDate", QDateTime::currentDateTimeUtc().addSecs(-1));
    fnd::Defaults::standard().setValue("QZoneOpenId", qzone.openId);
    ASSERT_TRUE(PLV::setAuthValue(QStringLiteral("t3"), QStringLiteral("RRAccessToken"), QStringLiteral("PLVRenren")));

    SharersContainerService* list = SharersContainerService::getInstance();
    // The list is a single shared instance, so it is marked as new after each change to the stores
    // and before the array is read.
    list->setBNew(true);
    QStringList offered;
    for (const PLVSharerRef& s : list->canShareSharersArray())
        offered << s->sharerId();
    EXPECT_EQ(offered, QStringList{QStringLiteral("PLVFacebook")});

    // A fresh QZone login is offered, after Facebook in the fixed order.
    fnd::Defaults::standard().setValue("QZoneExpirationDate", QDateTime::currentDateTimeUtc().addDays(90));
    list->setBNew(true);
    offered.clear();
    for (const PLVSharerRef& s : list->canShareSharersArray())
        offered << s->sharerId();
    EXPECT_EQ(offered, (QStringList{QStringLiteral("PLVFacebook"), QStringLiteral("PLVQZone")}));
    // Puts the shared state back for later tests: the classes can no longer share, and the list is
    // marked as new so that it does not keep offering the two logins.
    for (const char* name : {"PLVFacebook", "PLVQZone", "PLVRenren"})
        PLVSharerRegistry::classNamed(QString::fromLatin1(name))->setCanShare(false);
    list->setBNew(true);
    // Both builds of the list must judge the logins from the stores alone, without asking a
    // service.
    EXPECT_EQ(apiRequests(), 0);
}

} // namespace
