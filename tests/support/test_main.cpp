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
    // Qt's fallback for a missing runtime folder is one in the system's temporary folder that
    // outlives the process; this one goes with the throw-away folder.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString runtime = testsupport::tempDir() + QStringLiteral("/runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    }
    // Outside a keyring session of its own, a test must not reach the developer's keyring through
    // the session bus: the Secret Service store then fails as it does where there is no bus.
    if (qEnvironmentVariableIsEmpty("PANO_TEST_KEYRING"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/pano-test-no-session-bus");
    ui::WebView::prepareProcess(true);
    int result = 0;
    {
        QApplication app(argc, argv);
        ui::WebProfile::setStoragePath(testsupport::tempDir() + QStringLiteral("/web"));
        fnd::Defaults::setStoragePath(testsupport::tempDir() + QStringLiteral("/defaults.ini"));
        fnd::Settings::setStoragePath(testsupport::tempDir() + QStringLiteral("/settings.ini")); // none: never the user's own
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
        // Views whose deletion is pending go now, while the web engine runs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        fnd::Defaults::standard().synchronize();
    }
    // The application is gone and the web engine with it (it shuts down with the application,
    // after the shared profile): nothing writes into the throw-away folder any more.
    const QString throwAway = testsupport::tempDir();
    if (!testsupport::removeTempDir())
        qWarning("the throw-away folder %s could not be removed", qPrintable(throwAway));
    return result;
}
