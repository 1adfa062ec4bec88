#include "TestSupport.h"
#include "foundation/Defaults.h"
#include "foundation/Settings.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    fnd::Defaults::setStoragePath(testsupport::tempDir() + QStringLiteral("/defaults.ini"));
    fnd::Settings::setStoragePath(testsupport::tempDir() + QStringLiteral("/settings.ini")); // none: never the user's own
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
