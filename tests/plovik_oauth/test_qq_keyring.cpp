// A whole Tencent Weibo login in the real authorisation page (web engine, offscreen) against the
// loopback fake, with the token calls over TLS and the tokens in the real keychain (a private
// gnome-keyring in its own session bus): the page loads, the user approves, the fake sends the
// browser to the callback and that ends the page; the tokens land in the Secret Service and the
// user's name is known; a picture post follows whose multipart body and signature the fake checks;
// logout then clears the keychain, the user record and the service's cookies. The service page of
// the settings screens drives the same login and names the user.
#include "QQFixture.h"

#include "PLVPictureSize.h"
#include "SharedConfigureTableViewController.h"
#include "ui/Label.h"
#include "ui/TableViewCell.h"
#include "security/Keychain.h"

#include <QFile>

using fakes::TencentFake;
using namespace qqtest;

namespace {

struct QQKeyring : QQKeyringFixture {
    static std::optional<QString> keychain(const char* account)
    {
        fnd::Error e;
        auto v = sec::Keychain::password(QStringLiteral("PLV_AUTH_PLVQQ"), QLatin1String(account), &e);
        EXPECT_TRUE(e.isNull()) << e.localizedDescription.toStdString();
        return v;
    }
};

} // namespace

TEST_F(QQKeyring, LoginInThePagePostAPictureLogout)
{
    ASSERT_TRUE(fake.tokenBaseUrl().scheme() == QStringLiteral("https"));
    fake.setAuthorizePage(TencentFake::AuthorizePage::WaitForApproval);
    sharer->authorize();

    // The service's page loads in the page, under its bar with Cancel.
    ASSERT_TRUE(waitFor([&] {
        PLVOAuthView* page = sharer->authorizeView();
        return page && !page->webView()->isLoading() && page->webView()->title() == QStringLiteral("Authorize");
    }));
    PLVOAuthView* page = sharer->authorizeView();
    afterTransition();
    ASSERT_TRUE(PLV::currentHelper()->currentView());
    EXPECT_TRUE(page->isViewLoaded() && page->view()->isVisible()) << "the page is up";
    EXPECT_EQ(page->cancelButton()->currentTitle(), QStringLiteral("Cancel"));
    EXPECT_EQ(page->titleLabel()->text(), QStringLiteral("Tencent Weibo"));
    testsupport::saveArtifact(win->grab().toImage(), "plovik_qq_authorize_page");
    EXPECT_EQ(rec.calls, QStringList{"authStarted"});

    // The user approves; the fake's redirect to the callback ends the page.
    page->webView()->evaluateJavaScript(QStringLiteral("document.getElementById('authorize').click()"));
    ASSERT_TRUE(waitFor([&] { return rec.ended({"authFinished", "authFailed", "authCancelled"}); }));
    EXPECT_EQ(rec.calls, (QStringList{"authStarted", "authFinished"}));
    EXPECT_TRUE(fake.refusals().isEmpty()) << fake.refusals().join('\n').toStdString();
    EXPECT_EQ(fake.server().requestsTo(TencentFake::kApprovePath).size(), 1);
    EXPECT_TRUE(fake.server().requestsTo(QStringLiteral("/cb")).isEmpty());
    ASSERT_TRUE(waitFor([&] { return PLV::currentHelper()->currentView() == nullptr; })) << "the page has gone";

    // In the Secret Service, and the user is known, also to a sharer made afresh.
    EXPECT_EQ(keychain(PLVOAuthSharer::kAccessKey), std::optional<QString>(fake.accessToken()));
    EXPECT_EQ(keychain(PLVOAuthSharer::kAccessSecret), std::optional<QString>(fake.accessTokenSecret()));
    EXPECT_EQ(keychain(PLVOAuthSharer::kSessionHandle), std::nullopt);
    {
        PLVQQ fresh;
        EXPECT_TRUE(fresh.isAuthorized());
        ASSERT_TRUE(fresh.getUser());
        EXPECT_EQ(fresh.getUser()->userID(), QStringLiteral("jornwerk"));
        EXPECT_EQ(fresh.getUser()->userName(), QStringLiteral("Jorn Werk"));
    }

    // A picture post, checked by the fake: signature over the fields, the multipart framing, the JPEG.
    rec.calls.clear();
    const fnd::Image image = panorama(1200, 300);
    ASSERT_TRUE(share(PLVItem::image(image, QStringLiteral("From the ridge"))));
    EXPECT_EQ(rec.calls, (QStringList{"started", "finished"}));
    const auto pic = fake.received(TencentFake::kAddPicPath);
    ASSERT_EQ(pic.size(), 1);
    EXPECT_TRUE(pic[0].oauth.ok) << pic[0].oauth.reason.toStdString();
    EXPECT_EQ(pic[0].oauth.place, fakes::OAuthPlace::Multipart);
    EXPECT_EQ(pic[0].oauth.token, fake.accessToken());
    ASSERT_TRUE(pic[0].multipart.ok) << pic[0].multipart.error.toStdString();
    EXPECT_EQ(fake.pictures().value(0), PLVPictureSize::jpegData(image, PLVPictureSize::kTencentWeibo));
    EXPECT_EQ(fake.statuses(), QStringList{"From the ridge"});

    // Logout: keychain, record file and the service's cookies are gone.
    logoutAndExpectNothingLeft();
}

// The service page of the settings screens drives the same login: Login opens the authorisation
// page, and once the user is verified the page names the user and offers Logout.
TEST_F(QQKeyring, ServicePageLogsInAndNamesTheUser)
{
    auto* page = new SharedConfigureTableViewController;
    page->setSharer(PLVSharerRef(sharer.get(), [](PLVSharer*) {})); // the test keeps the sharer
    win->addSubview(page->view());
    page->tableView()->layoutIfNeeded();
    ui::TableViewCell* row = page->tableView()->cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->textLabel()->text(), QStringLiteral("Login"));
    page->tableViewDidSelectRowAtIndexPath(page->tableView(), {0, 0});
    ASSERT_TRUE(waitFor([&] { return sharer->isAuthorized() && !sharer->isLoginRunning(); }));
    ASSERT_TRUE(waitFor([&] { return PLV::currentHelper()->currentView() == nullptr; }));
    EXPECT_EQ(keychain(PLVOAuthSharer::kAccessKey), std::optional<QString>(fake.accessToken()));

    page->tableView()->reloadData();
    page->tableView()->layoutIfNeeded();
    std::unique_ptr<QWidget> header(page->tableViewViewForHeaderInSection(page->tableView(), 0));
    auto* name = qobject_cast<ui::Label*>(header.get());
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), QStringLiteral("    Jorn Werk"));
    EXPECT_EQ(page->tableView()->cellForRowAtIndexPath({0, 0})->textLabel()->text(), QStringLiteral("Logout"));
    EXPECT_EQ(page->tableView()->numberOfSections(), 2) << "the follow row of a logged-in service";
    testsupport::saveArtifact(win->grab().toImage(), "plovik_qq_service_page");
    delete page;
}
