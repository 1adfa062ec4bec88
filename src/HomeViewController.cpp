/*
 * Builds the home screen from its generated form, dresses the six buttons and routes each tap to
 * the screen or store page behind it. setupInterface copies the form's widget pointers into the
 * outlets, so it has to run before viewDidLoad, which uses them unchecked; viewDidUnload clears
 * both again. More and Settings go through opener functions shared by the whole process, which
 * other code may replace through the static setters. The remaining methods supply images and
 * styling when this object acts as data source of the more-apps screen.
 */
#include "HomeViewController.h"

#include "AppSettings.h"
#include "LCast/LCastAPI.h"
#include "RVCaptureViewController.h"
#include "RVPubSettingVersionsController.h"
#include "foundation/Bundle.h"
#include "getUIImageByName.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "ui_HomeViewController.h"

using ui::ControlState;

namespace {
// The opener lives inside a function so that it is built on first use. A setter called while other
// files' static objects are being constructed therefore still finds it ready. Returning a
// reference lets the setter replace it in place.
HomeViewController::Opener& moreAppsOpener()
{
    // The promotion library's more-apps screen, presented modally with home as its data source.
    static HomeViewController::Opener o = [](HomeViewController* home) { LCastAPI::showMoreApp(home, 1, home); };
    return o;
}
HomeViewController::Opener& settingsOpener()
{
    // Starts empty, so the Settings button does nothing until an opener has been registered.
    static HomeViewController::Opener o;
    return o;
}
} // namespace

HomeViewController::HomeViewController(QObject* parent) : ui::ViewController(parent) {}
// Defined here because unique_ptr needs the complete form class to delete it, and the header only
// declares that class.
HomeViewController::~HomeViewController() = default;

// Replaces the opener for every home controller at once. Passing an empty function turns the More
// button off.
void HomeViewController::setMoreAppsOpener(Opener o) { moreAppsOpener() = std::move(o); }
void HomeViewController::setSettingsOpener(Opener o) { settingsOpener() = std::move(o); }

void HomeViewController::setupInterface(ui::View* root)
{
    m_ui = std::make_unique<Ui::HomeViewController>();
    // The widgets become children of root. The form object only holds pointers to them, so
    // resetting it later does not delete a widget.
    m_ui->setupUi(root);
    m_bgImageView = m_ui->m_bgImageView;
    m_logoImageView = m_ui->m_logoImageView;
    m_beginButton = m_ui->m_beginButton;
    m_jornButton = m_ui->m_jornButton;
    m_velkButton = m_ui->m_velkButton;
    m_moreButton = m_ui->m_moreButton;
    m_infoButton = m_ui->m_infoButton;
    m_settingButton = m_ui->m_settingButton;
}

void HomeViewController::viewDidLoad()
{
    m_bgImageView->setImage(getUIImageByName(QStringLiteral("kj_bk")));
    m_logoImageView->setImage(getUIImageByName(QStringLiteral("mz_ic")));
    struct Row {
        ui::Button* button;
        void (HomeViewController::*action)(ui::Control*);
        const char* background;
        const char* title;
    };
    // The leading spaces belong to the titles and are passed to the localization lookup with them,
    // so a changed title has to match its localized entry, spaces included.
    const Row rows[] = {
        {m_beginButton, &HomeViewController::begin, "tolv_btn", "      Start"},
        {m_jornButton, &HomeViewController::jorn, "bx_btn", "        Bremix Jorn"},
        {m_velkButton, &HomeViewController::velk, "velk_btn", "        Bremix Velk"},
        {m_moreButton, &HomeViewController::more, "gd_btn", "      More"},
        {m_infoButton, &HomeViewController::info, "bbh_btn", nullptr},
        {m_settingButton, &HomeViewController::setting, "sz_btn", nullptr},
    };
    for (const Row& r : rows) {
        const QString bg = QString::fromLatin1(r.background);
        r.button->setBackgroundImage(getUIImageByName(bg), ControlState::Normal);
        // The pressed image is named after the normal one with a 1 added: "tolv_btn" gives
        // "tolv_btn1". A new button needs both images.
        r.button->setBackgroundImage(getUIImageByName(bg + QLatin1Char('1')), ControlState::Highlighted);
        // The info and settings buttons have no title and show their images alone.
        if (r.title) {
            r.button->setTitle(fnd::localized(QString::fromLatin1(r.title)), ControlState::Normal);
            r.button->titleLabel()->setFont(ui::boldSystemFont(18));
            r.button->setTitleColor(Qt::white, ControlState::Normal);
            r.button->setTitleShadowColor(QColor(0, 0, 0, 160), ControlState::Normal);
            r.button->titleLabel()->setShadowOffset(QSizeF(0, 1));
        }
        // The handler outlives this loop and the local table, so it captures a copy of the member
        // pointer rather than a reference to the row.
        auto action = r.action;
        r.button->addTarget(this, [this, action](ui::Control* sender) { (this->*action)(sender); },
                            ui::ControlEvent::TouchUpInside);
    }
}

void HomeViewController::viewDidUnload()
{
    m_bgImageView = m_logoImageView = nullptr;
    m_beginButton = m_jornButton = m_velkButton = m_moreButton = m_infoButton = m_settingButton = nullptr;
    m_ui.reset();
}

void HomeViewController::begin(ui::Control*)
{
    auto* capture = new RVCaptureViewController;
    auto* nav = new ui::NavigationController(capture);
    // The capture screen gets a navigation controller so that it can push further screens, with
    // the bar itself kept out of sight.
    nav->setNavigationBarHidden(true);
    presentModalViewController(nav, true);
}

void HomeViewController::jorn(ui::Control*)
{
    // The setting holds just a store id; storeProductURL turns it into the address that is opened.
    ui::Application::shared()->openURL(QUrl(AppSettings::storeProductURL(AppSettings::value(AppSettings::kPhotoStudioStoreId))));
}

void HomeViewController::velk(ui::Control*)
{
    ui::Application::shared()->openURL(QUrl(AppSettings::storeProductURL(AppSettings::value(AppSettings::kCameraStudioStoreId))));
}

void HomeViewController::more(ui::Control*)
{
    // Calling an empty std::function throws, and a caller may have set an empty opener.
    if (moreAppsOpener())
        moreAppsOpener()(this);
}

void HomeViewController::info(ui::Control*)
{
    presentModalViewController(new RVPubSettingVersionsController, true);
}

void HomeViewController::setting(ui::Control*)
{
    if (settingsOpener())
        settingsOpener()(this);
}

fnd::Image HomeViewController::mainBGImage() { return getUIImageByName(QStringLiteral("kj_bk")); }
fnd::Image HomeViewController::topbarImage() { return getUIImageByName(QStringLiteral("more/slb_bg")); }
fnd::Image HomeViewController::closeButtonImage() { return getUIImageByName(QStringLiteral("more/fh_btn")); }
fnd::Image HomeViewController::cellImage1() { return getUIImageByName(QStringLiteral("more/ht1_bg")); }
fnd::Image HomeViewController::cellImage2() { return getUIImageByName(QStringLiteral("more/ht2_bg")); }
fnd::Image HomeViewController::getButtonImage() { return getUIImageByName(QStringLiteral("more/xz_btn")); }

bool HomeViewController::setBackButtonStyle(ui::Button* button)
{
    // The button ends at x = 72, which leaves 9 units before the title label that starts at 81.
    button->setFrame(QRectF(10, 3, 62, 37));
    button->setTitleColor(Qt::white, ControlState::Normal);
    button->setTitleColor(Qt::darkGray, ControlState::Highlighted);
    return true;
}

bool HomeViewController::setTitleLabelStyle(ui::Label* label)
{
    // Centred in a bar 320 wide: 81 on the left, 158 for the label and 81 on the right.
    label->setFrame(QRectF(81, 0, 158, 44));
    return true;
}

bool HomeViewController::setCellTitleLabelStyle(ui::Label* label)
{
    label->setTextColor(Qt::white);
    return true;
}

bool HomeViewController::setCellFreeButtonStyle(ui::Button* button)
{
    button->setTitleColor(Qt::white, ControlState::Normal);
    button->setTitleShadowColor(Qt::darkGray, ControlState::Normal);
    return true;
}
