/*
 * Loads a controller's root view on first use and runs modal presentation and dismissal between
 * controllers. Each presentation is a two-way link, m_presented down and m_presenting up, held on
 * the outermost parent so that a container is covered whole. Both directions share one shape: set
 * m_transitioning, send the "will" calls, start the animation, then finish in a callback handed to
 * afterTransition. That callback clears the flag, hides the covered or departing view, sends the
 * "did" calls and runs the completion. While the flag is set, new presentations are refused and
 * dismissals ignored.
 */
#include "ui/ViewController.h"

#include "foundation/Clock.h"
#include "ui/NavigationController.h"
#include "ui/View.h"
#include "ui/Window.h"

#include <QDebug>

namespace ui {

ViewController::ViewController(QObject* parent) : QObject(parent) {}

ViewController::~ViewController()
{
    // A kept controller belongs to its maker, so it is only unlinked and its view hidden; any
    // other presented controller goes down with its presenter.
    if (m_presented && m_presented->m_keptAfterDismissal) {
        m_presented->m_presenting = nullptr;
        if (m_presented->isViewLoaded())
            m_presented->view()->hide();
    } else {
        delete m_presented;
    }
    m_presented = nullptr;
    // Clears the presenter's pointer to this object; otherwise topOfPresentationChain would walk
    // into a deleted controller.
    if (m_presenting && m_presenting->m_presented == this)
        m_presenting->m_presented = nullptr;
    // m_view is a QPointer, so it is already null if a parent widget deleted the view first, and
    // nothing is deleted twice.
    if (m_view) {
        m_view->setViewController(nullptr);
        delete m_view.data();
    }
}

bool ViewController::isViewLoaded() const { return !m_view.isNull(); }

View* ViewController::view()
{
    // viewDidLoad runs after m_view is set, so a subclass may call view() there without starting a
    // second load. A loadView override that sets no view gets a plain one.
    if (!m_view) {
        loadView();
        if (!m_view)
            setView(new View(Screen::bounds()));
        viewDidLoad();
    }
    return m_view;
}

void ViewController::setView(View* v)
{
    // The replaced view is detached from this controller but not deleted; whoever swaps views must
    // dispose of the old one.
    if (m_view && m_view != v)
        m_view->setViewController(nullptr);
    m_view = v;
    if (v)
        v->setViewController(this);
}

void ViewController::unloadView()
{
    if (!m_view)
        return;
    // m_view is cleared before anything else, so isViewLoaded() is already false when
    // viewDidUnload runs. The next view() call builds a fresh view and sends viewDidLoad again.
    View* v = m_view;
    m_view = nullptr;
    v->setViewController(nullptr);
    v->deleteLater();
    v->hide();
    viewDidUnload();
}

void ViewController::loadView()
{
    auto* v = new View(Screen::bounds());
    // Set before setupInterface, so that code there calling view() gets this view instead of
    // re-entering loadView.
    setView(v);
    setupInterface(v);
}

void ViewController::afterTransition(bool animated, QObject* context, std::function<void()> fn)
{
    // Without animation fn runs before this returns, so an unanimated present or dismiss is
    // complete, completion included, when the call comes back.
    if (!animated) {
        fn();
        return;
    }
    fnd::Clock::schedule(kTransitionDuration, context, std::move(fn));
}

void ViewController::beginAppearance(bool appearing, bool animated)
{
    if (appearing) {
        viewWillAppear(animated);
    } else {
        // Cleared before the "will disappear" call, while endAppearance sets it before
        // viewDidAppear, so isAppeared() is true inside viewDidAppear and false inside
        // viewWillDisappear.
        m_appeared = false;
        viewWillDisappear(animated);
    }
    for (ViewController* c : appearanceChildren())
        c->beginAppearance(appearing, animated);
}

void ViewController::endAppearance(bool appearing, bool animated)
{
    if (appearing) {
        m_appeared = true;
        viewDidAppear(animated);
    } else {
        viewDidDisappear(animated);
    }
    for (ViewController* c : appearanceChildren())
        c->endAppearance(appearing, animated);
}

NavigationController* ViewController::navigationController() const
{
    // The search starts at the parent, so a navigation controller asked for its own gets an
    // enclosing one or null, not itself.
    for (ViewController* p = m_parentController; p; p = p->m_parentController)
        if (auto* n = qobject_cast<NavigationController*>(p))
            return n;
    return nullptr;
}

ViewController* ViewController::topOfPresentationChain()
{
    ViewController* c = this;
    while (c->m_presented)
        c = c->m_presented;
    return c;
}

namespace {
ViewController* rootAncestor(ViewController* c)
{
    while (c->parentViewController())
        c = c->parentViewController();
    return c;
}

Window* windowOf(ViewController* c)
{
    // Checks isViewLoaded() first because view() would load the view just to look for its window.
    // The result can be null when there is no key window either.
    if (c->isViewLoaded())
        if (Window* w = c->view()->window())
            return w;
    if (auto* key = Application::shared()->keyWindow())
        return key;
    return nullptr;
}

void startPresentAnimation(View* v, ModalTransitionStyle style, const QRectF& target)
{
    switch (style) {
    case ModalTransitionStyle::CoverVertical:
        // Set outside the animation block, so this is the starting place: a 480-point-high target
        // at y 0 starts at y 480 and slides up to 0.
        v->setFrame(target.translated(0, target.height()));
        View::animate(ViewController::kTransitionDuration, [&] { v->setFrame(target); });
        break;
    case ModalTransitionStyle::FlipHorizontal: {
        v->setFrame(target);
        auto a = BasicAnimation::withKeyPath(QStringLiteral("transform"));
        // A scale of 0 would give a matrix with no inverse; 0.001 shrinks a 320-point width to
        // 0.32, practically edge-on.
        a->fromValue = QVariant::fromValue(QTransform::fromScale(0.001, 1));
        a->toValue = QVariant::fromValue(QTransform());
        a->duration = ViewController::kTransitionDuration;
        a->timingFunction = TimingFunction::EaseInEaseOut;
        v->layer()->addAnimation(a, QStringLiteral("__transition"));
        break;
    }
    case ModalTransitionStyle::CrossDissolve: {
        v->setFrame(target);
        auto a = BasicAnimation::withKeyPath(QStringLiteral("opacity"));
        a->fromValue = 0.0;
        a->toValue = 1.0;
        a->duration = ViewController::kTransitionDuration;
        v->layer()->addAnimation(a, QStringLiteral("__transition"));
        break;
    }
    }
}

void startDismissAnimation(View* v, ModalTransitionStyle style)
{
    const QRectF f = v->frame();
    switch (style) {
    case ModalTransitionStyle::CoverVertical:
        View::animate(ViewController::kTransitionDuration, [&] { v->setFrame(f.translated(0, f.height())); });
        break;
    case ModalTransitionStyle::FlipHorizontal:
    case ModalTransitionStyle::CrossDissolve: {
        auto a = BasicAnimation::withKeyPath(style == ModalTransitionStyle::CrossDissolve ? QStringLiteral("opacity")
                                                                                          : QStringLiteral("transform"));
        if (style == ModalTransitionStyle::CrossDissolve) {
            a->toValue = 0.0;
        } else {
            a->toValue = QVariant::fromValue(QTransform::fromScale(0.001, 1));
        }
        a->duration = ViewController::kTransitionDuration;
        // Holds the end state after the animation ends. The layer's own opacity and transform are
        // unchanged, so without this the view could flash back before finishDismiss hides it.
        a->fillMode = FillMode::Forwards;
        a->removedOnCompletion = false;
        v->layer()->addAnimation(a, QStringLiteral("__transition"));
        break;
    }
    }
}
} // namespace

void ViewController::presentViewController(ViewController* vc, bool animated, std::function<void()> completion)
{
    if (!vc)
        return;
    ViewController* presenter = rootAncestor(this);
    if (presenter != this) {
        presenter->presentViewController(vc, animated, std::move(completion));
        return;
    }
    // A refused vc is deleted here unless it is kept, and the completion is not called, so the
    // caller must not go on using vc without checking.
    if (m_presented || m_transitioning) {
        qWarning() << "ViewController: already presenting; presentation refused";
        if (!vc->m_keptAfterDismissal)
            delete vc;
        return;
    }
    Window* win = windowOf(this);
    // Linked before vc->view(), so a viewDidLoad run by that call can already read
    // presentingViewController().
    m_presented = vc;
    vc->m_presenting = this;
    m_transitioning = vc->m_transitioning = true;
    View* v = vc->view();
    const QRectF target = win ? win->bounds() : Screen::bounds();
    if (win)
        win->addSubview(v);
    v->show();
    v->raise();
    vc->beginAppearance(true, animated);
    beginAppearance(false, animated);
    if (animated)
        startPresentAnimation(v, vc->m_transition, target);
    else
        v->setFrame(target);
    QPointer<ViewController> self(this), presented(vc);
    afterTransition(animated, this, [self, presented, animated, completion] {
        if (!self || !presented)
            return;
        // Also drops the held end state of an earlier dismissal, which would leave a kept
        // controller's view invisible when presented again.
        presented->view()->layer()->removeAnimationForKey(QStringLiteral("__transition"));
        if (self->isViewLoaded())
            self->view()->hide();
        // Cleared before the "did" calls, so that viewDidAppear or the completion may itself
        // present or dismiss.
        self->m_transitioning = presented->m_transitioning = false;
        presented->endAppearance(true, animated);
        self->endAppearance(false, animated);
        if (completion)
            completion();
    });
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion)
{
    // With nothing presented here, the request goes to the presenter, or failing that to the
    // outermost parent. If A presents B, B's dismiss call becomes A's, which removes B; a child
    // inside B reaches A by way of B.
    if (!m_presented) {
        if (m_presenting) {
            m_presenting->dismissViewControllerAnimated(animated, std::move(completion));
            return;
        }
        ViewController* root = rootAncestor(this);
        if (root != this)
            root->dismissViewControllerAnimated(animated, std::move(completion));
        return;
    }
    // A dismissal during a transition is dropped along with its completion, not queued.
    if (m_transitioning)
        return;
    ViewController* presented = m_presented;
    // Anything the presented controller itself presents goes first, without animation.
    if (presented->m_presented)
        presented->dismissViewControllerAnimated(false);
    finishDismiss(presented, animated, std::move(completion));
}

void ViewController::finishDismiss(ViewController* presented, bool animated, std::function<void()> completion)
{
    m_transitioning = presented->m_transitioning = true;
    if (isViewLoaded()) {
        // Presenting hid this view, so it must be back before the animation uncovers it; the raise
        // keeps the departing view on top.
        view()->show();
        if (presented->isViewLoaded())
            presented->view()->raise();
    }
    presented->beginAppearance(false, animated);
    beginAppearance(true, animated);
    if (animated && presented->isViewLoaded())
        startDismissAnimation(presented->view(), presented->m_transition);
    QPointer<ViewController> self(this);
    QPointer<ViewController> gone(presented);
    afterTransition(animated, this, [self, gone, animated, completion] {
        if (!self)
            return;
        self->m_transitioning = false;
        if (gone) {
            gone->m_transitioning = false;
            if (gone->isViewLoaded())
                gone->view()->hide();
            gone->endAppearance(false, animated);
        }
        // Cleared after the departing controller's viewDidDisappear but before this one's
        // viewDidAppear, so a new presentation from here is refused in the former and accepted in
        // the latter.
        self->m_presented = nullptr;
        if (gone) {
            gone->m_presenting = nullptr;
            // Deletion is deferred because an unanimated dismissal may have been called from one
            // of this controller's own methods, which is still on the stack.
            if (!gone->m_keptAfterDismissal)
                gone->deleteLater();
        }
        self->endAppearance(true, animated);
        if (completion)
            completion();
    });
}

} // namespace ui
