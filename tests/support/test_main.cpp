#include "TestSupport.h"
#include "foundation/Defaults.h"
#include "foundation/Settings.h"
#include "web/WebProfile.h"
#include "web/WebView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application's data, config and cache folders live in the throw-away folder.
    for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        const QString dir = testsupport::tempDir() + QLatin1Char('/') + QString::fromLatin1(var).toLower();
        QDir().mkpath(dir);
        qputenv(var, QFile::encodeName(dir));
    }
    // Outside a keyring session of its own, a test must not reach the developer's keyring through
    // the session bus: the Secret Service store then fails as it does where there is no bus.
    if (qEnvironmentVariableIsEmpty("PANO_TEST_KEYRING"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/pano-test-no-session-bus");
    ui::WebView::prepareProcess(true);
    QApplication app(argc, argv);
    ui::WebProfile::setStoragePath(testsupport::tempDir() + QStringLiteral("/web"));
    fnd::Defaults::setStoragePath(testsupport::tempDir() + QStringLiteral("/defaults.ini"));
    fnd::Settings::setStoragePath(testsupport::tempDir() + QStringLiteral("/settings.ini")); // none: never the user's own
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
