/*
 * Draws widgets with a layer's opacity, transform, mask and rounded corners, and animates these
 * values and view frames. Layer setters store a model value and call layerChanged, which installs
 * LayerEffect only while it is needed; at paint time the effect reads presentation values, the
 * model with running animations applied. View::animate pushes a block, runs the changes so that
 * their setters record from and to values in it, then turns the records into layer animations or
 * frame steps. AnimationEngine repaints the watched views and runs the steps on each tick. The
 * engine and the block stack are shared statics without locks.
 */
#include "ui/View.h"

#include "foundation/Clock.h"
#include "ui/Window.h"
#include "ui/ViewController.h"

#include <QGraphicsEffect>
#include <QPainter>
#include <QPaintEvent>
#include <QSet>
#include <QTimer>
#include <cmath>

namespace ui {

// ---------------------------------------------------------------------------------------------
// Drawing a view with its layer's presentation state.

class LayerEffect : public QGraphicsEffect {
public:
    explicit LayerEffect(View* v) : m_view(v) {}

    QRectF boundingRectFor(const QRectF& rect) const override
    {
        const QTransform t = layerToParent();
        // Covers both the untransformed and the transformed rectangle, with one unit more on each
        // side for smoothed edges.
        return t.mapRect(rect).united(rect).adjusted(-1, -1, 1, 1);
    }

    QTransform layerToParent() const
    {
        // The layer turns about its centre; the position offset moves it.
        const Layer* l = m_view->layer();
        const QPointF c(m_view->width() / 2.0, m_view->height() / 2.0);
        const QPointF off = l->presentationPositionOffset();
        // Qt applies the left factor first: centre to the origin, layer transform, then back with
        // the offset added. For a 100 x 40 view scaled by 2, the corner (0, 0) goes to (-50, -20),
        // then (-100, -40), then (-50, -20), so the view grows evenly about its centre.
        return QTransform::fromTranslate(-c.x(), -c.y()) * l->presentationTransform() *
               QTransform::fromTranslate(c.x() + off.x(), c.y() + off.y());
    }

protected:
    void draw(QPainter* painter) override
    {
        const Layer* l = m_view->layer();
        const double opacity = l->presentationOpacity();
        if (opacity <= 0.0)
            return;
        QPoint offset;
        const QPixmap pm = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (pm.isNull())
            return;
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->setRenderHint(QPainter::Antialiasing);
        // Multiplied with the painter's own opacity, so one set further out still counts.
        painter->setOpacity(painter->opacity() * opacity);
        // Set before the clips, so mask and corners are given in the view's own coordinates and
        // turn with the layer. Both clips intersect, so a layer with a mask and rounded corners
        // shows just what lies in both.
        painter->setWorldTransform(layerToParent() * painter->worldTransform());
        if (l->hasMask())
            painter->setClipPath(l->maskPath(), Qt::IntersectClip);
        if (l->cornerRadius() > 0) {
            QPainterPath rr;
            rr.addRoundedRect(m_view->bounds(), l->cornerRadius(), l->cornerRadius());
            painter->setClipPath(rr, Qt::IntersectClip);
        }
        painter->drawPixmap(offset, pm);
        painter->restore();
    }

private:
    View* m_view;
};

// ---------------------------------------------------------------------------------------------
// Repaints views while their layers animate.

class AnimationEngine {
public:
    static AnimationEngine& instance()
    {
        static AnimationEngine e;
        return e;
    }
    void watch(View* v)
    {
        // A set, so a view with several animations is still repainted once per tick.
        m_views.insert(v);
        ensureTicking();
    }
    void unwatch(View* v) { m_views.remove(v); }
    void addFrameAnimation(std::function<bool()> step) // returns false when done
    {
        m_steps.push_back(std::move(step));
        ensureTicking();
    }
    void tick()
    {
        // Loops over a copy, because finished views are taken out of the set inside the loop.
        const auto views = m_views;
        for (View* v : views) {
            v->update();
            // The parent is repainted too, since a moved or scaled layer can draw outside the
            // view's rectangle.
            if (auto* p = v->parentWidget())
                p->update();
            // Checked after update(), so the view is painted once more in its final state before
            // it is dropped.
            if (!v->layer()->hasAnimations())
                m_views.remove(v);
        }
        for (size_t i = 0; i < m_steps.size();) {
            // Copied before the call: a step changes geometry, which can run code that adds
            // another step, and growing the vector would move the function being run. An erased
            // step leaves the index in place, because the next one slides into it.
            auto step = m_steps[i];
            if (!step())
                m_steps.erase(m_steps.begin() + long(i));
            else
                ++i;
        }
        if (m_views.isEmpty() && m_steps.empty())
            stopTicking();
    }

private:
    void ensureTicking()
    {
        // With a manual clock the ticks come from its frame listener, so animations advance with
        // that clock and not with real time. A listener number of 0 means none is registered.
        if (fnd::Clock::isManual()) {
            if (m_listener == 0)
                m_listener = fnd::Clock::addFrameListener([this] { tick(); });
            return;
        }
        if (!m_timer) {
            m_timer = new QTimer;
            m_timer->setTimerType(Qt::PreciseTimer);
            // 16 ms gives about 62 ticks a second.
            m_timer->setInterval(16);
            QObject::connect(m_timer, &QTimer::timeout, [this] { tick(); });
        }
        if (!m_timer->isActive())
            m_timer->start();
    }
    void stopTicking()
    {
        if (m_timer)
            m_timer->stop();
        if (m_listener) {
            fnd::Clock::removeFrameListener(m_listener);
            m_listener = 0;
        }
    }
    QSet<View*> m_views;
    std::vector<std::function<bool()>> m_steps;
    QTimer* m_timer = nullptr;
    int m_listener = 0;
};

// ---------------------------------------------------------------------------------------------
// Layer

// Notes a change made inside View::animate, so the block can animate it (defined with the blocks).
void recordBlockAnimation(View* v, const QString& what, const QVariant& from, const QVariant& to);

void Layer::changed() { m_owner->layerChanged(); }

void Layer::setOpacity(double o)
{
    // Clamped before the comparison, so 1.3 on an opaque layer counts as no change.
    o = std::clamp(o, 0.0, 1.0);
    if (o == m_opacity)
        return;
    if (View::insideAnimationBlock()) {
        // Recorded before the model changes, and starting from the presented value: a block that
        // begins while a fade stands at 0.4 continues from 0.4 without a jump.
        recordBlockAnimation(m_owner, QStringLiteral("opacity"), presentationOpacity(), o);
    }
    m_opacity = o;
    changed();
}

void Layer::setTransform(const QTransform& t)
{
    if (t == m_transform)
        return;
    if (View::insideAnimationBlock()) {
        recordBlockAnimation(m_owner, QStringLiteral("transform"), QVariant::fromValue(presentationTransform()),
                             QVariant::fromValue(t));
    }
    m_transform = t;
    changed();
}

void Layer::setCornerRadius(double r)
{
    if (r == m_cornerRadius)
        return;
    m_cornerRadius = r;
    changed();
}

void Layer::setMaskPath(const QPainterPath& path, Qt::FillRule rule)
{
    QPainterPath mask = path;
    // The fill rule takes part in path equality, so it is set first; the same outline with another
    // rule then counts as a change.
    mask.setFillRule(rule);
    if (m_hasMask && mask == m_mask)
        return;
    m_mask = mask;
    m_hasMask = true;
    changed();
}

void Layer::clearMask()
{
    if (!m_hasMask)
        return;
    m_hasMask = false;
    m_mask = QPainterPath();
    changed();
}

void Layer::addAnimation(const std::shared_ptr<Animation>& anim, const QString& key)
{
    if (!anim)
        return;
    // An empty key gets a name made from the next serial, so unnamed animations run side by side
    // and do not replace each other.
    const QString k = key.isEmpty() ? QStringLiteral("__anim%1").arg(m_serial + 1) : key;
    // Whatever ran under this key ends first, and its delegate hears of it with finished = false
    // before the new one is stored.
    removeAnimationForKey(k);
    Running r;
    // The layer runs its own clone, and that clone is the object the delegate later receives.
    r.anim = anim->clone();
    r.start = fnd::Clock::now() + (anim->beginTime > 0 ? anim->beginTime : 0);
    r.serial = ++m_serial;
    const double total = r.anim->activeDuration();
    // Endless or extremely long animations get no timer and stay until they are removed.
    if (std::isfinite(total) && total < 1e8) {
        const quint64 serial = r.serial;
        // The wait includes the time left until the start: a total of 0.3 with a beginTime of 0.5
        // fires after 0.8. The serial travels along so that a late timer cannot end a newer
        // animation under the same key.
        r.timer = fnd::Clock::schedule(total + (r.start - fnd::Clock::now()), m_owner,
                                       [this, k, serial] { finish(k, serial); });
    }
    m_anims.emplace_back(k, std::move(r));
    AnimationEngine::instance().watch(m_owner);
    changed();
}

void Layer::finish(const QString& key, quint64 serial)
{
    auto it = std::find_if(m_anims.begin(), m_anims.end(),
                           [&](auto& e) { return e.first == key && e.second.serial == serial; });
    if (it == m_anims.end())
        return;
    // Marked as stopped so that removing a kept animation later does not tell its delegate again;
    // the timer has fired, so there is nothing left to cancel.
    it->second.stopped = true;
    it->second.timer = 0;
    // This reference keeps the animation alive through the erase and the callback. The delegate is
    // called last, as it may change the list.
    std::shared_ptr<Animation> anim = it->second.anim;
    if (anim->removedOnCompletion)
        m_anims.erase(it);
    changed();
    if (auto* d = anim->delegate())
        d->animationDidStopFinished(anim.get(), true);
}

void Layer::removeAnimationForKey(const QString& key)
{
    auto it = std::find_if(m_anims.begin(), m_anims.end(), [&](auto& e) { return e.first == key; });
    if (it == m_anims.end())
        return;
    // Taken out of the list before the delegate is told, so a callback may add a new animation
    // under the same key.
    Running r = std::move(it->second);
    m_anims.erase(it);
    if (r.timer)
        fnd::Clock::cancel(r.timer);
    changed();
    if (!r.stopped)
        if (auto* d = r.anim->delegate())
            d->animationDidStopFinished(r.anim.get(), false);
}

void Layer::removeAllAnimations()
{
    // Reads the front afresh on each pass, because removal shifts the list and a delegate callback
    // may alter it.
    while (!m_anims.empty())
        removeAnimationForKey(m_anims.front().first);
}

std::shared_ptr<Animation> Layer::animationForKey(const QString& key) const
{
    for (auto& e : m_anims)
        if (e.first == key)
            return e.second.anim;
    return nullptr;
}

QStringList Layer::animationKeys() const
{
    QStringList out;
    for (auto& e : m_anims)
        out << e.first;
    return out;
}

// Starts from the model value and lets each animation that has a value for the key path replace
// it, so the one added last wins. Each is given the model, not the previous result, so they do not
// add up. Position is an offset from the laid-out place, hence its model value of (0, 0). An
// animation starting at 10.5 is asked at 10.2 for time -0.3, which lies before its beginning.
QVariant Layer::presentationValue(const QString& keyPath) const
{
    QVariant v;
    if (keyPath == QLatin1String("opacity")) v = m_opacity;
    else if (keyPath == QLatin1String("transform")) v = QVariant::fromValue(m_transform);
    else if (keyPath == QLatin1String("position")) v = QVariant::fromValue(QPointF(0, 0));
    const double now = fnd::Clock::now();
    const QVariant model = v;
    for (auto& e : m_anims)
        if (auto r = e.second.anim->valueAt(keyPath, now - e.second.start, model))
            v = *r;
    return v;
}

double Layer::presentationOpacity() const { return presentationValue(QStringLiteral("opacity")).toDouble(); }
QTransform Layer::presentationTransform() const { return presentationValue(QStringLiteral("transform")).value<QTransform>(); }
QPointF Layer::presentationPositionOffset() const { return presentationValue(QStringLiteral("position")).toPointF(); }

// A view with none of these is painted directly, without the detour through a pixmap.
bool Layer::needsEffect() const
{
    return !m_anims.empty() || m_opacity < 1.0 || !m_transform.isIdentity() || m_hasMask || m_cornerRadius > 0;
}

// ---------------------------------------------------------------------------------------------
// Block animations

namespace {
struct BlockRecord {
    QPointer<View> view;
    QString what;
    QVariant from, to;
};
struct Block {
    double duration, delay;
    TimingFunction curve;
    std::vector<BlockRecord> records;
};
// A stack, because changes may call View::animate again; records go to the innermost block.
std::vector<Block>& blockStack()
{
    static std::vector<Block> s;
    return s;
}
} // namespace

void recordBlockAnimation(View* v, const QString& what, const QVariant& from, const QVariant& to)
{
    if (!blockStack().empty())
        blockStack().back().records.push_back({QPointer<View>(v), what, from, to});
}

// Looks at the innermost block alone: a zero-duration block inside an animated one makes its
// changes take effect at once.
bool View::insideAnimationBlock() { return !blockStack().empty() && blockStack().back().duration > 0; }

void View::animate(double duration, const std::function<void()>& changes,
                   const std::function<void(bool)>& completion)
{
    animate(duration, 0, TimingFunction::EaseInEaseOut, changes, completion);
}

void View::animate(double duration, double delay, TimingFunction curve, const std::function<void()>& changes,
                   const std::function<void(bool)>& completion)
{
    blockStack().push_back({duration, delay, curve, {}});
    if (changes)
        changes();
    // Taken off the stack before the records are used, so anything set from here on no longer
    // belongs to this block.
    Block b = std::move(blockStack().back());
    blockStack().pop_back();
    // With no duration the completion runs at once, whatever the delay. With a duration but
    // nothing recorded it still waits: 0.3 plus a delay of 0.1 runs it after 0.4.
    if (duration <= 0 || b.records.empty()) {
        if (completion) {
            if (duration <= 0)
                completion(true);
            else
                fnd::Clock::schedule(duration + delay, nullptr, [completion] { completion(true); });
        }
        return;
    }
    const double start = fnd::Clock::now() + delay;
    for (auto& r : b.records) {
        // The view may have been deleted by the changes themselves.
        if (!r.view)
            continue;
        if (r.what == QLatin1String("frame")) {
            QPointer<View> v = r.view;
            const QRectF from = r.from.toRectF(), to = r.to.toRectF();
            // Read after the changes have run, so it is the number of the view's last setFrame;
            // any later call raises it and ends this step.
            const quint64 serial = v->m_frameSerial;
            v->m_frameAnimating = true;
            AnimationEngine::instance().addFrameAnimation([v, from, to, start, duration, curve, serial]() {
                if (!v || v->m_frameSerial != serial) return false; // gone, or superseded by a later change
                // During the delay the quotient is negative and is held at 0, which keeps the old
                // frame. With start 10 and duration 0.5, time 10.25 gives 0.5; under a linear
                // curve an x going from 0 to 100 is then 50.
                const double t = std::clamp((fnd::Clock::now() - start) / duration, 0.0, 1.0);
                const double e = applyTiming(curve, t);
                const QRectF cur(from.x() + (to.x() - from.x()) * e, from.y() + (to.y() - from.y()) * e,
                                 from.width() + (to.width() - from.width()) * e,
                                 from.height() + (to.height() - from.height()) * e);
                // Uses setGeometry, because setFrame would raise the serial and end this very
                // animation.
                v->setGeometry(cur.toRect());
                if (t >= 1.0)
                    v->m_frameAnimating = false;
                return t < 1.0;
            });
        } else {
            auto a = BasicAnimation::withKeyPath(r.what);
            a->fromValue = r.from;
            a->toValue = r.to;
            a->duration = duration;
            a->beginTime = delay;
            // The model already holds the target value, so without the backwards fill the view
            // would show its end state during the delay.
            a->fillMode = FillMode::Backwards;
            a->timingFunction = curve;
            // One fixed key per property, so a new block takes over from the one still animating
            // that property.
            r.view->layer()->addAnimation(a, QStringLiteral("__block_") + r.what);
        }
    }
    if (completion)
        fnd::Clock::schedule(duration + delay, nullptr, [completion] { completion(true); });
}

// ---------------------------------------------------------------------------------------------
// View

View::View(QWidget* parent) : QWidget(parent), m_layer(this)
{
    // Qt fills no background of its own; paintEvent draws the view's colour, and a transparent one
    // lets the parent show through.
    setAttribute(Qt::WA_NoSystemBackground);
}

View::View(const QRectF& frame, QWidget* parent) : View(parent)
{
    setFrame(frame);
}

View::~View()
{
    // The engine keeps plain pointers, so the view must leave it before it goes.
    AnimationEngine::instance().unwatch(this);
    // Cleared directly, not through removeAllAnimations, so no delegate is called from the
    // destructor.
    m_layer.m_anims.clear();
    // The effect reads this view's layer; it goes while the view is still whole (~QWidget would
    // otherwise ask it for its bounding rectangle after the View part is gone).
    if (m_effect) {
        setGraphicsEffect(nullptr);
        m_effect = nullptr;
    }
}

void View::setFrame(const QRectF& r)
{
    const QRectF old = QRectF(geometry());
    // Raised on each call, even with an unchanged rectangle, which ends a running frame animation
    // at its next tick.
    ++m_frameSerial;
    m_modelFrame = r;
    // Inside a block the widget stays where it is; the step made from this record moves it, while
    // m_modelFrame holds the target.
    if (insideAnimationBlock() && old != r) {
        recordBlockAnimation(this, QStringLiteral("frame"), old, r);
        return;
    }
    m_frameAnimating = false;
    // Position and size are rounded separately, halves away from zero: 10.5 becomes 11 and -10.5
    // becomes -11.
    setGeometry(QRect(int(std::lround(r.x())), int(std::lround(r.y())), int(std::lround(r.width())),
                      int(std::lround(r.height()))));
}

QRectF View::frame() const
{
    // While a frame animation runs, the frame it is heading for; else the widget's geometry.
    return m_frameAnimating ? m_modelFrame : QRectF(geometry());
}

void View::setCenter(const QPointF& c)
{
    // Starts from frame(), so while a frame animation runs, the size it is heading for is kept.
    QRectF f = frame();
    f.moveCenter(c);
    setFrame(f);
}

void View::setBackgroundColor(const QColor& c)
{
    m_background = c;
    update();
}

void View::setUserInteractionEnabled(bool on) { setAttribute(Qt::WA_TransparentForMouseEvents, !on); }

// Searches depth first, this view before its children, and the first match wins. Children that are
// not a View are not entered, so views inside them are not found.
View* View::viewWithTag(int t)
{
    if (m_tag == t)
        return this;
    for (QWidget* w : subviews())
        if (auto* v = qobject_cast<View*>(w))
            if (View* found = v->viewWithTag(t))
                return found;
    return nullptr;
}

void View::addSubview(QWidget* v)
{
    if (!v)
        return;
    if (v->parentWidget() != this) {
        // setParent moves a widget to (0, 0) in its new parent, so the geometry is saved and put
        // back.
        const QRect g = v->geometry();
        v->setParent(this);
        v->setGeometry(g);
    }
    v->raise();
    // A view hidden on purpose stays hidden; a new one that nobody has shown or hidden yet is
    // shown here.
    if (!v->isHidden() || !v->testAttribute(Qt::WA_WState_ExplicitShowHide))
        v->show();
}

void View::insertSubviewAtIndex(QWidget* v, int index)
{
    addSubview(v);
    QList<QWidget*> subs = subviews();
    // The index counts the other subviews without v. With a, b, c and index 1, v goes under b,
    // giving a, v, b, c; an index at or past the end leaves it on top, where addSubview put it.
    subs.removeAll(v);
    index = std::clamp(index, 0, int(subs.size()));
    if (index < subs.size())
        v->stackUnder(subs[index]);
}

void View::insertSubviewBelow(QWidget* v, QWidget* sibling)
{
    addSubview(v);
    // If the sibling belongs to another parent, the view stays on top.
    if (sibling && sibling->parentWidget() == this)
        v->stackUnder(sibling);
}

void View::bringSubviewToFront(QWidget* v)
{
    if (v && v->parentWidget() == this)
        v->raise();
}

void View::sendSubviewToBack(QWidget* v)
{
    if (v && v->parentWidget() == this)
        v->lower();
}

void View::removeFromSuperview()
{
    if (!parentWidget())
        return;
    // Reparenting takes the view off the screen (its hide event cancels a touch on it) without
    // marking it hidden, so a superview that takes it later shows it; a hidden one stays hidden.
    setParent(nullptr);
}

QList<QWidget*> View::subviews() const
{
    // Children in stacking order, bottom first.
    QList<QWidget*> out;
    for (QObject* o : children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow())
            out << w;
    return out;
}

View* View::superview() const { return qobject_cast<View*>(parentWidget()); }

Window* View::window() const
{
    QWidget* w = const_cast<View*>(this);
    while (w) {
        if (auto* win = qobject_cast<Window*>(w))
            return win;
        w = w->parentWidget();
    }
    return nullptr;
}

ViewController* View::viewController() const { return qobject_cast<ViewController*>(m_controller.data()); }

void View::setViewController(ViewController* c) { m_controller = c; }

QObject* View::nextResponder() const
{
    // A controller stands between its view and the superview in the responder chain.
    if (m_controller)
        return m_controller.data();
    return parentWidget();
}

void View::layerChanged()
{
    updateEffect();
    update();
    // The effect can draw beyond the view's rectangle, and that area belongs to the parent.
    if (parentWidget())
        parentWidget()->update();
}

void View::updateEffect()
{
    // The effect exists exactly while the layer needs it. m_effect does not own it, so it must be
    // reset whenever setGraphicsEffect(nullptr) deletes the object.
    const bool need = m_layer.needsEffect();
    if (need && !m_effect) {
        m_effect = new LayerEffect(this);
        setGraphicsEffect(m_effect); // takes ownership
    } else if (!need && m_effect) {
        setGraphicsEffect(nullptr); // deletes it
        m_effect = nullptr;
    } else if (m_effect) {
        m_effect->update();
    }
}

void View::paintEvent(QPaintEvent* e)
{
    if (m_background.alpha() == 0)
        return;
    QPainter p(this);
    // Fills just the area to be repainted, not the whole view.
    p.fillRect(e->rect(), m_background);
}

QImage View::snapshot()
{
    QImage img(size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    // Draws without the window background flag, so pixels that nothing paints stay transparent.
    render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

} // namespace ui
