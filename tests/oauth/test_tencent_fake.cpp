// The Tencent-shaped fake driven by the app's signer, fetcher and multipart builder, the way the
// sharer will drive it: the login's three legs, the posts, follow and the friends pages, and the
// requests it must refuse.
#include "TencentFake.h"
#include "TestSupport.h"
#include "clients/oauth/OAuthFetcher.h"
#include "foundation/Multipart.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <memory>

using fakes::TencentFake;
using oauth::Consumer;
using oauth::Fetcher;
using oauth::Params;
using oauth::Request;
using oauth::Token;

namespace {

// Milliseconds, as QTest::qWaitFor takes them. The wait ends as soon as its condition holds, so a
// passing run never spends this long.
constexpr int kHang = 30000;
const Consumer kConsumer{QStringLiteral("0123456789abcdef0123456789abcdef"), QStringLiteral("fedcba9876543210fedcba9876543210")};

// What one fetch came to. calls stays 0 until a callback has run, which is how send() knows that
// it must go on waiting; error is set by the failure callback alone.
struct Answer {
    int calls = 0;
    oauth::Ticket ticket;
    QByteArray body;
    fnd::Error error;
    // A body that is no JSON object gives an empty object here. Tests that expect ret to be 0
    // therefore read it with toInt(-1), so that an absent ret can't pass for success.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

class TencentFakeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Listening comes first because the callback below needs the port. A failed ASSERT in
        // SetUp also keeps the test body from running without a server.
        ASSERT_TRUE(fake.listen());
        // A callback on the loopback address, so that following a redirect never leaves the machine.
        callback = QStringLiteral("127.0.0.1:%1/cb").arg(fake.server().port());
    }

    // Makes a plain call out of the asynchronous fetch by running the event loop until one of the
    // two callbacks has come. After a timeout the test is marked failed and an Answer with calls
    // at 0 is returned.
    Answer send(const Request& req)
    {
        // Shared with both callbacks by value: one that arrives after the wait has given up still
        // writes to a living Answer, not to a stack frame that is gone.
        auto out = std::make_shared<Answer>();
        fetcher.fetch(
            req, &context,
            [out](const oauth::Ticket& t, const QByteArray& body) {
                // Refusals by HTTP status come this way too: the tests read the body of a 401, and
                // only this callback stores a body. Such an answer is told apart by
                // ticket.succeeded.
                ++out->calls;
                out->ticket = t;
                out->body = body;
            },
            [out](const oauth::Ticket& t, const fnd::Error& e) {
                // No body is handed over on this path, so Answer::body stays empty.
                ++out->calls;
                out->ticket = t;
                out->error = e;
            });
        // EXPECT and not ASSERT, since gtest's fatal assertions can't be used in a function that
        // returns a value.
        EXPECT_TRUE(QTest::qWaitFor([&] { return out->calls > 0; }, kHang));
        return *out;
    }

    // Builds a GET whose OAuth fields travel in the query string. Requests without a token, such
    // as the first leg of the login, pass {} for it.
    Request get(const char* path, const Token& token, const Params& extra) const
    {
        Request req(fake.url(path), kConsumer, token);
        req.setPlacement(Request::Placement::Query);
        // The extras go in as OAuth parameters, not through setParameters(), and the fake lists
        // them among the OAuth fields: the login test finds Format there.
        for (const auto& [name, value] : extra)
            req.setExtraOAuthParameter(name, value);
        return req;
    }

    // Builds a POST with the parameters and the OAuth fields together in one form-encoded body,
    // which the fake reports as OAuthPlace::FormBody.
    Request post(const char* path, const Token& token, const Params& params) const
    {
        Request req(fake.url(path), kConsumer, token);
        req.setMethod("POST");
        req.setParameters(params);
        req.setPlacement(Request::Placement::FormBody);
        return req;
    }

    // Signed while the body is still form-encoded, then sent as a multipart body whose fields
    // carry the OAuth fields and the parameters, with the picture last.
    Request picturePost(const Token& token, const QString& content, const QByteArray& jpeg) const
    {
        // Kept in one list because it is used twice, for signing and for the multipart fields. The
        // two must agree, or the fake would check the signature against other values than were
        // signed.
        const Params params{{QStringLiteral("content"), content},
                            {QStringLiteral("clientip"), QStringLiteral("127.0.0.1")},
                            {QStringLiteral("format"), QStringLiteral("json")}};
        Request req(fake.url(TencentFake::kAddPicPath), kConsumer, token);
        req.setMethod("POST");
        req.setParameters(params);
        // The loop below writes the OAuth fields into the multipart body, so the request itself is
        // told to place them nowhere.
        req.setPlacement(Request::Placement::None);
        // Has to come before oauthParameters() is read below, and before setBody() puts the
        // multipart body in place of the form parameters.
        req.prepare();
        // These options give the body the shape that the whole-road test checks: a line break
        // ahead of the first boundary and no closing delimiter at the end.
        fnd::MultipartBody body(fnd::MultipartBody::uuidBoundary(), {true, fnd::MultipartBody::Ending::OpenDelimiter});
        for (const auto& [name, value] : req.oauthParameters() + params)
            body.addField(name, value);
        // The quotes round the type belong to the header's value; the whole-road test expects them
        // to arrive as they stand.
        body.addFile(QStringLiteral("pic"), QStringLiteral("image.jpg"), {"Content-Type: \"application/octet-stream\""}, jpeg);
        // The content type must come from the same MultipartBody, as it names the boundary that
        // the body was built with.
        req.setBody(body.body(), body.contentType());
        return req;
    }

    // First leg of the login. No token exists yet, so the request is signed with the consumer
    // alone and brings the callback as oauth_callback; the form-encoded reply gives the token's
    // key and secret.
    Token requestToken()
    {
        const Answer a = send(get(TencentFake::kRequestTokenPath, {}, {{QStringLiteral("oauth_callback"), callback}}));
        EXPECT_TRUE(a.ticket.succeeded) << a.body.constData();
        return Token::fromFormEncoded(a.body);
    }

    // Runs all three legs in order. Fetching the page is what authorises the request token while
    // the fake is in its starting page mode, and only then is there a verifier to exchange. The
    // verifier is taken from the fake, not from the page.
    Token login()
    {
        const Token rt = requestToken();
        // The page is opened as a browser would open it: unsigned, with the request token's key in
        // the query.
        Request page(QUrl(fake.url(TencentFake::kAuthorizePath).toString() + QStringLiteral("?oauth_token=") + rt.key));
        EXPECT_TRUE(send(page).ticket.succeeded);
        const Answer a = send(get(TencentFake::kAccessTokenPath, rt, {{QStringLiteral("oauth_verifier"), fake.lastVerifier()}}));
        EXPECT_TRUE(a.ticket.succeeded) << a.body.constData();
        return Token::fromFormEncoded(a.body);
    }

    // Members are destroyed in reverse order, so context and fetcher are gone before the server
    // they talk to.
    TencentFake fake{kConsumer.key, kConsumer.secret};
    Fetcher fetcher;
    QObject context;
    QString callback;
};

} // namespace

TEST_F(TencentFakeTest, RequestTokenRoundTrip)
{
    const Token rt = requestToken();
    EXPECT_EQ(rt.key, fake.lastRequestToken());
    // These characters have a meaning of their own in a form-encoded reply, where a bare plus
    // stands for a space. Finding them intact shows that the secret was escaped and decoded
    // properly; a damaged secret would spoil the signatures made with it.
    EXPECT_TRUE(rt.secret.contains(QStringLiteral("+/=")));
    EXPECT_TRUE(fake.refusals().isEmpty()) << fake.refusals().join('\n').toStdString();
    const auto got = fake.received(TencentFake::kRequestTokenPath);
    // Fatal, because the lines below index got[0].
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].oauth.place, fakes::OAuthPlace::Query);
    EXPECT_EQ(got[0].oauth.value(QStringLiteral("oauth_callback")), callback);
    // The field must be absent altogether, not sent with an empty value.
    EXPECT_FALSE(got[0].oauth.has(QStringLiteral("oauth_token")));
    EXPECT_TRUE(got[0].request.header("Authorization").isEmpty());
}

TEST(TencentFakeTls, TokenCallsOverTlsAreSignedForTheirHttpsAddress)
{
    // Switched on for this test's own connection and off again after the wait, so that later tests
    // start without it.
    testsupport::trustTestCa(true);
    TencentFake fake{kConsumer.key, kConsumer.secret};
    ASSERT_TRUE(fake.listen(TencentFake::Transport::TokensOverTls));
    // Only the token calls move to TLS in this mode; the page for the browser stays on plain HTTP.
    EXPECT_EQ(fake.url(TencentFake::kRequestTokenPath).scheme(), QStringLiteral("https"));
    EXPECT_EQ(fake.url(TencentFake::kAuthorizePath).scheme(), QStringLiteral("http"));
    Request req(fake.url(TencentFake::kRequestTokenPath), kConsumer);
    req.setPlacement(Request::Placement::Query);
    req.setExtraOAuthParameter(QStringLiteral("oauth_callback"), QStringLiteral("127.0.0.1/cb"));
    Fetcher fetcher;
    QObject context;
    QByteArray body;
    int calls = 0;
    fetcher.fetch(
        req, &context, [&](const oauth::Ticket&, const QByteArray& b) { body = b, ++calls; },
        [&](const oauth::Ticket&, const fnd::Error&) { ++calls; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, kHang));
    testsupport::trustTestCa(false);
    // If the fetch failed, body is still empty and so is the key parsed from it, which then
    // differs from the token the fake gave out.
    EXPECT_EQ(Token::fromFormEncoded(body).key, fake.lastRequestToken()) << body.constData();
    EXPECT_TRUE(fake.refusals().isEmpty()) << fake.refusals().join('\n').toStdString();
    EXPECT_TRUE(fake.received(TencentFake::kRequestTokenPath).value(0).oauth.baseString.startsWith("GET&https%3A%2F%2F"));
}

TEST_F(TencentFakeTest, RefusesTamperedAndMisplacedSignatures)
{
    // The signature is changed after signing.
    Request tampered = get(TencentFake::kRequestTokenPath, {}, {{QStringLiteral("oauth_callback"), callback}});
    // Signs now, so that the address already holds oauth_signature and can be altered below.
    tampered.prepare();
    QUrl url = tampered.url();
    QUrlQuery q(url);
    // Decoded first, so that the change hits a character of the signature itself and not part of a
    // percent escape.
    const QString sig = q.queryItemValue(QStringLiteral("oauth_signature"), QUrl::FullyDecoded);
    q.removeQueryItem(QStringLiteral("oauth_signature"));
    // Swaps the first character for one that is sure to differ: a leading A becomes B, anything
    // else becomes A. The length stays the same, so only the comparison of signatures can fail.
    q.addQueryItem(QStringLiteral("oauth_signature"), QString(sig).replace(0, 1, sig[0] == u'A' ? u'B' : u'A'));
    url.setQuery(q);
    tampered.setUrl(url);
    Answer a = send(tampered);
    EXPECT_EQ(a.ticket.status, 401);
    EXPECT_EQ(a.body, "oauth_problem=signature_invalid");

    // The fields in an Authorization header, which this service never reads.
    Request header(fake.url(TencentFake::kRequestTokenPath), kConsumer);
    // No placement is set here: the default one puts the OAuth fields in the Authorization header.
    header.setExtraOAuthParameter(QStringLiteral("oauth_callback"), callback);
    a = send(header);
    EXPECT_EQ(a.ticket.status, 401);

    // The same signed request twice.
    const Request once = get(TencentFake::kRequestTokenPath, {}, {{QStringLiteral("oauth_callback"), callback}});
    EXPECT_EQ(send(once).ticket.status, 200);
    // The second sending carries the nonce of the first, which the fake has noted by now.
    EXPECT_EQ(send(once).ticket.status, 401);

    const QStringList refusals = fake.refusals();
    // One entry for each refused request, in the order sent; the accepted one between them adds
    // none. The size is checked fatally because of the indexing below.
    ASSERT_EQ(refusals.size(), 3);
    EXPECT_TRUE(refusals[0].contains(QStringLiteral("signature does not match"))) << refusals[0].toStdString();
    EXPECT_TRUE(refusals[1].contains(QStringLiteral("Authorization header"))) << refusals[1].toStdString();
    EXPECT_TRUE(refusals[2].contains(QStringLiteral("nonce used before"))) << refusals[2].toStdString();
}

TEST_F(TencentFakeTest, AuthorisationPageLeadsToTheCallbackWithTheVerifier)
{
    const Token rt = requestToken();
    Request page(QUrl(fake.url(TencentFake::kAuthorizePath).toString() + QStringLiteral("?oauth_token=") + rt.key));
    const Answer a = send(page);
    ASSERT_TRUE(a.ticket.succeeded);
    const QUrl expected = fake.callbackFor(rt.key);
    EXPECT_EQ(expected.toString(QUrl::RemoveQuery), QStringLiteral("http://") + callback);
    EXPECT_EQ(QUrlQuery(expected).queryItemValue(QStringLiteral("oauth_token")), rt.key);
    EXPECT_EQ(QUrlQuery(expected).queryItemValue(QStringLiteral("oauth_verifier")), fake.lastVerifier());
    // Built the way the page writes it: percent-encoded, then HTML-escaped, which turns the
    // ampersand between the two query fields into an entity. The plain address would not be found
    // in the page.
    const QByteArray href = expected.toString(QUrl::FullyEncoded).toHtmlEscaped().toUtf8();
    // The page offers the callback twice, as an immediate refresh and as a link to press.
    EXPECT_TRUE(a.body.contains("http-equiv=\"refresh\" content=\"0; url=" + href + '"')) << a.body.constData();
    EXPECT_TRUE(a.body.contains("<a id=\"authorize\" href=\"" + href + '"'));

    // Waiting for the user: the button posts to the service, which redirects to the callback.
    fake.setAuthorizePage(TencentFake::AuthorizePage::WaitForApproval);
    const Token rt2 = requestToken();
    Request page2(QUrl(fake.url(TencentFake::kAuthorizePath).toString() + QStringLiteral("?oauth_token=") + rt2.key));
    const Answer shown = send(page2);
    EXPECT_TRUE(shown.body.contains("<button id=\"authorize\""));
    Request approve(fake.url(TencentFake::kApprovePath));
    approve.setMethod("POST");
    // The approval is not signed. It names the request token and nothing else, as the page's form
    // does for the browser.
    approve.setParameters({{QStringLiteral("oauth_token"), rt2.key}});
    const Answer redirected = send(approve);
    // The ticket holds the address reached after the redirect was followed, not the one the
    // request was made for.
    EXPECT_EQ(redirected.ticket.url, fake.callbackFor(rt2.key)) << "the redirect went to the callback";

    Request unknown(QUrl(fake.url(TencentFake::kAuthorizePath).toString() + QStringLiteral("?oauth_token=nope")));
    EXPECT_EQ(send(unknown).ticket.status, 400);
}

TEST_F(TencentFakeTest, WholeRoadLoginPostsFollowAndFriends)
{
    QStringList friends;
    // 65 names asked for 30 at a time make pages of 30, 30 and 5, so the loop below meets full
    // pages and a short last one.
    for (int i = 0; i < 65; ++i)
        friends.append(QStringLiteral("friend%1").arg(i));
    fake.setFriends(friends);
    fake.setUser(QStringLiteral("jornwerk"), QStringLiteral("Jörn Werk"));

    const Token at = login();
    ASSERT_TRUE(fake.isAccessToken(at.key));
    EXPECT_EQ(at.secret, fake.accessTokenSecret());

    // This call spells Format with a capital, unlike the others. Parameter names are signed as
    // spelt, and the end of the test checks that the capital arrived.
    Answer a = send(get(TencentFake::kUserInfoPath, at, {{QStringLiteral("Format"), QStringLiteral("json")}}));
    EXPECT_EQ(a.json().value("msg").toString(), QStringLiteral("ok"));
    EXPECT_EQ(a.json().value("data").toObject().value("name").toString(), QStringLiteral("jornwerk"));
    EXPECT_EQ(a.json().value("data").toObject().value("nick").toString(), QStringLiteral("Jörn Werk"));

    // The ampersand, the percent sign, the spaces and the snowman each need escaping, both in the
    // form body and in the signed text. A difference between the two would be refused.
    a = send(post(TencentFake::kAddPath, at,
                  {{QStringLiteral("content"), QStringLiteral("Panorama & more: 100% ☃")},
                   {QStringLiteral("format"), QStringLiteral("json")},
                   {QStringLiteral("clientip"), QStringLiteral("127.0.0.1")}}));
    EXPECT_EQ(a.json().value("ret").toInt(-1), 0);

    QByteArray jpeg("\xff\xd8\xff\xe0", 4);
    // A picture made to upset a careless parser: a line that looks like a delimiter, and a NUL
    // byte. The length is given because a NUL would otherwise end the string; 18 is the 17 bytes
    // written plus the literal's own terminator. The whole picture is 4 + 18 + 5000 + 2 = 5024
    // bytes.
    jpeg += QByteArray("\r\n--Boundary-\r\n\0\x01", 18) + QByteArray(5000, '\x7f') + "\xff\xd9";
    a = send(picturePost(at, QStringLiteral("A picture"), jpeg));
    EXPECT_EQ(a.json().value("ret").toInt(-1), 0) << a.body.constData();

    send(post(TencentFake::kFollowPath, at, {{QStringLiteral("name"), QStringLiteral("Bremix")}, {QStringLiteral("format"), QStringLiteral("json")}}));
    EXPECT_EQ(fake.following(), QSet<QString>{QStringLiteral("Bremix")});
    send(post(TencentFake::kFollowPath, at, {{QStringLiteral("name"), QStringLiteral("other")}, {QStringLiteral("format"), QStringLiteral("json")}}));
    send(post(TencentFake::kUnfollowPath, at, {{QStringLiteral("name"), QStringLiteral("Bremix")}, {QStringLiteral("format"), QStringLiteral("json")}}));
    // Unfollowing takes out the one name and leaves the other.
    EXPECT_EQ(fake.following(), QSet<QString>{QStringLiteral("other")});

    QStringList gathered;
    // Asks for start indexes 0, 30 and 60. There is no condition here because the reply says when
    // to stop.
    for (int start = 0;; start += 30) {
        a = send(get(TencentFake::kFriendsPath, at,
                     {{QStringLiteral("format"), QStringLiteral("json")}, {QStringLiteral("reqnum"), QStringLiteral("30")},
                      {QStringLiteral("startindex"), QString::number(start)}}));
        const QJsonObject data = a.json().value("data").toObject();
        for (const auto& v : data.value("info").toArray())
            gathered.append(v.toObject().value("name").toString());
        // Mind the sense of this field: 1 marks the last page, not that another follows.
        if (data.value("hasnext").toInt() == 1)
            break;
        // Ends the loop if the last page is never announced. Starts 0 to 90 pass and 120 fails, so
        // at most five pages are fetched.
        ASSERT_LT(start, 100);
    }
    // Compares order as well as content, so a page that overlaps or skips names is noticed.
    EXPECT_EQ(gathered, friends);

    EXPECT_TRUE(fake.refusals().isEmpty()) << fake.refusals().join('\n').toStdString();
    // The text sent with the picture counts as a status too, after the plain post.
    EXPECT_EQ(fake.statuses(), QStringList({QStringLiteral("Panorama & more: 100% ☃"), QStringLiteral("A picture")}));
    ASSERT_EQ(fake.pictures().size(), 1);
    EXPECT_EQ(fake.pictures()[0], jpeg);
    const auto pic = fake.received(TencentFake::kAddPicPath).value(0);
    EXPECT_EQ(pic.oauth.place, fakes::OAuthPlace::Multipart);
    EXPECT_EQ(pic.multipart.preamble, "\r\n");
    EXPECT_FALSE(pic.multipart.closed);
    EXPECT_EQ(pic.multipart.names().last(), QStringLiteral("pic"));
    EXPECT_EQ(pic.multipart.part(QStringLiteral("pic"))->header("Content-Type"), "\"application/octet-stream\"");
    EXPECT_EQ(fake.received(TencentFake::kAddPath).value(0).oauth.place, fakes::OAuthPlace::FormBody);
    EXPECT_EQ(fake.received(TencentFake::kUserInfoPath).value(0).oauth.value(QStringLiteral("Format")), QStringLiteral("json"));
}

TEST_F(TencentFakeTest, AccessNeedsTheAuthorisedRequestTokenAndItsVerifier)
{
    const Token rt = requestToken();
    // Not yet authorised.
    Answer a = send(get(TencentFake::kAccessTokenPath, rt, {{QStringLiteral("oauth_verifier"), QStringLiteral("123456")}}));
    EXPECT_EQ(a.ticket.status, 401);
    // The verifier sent above is made up, but the fake objects to the unauthorised token first.
    EXPECT_TRUE(fake.refusals().last().contains(QStringLiteral("not authorised")));

    Request page(QUrl(fake.url(TencentFake::kAuthorizePath).toString() + QStringLiteral("?oauth_token=") + rt.key));
    send(page);
    // The x in front makes the verifier wrong whatever the fake chose.
    a = send(get(TencentFake::kAccessTokenPath, rt, {{QStringLiteral("oauth_verifier"), QStringLiteral("x") + fake.lastVerifier()}}));
    EXPECT_EQ(a.ticket.status, 401);
    EXPECT_TRUE(fake.refusals().last().contains(QStringLiteral("oauth_verifier does not match")));

    // Succeeds with the same request token, so a wrong verifier does not use it up.
    a = send(get(TencentFake::kAccessTokenPath, rt, {{QStringLiteral("oauth_verifier"), fake.lastVerifier()}}));
    EXPECT_EQ(a.ticket.status, 200);
    // The request token is spent, and is no key to the API.
    a = send(get(TencentFake::kAccessTokenPath, rt, {{QStringLiteral("oauth_verifier"), fake.lastVerifier()}}));
    EXPECT_EQ(a.ticket.status, 401);
    a = send(get(TencentFake::kUserInfoPath, rt, {{QStringLiteral("Format"), QStringLiteral("json")}}));
    // The API reports this refusal in the JSON body, as ret 3, where the token calls answer with
    // status 401.
    EXPECT_EQ(a.json().value("ret").toInt(), 3);
}

TEST_F(TencentFakeTest, AnswersTheFailureShapesItIsGiven)
{
    const Token at = login();
    const auto status = [&](const QString& content) {
        return send(post(TencentFake::kAddPath, at, {{QStringLiteral("content"), content}, {QStringLiteral("format"), QStringLiteral("json")}}));
    };
    // Each case is an answer to be given in place of the service's own, with the status and the
    // exact bytes the caller should then see.
    const struct {
        fakes::HttpResponse answer;
        int status;
        QByteArray body;
    } cases[] = {
        {TencentFake::retAnswer(3, QStringLiteral("posted too often")), 200,
         R"({"data":null,"errcode":103,"msg":"posted too often","ret":3})"},
        {fakes::scripted::json(200, R"({"ret":"3","msg":"text ret"})"), 200, R"({"ret":"3","msg":"text ret"})"},
        {fakes::scripted::json(200, "{}"), 200, "{}"},
        {fakes::scripted::json(503, R"({"error":"busy"})"), 503, R"({"error":"busy"})"},
        {fakes::scripted::json(403, R"({"error":"forbidden"})"), 403, R"({"error":"forbidden"})"},
        {fakes::scripted::json(404, "not json"), 404, "not json"},
    };
    for (const auto& c : cases) {
        // Holds for one request only, so it is set again on each pass, and the post after the loop
        // gets the service's own answer.
        fake.answerNext(QString::fromLatin1(TencentFake::kAddPath), c.answer);
        const Answer a = status(QStringLiteral("refused"));
        EXPECT_EQ(a.ticket.status, c.status);
        // Success here means the HTTP status alone. The first two cases carry a ret of 3 and still
        // count as succeeded, so a caller has to read ret for itself.
        EXPECT_EQ(a.ticket.succeeded, c.status < 400);
        EXPECT_EQ(a.body, c.body);
    }
    EXPECT_TRUE(fake.statuses().isEmpty()) << "an answer given in place of the service's posts nothing";
    // The six requests are recorded even though their answers were replaced.
    EXPECT_EQ(fake.received(TencentFake::kAddPath).size(), 6);
    EXPECT_EQ(status(QStringLiteral("accepted")).json().value("ret").toInt(-1), 0);
}
