#pragma once
// A stack of controllers shown one at a time, with a navigation bar that the app keeps hidden.
// Push and pop slide horizontally when animated; the appearance calls go to the controllers
// coming and going.
#include "ui/ViewController.h"

#include <vector>

namespace ui {

class NavigationController : public ViewController {
    Q_OBJECT
public:
    explicit NavigationController(ViewController* root = nullptr, QObject* parent = nullptr);
    ~NavigationController() override;

    void pushViewController(ViewController* vc, bool animated);   // takes ownership
    ViewController* popViewControllerAnimated(bool animated);      // the popped one is deleted later
    void popToRootViewControllerAnimated(bool animated);
    QList<ViewController*> viewControllers() const;
    ViewController* topViewController() const;
    ViewController* visibleViewController() const;

    bool isNavigationBarHidden() const { return m_barHidden; }
    void setNavigationBarHidden(bool hidden, bool animated = false);

protected:
    void loadView() override;
    QList<ViewController*> appearanceChildren() const override;

private:
    void layoutChild(ViewController* vc);
    std::vector<ViewController*> m_stack; // owned
    bool m_barHidden = false;
};

} // namespace ui
