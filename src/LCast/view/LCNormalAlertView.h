#pragma once
// The normal alert: a system alert promoting one app (its name as title, its description as
// message) with "AlertCancel" (index 0) and "AlertOK" (index 1). Its display is recorded when it
// is shown; "AlertOK" reports the click (alert type "1") and opens the app or its store page
// (LCPromotionClick); "AlertCancel" sends nothing.
//
// Made by +[LCastAPI showNormalAlertView]. Until it is shown it belongs to whoever made it (keep
// it in a QPointer); once shown it deletes itself after a button has been pressed.
#include "LCast/view/LCAlertViewDelegate.h"
#include "LCast/view/LCPromotionClick.h"
#include "ui/AlertView.h"
#include "ui/DelegateRef.h"

#include <QPointer>
#include <optional>

class LCNormalAlertView : public ui::AlertView, public ui::AlertViewDelegate {
    Q_OBJECT
public:
    LCNormalAlertView();
    ~LCNormalAlertView() override;

    LCAlertViewDelegate* lcDelegate() const { return m_lcDelegate.get(); }
    void setLcDelegate(LCAlertViewDelegate* d) { m_lcDelegate = d; }

    // Shows the facade's promoted app, or waits for "NOTIFICATION_ALL_ALERT_PREPARED".
    void showAlertView();
    void openAppUrl();

    const std::optional<LCastAppAdDO>& appDO() const { return m_appDO; }
    LCNetService* netService() const { return m_click ? m_click->netService() : nullptr; }

    void alertViewClickedButtonAtIndex(ui::AlertView* alert, int index) override;

private:
    ui::DelegateRef<LCAlertViewDelegate> m_lcDelegate;
    std::optional<LCastAppAdDO> m_appDO;
    QPointer<LCPromotionClick> m_click;
};
