// Without a home (HOME empty, no XDG folder named) the app's own state is kept for the run only:
// the web profile, the web image loader, the offline queue, the services' user records, the
// promotion records and the mail composer's attachments, each used through its real class in a
// process of its own, leave nothing under "/" (where the standard folders fall back to), in the
// user's own home folder or in the folder the process runs in.
#include "ChildProcess.h"
#include "LCast/util/LCastUtil.h"
#include "LoopbackHttpServer.h"
#include "PLV.h"
#include "PLVOfflineQueue.h"
#include "PLVSharer.h"
#include "TestSupport.h"
#include "clients/WebImageLoader.h"
#include "foundation/Paths.h"
#include "foundation/Reachability.h"
#include "ui/MailComposeViewController.h"
#include "web/WebProfile.h"
#include "web/WebView.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QWebEngineProfile>
#include <gtest/gtest.h>
#include <pwd.h>

// A service that may queue and keeps a user record.
class PLVHomelessService : public PLVSharer {
    Q_OBJECT
    PLV_SHARER_CLASS(PLVHomelessService)
public:
    explicit PLVHomelessService(QObject* parent = nullptr) : PLVSharer(parent) {}
    bool send() override { return false; }
    using PLVSharer::resumeUserInfo;
    using PLVSharer::userInfoClean;
    using PLVSharer::userInfoSave;
};

PLV_DEFINE_SHARER_CLASS(PLVHomelessService, PLVSharer, [](PLVSharerClass& c) {
    c.title = QStringLiteral("Homeless");
    c.titleIsLocalized = false;
    c.canShareText = true;
    c.shareRequiresInternetConnection = true;
    c.canShareOffline = true;
    c.haveUserInfo = true;
})

namespace {

constexpr const char* kChild = "PANO_WITHOUT_HOME_CHILD";
constexpr const char* kMailLog = "PANO_WITHOUT_HOME_MAIL_LOG";

QByteArray png()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Every entry below `dir` (hidden ones too), for a before-and-after comparison.
QStringList entriesBelow(const QString& dir)
{
    QStringList all;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        all << it.next();
    all.sort();
    return all;
}

QString passwdHome()
{
    const passwd* pw = getpwuid(getuid());
    return pw && pw->pw_dir ? QString::fromLocal8Bit(pw->pw_dir) : QString();
}

} // namespace

TEST(WithoutAHomeChild, KeepsTheAppsStateForTheRunOnly)
{
    if (!qEnvironmentVariableIsSet(kChild))
        GTEST_SKIP() << "runs only inside WithoutAHome.NothingIsWrittenOutsideTheFoldersGiven";
    // The test main pointed the standard folders into its throw-away folder: not here.
    for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "PANO_DOCUMENTS_DIR"})
        qunsetenv(var);
    ui::WebProfile::setStoragePath({});
    ASSERT_FALSE(fnd::hasHome());

    fakes::LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    server.route(QStringLiteral("/page"), [](const fakes::HttpRequest&) {
        fakes::HttpResponse r;
        r.contentType = "text/html";
        r.headers = {{"Set-Cookie", "visit=1; Max-Age=3600; Path=/"}, {"Cache-Control", "max-age=3600"}};
        r.body = "<html><body><script>localStorage.setItem('kept', 'yes');"
                 "document.title = 'stored ' + localStorage.getItem('kept');</script></body></html>";
        return r;
    });
    server.route(QStringLiteral("/picture.png"), [](const fakes::HttpRequest&) {
        fakes::HttpResponse r;
        r.contentType = "image/png";
        r.headers = {{"Cache-Control", "max-age=3600"}};
        r.body = png();
        return r;
    });

    // The web profile: a page that sets a cookie and local storage.
    {
        ui::WebView view(QRectF(0, 0, 320, 480));
        view.show();
        view.load(QUrl(server.baseUrl().toString() + QStringLiteral("/page")));
        EXPECT_TRUE(testsupport::waitUntil([&] { return view.title() == QLatin1String("stored yes"); }, 60000))
            << view.title().toStdString();
        EXPECT_TRUE(ui::WebProfile::shared()->isOffTheRecord());
    }

    // The web image loader: the picture comes, and is kept in memory only.
    clients::WebImageLoader& loader = clients::WebImageLoader::shared();
    EXPECT_TRUE(loader.diskCacheDirectory().isEmpty());
    fnd::Image loaded;
    bool done = false;
    loader.load(QUrl(server.baseUrl().toString() + QStringLiteral("/picture.png")), nullptr,
                [&](const QUrl&, const fnd::Image& image) {
                    loaded = image;
                    done = true;
                });
    ASSERT_TRUE(testsupport::waitUntil([&] { return done; }, 60000));
    EXPECT_FALSE(loaded.isNull());

    // The offline queue parks nothing, and the share made offline fails as offline shares do.
    PLVOfflineQueue::installShared();
    fnd::Reachability::setOverride(fnd::Reachability::Status::NotReachable);
    PLVHomelessService sharer;
    sharer.setQuiet(true);
    sharer.setItem(PLVItem::text(QStringLiteral("later")));
    EXPECT_FALSE(PLV::addToOfflineQueue(sharer.item(), sharer.sharerId()));
    EXPECT_TRUE(PLVOfflineQueue::shared()->offlineQueuePath().isEmpty());
    fnd::Reachability::setOverride(std::nullopt);

    // A user record lasts for the run.
    EXPECT_TRUE(sharer.sharerClass().userInfoPath().isEmpty());
    sharer.setUser(PLVUser(QStringLiteral("42"), QStringLiteral("Someone"), {}));
    sharer.userInfoSave();
    {
        PLVHomelessService again;
        EXPECT_TRUE(again.resumeUserInfo());
        ASSERT_NE(again.user(), nullptr);
        EXPECT_EQ(again.user()->userID(), QStringLiteral("42"));
        again.userInfoClean();
    }
    PLVHomelessService afterClean;
    EXPECT_FALSE(afterClean.resumeUserInfo());

    // A promotion record lasts for the run.
    EXPECT_TRUE(LCastUtil::documentsDirectory().isEmpty());
    LCastUtil::saveDisplayInfoWithAppID(QStringLiteral("app-1"), QStringLiteral("1"));
    LCastUtil::saveDisplayInfoWithAppID(QStringLiteral("app-1"), QStringLiteral("1"));
    const QList<LCLocalDisplayAppDO> records = LCastUtil::getLocalAppInfoList();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records.first().showTimes, QStringLiteral("2"));

    // Mail attachments have no folder of the app's own: declined, and the mail program not started.
    ui::MailMessage message;
    message.subject = QStringLiteral("A panorama");
    message.attachments = {ui::MailAttachment{png(), QStringLiteral("image/png"), QStringLiteral("panorama.png")}};
    fnd::Error error;
    EXPECT_FALSE(ui::MailComposeViewController::handOverToMailClient(message, &error));
    EXPECT_EQ(error.localizedDescription, QStringLiteral("The attachments cannot be prepared: there is no caches folder "
                                                         "(HOME is not set; XDG_CACHE_HOME names one)."));

    // The profile goes, as at the app's end, so the engine has written all it would keep.
    delete ui::WebProfile::shared();
    testsupport::drain(500);
}

TEST(WithoutAHome, NothingIsWrittenOutsideTheFoldersGiven)
{
    if (qEnvironmentVariableIsSet(kChild))
        GTEST_SKIP() << "the child uses the app's folders";
    // Where the standard folders fall back to without a home, and what a library could take for one.
    QStringList watched = {"/.local", "/.cache", "/.config", "/.pki", "/Documents", "/Pictures", "/WebStorage",
                           "/PLV", "/WebImages", "/MailAttachments"};
    if (const QString home = passwdHome(); !home.isEmpty() && home != QLatin1String("/"))
        watched << home + QStringLiteral("/.pki");
    for (const QString& f : std::as_const(watched))
        if (QFileInfo::exists(f))
            GTEST_SKIP() << f.toStdString() << " is there already";

    QTemporaryDir systemTemp;
    ASSERT_TRUE(systemTemp.isValid());
    // A mail program that notes what it was given.
    const QString bin = systemTemp.path() + QStringLiteral("/bin");
    const QString mailLog = systemTemp.path() + QStringLiteral("/mail.log");
    ASSERT_TRUE(QDir().mkpath(bin));
    {
        QFile program(bin + QStringLiteral("/xdg-email"));
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\necho \"$@\" >> \"$" + QByteArray(kMailLog) + "\"\n");
        program.close();
        program.setPermissions(program.permissions() | QFileDevice::ExeOwner);
    }
    const QStringList here = entriesBelow(QDir::currentPath());
    const testsupport::ChildRun child = testsupport::runSelf(
        {QStringLiteral("--gtest_filter=WithoutAHomeChild.*")},
        {QString::fromLatin1(kChild) + QStringLiteral("=1"), QStringLiteral("HOME="), QStringLiteral("XDG_DATA_HOME="),
         QStringLiteral("XDG_CONFIG_HOME="), QStringLiteral("XDG_CACHE_HOME="), QStringLiteral("TMPDIR=") + systemTemp.path(),
         QStringLiteral("PATH=") + bin + QLatin1Char(':') + qEnvironmentVariable("PATH"),
         QString::fromLatin1(kMailLog) + QLatin1Char('=') + mailLog},
        300000);
    ASSERT_TRUE(child.finished) << child.standardError.toStdString();
    EXPECT_TRUE(child.normalExit);
    EXPECT_EQ(child.exitCode, 0) << child.standardError.toStdString();
    EXPECT_TRUE(child.standardError.contains("PLVOfflineQueue: nothing is kept to send later")) << child.standardError.toStdString();

    for (const QString& f : std::as_const(watched)) {
        EXPECT_FALSE(QFileInfo::exists(f)) << f.toStdString() << " was made: " << entriesBelow(f).join(", ").toStdString();
        QDir(f).removeRecursively();
    }
    EXPECT_EQ(entriesBelow(QDir::currentPath()), here);
    EXPECT_FALSE(QFileInfo::exists(mailLog)) << "the mail program was started";
}

#include "test_without_home.moc"
