/*
 * Builds layer animations on three key paths: transform, position and opacity. Single moves come
 * from basic(); sequences are groups whose parts are staggered by beginTime. Where the end value
 * must stay on screen, keep() is applied, and the owner then has to take the animation off the
 * layer by its key. Calls share no state.
 */
#include "RVAnimation.h"

#include <QPointF>

using namespace ui;

namespace {
// The short durations are single-precision values widened to double.
constexpr double f(float v) { return double(v); }

std::shared_ptr<BasicAnimation> basic(const char* keyPath, double duration)
{
    auto a = BasicAnimation::withKeyPath(QString::fromLatin1(keyPath));
    a->duration = duration;
    return a;
}

QVariant tf(const QTransform& t) { return QVariant::fromValue(t); }

// Without both settings the layer falls back to its own value when the run ends: forward filling
// holds the last value, and staying attached lets the filling go on.
void keep(Animation& a)
{
    a.fillMode = FillMode::Forwards;
    a.removedOnCompletion = false;
}
} // namespace

// The angle is 1.5 degrees. The right swing takes 0.05 s out and 0.05 s back, so the left one
// starts at 0.1 s and ends with the group at 0.2 s. With 2 to the power of 32 repeats it runs
// until it is removed.
RVAnimation::Ptr RVAnimation::shakeAnimation()
{
    const double angle = 0.02617994;
    auto right = basic("transform", f(0.05f));
    right->fromValue = tf(QTransform());
    right->toValue = tf(rotationTransform(angle));
    right->autoreverses = true;
    right->beginTime = 0;
    auto left = basic("transform", f(0.05f));
    left->fromValue = tf(QTransform());
    left->toValue = tf(rotationTransform(-angle));
    left->autoreverses = true;
    left->beginTime = f(0.1f);
    auto g = AnimationGroup::create();
    g->animations = {right, left};
    g->duration = f(0.2f);
    g->repeatCount = 4294967296.0;
    return g;
}

// byValue is relative to the layer's place: 100 points left in 0.2 s and back in another 0.2 s, so
// there is no end value to keep.
RVAnimation::Ptr RVAnimation::pushAnimation()
{
    auto a = basic("position", f(0.2f));
    a->byValue = QVariant::fromValue(QPointF(-100, 0));
    a->autoreverses = true;
    a->timingFunction = TimingFunction::EaseInEaseOut;
    return a;
}

RVAnimation::Ptr RVAnimation::zoomOutAnimation()
{
    auto a = basic("transform", f(0.15f));
    a->toValue = tf(scaleTransform(0.001));
    keep(*a);
    return a;
}

RVAnimation::Ptr RVAnimation::zoomInAnimation()
{
    auto a = basic("transform", f(0.15f));
    a->fromValue = tf(scaleTransform(0.001));
    a->toValue = tf(QTransform());
    return a;
}

// Scale over time: 0.001 to 1.2 by 0.2 s, down to 0.85 by 0.4 s, up to 1 at 0.6 s. The group is
// not kept, as it ends at the identity transform.
RVAnimation::Ptr RVAnimation::popoverAnimation()
{
    auto step = [](double from, double to, float begin) {
        auto a = basic("transform", f(0.2f));
        a->fromValue = tf(scaleTransform(from));
        a->toValue = tf(to == 1.0 ? QTransform() : scaleTransform(to));
        a->beginTime = f(begin);
        keep(*a);
        return a;
    };
    auto g = AnimationGroup::create();
    g->animations = {step(0.001, 1.2, 0.0f), step(1.2, 0.85, 0.2f), step(0.85, 1.0, 0.4f)};
    g->duration = f(0.6f);
    g->timingFunction = TimingFunction::EaseInEaseOut;
    return g;
}

RVAnimation::Ptr RVAnimation::pushInAnimation()
{
    auto a = basic("transform", 0.35);
    a->fromValue = tf(translationTransform(-320));
    a->toValue = tf(QTransform());
    a->timingFunction = TimingFunction::EaseInEaseOut;
    return a;
}

RVAnimation::Ptr RVAnimation::pushOutAnimation()
{
    auto a = basic("transform", 0.35);
    a->toValue = tf(translationTransform(320));
    a->timingFunction = TimingFunction::EaseInEaseOut;
    keep(*a);
    return a;
}

namespace {
RVAnimation::Ptr fade(double from, double to, double duration, TimingFunction timing)
{
    auto a = basic("opacity", duration);
    a->fromValue = from;
    a->toValue = to;
    a->timingFunction = timing;
    keep(*a);
    return a;
}
} // namespace

RVAnimation::Ptr RVAnimation::fadeInAnimation() { return fade(0, 1, 0.35, TimingFunction::EaseInEaseOut); }
RVAnimation::Ptr RVAnimation::fadeOutAnimation() { return fade(1, 0, 0.35, TimingFunction::EaseInEaseOut); }
RVAnimation::Ptr RVAnimation::fadeInShortAnimation() { return fade(0, 1, f(0.15f), TimingFunction::EaseOut); }
RVAnimation::Ptr RVAnimation::fadeOutShortAnimation() { return fade(1, 0, 0.25, TimingFunction::EaseInEaseOut); }

// Transparent until 0.1 s, fading in until 0.3 s, held at 1 by keep() until the last part fades
// out from 2.0 to 2.2 s. The first part covers the layer's own opacity, which would otherwise show
// before the fade.
RVAnimation::Ptr RVAnimation::fadeInFadeOutAnimation()
{
    auto part = [](double from, double to, float duration, float begin) {
        auto a = basic("opacity", f(duration));
        a->fromValue = from;
        a->toValue = to;
        a->beginTime = f(begin);
        keep(*a);
        return a;
    };
    auto g = AnimationGroup::create();
    g->animations = {part(0, 0, 0.1f, 0.0f), part(0, 1, 0.2f, 0.1f), part(1, 0, 0.2f, 2.0f)};
    g->duration = f(2.2f);
    g->timingFunction = TimingFunction::EaseInEaseOut;
    keep(*g);
    return g;
}

RVAnimation::Ptr RVAnimation::pushInAnimationWithOffset(float offset)
{
    auto a = basic("transform", 0.25);
    a->fromValue = tf(translationTransform(offset));
    a->toValue = tf(QTransform());
    a->timingFunction = TimingFunction::EaseInEaseOut;
    return a;
}

RVAnimation::Ptr RVAnimation::pushOutAnimationWithOffset(float offset)
{
    auto a = basic("transform", 0.25);
    a->toValue = tf(translationTransform(offset));
    a->timingFunction = TimingFunction::EaseInEaseOut;
    keep(*a);
    return a;
}

// For 0.5 s: opacity 0 to 0.8 in the first 0.25 s, then 0.5 down to 0. The group is kept so that
// the layer stays transparent until its owner hides it.
RVAnimation::Ptr RVAnimation::flashAnimationWithDuration(float duration)
{
    const double half = double(duration / 2);
    auto in = basic("opacity", half);
    in->fromValue = 0.0;
    in->toValue = 0.8;
    in->beginTime = 0;
    keep(*in);
    auto out = basic("opacity", half);
    out->fromValue = 0.5;
    out->toValue = 0.0;
    out->beginTime = half;
    keep(*out);
    auto g = AnimationGroup::create();
    g->animations = {in, out};
    g->duration = double(duration);
    keep(*g);
    return g;
}
