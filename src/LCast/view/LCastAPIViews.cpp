// The facade's operations that make the promotion views.
#include "LCast/LCastAPI.h"
#include "LCast/view/LCIconSwitchView.h"
#include "LCast/view/LCImageAlertView.h"
#include "LCast/view/LCNormalAlertView.h"
#include "LCast/view/LCUpdateAlertView.h"

// The alert is returned even if showAlertView() left early, so a non-null result does not mean
// that it is on screen.
LCUpdateAlertView* LCastAPI::showUpdateAlertView()
{
    auto* alert = new LCUpdateAlertView;
    alert->showAlertView();
    return alert;
}

LCNormalAlertView* LCastAPI::showNormalAlertView()
{
    auto* alert = new LCNormalAlertView;
    alert->showAlertView();
    return alert;
}

LCImageAlertView* LCastAPI::loadImageAlertViewWithDelegate(LCAlertViewDelegate* delegate)
{
    auto* view = new LCImageAlertView;
    // Set before loading, so that the delegate is already in place for whatever loadAlertView()
    // sets off.
    view->setLcDelegate(delegate);
    view->loadAlertView();
    return view;
}

LCIconSwitchView* LCastAPI::loadIconSwitchViewWithDelegate(LCAlertViewDelegate* delegate)
{
    auto* view = new LCIconSwitchView;
    view->setLcDelegate(delegate);
    view->loadAlertView();
    return view;
}
