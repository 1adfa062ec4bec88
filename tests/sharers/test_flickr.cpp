// The Flickr sharer against its fake: Flickr's call signature, the frob-and-token login through the
// authorisation page in the real web view, the upload body byte by byte, and the failure shapes.
#include "FlickrFake.h"
#include "Flickr/FlickrURLGenerate.h"
#include "Flickr/PLVFlickr.h"
#include "PLVOAuthView.h"
#include "PLVPictureSize.h"
#include "PLVStringMD5.h"
#include "RefusingKeychain.h"
#include "SharerTestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QImage>

using sharertest::Recorder;

namespace {

// Plain TEST cases call the URL builder and the picture encoder directly, with no server, while
// the TEST_F cases drive a PLVFlickr against a local FlickrFake. The fixture writes the settings
// that lead the sharer to the fake, and each case then compares the recorder's report lines with
// the requests the fake kept. Login cases start from authorize() or from tokenAccess(), while the
// upload and contact cases first store a token and skip the page. Cases that change the API key or
// swap the token between rounds also build a new sharer.
constexpr const char* kKey = "0123456789abcdef0123456789abcdef";
constexpr const char* kSecret = "fedcba9876543210";

TEST(FlickrURLGenerate, FrobQueryOrderAndSignatureInput)
{
    // A null token leaves auth_token out of both the signed text and the query.
    const FlickrURLGenerate call("flickr.auth.getFrob", "KEY", "SECRET", QString(), FlickrURLGenerate::QueryString,
                                 FlickrURLGenerate::Json);
    // The input is the secret followed by each name and its value, with no separators and the
    // names in ascending order. The Json result type is what adds format and nojsoncallback; with
    // result type 0 neither appears.
    EXPECT_EQ(call.signatureInput(), "SECRETapi_keyKEYformatjsonmethodflickr.auth.getFrobnojsoncallback1");
    const QString sig = MD5String(call.signatureInput());
    // api_sig is appended after the sorted fields and is not part of its own input.
    EXPECT_EQ(call.getStringWithBoundary(),
              "api_key=KEY&format=json&method=flickr.auth.getFrob&nojsoncallback=1&api_sig=" + sig);
    // The pairs are listed here with method first, so equal signatures also show that the order of
    // listing does not matter.
    EXPECT_EQ(sig, fakes::FlickrFake::signatureOf("SECRET", {{"method", "flickr.auth.getFrob"}, {"api_key", "KEY"},
                                                             {"format", "json"}, {"nojsoncallback", "1"}}))
        << "the fake's own rule agrees";
}

TEST(FlickrURLGenerate, TableOfSignedSets)
{
    struct Case {
        const char* name;
        QString method, token;
        int requestType, resultType;
        QList<QPair<QString, QString>> extra;
        QString input;    // signature input
        QString output;   // without "api_sig=<sig>" (form 0) / the part names (form 1)
    };
    // In the first case perms is set twice: one entry remains, with the value write, at its sorted
    // place after frob. The third case tells byte order from alphabetical order: Z (0x5A) comes
    // before a (0x61), and the underscore (0x5F) before b (0x62), which gives Zed, a_b, ab,
    // api_key, method. Values stand in the string as they are, without percent-encoding, as the
    // second case shows.
    const QList<Case> cases = {
        {"no method, no result type, later value replaces", QString(), QString(), 0, 0,
         {{"perms", "read"}, {"frob", "F1"}, {"perms", "write"}}, "Sapi_keyKfrobF1permswrite",
         "api_key=K&frob=F1&perms=write&"},
        {"token and a title outside ASCII", QString(), "T", 0, 0, {{"description", "Größe 全景"}},
         "Sapi_keyKauth_tokenTdescriptionGröße 全景", "api_key=K&auth_token=T&description=Größe 全景&"},
        {"byte order of names", "m", QString(), 0, 0, {{"Zed", "1"}, {"a_b", "2"}, {"ab", "3"}},
         "SZed1a_b2ab3api_keyKmethodm", "Zed=1&a_b=2&ab=3&api_key=K&method=m&"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlickrURLGenerate call(c.method, "K", "S", c.token, c.requestType, c.resultType);
        // Extra fields go in after construction, so the signature has to be worked out from the
        // full set when it is asked for, not in the constructor.
        for (const auto& p : c.extra)
            call.setParameterName(p.first, p.second);
        EXPECT_EQ(call.signatureInput(), c.input);
        // The digest is computed with Qt here, not with MD5String, so a mistake in that helper
        // could not hide on both sides of the comparison.
        const QByteArray md5 = QCryptographicHash::hash(c.input.toUtf8(), QCryptographicHash::Md5).toHex();
        EXPECT_EQ(call.signature(), QString::fromLatin1(md5)) << "MD5 over the UTF-8 bytes";
        EXPECT_EQ(call.getStringWithBoundary(), c.output + "api_sig=" + md5);
    }
    // Type 7 is neither the query form (0) nor the multipart form (1). The result must be null,
    // which isNull() tells apart from a merely empty string.
    EXPECT_TRUE(FlickrURLGenerate("m", "K", "S", QString(), 7, 0).getStringWithBoundary().isNull())
        << "any other form gives nothing";
}

TEST(FlickrURLGenerate, MultipartPartsHaveNoClosingDelimiter)
{
    FlickrURLGenerate call(QString(), "K", "S", "T", FlickrURLGenerate::MultipartParts, 0);
    call.setParameterName("description", "d");
    const QString sig = call.signature();
    // The parts stop after the line break that follows the signature, so that the upload can
    // append the photo part directly. A closing delimiter here would end the message before the
    // picture. The null method produces no part at all.
    EXPECT_EQ(call.getStringWithBoundary("B"),
              "--B\r\nContent-disposition: form-data; name=\"api_key\"\r\n\r\nK\r\n"
              "--B\r\nContent-disposition: form-data; name=\"auth_token\"\r\n\r\nT\r\n"
              "--B\r\nContent-disposition: form-data; name=\"description\"\r\n\r\nd\r\n"
              "--B\r\nContent-disposition: form-data; name=\"api_sig\"\r\n\r\n" + sig + "\r\n");
}

TEST(FlickrPicture, TheLimitIsFifteenMebibytes)
{
    struct Case {
        qint64 lengthAtEveryQuality;
        QList<double> tried;
    };
    // 15 * 1024 * 1024 is 15728640. A picture of exactly that length passes at the first quality,
    // 0.5; one byte more makes the encoder step down to 0.1, where it gives up lowering.
    const QList<Case> cases = {
        {15728640, {0.5}},
        {15728641, {0.5, 0.4, 0.3, 0.2, 0.1}},
    };
    for (const Case& c : cases) {
        QList<double> tried;
        const QByteArray sent = PLVPictureSize::encode(
            PLVFlickr::kPictureLimit, [&](double) { return QByteArray(c.lengthAtEveryQuality, 'x'); }, &tried);
        EXPECT_EQ(tried, c.tried) << c.lengthAtEveryQuality;
        EXPECT_EQ(sent.size(), c.lengthAtEveryQuality) << "the last encoding is sent whatever its length";
    }
}

// Gives each case its own listening fake, recorder and sharer. The sharer is handed a plain
// pointer to the recorder, so the recorder has to outlive it; being declared earlier, it does.
struct Flickr : sharertest::SharerScreens {
    std::unique_ptr<fakes::FlickrFake> fake;
    Recorder recorder;
    std::unique_ptr<PLVFlickr> sharer;
    QString callback;

    void SetUp() override
    {
        SharerScreens::SetUp();
        fake = std::make_unique<fakes::FlickrFake>(kKey, kSecret, QString());
        // The fake must be listening before its address is read, because the callback and both
        // base settings are built from that address.
        ASSERT_TRUE(fake->listen());
        // The page sends the browser to the fake's own /flickr-done, which the page must catch.
        callback = fake->baseUrl().toString() + "/flickr-done";
        fake->setCallback(callback);
        makeSharer();
    }
    void makeSharer()
    {
        const QString base = fake->baseUrl().toString();
        // Both bases name the same server, so the authorisation page, the REST calls and the
        // uploads are all recorded by one fake. setSetting() notes each key, and the base
        // TearDown() removes it again.
        setSetting("PLVFlickr", "WebBase", base);
        setSetting("PLVFlickr", "ApiBase", base);
        setSetting("PLVFlickr", "ApiKey", kKey);
        setSetting("PLVFlickr", "Secret", kSecret);
        setSetting("PLVFlickr", "Callback", callback);
        // Built after the settings are written, so that anything it reads while being constructed
        // already names the fake.
        sharer = std::make_unique<PLVFlickr>();
        sharer->setShareDelegate(&recorder);
    }
    void TearDown() override
    {
        // The sharer goes first, while the fake, the recorder and the settings still exist; the
        // base TearDown() then removes the settings and the screens.
        sharer.reset();
        SharerScreens::TearDown();
    }
    void logIn()
    {
        // Takes the short way past the page: the fake issues a token it will later accept, and it
        // is stored under the same name and id that a real login uses.
        PLV::setAuthValue(fake->grantToken(), "token", "PLVFlickr");
        ASSERT_TRUE(sharer->isAuthorized());
    }
    // This name hides the base class's three-argument picture(), hence the qualified call. The
    // sides differ so that a scaled or turned upload would show in the decoded size.
    static fnd::Image picture() { return SharerScreens::picture(80, 40, QColor(200, 90, 20)); }
    // Outcomes pile up in the recorder until its calls are cleared. A case that shares repeatedly
    // must clear them before each share, or the wait would end at once on the previous outcome.
    QStringList share(const PLVItem& item) { return shareAndWait(*sharer, recorder, item); }
    // Runs a login from authorize() until its last report.
    void runLogin() { loginAndWait(*sharer, recorder); }
};

TEST_F(Flickr, ClassAnswers)
{
    // The flags are read from the registry's entry for the class, not from the fixture's sharer.
    const PLVSharerClass& c = PLVSharerRegistry::add<PLVFlickr>();
    EXPECT_EQ(c.sharerTitle(), "Flickr");
    EXPECT_TRUE(c.canShareImage && c.requiresAuthentication && c.shareRequiresInternetConnection);
    EXPECT_FALSE(c.canShareURL || c.canShareText || c.canShareOffline);
    EXPECT_TRUE(c.skipWithAuthorizingFailed && c.haveUserInfo && c.haveFriends);
}

TEST_F(Flickr, RoadLoginThroughThePagePicturePostLogout)
{
    runLogin();
    EXPECT_EQ(recorder.calls, (QStringList{"authStarted", "authFinished"}));
    const auto rest = fake->receivedAt(fakes::FlickrFake::kRestPath);
    // One call fetches the frob and one trades it for a token; the page is counted separately,
    // under its own path.
    ASSERT_EQ(rest.size(), 2);
    EXPECT_EQ(rest[0].value("method"), "flickr.auth.getFrob");
    EXPECT_EQ(rest[0].names(), (QStringList{"api_key", "format", "method", "nojsoncallback", "api_sig"}));
    EXPECT_EQ(rest[1].value("method"), "flickr.auth.getToken");
    const auto pages = fake->receivedAt(fakes::FlickrFake::kAuthPath);
    ASSERT_EQ(pages.size(), 1);
    // The page's address is signed as well, with its own smaller set of fields: no method and no
    // format.
    EXPECT_EQ(pages[0].names(), (QStringList{"api_key", "frob", "perms", "api_sig"}));
    EXPECT_EQ(pages[0].refusal, "");
    // The same frob has to run through the whole login, since the token is given for the frob the
    // user approved on the page.
    EXPECT_EQ(rest[1].value("frob"), pages[0].value("frob"));
    EXPECT_TRUE(fake->server().requestsTo("/flickr-done").isEmpty()) << "the callback is never loaded";

    ASSERT_EQ(fake->issuedTokens().size(), 1);
    EXPECT_EQ(PLV::getAuthValueForKey("token", "PLVFlickr"), fake->issuedTokens().first());
    ASSERT_NE(sharer->getUser(), nullptr);
    EXPECT_EQ(sharer->getUser()->userID(), fakes::FlickrFake::kUserNsid);
    EXPECT_EQ(sharer->getUser()->userName(), fakes::FlickrFake::kUserName);

    // The app's share run posts through a new sharer of the class, with the stored token.
    switchOn("PLVFlickr");
    // The status is 0 and the error text is empty, so the recorder's trimming leaves just the id
    // and the status.
    EXPECT_EQ(shareThroughRun(PLVItem::image(picture(), "Road pano")), (QStringList{"begin PLVFlickr", "PLVFlickr 0"}));
    ASSERT_EQ(fake->uploads().size(), 1);
    EXPECT_EQ(fake->uploads().first().description, "Road pano");

    // The login reports are still in the recorder and would otherwise stand before the logout.
    recorder.calls.clear();
    sharer->logout();
    EXPECT_EQ(recorder.calls, QStringList{"logout"});
    EXPECT_TRUE(PLV::getAuthValueForKey("token", "PLVFlickr").isNull());
    EXPECT_FALSE(sharer->isAuthorized());
    EXPECT_EQ(sharer->getUser(), nullptr);
}

TEST_F(Flickr, ACallbackWithAnotherFrobIsRefused)
{
    // The fake's callback now carries a frob other than the one getFrob handed out. The login must
    // stop there, because a token for it would belong to an authorisation this sharer did not
    // start.
    fake->setCallbackFrob("72157999-someone-elses-frob");
    runLogin();
    EXPECT_EQ(recorder.calls, (QStringList{"authStarted", "authFailed:There was an error while authorizing"}));
    // The single REST call is getFrob; a second one would be getToken.
    EXPECT_EQ(fake->receivedAt(fakes::FlickrFake::kRestPath).size(), 1) << "no token is asked for";
    EXPECT_TRUE(PLV::getAuthValueForKey("token", "PLVFlickr").isNull());
    EXPECT_FALSE(sharer->isAuthorized());
}

TEST_F(Flickr, FrobStepFailures)
{
    struct Case {
        const char* name;
        std::optional<fakes::HttpResponse> answer; // none: the fake's own (a wrong key)
        const char* report;
    };
    // A refusal with stat fail carries the service's own message, and that is what gets reported.
    // An HTTP error, or an ok without a frob, offers no such message, so a fixed text is used.
    const QList<Case> cases = {
        {"stat fail in a 200", std::nullopt, "authFailed:Invalid API Key (Key not found)"},
        {"HTTP 500", fakes::scripted::serverError(), "authFailed:There was a problem requesting authorization from Flickr"},
        {"no frob", fakes::scripted::json(200, R"({"stat":"ok"})"),
         "authFailed:There was a problem requesting authorization from Flickr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The key is written in each round because the first round leaves a wrong one behind.
        setSetting("PLVFlickr", "ApiKey", c.answer ? kKey : "not-the-key");
        sharer = std::make_unique<PLVFlickr>();
        sharer->setShareDelegate(&recorder);
        recorder.calls.clear();
        if (c.answer)
            fake->answerNext(fakes::FlickrFake::kRestPath, *c.answer);
        runLogin();
        EXPECT_EQ(recorder.calls, (QStringList{"authStarted", c.report})) << "no logout is reported";
        // The page's address needs a frob, so without one nothing may be shown.
        EXPECT_EQ(PLV::currentHelper()->currentView(), nullptr) << "no page";
    }
}

TEST_F(Flickr, TokenStepAnswersThatAreNoLogin)
{
    struct Case {
        const char* name;
        std::optional<fakes::HttpResponse> answer; // none: the fake refuses the frob itself
        const char* report;
    };
    // In the second case the answer names a user but no token. That must still count as a failure,
    // so the user is not taken over either.
    const QList<Case> cases = {
        {"stat fail in a 200", std::nullopt, "authFailed:Invalid frob"},
        {"ok without a token", fakes::scripted::json(200, R"({"stat":"ok","auth":{"user":{"nsid":"1@N01"}}})"),
         "authFailed:There was a problem requesting access from Flickr"},
        {"HTTP 400", fakes::scripted::clientError(), "authFailed:There was a problem requesting access from Flickr"},
        // The service's text is shown as it came, never read as a format.
        {"stat fail whose message holds format marks",
         fakes::scripted::json(200, R"({"stat":"fail","code":108,"message":"Frob %d of %@ is 100%% used"})"),
         "authFailed:Frob %d of %@ is 100%% used"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.calls.clear();
        if (c.answer)
            fake->answerNext(fakes::FlickrFake::kRestPath, *c.answer);
        // Enters the login at its last step, without the page. The fake never handed out this
        // frob, so its own answer is the refusal expected in the first case.
        sharer->setFrob("72157-never-authorised");
        sharer->tokenAccess();
        ASSERT_TRUE(recorder.waitForCalls(1));
        // Waiting on after the first report gives a wrong second one, such as authFinished after a
        // failure, time to arrive.
        settle(0.5);
        EXPECT_EQ(recorder.calls, QStringList{c.report}) << "one report, never a finished login";
        EXPECT_FALSE(sharer->isAuthorized());
        EXPECT_TRUE(PLV::getAuthValueForKey("token", "PLVFlickr").isNull());
        EXPECT_EQ(sharer->getUser(), nullptr);
    }
}

// The token step's answer is a login only once the keychain has kept the token: a refusing store
// fails it with the keychain's reason, and no user record is written.
TEST_F(Flickr, ATokenTheKeychainDoesNotKeepIsNoLogin)
{
    // Swapped in after SetUp(), so the login itself runs as usual and meets the refusing store
    // when it saves the token.
    sec::Keychain::setStore(std::make_unique<testsupport::RefusingKeychain>());
    recorder.calls.clear();
    runLogin();
    EXPECT_EQ(recorder.calls, (QStringList{"authStarted", "authFailed:The login to Flickr could not be kept: the keychain is locked"}));
    // Two calls show that the service granted the login and that the failure comes from saving it.
    EXPECT_EQ(fake->receivedAt(fakes::FlickrFake::kRestPath).size(), 2) << "frob and token were asked for";
    EXPECT_FALSE(sharer->isAuthorized());
    EXPECT_EQ(sharer->user(), nullptr);
    EXPECT_FALSE(QFile::exists(sharer->sharerClass().userInfoPath()));
    EXPECT_EQ(PLV::currentHelper()->currentView(), nullptr) << "no page";
}

TEST_F(Flickr, UploadBodyLeadingPartsAndEnd)
{
    logIn();
    EXPECT_EQ(share(PLVItem::image(picture(), "Panorama – 全景")), QStringList{"finished"});
    const auto uploads = fake->receivedAt(fakes::FlickrFake::kUploadPath);
    ASSERT_EQ(uploads.size(), 1);
    const fakes::FlickrFake::Received& r = uploads.first();
    EXPECT_EQ(r.refusal, "");
    EXPECT_EQ(r.request.header("content-type"), "multipart/form-data; boundary=0xKhTmLbOuNdArY");
    // The picture follows api_sig and stays outside the signature, whose input covers just the
    // text fields before it.
    EXPECT_EQ(r.multipart.names(), (QStringList{"api_key", "auth_token", "description", "api_sig", "photo"}));
    EXPECT_EQ(r.value("description"), "Panorama – 全景");
    EXPECT_EQ(r.signatureInput, QString(kSecret) + "api_key" + kKey + "auth_token" + r.value("auth_token")
                                    + "descriptionPanorama – 全景");

    // The signature depends on no time or random value, so a second builder given the same token
    // and title must yield exactly the bytes the upload starts with.
    FlickrURLGenerate leading(QString(), kKey, kSecret, r.value("auth_token"), FlickrURLGenerate::MultipartParts, 0);
    leading.setParameterName("description", "Panorama – 全景");
    const QByteArray body = r.request.body;
    EXPECT_TRUE(body.startsWith(leading.getStringWithBoundary("0xKhTmLbOuNdArY").toUtf8()));
    // The two bytes after the blank line are the start marker of a JPEG, so the picture follows
    // its part header with nothing in between.
    EXPECT_TRUE(body.contains("--0xKhTmLbOuNdArY\r\nContent-disposition: form-data; name=\"photo\"; "
                              "filename=\"image.jpg\"\r\nContent-Type: image/jpeg\r\n\r\n\xFF\xD8"));
    // The closing delimiter, which the builder leaves out, is added after the picture.
    EXPECT_TRUE(body.endsWith("\r\n--0xKhTmLbOuNdArY--\r\n"));
    // The length has to be counted in bytes. The title takes more bytes in UTF-8 than it has
    // characters, so a character count would cut the body short.
    EXPECT_EQ(r.request.header("content-length"), QByteArray::number(body.size()));
    const fakes::FlickrFake::Upload& up = fake->uploads().first();
    EXPECT_EQ(up.contentType, "image/jpeg");
    EXPECT_EQ(QImage::fromData(up.data).size(), QSize(80, 40)) << "never scaled";
}

TEST_F(Flickr, UploadResults)
{
    struct Case {
        const char* name;
        std::optional<fakes::HttpResponse> answer; // none: the fake's own
        QString token;                             // empty: a granted one
        const char* outcome;
    };
    // The reported text depends on the answer: a 200 with stat fail gives the service's message, a
    // 404 its JSON error field, a 503 a fixed text about the service, and a 400 without JSON the
    // general sharing error. None of them asks for a new login, not even the refused token.
    const QList<Case> cases = {
        {"accepted", std::nullopt, QString(), "finished"},
        {"refused in a 200", std::nullopt, "not-a-token", "failed:Invalid auth token:relogin=0:stop=0"},
        {"HTTP 500", fakes::scripted::serverError(503), QString(),
         "failed:The service encountered an error. Please try again later.:relogin=0:stop=0"},
        {"HTTP 404 with an error", fakes::scripted::clientError(404, R"({"error":"No such upload"})"), QString(),
         "failed:No such upload:relogin=0:stop=0"},
        {"HTTP 400 without JSON", fakes::scripted::json(400, "<html>bad</html>"), QString(),
         "failed:There was an error while sharing:relogin=0:stop=0"},
        {"refused in a 200 with format marks in the message",
         fakes::scripted::json(200, R"(<rsp stat="fail"><err code="5" msg="Filetype %d is not %@"/></rsp>)"), QString(),
         "failed:Filetype %d is not %@:relogin=0:stop=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The refused token is stored like a good one, so the sharer counts as logged in and the
        // refusal has to come from the service.
        PLV::setAuthValue(c.token.isEmpty() ? fake->grantToken() : c.token, "token", "PLVFlickr");
        sharer = std::make_unique<PLVFlickr>();
        sharer->setShareDelegate(&recorder);
        recorder.calls.clear();
        if (c.answer)
            fake->answerNext(fakes::FlickrFake::kUploadPath, *c.answer);
        EXPECT_EQ(share(PLVItem::image(picture(), "t")), QStringList{c.outcome});
    }
}

TEST_F(Flickr, AnImageWithoutTitleFailsBeforeAnythingIsSent)
{
    // Being logged in rules out a missing login as the cause, which leaves the absent title.
    logIn();
    EXPECT_EQ(share(PLVItem::image(picture())), QStringList{"failed:Error message to share:relogin=0:stop=0"});
    EXPECT_TRUE(fake->receivedAt(fakes::FlickrFake::kUploadPath).isEmpty());
}

TEST_F(Flickr, ContactList)
{
    logIn();
    fake->setContacts({"1@N01", "2@N02", "3@N03"});
    sharer->requestUserFriends();
    ASSERT_TRUE(recorder.waitForCalls(1));
    EXPECT_EQ(recorder.calls, QStringList{"friends:1@N01,2@N02,3@N03"});

    recorder.calls.clear();
    // Replaces the good token, so that the same request is now refused by the service and its
    // message reaches the friends report.
    PLV::setAuthValue("not-a-token", "token", "PLVFlickr");
    sharer = std::make_unique<PLVFlickr>();
    sharer->setShareDelegate(&recorder);
    sharer->requestUserFriends();
    ASSERT_TRUE(recorder.waitForCalls(1));
    EXPECT_EQ(recorder.calls, QStringList{"friendsFailed:Invalid auth token"});
}

} // namespace
