#pragma once
// The update alert: a system alert for the update notice of the promotion server's start answer,
// titled "Update to version: <version>" with the notice's text, and the buttons "AlertCancel"
// (index 0) and "AlertOK" (index 1). "AlertOK" opens the update address when it is an http or
// https address; nothing is recorded or reported.
//
// Made by +[LCastAPI showUpdateAlertView]. Until it is shown it belongs to whoever made it (keep
// it in a QPointer); once shown it deletes itself after a button has been pressed.
#include "LCast/data/LCastAppAdDO.h"
#include "ui/AlertView.h"

#include <optional>

class LCUpdateAlertView : public ui::AlertView, public ui::AlertViewDelegate {
    Q_OBJECT
public:
    LCUpdateAlertView();
    ~LCUpdateAlertView() override;

    // Shows the facade's update notice, or waits for "NOTIFICATION_ALL_ALERT_PREPARED".
    void showAlertView();
    const std::optional<LCastUpdateAppDO>& updateDO() const { return m_updateDO; }

    void alertViewClickedButtonAtIndex(ui::AlertView* alert, int index) override;

private:
    std::optional<LCastUpdateAppDO> m_updateDO;
};
