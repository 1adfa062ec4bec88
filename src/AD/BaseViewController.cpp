/*
 * Connects a screen to the shared registry: construction with an identifier registers it,
 * destruction removes it, and sendCommand hands commands to the manager for routing.
 */
#include "AD/BaseViewController.h"

#include "AD/BaseConfigController.h"

BaseViewController::BaseViewController(const QString& controllerID, QObject* parent)
    : ui::ViewController(parent), m_controllerID(controllerID)
{
    if (!controllerID.isEmpty())
        BaseConfigController::shareManager()->addBaseViewControllerControllerID(this, controllerID);
}

// Removal is asked for even when the controller was never registered, such as one with an empty
// identifier.
BaseViewController::~BaseViewController() { BaseConfigController::shareManager()->removeController(this); }

std::shared_ptr<BaseOutPutResultBean> BaseViewController::sendCommand(const std::shared_ptr<BaseCommandBean>& command)
{
    return BaseConfigController::shareManager()->routeCommand(command);
}
