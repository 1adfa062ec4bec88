#pragma once
// A controller of the command framework that is not a screen: registered under its identifier,
// it receives commands and sends them to other controllers.
#include "AD/BaseCommandDelegate.h"

#include <QString>

class BaseController : public BaseCommandDelegate {
public:
    BaseController() = default;
    // Stores the identifier and, when it is not empty, registers the controller under it.
    explicit BaseController(const QString& controllerID);
    // Takes the controller out of the registry.
    ~BaseController() override;
    BaseController(const BaseController&) = delete;
    BaseController& operator=(const BaseController&) = delete;

    QString controllerID() const { return m_controllerID; }
    void setControllerID(const QString& id) { m_controllerID = id; }

    // The answer of the controller registered under command->viewControllerID().
    std::shared_ptr<BaseOutPutResultBean> sendCommand(const std::shared_ptr<BaseCommandBean>& command);

private:
    QString m_controllerID;
};
