// What the login pages leave behind: a full login and logout through the client-library login
// dialog of each of its services (Facebook, Renren, QZone, against their fakes) and through the
// OAuth authorisation page (Tencent Weibo against its fake), run in a process of its own with a
// system temporary folder of its own. Neither the app's folders (data, config, cache, web
// storage) nor, once the process has gone, that temporary folder hold any token, token secret
// or verifier the fakes issued.
#include "ChildProcess.h"
#include "FacebookClient.h"
#include "FacebookFake.h"
#include "QQFixture.h"
#include "QZoneClient.h"
#include "QZoneFake.h"
#include "RenrenClient.h"
#include "RenrenFake.h"
#include "SnsClientTest.h"
#include "web/WebProfile.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QWebEngineProfile>
#include <cstdio>

namespace {

constexpr const char* kChild = "PANO_LOGIN_TRACES_CHILD";
constexpr const char* kSecretLine = "issued secret: ";

struct Session : QObject, sns::SessionDelegate, sns::QZoneDelegate {
    QStringList events;
    void didLogin(sns::Client*) override { events << QStringLiteral("login"); }
    void didNotLogin(sns::Client*, bool) override { events << QStringLiteral("notLogin"); }
    void didLogout(sns::Client*) override { events << QStringLiteral("logout"); }
};

struct LoginTraces : qqtest::QQFixture {
    QStringList secrets;
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet(kChild))
            GTEST_SKIP() << "runs only inside NothingOfALoginIsLeftOnDisk";
        QQFixture::SetUp();
    }
    // The service's real login page in the client's dialog, filled in and sent; then logout.
    static bool logInAndOut(sns::Client& client, Session& session, const QStringList& permissions)
    {
        client.authorize(permissions, &session);
        if (!snstest::logInThroughPage(client))
            return false;
        if (!snstest::waitFor([&] { return session.events.contains(QStringLiteral("login")); }))
            return false;
        client.logout(&session);
        return session.events.endsWith(QStringLiteral("logout"));
    }
};

} // namespace

TEST_F(LoginTraces, LogsInAndOutThroughEveryLoginPage)
{
    testsupport::trustTestCa();
    fnd::Clock::setManual(false); // the dialogs run on the real clock, the OAuth page's fixture on its own
    {
        fakes::FacebookFake fake;
        ASSERT_TRUE(fake.start());
        sns::FacebookClient client(sns::FacebookClient::Settings{QStringLiteral("123456789012345"), fake.dialogBase(),
                                                                 fake.graphBase(), fake.restBase(), fake.redirectUrl()});
        Session session;
        ASSERT_TRUE(logInAndOut(client, session, {QStringLiteral("publish_stream"), QStringLiteral("offline_access")}));
        EXPECT_TRUE(snstest::cookiesGone(fake.dialogUrl()));
        secrets << fake.issuedToken();
    }
    {
        fakes::RenrenFake fake;
        ASSERT_TRUE(fake.start());
        sns::RenrenClient client(sns::RenrenClient::Settings{fake.apiKey, QStringLiteral("123456"), fake.authorizeUrl(),
                                                             fake.sessionKeyUrl(), fake.restServer(), fake.redirectUrl()});
        Session session;
        ASSERT_TRUE(logInAndOut(client, session, {QStringLiteral("photo_upload")}));
        EXPECT_TRUE(snstest::cookiesGone(fake.dialogUrl()));
        // The session key and its secret are made of the token.
        secrets << fake.issuedToken();
    }
    {
        fakes::QZoneFake fake;
        ASSERT_TRUE(fake.start());
        Session session;
        sns::QZoneClient client(sns::QZoneClient::Settings{fake.appId, fake.authorizeUrl(), fake.apiBase(), {}}, &session,
                                &session);
        client.setRedirectURI(fake.redirectUrl().toString());
        ASSERT_TRUE(logInAndOut(client, session, {QStringLiteral("get_user_info"), QStringLiteral("upload_pic")}));
        EXPECT_TRUE(snstest::cookiesGone(fake.dialogUrl()));
        secrets << fake.issuedToken();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    fnd::Clock::setManual(true);

    // The OAuth page: request token, the page, the verifier on the callback, the access token.
    start();
    ASSERT_TRUE(login());
    ASSERT_EQ(rec.calls, (QStringList{"authStarted", "authFinished"}));
    logoutAndExpectNothingLeft();
    // The verifier is a short number, which a file's other numbers could hold by chance: it is
    // looked for as the callback carries it.
    secrets << fake.lastRequestToken() << QStringLiteral("oauth_verifier=") + fake.lastVerifier() << fake.accessToken()
            << fake.accessTokenSecret();
    for (const QString& s : secrets)
        ASSERT_FALSE(s.isEmpty());
    for (const QString& s : std::as_const(secrets))
        std::fprintf(stderr, "%s%s\n", kSecretLine, qPrintable(s));

    // The profile goes (as at the app's end), so the engine has written all it keeps.
    PLV::currentHelper()->reset();
    settle(5);
    delete ui::WebProfile::shared();
    testsupport::drain(500);
    for (const QString& s : std::as_const(secrets)) {
        const QStringList files = testsupport::filesContaining(testsupport::tempDir(), s.toUtf8()) +
                                  testsupport::filesContaining(homeDir->path(), s.toUtf8());
        EXPECT_TRUE(files.isEmpty()) << s.toStdString() << " in " << files.join(", ").toStdString();
    }
}

TEST(LoginTracesRun, NothingOfALoginIsLeftOnDisk)
{
    if (qEnvironmentVariableIsSet(kChild))
        GTEST_SKIP() << "the child runs the logins";
    QTemporaryDir systemTemp;
    ASSERT_TRUE(systemTemp.isValid());
    const testsupport::ChildRun child =
        testsupport::runSelf({QStringLiteral("--gtest_filter=LoginTraces.*")},
                             {QString::fromLatin1(kChild) + QStringLiteral("=1"), QStringLiteral("TMPDIR=") + systemTemp.path()},
                             300000);
    ASSERT_TRUE(child.finished) << child.standardError.toStdString();
    EXPECT_TRUE(child.normalExit);
    EXPECT_EQ(child.exitCode, 0) << child.standardError.toStdString();

    QStringList secrets;
    for (const QByteArray& line : child.standardError.split('\n'))
        if (line.startsWith(kSecretLine))
            secrets << QString::fromUtf8(line.mid(int(qstrlen(kSecretLine))));
    ASSERT_EQ(secrets.size(), 7) << "three service tokens, the request token, verifier, access token and secret";
    for (const QString& s : std::as_const(secrets)) {
        const QStringList files = testsupport::filesContaining(systemTemp.path(), s.toUtf8());
        EXPECT_TRUE(files.isEmpty()) << s.toStdString() << " in " << files.join(", ").toStdString();
    }
    // The child took its throw-away folders (application folders, web storage) with it.
    QStringList left;
    QDirIterator it(systemTemp.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext())
        left << it.next();
    EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();
}
