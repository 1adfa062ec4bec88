// The NetEase-shaped fake driven by the app's signer, fetcher and multipart builder: the login
// through its page (with the escaped callback), the picture upload on its own and the status that
// carries its address, follow, and the refusals the sharer reads.
#include "FakeClient.h"
#include "NetEase163Fake.h"
#include "foundation/Multipart.h"

#include <QUrlQuery>

using fakeclient::Answer;
using fakes::NetEase163Fake;
using oauth::Consumer;
using oauth::Request;
using oauth::Token;

namespace {

// The fixture gives this pair to the fake and the tests sign with it, so both ends work out the
// same signature. The last test keeps the key and swaps the secret to break that.
const Consumer kConsumer{QStringLiteral("aB3dE5gH7jK9mN1p"), QStringLiteral("Qw3rTy7uIo9pAs1dFg5hJk8lZx2cVb4n")};

class NetEase163FakeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The port in the callback is known once the server listens, so this comes first; a failed
        // ASSERT in SetUp also keeps the test body from running.
        ASSERT_TRUE(fake.listen());
        callback = QUrl(QStringLiteral("http://127.0.0.1:%1/cb?from=163").arg(fake.server().port()));
    }

    Answer send(const Request& r) { return fakeclient::send(fetcher, &context, r); }

    // The address is joined as text so that the test decides how the callback is escaped. Passed
    // through toPercentEncoding, "?from=163" becomes "%3Ffrom%3D163" and stays inside
    // oauth_callback; passed bare, it goes in with its own "?" and "=". StrictMode keeps QUrl from
    // repairing the result.
    QUrl pageUrl(const QString& token, const QByteArray& encodedCallback, const char* clientType = "mobile") const
    {
        return QUrl(fake.url(NetEase163Fake::kAuthorizePath).toString() + QStringLiteral("?oauth_token=") + token
                        + QStringLiteral("&oauth_callback=") + QString::fromLatin1(encodedCallback)
                        + QStringLiteral("&client_type=") + QLatin1String(clientType),
                    QUrl::StrictMode);
    }

    // Runs the three steps in the order the fake insists on: a request token, the visit to the
    // page that approves it, then the exchange for an access token. The checks are EXPECTs because
    // ASSERT cannot be used in a function that returns a value.
    Token login()
    {
        const Token rt = Token::fromFormEncoded(
            send(fakeclient::signedRequest(fake.url(NetEase163Fake::kRequestTokenPath), kConsumer, {}, "POST")).body);
        EXPECT_EQ(send(Request(pageUrl(rt.key, QUrl::toPercentEncoding(callback.toString())))).ticket.status, 200);
        const Answer at = send(fakeclient::signedRequest(fake.url(NetEase163Fake::kAccessTokenPath), kConsumer, rt, "POST"));
        EXPECT_EQ(at.ticket.status, 200) << at.body.constData();
        return Token::fromFormEncoded(at.body);
    }

    // Members are destroyed in reverse order, so the context and the fetcher are gone before the
    // fake they talk to.
    NetEase163Fake fake{kConsumer.key, kConsumer.secret};
    oauth::Fetcher fetcher;
    QObject context;
    QUrl callback;
};

} // namespace

TEST_F(NetEase163FakeTest, PageSendsTheBrowserToTheEscapedCallback)
{
    const Token at = login();
    EXPECT_TRUE(fake.isAccessToken(at.key));
    // The callback arrives whole, its own query included, and gets the token added.
    const QUrl redirect = fake.lastRedirect();
    EXPECT_EQ(redirect.path(), QStringLiteral("/cb"));
    EXPECT_EQ(QUrlQuery(redirect).queryItemValue(QStringLiteral("from")), QStringLiteral("163"));
    EXPECT_EQ(QUrlQuery(redirect).queryItemValue(QStringLiteral("oauth_token")), fake.lastRequestToken());
    EXPECT_TRUE(fake.refusals().isEmpty()) << fake.refusals().join('\n').toStdString();
}

TEST_F(NetEase163FakeTest, PageRefusesABareCallbackOrAMissingClientType)
{
    const Token rt = Token::fromFormEncoded(
        send(fakeclient::signedRequest(fake.url(NetEase163Fake::kRequestTokenPath), kConsumer, {}, "POST")).body);
    // The order of these two sends and the exchange after them fixes the order of the refusals
    // checked below: the bare callback is 0, the client type 1, the missing approval 2.
    EXPECT_EQ(send(Request(pageUrl(rt.key, callback.toString().toUtf8()))).ticket.status, 400);
    EXPECT_EQ(send(Request(pageUrl(rt.key, QUrl::toPercentEncoding(callback.toString()), "web"))).ticket.status, 400);
    // Not approved, so no access token.
    EXPECT_EQ(send(fakeclient::signedRequest(fake.url(NetEase163Fake::kAccessTokenPath), kConsumer, rt, "POST")).ticket.status, 401);
    ASSERT_EQ(fake.refusals().size(), 3);
    EXPECT_TRUE(fake.refusals()[0].contains(QStringLiteral("percent-encoded")));
    EXPECT_TRUE(fake.refusals()[1].contains(QStringLiteral("client_type")));
}

TEST_F(NetEase163FakeTest, UploadThenStatusWithTheAddress)
{
    const Token at = login();
    // Line breaks and bytes above 0x7f inside the picture would show up a builder or reader that
    // treats it as text.
    const QByteArray jpeg("\xff\xd8\xff\xe0 picture \r\n bytes \xff\xd9", 22);
    Request up = fakeclient::signedRequest(fake.url(NetEase163Fake::kUploadPath), kConsumer, at, "POST");
    fnd::MultipartBody body("0xKhTmLbOuNdArY", {false, fnd::MultipartBody::Ending::Close, "Content-disposition", "; "});
    body.addFile(QStringLiteral("pic"), QStringLiteral("image.jpg"), {"Content-Type: image/jpeg"}, jpeg);
    // A multipart body takes no part in the signature, so it can be set after the signed request
    // was made.
    up.setBody(body.body(), body.contentType());
    const Answer a = send(up);
    ASSERT_EQ(a.ticket.status, 200) << a.body.constData() << fake.refusals().join('\n').toStdString();
    const QString address = a.json().value("upload_image_url").toString();
    EXPECT_EQ(address, fake.pictureUrls().value(0));
    EXPECT_EQ(fake.pictures().value(0), jpeg);

    // The picture is not attached to the status; its address travels as the first word of the
    // text, with blanks and URL marks that must survive encoding.
    const QString status = address + QStringLiteral(" my panorama");
    EXPECT_EQ(send(fakeclient::signedRequest(fake.url(NetEase163Fake::kUpdatePath), kConsumer, at, "POST",
                                             {{QStringLiteral("status"), status}}))
                  .ticket.status,
              200);
    EXPECT_EQ(fake.statuses(), QStringList{status});

    send(fakeclient::signedRequest(fake.url(NetEase163Fake::kFollowPath), kConsumer, at, "POST",
                                   {{QStringLiteral("screen_name"), QStringLiteral("1234567890")}}));
    EXPECT_EQ(fake.following(), QSet<QString>{QStringLiteral("1234567890")});
    EXPECT_TRUE(fake.refusals().isEmpty()) << fake.refusals().join('\n').toStdString();
}

TEST_F(NetEase163FakeTest, RefusesAnUploadWithMoreThanThePictureOrAnUnsignedOne)
{
    const Token at = login();
    Request up = fakeclient::signedRequest(fake.url(NetEase163Fake::kUploadPath), kConsumer, at, "POST");
    fnd::MultipartBody body("0xKhTmLbOuNdArY", {false, fnd::MultipartBody::Ending::Close, "Content-disposition", "; "});
    body.addField(QStringLiteral("status"), QStringLiteral("x"));
    body.addFile(QStringLiteral("pic"), QStringLiteral("image.jpg"), {"Content-Type: image/jpeg"}, "jpeg");
    up.setBody(body.body(), body.contentType());
    EXPECT_EQ(send(up).ticket.status, 400);
    // The key is the one the fake knows and the token is good, but the other secret gives a
    // signature that does not match, hence 401 rather than 400. The empty status list shows that
    // the refused text was not stored.
    Request foreign = fakeclient::signedRequest(fake.url(NetEase163Fake::kUpdatePath), {kConsumer.key, QStringLiteral("wrong")},
                                                at, "POST", {{QStringLiteral("status"), QStringLiteral("x")}});
    const Answer a = send(foreign);
    EXPECT_EQ(a.ticket.status, 401);
    EXPECT_TRUE(a.json().contains("error"));
    EXPECT_TRUE(fake.statuses().isEmpty());
}
