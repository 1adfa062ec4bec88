// The Kaixin sharers against their fake: the request's Authorization header and multipart framing,
// record posts with and without picture, the OAuth login through the authorisation page in the real
// web view, the album variant's requests, and the paged friends list.
#include "KaixinFake.h"
#include "Kaixin/KXMutableURLRequest.h"
#include "Kaixin/PLVKaixin.h"
#include "MultipartReader.h"
#include "SharerTestSupport.h"

#include <QImage>

using sharertest::Recorder;

namespace {

// The plain TEST builds a signed request by hand and compares its header and body, and the
// fixture's cases then run PLVKaixin and its subclass PLVKaixin2 against a local KaixinFake. They
// log in, share or ask for friends through the sharer, and compare its reports with the requests
// and posts the fake kept. Both classes take turns in one PLVKaixin pointer, which remake()
// refills while emptying the recorder. Logins are stored per sharer id, so a case that turns to
// PLVKaixin2 has to log in again under that id.
constexpr const char* kKey = "0123456789abcdef0123456789abcdef";
constexpr const char* kSecret = "fedcba9876543210fedcba9876543210";
// The boundary is fixed, which lets the framing checks compare the body literally.
constexpr const char* kB = "3i2ndDfv2rTHiSisAbouNdArYfORhtTPEefj3q2f";

TEST(KXMutableURLRequest, HeaderOrderAndMultipartFraming)
{
    struct Case {
        const char* name;
        std::optional<KXMutableURLRequest::File> file;
        QStringList parts;
    };
    // The OAuth fields travel twice, in the header and as body parts, where they sit between the
    // text fields and the picture.
    const QStringList oauthParts = {"oauth_consumer_key", "oauth_token", "oauth_signature_method", "oauth_signature",
                                    "oauth_timestamp", "oauth_nonce", "oauth_version"};
    const QList<Case> cases = {
        {"text post", std::nullopt, QStringList{"content", "save_to_album"} + oauthParts},
        {"picture post", KXMutableURLRequest::File{"pic", "PNGDATA", true},
         QStringList{"content", "save_to_album"} + oauthParts + QStringList{"pic"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KXMutableURLRequest r(QUrl("http://api.kaixin.test/records/add.json"), {kKey, kSecret},
                              oauth::Token{"tok", "tsecret", QString()});
        // The comma, quotes and line break in the message are the characters that could break a
        // header of quoted, comma-separated values. Encoded they become %2C, %22 and %0A.
        r.setMultipartPost({{"content", "Hi, \"you\"\nthere"}, {"save_to_album", "1"}}, c.file);
        // Called before the header, body, signature, timestamp and nonce are read, since all of
        // them are compared with one another below.
        r.prepare();
        const QByteArray auth = r.header("Authorization");
        // Signature, timestamp and nonce are read back from the request, because the test cannot
        // know them beforehand. The rest of the header is spelled out, so its order is fixed too.
        // The signature is percent-encoded, as the Base64 form of an HMAC may hold plus signs,
        // slashes and equals signs.
        const QByteArray expected = "OAuth realm=\"\", oauth_consumer_key=\"" + QByteArray(kKey)
                                    + "\", oauth_token=\"tok\", oauth_signature_method=\"HMAC-SHA1\", oauth_signature=\""
                                    + oauth::percentEncode(r.signature()) + "\", oauth_timestamp=\""
                                    + r.timestamp().toLatin1() + "\", oauth_nonce=\"" + r.nonce().toLatin1()
                                    + "\", oauth_version=\"1.0\", content=\"Hi%2C%20%22you%22%0Athere\", "
                                      "save_to_album=\"1\"";
        EXPECT_EQ(auth, expected) << "the order of the fields, the message's value encoded";
        // A raw line break would end the header early.
        EXPECT_FALSE(auth.contains('\n'));
        EXPECT_EQ(r.header("Content-Type"), QByteArray("multipart/form-data; boundary=") + kB);

        const QByteArray body = r.body();
        EXPECT_TRUE(body.startsWith(QByteArray("--") + kB + "\r\nContent-Disposition: form-data; name=\"content\"\r\n\r\n"));
        EXPECT_TRUE(body.endsWith(QByteArray("\r\n--") + kB + "\r\n\r\n--" + kB + "\r\n")) << "the delimiter line twice";
        EXPECT_FALSE(body.contains(QByteArray("--") + kB + "--")) << "no closing delimiter";
        const fakes::MultipartMessage m = fakes::MultipartMessage::parse(body, r.header("Content-Type"));
        // Stops here if the body cannot be read, because the signature part is dereferenced below.
        ASSERT_TRUE(m.ok) << m.error.toStdString();
        EXPECT_EQ(m.names(), c.parts);
        // The body carries the signature as it is, while the header has it percent-encoded, so
        // this side is compared without encoding.
        EXPECT_EQ(QString::fromUtf8(m.part("oauth_signature")->content), r.signature())
            << "the body's signature is the header's";
        if (c.file) {
            // The file name simply repeats the field name.
            EXPECT_TRUE(body.contains("Content-Disposition: form-data; name=\"pic\";filename=\"pic\"\r\n"
                                      "Content-Type: image/png\r\n\r\nPNGDATA"));
        }
    }
}

// The sharer is held as a PLVKaixin so that the album variant, which derives from it, fits in the
// same pointer and works with the same helpers.
struct Kaixin : sharertest::SharerScreens {
    std::unique_ptr<fakes::KaixinFake> fake;
    Recorder recorder;
    std::unique_ptr<PLVKaixin> sharer;
    QString callback;

    void SetUp() override
    {
        SharerScreens::SetUp();
        fake = std::make_unique<fakes::KaixinFake>(kKey, kSecret, QString());
        ASSERT_TRUE(fake->listen());
        callback = fake->baseUrl().toString() + "/kaixin-done";
        fake->setCallback(callback);
        // These four are stored under PLVKaixin alone, yet the album variant reaches the fake with
        // them too, though nothing is set under its own id.
        setSetting("PLVKaixin", "ApiBase", fake->baseUrl().toString());
        setSetting("PLVKaixin", "ConsumerKey", kKey);
        setSetting("PLVKaixin", "ConsumerSecret", kSecret);
        setSetting("PLVKaixin", "Callback", callback);
        remake<PLVKaixin>();
    }
    // T is PLVKaixin or a class derived from it. The new sharer is built before the old one is
    // deleted, and the recorder is emptied last, so no report of the old sharer is left for the
    // next round.
    template <class T>
    void remake()
    {
        sharer = std::make_unique<T>();
        sharer->setShareDelegate(&recorder);
        recorder.calls.clear();
    }
    void TearDown() override
    {
        sharer.reset();
        SharerScreens::TearDown();
    }
    // Stores a granted pair, key and secret, without going through the page. The id has to be that
    // of the sharer now held: with PLVKaixin2 in place, values filed under PLVKaixin would not
    // count as its login.
    void logIn(const QString& sharerId = "PLVKaixin")
    {
        const auto token = fake->grantAccessToken();
        PLV::setAuthValue(token.first, "accessKey", sharerId);
        PLV::setAuthValue(token.second, "accessSecret", sharerId);
        ASSERT_TRUE(sharer->isAuthorized());
    }
    static fnd::Image picture() { return SharerScreens::picture(48, 24, QColor(10, 160, 90)); }
    QStringList share(const PLVItem& item) { return shareAndWait(*sharer, recorder, item); }
    void runLogin() { loginAndWait(*sharer, recorder); }
};

TEST_F(Kaixin, ClassAnswers)
{
    const PLVSharerClass& c = PLVSharerRegistry::add<PLVKaixin>();
    EXPECT_EQ(c.sharerTitle(), "Kaixin");
    EXPECT_TRUE(c.canShareText && c.canShareImage && c.requiresAuthentication && c.shareRequiresInternetConnection);
    EXPECT_FALSE(c.canShareURL || c.canShareOffline);
    EXPECT_TRUE(c.skipWithAuthorizingFailed && c.haveUserInfo && c.haveFriends);
    // The variant inherits the behaviour but not the id, and the stored key and secret are filed
    // by id.
    const PLVSharerClass& c2 = PLVSharerRegistry::add<PLVKaixin2>();
    EXPECT_EQ(c2.superclassName, "PLVKaixin");
    EXPECT_EQ(c2.sharerId(), "PLVKaixin2") << "its login is kept apart";
}

TEST_F(Kaixin, RoadLoginThroughThePagePicturePostLogout)
{
    runLogin();
    EXPECT_EQ(recorder.calls, (QStringList{"authStarted", "authFinished"}));
    // No refusals means that the fake accepted the signature of each request it checked on the
    // way.
    EXPECT_EQ(fake->refusals(), QStringList{});
    // After the access token the login also fetches the user's own record, from which the id and
    // name checked below are filled.
    EXPECT_EQ(fake->paths(), (QStringList{"/oauth/request_token", "/oauth/authorize", "/oauth/access_token",
                                          "/users/me.json"}));
    EXPECT_TRUE(fake->server().requestsTo("/kaixin-done").isEmpty()) << "the callback is never loaded";
    EXPECT_FALSE(PLV::getAuthValueForKey("accessKey", "PLVKaixin").isEmpty());
    ASSERT_NE(sharer->getUser(), nullptr);
    EXPECT_EQ(sharer->getUser()->userID(), QString::number(fakes::KaixinFake::kUserId));
    EXPECT_EQ(sharer->getUser()->userName(), "Jorn Werk");

    // The app's share run posts through a new sharer of the class.
    switchOn("PLVKaixin");
    // A status of 0 with no error text leaves just the id and the status in the line.
    EXPECT_EQ(shareThroughRun(PLVItem::image(picture(), "Road pano")), (QStringList{"begin PLVKaixin", "PLVKaixin 0"}));
    ASSERT_EQ(fake->posts().size(), 1);
    EXPECT_EQ(fake->posts().first().value("content"), "Road pano");
    EXPECT_EQ(QImage::fromData(fake->posts().first().picture).size(), QSize(48, 24)) << "PNG at full size";
    EXPECT_EQ(fake->posts().first().pictureType, "image/png");

    recorder.calls.clear();
    sharer->logout();
    EXPECT_EQ(recorder.calls, QStringList{"logout"});
    EXPECT_FALSE(sharer->isAuthorized());
    EXPECT_TRUE(PLV::getAuthValueForKey("accessKey", "PLVKaixin").isNull());
}

TEST_F(Kaixin, ACallbackWithoutVerifierEndsTheLogin)
{
    // OAuth needs the verifier from the callback to trade the request token for an access token.
    // Without it the login has to end at the page, and the access token address is not called.
    fake->setOmitVerifier(true);
    runLogin();
    EXPECT_EQ(recorder.calls, (QStringList{"authStarted", "authFailed:There was an error while authorizing"}));
    EXPECT_TRUE(fake->receivedAt("/oauth/access_token").isEmpty());
    EXPECT_FALSE(sharer->isAuthorized());
}

TEST_F(Kaixin, RecordPosts)
{
    struct Case {
        const char* name;
        PLVItem item;
        QString content;
        bool picture;
    };
    // Each message is checked in two places, the signed header and the stored post, because it is
    // encoded differently in each. The second one would break the header if it went in raw.
    const QList<Case> cases = {
        {"text without pic", PLVItem::text("Only words"), "Only words", false},
        {"a message with a line break, a quote and a comma", PLVItem::image(picture(), "Line one,\n\"quoted\" = ok"),
         "Line one,\n\"quoted\" = ok", true},
        {"characters outside ASCII", PLVItem::image(picture(), "全景 Größe"), "全景 Größe", true},
        // A value that is there and empty is signed and sent like any other.
        {"an empty text", PLVItem::text(QStringLiteral("")), "", false},
        {"a picture with an empty title", PLVItem::image(picture(), QStringLiteral("")), "", true},
    };
    // One login serves all rounds; only the recorder is cleared between them.
    logIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.calls.clear();
        EXPECT_EQ(share(c.item), QStringList{"finished"});
        EXPECT_EQ(fake->refusals(), QStringList{});
        // The fake keeps the requests of earlier rounds as well, so this round's post is the last
        // one.
        const fakes::KaixinFake::Received& r = fake->received().last();
        EXPECT_EQ(r.path, "/records/add.json");
        EXPECT_TRUE(r.oauth.ok) << r.oauth.reason.toStdString();
        EXPECT_FALSE(r.authorization.contains('\n')) << "the header stays one line";
        // Being among the header's OAuth fields is what brings the message under the signature.
        EXPECT_TRUE(r.oauth.has("content")) << "content is signed, in the header";
        EXPECT_EQ(r.oauth.value("content"), c.content) << "the service reads the header's value unchanged";
        const fakes::KaixinFake::Post& post = fake->posts().last();
        EXPECT_EQ(post.value("content"), c.content);
        EXPECT_EQ(post.hasPicture, c.picture);
        EXPECT_EQ(r.multipart.names().contains("pic"), c.picture);
    }
}

TEST_F(Kaixin, PostFailures)
{
    logIn();
    struct Case {
        const char* name;
        fakes::HttpResponse answer;
        const char* outcome;
    };
    // A failed post reports an empty text, hence the two colons in a row: the 40001 in the body is
    // not passed on, and even a 401 does not ask for a new login. With status 200 the body is not
    // looked at, so an answer that is not JSON still counts as finished.
    const QList<Case> cases = {
        {"HTTP 401", fakes::scripted::json(401, R"({"error":"40001"})"), "failed::relogin=0:stop=0"},
        {"HTTP 500", fakes::scripted::serverError(), "failed::relogin=0:stop=0"},
        {"a 200 whatever it holds", fakes::scripted::nonJson(), "finished"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.calls.clear();
        fake->answerNext("/records/add.json", c.answer);
        EXPECT_EQ(share(PLVItem::text("t")), QStringList{c.outcome});
    }
    recorder.calls.clear();
    // No title at all is an error, unlike the empty title in the cases above, which is sent.
    EXPECT_EQ(share(PLVItem::image(picture())), QStringList{"failed:Error message to share:relogin=0:stop=0"})
        << "an image without a title sends nothing";
}

TEST_F(Kaixin, AlbumVariantMakesTwoOrThreeRequests)
{
    struct Case {
        const char* name;
        QList<QPair<QString, QString>> albums;
        QStringList paths;
        QString albumId; // the one uploaded into; empty: the one created
    };
    // The album is looked up by name, and the first match wins: 3002 and 3003 share the name, and
    // the picture goes to 3002. Without a match an album is created first, which makes the third
    // request.
    const QList<Case> cases = {
        {"the album exists", {{"3001", "Holiday"}, {"3002", "BremixJornwerk"}, {"3003", "BremixJornwerk"}},
         {"/album/show.json", "/photo/upload.json"}, "3002"},
        {"no such album", {{"3001", "Holiday"}}, {"/album/show.json", "/album/create.json", "/photo/upload.json"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake->setAlbums(c.albums);
        fake->server().clear();
        // The variant has to be in place before logIn(), which asks the current sharer whether it
        // is authorized.
        remake<PLVKaixin2>();
        logIn("PLVKaixin2");
        // Marks where this round begins, so that the paths compared below leave out requests of
        // earlier rounds.
        const int before = fake->received().size();
        EXPECT_EQ(share(PLVItem::image(picture(), "Album pano")), QStringList{"finished"});
        QStringList paths;
        for (int i = before; i < fake->received().size(); ++i)
            paths << fake->received()[i].path;
        EXPECT_EQ(paths, c.paths);
        EXPECT_EQ(fake->refusals(), QStringList{});
        const fakes::KaixinFake::Post& up = fake->posts().last();
        EXPECT_EQ(up.path, "/photo/upload.json");
        // With no id given in the case, the album is the one just created, which the fake holds at
        // the end of its list.
        const QString album = c.albumId.isEmpty() ? fake->albums().last().first : c.albumId;
        EXPECT_EQ(up.value("albumid"), album);
        // The title field holds a fixed text; the item's own title, Album pano, does not go there.
        EXPECT_EQ(up.value("title"), "分享图片");
        EXPECT_EQ(up.value("tag"), "Test");
        EXPECT_EQ(up.value("send_news"), "1");
        EXPECT_TRUE(up.hasPicture);
    }
    recorder.calls.clear();
    // The variant of the last round is still in place and logged in, so the failure comes from the
    // kind of item.
    EXPECT_EQ(share(PLVItem::text("words")), QStringList{"failed::relogin=0:stop=0"}) << "text fails in the variant";
}

TEST_F(Kaixin, FriendsArePagedUntilNextIsMinusOne)
{
    logIn();
    QStringList uids;
    // The ids run from 500000 to 500119, which makes more than two full pages of 50.
    for (int i = 0; i < 120; ++i)
        uids << QString::number(500000 + i);
    fake->setFriends(uids);
    // A page whose reply lacks "next" is not the last one.
    fake->answerNext("/friends/me.json",
                     fakes::scripted::json(200, R"({"users":[{"uid":500000},{"uid":500001}]})"));
    sharer->requestUserFriends();
    ASSERT_TRUE(recorder.waitForCalls(1));
    // Four pages are fetched, but the friends come in a single report, joined in order and without
    // gaps or repeats.
    ASSERT_EQ(recorder.calls.size(), 1);
    EXPECT_EQ(recorder.calls.first(), "friends:" + uids.join(","));
    QStringList starts;
    for (const auto& r : fake->receivedAt("/friends/me.json")) {
        starts << r.oauth.value("start");
        EXPECT_EQ(r.oauth.value("num"), "50");
        EXPECT_TRUE(r.request.query.isEmpty()) << "start and num travel only in the header";
    }
    // The first reply holds two users and no next, so the following start is 0 + 2 = 2. Full pages
    // of 50 then lead to 52 and 102, and the page at 102 brings the remaining 18 and ends the
    // list. Treating the missing next as the end would have given two friends.
    EXPECT_EQ(starts, (QStringList{"0", "2", "52", "102"}));
    // The collected list and the start index are reset once the report is out, so a later request
    // begins again at 0.
    EXPECT_TRUE(sharer->friendsArray() == std::nullopt);
    EXPECT_EQ(sharer->friendsStartIndex(), 0u);

    recorder.calls.clear();
    // The error hits the first page of a new request, and a fixed text is reported; the friends
    // fetched earlier are not handed out again.
    fake->answerNext("/friends/me.json", fakes::scripted::serverError());
    sharer->requestUserFriends();
    ASSERT_TRUE(recorder.waitForCalls(1));
    EXPECT_EQ(recorder.calls, QStringList{"friendsFailed:There was a problem getting your friends from Kaixin"});
}

} // namespace
