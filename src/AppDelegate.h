#pragma once
// The application delegate: start-up in its fixed order (analytics session, window, home screen,
// rate prompt check, notice chain), and the do-nothing lifecycle handlers.
#include "HomeViewController.h"
#include "ui/Application.h"
#include "ui/Window.h"

#include <functional>

class AppDelegate : public ui::ApplicationDelegate {
public:
    AppDelegate();
    ~AppDelegate() override;

    bool applicationDidFinishLaunchingWithOptions(const QVariantMap& options) override;

    ui::Window* window() const { return m_window; }
    HomeViewController* viewController() const { return m_viewController; }

    // The checks that start after the home screen is in the window: by default the rate prompt and
    // the notice chain (update, then push, then other). Tests replace them.
    struct LaunchChecks {
        std::function<void(const QString& appStoreId)> rateCheck;
        std::function<void(const QString& updateURL, ui::ViewController* presenter)> updateCheck;
        std::function<void(const QString& analyticsKey)> analytics; // default: the analytics client
    };
    static LaunchChecks& launchChecks();

private:
    ui::Window* m_window = nullptr;
    HomeViewController* m_viewController = nullptr;
};
