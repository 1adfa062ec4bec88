#pragma once
// The full-screen page on which a notice shows a web page: a navigation bar whose first item
// carries the title and, as its left bar button, "Cancel" (pressable only when the notice allows
// it), over the web view. Cancel dismisses the page; every time the page has disappeared it sends
// didClickCancel to a delegate that answers it.
#include "ui/DelegateRef.h"
#include "ui/NavigationBar.h"
#include "ui/ViewController.h"
#include "web/WebView.h"

#include <memory>

namespace Ui {
class UtilityInfoViewController;
}
class UtilityInfoViewController;

class UtilityInfoViewControllerDelegate {
public:
    virtual ~UtilityInfoViewControllerDelegate() = default;
    virtual void didClickCancel(UtilityInfoViewController* page) = 0;
    // A delegate that does not want the callback answers false.
    virtual bool answersDidClickCancel() const { return true; }
};

class UtilityInfoViewController : public ui::ViewController {
    Q_OBJECT
public:
    explicit UtilityInfoViewController(QObject* parent = nullptr);
    ~UtilityInfoViewController() override;

    // The caller presents the page first, then tells it what to show.
    void loadUrl(const QString& url, const QString& title, bool shouldCancel);
    // The Cancel button's action.
    void cancel();

    UtilityInfoViewControllerDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(UtilityInfoViewControllerDelegate* d) { m_delegate = d; }

    // Outlets.
    ui::WebView* webView = nullptr;
    ui::NavigationBar* navBar = nullptr;

protected:
    void setupInterface(ui::View* root) override;
    void viewDidDisappear(bool animated) override;

private:
    std::unique_ptr<Ui::UtilityInfoViewController> m_ui;
    ui::DelegateRef<UtilityInfoViewControllerDelegate> m_delegate;
};
