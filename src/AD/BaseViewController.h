#pragma once
// A screen of the command framework: registered under its identifier, it receives commands and
// sends them to other controllers. Loading, memory warnings and view unloading are the platform's.
#include "AD/BaseCommandDelegate.h"
#include "ui/View.h" // ViewController.h needs the complete View
#include "ui/ViewController.h"

#include <QString>

class BaseViewController : public ui::ViewController, public BaseCommandDelegate {
    Q_OBJECT
public:
    explicit BaseViewController(QObject* parent = nullptr) : ui::ViewController(parent) {}
    // Stores the identifier and, when it is not empty, registers the controller under it.
    explicit BaseViewController(const QString& controllerID, QObject* parent = nullptr);
    // Takes the controller out of the registry.
    ~BaseViewController() override;

    QString controllerID() const { return m_controllerID; }
    void setControllerID(const QString& id) { m_controllerID = id; }

    // The answer of the controller registered under command->viewControllerID().
    std::shared_ptr<BaseOutPutResultBean> sendCommand(const std::shared_ptr<BaseCommandBean>& command);

private:
    QString m_controllerID;
};
