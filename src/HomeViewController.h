#pragma once
// The home screen: six buttons (Start, the two store links, More, About, Settings) over the
// background and the logo; the root of every other screen, and the more-apps screen's data source.
#include "LCast/ViewController/LCMoreViewControllerDataSource.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/ViewController.h"

#include <functional>
#include <memory>

namespace Ui {
class HomeViewController;
}

class HomeViewController : public ui::ViewController, public LCMoreViewControllerDataSource {
    Q_OBJECT
public:
    explicit HomeViewController(QObject* parent = nullptr);
    ~HomeViewController() override;

    // Actions.
    void begin(ui::Control* sender);
    void jorn(ui::Control* sender);
    void velk(ui::Control* sender);
    void more(ui::Control* sender);
    void info(ui::Control* sender);
    void setting(ui::Control* sender);

    // How More and Settings open their screens: More opens the promotion library's more-apps
    // screen unless another opener is set; the SNS-settings screen registers its own.
    using Opener = std::function<void(HomeViewController* home)>;
    static void setMoreAppsOpener(Opener o);
    static void setSettingsOpener(Opener o);

    // LCMoreViewControllerDataSource
    fnd::Image mainBGImage() override;
    fnd::Image topbarImage() override;
    fnd::Image closeButtonImage() override;
    fnd::Image cellImage1() override;
    fnd::Image cellImage2() override;
    fnd::Image getButtonImage() override;
    bool setBackButtonStyle(ui::Button* button) override;
    bool setTitleLabelStyle(ui::Label* label) override;
    bool setCellTitleLabelStyle(ui::Label* label) override;
    bool setCellFreeButtonStyle(ui::Button* button) override;

    // Outlets.
    ui::ImageView* m_bgImageView = nullptr;
    ui::ImageView* m_logoImageView = nullptr;
    ui::Button* m_beginButton = nullptr;
    ui::Button* m_jornButton = nullptr;
    ui::Button* m_velkButton = nullptr;
    ui::Button* m_moreButton = nullptr;
    ui::Button* m_infoButton = nullptr;
    ui::Button* m_settingButton = nullptr;

protected:
    void setupInterface(ui::View* root) override;
    void viewDidLoad() override;
    void viewDidUnload() override;

private:
    std::unique_ptr<Ui::HomeViewController> m_ui;
};
