/*
 * Starts three fake services before a test and writes their addresses and app keys into the
 * defaults store, where tests can build sharers that talk to them. The fakes must run before the
 * settings are written, since the addresses are read from them. Logins are split over two stores,
 * tokens in the keychain and expiry dates in the defaults, and the helpers here plant or clear
 * both halves together. A test usually clears the logins, plants one that fakeFor and storeLogin
 * match to the sharer, runs the sharer and reads the recorder and the fakes.
 */
#pragma once
// The ground of the Facebook, Renren and QZone sharer tests: the framework's screens (a key window
// with home, manual clock, in-memory keychain, a throw-away home folder, a connected network), the
// three fakes with every setting of the sharers pointed at them, and a recorder as delegate.
#include "Facebook/PLVFacebook.h"
#include "FacebookFake.h"
#include "PlovikFixture.h"
#include "QZone/PLVQZone.h"
#include "QZoneFake.h"
#include "Renren/PLVRenren.h"
#include "RenrenFake.h"
#include "SharerRecorder.h"
#include "SnsClientTest.h"
#include "foundation/Defaults.h"

#include <QFile>
#include <QPainter>

struct ClientSharers : PlovikScreens {
    fakes::FacebookFake facebook;
    fakes::RenrenFake renren;
    fakes::QZoneFake qzone;
    Recorder recorder;

    // A name first used here must also go into the list in TearDown, or the setting outlives the
    // test in the defaults store.
    static void set(const QString& sharerId, const QString& name, const QString& value)
    {
        fnd::Defaults::standard().setValue(PLVServiceSettings::key(sharerId, name), value);
    }
    void SetUp() override
    {
        PlovikScreens::SetUp();
        testsupport::trustTestCa();
        // The && stops at the first fake that does not start, and the ASSERT then leaves SetUp
        // before any setting is written.
        ASSERT_TRUE(facebook.start() && renren.start() && qzone.start());
        // The same number is stored as AppId just below, so the two literals have to change
        // together.
        facebook.expectedClientId = QStringLiteral("123456789012345");
        facebook.expectedScope = QStringLiteral("publish_stream,offline_access");
        set("PLVFacebook", "AppId", "123456789012345");
        set("PLVFacebook", "SessionKey", "0123456789abcdef0123456789abcdef");
        set("PLVFacebook", "DialogBase", facebook.dialogBase().toString());
        set("PLVFacebook", "GraphBase", facebook.graphBase().toString());
        set("PLVFacebook", "RestBase", facebook.restBase().toString());
        set("PLVFacebook", "RedirectURI", facebook.redirectUrl().toString());
        set("PLVRenren", "ApiKey", renren.apiKey);
        set("PLVRenren", "AppId", "123456");
        set("PLVRenren", "AuthorizeURL", renren.authorizeUrl().toString());
        set("PLVRenren", "SessionKeyURL", renren.sessionKeyUrl().toString());
        set("PLVRenren", "RestServer", renren.restServer().toString());
        set("PLVRenren", "RedirectURI", renren.redirectUrl().toString());
        set("PLVQZone", "AppId", qzone.appId);
        set("PLVQZone", "AuthorizeURL", qzone.authorizeUrl().toString());
        set("PLVQZone", "ApiBase", qzone.apiBase().toString());
        set("PLVQZone", "RedirectURI", qzone.redirectUrl().toString());
        clearStoredLogins();
    }
    void TearDown() override
    {
        clearStoredLogins();
        // Removes each of the 11 names under each of the 3 ids, 33 keys, including pairs that were
        // never set, such as GraphBase for PLVQZone.
        for (const char* id : {"PLVFacebook", "PLVRenren", "PLVQZone"})
            for (const char* name : {"AppId", "SessionKey", "DialogBase", "GraphBase", "RestBase", "RedirectURI", "ApiKey",
                                     "AuthorizeURL", "SessionKeyURL", "RestServer", "ApiBase"})
                fnd::Defaults::standard().remove(PLVServiceSettings::key(QString::fromLatin1(id), QString::fromLatin1(name)));
        PlovikScreens::TearDown();
    }
    static void clearStoredLogins()
    {
        for (const char* k : {"FBExpirationDate", "RRExpirationDate", "QZoneExpirationDate", "QZoneOpenId"})
            fnd::Defaults::standard().remove(QString::fromLatin1(k));
        PLV::removeAuthValueForKey("FBAccessToken", "PLVFacebook");
        PLV::removeAuthValueForKey("RRAccessToken", "PLVRenren");
        PLV::removeAuthValueForKey("QZoneAccessToken", "PLVQZone");
    }
    // The last return takes any id that is not Facebook or Renren, so a fourth sharer would
    // silently get the QZone fake.
    fakes::SnsFake& fakeFor(const PLVSharer& sharer)
    {
        if (sharer.sharerId() == QLatin1String("PLVFacebook"))
            return facebook;
        if (sharer.sharerId() == QLatin1String("PLVRenren"))
            return renren;
        return qzone;
    }
    // A login of the sharer's service in the store, as an earlier login left it.
    void storeLogin(const PLVClientLibrarySharer& sharer)
    {
        // The token is issued by the fake itself, so the fake knows it when a request brings it. A
        // failed ASSERT leaves only this helper, not the calling test.
        ASSERT_TRUE(PLV::setAuthValue(fakeFor(sharer).issueToken(), sharer.loginKeys().token, sharer.sharerId()));
        fnd::Defaults::standard().setValue(sharer.loginKeys().expiry, QDateTime::currentDateTimeUtc().addDays(1));
        fnd::Defaults::standard().setValue("QZoneOpenId", qzone.openId);
    }
    // Waits on the network while the manual clock stands still.
    static bool waitFor(const std::function<bool()>& done) { return snstest::waitFor(done); }
    int apiRequests() const
    {
        // Adds up the API and the page requests of the three fakes that have arrived by now; a
        // request still under way is not counted.
        return int(facebook.api().requests().size() + renren.api().requests().size() + qzone.api().requests().size()
                   + facebook.pages().requests().size() + renren.pages().requests().size() + qzone.pages().requests().size());
    }
    static fnd::Image panorama(int w = 1200, int h = 240)
    {
        QImage img(w, h, QImage::Format_RGB32);
        QPainter p(&img);
        p.fillRect(img.rect(), QColor(40, 110, 190));
        // The lower third in another colour: for h = 240 it starts at row 160 and is 80 high.
        p.fillRect(QRect(0, h * 2 / 3, w, h / 3), QColor(60, 150, 70));
        return fnd::Image(img);
    }
    void expectNoFaults()
    {
        snstest::expectNoFaults(facebook);
        snstest::expectNoFaults(renren);
        snstest::expectNoFaults(qzone);
    }
};
