/*
 * Places a mediation banner in a host view, answers the mediation client's questions and passes ad
 * arrival on to the host screen. loadAdwhirlView creates the banner with this object as its
 * delegate; the client's later callbacks lead to adjustAdSize, which recentres it. The host view
 * must be set before loading, and both steps do nothing without it. Banner, host view and host
 * screen are held through QPointer, so one destroyed elsewhere reads as null.
 */
#include "AD/SystemAdwhirlDelegate.h"

#include "AppSettings.h"
#include "foundation/Defaults.h"
#include "ui/Label.h"
#include "ui/NamedAnimation.h"

#include <QDebug>

#ifdef PANO_HAVE_SENSORS
#include "sensors/LocationManager.h"
#endif

const char* const SystemAdwhirlDelegate::kApplicationKeySetting = "AdMediationApplicationKey";
const char* const SystemAdwhirlDelegate::kAdResizeAnimation = "AdResize";

namespace {
// Placeholder of the build setting; the real key is configured at the mediation service.
const char* const kPlaceholderKey = "00000000000000000000000000000000";
} // namespace

SystemAdwhirlDelegate::~SystemAdwhirlDelegate()
{
    // The banner is not deleted here and may outlive this object, so its delegate is cleared to
    // stop callbacks into a destroyed one.
    m_cmd.reset();
    if (m_adView)
        m_adView->setDelegate(nullptr);
    m_adView = nullptr;
    m_superView = nullptr;
}

// Dereferences both views without a check, so callers test them first. With a host 480 high and an
// ad 50 high, y is 430 at the bottom and 0 at the top.
QRectF SystemAdwhirlDelegate::bannerFrame(double x) const
{
    const QSizeF ad = m_adView->actualAdSize();
    const float w = float(ad.width()), h = float(ad.height());
    const float y = m_isAtBottom ? float(m_superView->frame().height()) - h : 0.0f;
    return QRectF(x, y, w, h);
}

void SystemAdwhirlDelegate::loadAdwhirlView()
{
    if (!m_superView)
        return;
    if (m_adView) { // a second load replaces the banner instead of leaving a live one behind
        // The delegate is cleared first, since deleteLater leaves the old banner alive until the
        // event loop runs and it could still call back.
        m_adView->setDelegate(nullptr);
        m_adView->removeFromSuperview();
        m_adView->deleteLater();
    }
    m_adView = clients::AdMediationView::requestWithDelegate(this);
    m_adView->setFrame(bannerFrame(0));
    m_adView->setFlexibleHorizontalMargins(true);
    m_superView->addSubview(m_adView);
}

void SystemAdwhirlDelegate::adjustAdSize()
{
    if (!m_superView || !m_adView)
        return;
    // A host 768 wide and an ad 320 wide give x = 224; an ad wider than the host gives a negative
    // x and overhangs both sides equally.
    const float x = (float(m_superView->frame().width()) - float(m_adView->actualAdSize().width())) / 2.0f;
    const QRectF target = bannerFrame(x);
    // The closure holds a guarded pointer and a ready-made target instead of this, so it stays
    // valid if the banner or this object is destroyed before it runs.
    QPointer<clients::AdMediationView> banner = m_adView;
    ui::animateNamed(QString::fromLatin1(kAdResizeAnimation), kAdResizeDuration, [banner, target] {
        if (banner)
            banner->setFrame(target);
    });
}

std::shared_ptr<BaseOutPutResultBean> SystemAdwhirlDelegate::handleCommand(
    const std::shared_ptr<BaseCommandBean>& command)
{
    m_cmd = command;
    // A null command gives an empty identifier, which matches neither name, yet it still replaces
    // the stored command.
    const QString id = command ? command->commandID() : QString();
    if (id == QLatin1String("loadAdwhirlView"))
        loadAdwhirlView();
    else if (id == QLatin1String("adjustAdSize"))
        adjustAdSize();
    return nullptr;
}

QString SystemAdwhirlDelegate::adMediationApplicationKey()
{
    return AppSettings::value(QString::fromLatin1(kApplicationKeySetting), QString::fromLatin1(kPlaceholderKey));
}

QUrl SystemAdwhirlDelegate::adMediationConfigURL()
{
    return clients::AdMediationView::addressWithPath(clients::AdMediationView::defaultServiceURL(),
                                                     QStringLiteral("/getInfo.php"));
}

QUrl SystemAdwhirlDelegate::adMediationImpMetricURL()
{
    return clients::AdMediationView::addressWithPath(clients::AdMediationView::defaultMetricsURL(),
                                                     QStringLiteral("/exmet.php"));
}

QUrl SystemAdwhirlDelegate::adMediationClickMetricURL()
{
    return clients::AdMediationView::addressWithPath(clients::AdMediationView::defaultMetricsURL(),
                                                     QStringLiteral("/exclick.php"));
}

QUrl SystemAdwhirlDelegate::adMediationCustomAdURL()
{
    return clients::AdMediationView::addressWithPath(clients::AdMediationView::defaultServiceURL(),
                                                     QStringLiteral("/custom.php"));
}

std::optional<clients::AdMediationLocation> SystemAdwhirlDelegate::locationInfo()
{
#ifdef PANO_HAVE_SENSORS
    // The last location the platform knows; updates are not started.
    sensors::LocationManager manager;
    if (const auto loc = manager.location())
        return clients::AdMediationLocation{loc->latitude, loc->longitude};
#endif
    return std::nullopt;
}

void SystemAdwhirlDelegate::adMediationDidReceiveAd(clients::AdMediationView*)
{
    adjustAdSize();
    // The cast yields null when no host screen is set or when it does not adopt
    // PubAdwhirlDelegate, and then nobody is told.
    if (auto* host = dynamic_cast<PubAdwhirlDelegate*>(m_superViewController.data()))
        host->didReceiveAdView();
}

void SystemAdwhirlDelegate::adMediationReceivedRequestForDeveloperToFulfill(clients::AdMediationView* view)
{
    auto* label = new ui::Label(QRectF(0, 0, 320, 50));
    label->setBackgroundColor(Qt::red);
    label->setTextColor(Qt::white);
    label->setTextAlignment(Qt::AlignCenter);
    label->setText(QStringLiteral("Generic Notification"));
    view->replaceBannerViewWith(label);
    adjustAdSize();
}

void SystemAdwhirlDelegate::adMediationWillPresentFullScreenModal()
{
    qInfo().noquote() << "SimpleView: will present full screen modal";
}

void SystemAdwhirlDelegate::adMediationDidDismissFullScreenModal()
{
    qInfo().noquote() << "SimpleView: did dismiss full screen modal";
}
