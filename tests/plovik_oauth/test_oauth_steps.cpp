// The shared steps of the OAuth sharers, case by case: the picture-size step, the reading of the
// services' answers, Tencent's nonce and timestamp, and the authorisation page's recognition of
// the callback, its query values and the load errors it ignores.
#include "PLVOAuthView.h"
#include "PLVPictureSize.h"
#include "PLVServiceAnswer.h"
#include "QQ/QQMutableURLRequest.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// ---- Picture-size step ----------------------------------------------------------------------

struct SizeCase {
    // Becomes the last part of the test's name, so it must be unique within the table and made of
    // letters and digits.
    const char* name;
    QList<qint64> lengths; // the encoder's length at 0.5, 0.4, ... (fewer: the last repeats)
    // Inclusive: an encoding of exactly this length is sent as it is.
    qint64 limit;
    // The qualities expected to be asked for, in order.
    QList<double> tried;
    qint64 sent;
    // Google Test finds this function by the argument's type and prints the short name instead of
    // the raw bytes of the case.
    friend void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }
};

class PictureSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(PictureSize, EncodesAgainOnlyWhileOverTheLimit)
{
    const SizeCase& c = GetParam();
    QList<double> asked;
    const QByteArray out = PLVPictureSize::encode(
        c.limit,
        [&](double quality) {
            // Relies on encode() adding the quality to the list before it calls the encoder. On
            // the second call the list holds two entries, so with two lengths the index is 1; on a
            // third call the smaller size is still 2 and the last length repeats. The lower bound
            // of 0 below covers a list that is still empty.
            const int i = std::min<int>(int(asked.size()), int(c.lengths.size())) - 1;
            Q_UNUSED(quality);
            return QByteArray(c.lengths[std::max(i, 0)], 'j');
        },
        &asked);
    // The doubles are compared exactly. Taking 0.1 away from 0.4 gives slightly more than the
    // literal 0.3, so qualities reached by repeated subtraction would not match.
    EXPECT_EQ(asked, c.tried);
    EXPECT_EQ(out.size(), c.sent);
}

constexpr qint64 kMB5 = PLVPictureSize::kTencentWeibo;

INSTANTIATE_TEST_SUITE_P(
    Boundary, PictureSize,
    ::testing::Values(SizeCase{"ExactlyTheLimit", {kMB5}, kMB5, {0.5}, kMB5},
                      SizeCase{"OneByteOver", {kMB5 + 1, kMB5 - 10}, kMB5, {0.5, 0.4}, kMB5 - 10},
                      SizeCase{"FitsAtPointTwo", {kMB5 * 3, kMB5 * 2, kMB5 + 5, kMB5}, kMB5, {0.5, 0.4, 0.3, 0.2}, kMB5},
                      SizeCase{"NeverFitsSendsTheLast", {kMB5 * 6, kMB5 * 5, kMB5 * 4, kMB5 * 3, kMB5 * 2}, kMB5,
                               {0.5, 0.4, 0.3, 0.2, 0.1}, kMB5 * 2},
                      SizeCase{"TwitterLimit", {700001, 700000}, PLVPictureSize::kTwitter, {0.5, 0.4}, 700000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PictureSizeImage, SendsTheImagesOwnJpegUnscaled)
{
    QImage bitmap(640, 240, QImage::Format_RGB32);
    QPainter p(&bitmap);
    for (int x = 0; x < 640; x += 8)
        p.fillRect(x, 0, 8, 240, QColor::fromHsv((x * 3) % 360, 200, 220));
    // The painter has to let go of the bitmap before it is copied into the image.
    p.end();
    const fnd::Image image(bitmap);
    QList<double> tried;
    const QByteArray jpeg = PLVPictureSize::jpegData(image, PLVPictureSize::kTencentWeibo, &tried);
    EXPECT_EQ(tried, QList<double>{0.5});
    // Byte equality shows that the image's own encoder is used at that quality, with no step in
    // between.
    EXPECT_EQ(jpeg, image.jpegData(0.5));
    EXPECT_EQ(QImage::fromData(jpeg).size(), QSize(640, 240));

    // A limit no encoding meets: five encodings, the 0.1 one is sent.
    tried.clear();
    // Ten bytes are less than a JPEG can take, so the whole series of qualities is run through.
    EXPECT_EQ(PLVPictureSize::jpegData(image, 10, &tried), image.jpegData(0.1));
    EXPECT_EQ(tried.size(), 5);
    // A null image gives empty data, which a caller has to expect.
    EXPECT_TRUE(PLVPictureSize::jpegData(fnd::Image(), 10).isEmpty());
}

// ---- Answers of a post ----------------------------------------------------------------------

struct AnswerCase {
    const char* name;
    int status;
    QByteArray body;
    bool finished;
    // Not looked at when the case finishes, hence the empty texts in those rows.
    const char* text; // the error's description when not finished
    friend void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }
};

class PostAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(PostAnswer, GivesExactlyOneOutcome)
{
    const AnswerCase& c = GetParam();
    oauth::Ticket t;
    t.status = c.status;
    // Derived from the status as the rows need it: 200 counts as succeeded, 403, 404 and 503 do
    // not.
    t.succeeded = c.status < 400;
    const PLVServiceAnswer::PostOutcome o = PLVServiceAnswer::readRetAnswer(t, c.body);
    EXPECT_EQ(o.finished, c.finished);
    // The error is checked only for failures; a finished outcome makes no promise about its
    // contents.
    if (!c.finished) {
        EXPECT_EQ(o.error.domain, QStringLiteral("plovik"));
        EXPECT_EQ(o.error.code, 1);
        EXPECT_EQ(o.error.localizedDescription, QString::fromUtf8(c.text));
    }
}

// A ret of 0 finishes, as a number or as text; another value, unreadable text or null fails with
// msg as the description. A missing ret differs from a null one: with a msg it finishes. A body
// with nothing usable gives the general sentence. For the failing statuses, 403 shows the
// service's own error text, while 503 replaces it with a fixed sentence.
INSTANTIATE_TEST_SUITE_P(
    RetAndMsg, PostAnswer,
    ::testing::Values(
        AnswerCase{"RetZero", 200, R"({"ret":0,"msg":"ok"})", true, ""},
        AnswerCase{"RetThree", 200, R"({"ret":3,"msg":"check sign error"})", false, "check sign error"},
        AnswerCase{"RetThreeAsText", 200, R"({"ret":"3","msg":"check sign error"})", false, "check sign error"},
        AnswerCase{"RetZeroAsText", 200, R"({"ret":"0","msg":"ok"})", true, ""},
        AnswerCase{"RetNotANumber", 200, R"({"ret":"bad","msg":"odd"})", false, "odd"},
        AnswerCase{"RetNull", 200, R"({"ret":null,"msg":"odd"})", false, "odd"},
        AnswerCase{"MsgWithoutRet", 200, R"({"msg":"ok"})", true, ""},
        AnswerCase{"EmptyObject", 200, "{}", false, "There was an error while sharing"},
        AnswerCase{"NotJson", 200, "<html>busy</html>", false, "There was an error while sharing"},
        AnswerCase{"JsonList", 200, "[1,2]", false, "There was an error while sharing"},
        AnswerCase{"Status503WithError", 503, R"({"error":"overloaded"})", false,
                   "The service encountered an error. Please try again later."},
        AnswerCase{"Status403WithError", 403, R"({"error":"rate limited"})", false, "rate limited"},
        AnswerCase{"Status404WithoutError", 404, "not here", false, "There was an error while sharing"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ServiceAnswer, NumbersAndFlagsReadFromTextsAndNumbers)
{
    EXPECT_EQ(PLVServiceAnswer::integer(QJsonValue(7)), 7);
    // Blanks around the digits are ignored.
    EXPECT_EQ(PLVServiceAnswer::integer(QJsonValue(QStringLiteral(" 12 "))), 12);
    // The fraction is cut off, not rounded.
    EXPECT_EQ(PLVServiceAnswer::integer(QJsonValue(3.9)), 3);
    EXPECT_FALSE(PLVServiceAnswer::integer(QJsonValue(QStringLiteral("x"))));
    EXPECT_FALSE(PLVServiceAnswer::integer(QJsonValue()));
    EXPECT_TRUE(PLVServiceAnswer::truth(QJsonValue(1)));
    EXPECT_TRUE(PLVServiceAnswer::truth(QJsonValue(QStringLiteral("1"))));
    EXPECT_TRUE(PLVServiceAnswer::truth(QJsonValue(true)));
    // The text "0" is false although it is not empty, so the flag follows the number in the text
    // and not its length.
    EXPECT_FALSE(PLVServiceAnswer::truth(QJsonValue(QStringLiteral("0"))));
    EXPECT_FALSE(PLVServiceAnswer::truth(QJsonValue(0)));
    EXPECT_FALSE(PLVServiceAnswer::truth(QJsonValue(QJsonValue::Undefined)));
    // A long id must come out in plain digits: it does not fit 32 bits, and an exponent form would
    // no longer be the same id.
    EXPECT_EQ(PLVServiceAnswer::text(QJsonValue(1234567890123.0)), QStringLiteral("1234567890123"));
    // A JSON null becomes a null string, not the word "null".
    EXPECT_TRUE(PLVServiceAnswer::text(QJsonValue(QJsonValue::Null)).isNull());
}

// ---- Tencent's nonce and timestamp ----------------------------------------------------------

TEST(QQRequest, NonceRange)
{
    // The values fit 123400 + r % 9876599. For r = 9876598 that is 9999998, and one more wraps to
    // 123400. For the largest r the remainder is 8523329, which gives 8646729. The result has six
    // or seven digits and is not padded.
    const struct {
        quint32 r;
        const char* nonce;
    } cases[] = {
        {0u, "123400"},
        {9876598u, "9999998"}, // the largest
        {9876599u, "123400"},  // wraps round
        {876599u, "999999"},   // the last six-digit one
        {876600u, "1000000"},
        {4294967295u, "8646729"}, // the largest r
    };
    for (const auto& c : cases)
        EXPECT_EQ(QQMutableURLRequest::nonceFor(c.r), QString::fromLatin1(c.nonce)) << c.r;
    for (int i = 0; i < 2000; ++i) {
        const qint64 n = QQMutableURLRequest::nonceFor(QRandomGenerator::global()->generate()).toLongLong();
        // An assertion stops at the first value out of range instead of reporting up to two
        // thousand failures.
        ASSERT_GE(n, 123400);
        ASSERT_LE(n, 9999998);
    }
}

TEST(QQRequest, TimestampOfTheSecondAndTheServicesNonce)
{
    // The time source is shared by all requests, so it is replaced only while the two are built.
    oauth::Request::setTimeSource([] { return qint64(1300000123); });
    const oauth::Consumer consumer{QStringLiteral("k"), QStringLiteral("s")};
    QQMutableURLRequest a(QUrl(QStringLiteral("http://h/x")), consumer, std::nullopt, oauth::SignatureMethod::HmacSha1);
    QQMutableURLRequest b(QUrl(QStringLiteral("http://h/y")), consumer, std::nullopt, oauth::SignatureMethod::HmacSha1);
    // Taken away before the timestamps are read: the checks below hold only if a request fixes its
    // time when it is constructed.
    oauth::Request::setTimeSource({});
    EXPECT_EQ(a.theTimestamp(), QStringLiteral("1300000123"));
    EXPECT_EQ(a.theTimestamp(), b.theTimestamp());
    // The two nonces are held to the range but not compared with each other, since random draws
    // may coincide.
    for (const QQMutableURLRequest* r : {&a, &b}) {
        const qint64 n = r->theNonce().toLongLong();
        EXPECT_TRUE(n >= 123400 && n <= 9999998) << n;
    }
    EXPECT_EQ(QQMutableURLRequest::timestampFor(2147483647), QStringLiteral("2147483647"));
    // A negative time keeps its sign; nothing is clamped to zero.
    EXPECT_EQ(QQMutableURLRequest::timestampFor(-5), QStringLiteral("-5"));
}

TEST(QQRequest, PlacementFollowsMethodAndUpload)
{
    const oauth::Consumer consumer{QStringLiteral("k"), QStringLiteral("s")};
    // One request is changed step by step, so each placement is worked out from the current method
    // and upload flag and not fixed at construction.
    QQMutableURLRequest r(QUrl(QStringLiteral("http://h/x")), consumer, std::nullopt, oauth::SignatureMethod::HmacSha1);
    EXPECT_EQ(r.placement(), oauth::Request::Placement::Query);
    r.setMethod("POST");
    EXPECT_EQ(r.placement(), oauth::Request::Placement::FormBody);
    // The upload flag outweighs POST: the parameters leave the form body.
    r.setBUpload(true);
    EXPECT_EQ(r.placement(), oauth::Request::Placement::None);
    r.setMethod("PUT");
    // With the flag cleared again, the result below comes from the method alone.
    r.setBUpload(false);
    EXPECT_EQ(r.placement(), oauth::Request::Placement::None);
}

// ---- The authorisation page's callback ------------------------------------------------------

struct CallbackCase {
    const char* name;
    const char* address;
    const char* callback;
    bool isCallback;
    friend void PrintTo(const CallbackCase& c, std::ostream* os) { *os << c.name; }
};

class CallbackRecognition : public ::testing::TestWithParam<CallbackCase> {};

TEST_P(CallbackRecognition, OnlyTheAddressItselfCounts)
{
    const CallbackCase& c = GetParam();
    // The address is handed over parsed, so its host, port and path can be compared on their own
    // instead of searching the text for the callback.
    EXPECT_EQ(PLVOAuthView::isCallbackURL(QUrl(QString::fromUtf8(c.address)), QString::fromUtf8(c.callback)), c.isCallback);
}

// A callback that is only a host accepts http and https with whatever path, ignores letter case
// and treats port 80 as the default for http. One with a path also accepts what lies below it, so
// /cb/done counts for /cb but /cbx does not. Text before an @ is user information and not the
// host. An empty or blank callback matches nothing; otherwise an unset one could end the login on
// the first page.
INSTANTIATE_TEST_SUITE_P(
    Addresses, CallbackRecognition,
    ::testing::Values(
        CallbackCase{"BareHostHttp", "http://www.maker.example/?oauth_token=a&oauth_verifier=1", "www.maker.example", true},
        CallbackCase{"BareHostHttps", "https://www.maker.example/cb?x=1", "www.maker.example", true},
        CallbackCase{"BareHostOtherScheme", "ftp://www.maker.example/", "www.maker.example", false},
        CallbackCase{"HostCase", "http://WWW.Maker.Example/", "www.maker.example", true},
        CallbackCase{"InsideAnotherQuery", "http://evil.example/login?next=http://www.maker.example/",
                     "www.maker.example", false},
        CallbackCase{"InsideAnotherQueryEscaped", "http://open.t.qq.example/cgi-bin/authorize?cb=www.maker.example",
                     "www.maker.example", false},
        CallbackCase{"HostAsSubdomainOfOther", "http://www.maker.example.evil.example/", "www.maker.example", false},
        CallbackCase{"HostAsPrefixOfOther", "http://evilwww.maker.example/", "www.maker.example", false},
        CallbackCase{"UserInfoTrick", "http://www.maker.example@evil.example/", "www.maker.example", false},
        CallbackCase{"PathMatches", "http://127.0.0.1:8080/cb?oauth_token=t", "127.0.0.1:8080/cb", true},
        CallbackCase{"PathBelow", "http://127.0.0.1:8080/cb/done", "127.0.0.1:8080/cb", true},
        CallbackCase{"PathLonger", "http://127.0.0.1:8080/cbx", "127.0.0.1:8080/cb", false},
        CallbackCase{"PathOther", "http://127.0.0.1:8080/elsewhere?next=http://127.0.0.1:8080/cb", "127.0.0.1:8080/cb", false},
        CallbackCase{"PortOther", "http://127.0.0.1:8081/cb", "127.0.0.1:8080/cb", false},
        CallbackCase{"DefaultPort", "http://www.maker.example:80/", "www.maker.example", true},
        CallbackCase{"FullCallback", "myapp://oauth/done?oauth_token=t", "myapp://oauth/done", true},
        CallbackCase{"FullCallbackSchemeOther", "http://oauth/done", "myapp://oauth/done", false},
        CallbackCase{"EmptyCallback", "http://www.maker.example/", "", false},
        CallbackCase{"BlankCallback", "http://www.maker.example/", "  ", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OAuthViewQuery, PartsOfExactlyTwoPiecesAsTheyStand)
{
    // A part counts only if splitting at "=" gives exactly two pieces: a=1=2 gives three and b
    // gives one, so both are dropped, while a= keeps an empty value. The last of two equal names
    // wins. Percent escapes stay as they are, so decoding is left to the caller. An address
    // without "?" gives no values at all, one with a bare "?" an empty set.
    const struct {
        const char* address;
        std::optional<PLVQueryValues> values;
    } cases[] = {
        {"http://h/cb?oauth_token=abc&oauth_verifier=123", PLVQueryValues{{"oauth_token", "abc"}, {"oauth_verifier", "123"}}},
        {"http://h/cb?a=1=2&b&c=3", PLVQueryValues{{"c", "3"}}},
        {"http://h/cb?n%20a=v%2Bw&x=%3D%26", PLVQueryValues{{"n%20a", "v%2Bw"}, {"x", "%3D%26"}}},
        {"http://h/cb?a=1&a=2", PLVQueryValues{{"a", "2"}}},
        {"http://h/cb?a=", PLVQueryValues{{"a", ""}}},
        {"http://h/cb?", PLVQueryValues{}},
        {"http://h/cb", std::nullopt},
    };
    // Strict parsing keeps QUrl from repairing the address before the query is read.
    for (const auto& c : cases)
        EXPECT_EQ(PLVOAuthView::queryValues(QUrl(QString::fromUtf8(c.address), QUrl::StrictMode)), c.values) << c.address;
}

TEST(OAuthViewLoadErrors, OnlyCancelledInterruptedAndMissingFileAreIgnored)
{
    for (int code : {-999, 102, -1100})
        EXPECT_TRUE(PLVOAuthView::isIgnoredLoadError(code)) << code;
    // Four of these codes lie between the ignored -999 and -1100, so single codes have to be
    // matched, not a range. Zero is not ignored either.
    for (int code : {-1, -1001, -1003, -1004, -1009, -1202, 0})
        EXPECT_FALSE(PLVOAuthView::isIgnoredLoadError(code)) << code;
}

} // namespace
