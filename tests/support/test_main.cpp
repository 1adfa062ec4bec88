#include "TestSupport.h"
#include "foundation/Defaults.h"
#include "web/WebProfile.h"
#include "web/WebView.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::WebView::prepareProcess(true);
    QApplication app(argc, argv);
    ui::WebProfile::setStoragePath(testsupport::tempDir() + QStringLiteral("/web"));
    fnd::Defaults::setStoragePath(testsupport::tempDir() + QStringLiteral("/defaults.ini"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
