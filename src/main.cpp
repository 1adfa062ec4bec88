#include "AppDelegate.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Panorama"));
    QApplication::setOrganizationName(QStringLiteral("Panorama"));
    return ui::ApplicationMain([] { return std::make_unique<AppDelegate>(); });
}
