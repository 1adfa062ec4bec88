#pragma once
// The Tencent sharer against the loopback Tencent fake, on the sharing framework's screen ground
// (key window, home controller, manual clock, throw-away home folder): the sharer's hosts point at
// the fake, its callback is an address on the fake's own host that nothing serves, and a recorder
// takes the sharer's reports.
#include "../plovik/PlovikFixture.h"
#include "PLVOAuthView.h"
#include "QQ/PLVQQ.h"
#include "TencentFake.h"
#include "foundation/Defaults.h"
#include "security/Keychain.h"
#include "web/WebCookieStore.h"

#include <QFile>
#include <QSet>
#include <QTest>
#include <memory>

namespace qqtest {

inline const QString kConsumerKey = QStringLiteral("0123456789abcdef0123456789abcdef");
inline const QString kConsumerSecret = QStringLiteral("fedcba9876543210fedcba9876543210");

// Records every report; leaves those named in `unanswered` to the sharer's default feedback.
struct Recorder : QObject, PLVSharerDelegate {
    QStringList calls;
    QSet<QString> unanswered;
    bool take(const QString& name, const QString& what)
    {
        calls << what;
        return !unanswered.contains(name);
    }
    bool sharerStartedSending(PLVSharer*) override { return take("started", "started"); }
    bool sharerFinishedSending(PLVSharer*) override { return take("finished", "finished"); }
    bool sharerFailedWithError(PLVSharer*, const fnd::Error& e, bool relogin, bool stop) override
    {
        return take("failed", QString("failed:%1:relogin=%2:stop=%3").arg(e.localizedDescription).arg(relogin).arg(stop));
    }
    bool sharerCancelledSending(PLVSharer*) override { return take("cancelled", "cancelled"); }
    bool sharerStartedAuthorizing(PLVSharer*) override { return take("authStarted", "authStarted"); }
    bool sharerFinishedAuthorizing(PLVSharer*) override { return take("authFinished", "authFinished"); }
    bool sharerAuthorizDidFailedWithError(PLVSharer*, const fnd::Error& e) override
    {
        return take("authFailed", "authFailed:" + e.localizedDescription);
    }
    bool sharerCancelledAuthorizing(PLVSharer*) override { return take("authCancelled", "authCancelled"); }
    bool sharerDidLogout(PLVSharer*) override { return take("logout", "logout"); }
    bool sharerFinishedGettingUsersFriends(PLVSharer*, const QStringList& f) override
    {
        return take("friends", "friends:" + QString::number(f.size()) + ":" + f.join(","));
    }
    bool sharerRequestUsersFriendsFailedWithError(PLVSharer*, const fnd::Error& e) override
    {
        return take("friendsFailed", "friendsFailed:" + e.localizedDescription);
    }
    bool ended(const QStringList& ends) const
    {
        for (const QString& c : calls)
            for (const QString& e : ends)
                if (c == e || c.startsWith(e + ":"))
                    return true;
        return false;
    }
    int count(const QString& prefix) const
    {
        int n = 0;
        for (const QString& c : calls)
            n += c.startsWith(prefix) ? 1 : 0;
        return n;
    }
};

struct QQFixture : PlovikScreens {
    static constexpr int kHang = 60000; // bounds a hang only
    fakes::TencentFake fake{kConsumerKey, kConsumerSecret};
    Recorder rec;
    std::unique_ptr<PLVQQ> sharer;
    QString callback;
    QStringList settingKeys;

    // `tls`: the token calls over TLS with the tests' authority.
    void start(fakes::TencentFake::Transport transport = fakes::TencentFake::Transport::Plain)
    {
        ASSERT_TRUE(fake.listen(transport));
        if (transport == fakes::TencentFake::Transport::TokensOverTls)
            testsupport::trustTestCa();
        callback = QStringLiteral("127.0.0.1:%1/cb").arg(fake.server().port());
        set("TokenBase", fake.tokenBaseUrl().toString());
        set("AuthorizeBase", fake.baseUrl().toString());
        set("ApiBase", fake.baseUrl().toString());
        set("ConsumerKey", kConsumerKey);
        set("ConsumerSecret", kConsumerSecret);
        set("Callback", callback);
        set("FollowingUserName", QStringLiteral("Bremix"));
        sharer = std::make_unique<PLVQQ>();
        sharer->setShareDelegate(&rec);
    }
    void set(const char* name, const QString& value)
    {
        const QString key = PLVServiceSettings::key(QStringLiteral("PLVQQ"), QLatin1String(name));
        fnd::Defaults::standard().setValue(key, value);
        settingKeys << key;
    }
    void TearDown() override
    {
        sharer.reset();
        for (const QString& k : settingKeys)
            fnd::Defaults::standard().remove(k);
        fnd::Defaults::standard().remove(QStringLiteral("PLVQQ_isFollow"));
        testsupport::trustTestCa(false);
        PlovikScreens::TearDown();
    }

    // Waits, moving the manual clock on so that screen transitions and timers run too.
    static bool waitFor(const std::function<bool()>& done)
    {
        return QTest::qWaitFor(
            [&] {
                settle(0.05);
                return done();
            },
            kHang);
    }
    // authorize() to its end: finished, failed or cancelled.
    bool login()
    {
        sharer->authorize();
        return waitFor([&] { return rec.ended({"authFinished", "authFailed", "authCancelled"}); });
    }
    // share() of an item to its one outcome.
    bool share(const PLVItem& item)
    {
        sharer->setItem(item);
        sharer->share();
        return waitFor([&] { return rec.ended({"finished", "failed", "cancelled"}); });
    }
    QString stored(const char* name) const { return PLV::getAuthValueForKey(QLatin1String(name), QStringLiteral("PLVQQ")); }
    QString recordPath() const { return PLVQQ::staticSharerClass().userInfoPath(); }
    static fnd::Image panorama(int width = 900, int height = 300)
    {
        QImage bitmap(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                bitmap.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, ((x + y) * 3) % 256));
        return fnd::Image(bitmap);
    }
    // Logs the sharer out of a login whose page set the service's cookie, and checks that the
    // keychain values, the user record and the cookies are gone.
    void logoutAndExpectNothingLeft()
    {
        ui::WebCookieStore* cookies = ui::WebCookieStore::shared();
        ASSERT_TRUE(waitFor([&] { return !cookies->cookiesForUrl(sharer->authorizeURL()).isEmpty(); }))
            << "the service's page set its cookie";
        ASSERT_TRUE(QFile::exists(recordPath()));
        rec.calls.clear();
        sharer->logout();
        EXPECT_EQ(rec.calls, QStringList{"logout"});
        for (const char* name : {PLVOAuthSharer::kAccessKey, PLVOAuthSharer::kAccessSecret, PLVOAuthSharer::kSessionHandle})
            EXPECT_EQ(sec::Keychain::password(PLV::authServiceName(QStringLiteral("PLVQQ")), QLatin1String(name)),
                      std::nullopt)
                << name;
        EXPECT_FALSE(QFile::exists(recordPath()));
        EXPECT_FALSE(sharer->isAuthorized());
        EXPECT_FALSE(PLVQQ().isAuthorized());
        EXPECT_TRUE(waitFor([&] { return cookies->cookiesForUrl(sharer->authorizeURL()).isEmpty(); }));
    }
    QStringList overlayTexts() const
    {
        QStringList out;
        if (PLVActivityIndicator* o = PLVActivityIndicator::existingIndicator())
            out << o->centerMessageLabel()->text() << o->subMessageLabel()->text();
        return out;
    }
};

// The same ground with the real keychain: the Secret Service of the test's private keyring
// session (tests/support/keyring-session), the token calls over TLS; skipped without one.
struct QQKeyringFixture : QQFixture {
    void SetUp() override
    {
        QQFixture::SetUp();
        QString why;
        if (!testsupport::hasPrivateKeyring(&why))
            GTEST_SKIP() << "no private keyring: " << why.toStdString();
        sec::Keychain::setStore(nullptr); // the Secret Service
        start(fakes::TencentFake::Transport::TokensOverTls);
    }
    void TearDown() override
    {
        QQFixture::TearDown();
        sec::Keychain::setStore(sec::makeMemoryStore());
    }
};

} // namespace qqtest
