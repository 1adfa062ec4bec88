// Each client-library service's road against its fake: the login in the service's real page inside
// the app, the user check, a picture post whose body the fake checks, and the logout.
#include "ClientSharerFixture.h"

#include <QFileInfo>

namespace {

// Two objects share the work for a service: the first logs in through the page, and the second
// starts from the stores, posts and logs out. A login held only in the first object's memory would
// therefore fail at the post.
TEST_F(ClientSharers, EachServiceLogsInPostsAPictureAndLogsOut)
{
    // One row per service. Its make function builds a fresh sharer on each call, and the loop
    // calls it three times: for the login, for the post, and for the last look after the logout.
    struct Road {
        const char* name;
        std::function<std::unique_ptr<PLVClientLibrarySharer>()> make;
        fakes::SnsFake* fake;
        const char* userName;
        // Runs once the share has finished. An ASSERT in it leaves just the lambda, so the logout
        // steps still run after a failed check of the post.
        std::function<void(const PLVItem&)> checkPost;
        QStringList storedKeys; // defaults-store keys of the login
    };
    const fnd::Image picture = panorama(4000, 480);
    Road roads[] = {
        {"Facebook", [] { return std::make_unique<PLVFacebook>(); }, &facebook, "Fake User",
         [&](const PLVItem& item) {
             // The fake keeps its calls, so a count of exactly one also rules out a picture posted
             // twice.
             const auto calls = facebook.callsTo(QStringLiteral("photos.upload"));
             ASSERT_EQ(calls.size(), 1);
             EXPECT_EQ(calls[0].field("caption"), item.title());
             EXPECT_EQ(calls[0].file->contentType, "image/png");
             EXPECT_EQ(facebook.lastPicture().size(), QSize(4000, 480));
         },
         {QStringLiteral("FBExpirationDate")}},
        {"Renren", [] { return std::make_unique<PLVRenren>(); }, &renren, "Renren User",
         [&](const PLVItem& item) {
             const auto calls = renren.callsTo(QStringLiteral("photos.upload"));
             ASSERT_EQ(calls.size(), 1);
             EXPECT_EQ(calls[0].field("caption"), item.title());
             EXPECT_EQ(calls[0].file->fileName, QStringLiteral("no.jpg"));
             EXPECT_EQ(renren.lastPicture().size(), QSize(4000, 480));
             // Once at the login, once for the restored login of the new instance.
             EXPECT_EQ(renren.sessionKeyRequests(), 2);
         },
         {QStringLiteral("RRExpirationDate")}},
        {"QZone", [] { return std::make_unique<PLVQZone>(); }, &qzone, "QZone User",
         [&](const PLVItem& item) {
             const auto calls = qzone.callsTo(QStringLiteral("photo/upload_pic"));
             ASSERT_EQ(calls.size(), 1);
             // The title field carries a fixed text here. The item's own title travels in
             // photodesc, unlike the caption of the other two services.
             EXPECT_EQ(calls[0].field("title"), QStringLiteral("Bremix分享图片"));
             EXPECT_EQ(calls[0].field("photodesc"), item.title());
             EXPECT_EQ(qzone.lastPicture().size(), QSize(4000, 480));
         },
         {QStringLiteral("QZoneExpirationDate"), QStringLiteral("QZoneOpenId")}},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        auto sharer = road.make();
        // One recorder serves both sharers and the three rows, so it is emptied before each stage
        // whose exact sequence is compared.
        recorder.calls.clear();
        sharer->setShareDelegate(&recorder);

        // Log in through the service's page.
        sharer->authorize();
        // Checked without a wait: the start has to be reported before authorize returns, while the
        // page is still loading.
        EXPECT_EQ(recorder.calls, QStringList{QStringLiteral("authStarted")});
        // An ASSERT, because the dialog is dereferenced right below and must exist by then.
        ASSERT_TRUE(snstest::pageShown(*sharer->client()));
        // The dialog lies over the whole window, inside the app.
        sns::LoginDialog* dialog = sharer->client()->loginDialog();
        EXPECT_EQ(dialog->window(), win);
        EXPECT_EQ(dialog->geometry(), win->rect());
        EXPECT_TRUE(dialog->isVisible());
        testsupport::saveArtifact(win->grab().toImage(), QStringLiteral("sns_%1_login_dialog").arg(QString::fromLatin1(road.name)));
        ASSERT_TRUE(snstest::logInThroughPage(*sharer->client()));
        // The list already holds authStarted, so the wait is for a second entry. Waiting for a
        // non-empty list would return at once, before the user check has answered.
        ASSERT_TRUE(waitFor([&] { return recorder.calls.size() > 1; }));
        EXPECT_EQ(recorder.calls, (QStringList{QStringLiteral("authStarted"), QStringLiteral("authFinished")}));
        ASSERT_EQ(road.fake->loginsSubmitted(), 1);
        // Read back from the store and compared with what the fake gave out, which ties the stored
        // login to this very submission of the page.
        EXPECT_EQ(sharer->storedToken(), road.fake->issuedToken());
        // The token is not among these keys, as storedToken covers it. They hold the expiry date
        // and, for QZone, the open id as well.
        for (const QString& key : road.storedKeys)
            EXPECT_TRUE(fnd::Defaults::standard().value(key).isValid()) << key.toStdString();
        EXPECT_EQ(sharer->getUser()->userName(), QString::fromLatin1(road.userName));

        // A new instance is logged in from the store and posts the panorama.
        auto poster = road.make();
        poster->setShareDelegate(&recorder);
        recorder.calls.clear();
        // The title mixes Chinese characters with an ampersand. The fake reads the same text back
        // only if the request body keeps both intact.
        const PLVItem item = PLVItem::image(picture, QStringLiteral("Over the bay 海湾 & more"));
        poster->setItem(item);
        poster->share();
        // The outcomes leave out the "started" report, so this waits for the end of the share,
        // whereas the calls compared next hold both reports.
        ASSERT_TRUE(waitFor([&] { return !recorder.outcomes().isEmpty(); }));
        EXPECT_EQ(recorder.calls, (QStringList{QStringLiteral("started"), QStringLiteral("finished")}));
        road.checkPost(item);

        // Logout: the client's report and the sharer's own, and nothing of the login is left.
        recorder.calls.clear();
        // The path is taken and the file seen to exist before the logout. Without that, its
        // absence afterwards would prove nothing.
        const QString recordFile = poster->sharerClass().userInfoPath();
        EXPECT_TRUE(QFileInfo::exists(recordFile));
        poster->logout();
        EXPECT_EQ(recorder.calls, (QStringList{QStringLiteral("logout"), QStringLiteral("logout")}));
        EXPECT_TRUE(poster->storedToken().isEmpty());
        for (const QString& key : road.storedKeys)
            EXPECT_FALSE(fnd::Defaults::standard().value(key).isValid()) << key.toStdString();
        EXPECT_FALSE(QFileInfo::exists(recordFile));
        EXPECT_FALSE(poster->isAuthorized());
        // The poster may have forgotten its login in memory alone. A further new instance shows
        // that the stores were emptied too.
        EXPECT_FALSE(road.make()->isAuthorized());
        EXPECT_TRUE(snstest::cookiesGone(road.fake->dialogUrl()));
        snstest::expectNoFaults(*road.fake);
    }
}

// A login through the service's page whose user check fails reports its start and its failure and
// nothing between: no "Logout!", neither the client's nor the sharer's, and nothing is kept.
TEST_F(ClientSharers, AFailedUserCheckAfterThePageEndsTheLoginWithoutALogout)
{
    // The refusals differ in shape: Facebook answers with status 400, Renren with 200 and an empty
    // array, QZone with 200 and a non-zero ret. Success therefore cannot be told from the HTTP
    // status alone.
    struct Case {
        const char* what;
        std::function<std::unique_ptr<PLVClientLibrarySharer>()> make;
        fakes::SnsFake* fake;
        std::function<void()> refuse;
        // The whole expected report. Facebook and QZone supply a message that is passed on;
        // Renren's empty array has none, so the sharer's general text stands in.
        const char* failure;
    } cases[] = {
        {"Facebook", [] { return std::make_unique<PLVFacebook>(); }, &facebook,
         [&] { facebook.meAnswer = fakes::scripted::json(400, R"({"error":{"message":"Session expired","code":190}})"); },
         "authFailed:Session expired"},
        {"Renren", [] { return std::make_unique<PLVRenren>(); }, &renren,
         [&] { renren.userInfoAnswer = fakes::scripted::json(200, "[]"); },
         "authFailed:There was a problem verifying credentials from Renren"},
        {"QZone", [] { return std::make_unique<PLVQZone>(); }, &qzone,
         [&] { qzone.userInfoAnswer = fakes::scripted::json(200, R"({"ret":100030,"msg":"no permission"})"); },
         "authFailed:no permission"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before authorize, because the user check follows the page login by itself and leaves
        // the test no later moment to change the answer.
        c.refuse();
        auto sharer = c.make();
        recorder.calls.clear();
        sharer->setShareDelegate(&recorder);
        sharer->authorize();
        ASSERT_TRUE(snstest::pageShown(*sharer->client()));
        ASSERT_TRUE(snstest::logInThroughPage(*sharer->client()));
        ASSERT_TRUE(waitFor([&] { return recorder.calls.size() > 1; }));
        // The wait above ends at the second report. Settling gives a late third one, such as a
        // logout, time to show up in the exact comparison.
        settle(1);
        EXPECT_EQ(recorder.calls, (QStringList{QStringLiteral("authStarted"), QString::fromLatin1(c.failure)}));
        EXPECT_FALSE(sharer->isAuthorized());
        EXPECT_TRUE(sharer->storedToken().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(sharer->sharerClass().userInfoPath()));
        EXPECT_TRUE(snstest::cookiesGone(c.fake->dialogUrl()));
        snstest::expectNoFaults(*c.fake);
    }
}

// Runs one Renren sharer through a cancelled and then a failed dialog, so the second authorize
// also shows that a cancelled login leaves the sharer able to start again.
TEST_F(ClientSharers, ACancelledOrFailedDialogEndsTheLogin)
{
    PLVRenren sharer;
    sharer.setShareDelegate(&recorder);
    sharer.authorize();
    ASSERT_TRUE(snstest::pageShown(*sharer.client()));
    sharer.client()->loginDialog()->cancel();
    ASSERT_TRUE(waitFor([&] { return recorder.calls.size() == 2; }));
    EXPECT_EQ(recorder.calls, (QStringList{QStringLiteral("authStarted"), QStringLiteral("authCancelled")}));

    recorder.calls.clear();
    renren.next.error = QStringLiteral("invalid_scope");
    sharer.authorize();
    ASSERT_TRUE(snstest::logInThroughPage(*sharer.client()));
    ASSERT_TRUE(waitFor([&] { return recorder.calls.size() == 2; }));
    // Nothing follows the colon: the error code given to the fake does not reach the delegate, and
    // lastError stays null.
    EXPECT_EQ(recorder.calls, (QStringList{QStringLiteral("authStarted"), QStringLiteral("authFailed:")}));
    EXPECT_TRUE(sharer.lastError().isNull());
    EXPECT_TRUE(sharer.storedToken().isEmpty());

    // Offline: the framework's alert, and no dialog.
    recorder.calls.clear();
    // The override has to be in place before authorize, which looks at the connection before it
    // opens anything.
    fnd::Reachability::setOverride(fnd::Reachability::Status::NotReachable);
    PLVQZone qz;
    qz.setShareDelegate(&recorder);
    qz.authorize();
    EXPECT_EQ(alertTexts(), QStringList{QStringLiteral("Offline | You must be online to login to QZone")});
    // Not even authStarted is reported, so a delegate hears nothing of an attempt made offline and
    // must not wait for its end.
    EXPECT_TRUE(recorder.calls.isEmpty());
    EXPECT_TRUE(qzone.dialogOpenings().isEmpty());
}

} // namespace
