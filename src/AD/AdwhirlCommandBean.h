#pragma once
// A command record for the banner controller: the host view and screen and the banner's edge.
#include "AD/BaseCommandBean.h"
#include "ui/View.h"
#include "ui/ViewController.h"

#include <QPointer>

class AdwhirlCommandBean : public BaseCommandBean {
public:
    using BaseCommandBean::BaseCommandBean;

    ui::View* superView() const { return m_superView; }
    void setSuperView(ui::View* v) { m_superView = v; }
    ui::ViewController* superViewController() const { return m_superViewController; }
    void setSuperViewController(ui::ViewController* c) { m_superViewController = c; }
    bool isAtBottom() const { return m_isAtBottom; }
    void setIsAtBottom(bool b) { m_isAtBottom = b; }

private:
    QPointer<ui::View> m_superView;
    QPointer<ui::ViewController> m_superViewController;
    bool m_isAtBottom = false;
};
