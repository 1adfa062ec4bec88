/*
 * Ties a controller's lifetime to its registry entry and passes outgoing commands to the registry.
 */
#include "AD/BaseController.h"

#include "AD/BaseConfigController.h"

BaseController::BaseController(const QString& controllerID) : m_controllerID(controllerID)
{
    if (!controllerID.isEmpty())
        BaseConfigController::shareManager()->addBaseViewControllerControllerID(this, controllerID);
}

// Removal does not use m_controllerID: setControllerID() changes that without moving the registry
// entry.
BaseController::~BaseController() { BaseConfigController::shareManager()->removeController(this); }

std::shared_ptr<BaseOutPutResultBean> BaseController::sendCommand(const std::shared_ptr<BaseCommandBean>& command)
{
    return BaseConfigController::shareManager()->routeCommand(command);
}
