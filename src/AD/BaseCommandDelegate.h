#pragma once
// What a controller of the command framework answers to a command sent to it.
#include "AD/BaseCommandBean.h"
#include "AD/BaseOutPutResultBean.h"

#include <memory>

class BaseCommandDelegate {
public:
    virtual ~BaseCommandDelegate() = default;
    // Optional: a controller that handles no commands answers no object.
    virtual std::shared_ptr<BaseOutPutResultBean> handleCommand(const std::shared_ptr<BaseCommandBean>& command)
    {
        (void)command;
        return nullptr;
    }
};
