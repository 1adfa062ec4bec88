// The Tencent sharer on its OAuth login road and its posts, against the loopback Tencent fake,
// with the real authorisation page (web engine, offscreen) and an in-memory keychain: what lands in
// the keychain and the user record, the reports in order, the failures of each step, the mended
// login faults, the request forms the fake checks, the posts' answers, follow and the friends pages.
#include "QQFixture.h"
#include "RefusingKeychain.h"

#include "PLVPictureSize.h"
#include "QQ/QQMutableURLRequest.h"
#include "foundation/PropertyList.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <mutex>

using fakes::TencentFake;
using namespace qqtest;

namespace {

// Every log line of the process while it lives.
struct LogCapture {
    // A message handler is a plain function without an object, so the lines are kept in a static.
    // Neither the constructor nor the destructor empties it: a second capture in the same process
    // would start with the lines of the first.
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }
    // Qt calls the handler on the thread that logs, so writers and readers of the list both take
    // this mutex.
    static std::mutex& lock()
    {
        static std::mutex m;
        return m;
    }
    // Installing returns the handler that was in place, and the destructor puts it back. While the
    // capture lives, lines are collected and not passed on to the earlier handler.
    LogCapture() { previous = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture() { qInstallMessageHandler(previous); }
    static void handle(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        std::lock_guard<std::mutex> g(lock());
        lines() << text;
    }
    QtMessageHandler previous = nullptr;
};

// start() is a step apart from QQFixture::SetUp() and has to follow it. Tests on this fixture can
// log in straight away.
struct QQSharer : QQFixture {
    void SetUp() override
    {
        QQFixture::SetUp();
        start();
    }
};

// The service's name as the expected messages carry it, in the place of "%@".
const QString kTitle = QStringLiteral("Tencent Weibo");

} // namespace

TEST_F(QQSharer, LoginStoresTheVerifiedTokenAndUser)
{
    // Installed before the login so that the lines of all its steps are collected.
    LogCapture log;
    ASSERT_TRUE(login());
    EXPECT_EQ(rec.calls, (QStringList{"authStarted", "authFinished"}));
    EXPECT_TRUE(fake.refusals().isEmpty()) << fake.refusals().join('\n').toStdString();

    // Keychain and user record.
    EXPECT_EQ(stored(PLVOAuthSharer::kAccessKey), fake.accessToken());
    EXPECT_EQ(stored(PLVOAuthSharer::kAccessSecret), fake.accessTokenSecret());
    // stored() gives a null string for a value that is absent. This login brings no session
    // handle, so none may be written.
    EXPECT_TRUE(stored(PLVOAuthSharer::kSessionHandle).isNull());
    const auto record = fnd::PropertyList::readDictionary(recordPath());
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->value("userID").toString(), QStringLiteral("jornwerk"));
    EXPECT_EQ(record->value("userName").toString(), QStringLiteral("Jorn Werk"));
    // A second sharer shares no members with the first, so what it knows of the login comes from
    // the keychain and the record file.
    PLVQQ again;
    EXPECT_TRUE(again.isAuthorized());
    ASSERT_TRUE(again.getUser());
    EXPECT_EQ(again.getUser()->userName(), QStringLiteral("Jorn Werk"));

    // The forms of the three legs: OAuth fields as parameters, never a header.
    const auto rt = fake.received(TencentFake::kRequestTokenPath);
    ASSERT_EQ(rt.size(), 1);
    EXPECT_EQ(rt[0].request.method, "GET");
    EXPECT_EQ(rt[0].oauth.place, fakes::OAuthPlace::Query);
    // The first leg has no token yet. It carries the callback instead, to which the service later
    // sends the browser.
    EXPECT_FALSE(rt[0].oauth.has("oauth_token"));
    EXPECT_EQ(rt[0].oauth.value("oauth_callback"), callback);
    const auto at = fake.received(TencentFake::kAccessTokenPath);
    ASSERT_EQ(at.size(), 1);
    EXPECT_EQ(at[0].oauth.place, fakes::OAuthPlace::Query);
    // The access token is asked for with the request token of this same login together with the
    // verifier the callback brought.
    EXPECT_EQ(at[0].oauth.value("oauth_token"), fake.lastRequestToken());
    EXPECT_EQ(at[0].oauth.value("oauth_verifier"), fake.lastVerifier());
    const auto ui = fake.received(TencentFake::kUserInfoPath);
    ASSERT_EQ(ui.size(), 1);
    // The parameter's name is case-sensitive: the user check sends "Format", while the friends
    // pages below send "format".
    EXPECT_EQ(ui[0].oauth.value("Format"), QStringLiteral("json"));
    EXPECT_FALSE(ui[0].oauth.has("format"));
    for (const auto& r : fake.allReceived())
        EXPECT_TRUE(r.request.header("Authorization").isEmpty()) << r.path.toStdString();
    EXPECT_TRUE(fake.server().requestsTo(QStringLiteral("/cb")).isEmpty()) << "the callback is never loaded";

    // Nothing of the login outside the keychain: no file, no log line.
    for (const QString& secret : {fake.accessToken(), fake.accessTokenSecret(), fake.lastRequestToken(), kConsumerSecret}) {
        QStringList files;
        for (const QString& dir : testsupport::appFolders() + QStringList{homeDir->path()})
            files += testsupport::filesContaining(dir, secret.toUtf8());
        EXPECT_TRUE(files.isEmpty()) << files.join(", ").toStdString();
        // Other threads may still log, so the list is read under the handler's mutex. That mutex
        // isn't recursive: a Qt log call made on this thread inside the loop would lock up.
        std::lock_guard<std::mutex> g(LogCapture::lock());
        for (const QString& line : LogCapture::lines())
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    }
}

// A verified login whose token the keychain does not keep (all of it, or the secret after the
// key) is no login: it fails with the keychain's reason, writes no user record, leaves no part of
// the token stored and reports no logout.
TEST_F(QQSharer, ALoginTheKeychainDoesNotKeepFailsAndLeavesNothing)
{
    // The empty set makes the store refuse everything. The second set lets the key in and refuses
    // the secret, so there the sharer has to take back a key it has already stored.
    for (const QSet<QString>& refused : {QSet<QString>{}, QSet<QString>{PLVOAuthSharer::kAccessSecret}}) {
        SCOPED_TRACE(refused.isEmpty() ? "every value refused" : "the secret refused after the key");
        auto owned = std::make_unique<testsupport::RefusingKeychain>(refused);
        // setStore() takes the ownership, so a plain pointer is kept to look into the store
        // afterwards. It holds until the next round puts another store in place.
        testsupport::RefusingKeychain* store = owned.get();
        sec::Keychain::setStore(std::move(owned));
        rec.calls.clear();
        rec.unanswered = {"logout"}; // a logout report would show the default "Logout!"
        // Each round gets a new sharer, made after the store was changed, so nothing of the
        // previous round's login is left in its members. The recorder has to be attached again.
        sharer = std::make_unique<PLVQQ>();
        sharer->setShareDelegate(&rec);
        // The fake's list of requests grows over both rounds, so the check below compares with the
        // count before this login: 0 to 1 in the first round, 1 to 2 in the second.
        const auto checks = fake.received(TencentFake::kUserInfoPath).size();
        ASSERT_TRUE(login());
        // Leaves time for a late report. As the whole list is compared, a second failure or a
        // logout would show as an extra entry.
        settle(1);
        EXPECT_EQ(rec.calls, (QStringList{"authStarted",
                                          "authFailed:The login to Tencent Weibo could not be kept: the keychain is locked"}));
        EXPECT_EQ(fake.received(TencentFake::kUserInfoPath).size(), checks + 1) << "the user was verified";
        EXPECT_TRUE(store->kept.isEmpty()) << QStringList(store->kept.keys()).join(", ").toStdString();
        EXPECT_FALSE(QFile::exists(recordPath()));
        EXPECT_FALSE(sharer->isLoginRunning());
        EXPECT_FALSE(sharer->accessToken().has_value());
        EXPECT_FALSE(PLVQQ().isAuthorized());
        EXPECT_FALSE(overlayTexts().contains(QStringLiteral("Logout!")));
        EXPECT_EQ(PLV::currentHelper()->currentView(), nullptr) << "the page is gone";
    }
}

// One answer given to one leg of the login: path chooses the leg, status and body are the answer,
// and text is the expected message with "%@" where the service's name goes.
struct FailureCase {
    const char* name;
    const char* path;
    int status;
    QByteArray body;
    const char* text;
    // GoogleTest finds this function by the argument's type and prints the case's name. Without it
    // a failing case would be shown as the raw bytes of the struct.
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class QQLoginFailure : public QQFixture, public ::testing::WithParamInterface<FailureCase> {
    void SetUp() override
    {
        QQFixture::SetUp();
        start();
    }
};

TEST_P(QQLoginFailure, FailsOnceDiscardsEverythingAndNeverReportsALogout)
{
    const FailureCase& c = GetParam();
    // Replaces the answer to the next request on this path. The other legs get the fake's usual
    // answers, so the login runs normally up to the chosen step.
    fake.answerNext(QString::fromLatin1(c.path), fakes::HttpResponse{c.status, "application/json", c.body, {}});
    rec.unanswered = {"logout"}; // a logout report would show the default "Logout!"
    ASSERT_TRUE(login());
    settle(1);
    // For AccessTokenRefused the "%@" is replaced and the list is "authStarted", "authFailed:There
    // was a problem requesting access from Tencent Weibo".
    EXPECT_EQ(rec.calls, (QStringList{"authStarted", "authFailed:" + QString::fromUtf8(c.text).replace("%@", kTitle)}));
    EXPECT_FALSE(overlayTexts().contains(QStringLiteral("Logout!")));
    EXPECT_FALSE(sharer->isLoginRunning());
    EXPECT_FALSE(sharer->accessToken().has_value());
    // In the UserCheck cases the access token has already been issued when the login fails, so
    // this shows that a token in hand is not kept.
    EXPECT_TRUE(stored(PLVOAuthSharer::kAccessKey).isNull());
    EXPECT_FALSE(QFile::exists(recordPath()));
    EXPECT_FALSE(PLVQQ().isAuthorized());
    EXPECT_EQ(PLV::currentHelper()->currentView(), nullptr) << "the page is gone";
}

// The cases follow the login's legs in order. An answer with status 200 can fail too: the request
// token's body may lack the token, and the user check's may have "ret" 0 but no name, a "ret" of
// "3" given as text, or no JSON at all. The last argument names the tests after the cases, so a
// case's name must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Steps, QQLoginFailure,
    ::testing::Values(
        FailureCase{"RequestTokenRefused", TencentFake::kRequestTokenPath, 401, "oauth_problem=signature_invalid",
                    "There was a problem requesting authorization from %@"},
        FailureCase{"RequestTokenWithoutToken", TencentFake::kRequestTokenPath, 200, "oauth_callback_confirmed=true",
                    "There was a problem requesting authorization from %@"},
        FailureCase{"AccessTokenRefused", TencentFake::kAccessTokenPath, 401, "oauth_problem=token_rejected",
                    "There was a problem requesting access from %@"},
        FailureCase{"UserCheckOkWithoutName", TencentFake::kUserInfoPath, 200, R"({"ret":0,"msg":"ok","data":{"nick":"x"}})",
                    "There was a problem verifying credentials from %@"},
        FailureCase{"UserCheckNotOk", TencentFake::kUserInfoPath, 200, R"({"ret":"3","msg":"check sign error","data":null})",
                    "There was a problem verifying credentials from %@"},
        FailureCase{"UserCheckServerError", TencentFake::kUserInfoPath, 500, "{}",
                    "There was a problem verifying credentials from %@"},
        FailureCase{"UserCheckNotJson", TencentFake::kUserInfoPath, 200, "<html></html>",
                    "There was a problem verifying credentials from %@"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QQSharer, CallbackWithAnotherTokenFailsTheLogin)
{
    // The override receives the address the fake would send the browser to and returns the one it
    // does send. Here just the token differs and the verifier stays valid.
    fake.setRedirectOverride([](const QUrl& cb) {
        QUrl u = cb;
        QUrlQuery q(u);
        // addQueryItem() appends, so without the removal the address would carry two oauth_token
        // values.
        q.removeAllQueryItems(QStringLiteral("oauth_token"));
        q.addQueryItem(QStringLiteral("oauth_token"), QStringLiteral("rt-of-someone-else"));
        u.setQuery(q);
        return u;
    });
    ASSERT_TRUE(login());
    EXPECT_EQ(rec.calls, (QStringList{"authStarted", "authFailed:There was an error while authorizing"}));
    // The token is compared before the next leg, so the verifier that came with the foreign token
    // is not sent on.
    EXPECT_TRUE(fake.received(TencentFake::kAccessTokenPath).isEmpty());
    EXPECT_TRUE(stored(PLVOAuthSharer::kAccessKey).isNull());
}

TEST_F(QQSharer, CallbackWithoutVerifierFailsTheLogin)
{
    // The token is the right one here and the verifier is missing. The failure has the text of the
    // access step although no access token request goes out.
    fake.setRedirectOverride([](const QUrl& cb) {
        QUrl u = cb;
        QUrlQuery q(u);
        q.removeAllQueryItems(QStringLiteral("oauth_verifier"));
        u.setQuery(q);
        return u;
    });
    ASSERT_TRUE(login());
    EXPECT_EQ(rec.calls, (QStringList{"authStarted", "authFailed:There was a problem requesting access from " + kTitle}));
    EXPECT_TRUE(fake.received(TencentFake::kAccessTokenPath).isEmpty());
}

TEST_F(QQSharer, ForgedRedirectCarryingTheCallbackInItsQueryDoesNotEndTheLogin)
{
    // Host and path are the fake's own "/elsewhere", and the callback appears inside the query
    // alone. Split at "&", the query gives a "next" that holds the callback with its token, and an
    // "oauth_verifier" of 1 as an item of the outer address, so finding a verifier there must not
    // be enough.
    const QUrl forged = [this] {
        QUrl u(fake.baseUrl().toString() + QStringLiteral("/elsewhere"));
        u.setQuery(QStringLiteral("next=http://") + callback + QStringLiteral("?oauth_token=x&oauth_verifier=1"));
        return u;
    }();
    fake.setRedirectOverride([forged](const QUrl&) { return forged; });
    sharer->authorize();
    // The request shows that the browser really went to the other address. The next wait lets that
    // load end, so the page has had every chance to take it for the callback.
    ASSERT_TRUE(waitFor([&] { return !fake.server().requestsTo(QStringLiteral("/elsewhere")).isEmpty(); }));
    ASSERT_TRUE(waitFor([&] { return sharer->authorizeView() && !sharer->authorizeView()->webView()->isLoading(); }));
    settle(1);
    EXPECT_EQ(rec.calls, QStringList{"authStarted"}) << "the login goes on";
    EXPECT_TRUE(sharer->isLoginRunning());
    EXPECT_TRUE(fake.received(TencentFake::kAccessTokenPath).isEmpty());

    // Cancel ends it: only the cancellation, nothing stored, no logout, no overlay.
    PLVOAuthView* page = sharer->authorizeView();
    ASSERT_TRUE(page);
    // The page is still open and working after the detour: its own button ends the login.
    page->cancelButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    ASSERT_TRUE(waitFor([&] { return PLV::currentHelper()->currentView() == nullptr; }));
    EXPECT_EQ(rec.calls, (QStringList{"authStarted", "authCancelled"}));
    EXPECT_FALSE(sharer->isLoginRunning());
    EXPECT_TRUE(stored(PLVOAuthSharer::kAccessKey).isNull());
    // Three states count as no overlay: none was made, it is hidden, or its hiding is under way.
    // The null check comes first because the other two need the object.
    EXPECT_TRUE(PLVActivityIndicator::existingIndicator() == nullptr
                || PLVActivityIndicator::existingIndicator()->isHidden()
                || PLVActivityIndicator::existingIndicator()->hideIsPending());
}

TEST_F(QQSharer, SecondLoginWhileOneRunsIsRefused)
{
    sharer->authorize();
    // Both further calls come while the first login runs. They are refused without a report: the
    // list keeps one "authStarted", and each token leg is requested once.
    sharer->authorize();
    sharer->promptAuthorization();
    // Waits for the failure as well, so a broken login ends the wait at once and shows up in the
    // comparison.
    ASSERT_TRUE(waitFor([&] { return rec.ended({"authFinished", "authFailed"}); }));
    settle(1);
    EXPECT_EQ(rec.calls, (QStringList{"authStarted", "authFinished"}));
    EXPECT_EQ(fake.received(TencentFake::kRequestTokenPath).size(), 1);
    EXPECT_EQ(fake.received(TencentFake::kAccessTokenPath).size(), 1);
}

TEST_F(QQSharer, PendingShareWaitsForTheVerifiedUser)
{
    sharer->setItem(PLVItem::text(QStringLiteral("after login")));
    // The item and the pending action are set before authorize(), so the login finds them when it
    // succeeds.
    sharer->setPendingAction(PLVPendingActionShare);
    sharer->authorize();
    ASSERT_TRUE(waitFor([&] { return rec.ended({"finished", "failed"}); }));
    // "started" stands before "authFinished": the waiting share is begun before the login's
    // success is reported, and its own end comes after that.
    EXPECT_EQ(rec.calls, (QStringList{"authStarted", "started", "authFinished", "finished"}));
    // The post went out after the user check, not when the login started.
    QStringList order;
    for (const auto& r : fake.allReceived())
        order << r.path;
    // indexOf() finds the first post, so its being the last entry also shows that there was no
    // second one.
    EXPECT_EQ(order.indexOf(TencentFake::kAddPath), order.size() - 1);
    EXPECT_LT(order.indexOf(TencentFake::kUserInfoPath), order.indexOf(TencentFake::kAddPath));
    EXPECT_EQ(fake.statuses(), QStringList{"after login"});
    EXPECT_EQ(sharer->pendingAction(), PLVPendingActionNone);
}

TEST_F(QQSharer, TextPostEndsItsFormBodyWithTheSevenOAuthFields)
{
    ASSERT_TRUE(login());
    rec.calls.clear();
    // The text holds characters with a meaning in a form body: "&", "=", "%", "#" and spaces. It
    // must be encoded for the body and the signature alike, or the fake would split it or refuse
    // it.
    ASSERT_TRUE(share(PLVItem::text(QStringLiteral("Wide view & more = 100% #pano"))));
    EXPECT_EQ(rec.calls, (QStringList{"started", "finished"}));
    EXPECT_EQ(fake.statuses(), QStringList{"Wide view & more = 100% #pano"});
    const auto got = fake.received(TencentFake::kAddPath);
    ASSERT_EQ(got.size(), 1);
    EXPECT_TRUE(got[0].refusal.isEmpty()) << got[0].refusal.toStdString();
    EXPECT_EQ(got[0].oauth.place, fakes::OAuthPlace::FormBody);
    const QByteArray body = got[0].request.body;
    // The length is counted in bytes of the encoded body, not in characters of the text.
    EXPECT_EQ(got[0].request.header("Content-Length").toLongLong(), body.size());
    EXPECT_TRUE(got[0].request.header("Content-Type").startsWith("application/x-www-form-urlencoded"));
    const QList<QByteArray> pairs = body.split('&');
    // Three fields of the post and seven of OAuth make ten. The check also guards the cut of the
    // last seven names below.
    ASSERT_GE(pairs.size(), 10);
    QStringList names;
    for (const QByteArray& p : pairs)
        names << QString::fromLatin1(p.left(p.indexOf('=')));
    EXPECT_EQ(names.mid(0, 3), (QStringList{"content", "format", "clientip"}));
    // The OAuth fields have to be the last seven, but their order among themselves is left open,
    // hence the sort.
    QStringList last = names.mid(names.size() - 7);
    last.sort();
    EXPECT_EQ(last, (QStringList{"oauth_consumer_key", "oauth_nonce", "oauth_signature", "oauth_signature_method",
                                 "oauth_timestamp", "oauth_token", "oauth_version"}));
    EXPECT_EQ(got[0].oauth.value("clientip"), QStringLiteral("127.0.0.1"));
}

TEST_F(QQSharer, PicturePostIsAMultipartBodyTheFakeVerifies)
{
    ASSERT_TRUE(login());
    rec.calls.clear();
    const fnd::Image image = panorama();
    ASSERT_TRUE(share(PLVItem::image(image, QStringLiteral("Harbour at dusk"))));
    EXPECT_EQ(rec.calls, (QStringList{"started", "finished"}));
    const auto got = fake.received(TencentFake::kAddPicPath);
    ASSERT_EQ(got.size(), 1);
    EXPECT_TRUE(got[0].refusal.isEmpty()) << got[0].refusal.toStdString();
    EXPECT_TRUE(got[0].oauth.ok);
    EXPECT_EQ(got[0].oauth.place, fakes::OAuthPlace::Multipart);
    const fakes::MultipartMessage& m = got[0].multipart;
    ASSERT_TRUE(m.ok) << m.error.toStdString();
    // This and the next check hold the framing to its exact form: a line break before the first
    // boundary, and a message that reads as valid while closed is false.
    EXPECT_EQ(m.preamble, "\r\n");
    EXPECT_FALSE(m.closed);
    EXPECT_TRUE(m.boundary.startsWith("Boundary-"));
    // "Boundary-" has 9 characters and 36 follow, so the boundary is 45 long.
    EXPECT_EQ(m.boundary.size(), 9 + 36);
    QStringList names = m.names();
    // Taking the last name off checks that the picture is the final part. The ten fields before it
    // may come in any order, so they are sorted.
    EXPECT_EQ(names.takeLast(), QStringLiteral("pic"));
    names.sort();
    EXPECT_EQ(names, (QStringList{"clientip", "content", "format", "oauth_consumer_key", "oauth_nonce", "oauth_signature",
                                  "oauth_signature_method", "oauth_timestamp", "oauth_token", "oauth_version"}));
    const fakes::MultipartPart* pic = m.part(QStringLiteral("pic"));
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->fileName, QStringLiteral("image.jpg"));
    // The quotation marks belong to the header's value as it is sent.
    EXPECT_EQ(pic->header("Content-Type"), "\"application/octet-stream\"");
    // Encoding the same image with the same limit must give the same bytes, so the comparison
    // shows that the picture passed through the multipart body unchanged.
    EXPECT_EQ(pic->content, PLVPictureSize::jpegData(image, PLVPictureSize::kTencentWeibo));
    // This panorama keeps its width and height: the limit for the service does not shrink it.
    EXPECT_EQ(QImage::fromData(pic->content).size(), image.bitmap().size());
    EXPECT_EQ(m.part(QStringLiteral("content"))->content, QByteArray("Harbour at dusk"));
    EXPECT_EQ(got[0].request.header("Content-Length").toLongLong(), got[0].request.body.size());
    EXPECT_EQ(fake.statuses(), QStringList{"Harbour at dusk"});
}

TEST_F(QQSharer, ImageWithoutTitleFailsAndSendsNothing)
{
    ASSERT_TRUE(login());
    rec.calls.clear();
    ASSERT_TRUE(share(PLVItem::image(panorama(64, 32), QString())));
    // The list holds the failure without a "started" before it, so the item is turned down before
    // a request is made.
    EXPECT_EQ(rec.calls, QStringList{"failed:Error message to share:relogin=0:stop=0"});
    EXPECT_TRUE(fake.received(TencentFake::kAddPicPath).isEmpty());
}

// One answer to a text post and the line the recorder must write for it, with the message, the
// relogin flag and the stop flag.
struct PostCase {
    const char* name;
    fakes::HttpResponse answer;
    const char* outcome;
    friend void PrintTo(const PostCase& c, std::ostream* os) { *os << c.name; }
};

class QQPostAnswer : public QQFixture, public ::testing::WithParamInterface<PostCase> {
    void SetUp() override
    {
        QQFixture::SetUp();
        start();
    }
};

TEST_P(QQPostAnswer, OneOutcomePerAnswer)
{
    ASSERT_TRUE(login());
    // Drops the login's own reports, so that the list below holds those of the post alone.
    rec.calls.clear();
    fake.answerNext(TencentFake::kAddPath, GetParam().answer);
    ASSERT_TRUE(share(PLVItem::text(QStringLiteral("hello"))));
    settle(1);
    EXPECT_EQ(rec.calls, (QStringList{"started", QString::fromUtf8(GetParam().outcome)}));
}

// "ret" 3 fails with the service's message whether it comes as a number or as text. A "msg"
// without "ret" counts as a success, while an empty object fails with the general text. With
// status 503 and an "error" member the user is asked to try again later, and the member's own text
// "busy" is not shown. Status 400 without that member gives the general text.
INSTANTIATE_TEST_SUITE_P(
    Answers, QQPostAnswer,
    ::testing::Values(
        PostCase{"RetThree", TencentFake::retAnswer(3, QStringLiteral("check sign error")),
                 "failed:check sign error:relogin=0:stop=0"},
        PostCase{"RetThreeAsText", {200, "application/json", R"({"ret":"3","msg":"content too long"})", {}},
                 "failed:content too long:relogin=0:stop=0"},
        PostCase{"MsgWithoutRet", {200, "application/json", R"({"msg":"ok"})", {}}, "finished"},
        PostCase{"EmptyObject", {200, "application/json", "{}", {}}, "failed:There was an error while sharing:relogin=0:stop=0"},
        PostCase{"Status503WithError", {503, "application/json", R"({"error":"busy"})", {}},
                 "failed:The service encountered an error. Please try again later.:relogin=0:stop=0"},
        PostCase{"Status400WithoutError", {400, "text/plain", "bad", {}},
                 "failed:There was an error while sharing:relogin=0:stop=0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QQSharer, FollowSetsTheSwitchWhateverTheServiceAnswers)
{
    ASSERT_TRUE(login());
    const QString key = PLVQQ::staticSharerClass().isFollowKey();
    sharer->follow();
    // Read right after the call, without waiting: the switch is set before the service has
    // answered. The service's own list is waited for separately.
    EXPECT_TRUE(fnd::Defaults::standard().boolForKey(key));
    ASSERT_TRUE(waitFor([&] { return fake.following().contains(QStringLiteral("Bremix")); }));
    sharer->unfollow();
    EXPECT_FALSE(fnd::Defaults::standard().boolForKey(key));
    ASSERT_TRUE(waitFor([&] { return fake.following().isEmpty(); }));

    // Without a connection to the service the switch is set all the same.
    set("ApiBase", QStringLiteral("http://127.0.0.1:1"));
    // Made after the service's address was changed, so that it works with the new one.
    PLVQQ offline;
    offline.follow();
    EXPECT_TRUE(fnd::Defaults::standard().boolForKey(key));
    EXPECT_EQ(PLVQQ::FollowingUserName(), QStringLiteral("Bremix"));
}

TEST_F(QQSharer, LogoutClearsKeychainRecordCookiesAndFollowSwitch)
{
    ASSERT_TRUE(login());
    // Turns the switch on first, so that the logout has something to clear.
    sharer->follow();
    logoutAndExpectNothingLeft();
    EXPECT_FALSE(PLVQQ::staticSharerClass().isFollow());
}

TEST_F(QQSharer, FriendsArePagedThirtyAtATime)
{
    QStringList names;
    // 65 names at 30 a page make pages of 30, 30 and 5, asked for with the start indexes 0, 30 and
    // 60.
    for (int i = 0; i < 65; ++i)
        names << QStringLiteral("friend%1").arg(i);
    fake.setFriends(names);
    ASSERT_TRUE(login());
    rec.calls.clear();
    sharer->requestUserFriends();
    ASSERT_TRUE(waitFor([&] { return rec.ended({"friends", "friendsFailed"}); }));
    // The pages are gathered and reported once, with all the names in the order the service gave
    // them.
    EXPECT_EQ(rec.calls, QStringList{"friends:65:" + names.join(",")});
    QStringList starts;
    for (const auto& r : fake.received(TencentFake::kFriendsPath)) {
        starts << r.oauth.value("startindex");
        EXPECT_EQ(r.oauth.value("reqnum"), QStringLiteral("30"));
        EXPECT_EQ(r.oauth.value("format"), QStringLiteral("json"));
    }
    EXPECT_EQ(starts, (QStringList{"0", "30", "60"}));
    // The gathered list and the start index are reset after the report. If they stayed, the next
    // listing would begin at the end of this one.
    EXPECT_FALSE(sharer->friendsArray().has_value());
    EXPECT_EQ(sharer->friendsStartIndex(), 0u);

    // A list that fits one page: that page says it is the last; the next listing starts over.
    fake.setFriends(names.mid(0, 30));
    rec.calls.clear();
    sharer->requestUserFriends();
    ASSERT_TRUE(waitFor([&] { return rec.ended({"friends", "friendsFailed"}); }));
    EXPECT_EQ(rec.calls, QStringList{"friends:30:" + names.mid(0, 30).join(",")});
    // The fake keeps the requests of both listings, so the last one is looked at. A needless
    // request after the full page of 30 would have had the start index 30 here.
    EXPECT_EQ(fake.received(TencentFake::kFriendsPath).last().oauth.value("startindex"), QStringLiteral("0"));

    // A refused page ends the listing with the service's text and resets it.
    fake.setFriends(names);
    fake.answerNext(TencentFake::kFriendsPath, TencentFake::retAnswer(3, QStringLiteral("check sign error")));
    rec.calls.clear();
    sharer->requestUserFriends();
    ASSERT_TRUE(waitFor([&] { return rec.ended({"friends", "friendsFailed"}); }));
    // The report has the sharer's own sentence with the service's name, and "check sign error"
    // does not appear in it.
    EXPECT_EQ(rec.calls, QStringList{"friendsFailed:There was a problem getting your friends from " + kTitle});
    EXPECT_FALSE(sharer->friendsArray().has_value());
    EXPECT_EQ(sharer->friendsStartIndex(), 0u);
}

TEST_F(QQSharer, FriendsPagingStopsWhenAPageBringsNoNewName)
{
    ASSERT_TRUE(login());
    // A service that never says a page is the last, and repeats its one page.
    const fakes::HttpResponse page = fakes::scripted::json(
        200, R"({"ret":0,"msg":"ok","data":{"hasnext":0,"info":[{"name":"a"},{"name":"b"}]}})");
    // More copies than the listing should need, so a sharer that kept on asking would go on
    // getting the same page and the count below would show it.
    for (int i = 0; i < 5; ++i)
        fake.answerNext(TencentFake::kFriendsPath, page);
    rec.calls.clear();
    sharer->requestUserFriends();
    ASSERT_TRUE(waitFor([&] { return rec.ended({"friends", "friendsFailed"}); }));
    // The first page brings a and b and the second nothing new, so the listing ends after two
    // requests and each name is reported once.
    EXPECT_EQ(rec.calls, QStringList{"friends:2:a,b"});
    EXPECT_EQ(fake.received(TencentFake::kFriendsPath).size(), 2);
    EXPECT_EQ(sharer->friendsStartIndex(), 0u);
}

// ---- Keychain -------------------------------------------------------------------------------

TEST_F(QQSharer, LoggedInOnlyWithKeyAndSecretInTheKeychain)
{
    // A null pointer stands for a value that is not in the keychain. The session handle makes no
    // difference to being logged in: it is neither enough alone nor needed beside the other two.
    const struct {
        const char* key;
        const char* secret;
        const char* handle;
        bool authorized;
    } cases[] = {
        {"ak", nullptr, nullptr, false}, {nullptr, "as", nullptr, false}, {nullptr, nullptr, "sh", false},
        {"ak", "as", nullptr, true},     {"ak", "as", "sh", true},
    };
    for (const auto& c : cases) {
        // The keychain lasts from round to round. Without this the "ak" of the first round would
        // meet the "as" of the second and look like a login.
        for (const char* name : {PLVOAuthSharer::kAccessKey, PLVOAuthSharer::kAccessSecret, PLVOAuthSharer::kSessionHandle})
            PLV::removeAuthValueForKey(QLatin1String(name), QStringLiteral("PLVQQ"));
        const QList<QPair<const char*, const char*>> values{
            {PLVOAuthSharer::kAccessKey, c.key}, {PLVOAuthSharer::kAccessSecret, c.secret}, {PLVOAuthSharer::kSessionHandle, c.handle}};
        // Null entries are skipped and not stored as empty text, so that the value is truly
        // absent.
        for (const auto& [name, value] : values)
            if (value) {
                ASSERT_TRUE(PLV::setAuthValue(QLatin1String(value), QLatin1String(name), QStringLiteral("PLVQQ")));
            }
        // Made after the values are in place, since a new sharer takes its token from the
        // keychain.
        PLVQQ s;
        EXPECT_EQ(s.isAuthorized(), c.authorized) << c.key << "/" << c.secret;
        ASSERT_TRUE(s.consumer().has_value()) << "the consumer is made each time";
        EXPECT_EQ(s.consumer()->key, kConsumerKey);
        // The token is looked at just in the cases that are logged in, because there may be none
        // to dereference in the others.
        if (c.authorized) {
            EXPECT_EQ(s.accessToken()->key, QStringLiteral("ak"));
            EXPECT_EQ(s.accessToken()->secret, QStringLiteral("as"));
            // A handle that is not stored reads back as an empty string.
            EXPECT_EQ(s.accessToken()->sessionHandle, QString::fromLatin1(c.handle ? c.handle : ""));
        }
    }
}

TEST_F(QQSharer, StoringLeavesAnAbsentValueAsItWas)
{
    ASSERT_TRUE(PLV::setAuthValue(QStringLiteral("earlier-handle"), QLatin1String(PLVOAuthSharer::kSessionHandle),
                                  QStringLiteral("PLVQQ")));
    // The token has no session handle. Storing it writes the key and the secret and skips the
    // handle, so "earlier-handle" survives until a token with a handle of its own replaces it or
    // the stored token is deleted.
    sharer->setAccessToken(oauth::Token{QStringLiteral("k2"), QStringLiteral("s2"), QString()});
    sharer->storeAccessToken();
    EXPECT_EQ(stored(PLVOAuthSharer::kAccessKey), QStringLiteral("k2"));
    EXPECT_EQ(stored(PLVOAuthSharer::kAccessSecret), QStringLiteral("s2"));
    EXPECT_EQ(stored(PLVOAuthSharer::kSessionHandle), QStringLiteral("earlier-handle"));
    sharer->setAccessToken(oauth::Token{QStringLiteral("k3"), QStringLiteral("s3"), QStringLiteral("h3")});
    sharer->storeAccessToken();
    EXPECT_EQ(stored(PLVOAuthSharer::kSessionHandle), QStringLiteral("h3"));
    // Deleting also removes the handle, unlike storing a token that has none.
    sharer->deleteStoredAccessToken();
    EXPECT_TRUE(stored(PLVOAuthSharer::kAccessKey).isNull());
    EXPECT_TRUE(stored(PLVOAuthSharer::kSessionHandle).isNull());
}

TEST_F(QQSharer, BaseClassWithoutFriendsSendsNothing)
{
    PLVOAuthSharer base;
    base.setShareDelegate(&rec);
    // The address is set, so that a missing one can't be the reason why nothing is sent.
    base.setFriendsURL(fake.url(TencentFake::kFriendsPath));
    // The fetcher is shared by the whole process, so the count is compared with the one before the
    // call and not with zero.
    const int before = oauth::Fetcher::shared().runningCount();
    base.requestUserFriends();
    EXPECT_EQ(oauth::Fetcher::shared().runningCount(), before);
    settle(1);
    EXPECT_TRUE(rec.calls.isEmpty());
}

TEST_F(QQSharer, PageClosedByOthersEndsTheLoginAndTheNextOneRuns)
{
    // The page now waits for an approval. With an immediate redirect the login would end before
    // the test could close the page.
    fake.setAuthorizePage(TencentFake::AuthorizePage::WaitForApproval);
    sharer->authorize();
    ASSERT_TRUE(waitFor([&] { return sharer->authorizeView() && !sharer->authorizeView()->webView()->isLoading(); }));
    afterTransition();
    // Closes the page through the helper, without its Cancel button. The sharer must still notice
    // it and report a cancellation, or the login would count as running and block the next one.
    PLV::currentHelper()->hideCurrentViewController();
    ASSERT_TRUE(waitFor([&] { return rec.ended({"authCancelled", "authFailed"}); }));
    EXPECT_EQ(rec.calls, (QStringList{"authStarted", "authCancelled"}));
    EXPECT_FALSE(sharer->isLoginRunning());

    fake.setAuthorizePage(TencentFake::AuthorizePage::RedirectAtOnce);
    rec.calls.clear();
    // The same sharer logs in again, which shows that the closed page left no running state
    // behind.
    ASSERT_TRUE(login());
    EXPECT_EQ(rec.calls, (QStringList{"authStarted", "authFinished"}));
}
