#pragma once
// The shared registry of the command framework: controller identifiers to controllers. It only
// refers to its controllers; a controller takes itself out when it goes away. Main thread only.
#include "AD/BaseCommandDelegate.h"

#include <QHash>
#include <QString>

class BaseConfigController {
public:
    // Made on first use (thread-safe); lives until the process ends.
    static BaseConfigController* shareManager();

    BaseConfigController(const BaseConfigController&) = delete;
    BaseConfigController& operator=(const BaseConfigController&) = delete;

    // Stores the controller under the identifier, replacing an earlier one; a null controller
    // stores nothing.
    void addBaseViewControllerControllerID(BaseCommandDelegate* controller, const QString& controllerID);
    void delBaseViewController(const QString& controllerID);
    BaseCommandDelegate* getControllerByID(const QString& controllerID) const;
    // Takes out every entry that refers to the controller.
    void removeController(const BaseCommandDelegate* controller);

    // The answer of the controller registered under the record's viewControllerID to the record;
    // no object when nothing is registered there.
    std::shared_ptr<BaseOutPutResultBean> routeCommand(const std::shared_ptr<BaseCommandBean>& command) const;

private:
    BaseConfigController() = default;
    ~BaseConfigController() = default;
    QHash<QString, BaseCommandDelegate*> m_controllers;
};
