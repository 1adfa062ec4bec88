#pragma once
// View controllers: a root view made on first use (from the interface file named after the class:
// subclasses build it in setupInterface with the uic-generated Ui class, whose members are the
// outlets), the appear/disappear calls, modal presentation with its chain, and the transitions.
//
// Order of the calls: presenting B on A sends B.viewWillAppear, A.viewWillDisappear, then after
// the transition B.viewDidAppear, A.viewDidDisappear, then the completion. Dismissing sends
// B.viewWillDisappear, A.viewWillAppear, then B.viewDidDisappear, A.viewDidAppear, the completion,
// and B is deleted. A full-screen presentation hides A's view once B covers it; A's view keeps its
// place among the window's subviews.
#include "ui/Application.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

namespace ui {

class View;
class NavigationController;

enum class ModalTransitionStyle { CoverVertical = 0, FlipHorizontal = 1, CrossDissolve = 2 };
enum class ModalPresentationStyle { FullScreen = 0, PageSheet = 1, FormSheet = 2 };

class ViewController : public QObject {
    Q_OBJECT
public:
    explicit ViewController(QObject* parent = nullptr);
    ~ViewController() override;

    View* view();
    bool isViewLoaded() const;
    void setView(View* v);
    // Drops the view (the platform's memory-warning unload): viewDidUnload follows.
    void unloadView();

    QString title() const { return m_title; }
    void setTitle(const QString& t) { m_title = t; }

    // Presentation. The presenter takes ownership of the presented controller until it is dismissed.
    void presentViewController(ViewController* vc, bool animated, std::function<void()> completion = {});
    void presentModalViewController(ViewController* vc, bool animated) { presentViewController(vc, animated); }
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    void dismissModalViewControllerAnimated(bool animated) { dismissViewControllerAnimated(animated); }
    ViewController* presentedViewController() const { return m_presented; }
    ViewController* modalViewController() const { return m_presented; }
    ViewController* presentingViewController() const { return m_presenting; }
    // The last controller of the chain of modally presented controllers that starts here.
    ViewController* topOfPresentationChain();
    bool isBeingPresentedOrDismissed() const { return m_transitioning; }

    // A controller its maker keeps (it lives on after its screen has gone, e.g. to finish sending):
    // its presenter does not delete it when it is dismissed, refused or when the presenter goes.
    bool keptAfterDismissal() const { return m_keptAfterDismissal; }
    void setKeptAfterDismissal(bool kept) { m_keptAfterDismissal = kept; }

    ModalTransitionStyle modalTransitionStyle() const { return m_transition; }
    void setModalTransitionStyle(ModalTransitionStyle s) { m_transition = s; }
    ModalPresentationStyle modalPresentationStyle() const { return m_presentationStyle; }
    void setModalPresentationStyle(ModalPresentationStyle s) { m_presentationStyle = s; }

    NavigationController* navigationController() const;
    ViewController* parentViewController() const { return m_parentController; }
    void setParentViewController(ViewController* p) { m_parentController = p; }

    virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) const
    {
        return o == InterfaceOrientation::Portrait;
    }

    static constexpr double kTransitionDuration = 0.3;

    // Appearance calls, public so that containers can forward them.
    virtual void viewWillAppear(bool animated) { Q_UNUSED(animated); }
    virtual void viewDidAppear(bool animated) { Q_UNUSED(animated); }
    virtual void viewWillDisappear(bool animated) { Q_UNUSED(animated); }
    virtual void viewDidDisappear(bool animated) { Q_UNUSED(animated); }

    // Sends the appearance call to this controller and to the visible children of containers.
    void beginAppearance(bool appearing, bool animated);
    void endAppearance(bool appearing, bool animated);
    // Between viewDidAppear and viewWillDisappear.
    bool isAppeared() const { return m_appeared; }
    // Runs fn after the transition time when animated, at once otherwise.
    static void afterTransition(bool animated, QObject* context, std::function<void()> fn);

protected:
    // Builds the root view; the default makes a 320 x 480 view and calls setupInterface on it.
    virtual void loadView();
    // Subclasses with an interface file: `m_ui.setupUi(root);`.
    virtual void setupInterface(View* root) { Q_UNUSED(root); }
    virtual void viewDidLoad() {}
    virtual void viewDidUnload() {}
    // Containers list the children whose appearance they forward.
    virtual QList<ViewController*> appearanceChildren() const { return {}; }

private:
    void finishDismiss(ViewController* presented, bool animated, std::function<void()> completion);
    QPointer<View> m_view;
    QString m_title;
    ViewController* m_presented = nullptr;    // owned
    ViewController* m_presenting = nullptr;
    ViewController* m_parentController = nullptr;
    ModalTransitionStyle m_transition = ModalTransitionStyle::CoverVertical;
    ModalPresentationStyle m_presentationStyle = ModalPresentationStyle::FullScreen;
    bool m_transitioning = false;
    bool m_appeared = false;
    bool m_keptAfterDismissal = false;
    QPointer<View> m_dimView;
};

} // namespace ui
