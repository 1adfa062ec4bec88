/*
 * Starts the app: registers services, opens the analytics session, builds the window with the home
 * screen in it, then runs the rate and update checks. The checks are replaceable functions in one
 * static record shared by the whole process, so a replacement must be in place before launching
 * begins. An empty entry skips its check.
 */
#include "AppDelegate.h"

#include "AppSettings.h"
#include "RVSettingViewController.h"
#include "RateMeUtility.h"
#include "ShareServices.h"
#include "UpdateUtility.h"
#include "clients/Analytics.h"
#include "ui/View.h"

AppDelegate::LaunchChecks& AppDelegate::launchChecks()
{
    static LaunchChecks checks{
        [](const QString& appStoreId) { RateMeUtility::initAndCheckRate(appStoreId); },
        [](const QString& updateURL, ui::ViewController* presenter) {
            UpdateUtility::initAndCheckUpdateWithUpdateURL(updateURL, presenter);
        },
        [](const QString& key) { clients::Analytics::shared().startSession(key); },
    };
    return checks;
}

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate()
{
    // The controller goes first, while the window that its view was added to still exists.
    delete m_viewController;
    delete m_window;
}

bool AppDelegate::applicationDidFinishLaunchingWithOptions(const QVariantMap&)
{
    LaunchChecks& checks = launchChecks();
    // The sharing services, before any screen lists them; home's Settings opens their screen.
    registerShareServices();
    HomeViewController::setSettingsOpener([](HomeViewController* home) { RVSettingViewController::presentFrom(home); });
    if (checks.analytics)
        checks.analytics(AppSettings::value(AppSettings::kAnalyticsKey));

    m_window = new ui::Window(ui::Screen::bounds());
    m_window->setBackgroundColor(Qt::black);
    m_window->makeKeyAndVisible();

    m_viewController = new HomeViewController;
    m_window->addSubview(m_viewController->view());
    // The home screen is the window's only root: it appears with the window.
    m_viewController->beginAppearance(true, false);
    m_viewController->endAppearance(true, false);

    if (checks.rateCheck)
        checks.rateCheck(AppSettings::value(AppSettings::kAppStoreId));
    // Runs this late because it is given the home controller as presenter, which must exist and be
    // in the window by then.
    if (checks.updateCheck)
        checks.updateCheck(QString(), m_viewController);
    return true;
}
