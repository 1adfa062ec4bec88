/*
 * Keeps a stack of owned controllers and shows the view of the last one inside its own view.
 * Pushing and popping change the stack at once; when the container's view is loaded they then lay
 * out the incoming view, and when it has also appeared they send paired begin and end appearance
 * calls around the transition. Before the view is loaded only the stack changes, and loadView()
 * lays out whatever is on top by then.
 */
#include "ui/NavigationController.h"

#include "ui/View.h"
#include "ui/Window.h"

namespace ui {

NavigationController::NavigationController(ViewController* root, QObject* parent) : ViewController(parent)
{
    if (root) {
        root->setParentViewController(this);
        m_stack.push_back(root);
    }
}

NavigationController::~NavigationController()
{
    // A popped controller has already left m_stack, so it is not deleted here as well as by its
    // deleteLater().
    for (ViewController* c : m_stack)
        delete c;
}

void NavigationController::loadView()
{
    auto* v = new View(Screen::bounds());
    v->setBackgroundColor(Qt::black);
    // Must come before layoutChild(), which adds the child to view().
    setView(v);
    if (!m_stack.empty())
        layoutChild(m_stack.back());
}

void NavigationController::layoutChild(ViewController* vc)
{
    View* v = vc->view();
    view()->addSubview(v);
    // In a view 480 high the child starts at 44 and is 436 high; with the bar hidden it fills all
    // 480.
    const double top = m_barHidden ? 0 : 44;
    v->setFrame(QRectF(0, top, view()->width(), view()->height() - top));
    v->show();
}

QList<ViewController*> NavigationController::appearanceChildren() const
{
    if (m_stack.empty())
        return {};
    return {m_stack.back()};
}

QList<ViewController*> NavigationController::viewControllers() const
{
    return QList<ViewController*>(m_stack.begin(), m_stack.end());
}

ViewController* NavigationController::topViewController() const { return m_stack.empty() ? nullptr : m_stack.back(); }

ViewController* NavigationController::visibleViewController() const
{
    // A presented controller covers the stack, so the end of its presentation chain wins over the
    // top.
    if (ViewController* p = presentedViewController())
        return p->topOfPresentationChain();
    return topViewController();
}

void NavigationController::setNavigationBarHidden(bool hidden, bool)
{
    m_barHidden = hidden;
    if (isViewLoaded() && !m_stack.empty())
        layoutChild(m_stack.back());
}

void NavigationController::pushViewController(ViewController* vc, bool animated)
{
    if (!vc)
        return;
    ViewController* old = topViewController();
    vc->setParentViewController(this);
    m_stack.push_back(vc);
    if (!isViewLoaded())
        return;
    layoutChild(vc);
    const bool visible = isAppeared();
    // Off screen there is no transition: the old view is hidden directly and no appearance calls
    // are sent.
    if (!visible) {
        if (old && old->isViewLoaded())
            old->view()->hide();
        return;
    }
    View* v = vc->view();
    if (animated) {
        const QRectF target = v->frame();
        // Starts one full width to the right of its place and slides in.
        v->setFrame(target.translated(target.width(), 0));
        View::animate(kTransitionDuration, [&] { v->setFrame(target); });
    }
    if (old)
        old->beginAppearance(false, animated);
    vc->beginAppearance(true, animated);
    // Either controller may be deleted before the transition ends, so the callback holds guarded
    // pointers and checks them.
    QPointer<ViewController> o(old), n(vc);
    afterTransition(animated, this, [o, n, animated] {
        if (o) {
            if (o->isViewLoaded())
                o->view()->hide();
            o->endAppearance(false, animated);
        }
        if (n)
            n->endAppearance(true, animated);
    });
}

ViewController* NavigationController::popViewControllerAnimated(bool animated)
{
    // The last controller is not popped.
    if (m_stack.size() < 2)
        return nullptr;
    ViewController* top = m_stack.back();
    m_stack.pop_back();
    ViewController* prev = m_stack.back();
    if (!isViewLoaded()) {
        top->deleteLater();
        return top;
    }
    layoutChild(prev);
    // The previous view was just added again, so the leaving one is raised to stay above it while
    // it slides away.
    if (top->isViewLoaded())
        top->view()->raise();
    // Captured once, so the end calls match the begin calls even if the state changes during the
    // transition.
    const bool visible = isAppeared();
    if (visible) {
        top->beginAppearance(false, animated);
        prev->beginAppearance(true, animated);
    }
    if (animated && top->isViewLoaded()) {
        View* v = top->view();
        const QRectF f = v->frame();
        View::animate(kTransitionDuration, [&] { v->setFrame(f.translated(f.width(), 0)); });
    }
    QPointer<ViewController> t(top), p(prev);
    afterTransition(animated, this, [t, p, animated, visible] {
        if (t) {
            if (t->isViewLoaded())
                t->view()->hide();
            if (visible)
                t->endAppearance(false, animated);
            // Deletion waits until the transition is over, since the view is still needed for the
            // slide.
            t->deleteLater();
        }
        if (p && visible)
            p->endAppearance(true, animated);
    });
    return top;
}

void NavigationController::popToRootViewControllerAnimated(bool animated)
{
    // Takes out the controllers between root and top, so that one transition leads to the root. A
    // stack of A, B, C, D loses C, then B, and the final pop removes D.
    while (m_stack.size() > 2) {
        ViewController* c = m_stack[m_stack.size() - 2];
        m_stack.erase(m_stack.end() - 2);
        c->deleteLater();
    }
    popViewControllerAnimated(animated);
}

} // namespace ui
