#pragma once
// A command record: which controller is meant and what it is asked to do.
#include <QString>

class BaseCommandBean {
public:
    BaseCommandBean() = default;
    BaseCommandBean(QString viewControllerID, QString commandID)
        : m_viewControllerID(std::move(viewControllerID)), m_commandID(std::move(commandID))
    {
    }
    virtual ~BaseCommandBean() = default;

    // Identifier of the target controller.
    QString viewControllerID() const { return m_viewControllerID; }
    void setViewControllerID(const QString& id) { m_viewControllerID = id; }
    // The command's name.
    QString commandID() const { return m_commandID; }
    void setCommandID(const QString& id) { m_commandID = id; }

private:
    QString m_viewControllerID;
    QString m_commandID;
};
