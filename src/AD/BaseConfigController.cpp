/*
 * Maps identifiers to controllers and hands each command record to the controller it names. The
 * map holds plain pointers, so an entry must be gone before its controller is destroyed.
 */
#include "AD/BaseConfigController.h"

BaseConfigController* BaseConfigController::shareManager()
{
    // Being left alive at exit, the registry can still be reached by controllers destroyed late,
    // whose destructors call removeController().
    static BaseConfigController* manager = new BaseConfigController; // never destroyed
    return manager;
}

void BaseConfigController::addBaseViewControllerControllerID(BaseCommandDelegate* controller,
                                                              const QString& controllerID)
{
    if (controller)
        m_controllers.insert(controllerID, controller);
}

void BaseConfigController::delBaseViewController(const QString& controllerID) { m_controllers.remove(controllerID); }

BaseCommandDelegate* BaseConfigController::getControllerByID(const QString& controllerID) const
{
    return m_controllers.value(controllerID, nullptr);
}

void BaseConfigController::removeController(const BaseCommandDelegate* controller)
{
    // Searches by pointer, not identifier, since one controller may be stored under several
    // identifiers.
    m_controllers.removeIf([controller](const auto& entry) { return entry.value() == controller; });
}

std::shared_ptr<BaseOutPutResultBean> BaseConfigController::routeCommand(
    const std::shared_ptr<BaseCommandBean>& command) const
{
    if (!command)
        return nullptr;
    BaseCommandDelegate* target = getControllerByID(command->viewControllerID());
    return target ? target->handleCommand(command) : nullptr;
}
