#pragma once
// One click on a promotion: the click report to the promotion server ("adsClick" with the view's
// alert type and the app's id) and the opening of the promoted app, or of its store page when it
// is not installed.
//
// The app is opened once per click: when the report has been answered or 2 seconds after the
// click, whichever comes first (a report that fails or never answers changes nothing). The
// library's loading overlay shows from the click until then, and is hidden each time openAppUrl
// runs. The click owns its report and deletes itself once the 2 seconds are over, so it outlives
// a view that went away meanwhile (an alert that closed, a panel that removed itself).
//
// What is opened: the record's appLocalUrl when it is on the app's own scheme
// (LCastUtil::isAppOwnAddress) and the platform can open it (the app is installed), else its
// appAddress when that is an http or https address; nothing when the record lacks either.
#include "LCast/data/LCastAppAdDO.h"
#include "LCast/service/LCNetService.h"
#include "foundation/Clock.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

namespace ui {
class AlertView;
class AlertViewDelegate;
} // namespace ui

// What the four promotion views do alike.
namespace LCPromotionViews {
// The first step of loadAlertView / showAlertView: the view stops waiting for
// "NOTIFICATION_ALL_ALERT_PREPARED"; while the library is not ready it waits for it again (`again`
// runs when it is posted) and the answer is false; true: the facade's content can be taken now.
bool contentIsReady(QObject* view, const std::function<void()>& again);
// Shows a promotion alert: its title and message, the alert as its own delegate, and the buttons
// "AlertCancel" (index 0) and "AlertOK" (index 1).
void showAlert(ui::AlertView* alert, ui::AlertViewDelegate* delegate, const QString& title, const QString& message);
} // namespace LCPromotionViews

class LCPromotionClick : public QObject, public LCNetServiceDelegate {
    Q_OBJECT
public:
    static constexpr double kOpenDelay = 2; // seconds

    // The record opened, asked for when the open happens; nothing: the record given at the click.
    using RecordSource = std::function<std::optional<LCastAppAdDO>()>;

    // Sends the report and schedules the open.
    static LCPromotionClick* start(const QString& alertType, const LCastAppAdDO& app, RecordSource current = {});

    LCNetService* netService() const { return m_netService; }
    bool hasOpened() const { return m_opened; }

    // Hides the overlay; opens the app the first time it runs for this click.
    void openAppUrl();
    // Opens the app or its store page as described above; false when nothing was opened.
    static bool openApp(const LCastAppAdDO& app);

    void downloadServiceRequestDidFinishLoad(LCNetService* service, const QByteArray& data) override;

private:
    LCPromotionClick(const LCastAppAdDO& app, RecordSource current);
    void timerFired();

    LCastAppAdDO m_app;
    RecordSource m_current;
    QPointer<LCNetService> m_netService;
    fnd::Clock::TimerId m_timer = 0;
    bool m_opened = false;
};
